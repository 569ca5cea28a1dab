// The password of a profile record. Passwords are kept as salted PBKDF2 digests (the
// platform's digest text, stored as UTF-16 units with a NUL). Older files hold the
// password itself as text: up to 32 UTF-16 units with a NUL, cut to 31 characters.
// Such a field is still read and compared exactly, and becomes a digest the next time
// the profiles file is written.
//
// A field is a digest when it starts with the digest marker ("$pbkdf2-sha256$"); a
// digest runs on past the 32 units of the text form up to its NUL. (An older text
// password would have to begin with those 15 characters to be taken for a digest; it
// then fails to verify rather than being compared as text.)
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace userdb {

class CScrambledBodyReader;
class CScrambledBodyWriter;

// Characters of a password the caller gives or sets.
inline constexpr size_t kMaxPasswordChars = 31;
// Units of the text form in a file, NUL included.
inline constexpr size_t kTextPasswordUnits = 32;

class CProfilePassword {
 public:
  CProfilePassword() = default;
  ~CProfilePassword();
  CProfilePassword(const CProfilePassword& other) = default;
  CProfilePassword& operator=(const CProfilePassword& other) = default;

  // The older form: the password itself (cut to 31 characters).
  static CProfilePassword FromText(std::u16string_view text);
  // A fresh digest of the password (cut to 31 characters); nullopt when no random salt
  // could be had.
  static std::optional<CProfilePassword> MakeDigest(std::u16string_view password);

  bool IsDigest() const { return isDigest_; }
  const std::string& Digest() const { return digest_; }

  // True when `given` (cut to 31 characters) is the password: exactly, letter case
  // included.
  bool Matches(std::u16string_view given) const;

  // Reads the field. False when the file ends inside it or a digest has no NUL where it
  // must end.
  bool Read(CScrambledBodyReader& reader);
  // Writes the field in digest form. A text password is turned into a digest first;
  // false when that fails or memory runs out.
  bool Write(CScrambledBodyWriter& writer);

 private:
  bool isDigest_ = false;
  std::u16string text_;  // the older text form
  std::string digest_;   // the digest text
};

}  // namespace userdb
