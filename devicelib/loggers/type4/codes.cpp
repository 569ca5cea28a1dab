#include "devicelib/loggers/type4/codes.h"

#include <cstdio>
#include <cstring>

#include "devicelib/base/byte_order.h"

namespace type4 {

namespace {

constexpr uint32_t kLetterFormLimit = 100;  // b0 from here on: the hexadecimal form
constexpr uint32_t kTwelveBits = 0xFFF;
// Where the hexadecimal form puts its separators.
constexpr size_t kHexFormLength = 12;
constexpr size_t kHexFormDashes[] = {2, 7};

// A hexadecimal digit's value; -1 for any other character.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Three characters worth 100, 10 and 1 each, a hexadecimal letter counting 10 to 15.
bool ThreeDigits(const char* p, uint32_t& out) {
  out = 0;
  for (int i = 0; i < 3; ++i) {
    const int d = HexValue(p[i]);
    if (d < 0) return false;
    out = out * 10 + static_cast<uint32_t>(d);
  }
  return true;
}

bool DecimalField(const char* p, size_t n, uint32_t& out) {
  out = 0;
  for (size_t i = 0; i < n; ++i) {
    if (p[i] < '0' || p[i] > '9') return false;
    out = out * 10 + static_cast<uint32_t>(p[i] - '0');
  }
  return true;
}

// Byte 0, then the two 12-bit numbers in three bytes, most significant first.
void Pack(uint8_t b0, uint32_t v, uint32_t w, uint8_t out[kSerialBytes]) {
  out[0] = b0;
  PutBE(out + 1, 3, (v & 0xFFF) << 12 | (w & 0xFFF));
}

}  // namespace

std::string FormatSerialNumber(const uint8_t bytes[kSerialBytes]) {
  const uint32_t b0 = bytes[0];
  const uint32_t numbers = GetBE(bytes + 1, 3);
  const uint32_t v = numbers >> 12;
  const uint32_t w = numbers & 0xFFF;
  char text[24];
  if (b0 < kLetterFormLimit) {
    const char first = b0 == 98 || b0 == 99 ? 'A' : static_cast<char>('B' + b0 / 10);
    const char second = static_cast<char>('A' + b0 % 10);
    std::snprintf(text, sizeof text, "%c%c%.3u%.3u", first, second, v, w);
  } else {
    std::snprintf(text, sizeof text, "%.2X-%.4u-%.4u", b0, v, w);
  }
  return text;
}

bool ParseSerialNumber(const char* text, uint8_t bytes[kSerialBytes]) {
  if (text == nullptr) return false;
  if (std::strncmp(text, "FK", 2) == 0) text += 2;
  const size_t n = std::strlen(text);
  uint8_t packed[kSerialBytes] = {};
  if (n == kHexFormLength && text[kHexFormDashes[0]] == '-' && text[kHexFormDashes[1]] == '-') {
    const int high = HexValue(text[0]);
    const int low = HexValue(text[1]);
    uint32_t v = 0;
    uint32_t w = 0;
    if (high < 0 || low < 0 || !DecimalField(text + 3, 4, v) || !DecimalField(text + 8, 4, w) ||
        v > kTwelveBits || w > kTwelveBits) {
      return false;
    }
    Pack(static_cast<uint8_t>(high << 4 | low), v, w, packed);
  } else {
    if (n < 8) return false;
    const char c0 = text[0];
    const char c1 = text[1];
    uint32_t b0 = 0;
    if (c0 < '9' || c1 < '9') {
      const int high = HexValue(c0);
      const int low = HexValue(c1);
      b0 = static_cast<uint32_t>((high < 0 ? 15 : high) * 16 + (low < 0 ? 15 : low));
    } else if (c0 >= 'B') {
      b0 = static_cast<uint32_t>((c0 - 'B') * 10 + (c1 - 'A')) & 0xFF;
    } else {
      b0 = static_cast<uint32_t>(c1 + 25) & 0xFF;
    }
    uint32_t v = 0;
    uint32_t w = 0;
    if (!ThreeDigits(text + 2, v) || !ThreeDigits(text + 5, w)) return false;
    Pack(static_cast<uint8_t>(b0), v & kTwelveBits, w & kTwelveBits, packed);
  }
  // A text the stored bytes would not give back would change the serial number into
  // another one without saying so.
  if (FormatSerialNumber(packed) != text) return false;
  std::memcpy(bytes, packed, kSerialBytes);
  return true;
}

}  // namespace type4
