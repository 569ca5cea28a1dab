/*
 * Checks packing a number into two decimal digits and unpacking it, with fixed tables and a round
 * trip.
 */
#include "devicelib/base/bcd.h"

#include <gtest/gtest.h>

namespace {

TEST(BcdTest, ANumberKeepsItsLastTwoDigits) {
  struct Case {
    unsigned value;
    uint8_t byte;
  };
  const Case cases[] = {{0, 0x00},   {7, 0x07},      {10, 0x10},     {59, 0x59},
                        {99, 0x99},  {100, 0x00},    {2024, 0x24},   {65535, 0x35}};
  for (const Case& c : cases) EXPECT_EQ(ToBcd(c.value), c.byte) << c.value;
}

TEST(BcdTest, ABytesNumberAndWhetherItIsTwoDigits) {
  struct Case {
    uint8_t byte;
    bool digits;
    unsigned value;
  };
  // A nibble above 9 still counts at face value: 0x9F is 9 * 10 + 15 = 105, the same number as
  // 0xA5.
  const Case cases[] = {
      {0x00, true, 0},    {0x09, true, 9},     {0x10, true, 10},   {0x59, true, 59},
      {0x99, true, 99},   {0x0A, false, 10},   {0x9F, false, 105}, {0xA0, false, 100},
      {0xA5, false, 105}, {0xFF, false, 165},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int{c.byte});
    EXPECT_EQ(IsBcd(c.byte), c.digits);
    EXPECT_EQ(FromBcd(c.byte), c.value);
  }
}

TEST(BcdTest, EveryTwoDigitNumberComesBack) {
  // Stops at 99 because 100 packs to 0x00 and would come back as 0.
  for (unsigned v = 0; v < 100; ++v) {
    EXPECT_TRUE(IsBcd(ToBcd(v))) << v;
    EXPECT_EQ(FromBcd(ToBcd(v)), v);
  }
}

}  // namespace
