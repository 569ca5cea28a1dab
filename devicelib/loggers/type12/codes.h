// The value codes of the type-12 logger's configuration that are more than a number: the
// password (four BCD digits) and the serial number.
#pragma once

#include <cstddef>
#include <cstdint>

#include "devicelib/product/password_rule.h"

namespace type12 {

inline constexpr size_t kPasswordBytes = 2;
inline constexpr size_t kPasswordDigits = 4;
// The first protection flag is option bit 5, the second option bit 6.
inline constexpr PasswordRule kPasswordRule = kFourDigitPassword;
static_assert(kPasswordRule.longest == kPasswordDigits &&
              kPasswordRule.digitBytes == kPasswordBytes);

// The two serial-number prefixes, chosen by bit 7 of the last serial byte.
inline constexpr char kSerialPrefixClear[] = "VT";
inline constexpr char kSerialPrefixSet[] = "VR";

// The password text of the two stored bytes (at most four digits and a NUL in out, which
// holds at least kPasswordDigits + 1 bytes). Reading stops at a byte of 0xF0 or more and
// after a byte whose low nibble is 0xF. Damaged digits (a byte 0xA0-0xEF, a low nibble
// 0xA-0xE) give the empty text and false.
bool DecodePassword(const uint8_t bytes[kPasswordBytes], char* out);

// The stored bytes of a password text: digit pairs, a missing digit the nibble 0xF; the
// bytes behind the end of the text are left as they are, and digits past the fourth are
// not stored. False (bytes unchanged) for a text with a character that is not a decimal
// digit.
bool EncodePassword(const char* text, uint8_t bytes[kPasswordBytes]);

// The serial text of the four stored bytes: a prefix, two letters and two numbers of at
// least three digits; out holds at least `size` bytes (the text is cut to size - 1).
void FormatSerialNumber(const uint8_t bytes[4], char* out, size_t size);

}  // namespace type12
