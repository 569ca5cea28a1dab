// Where the raw code of one channel in one sample of a logger's reading memory lies: the
// layout CDevice::UnpackReading walks. Samples hold every enabled channel one after the
// other; the reading memory is a ring that continues at its wrap address after its end.
#pragma once

#include <cstdint>
#include <functional>

// Layout flags.
inline constexpr uint32_t kLayoutBytes = 0x1;    // every channel starts on a byte boundary
inline constexpr uint32_t kLayoutReverse = 0x2;  // channels are laid out from the sample's end

inline constexpr uint16_t kLayoutChannels = 16;

// Status bit of a reading whose code lies outside the memory (or has no width).
inline constexpr uint16_t kReadingUnreadable = 0x8000;

struct READING_LAYOUT {
  uint32_t flags = 0;
  uint32_t skipBits = 0;      // bits a position at or after the ring start moves back
  uint32_t sampleBits = 0;
  uint32_t sampleBytes = 0;
  uint32_t ringStart = 0;     // bits: where sample 0 lies in the buffer
  uint32_t wrapAddress = 0;   // bytes: where the ring continues after the buffer's end
  uint32_t totalBits = 0;
  uint32_t totalBytes = 0;    // bytes of buffer
  const uint8_t* buffer = nullptr;
  uint32_t channelOffset[kLayoutChannels] = {};  // bits from the start of a sample
  uint16_t channelWidth[kLayoutChannels] = {};   // bits of the raw code; 0: not stored
};

// Calls visit(byte, bits) for every buffer byte that the stored codes of sample n take bits
// of (bits: those bits), at the places CDevice::UnpackReading reads them from. The layout's
// totals must be set; its buffer is not read.
void ForEachSampleByte(const READING_LAYOUT& layout, uint32_t n,
                       const std::function<void(uint32_t byte, uint8_t bits)>& visit);
