// What a product type's device keeps of its password, stated as fields: how many characters
// and which ones, whether digits are packed two a byte, which levels the password guards and
// how a text the device cannot keep is refused. A text the device would change (cut, pad,
// drop or read back otherwise) could never be confirmed again, so the library refuses it
// before anything is sent (CDevice::SetPassword); a device that is sent a fixed text of its
// own while unprotected takes any text then.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vmapi_errors.h"

// The characters a device gives back as they were typed.
enum class PasswordChars : uint8_t {
  kAny,          // every byte
  kDigits,       // '0' to '9'
  kNoControl,    // every byte but the control characters (below 0x20, and 0x7F)
  kDescription,  // line feed, form feed and 0x20 to 0x7F
};

// True when c is among the characters of a class.
constexpr bool IsKeptChar(PasswordChars chars, unsigned char c) {
  switch (chars) {
    case PasswordChars::kDigits: return c >= '0' && c <= '9';
    case PasswordChars::kNoControl: return c >= 0x20 && c != 0x7F;
    case PasswordChars::kDescription: return c == '\n' || c == '\f' || (c >= 0x20 && c <= 0x7F);
    case PasswordChars::kAny: break;
  }
  return true;
}

struct PasswordRule {
  // The most characters the device keeps, and the fewest a text other than the empty one
  // may have.
  uint16_t longest = 0;
  uint16_t shortest = 0;
  PasswordChars chars = PasswordChars::kAny;
  // False: the device gives a text back without a final blank.
  bool keepsTrailingBlank = true;
  // Digits kept two a byte in this many bytes (PackDigitPassword); 0: kept as text.
  uint8_t digitBytes = 0;
  // The levels asked for that turn on the channel set's first and second protection flag
  // (kStatusPasswordLevel1, kStatusPasswordLevel2): either flag is on when any of its
  // levels is asked for.
  uint16_t levels[2] = {};
  // The error of a text the device cannot keep; with refusalGivesLength the text's length
  // goes with it.
  int32_t refusal = 0;
  bool refusalGivesLength = false;
  // True: without protection the device is sent a fixed text of its own, so that any text
  // is taken while no level is asked for.
  bool openTakesAnyText = false;
};

// The password of the loggers that keep up to four decimal digits in two bytes of digit
// pairs: bit 0 of the levels asked for turns on the first protection flag, bit 1 the
// second; any other text is refused with VMAPI_ERR_LINKAGE.
inline constexpr PasswordRule kFourDigitPassword{.longest = 4,
                                                 .chars = PasswordChars::kDigits,
                                                 .digitBytes = 2,
                                                 .levels = {0x1, 0x2},
                                                 .refusal = VMAPI_ERR_LINKAGE};

// True when the device keeps text (length characters) as it was typed. The empty text is
// always kept.
bool IsPasswordKept(const PasswordRule& rule, const char* text, size_t length);

// The rule.digitBytes stored bytes of a text of digits: two digits a byte, the first in the
// high nibble, a missing digit the nibble 0xF. The byte that holds the end of the text is
// the last one written; bytes behind it keep what they held. At most 2 * digitBytes digits
// are kept. False, nothing written, for a text with anything but digits (null: the empty
// text).
bool PackDigitPassword(const PasswordRule& rule, const char* text, uint8_t* bytes);
// The text of rule.digitBytes stored bytes into out (room for 2 * digitBytes characters
// and a zero). Reading ends at a high nibble of 0xF, and after the high nibble of a byte
// whose low nibble is 0xF (that nibble reads as itself, even above 9). False, out empty,
// for another byte that is not two digits.
bool UnpackDigitPassword(const PasswordRule& rule, const uint8_t* bytes, char* out);
