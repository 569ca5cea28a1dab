// Parameter locations: overlap of ranges (open ones on either side), the masked byte
// reads and writes, and the ordering of device times.
#include "devicelib/memory/param_location.h"

#include <gtest/gtest.h>

namespace {

// Both masks are full and the value is not inverted, so the overlap cases differ only in key,
// address and length.
CParamLocation At(int32_t key, uint32_t address, int32_t length) {
  CParamLocation location;
  location.Set(key, address, length, 0xFF, 0xFF, false);
  return location;
}

TEST(ParamLocationTest, OverlapOfRanges) {
  struct Case {
    CParamLocation a;
    CParamLocation b;
    bool expected;
  };
  // A range with a length covers address to address + length - 1: 100 with length 4 ends at 103,
  // so a start at 103 overlaps and one at 104 does not. Length -1 is open upwards: 50 with length
  // 51 ends at 100 and touches an open range from 100, while length 50 stops at 99. In the case at
  // the top of memory, address plus length is 2^32, which as a 32-bit sum would be 0 and confuse
  // the comparison.
  const Case cases[] = {
      {At(3, 100, 4), At(3, 104, 2), false},   // adjacent
      {At(3, 100, 4), At(3, 103, 2), true},
      {At(3, 104, 2), At(3, 100, 4), false},
      {At(3, 100, 4), At(4, 100, 4), false},   // another key
      {At(3, 100, -1), At(3, 50, 51), true},   // open on this side
      {At(3, 50, 51), At(3, 100, -1), true},   // open on the other side
      {At(3, 50, 50), At(3, 100, -1), false},  // ends right where the open one starts
      {At(3, 200, 4), At(3, 100, -1), true},
      {At(3, 100, -1), At(3, 200, -1), true},
      {At(3, 0xFFFFFFF0u, 0x10), At(3, 0, 4), false},  // no wrap at the top of memory
      {At(3, 100, 0), At(3, 90, 20), false},   // absent parameters share nothing
      {At(3, 90, 20), At(3, 100, 0), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "[" << c.a.key << ", " << c.a.address << ", "
                                      << c.a.length << "] with [" << c.b.key << ", "
                                      << c.b.address << ", " << c.b.length << "]");
    EXPECT_EQ(c.a.Overlaps(c.b), c.expected);
  }
}

TEST(ParamLocationTest, SetChangesOnlyTheInvertedFlag) {
  CParamLocation location;
  EXPECT_EQ(location.mask0, 0xFF);
  EXPECT_EQ(location.mask1, 0xFF);
  // A bit that Set does not manage is put in first. Set must then turn bit 0 on and off alone,
  // giving 0x8001 and back to 0x8000.
  location.flags = 0x8000;
  EXPECT_TRUE(location.Set(2, 160, 12, 0x30, 0x0F, true));
  EXPECT_EQ(location.flags, 0x8001);
  EXPECT_TRUE(location.Set(2, 160, 12, 0x30, 0x0F, false));
  EXPECT_EQ(location.flags, 0x8000);
}

TEST(ParamLocationTest, MaskedReadsAndWrites) {
  struct ReadCase {
    uint8_t mask0;
    uint8_t mask1;
    bool inverted;
    uint8_t bytes[3];
    uint32_t pos;
    uint8_t expected;
  };
  // The field is masked and shifted down to bit 0: 0x2C & 0x30 is 0x20, shifted by 4 gives 2.
  // Position 0 uses mask0 and position 1 uses mask1. An inverted read gives 1 when the masked bits
  // are all clear and 0 otherwise; it is no bitwise complement, so 0x05 under 0xFF reads as 0, not
  // 0xFA.
  const ReadCase reads[] = {
      {0x30, 0xFF, false, {0x2C, 0, 0}, 0, 2},
      {0xFF, 0xFF, true, {0x00, 0, 0}, 0, 1},
      {0xFF, 0xFF, true, {0x05, 0, 0}, 0, 0},
      {0x30, 0x80, false, {0, 0x80, 0}, 1, 1},
      {0x30, 0xC0, false, {0, 0x40, 0x77}, 2, 0x77},  // position 2: the plain byte
      {0x00, 0xFF, false, {0xFF, 0, 0}, 0, 0},        // an empty mask reads nothing
      {0x04, 0xFF, true, {0xFB, 0, 0}, 0, 1},         // the masked bit is clear
  };
  for (const ReadCase& c : reads) {
    SCOPED_TRACE(::testing::Message() << "mask " << int(c.mask0) << "/" << int(c.mask1)
                                      << " pos " << c.pos);
    CParamLocation location;
    location.Set(1, 0, 3, c.mask0, c.mask1, c.inverted);
    EXPECT_EQ(location.ReadParamBits(c.bytes, c.pos), c.expected);
  }

  struct WriteCase {
    uint8_t mask0;
    uint8_t byte;
    uint8_t v;
    uint32_t pos;
    uint8_t expected;
  };
  // A write clears the field and puts the shifted value in: 0xFF without 0x30 is 0xCF, and 1
  // shifted by 4 adds 0x10, giving 0xDF.
  const WriteCase writes[] = {
      {0x30, 0xFF, 1, 0, 0xDF},
      {0x30, 0x00, 3, 0, 0x30},
      {0x30, 0x00, 0xFF, 0, 0x30},  // bits beyond the mask are dropped
      {0xFF, 0x12, 0x34, 0, 0x34},
      {0x30, 0x12, 0x34, 2, 0x34},  // position 2: the whole byte
  };
  for (const WriteCase& c : writes) {
    SCOPED_TRACE(::testing::Message() << "mask " << int(c.mask0) << " v " << int(c.v));
    CParamLocation location;
    location.Set(1, 0, 3, c.mask0, 0xFF, true);  // inverted is not applied on writes
    uint8_t bytes[3] = {c.byte, c.byte, c.byte};
    location.WriteParamBits(bytes, c.v, c.pos);
    EXPECT_EQ(bytes[c.pos], c.expected);
  }
}

TEST(ParamLocationTest, LowestSetBit) {
  const struct {
    uint8_t mask;
    int expected;
  } cases[] = {{0x01, 0}, {0x30, 4}, {0x40, 6}, {0x80, 7}, {0x00, 7}, {0xC0, 6}, {0xFF, 0}};
  // An empty mask gives 7, so even then the result is a shift that stays within a byte. With
  // several bits set the lowest counts: 0xC0 gives 6.
  for (const auto& c : cases) EXPECT_EQ(LowestSetBit(c.mask), c.expected) << int(c.mask);
}

TEST(ParamLocationTest, LaterTimes) {
  // The third field is the day of the week and the fourth the day of the month, so this is the
  // 15th.
  const plat::SYSTEMTIME base{2024, 3, 1, 15, 12, 30, 45, 500};
  struct Case {
    const char* what;
    plat::SYSTEMTIME other;
    bool baseIsLater;
  };
  const Case cases[] = {
      {"equal", base, false},
      {"only the day of week differs", {2024, 3, 5, 15, 12, 30, 45, 500}, false},
      {"one millisecond earlier", {2024, 3, 1, 15, 12, 30, 45, 499}, true},
      {"one millisecond later", {2024, 3, 1, 15, 12, 30, 45, 501}, false},
      {"earlier year, later everything else", {2023, 12, 6, 31, 23, 59, 59, 999}, true},
      {"later month, earlier day", {2024, 4, 1, 1, 0, 0, 0, 0}, false},
      {"fields compared unsigned", {0xFFFF, 1, 0, 1, 0, 0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(IsLaterSystemTime(base, c.other), c.baseIsLater);
    // Swapping the arguments flips the answer only for times that really differ. Equal times are
    // not later either way, and neither are times that differ just in the day of the week, so both
    // kinds are left out.
    if (!(c.other == base) && c.other.wDayOfWeek == base.wDayOfWeek) {
      EXPECT_EQ(IsLaterSystemTime(c.other, base), !c.baseIsLater);
    }
  }
}

}  // namespace
