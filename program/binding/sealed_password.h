// The logged-on user's password as the session must keep it: the user database asks for
// it again when the user logs off (also when the program logs an idle user off, with
// nobody there to type it). It is never kept in the clear: it is held combined with a
// random pad of its own length, so that no copy of the text lies in memory (or in a core
// file) between the calls that need it. Both are wiped when the password is dropped.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

class CSealedPassword {
 public:
  // The passwords the user database takes: at most 31 UTF-16 units.
  static constexpr size_t kMaxUnits = 31;

  CSealedPassword() = default;
  ~CSealedPassword() { Clear(); }
  CSealedPassword(const CSealedPassword&) = delete;
  CSealedPassword& operator=(const CSealedPassword&) = delete;

  // Keeps `text` (its first 31 units) sealed.
  void Seal(std::u16string_view text);
  bool IsEmpty() const { return length_ == 0; }
  // Writes the text, NUL-terminated, into `field` of `units` units (at most units - 1 of
  // it). The caller wipes the field as soon as the call that needed it returns.
  void UnsealInto(char16_t* field, size_t units) const;
  void Clear();

 private:
  std::array<char16_t, kMaxUnits> sealed_{};
  std::array<char16_t, kMaxUnits> pad_{};
  size_t length_ = 0;
};

// Copies at most units - 1 units of `text` into `field`, NUL-terminates it and zeros the
// rest of the field.
void CopyToField(char16_t* field, size_t units, std::u16string_view text);
// Overwrites a UTF-16 field so that the compiler cannot drop the writes.
void WipeField(char16_t* field, size_t units);
// Overwrites the text's units and leaves it empty.
void WipeText(std::u16string& text);
