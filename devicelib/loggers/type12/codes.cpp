/*
 * Turns the stored password and serial bytes into text, and password text back into bytes; both
 * password directions go through one rule, so they stay matched.
 */
#include "devicelib/loggers/type12/codes.h"

#include <cstdio>

#include "devicelib/base/byte_order.h"

namespace type12 {

bool DecodePassword(const uint8_t bytes[kPasswordBytes], char* out) {
  return UnpackDigitPassword(kPasswordRule, bytes, out);
}

bool EncodePassword(const char* text, uint8_t bytes[kPasswordBytes]) {
  return PackDigitPassword(kPasswordRule, text, bytes);
}

void FormatSerialNumber(const uint8_t bytes[4], char* out, size_t size) {
  if (out == nullptr || size == 0) return;
  const uint32_t v = GetU24(bytes);
  const unsigned c = bytes[3] & 0x7Fu;
  const char* prefix = (bytes[3] & 0x80) != 0 ? kSerialPrefixSet : kSerialPrefixClear;
  // With c = 25, v = 0x001005 and bit 7 clear, the text is VTDF001005.
  std::snprintf(out, size, "%s%c%c%.3u%.3u", prefix, static_cast<char>('B' + c / 10),
                static_cast<char>('A' + c % 10), static_cast<unsigned>(v >> 12),
                static_cast<unsigned>(v & 0xFFF));
}

}  // namespace type12
