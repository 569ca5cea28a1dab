// The multibit calculations: codes by bits, resolution over the working range, readings
// the memory holds, the value of a code and the code of a value along a curve, and the
// lists that give no valid information (nothing then divides by zero).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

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

// A temperature sensor of a type-2 logger whose sensor code names curve `code`, over its
// table's range.
SENSOR_RECORD CurveSensor(uint16_t code) {
  const int16_t* table = CMultibitCalcInfo::CurveTable(code);
  const double low = table != nullptr ? table[0] / 10.0 : 0;
  const double high = table != nullptr ? table[255] / 10.0 : 100;
  SENSOR_RECORD r = Sensor(kSensorTemperature, kBlockMultibit, kUnitCelsius, low, high);
  r.ProductValue50 = code;
  return r;
}

// Nothing valid, and so nothing divided, and the reason kept for the pages: maximum bits
// outside 1-16, an empty scale, sensors that disagree, a curve without a table, no
// multibit sensor.
TEST(MultibitCalc, ListsWithoutValidInformation) {
  using Why = CMultibitCalcInfo::Invalid;
  struct Case {
    const char* what;
    uint16_t maxBits;
    double low, high;
    bool secondDiffers;
    uint16_t type;
    Why why;
  } cases[] = {
      {"0 maximum bits", 0, 0, 100, false, kSensorAnalogue, Why::kNoScale},
      {"17 maximum bits", 17, 0, 100, false, kSensorAnalogue, Why::kNoScale},
      {"empty scale", 12, 50, 50, false, kSensorAnalogue, Why::kNoScale},
      {"other units", 12, 0, 100, true, kSensorAnalogue, Why::kSensorsDiffer},
      {"curve without a table", 12, -40, 70, false, kSensorTemperature, Why::kUnknownCurve},
  };
  for (const Case& c : cases) {
    Items items;
    items.Add(items.Logger(2, c.maxBits), 0, Sensor(c.type, kBlockMultibit, kUnitCustom, c.low, c.high, "V"));
    if (c.secondDiffers) items.Add(items.Logger(2, c.maxBits), 0, Sensor(c.type, kBlockMultibit, kUnitCustom, c.low, c.high, "mV"));
    const CMultibitCalcInfo info(&items.list, kUnitCelsius);
    EXPECT_FALSE(info.IsValid()) << c.what;
    EXPECT_EQ(info.WhyNotValid(), c.why) << c.what;
    EXPECT_EQ(info.Resolution(8), 0.0) << c.what;
    EXPECT_EQ(info.CodeOf(10), 0u) << c.what;
  }
  Items smaller;
  smaller.Add(smaller.Logger(2, 12), 0, Sensor(kSensorAnalogue, kBlockMultibit, kUnitCustom, 0, 100, "V"));
  smaller.Add(smaller.Logger(2, 10), 0, Sensor(kSensorAnalogue, kBlockMultibit, kUnitCustom, 0, 100, "V"));
  EXPECT_EQ(CMultibitCalcInfo(&smaller.list, kUnitCelsius).WhyNotValid(), Why::kLoggersDiffer);
  Items plain;
  plain.Add(plain.Logger(2), 0, Sensor(kSensorAnalogue, 0, kUnitCustom, 0, 100, "V"));
  EXPECT_FALSE(CMultibitCalcInfo(&plain.list, kUnitCelsius).IsValid());
  EXPECT_EQ(CMultibitCalcInfo(&plain.list, kUnitCelsius).WhyNotValid(), Why::kNoSensor);
  EXPECT_FALSE(CMultibitCalcInfo(nullptr, kUnitCelsius).IsValid());
}

// The tables the codes name, by the values that tell them apart: the first three and the
// last three entries of the first, the ends of the third and of the fourteenth. The two
// tables without a code, and codes of no table, give none.
TEST(MultibitCalc, CurveTablesTheCodesName) {
  const int16_t* first = CMultibitCalcInfo::CurveTable(245);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(std::vector<int16_t>(first, first + 3), (std::vector<int16_t>{-405, -394, -384}));
  EXPECT_EQ(std::vector<int16_t>(first + 253, first + 256), (std::vector<int16_t>{681, 692, 704}));
  const struct {
    uint16_t code;
    int16_t low, high;
  } ends[] = {{2, -448, 415}, {246, 533, 6099}, {249, 96, 907}};
  for (const auto& e : ends) {
    const int16_t* table = CMultibitCalcInfo::CurveTable(e.code);
    ASSERT_NE(table, nullptr) << e.code;
    EXPECT_EQ(table[0], e.low) << e.code;
    EXPECT_EQ(table[255], e.high) << e.code;
  }
  for (uint16_t none : {0, 1, 9, 244, 253, 0xFFFF}) EXPECT_EQ(CMultibitCalcInfo::CurveTable(none), nullptr) << none;
}

// The sensors' curve comes from the field their logger's type names it by: word 10 holds a
// type-2 channel's display unit, never its curve.
TEST(MultibitCalc, TheCurveOfAType2SensorIsItsOwnCode) {
  SENSOR_RECORD r = CurveSensor(249);
  r.ProductValue10 = kUnitFahrenheit;  // the display unit: 2, the code of another curve
  Items items;
  items.Add(items.Logger(2, 12), 0, r);
  const CMultibitCalcInfo info(&items.list, kUnitCelsius);
  ASSERT_TRUE(info.IsValid());
  EXPECT_EQ(info.curve_, CMultibitCalcInfo::CurveTable(249));
  EXPECT_DOUBLE_EQ(info.ValueAt(0), 9.6);
  EXPECT_DOUBLE_EQ(info.ValueAt(CMultibitCalcInfo::MaxCode(12)), 90.7);
}

// At 8 bits a code is the table's own index: the value shown is the table's entry, in the
// settings' scale, and the entry's value finds its code again.
TEST(MultibitCalc, EightBitCurveShowsTheTableEntry) {
  const int16_t* table = CMultibitCalcInfo::CurveTable(249);
  for (uint16_t scale : {kUnitCelsius, kUnitFahrenheit}) {
    Items items;
    items.Add(items.Logger(2, 8), 0, CurveSensor(249));
    const CMultibitCalcInfo info(&items.list, scale);
    ASSERT_TRUE(info.IsValid());
    for (uint32_t code = 0; code < 256; ++code) {
      const double celsius = table[code] / 10.0;
      // In Fahrenheit, to the tenth it is shown with.
      if (scale == kUnitCelsius) {
        ASSERT_DOUBLE_EQ(info.ValueAt(code), celsius) << code;
      } else {
        ASSERT_NEAR(info.ValueAt(code), celsius * 1.8 + 32, 0.05 + 1e-9) << code;
      }
      ASSERT_EQ(info.CodeAt(info.ValueAt(code)), code) << code << " in scale " << scale;
    }
  }
}

// Two sensors of one curve share the pages; of two curves, they do not.
TEST(MultibitCalc, SensorsOfDifferentCurvesAreNotValid) {
  for (uint16_t second : {249, 245}) {
    Items items;
    items.Add(items.Logger(2, 12), 0, CurveSensor(249));
    SENSOR_RECORD other = CurveSensor(second);
    other.Units[3] = items.list[0]->record.Units[3];  // the same scale: only the curve differs
    items.Add(items.Logger(2, 12), 1, other);
    const CMultibitCalcInfo info(&items.list, kUnitCelsius);
    EXPECT_EQ(info.IsValid(), second == 249) << second;
    EXPECT_EQ(info.WhyNotValid(), second == 249 ? CMultibitCalcInfo::Invalid::kNone : CMultibitCalcInfo::Invalid::kSensorsDiffer);
  }
}

// Along every curve, with every number of bits a logger may have and in either scale, the
// code of a code's value shows that value again (curves whose neighbouring entries repeat
// included).
TEST(MultibitCalc, CodeOfValueOfCodeAlongEveryCurve) {
  for (uint16_t code : {245, 3, 2, 248, 11, 10, 12, 251, 252, 13, 250, 249, 247, 246}) {
    for (int bits : {8, 10, 12, 16}) {
      for (uint16_t scale : {kUnitCelsius, kUnitFahrenheit}) {
        Items items;
        items.Add(items.Logger(2, static_cast<uint16_t>(bits)), 0, CurveSensor(code));
        const CMultibitCalcInfo info(&items.list, scale);
        ASSERT_TRUE(info.IsValid()) << code;
        const uint32_t maxCode = CMultibitCalcInfo::MaxCode(bits);
        int wrong = 0;
        for (uint32_t c = 0; c <= maxCode; c += (bits == 16 ? 37 : 1)) {
          const double v = info.ValueAt(c);
          if (info.ValueAt(info.CodeAt(v)) != v) ++wrong;
        }
        EXPECT_EQ(wrong, 0) << "curve " << code << ", " << bits << " bits, scale " << scale;
      }
    }
  }
  Items items;
  items.Add(items.Logger(2, 12), 0, CurveSensor(245));
  const CMultibitCalcInfo info(&items.list, kUnitCelsius);
  EXPECT_EQ(info.CodeAt(-50), 0u);
  EXPECT_EQ(info.CodeAt(1000), 4079u);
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
