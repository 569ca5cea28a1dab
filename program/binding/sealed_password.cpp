/*
 * Keeps a short UTF-16 text as two arrays, a random pad and the text XORed with it. Seal fills
 * both, UnsealInto combines them in the caller's field, and Clear overwrites both.
 */
#include "program/binding/sealed_password.h"

#include <algorithm>
#include <random>

#include "platform/digest.h"

void CopyToField(char16_t* field, size_t units, std::u16string_view text) {
  if (field == nullptr || units == 0) return;
  // One unit stays reserved for the NUL, so a field of one unit gets only the terminator.
  const size_t n = std::min(text.size(), units - 1);
  std::copy_n(text.begin(), n, field);
  std::fill(field + n, field + units, u'\0');
}

void WipeField(char16_t* field, size_t units) {
  if (field != nullptr) plat::SecureWipe(field, units * sizeof(char16_t));
}

void CSealedPassword::Seal(std::u16string_view text) {
  // Wiping first leaves no units of a longer earlier text beyond the new length.
  Clear();
  length_ = std::min(text.size(), kMaxUnits);
  std::random_device random;
  std::uniform_int_distribution<unsigned> unit(0, 0xFFFF);
  for (size_t i = 0; i < length_; ++i) {
    pad_[i] = static_cast<char16_t>(unit(random));
    sealed_[i] = static_cast<char16_t>(text[i] ^ pad_[i]);
  }
}

void CSealedPassword::UnsealInto(char16_t* field, size_t units) const {
  if (field == nullptr || units == 0) return;
  const size_t n = std::min(length_, units - 1);
  // XOR with the same pad unit restores the original unit.
  for (size_t i = 0; i < n; ++i) field[i] = static_cast<char16_t>(sealed_[i] ^ pad_[i]);
  std::fill(field + n, field + units, u'\0');
}

void CSealedPassword::Clear() {
  WipeField(sealed_.data(), sealed_.size());
  WipeField(pad_.data(), pad_.size());
  length_ = 0;
}

void WipeText(std::u16string& text) {
  WipeField(text.data(), text.size());
  text.clear();
}
