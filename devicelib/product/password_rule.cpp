/*
 * Checks a typed password against what a device can keep, and converts digit passwords to and from
 * packed bytes.
 */
#include "devicelib/product/password_rule.h"

#include <cstring>

bool IsPasswordKept(const PasswordRule& rule, const char* text, size_t length) {
  // Comes first, so an empty text passes even when it is null or shortest is above 0.
  if (length == 0) return true;
  if (text == nullptr || length > rule.longest || length < rule.shortest) return false;
  for (size_t i = 0; i < length; ++i) {
    if (!IsKeptChar(rule.chars, static_cast<unsigned char>(text[i]))) return false;
  }
  return rule.keepsTrailingBlank || text[length - 1] != ' ';
}

bool PackDigitPassword(const PasswordRule& rule, const char* text, uint8_t* bytes) {
  if (text == nullptr) text = "";
  const size_t length = std::strlen(text);
  // All characters are checked before the first byte is written.
  for (size_t i = 0; i < length; ++i) {
    if (!IsKeptChar(PasswordChars::kDigits, static_cast<unsigned char>(text[i]))) return false;
  }
  for (size_t i = 0; i < rule.digitBytes; ++i) {
    const size_t at = 2 * i;
    const uint8_t high = at < length ? static_cast<uint8_t>(text[at] - '0') : 0x0F;
    const uint8_t low = at + 1 < length ? static_cast<uint8_t>(text[at + 1] - '0') : 0x0F;
    // With two bytes, "123" becomes 0x12 0x3F. "12" also fills the second byte, with 0xFF, to mark
    // its end; "1" stops after 0x1F.
    bytes[i] = static_cast<uint8_t>(high << 4 | low);
    if (at + 1 >= length) break;
  }
  return true;
}

bool UnpackDigitPassword(const PasswordRule& rule, const uint8_t* bytes, char* out) {
  static const char kNibbles[] = "0123456789ABCDEF";
  size_t n = 0;
  for (size_t i = 0; i < rule.digitBytes; ++i) {
    const uint8_t high = bytes[i] >> 4;
    const uint8_t low = bytes[i] & 0x0F;
    // End marks are tested before the digit check, since 0xF is above 9: 0x12 0x3F gives "123".
    if (high == 0x0F) break;
    if (low == 0x0F) {
      out[n++] = kNibbles[high];
      break;
    }
    if (high > 9 || low > 9) {
      out[0] = '\0';
      return false;
    }
    out[n++] = kNibbles[high];
    out[n++] = kNibbles[low];
  }
  out[n] = '\0';
  return true;
}
