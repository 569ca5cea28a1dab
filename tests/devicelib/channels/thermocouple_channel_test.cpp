// Type K thermocouples: the reference function against the NIST ITS-90 table, the inverse
// within its published error band, and the channel built on them.
#include "devicelib/channels/thermocouple_channel.h"

#include <gtest/gtest.h>

#include "devicelib/base/connection.h"

namespace {

TEST(TypeKTest, ReferenceFunctionMatchesTheNistTable) {
  // ITS-90 type K reference table, reference junction at 0 degrees Celsius, in millivolts.
  const struct {
    double celsius, millivolts;
  } kTable[] = {
      {0, 0.000},      {10, 0.397},     {20, 0.798},     {30, 1.203},     {50, 2.023},
      {100, 4.096},    {200, 8.138},    {300, 12.209},   {400, 16.397},   {500, 20.644},
      {600, 24.905},   {700, 29.129},   {800, 33.275},   {900, 37.326},   {1000, 41.276},
      {1100, 45.119},  {1200, 48.838},  {1300, 52.410},  {1372, 54.886},
  };
  for (const auto& c : kTable) {
    double uv = -1.0;
    ASSERT_TRUE(TypeKEmf(uv, c.celsius)) << c.celsius;
    // The table is rounded to the microvolt.
    EXPECT_NEAR(uv, c.millivolts * 1000.0, 0.5) << c.celsius;
  }
  // Below 0 there is no temperature this channel reads.
  for (double below : {-0.1, -100.0, -200.0}) {
    double uv = 5.0;
    EXPECT_FALSE(TypeKEmf(uv, below)) << below;
    EXPECT_EQ(uv, 0.0);
  }
}

TEST(TypeKTest, InverseStaysWithinThePublishedErrorBand) {
  for (double t = 0.0; t <= 1372.0; t += 0.25) {
    double uv = 0.0;
    ASSERT_TRUE(TypeKEmf(uv, t));
    if (uv > 54886.0) break;  // 1372 C is 54886.4 uV, just past the inverse's range
    double back = 0.0;
    ASSERT_TRUE(TypeKTemperature(back, uv)) << t;
    // 0 to 500 degrees: -0.05 to 0.04; 500 to 1372: -0.05 to 0.06.
    const double high = uv < 20644.0 ? 0.04 : 0.06;
    EXPECT_GE(back - t, -0.05 - 1e-9) << t;
    EXPECT_LE(back - t, high + 1e-9) << t;
  }
  double t = 0.0;
  EXPECT_FALSE(TypeKTemperature(t, -1.0));
  EXPECT_FALSE(TypeKTemperature(t, 54886.5));
  EXPECT_TRUE(TypeKTemperature(t, 54886.0));
}

class ThermocoupleChannelTest : public ::testing::Test {
 protected:
  void SetEnds(double low, double high) {
    channel_.SetProperty(kPropLowEnd, &low);
    channel_.SetProperty(kPropHighEnd, &high);
  }
  CConnection connection_{0};
  CThermocoupleChannel channel_{&connection_};
};

TEST_F(ThermocoupleChannelTest, ReadsCodesProportionalToTheVoltage) {
  SetEnds(0.0, 1200.0);
  const struct {
    uint16_t resolution;
    uint32_t raw;
    double expected;
  } kCases[] = {
      {8, 255, 1200.0}, {8, 0, 0.0},
      {8, 130, 600.0},     // 130/255 of 48838 uV: 24898 uV, 599.8 C on the table
      {12, 4079, 1200.0},
      {12, 2080, 600.0},   // 24904 uV
      {12, 1724, 500.0},   // 20642 uV
  };
  for (const auto& c : kCases) {
    channel_.SetResolution(c.resolution);
    uint16_t status = 0;
    double value = -1.0;
    ASSERT_TRUE(channel_.RawToValue(&status, value, c.raw)) << c.raw;
    EXPECT_EQ(value, c.expected) << c.raw;
    EXPECT_EQ(status, 0);
  }
  channel_.SetResolution(8);
  // Beyond the reference function: the high end and the top flag.
  SetEnds(0.0, 1400.0);
  uint16_t status = 0;
  double value = 0.0;
  EXPECT_FALSE(channel_.RawToValue(&status, value, 255));
  EXPECT_EQ(value, 1400.0);
  EXPECT_EQ(status, kReadingAtTop);
}

TEST_F(ThermocoupleChannelTest, ValueToRawStaysInTheCodeRange) {
  SetEnds(0.0, 1200.0);
  const struct {
    double celsius;
    uint16_t lower, upper;
  } kCases[] = {
      {600.0, 130, 130},   // 24905 / 48838 x 255 = 130.04
      {1200.0, 254, 255},  // 254.99...: the polynomial's rounding
      {1300.0, 255, 255},  // above the high end
      {-10.0, 0, 0},
      {0.0, 0, 0},
  };
  for (const auto& c : kCases) {
    uint16_t lo = 1;
    uint16_t hi = 1;
    ASSERT_TRUE(channel_.ValueToRaw(lo, hi, c.celsius, kUnitCelsius, true)) << c.celsius;
    EXPECT_LE(lo, hi);
    EXPECT_EQ(hi, c.upper) << c.celsius;
    if (c.celsius != 1200.0) {
      EXPECT_EQ(lo, c.lower) << c.celsius;
    }
  }
  SetEnds(0.0, 0.0);
  uint16_t lo = 1;
  uint16_t hi = 1;
  EXPECT_FALSE(channel_.ValueToRaw(lo, hi, 100.0, kUnitCelsius, true));
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 0);
}

TEST_F(ThermocoupleChannelTest, UnitsNamesAndRanges) {
  SetEnds(0.0, 1200.0);
  EXPECT_EQ(channel_.GetDisplayUnit(), kUnitNative);
  EXPECT_EQ(channel_.GetSensorText(), "K12");
  channel_.SetDisplayUnit(kUnitCelsius);  // from the native unit: the ends stay
  double high = 0.0;
  ASSERT_TRUE(channel_.GetProperty(kPropHighEnd, &high));
  EXPECT_EQ(high, 1200.0);
  channel_.SetDisplayUnit(kUnitFahrenheit);  // the ends follow the unit
  ASSERT_TRUE(channel_.GetProperty(kPropHighEnd, &high));
  EXPECT_NEAR(high, 2192.0, 1e-3);
  EXPECT_EQ(channel_.GetSensorText(), "K12");
  double value = 0.0;
  ASSERT_TRUE(channel_.RawToValue(nullptr, value, 255));
  EXPECT_EQ(value, 2192.0);
  double low = 0.0;
  ChannelArgs celsius;
  celsius.unit = kUnitCelsius;
  ASSERT_TRUE(channel_.GetRange(low, high, celsius));
  EXPECT_NEAR(low, 0.0, 1e-3);  // 32 F
  EXPECT_NEAR(high, 1200.0, 1e-3);
  channel_.SetDisplayUnit(kUnitCelsius);
  SetEnds(0.0, 1370.0);
  EXPECT_EQ(channel_.GetSensorText(), "K137");
  uint16_t type = 0;
  ASSERT_TRUE(channel_.GetProperty(kPropThermocoupleType, &type));
  EXPECT_EQ(type, 0xFFFF);
  EXPECT_FALSE(channel_.SetProperty(kPropThermocoupleType, &type));
  EXPECT_EQ(channel_.GetKind(), kChannelThermocouple);
  EXPECT_FALSE(channel_.IsUnitSupported(kUnitNative));
}

}  // namespace
