// Unit conversion through the single-precision constants, rounding to decimals (also far
// beyond the 32-bit range), integer and real powers and the largest raw codes.
#include "devicelib/channels/units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Results are compared for exact equality, so the width of the constants and the order of the
// steps both matter. 212 F to Kelvin goes through Celsius: 180 / 1.8f gives 100.00000264909539,
// and adding 273.15f, which is 273.1499938964844, gives 373.14999654557977.
TEST(UnitsTest, TemperaturesConvertThroughTheSinglePrecisionConstants) {
  // Expected values worked out with 1.8 and 273.15 as 32-bit floats.
  const struct {
    double value;
    uint16_t to, from;
    double expected;
  } kCases[] = {
      {100.0, kUnitFahrenheit, kUnitCelsius, 211.99999523162842},
      {0.0, kUnitKelvin, kUnitCelsius, 273.1499938964844},
      {212.0, kUnitCelsius, kUnitFahrenheit, 100.00000264909539},
      {212.0, kUnitKelvin, kUnitFahrenheit, 373.14999654557977},
      {300.0, kUnitCelsius, kUnitKelvin, 26.850006103515625},
      {300.0, kUnitFahrenheit, kUnitKelvin, 80.33000970602006},
      {-40.0, kUnitFahrenheit, kUnitCelsius, -39.99999809265137},
      {-40.0, kUnitCelsius, kUnitFahrenheit, -40.00000105963815},
      {12.5, kUnitKelvin, kUnitKelvin, 12.5},
  };
  for (const auto& c : kCases) {
    double v = c.value;
    EXPECT_TRUE(ConvertTemperature(v, c.to, c.from)) << c.value << " " << c.from << "->" << c.to;
    EXPECT_EQ(v, c.expected) << c.value << " " << c.from << "->" << c.to;
  }
  // Each unusable unit is tried as the source and as the target. A refused conversion must leave
  // the caller's value as it was, hence the check for 20.0 after both calls.
  for (uint16_t bad : {uint16_t{0}, kUnitPercentRh, kUnitNative, uint16_t{3}}) {
    double v = 20.0;
    EXPECT_FALSE(ConvertTemperature(v, kUnitCelsius, bad)) << bad;
    EXPECT_FALSE(ConvertTemperature(v, bad, kUnitCelsius)) << bad;
    EXPECT_EQ(v, 20.0);
  }
}

TEST(UnitsTest, DifferencesScaleWithoutOffsets) {
  const struct {
    double value;
    uint16_t to, from;
    bool ok;
    double expected;
  } kCases[] = {
      {10.0, kUnitKelvin, kUnitCelsius, true, 10.0},
      {10.0, kUnitCelsius, kUnitKelvin, true, 10.0},
      {10.0, kUnitFahrenheit, kUnitCelsius, true, 17.999999523162842},
      {10.0, kUnitFahrenheit, kUnitKelvin, true, 17.999999523162842},
      {18.0, kUnitCelsius, kUnitFahrenheit, true, 10.000000264909538},
      {18.0, kUnitKelvin, kUnitFahrenheit, true, 10.000000264909538},
      {18.0, kUnitFahrenheit, kUnitFahrenheit, true, 18.0},
      {10.0, kUnitCelsius, kUnitPercentRh, false, 10.0},
  };
  for (const auto& c : kCases) {
    double v = c.value;
    EXPECT_EQ(ConvertTemperatureDelta(v, c.to, c.from), c.ok) << c.from << "->" << c.to;
    EXPECT_EQ(v, c.expected) << c.from << "->" << c.to;
  }
}

// A negative count of decimals rounds to the left of the point: 4567 with -2 goes to the nearest
// hundred, 4600.
TEST(UnitsTest, RoundToStepRoundsHalvesAwayFromZeroAtAnyMagnitude) {
  const struct {
    double x;
    int16_t decimals;
    double expected;
  } kCases[] = {
      {2.345, 2, 2.35},
      {4567.0, -2, 4600.0},
      {-0.25, 1, -0.3},
      {0.5, 0, 1.0},
      {-0.5, 0, -1.0},
      {0.049, 1, 0.0},
      {-4550.0, -2, -4600.0},
      // Beyond the 32-bit range: exact, with no detour through an integer.
      {1e12, 2, 1e12},
      {-1e12, 2, -1e12},
      {2147483646.6, 0, 2147483647.0},
      {-2147483648.4, 0, -2147483648.0},
      {-3e9 - 0.75, 0, -3e9 - 1.0},
      {3e9 + 0.25, 0, 3e9},
      // An odd integer above 2^52: adding 0.5 there would round up to the next even one.
      {4503599627370497.0, 0, 4503599627370497.0},
      {-4503599627370497.0, 0, -4503599627370497.0},
      {1e300, 0, 1e300},
  };
  for (const auto& c : kCases) {
    EXPECT_DOUBLE_EQ(RoundToStep(c.x, c.decimals), c.expected) << c.x << " to " << c.decimals;
  }
  // NaN compares unequal to itself, so only isnan can check it.
  EXPECT_TRUE(std::isnan(RoundToStep(std::nan(""), 1)));
  EXPECT_EQ(RoundToStep(std::numeric_limits<double>::infinity(), 2),
            std::numeric_limits<double>::infinity());
}

// Integer powers keep the low 32 bits: 2^31 wraps to the smallest int32_t and 2^32 to 0. Negative
// exponents truncate, so 10^-1 is 0, and 0^-1 gives 0 instead of dividing by zero.
TEST(UnitsTest, IntegerAndRealPowers) {
  const struct {
    int32_t base, exponent, expected;
  } kInt[] = {
      {10, -1, 0}, {-1, -3, -1}, {-1, -2, 1}, {1, -7, 1},  {0, -1, 0},
      {2, 10, 1024}, {-2, 3, -8}, {3, 0, 1},  {2, 31, std::numeric_limits<int32_t>::min()},
      {2, 32, 0},  {10, 9, 1000000000},
  };
  for (const auto& c : kInt) {
    EXPECT_EQ(IntPower(c.base, c.exponent), c.expected) << c.base << "^" << c.exponent;
    // The double carries the integer result, wrapping and truncation included: 2^31 comes out as
    // -2147483648.0.
    EXPECT_EQ(PowerAsDouble(c.base, c.exponent), static_cast<double>(c.expected));
  }
  // Real powers keep the fraction that the integer ones drop: 2^-2 is 0.25.
  EXPECT_EQ(DoublePower(2.0, -2), 0.25);
  EXPECT_EQ(DoublePower(10.0, 3), 1000.0);
  EXPECT_EQ(DoublePower(1.5, 0), 1.0);
  EXPECT_EQ(DoublePower(-2.0, 5), -32.0);
}

TEST(UnitsTest, LargestRawCodeKeepsTheMarkerCodesOutWhenAsked) {
  // From 9 to 16 bits the top 2^(bits - 8) codes are held back: for 12 bits, 4095 - 16 = 4079. Up
  // to 8 bits the full range stays.
  const uint32_t kReserved[] = {0,   1,    3,    7,    15,   31,    63,    127,  255,
                                509, 1019, 2039, 4079, 8159, 16319, 32639, 65279};
  for (uint32_t bits = 0; bits <= 16; ++bits) {
    EXPECT_EQ(GetMaxRawCode(bits, true), kReserved[bits]) << bits;
    EXPECT_EQ(GetMaxRawCode(bits, false), (uint32_t{1} << bits) - 1) << bits;
  }
  // Above 16 bits the flag makes no difference: 20 bits give 2^20 - 1. From 32 bits on the result
  // stays at 0xFFFFFFFF, which a plain shift can't deliver, since shifting a 32-bit value by 32 or
  // more is undefined.
  EXPECT_EQ(GetMaxRawCode(20, true), 1048575u);
  EXPECT_EQ(GetMaxRawCode(31, false), 0x7FFFFFFFu);
  EXPECT_EQ(GetMaxRawCode(32, true), 0xFFFFFFFFu);
  EXPECT_EQ(GetMaxRawCode(0xFFFF, true), 0xFFFFFFFFu);
}

}  // namespace
