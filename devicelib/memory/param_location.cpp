/*
 * Describes where a parameter lies in memory and moves its bytes through bit masks. LocateBytes
 * finds the bytes in a block, and ReadParamBits and WriteParamBits then work on one position at a
 * time, both taking their shift from LowestSetBit so that they agree on where bit 0 of a value
 * sits. The one-byte helpers borrow a temporary location to follow the same rules.
 */
#include "devicelib/memory/param_location.h"

#include "devicelib/base/mem_block.h"
#include "devicelib/locale/calendar.h"

bool CParamLocation::Set(int32_t newKey, uint32_t newAddress, int32_t newLength,
                         uint8_t newMask0, uint8_t newMask1, bool inverted) {
  key = newKey;
  address = newAddress;
  length = newLength;
  mask0 = newMask0;
  mask1 = newMask1;
  flags = static_cast<uint16_t>(inverted ? (flags | kParamInverted) : (flags & ~kParamInverted));
  return true;
}

namespace {

// One past the last byte of a range; an open (negative) length reaches past every
// address a memory can have.
uint64_t RangeEnd(uint32_t address, int32_t length) {
  // This lies above every 32-bit address. The 64-bit sum below likewise keeps a range that ends at
  // 2^32 from wrapping to 0.
  if (length < 0) return uint64_t{1} << 33;
  return static_cast<uint64_t>(address) + static_cast<uint32_t>(length);
}

}  // namespace

bool CParamLocation::Overlaps(const CParamLocation& other) const {
  if (key != other.key || length == 0 || other.length == 0) return false;
  // Ends are exclusive: 4 bytes at 0x10 and 4 bytes at 0x14 touch but share nothing, since 0x14 <
  // 0x14 is false.
  return address < RangeEnd(other.address, other.length) &&
         other.address < RangeEnd(address, length);
}

uint8_t CParamLocation::ReadParamBits(const uint8_t* value, uint32_t pos) const {
  uint8_t v = value[pos];
  if (pos < 2) {
    const uint8_t mask = pos == 0 ? mask0 : mask1;
    // With mask 0x30, a byte of 0x2C gives 0x20, shifted down by 4 to 2.
    v = static_cast<uint8_t>((v & mask) >> LowestSetBit(mask));
  }
  if (IsInverted()) return v == 0 ? 1 : 0;
  return v;
}

void CParamLocation::WriteParamBits(uint8_t* value, uint8_t v, uint32_t pos) const {
  const uint8_t mask = pos == 0 ? mask0 : (pos == 1 ? mask1 : 0xFF);
  if (pos < 2 && mask != 0xFF) {
    // With mask 0x30 and v = 2, a byte of 0xC7 becomes 0xE7. Bits of v that do not fit the mask
    // are dropped.
    const uint8_t shifted = static_cast<uint8_t>(v << LowestSetBit(mask));
    value[pos] = static_cast<uint8_t>((value[pos] & ~mask) | (shifted & mask));
  } else {
    value[pos] = v;
  }
}

uint8_t ReadMaskedBits(uint8_t byte, uint8_t mask) {
  CParamLocation location;
  location.mask0 = mask;
  return location.ReadParamBits(&byte, 0);
}

void WriteMaskedBits(uint8_t& byte, uint8_t value, uint8_t mask) {
  CParamLocation location;
  location.mask0 = mask;
  location.WriteParamBits(&byte, value, 0);
}

const uint8_t* LocateBytes(const CMemBlock& block, const CParamLocation& location) {
  if (location.length <= 0 || block.Key() != location.key || location.address < block.Address()) {
    return nullptr;
  }
  // The address test above keeps this from wrapping. For a block at 0x100 and 2 bytes at 0x104,
  // offset is 4 and end is 6, so range and payload must each reach 6 bytes; an open range leaves
  // only the payload test.
  const uint64_t offset = location.address - block.Address();
  const uint64_t end = offset + static_cast<uint32_t>(location.length);
  if (block.Length() >= 0 && end > static_cast<uint32_t>(block.Length())) return nullptr;
  if (end > block.PayloadLength()) return nullptr;
  return block.GetDataAt(static_cast<uint32_t>(offset));
}

int LowestSetBit(uint8_t mask) {
  for (int i = 0; i < 7; ++i) {
    if ((mask & (1u << i)) != 0) return i;
  }
  return 7;
}

bool IsLaterSystemTime(const plat::SYSTEMTIME& a, const plat::SYSTEMTIME& b) {
  return IsSystemTimeBefore(b, a);
}
