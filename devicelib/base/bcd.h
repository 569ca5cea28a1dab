// Two decimal digits in one byte (binary-coded decimal): the tens in the high nibble, the
// units in the low one. Device clocks, dates, versions and counts are kept this way.
#pragma once

#include <cstdint>

// The last two decimal digits of value (value % 100) as one byte.
constexpr uint8_t ToBcd(unsigned value) {
  return static_cast<uint8_t>((value / 10 % 10) << 4 | value % 10);
}

// True when both nibbles are decimal digits.
constexpr bool IsBcd(uint8_t b) { return (b >> 4) <= 9 && (b & 0x0F) <= 9; }

// The number a byte stands for, read nibble by nibble: a nibble above 9 counts with its own
// value (0xA5 reads as 105); IsBcd tells such a byte apart.
constexpr uint8_t FromBcd(uint8_t b) { return static_cast<uint8_t>((b >> 4) * 10 + (b & 0x0F)); }
