#include "devicelib/loggers/type12/codes.h"

#include <cstdio>
#include <cstring>

#include "devicelib/base/byte_order.h"

namespace type12 {

bool DecodePassword(const uint8_t bytes[kPasswordBytes], char* out) {
  static const char kDigits[] = "0123456789ABCDEF";
  size_t n = 0;
  for (size_t i = 0; i < kPasswordBytes; ++i) {
    const uint8_t b = bytes[i];
    if (b >= 0xF0) break;
    const uint8_t high = b >> 4;
    const uint8_t low = b & 0x0F;
    // A low nibble of 0xF ends the text before the high nibble is judged, so a first
    // byte 0xAF still reads as one character.
    if (low == 0x0F) {
      out[n++] = kDigits[high];
      break;
    }
    if (high > 9 || low > 9) {
      out[0] = '\0';
      return false;
    }
    out[n++] = kDigits[high];
    out[n++] = kDigits[low];
  }
  out[n] = '\0';
  return true;
}

bool EncodePassword(const char* text, uint8_t bytes[kPasswordBytes]) {
  if (text == nullptr) text = "";
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
  }
  const size_t length = std::strlen(text);
  for (size_t i = 0; i < kPasswordBytes; ++i) {
    const size_t at = 2 * i;
    const uint8_t high = at < length ? static_cast<uint8_t>(text[at] - '0') : 0x0F;
    const uint8_t low = at + 1 < length ? static_cast<uint8_t>(text[at + 1] - '0') : 0x0F;
    bytes[i] = static_cast<uint8_t>(high << 4 | low);
    // The pair that holds the end of the text is the last one written.
    if (at + 1 >= length) break;
  }
  return true;
}

void FormatSerialNumber(const uint8_t bytes[4], char* out, size_t size) {
  if (out == nullptr || size == 0) return;
  const uint32_t v = GetU24(bytes);
  const unsigned c = bytes[3] & 0x7Fu;
  const char* prefix = (bytes[3] & 0x80) != 0 ? kSerialPrefixSet : kSerialPrefixClear;
  std::snprintf(out, size, "%s%c%c%.3u%.3u", prefix, static_cast<char>('B' + c / 10),
                static_cast<char>('A' + c % 10), static_cast<unsigned>(v >> 12),
                static_cast<unsigned>(v & 0xFFF));
}

}  // namespace type12
