// The multibit calculations: codes by bits, resolution over the working range, readings
// the memory holds, the value of a code and the code of a value along a curve, and the
// lists that give no valid information (nothing then divides by zero).
#include <gtest/gtest.h>

#include <cmath>

#include "program/wizards/multibit_calc_info.h"
#include "tests/program/wizards/sensor_items.h"

namespace {

using sensortest::Items;
using sensortest::Sensor;

TEST(MultibitCalc, MaxCodeByBits) {
  const struct {
    int bits;
    uint32_t maxCode;
  } cases[] = {{8, 255}, {10, 1019}, {12, 4079}, {16, 65279}, {1, 1}, {0, 0}, {17, 0}, {-1, 0}};
  for (const auto& c : cases) EXPECT_EQ(CMultibitCalcInfo::MaxCode(c.bits), c.maxCode) << c.bits;
}

TEST(MultibitCalc, ResolutionOfScaleAndWorkingRange) {
  Items items;
  SENSOR_RECORD r = Sensor(kSensorAnalogue, kBlockMultibit, kUnitCustom, 0, 100, "V");
  r.Units[0].WorkingLow = 20;
  r.Units[0].WorkingHigh = 30;
  items.Add(items.Logger(2, 12), 0, r);
  const CMultibitCalcInfo info(&items.list, kUnitCelsius);
  ASSERT_TRUE(info.IsValid());
  EXPECT_DOUBLE_EQ(info.baseResolution_, 100.0 / 4079);
  EXPECT_DOUBLE_EQ(info.Resolution(8), 10.0 / 255);
  // Finer than the scale allows is held at the base resolution.
  EXPECT_DOUBLE_EQ(info.Resolution(12), 100.0 / 4079);
  EXPECT_DOUBLE_EQ(info.Resolution(), 10.0 / 255);
  EXPECT_EQ(info.Resolution(0), 0.0);
  EXPECT_EQ(info.CodeOf(50), 2039u);
  EXPECT_DOUBLE_EQ(info.ValueOfCode(4079), 100.0);
}

TEST(MultibitCalc, ReadingsTheMemoryHolds) {
  Items items;
  items.Add(items.Logger(2, 12, 32768, 0, 16), 0, Sensor(kSensorAnalogue, kBlockMultibit, kUnitCustom, 0, 100, "V"));
  const CMultibitCalcInfo info(&items.list, kUnitCelsius);
  EXPECT_EQ(info.MaxReadings(), 10922u);
}

// Nothing valid, and so nothing divided: maximum bits outside 1-16, an empty scale,
// sensors that disagree, a curve without its table, no multibit sensor.
TEST(MultibitCalc, ListsWithoutValidInformation) {
  struct Case {
    const char* what;
    uint16_t maxBits;
    double low, high;
    bool secondDiffers;
    uint16_t type;
  } cases[] = {
      {"0 maximum bits", 0, 0, 100, false, kSensorAnalogue},
      {"17 maximum bits", 17, 0, 100, false, kSensorAnalogue},
      {"empty scale", 12, 50, 50, false, kSensorAnalogue},
      {"other units", 12, 0, 100, true, kSensorAnalogue},
      {"curve without a table", 12, -40, 70, false, kSensorTemperature},
  };
  for (const Case& c : cases) {
    Items items;
    items.Add(items.Logger(2, c.maxBits), 0, Sensor(c.type, kBlockMultibit, kUnitCustom, c.low, c.high, "V"));
    if (c.secondDiffers) items.Add(items.Logger(2, c.maxBits), 0, Sensor(c.type, kBlockMultibit, kUnitCustom, c.low, c.high, "mV"));
    const CMultibitCalcInfo info(&items.list, kUnitCelsius);
    EXPECT_FALSE(info.IsValid()) << c.what;
    EXPECT_EQ(info.Resolution(8), 0.0) << c.what;
    EXPECT_EQ(info.CodeOf(10), 0u) << c.what;
  }
  Items plain;
  plain.Add(plain.Logger(2), 0, Sensor(kSensorAnalogue, 0, kUnitCustom, 0, 100, "V"));
  EXPECT_FALSE(CMultibitCalcInfo(&plain.list, kUnitCelsius).IsValid());
  EXPECT_FALSE(CMultibitCalcInfo(nullptr, kUnitCelsius).IsValid());
}

// A rising table of tenths of a degree, uneven steps, from -40.5 °C.
struct RisingTable {
  int16_t t[256];
  RisingTable() {
    int v = -405;
    for (int i = 0; i < 256; ++i) {
      t[i] = static_cast<int16_t>(v);
      v += 3 + (i % 5);
    }
  }
};

TEST(MultibitCalc, CodeOfValueOfCodeAlongACurve) {
  const RisingTable table;
  for (int bits : {8, 10, 12, 16}) {
    for (uint16_t scale : {kUnitCelsius, kUnitFahrenheit}) {
      Items items;
      items.Add(items.Logger(1, static_cast<uint16_t>(bits)), 0,
                Sensor(kSensorTemperature, kBlockMultibit, kUnitCelsius, -40.5, 120));
      CMultibitCalcInfo info(&items.list, scale);
      info.UseCurveTable(table.t);
      ASSERT_TRUE(info.IsValid());
      const uint32_t maxCode = CMultibitCalcInfo::MaxCode(bits);
      int wrong = 0;
      for (uint32_t c = 0; c <= maxCode; c += (bits == 16 ? 37 : 1)) {
        const double v = info.ValueAt(c);
        if (info.ValueAt(info.CodeAt(v)) != v) ++wrong;
      }
      EXPECT_EQ(wrong, 0) << bits << " bits, scale " << scale;
      if (bits == 8 && scale == kUnitCelsius) {
        EXPECT_DOUBLE_EQ(info.ValueAt(0), -40.5);
        EXPECT_EQ(info.CodeAt(-50), 0u);
        EXPECT_EQ(info.CodeAt(1000), 255u);
      }
    }
  }
}

// A resolution shows as many decimals as it needs not to read 0: a flow of 0 to 100 l/m
// shown without decimals steps 0.025 l/m at 12 bits; a sensor whose decimals show its
// steps keeps them.
TEST(MultibitCalc, ResolutionDecimalsShowTheFinestStep) {
  const struct {
    double high;
    int decimals;
    int shown;
  } cases[] = {{100, 0, 3}, {100, 2, 2}, {100, 3, 3}, {10000, 0, 0}, {1000, 0, 2}, {1, 4, 4}};
  for (const auto& c : cases) {
    Items items;
    SENSOR_RECORD r = Sensor(kSensorAnalogue, kBlockMultibit, kUnitCustom, 0, c.high, "l/m");
    r.displayDecimals = c.decimals;
    items.Add(items.Logger(2, 12), 0, r);
    const CMultibitCalcInfo info(&items.list, kUnitCelsius);
    EXPECT_EQ(info.ResolutionDecimals(), c.shown) << c.high << " at " << c.decimals;
  }
}

}  // namespace
