// Where a raw reading code comes from in a hand-built reading memory, and which stored
// readings a request covers.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "devicelib/device/device.h"
#include "devicelib/device/unpack_reading.h"

namespace {

struct UnpackCase {
  const char* name;
  std::vector<uint8_t> memory;
  uint32_t flags;
  std::vector<uint16_t> widths;  // channels in sample order
  uint32_t ringStart;            // bits
  uint32_t wrap;                 // bytes
  uint32_t skip;                 // bits
  uint32_t sample;               // n
  uint16_t channel;
  uint32_t raw;
  uint16_t status;
};

READING_LAYOUT LayoutOf(const UnpackCase& c) {
  READING_LAYOUT l;
  l.flags = c.flags;
  uint32_t offset = 0;
  for (size_t i = 0; i < c.widths.size(); ++i) {
    l.channelOffset[i] = offset;
    l.channelWidth[i] = c.widths[i];
    offset += c.widths[i];
  }
  l.sampleBits = offset;
  l.sampleBytes = (offset + 7) / 8;
  l.ringStart = c.ringStart;
  l.wrapAddress = c.wrap;
  l.skipBits = c.skip;
  l.buffer = c.memory.data();
  l.totalBytes = static_cast<uint32_t>(c.memory.size());
  l.totalBits = l.totalBytes * 8;
  return l;
}

TEST(UnpackReadingTest, FindsEachChannelOfEachSample) {
  const std::vector<uint8_t> bytes = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99};
  const std::vector<uint8_t> bits = {0xAB, 0xCD, 0x12, 0x34};
  const UnpackCase cases[] = {
      // Byte layout, widths 8 and 16: the wide code is two bytes, most significant first.
      {"bytes 8 ch0 n0", bytes, kLayoutBytes, {8, 16}, 0, 0, 0, 0, 0, 0x11, 0},
      {"bytes 16 ch1 n0", bytes, kLayoutBytes, {8, 16}, 0, 0, 0, 0, 1, 0x2233, 0},
      {"bytes 16 ch1 n1", bytes, kLayoutBytes, {8, 16}, 0, 0, 0, 1, 1, 0x5566, 0},
      // Reverse order: the sample's bytes back to front.
      {"bytes reverse ch0", bytes, kLayoutBytes | kLayoutReverse, {8, 16}, 0, 0, 0, 0, 0, 0x33, 0},
      {"bytes reverse ch1", bytes, kLayoutBytes | kLayoutReverse, {8, 16}, 0, 0, 0, 0, 1, 0x2211, 0},
      // A ring starting at byte 3 continues at its wrap point after the last byte.
      {"bytes ring n1", bytes, kLayoutBytes, {8, 16}, 24, 3, 0, 1, 0, 0x77, 0},
      {"bytes ring wraps", bytes, kLayoutBytes, {8, 16}, 24, 3, 0, 2, 1, 0x5566, 0},
      // Bit layout, widths 12 and 4.
      {"bits 12 n0", bits, 0, {12, 4}, 0, 0, 0, 0, 0, 0xABC, 0},
      {"bits 4 n0", bits, 0, {12, 4}, 0, 0, 0, 0, 1, 0xD, 0},
      {"bits 12 n1", bits, 0, {12, 4}, 0, 0, 0, 1, 0, 0x123, 0},
      {"bits 4 n1", bits, 0, {12, 4}, 0, 0, 0, 1, 1, 0x4, 0},
      // Reverse order: channels counted from the sample's end.
      {"bits reverse 12", bits, kLayoutReverse, {12, 4}, 0, 0, 0, 0, 0, 0xBCD, 0},
      {"bits reverse 4", bits, kLayoutReverse, {12, 4}, 0, 0, 0, 0, 1, 0xA, 0},
      // A position past the end wraps to the ring's first byte.
      {"bits wrap position", {0x12, 0x34, 0x56}, 0, {12}, 12, 0, 0, 1, 0, 0x123, 0},
      // A code that runs past the last byte continues with the first one.
      {"bits wrap inside code", {0xAB, 0xCD, 0xEF}, 0, {12}, 20, 0, 0, 0, 0, 0xFAB, 0},
      // Positions at or after the ring start move back by the skip count.
      {"bits skip", {0x00, 0x12, 0x34}, 0, {8}, 8, 0, 4, 0, 0, 0x01, 0},
      // Slots the memory cannot give.
      {"bits width 0", bits, 0, {12, 0}, 0, 0, 0, 0, 1, 0, kReadingUnreadable},
      {"bytes past end", {1, 2, 3, 4}, kLayoutBytes, {8, 16}, 0, 0, 0, 1, 1, 0, kReadingUnreadable},
      {"bytes no wrap point", {1, 2, 3}, kLayoutBytes, {8}, 0, 3, 0, 5, 0, 0, kReadingUnreadable},
  };
  for (const UnpackCase& c : cases) {
    SCOPED_TRACE(c.name);
    const READING_LAYOUT layout = LayoutOf(c);
    uint32_t raw = 0xDEAD;
    uint16_t status = 0;
    EXPECT_EQ(CDevice::UnpackReading(&raw, &status, c.sample, c.channel, &layout), 1);
    EXPECT_EQ(raw, c.raw);
    EXPECT_EQ(status, c.status);
  }
}

TEST(UnpackReadingTest, NoLayoutGivesNothing) {
  uint32_t raw = 7;
  EXPECT_EQ(CDevice::UnpackReading(&raw, nullptr, 0, 0, nullptr), 0);
  EXPECT_EQ(raw, 0u);
}

TEST(ReadingRangeTest, DeliversExactlyTheReadingsCounted) {
  struct Case {
    const char* name;
    uint32_t stored;
    int32_t first, last, recent;
    uint32_t wantFirst, wantLast, wantCount;
  } cases[] = {
      // The ten newest of 100: indices 90 to 99, the last being the newest stored one.
      {"recent 10 of 100", 100, -1, -1, 10, 90, 100, 10},
      {"recent more than stored", 5, -1, -1, 10, 0, 5, 5},
      {"recent 0", 100, -1, -1, 0, 100, 100, 0},
      {"explicit range", 100, 10, 20, -1, 10, 20, 10},
      {"explicit to the newest", 100, 95, -1, -1, 95, 100, 5},
      {"last below first", 100, 30, 20, -1, 30, 30, 0},
      {"nothing stored", 0, -1, -1, 10, 0, 0, 0},
      // A range past the newest reading held ends at it: nothing is delivered that the
      // device does not store.
      {"last past the newest", 1868, 0, 1868 + 3000, -1, 0, 1868, 1868},
      {"last all but all ones", 100, 0, -2, -1, 0, 100, 100},
      {"first past the newest", 100, 150, -1, -1, 100, 100, 0},
      {"first and last huge", 100, 0x7FFFFFF0, 0x7FFFFFFF, -1, 100, 100, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const READING_RANGE r = CDevice::ResolveReadingRange(c.stored, c.first, c.last, c.recent);
    EXPECT_EQ(r.first, c.wantFirst);
    EXPECT_EQ(r.last, c.wantLast);
    EXPECT_EQ(r.count, c.wantCount);
    EXPECT_EQ(r.count, r.last - r.first);
  }
}

}  // namespace
