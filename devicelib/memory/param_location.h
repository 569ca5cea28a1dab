// Where one logger parameter lives in the device's memory (block key, address, length
// and the bit masks of its first two bytes), the masked byte operations every product
// model reads and writes parameters with, and the ordering test of device times that
// the model decoders use.
#pragma once

#include <cstdint>

#include "platform/systemtime.h"

// Location flags.
inline constexpr uint16_t kParamInverted = 0x0001;  // a stored 0 means true

class CMemBlock;

class CParamLocation {
 public:
  int32_t key = 0;
  uint32_t address = 0;
  int32_t length = 0;  // 0: not in this device; -1 (kMemLengthOpen): open-ended
  uint16_t flags = 0;
  uint8_t mask0 = 0xFF;  // bits of byte 0 that hold the value (0xFF: the whole byte)
  uint8_t mask1 = 0xFF;  // the same for byte 1

  bool IsInverted() const { return (flags & kParamInverted) != 0; }
  bool Exists() const { return length != 0; }

  // Stores every field; of the flags only the inverted bit changes. True.
  bool Set(int32_t key, uint32_t address, int32_t length, uint8_t mask0, uint8_t mask1,
           bool inverted);

  // True when both have the same key and their ranges share a byte. Either range may
  // be open-ended (it then reaches to the end of the memory); a range of length 0
  // shares nothing.
  bool Overlaps(const CParamLocation& other) const;

  // Position 0 or 1: that byte masked with its mask and shifted down to bit 0; position
  // 2 and up: the plain byte. With the inverted flag: 1 for a zero value, else 0.
  uint8_t ReadParamBits(const uint8_t* value, uint32_t pos) const;
  // Position 0 or 1 with a mask other than 0xFF: only the masked bits of the byte take
  // v (shifted up to the mask); otherwise the byte becomes v. The inverted flag is not
  // applied: callers pass the stored form.
  void WriteParamBits(uint8_t* value, uint8_t v, uint32_t pos) const;
};

// Index 0 to 6 of the lowest set bit of mask; 7 when only bit 7 is set or mask is 0.
int LowestSetBit(uint8_t mask);

// One byte's bits under mask, as byte 0 of a location with that mask reads them
// (ReadParamBits) and writes them (WriteParamBits).
uint8_t ReadMaskedBits(uint8_t byte, uint8_t mask);
void WriteMaskedBits(uint8_t& byte, uint8_t value, uint8_t mask);

// The bytes of a location in block, or null when the block does not hold all of them
// (another key, a location of no length or open-ended, or bytes past the block's range or
// its data).
const uint8_t* LocateBytes(const CMemBlock& block, const CParamLocation& location);

// True when a is strictly later than b (year, month, day, hour, minute, second and
// milliseconds compared as unsigned values; the day of week is not compared).
bool IsLaterSystemTime(const plat::SYSTEMTIME& a, const plat::SYSTEMTIME& b);
