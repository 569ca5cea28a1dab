// Thermistor channels: the calibration bank, conversion both ways on every code, the
// product types' sensor codes, range checks and the formula channel of types 12 to 14.
#include "devicelib/channels/temperature_channel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "devicelib/base/connection.h"
#include "devicelib/context/library_context.h"
#include "devicelib/channels/temperature_channel_type12.h"
#include "devicelib/channels/thermistor_tables.h"
#include "vmapi_errors.h"

namespace {

// Checks the bank of thermistor tables and then the channels that read it. A channel first gets a
// table, by index, letter or sensor code; a raw value is then shifted, held to the code limits,
// looked up in tenths of a degree and converted to the display unit. TemperatureToCode searches
// the same table backwards, so several tests run both directions against each other. The last test
// covers the channel that uses a formula instead of a table and needs a native unit first.
// Channels keep their table, limits and unit from row to row.
class TemperatureChannelTest : public ::testing::Test {
 protected:
  CConnection connection_{0};
};

// The float constant is slightly below 1.8, and 11.3 times the difference is about 5e-7.
// EXPECT_DOUBLE_EQ would see that, so the expected values need the same constant.
constexpr double kF = static_cast<double>(1.8f);

// The two ends of every table, in tenths, and its letter.
const struct {
  char letter;
  // Raw table entries: -405 is -40.5 C. The letter N occurs twice, at indexes 4 and 15, so a
  // letter alone does not identify a table.
  int16_t low, high;
} kRanges[kThermistorTableCount] = {
    {'D', -405, 704}, {'B', -222, 613}, {'A', -448, 415}, {'C', -230, 1014},
    {'N', -1008, 434}, {'M', 198, 450}, {'V', -3, 1254},  {'T', -53, 199},
    {'F', 599, 1500},  {'Z', 9, 1506},  {'E', 150, 399},  {'G', 96, 907},
    {'K', -10, 2526},  {'L', 533, 6099}, {'Y', 250, 1506}, {'N', -1001, 401},
};

// The backward search relies on entries that never fall. Tables 5, 7 and 10 do repeat neighbours,
// which is why the round trip in the next test can demand the same code only from the other
// tables.
TEST_F(TemperatureChannelTest, BankHasItsEndsLettersAndOrdering) {
  for (int t = 0; t < kThermistorTableCount; ++t) {
    const int16_t* table = kThermistorTables[t];
    EXPECT_EQ(kThermistorLetters[t], kRanges[t].letter) << t;
    EXPECT_EQ(table[0], kRanges[t].low) << t;
    EXPECT_EQ(table[255], kRanges[t].high) << t;
    int repeats = 0;
    for (int i = 1; i < kThermistorTableLength; ++i) {
      ASSERT_GE(table[i], table[i - 1]) << "table " << t << " falls at " << i;
      if (table[i] == table[i - 1]) ++repeats;
    }
    if (t == 5 || t == 7 || t == 10) {
      EXPECT_GT(repeats, 0) << "table " << t << " should repeat neighbours";
    } else {
      EXPECT_EQ(repeats, 0) << "table " << t << " should rise at every code";
    }
  }
  // Measured points of table 0.
  const int16_t* d = kThermistorTables[0];
  // The points sit at both ends and in the middle, so entries shifted by one place would be
  // noticed even if the order still held.
  EXPECT_EQ(d[1], -394);
  EXPECT_EQ(d[2], -384);
  EXPECT_EQ(d[128], 113);
  EXPECT_EQ(d[253], 681);
  EXPECT_EQ(d[254], 692);
}

TEST_F(TemperatureChannelTest, TemperatureToCodeInvertsEveryEightBitCode) {
  CTemperatureChannelType1 channel(&connection_);
  for (uint16_t t = 0; t < kThermistorTableCount; ++t) {
    // Selection by index also reaches tables for which this product type has no sensor code, so
    // one channel can walk through the whole bank.
    ASSERT_TRUE(channel.SelectTableByIndex(t));
    const int16_t* table = kThermistorTables[t];
    for (int code = 0; code < 256; ++code) {
      double value = 0.0;
      ASSERT_TRUE(channel.CodeToTemperature(nullptr, value, static_cast<uint16_t>(code), false));
      // Not a possible 8-bit code, so an output that was never written fails the comparison with
      // the table.
      uint16_t lo = 0xAAAA;
      uint16_t hi = 0xAAAA;
      ASSERT_TRUE(channel.TemperatureToCode(lo, hi, value, kUnitCelsius, true))
          << "table " << t << " code " << code;
      // The value is exactly that of an entry, so there is no gap to bracket and both codes must
      // agree.
      EXPECT_EQ(lo, hi) << "table " << t << " code " << code;
      // Where neighbours repeat, any code of the same value is the answer.
      EXPECT_EQ(table[lo], table[code]) << "table " << t << " code " << code;
      if (t != 5 && t != 7 && t != 10) {
        EXPECT_EQ(lo, code) << "table " << t;
      }
    }
  }
}

// With 12 bits about 16 codes share the span between two entries, and the interpolated value is
// rounded to a tenth. Several codes can therefore read the same, and the way back cannot promise
// the original code. What must hold is that the two codes are in order and that their readings
// enclose the value.
TEST_F(TemperatureChannelTest, TemperatureToCodeBracketsEveryTwelveBitCode) {
  CTemperatureChannelType1 channel(&connection_);
  channel.SetResolution(12);
  for (uint16_t t : {0, 5, 13}) {
    ASSERT_TRUE(channel.SelectTableByIndex(t));
    // The end codes 0 and 4079 are left out of the loop.
    for (uint16_t code = 1; code < 4079; ++code) {
      double value = 0.0;
      ASSERT_TRUE(channel.CodeToTemperature(nullptr, value, code, false));
      uint16_t lo = 0;
      uint16_t hi = 0;
      ASSERT_TRUE(channel.TemperatureToCode(lo, hi, value, kUnitCelsius, true));
      double vlo = 0.0;
      double vhi = 0.0;
      channel.CodeToTemperature(nullptr, vlo, lo, false);
      channel.CodeToTemperature(nullptr, vhi, hi, false);
      ASSERT_LE(lo, hi);
      EXPECT_LE(vlo, value + 1e-9) << "table " << t << " code " << code;
      EXPECT_GE(vhi, value - 1e-9) << "table " << t << " code " << code;
    }
  }
}

TEST_F(TemperatureChannelTest, ReadingsAtTheEdgesOfTheCodeRange) {
  CTemperatureChannelType1 channel(&connection_);
  ASSERT_TRUE(channel.SetSensorCode(9));  // table 0
  const struct {
    uint16_t lowerLimit;
    uint32_t raw;
    uint16_t unit;
    double expected;
    uint16_t status;
  } kCases[] = {
      {0, 128, kUnitCelsius, 11.3, 0},
      // Inside the range the Fahrenheit value is not rounded.
      {0, 128, kUnitFahrenheit, 11.3 * kF + 32.0, 0},
      {0, 0, kUnitCelsius, -40.5, kReadingAtBottom},
      {10, 0, kUnitCelsius, kThermistorTables[0][10] / 10.0, kReadingAtBottom},  // code 10
      {0, 255, kUnitCelsius, 70.4, kReadingAtTop},
      {0, 255, kUnitKelvin, 343.5, kReadingAtTop},  // rounded at the top: 343.5499938...
      {0, 254, kUnitCelsius, 69.2, 0},
      {0, 100000, kUnitCelsius, 70.4, kReadingAtTop},
  };
  for (const auto& c : kCases) {
    // The limits decide both the code that is read and the flags: with a lower limit of 10, raw 0
    // reads entry 10 and is marked as at the bottom. Raw 100000 does not fit 16 bits and still
    // reads the top entry.
    channel.SetCodeRange(c.lowerLimit, 255);
    channel.SetDisplayUnit(c.unit);
    uint16_t status = 0;
    double value = 0.0;
    ASSERT_TRUE(channel.RawToValue(&status, value, c.raw)) << c.raw;
    EXPECT_DOUBLE_EQ(value, c.expected) << c.raw << " in unit " << c.unit;
    EXPECT_EQ(status, c.status) << c.raw;
  }
}

TEST_F(TemperatureChannelTest, HigherResolutionsInterpolateAndShiftsScale) {
  CTemperatureChannelType1 channel(&connection_);
  ASSERT_TRUE(channel.SelectTableByIndex(0));
  // Codes are scaled to 0..65535, which is 255 segments of 257. 2048 x 65535 / 4079 is 32904, or
  // 128 x 257 + 8. The result lies just above entry 128 and is rounded back to 11.3. 4079, the
  // highest 12-bit code, lands on the last entry.
  channel.SetResolution(12);
  double value = 0.0;
  // 2048 of 4079: p = 32904, segment 128, 8/257 of the way to entry 129.
  ASSERT_TRUE(channel.CodeToTemperature(nullptr, value, 2048, false));
  EXPECT_DOUBLE_EQ(value, 11.3);
  ASSERT_TRUE(channel.CodeToTemperature(nullptr, value, 4079, false));
  EXPECT_DOUBLE_EQ(value, 70.4);

  // Six bits shifted left by two address the table like eight.
  channel.SetResolution(6);
  channel.SetShift(2);
  // 32 shifted left by 2 is 128. The shift belongs to RawToValue, so the raw code is passed here
  // as the sensor would deliver it.
  ASSERT_TRUE(channel.RawToValue(nullptr, value, 32));
  EXPECT_DOUBLE_EQ(value, 11.3);
}

TEST_F(TemperatureChannelTest, TemperatureToCodeOutsideAndAtTheEnds) {
  CTemperatureChannelType1 channel(&connection_);
  ASSERT_TRUE(channel.SelectTableByIndex(0));
  uint16_t lo = 7;
  uint16_t hi = 7;
  // A temperature outside the table returns false but still sets both codes to the nearer end, so
  // the outputs are usable only together with the return value.
  EXPECT_FALSE(channel.TemperatureToCode(lo, hi, -41.0, kUnitCelsius, true));
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 0);
  EXPECT_FALSE(channel.TemperatureToCode(lo, hi, 71.0, kUnitCelsius, true));
  EXPECT_EQ(lo, 255);
  EXPECT_EQ(hi, 255);
  EXPECT_TRUE(channel.TemperatureToCode(lo, hi, -40.5, kUnitCelsius, true));
  EXPECT_EQ(lo, 0);
  EXPECT_TRUE(channel.TemperatureToCode(lo, hi, 70.4, kUnitCelsius, true));
  EXPECT_EQ(hi, 255);
  // Between two entries: the two codes around it.
  EXPECT_TRUE(channel.TemperatureToCode(lo, hi, 11.35, kUnitCelsius, true));
  EXPECT_EQ(lo, 128);
  EXPECT_EQ(hi, 129);
  // A unit that is not a temperature means the display unit.
  EXPECT_TRUE(channel.TemperatureToCode(lo, hi, 11.3, kUnitNative, true));
  EXPECT_EQ(lo, 128);
  EXPECT_EQ(hi, 128);
  channel.SetDisplayUnit(kUnitFahrenheit);
  EXPECT_TRUE(channel.TemperatureToCode(lo, hi, 11.3 * kF + 32.0, kUnitNative, true));
  // Converting to Fahrenheit and back can leave the value a hair off the entry. The test therefore
  // accepts a neighbouring code on either side, provided the pair still encloses 128.
  EXPECT_LE(lo, 128);
  EXPECT_GE(hi, 128);
  EXPECT_LE(hi - lo, 1);
  // NaN compares false with every number, so it lies neither below nor above the table and has to
  // be refused separately.
  EXPECT_FALSE(channel.TemperatureToCode(lo, hi, std::nan(""), kUnitCelsius, true));
}

TEST_F(TemperatureChannelTest, WithoutATableConversionsFail) {
  CTemperatureChannelType3 channel(&connection_);
  double value = 5.0;
  EXPECT_FALSE(channel.CodeToTemperature(nullptr, value, 10, true));
  // A failed conversion sets the value to 0, whereas GetFullRange below leaves both outputs as
  // they were.
  EXPECT_EQ(value, 0.0);
  EXPECT_EQ(connection_.Error().Code(), VMAPI_ERR_INCOMPLETE_OBJECT);
  double low = 1.0;
  double high = 2.0;
  EXPECT_FALSE(channel.GetFullRange(low, high));
  EXPECT_EQ(low, 1.0);
  EXPECT_EQ(high, 2.0);
  uint16_t lo = 0;
  uint16_t hi = 0;
  EXPECT_FALSE(channel.ValueToRaw(lo, hi, 20.0, kUnitCelsius, true));
}

// The same code means different things to different product types: 9 selects table 0 for types 1,
// 3 and 4 but is refused by type 2, which uses 245 for that table.
TEST_F(TemperatureChannelTest, ProductTypesMapTheirSensorCodes) {
  CTemperatureChannelType1 type1(&connection_);
  CTemperatureChannelType2 type2(&connection_);
  CTemperatureChannelType3 type3(&connection_);
  CTemperatureChannelType4 type4(&connection_);
  CTemperatureChannelType10 type10(&connection_);
  const struct {
    CTemperatureChannel* channel;
    uint16_t code;
    int index;  // -1: refused
  } kCases[] = {
      {&type1, 9, 0},    {&type1, 0, 1},    {&type1, 1, 2},    {&type1, 6, 3},
      {&type1, 11, 4},   {&type1, 10, 5},   {&type1, 12, 6},   {&type1, 3, 7},
      {&type1, 2, 8},    {&type1, 13, 9},   {&type1, 14, 14},  {&type1, 8, 15},
      {&type1, 4, -1},   {&type1, 245, -1},
      {&type2, 245, 0},  {&type2, 3, 1},    {&type2, 2, 2},    {&type2, 248, 3},
      {&type2, 11, 4},   {&type2, 10, 5},   {&type2, 12, 6},   {&type2, 251, 7},
      {&type2, 252, 8},  {&type2, 13, 9},   {&type2, 250, 10}, {&type2, 249, 11},
      {&type2, 247, 12}, {&type2, 246, 13}, {&type2, 9, -1},
      {&type3, 9, 0},    {&type3, 0, -1},   {&type4, 9, 0},    {&type4, 13, -1},
      {&type10, 8, 15},  {&type10, 0x19, -1},
  };
  for (const auto& c : kCases) {
    CTemperatureChannel& channel = *c.channel;
    // Gives each row a known table to fall back to. Codes that themselves lead to table 6, such as
    // 12, are told apart from a refusal by the return value.
    ASSERT_TRUE(channel.SelectTableByIndex(6));
    const bool ok = channel.SetSensorCode(c.code);
    EXPECT_EQ(ok, c.index >= 0) << "code " << c.code;
    // A refused code leaves the previous table selected.
    EXPECT_EQ(channel.TableIndex(), c.index >= 0 ? c.index : 6) << "code " << c.code;
    if (c.index >= 0) {
      EXPECT_EQ(channel.GetSensorCode(), c.code);
      EXPECT_EQ(channel.GetSensorText(), std::string(1, kRanges[c.index].letter));
    }
  }
  // Letters exist only where the product type has a sensor code.
  EXPECT_EQ(type1.GetTableLetter(10), "");
  EXPECT_EQ(type1.GetTableCode(10), 0xFFFF);
  EXPECT_EQ(type2.GetTableLetter(14), "");
  EXPECT_EQ(type3.GetTableLetter(1), "");
  EXPECT_EQ(type3.GetTableLetter(0), "D");
  // By letter: the first index that has it.
  EXPECT_TRUE(type1.SelectTableByLetter("N"));
  EXPECT_EQ(type1.TableIndex(), 4);
  EXPECT_TRUE(type1.SelectTableByLetter("Y"));
  EXPECT_EQ(type1.TableIndex(), 14);
  EXPECT_FALSE(type1.SelectTableByLetter("E"));  // type 1 has no sensor for table 10
  EXPECT_FALSE(type1.SelectTableByLetter(""));
  // The whole text must be one letter; a match on the first character is not enough.
  EXPECT_FALSE(type1.SelectTableByLetter("NN"));
  EXPECT_EQ(type1.TableIndex(), 14);
  // The bank ends at index 15. Unlike a refused letter or sensor code, a bad index drops the
  // selected table, so this check has to come last.
  EXPECT_FALSE(type1.SelectTableByIndex(16));
  EXPECT_EQ(type1.TableIndex(), kNoTable);
  EXPECT_EQ(type1.Table(), nullptr);
}

// Each property is answered by the return value, hence the null buffer. Tables 6 and 9 are V and
// Z, 5 is M and 0 is D. Type 2 answers false for table 0 although the bank gives it the same
// letter.
TEST_F(TemperatureChannelTest, LetterProperties) {
  CTemperatureChannelType1 type1(&connection_);
  CTemperatureChannelType2 type2(&connection_);
  const struct {
    CTemperatureChannel* channel;
    uint16_t table;
    bool vz, m, d;
  } kCases[] = {
      {&type1, 6, true, false, false}, {&type1, 9, true, false, false},
      {&type1, 5, false, true, false}, {&type1, 0, false, false, true},
      {&type2, 0, false, false, false},  // only types 1, 5 and 10 answer index 9
  };
  for (const auto& c : kCases) {
    ASSERT_TRUE(c.channel->SelectTableByIndex(c.table));
    EXPECT_EQ(c.channel->GetProperty(kPropTableIsVOrZ, nullptr), c.vz) << c.table;
    EXPECT_EQ(c.channel->GetProperty(kPropTableIsM, nullptr), c.m) << c.table;
    EXPECT_EQ(c.channel->GetProperty(kPropTableIsD, nullptr), c.d) << c.table;
  }
}

// The limit is applied in Celsius before the conversion: 125 C becomes 257 F. Converted ends are
// rounded to a tenth, so 0.9 C, which is 33.62 F, is reported as 33.6.
TEST_F(TemperatureChannelTest, RangesAndTheLimitTo125) {
  CTemperatureChannelType1 channel(&connection_);
  ASSERT_TRUE(channel.SelectTableByIndex(9));  // 0.9 to 150.6
  const struct {
    bool limit;
    uint16_t unit;
    double low, high;
  } kCases[] = {
      {false, kUnitCelsius, 0.9, 150.6},
      {false, kUnitPercentRh, 0.9, 150.6},  // not a temperature: Celsius
      {true, kUnitCelsius, 0.9, 125.0},
      {true, kUnitFahrenheit, 33.6, 257.0},
      {true, kUnitKelvin, 274.0, 398.1},
  };
  for (const auto& c : kCases) {
    channel.SetFlags(kChannelFlagLimit125, c.limit);
    double low = 0.0;
    double high = 0.0;
    ChannelArgs args;
    // The unit in the arguments decides the scale of the range, so the channel's display unit need
    // not change between rows.
    args.unit = c.unit;
    ASSERT_TRUE(channel.GetFullRange(low, high, args));
    EXPECT_NEAR(low, c.low, 1e-9) << c.unit << (c.limit ? " limited" : "");
    EXPECT_NEAR(high, c.high, 1e-9) << c.unit << (c.limit ? " limited" : "");
    ASSERT_TRUE(channel.GetLimits(low, high, args));
    EXPECT_NEAR(high, c.high, 1e-9);
  }
  // The code range: entries at the lower and upper code limits.
  channel.SetFlags(kChannelFlagLimit125, false);
  channel.SetCodeRange(10, 200);
  double low = 0.0;
  double high = 0.0;
  ChannelArgs celsius;
  celsius.unit = kUnitCelsius;
  ASSERT_TRUE(channel.GetRange(low, high, celsius));
  EXPECT_DOUBLE_EQ(low, kThermistorTables[9][10] / 10.0);
  EXPECT_DOUBLE_EQ(high, kThermistorTables[9][200] / 10.0);
}

TEST_F(TemperatureChannelTest, UnsupportedDisplayUnitFallsBackToTheLocaleScale) {
  // The scale comes from the library's locale, read from the environment when the
  // library starts.
  const char* saved = std::getenv("LC_ALL");
  // Copied because the text getenv points to may change once setenv has run.
  const std::string savedValue = saved != nullptr ? saved : "";
  const struct {
    const char* locale;
    uint16_t scale;
  } kCases[] = {{"de_DE.UTF-8", kUnitCelsius}, {"en_US.UTF-8", kUnitFahrenheit}};
  for (const auto& c : kCases) {
    ::setenv("LC_ALL", c.locale, 1);
    // The context reads the environment only when it starts, so the old one must be gone before
    // the channels below ask for the locale.
    ShutdownLibraryContext();
    CTemperatureChannelType1 channel(&connection_);
    // Kelvin is set first so that the fallback can be told from keeping the old unit, which is
    // what linear and humidity channels do when a unit does not suit them.
    channel.SetDisplayUnit(kUnitKelvin);
    channel.SetDisplayUnit(kUnitPercentRh);
    EXPECT_EQ(channel.GetDisplayUnit(), c.scale) << c.locale;
    CTemperatureChannelType12 formula(&connection_);
    // The formula channel takes the locale's scale from the start, without any call to
    // SetDisplayUnit.
    EXPECT_EQ(formula.GetDisplayUnit(), c.scale) << c.locale;
  }
  // The checks in the loop are EXPECTs, so a failure still gets here and the environment is put
  // back. A variable that was not set before is removed, as an empty one would not be the same.
  if (saved != nullptr) {
    ::setenv("LC_ALL", savedValue.c_str(), 1);
  } else {
    ::unsetenv("LC_ALL");
  }
  // Drops the context that was started under the last test locale, so that later tests start from
  // the restored one.
  ShutdownLibraryContext();
}

TEST_F(TemperatureChannelTest, DisplayTableOverTheTable) {
  CTemperatureChannelType1 channel(&connection_);
  ASSERT_TRUE(channel.SelectTableByIndex(0));
  channel.SetCodeRange(10, 255);
  // Two bytes more than a table needs: the filler after the end must still be there once the table
  // is written.
  uint8_t table[kDisplayTableSize + 2];
  std::memset(table, 0x55, sizeof table);
  int32_t size = 0;
  ASSERT_TRUE(channel.BuildDisplayTable(table, size, 1));
  EXPECT_EQ(size, kDisplayTableSize);
  EXPECT_EQ(table[2 * 128], 0x11);  // 11.3: tens 1, units 1
  EXPECT_EQ(table[2 * 128 + 1], 0x3C);
  // Codes below the lower code limit show code 0.
  EXPECT_EQ(table[2 * 5], table[0]);
  EXPECT_EQ(table[2 * 5 + 1], table[1]);
  // Code 10 is the first one shown with its own value, so the limit itself belongs to the range.
  EXPECT_NE(table[2 * 10 + 1], table[1]);
  EXPECT_EQ(table[kDisplayTableSize], 0x55);
  ASSERT_TRUE(channel.BuildDisplayTable(table, size, 0));
  EXPECT_EQ(table[2 * 128], 0xE1);  // numeric: 11.3 as " 113"
  EXPECT_EQ(table[2 * 128 + 1], 0x13);
  size = 0;
  // Without a buffer the call only reports the size, which lets a caller ask for it first.
  EXPECT_TRUE(channel.BuildDisplayTable(nullptr, size, 0));
  EXPECT_EQ(size, kDisplayTableSize);
}

TEST_F(TemperatureChannelTest, FormulaChannelOfTypes12To14) {
  CTemperatureChannelType12 channel(&connection_);
  channel.SetDisplayUnit(kUnitCelsius);
  double value = 9.0;
  EXPECT_FALSE(channel.RawToValue(nullptr, value, 88));  // no native unit yet
  EXPECT_EQ(value, 0.0);
  uint16_t bad = 0;
  // Only a native unit the formula knows is taken, so the channel still has none after this
  // refusal.
  EXPECT_FALSE(channel.SetProperty(kPropNativeUnit, &(bad = 8)));
  uint16_t native = kUnitCelsius;
  ASSERT_TRUE(channel.SetProperty(kPropNativeUnit, &native));
  const struct {
    uint32_t raw;
    double celsius;
  } kReads[] = {{88, 0.0}, {138, 25.0}, {0, -44.0}, {255, 83.5}};
  // With Celsius as native unit the reading is raw / 2 - 44: 138 gives 69 - 44 = 25, and 255 gives
  // 127.5 - 44 = 83.5.
  for (const auto& c : kReads) {
    ASSERT_TRUE(channel.RawToValue(nullptr, value, c.raw));
    EXPECT_DOUBLE_EQ(value, c.celsius) << c.raw;
  }
  const struct {
    double value;
    uint16_t unit;
    uint16_t lower, upper;
  } kWrites[] = {
      {25.0, kUnitCelsius, 138, 138},  {25.3, kUnitCelsius, 138, 139},
      {-50.0, kUnitCelsius, 0, 0},     {100.0, kUnitCelsius, 255, 255},
      {77.0, kUnitFahrenheit, 138, 138},  // 25 Celsius, within the float constants
      {25.0, kUnitNative, 138, 138},      // the display unit
  };
  // The inverse is (value + 44) x 2: 25.3 gives 138.6 and so the codes 138 and 139. Values beyond
  // the ends are held at 0 or 255 and still return true, unlike on the channels with a table.
  for (const auto& c : kWrites) {
    uint16_t lo = 0;
    uint16_t hi = 0;
    ASSERT_TRUE(channel.ValueToRaw(lo, hi, c.value, c.unit, true)) << c.value;
    EXPECT_EQ(lo, c.lower) << c.value;
    EXPECT_EQ(hi, c.upper) << c.value;
  }
  // Changing the native unit changes the formula itself, not just the scale of the result: raw 48
  // now reads 0.
  native = kUnitFahrenheit;
  ASSERT_TRUE(channel.SetProperty(kPropNativeUnit, &native));
  channel.SetDisplayUnit(kUnitFahrenheit);
  ASSERT_TRUE(channel.RawToValue(nullptr, value, 48));
  EXPECT_EQ(value, 0.0);
  double low = 0.0;
  double high = 0.0;
  ChannelArgs f;
  f.unit = kUnitFahrenheit;
  ASSERT_TRUE(channel.GetRange(low, high, f));
  // The range is -40 to 70 C written in Fahrenheit, narrower than the -44 to 83.5 C that the end
  // codes read with Celsius as native unit.
  EXPECT_DOUBLE_EQ(low, -40.0);
  EXPECT_DOUBLE_EQ(high, 158.0);
  uint8_t table[kFormulaDisplayTableSize];
  int32_t size = 0;
  ASSERT_TRUE(channel.BuildDisplayTable(table, size, 0));
  EXPECT_EQ(size, kFormulaDisplayTableSize);
  // The display table is a copy of the ready-made one for the unit, with its own size, so a buffer
  // for it is not measured by kDisplayTableSize.
  EXPECT_EQ(std::memcmp(table, FormulaDisplayTable(kUnitFahrenheit), sizeof table), 0);
  EXPECT_EQ(channel.GetSensorText(), "D");
  EXPECT_EQ(channel.GetKind(), kChannelTemperature);
}

}  // namespace
