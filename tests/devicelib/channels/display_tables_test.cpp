// The two layouts of a display-table entry, value by value.
#include "devicelib/channels/display_tables.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "devicelib/channels/units.h"

namespace {

// Runs the two entry encoders over rows of cases and compares the two bytes they write as hex
// text, so that a failure shows the digits of the entry directly. The last test covers the data
// around the encoders: it looks up the sign for a unit and spot-checks the ready-made formula
// tables by joining pairs of bytes. The rows do not depend on one another, because the buffer is
// filled afresh for each.
std::string Hex(const uint8_t entry[2]) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X %02X", entry[0], entry[1]);
  return text;
}

TEST(DisplayTablesTest, NumericLayout) {
  const struct {
    double value;
    uint16_t decimals;
    NumericDisplayStyle style;
    const char* expected;
  } kCases[] = {
      {23.4, 1, NumericDisplayStyle::kRounded, "E2 34"},
      {-5.6, 1, NumericDisplayStyle::kRounded, "EF 56"},
      {0.3, 1, NumericDisplayStyle::kRounded, "EE 03"},
      {20000.0, 1, NumericDisplayStyle::kRounded, "99 99"},
      {3.0, 0, NumericDisplayStyle::kRounded, "EE E3"},
      {0.0, 0, NumericDisplayStyle::kRounded, "EE E0"},
      {105.0, 0, NumericDisplayStyle::kRounded, "E1 05"},  // the inner zero stays
      {1234.0, 0, NumericDisplayStyle::kRounded, "12 34"},
      {-12.3, 1, NumericDisplayStyle::kRounded, "F1 23"},
      {-123.4, 1, NumericDisplayStyle::kRounded, "F9 99"},  // limited to -999
      {2.45, 1, NumericDisplayStyle::kRounded, "EE 25"},    // halves away from zero
      {-2.45, 1, NumericDisplayStyle::kRounded, "EF 25"},
      // The value counts as the decimal it prints as: 1.005 x 100 is 100.4999... in binary.
      {1.005, 2, NumericDisplayStyle::kRounded, "E1 01"},
      // Counters truncate and keep the last position even without decimals.
      {0.29, 2, NumericDisplayStyle::kTruncated, "EE 29"},
      {7.99, 1, NumericDisplayStyle::kTruncated, "EE 79"},
      {3.0, 0, NumericDisplayStyle::kTruncated, "EE 03"},
      {0.0, 0, NumericDisplayStyle::kTruncated, "EE 00"},
  };
  for (const auto& c : kCases) {
    // No expected string contains 55, so a byte the encoder leaves unwritten shows up as a
    // mismatch.
    uint8_t entry[2] = {0x55, 0x55};
    EncodeNumericDisplay(entry, c.value, c.decimals, c.style);
    EXPECT_EQ(Hex(entry), c.expected) << c.value << " with " << c.decimals << " decimals";
  }
}

// From 100 up the first digit is 0xC plus the hundreds, the second is the units and the tenths are
// 0: 250.4 gives E0, then 0E. Below 10 the empty tens place is A. Negative digits are kept in
// two's complement: -5.6 gives FB for -5 and A for -6.
TEST(DisplayTablesTest, TemperatureLayout) {
  const struct {
    double value;
    uint8_t sign;
    const char* expected;
  } kCases[] = {
      {23.4, kDisplaySignCelsius, "23 4C"},
      {105.0, kDisplaySignFahrenheit, "D5 0F"},
      {-12.0, kDisplaySignCelsius, "FE 0C"},  // 0xC0 ORed with -2
      {5.6, kDisplaySignCelsius, "A5 6C"},
      {-5.6, kDisplaySignCelsius, "FB AC"},
      {250.4, kDisplaySignNone, "E0 0E"},
      {400.0, kDisplaySignCelsius, "E9 0C"},   // held at 299
      {-150.0, kDisplaySignCelsius, "F7 0C"},  // held at -99
      {99.96, kDisplaySignCelsius, "D0 0C"},   // rounds up to 100
      {19.94, kDisplaySignFahrenheit, "19 9F"},
  };
  for (const auto& c : kCases) {
    uint8_t entry[2] = {0x55, 0x55};
    EncodeTemperatureDisplay(entry, c.value, c.sign);
    EXPECT_EQ(Hex(entry), c.expected) << c.value;
  }
}

TEST(DisplayTablesTest, UnitSignsAndFormulaTables) {
  EXPECT_EQ(DisplaySignForUnit(kUnitCelsius), kDisplaySignCelsius);
  EXPECT_EQ(DisplaySignForUnit(kUnitFahrenheit), kDisplaySignFahrenheit);
  EXPECT_EQ(DisplaySignForUnit(kUnitKelvin), kDisplaySignNone);
  EXPECT_EQ(DisplaySignForUnit(kUnitNative), kDisplaySignNone);

  // 58 little-endian values: 0, 430, ... 65535.
  const uint8_t* celsius = FormulaDisplayTable(kUnitCelsius);
  // The lines below index the table, so a null must end the test here. Value n starts at byte 2n:
  // offsets 112 and 114 are values 56 and 57, the last two.
  ASSERT_NE(celsius, nullptr);
  EXPECT_EQ(celsius[2] | celsius[3] << 8, 430);
  EXPECT_EQ(celsius[112] | celsius[113] << 8, 58353);
  EXPECT_EQ(celsius[114] | celsius[115] << 8, 65535);
  const uint8_t* fahrenheit = FormulaDisplayTable(kUnitFahrenheit);
  ASSERT_NE(fahrenheit, nullptr);
  EXPECT_EQ(fahrenheit[4] | fahrenheit[5] << 8, 495);
  EXPECT_EQ(fahrenheit[102] | fahrenheit[103] << 8, 60243);
  EXPECT_EQ(FormulaDisplayTable(kUnitKelvin), nullptr);
}

}  // namespace
