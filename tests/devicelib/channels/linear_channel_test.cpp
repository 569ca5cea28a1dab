// Linear channels: codes onto the user range and back, the limited code range, the status
// flags at the ends and the width of the full range.
#include "devicelib/channels/linear_channel.h"

#include <gtest/gtest.h>

#include <cstring>

#include "devicelib/base/connection.h"
#include "vmapi_errors.h"

namespace {

// Drives one linear channel whose user range, code range and shift are set first and then used by
// the conversions under test. Raw codes are shifted, offset by the lower code limit, held to the
// upper one and scaled onto the user range; ValueToRaw goes the other way and returns a truncated
// and a rounded code. The channel keeps its settings between the rows of a test, so a row has to
// set whatever its result depends on. Failed conversions leave their error in the connection.
class LinearChannelTest : public ::testing::Test {
 protected:
  // A failed ASSERT here returns from this helper only, and the test that called it carries on
  // with whatever ends the channel then has.
  void SetEnds(double low, double high) {
    ASSERT_TRUE(channel_.SetProperty(kPropLowEnd, &low));
    ASSERT_TRUE(channel_.SetProperty(kPropHighEnd, &high));
  }
  void SetLimited(uint32_t on) { ASSERT_TRUE(channel_.SetProperty(kPropLimitedCodeRange, &on)); }

  // Declared before the channel, which is given its address: the connection is built first and
  // destroyed last.
  CConnection connection_{0};
  CLinearChannel channel_{&connection_};
};

TEST_F(LinearChannelTest, CodesMapOntoTheRange) {
  // With a span of 100 over 255 codes, code 51 reads 20.0, and 200 reads 78.43, rounded to 78.4.
  // Raw 41 above a lower limit of 10 is code 51 again.
  SetEnds(0.0, 100.0);
  const struct {
    bool limited;
    uint16_t lower, upper, shift;
    uint32_t raw;
    double expected;
    uint16_t status;
  } kCases[] = {
      {false, 0, 255, 0, 51, 20.0, 0},
      {false, 0, 255, 0, 1, 0.4, 0},  // 0.392 to one decimal
      {false, 0, 255, 0, 0, 0.0, kReadingAtBottom},
      {false, 0, 255, 0, 255, 100.0, 0},  // the full code range has no top flag
      {false, 0, 200, 0, 200, 78.4, kReadingAtTop},
      {false, 0, 200, 0, 199, 78.0, 0},
      {false, 10, 255, 0, 41, 20.0, 0},  // raw codes count from the lower code limit
      {false, 0, 255, 1, 50, 19.6, 0},   // and are shifted first: code 100 of 509
      {false, 0, 255, 0, 300, 100.0, kReadingAtTop},
      {true, 0, 204, 0, 102, 50.0, 0},  // largest code 204
      {true, 0, 204, 0, 204, 100.0, 0},
  };
  for (const auto& c : kCases) {
    SetLimited(c.limited ? 1 : 0);
    channel_.SetShift(c.shift);
    channel_.SetCodeRange(c.lower, c.upper);
    uint16_t status = 0;
    double value = -1.0;
    ASSERT_TRUE(channel_.RawToValue(&status, value, c.raw)) << c.raw;
    EXPECT_DOUBLE_EQ(value, c.expected) << c.raw;
    EXPECT_EQ(status, c.status) << c.raw;
  }
}

// 50 % of 255 codes is 127.5, which truncates to 127 and rounds to 128; of 204 codes it is exactly
// 102. Values outside the range still succeed and give the end codes, even 1e300, which would not
// fit an integer.
TEST_F(LinearChannelTest, ValueToRawKeepsToTheCodeRange) {
  SetEnds(0.0, 100.0);
  const struct {
    bool limited;
    double value;
    uint16_t truncated, rounded;
  } kCases[] = {
      {false, 50.0, 127, 128}, {false, 0.0, 0, 0},     {false, 100.0, 255, 255},
      {false, 150.0, 255, 255}, {false, -10.0, 0, 0},  {false, 1e300, 255, 255},
      {true, 50.0, 102, 102},  {true, 200.0, 204, 204},
  };
  for (const auto& c : kCases) {
    SetLimited(c.limited ? 1 : 0);
    uint16_t lo = 7;
    uint16_t hi = 7;
    ASSERT_TRUE(channel_.ValueToRaw(lo, hi, c.value, kUnitNative, true)) << c.value;
    EXPECT_EQ(lo, c.truncated) << c.value;
    EXPECT_EQ(hi, c.rounded) << c.value;
  }
}

TEST_F(LinearChannelTest, InvertedRangeFailsEveryConversion) {
  SetEnds(50.0, 10.0);
  double value = 0.0;
  EXPECT_FALSE(channel_.RawToValue(nullptr, value, 100));
  // On failure the value is still written, here with the low end.
  EXPECT_EQ(value, 50.0);
  EXPECT_EQ(connection_.Error().Code(), VMAPI_ERR_GENERAL);
  double low = 0.0;
  double high = 0.0;
  EXPECT_FALSE(channel_.GetRange(low, high));
  // Unlike GetRange, GetLimits hands back the two ends as they were set, without refusing their
  // order.
  EXPECT_TRUE(channel_.GetLimits(low, high));
  EXPECT_EQ(low, 50.0);
  EXPECT_EQ(high, 10.0);
}

// The range is that of a signed integer of the given number of bytes. One decimal does not scale
// it, while -1, passed as an unsigned 16-bit number, rounds 127 and -128 outwards to 130 and -130.
TEST_F(LinearChannelTest, FullRangeFollowsTheValueWidth) {
  const struct {
    uint16_t width, decimals;
    double low, high;
  } kCases[] = {
      {1, 1, -128.0, 127.0}, {2, 1, -32768.0, 32767.0}, {3, 0, -8388608.0, 8388607.0},
      {1, static_cast<uint16_t>(-1), -130.0, 130.0},  // rounded to tens
  };
  for (const auto& c : kCases) {
    ASSERT_TRUE(channel_.SetProperty(kPropValueWidth, &c.width));
    ASSERT_TRUE(channel_.SetProperty(kPropValueDecimals, &c.decimals));
    double low = 0.0;
    double high = 0.0;
    ASSERT_TRUE(channel_.GetFullRange(low, high));
    EXPECT_EQ(low, c.low) << c.width;
    EXPECT_EQ(high, c.high) << c.width;
  }
}

TEST_F(LinearChannelTest, RangePropertiesAndDisplayTable) {
  SetEnds(-20.0, 80.0);
  channel_.SetCodeRange(0, 200);
  double low = 0.0;
  double high = 0.0;
  ASSERT_TRUE(channel_.GetRange(low, high));
  EXPECT_DOUBLE_EQ(low, -20.0);
  // 200/255 of 100 is 78.43, less 20 is 58.43, rounded to one decimal.
  EXPECT_DOUBLE_EQ(high, 58.4);  // code 200
  SetLimited(1);
  // The answer to this property is the return value, so no buffer is needed.
  EXPECT_TRUE(channel_.GetProperty(kPropLimitedCodeRange, nullptr));
  EXPECT_EQ(channel_.GetMaxRawCode(12, false), 204u);
  SetLimited(0);
  EXPECT_FALSE(channel_.GetProperty(kPropLimitedCodeRange, nullptr));
  EXPECT_EQ(channel_.GetSensorText(), "U");
  EXPECT_EQ(channel_.GetDisplayUnit(), kUnitNative);
  channel_.SetDisplayUnit(kUnitCelsius);  // not its unit: kept
  EXPECT_EQ(channel_.GetDisplayUnit(), kUnitNative);

  // Widened again so that code 255, checked in the last entry, lies inside the range.
  channel_.SetCodeRange(0, 255);
  uint8_t table[kDisplayTableSize];
  int32_t size = 0;
  // Two bytes per code: code 51 is at offset 102 and reads -20 + 20 = 0.0. The last argument picks
  // the layout, 0 for numeric and 1 for temperature.
  ASSERT_TRUE(channel_.BuildDisplayTable(table, size, 0));
  EXPECT_EQ(size, kDisplayTableSize);
  EXPECT_EQ(table[0], 0xF2);  // -20.0: minus, 2, 0, 0
  EXPECT_EQ(table[1], 0x00);
  EXPECT_EQ(table[2 * 51], 0xEE);  // 0.0
  EXPECT_EQ(table[2 * 51 + 1], 0x00);
  ASSERT_TRUE(channel_.BuildDisplayTable(table, size, 1));
  EXPECT_EQ(table[2 * 255], 0x80);  // 80: tens 8, units 0
  EXPECT_EQ(table[2 * 255 + 1], 0x0E);  // no unit sign for the sensor's own unit
}

}  // namespace
