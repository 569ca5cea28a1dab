// Temperature conversions against the SI definitions (K = C + 273.15, F = C x 9/5 + 32),
// unit symbols and their parsing, and what a sensor record derives from its channel:
// default names, unit symbol, displayed decimals, plot ids and range texts.
#include "program/document/sensor_units.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "program/document/logger.h"
#include "program/document/sensor_record.h"
#include "tests/program/document/document_test_support.h"
#include "tests/program/document/logger_edit.h"

namespace {

// Checks unit conversion, unit symbols and the sensor records derived from channels, with no
// device involved. The record tests set the product type through EditInfo, fill zeroed channel
// records by hand and let InitFromChannel derive names, plot ids and texts. The product type has
// to be set first, because the same channel gets different names under different types. The
// fixture holds the English texts and the settings for the length of each test, since symbols and
// range texts are compared literally.
class SensorUnits : public ::testing::Test {
 protected:
  doctest::EnglishTexts texts_;
  doctest::TestSettings settings_;
};

TEST_F(SensorUnits, ValuesFollowTheSiDefinitions) {
  struct Case {
    double value;
    uint16_t from, to;
    double expected;
  } cases[] = {
      {25, kUnitCelsius, kUnitFahrenheit, 77},   {77, kUnitFahrenheit, kUnitKelvin, 298.15},
      {-40, kUnitCelsius, kUnitFahrenheit, -40}, {0, kUnitKelvin, kUnitCelsius, -273.15},
      {100, kUnitCelsius, kUnitKelvin, 373.15},  {212, kUnitFahrenheit, kUnitCelsius, 100},
      {50, kUnitHumidity, kUnitFahrenheit, 50},  {12.5, kUnitCustom, kUnitCelsius, 12.5},
      {21.27, kUnitCelsius, kUnitCelsius, 21.27},
  };
  for (const Case& c : cases) {
    // The function takes the target unit before the source, the reverse of the table's columns.
    // For 77 °F to kelvin: (77 - 32) x 5/9 = 25, plus 273.15 gives 298.15.
    EXPECT_NEAR(ConvertTemperatureUnits(c.value, c.to, c.from), c.expected, 1e-9)
        << c.value << " " << c.from << "->" << c.to;
  }
}

TEST_F(SensorUnits, DifferencesChangeOnlyTheSizeOfADegree) {
  // The target unit comes first here as well: one Celsius degree spans 1.8 Fahrenheit degrees, and
  // the offset of 32 plays no part. The odd digits are single-precision 1.8 widened to double, and
  // the comparison is exact, so a factor computed in double precision would fail.
  EXPECT_EQ(ConvertTemperatureSpan(1, kUnitFahrenheit, kUnitCelsius), 1.7999999523162842);
  EXPECT_EQ(ConvertTemperatureSpan(1, kUnitFahrenheit, kUnitKelvin), 1.7999999523162842);
  // This factor is the reciprocal of the widened 1.8, not 5/9 in double precision.
  EXPECT_EQ(ConvertTemperatureSpan(1.8, kUnitCelsius, kUnitFahrenheit), 1.8 * 0.5555555702727522);
  EXPECT_EQ(ConvertTemperatureSpan(1, kUnitCelsius, kUnitKelvin), 1.0);
  EXPECT_EQ(ConvertTemperatureSpan(3, kUnitHumidity, kUnitCelsius), 3.0);
}

TEST_F(SensorUnits, SymbolsAndTheirParsing) {
  EXPECT_EQ(GetUnitStringId(kUnitCelsius), 14020);
  EXPECT_EQ(GetUnitStringId(kUnitFahrenheit), 14021);
  EXPECT_EQ(GetUnitStringId(kUnitKelvin), 14022);
  EXPECT_EQ(GetUnitStringId(kUnitHumidity), 14023);
  EXPECT_EQ(GetUnitStringId(kUnitCustom), -1);
  // The degree sign is optional and case does not matter. The second argument only decides what
  // unknown text yields: kUnitCustom when true, 0 when false.
  EXPECT_EQ(ParseTemperatureUnit("°c", true), kUnitCelsius);
  EXPECT_EQ(ParseTemperatureUnit("°F", false), kUnitFahrenheit);
  EXPECT_EQ(ParseTemperatureUnit("k", false), kUnitKelvin);
  EXPECT_EQ(ParseTemperatureUnit("deg", true), kUnitCustom);
  EXPECT_EQ(ParseTemperatureUnit("deg", false), 0);
  // List order is not bit order: bit 1 sits at position 3, bit 8 at 1 and bit 32 at 0.
  const int positions[][2] = {{1, 3}, {2, 2}, {4, 5}, {8, 1}, {16, 4}, {32, 0}};
  for (const auto& p : positions) EXPECT_EQ(UnitBitToListPosition(static_cast<uint16_t>(p[0])), p[1]);
}

// Sixteen channel records of a logger, as the library fills them.
struct Channels {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(16 * CHANNEL_RECORD_SIZE);
  // Records are CHANNEL_RECORD_SIZE bytes apart, so the index is scaled by that and not by the
  // size of SENSOR_CHANNEL. Valid indexes are 0 to 15; nothing checks them.
  SENSOR_CHANNEL& operator[](int i) { return *reinterpret_cast<SENSOR_CHANNEL*>(bytes.data() + i * CHANNEL_RECORD_SIZE); }
  const CHANNEL_RECORD* Records() const { return reinterpret_cast<const CHANNEL_RECORD*>(bytes.data()); }
};

// For type 1, a lone {8, 2} sensor is 14102, but with a second one it becomes 14103 and the other
// 14104. After an {8, 1} sensor the same pair is 14102 and 14104.
TEST_F(SensorUnits, DefaultNamesFollowTheProductTypeAndTheNeighbours) {
  struct Case {
    uint32_t type;
    std::vector<std::pair<uint16_t, uint16_t>> sensors;  // sensor type, location
    std::vector<uint32_t> names;
  } cases[] = {
      {1, {{8, 1}, {8, 2}, {8, 2}}, {14101, 14102, 14104}},
      {1, {{8, 2}, {8, 2}}, {14103, 14104}},
      {1, {{8, 2}}, {14102}},
      {1, {{8, 1}, {2, 2}, {4, 2}}, {14106, 14107, 14109}},
      {10, {{8, 2}, {8, 2}, {2, 0}}, {14106, 14104, 14107}},
      {3, {{8, 1}, {8, 2}, {8, 0}}, {14101, 14102, 14105}},
      {4, {{8, 2}, {8, 0}}, {14102, 14101}},
      {13, {{8, 1}}, {14102}},
      {0x7E57, {{1, 0}}, {0}},
  };
  for (const Case& c : cases) {
    CLogger logger;
    doctest::EditInfo(logger, [&](LOGGER_INFO& i) { i.productType = c.type; });
    Channels channels;
    // All channels are filled before any record is derived, because a name can depend on a later
    // channel.
    for (size_t i = 0; i < c.sensors.size(); ++i) {
      channels[static_cast<int>(i)].SensorType = c.sensors[i].first;
      channels[static_cast<int>(i)].Location = c.sensors[i].second;
    }
    for (size_t i = 0; i < c.sensors.size(); ++i) {
      SENSOR_RECORD record;
      record.Init();
      // Gets the whole array and an index rather than one channel, which lets the neighbours
      // influence the name.
      record.InitFromChannel(&logger, channels.Records(), static_cast<int>(i));
      EXPECT_EQ(record.nameId, c.names[i]) << "type " << c.type << " sensor " << i;
      EXPECT_EQ(record.size, SENSOR_RECORD::kSize);
    }
  }
}

TEST_F(SensorUnits, TypeTwoNamesAndPlotIdsComeFromThePositionCode) {
  CLogger logger;
  doctest::EditInfo(logger, [&](LOGGER_INFO& i) { i.productType = 2; });
  struct Case {
    uint16_t type, location, code;
    uint32_t name;
    uint16_t plot;
  } cases[] = {
      {8, 1, 1, 14110, 17}, {8, 1, 3, 14111, 18}, {8, 2, 0, 14119, 16}, {8, 2, 2, 14113, 19},
      {1, 2, 5, 14116, 71}, {8, 2, 8, 14119, 16}, {2, 2, 0, 14107, 24}, {2, 2, 4, 14108, 25},
      {4, 2, 0, 14109, 61},
      // Codes beyond the eight colours have no name, as they have no plot of their own.
      {8, 2, 9, 0, 0}, {1, 2, 200, 0, 0}, {16, 2, 255, 0, 0},
  };
  for (const Case& c : cases) {
    Channels channels;
    channels[0].SensorType = c.type;
    channels[0].Location = c.location;
    // The position code sits above the two lowest flag bits, and bit 0 is set beside it: code 3
    // gives 1 | 12 = 13.
    channels[0].ChannelFlags = static_cast<uint16_t>(1 | c.code << 2);
    SENSOR_RECORD record;
    record.Init();
    record.InitFromChannel(&logger, channels.Records(), 0);
    EXPECT_EQ(record.nameId, c.name) << c.type << "/" << c.code;
    EXPECT_EQ(record.plotId, c.plot) << c.type << "/" << c.code;
  }
  // Two pulse sensors share a plot id: later matching must go by position.
  Channels two;
  // Everything else in both channels stays zero, so the records differ by index alone.
  two[0].SensorType = two[1].SensorType = kSensorPulse;
  SENSOR_RECORD a, b;
  a.InitFromChannel(&logger, two.Records(), 0);
  b.InitFromChannel(&logger, two.Records(), 1);
  EXPECT_EQ(a.plotId, b.plotId);
}

TEST_F(SensorUnits, DisplayedDecimalsAndRangeTexts) {
  CLogger logger;
  doctest::EditInfo(logger, [&](LOGGER_INFO& i) { i.productType = 1; });
  Channels channels;
  SENSOR_CHANNEL& analogue = channels[0];
  analogue.SensorType = kSensorAnalogue;
  analogue.Decimals = 2;
  SENSOR_UNIT_BLOCK& block = analogue.Units[0];
  block.SpecLow = -20;
  block.SpecHigh = 60.5;
  block.ScaleLow = -20;
  block.ScaleHigh = 60.5;
  block.Increment = 0.25;
  block.RangeLow = -40;
  block.RangeHigh = 85;
  block.WorkingLow = 0;
  block.WorkingHigh = 50;
  block.UnitCode = kUnitCustom;
  // Copies two letters without a terminator; the record started zeroed, so the bytes after them
  // are still zero.
  std::memcpy(analogue.UnitsText, "mA", 2);
  SENSOR_CHANNEL& whole = channels[1];
  whole.SensorType = kSensorAnalogue;
  whole.Decimals = 2;
  whole.Units[0].SpecLow = 0;
  whole.Units[0].SpecHigh = 100;
  whole.Units[0].ScaleHigh = 100;
  // A whole increment with whole limits needs no decimals, so 0 are displayed although the channel
  // states 2. The first channel's 0.25 keeps both of its decimals.
  whole.Units[0].Increment = 1;
  SENSOR_CHANNEL& temperature = channels[2];
  temperature.SensorType = kSensorTemperature;
  temperature.Decimals = 1;
  // Blocks 0 to 2 stay zeroed, so GetUnitIndex must find this one and return 3.
  temperature.Units[3].UnitCode = kUnitCelsius;
  temperature.Units[3].RangeLow = -40;
  temperature.Units[3].RangeHigh = 85;

  SENSOR_RECORD r0, r1, r2, none;
  r0.InitFromChannel(&logger, channels.Records(), 0);
  r1.InitFromChannel(&logger, channels.Records(), 1);
  r2.InitFromChannel(&logger, channels.Records(), 2);
  // A record that never saw a channel must answer with index -1 and empty texts.
  none.Init();
  EXPECT_EQ(r0.displayDecimals, 2);
  EXPECT_EQ(r1.displayDecimals, 0);
  EXPECT_EQ(r2.displayDecimals, 1);
  // A custom unit has no string id; its text comes from the channel's UnitsText.
  EXPECT_EQ(r0.unitId, -1);
  EXPECT_EQ(r2.unitId, 14020);
  EXPECT_EQ(r0.GetUnitText(true), "mA");
  EXPECT_EQ(r2.GetUnitText(false), "°C");
  // The first argument drops trailing zeros when true: 60.50 becomes 60.5 and -20.00 becomes -20.
  EXPECT_EQ(r0.FormatSpecLimits(false, true), "-20.00 to 60.50 mA");
  EXPECT_EQ(r0.FormatSpecLimits(true, true), "-20 to 60.5 mA");
  EXPECT_EQ(r0.FormatWorkingRange(true), "0 to 50 mA");
  EXPECT_EQ(r2.FormatSensorRange(false, true), "-40.0 to 85.0 °C");
  EXPECT_EQ(r2.GetUnitIndex(), 3);
  EXPECT_EQ(none.GetUnitIndex(), -1);
  EXPECT_EQ(none.FormatSensorRange(true, true), "");
  EXPECT_EQ(none.FormatWorkingRange(true), "");
}

}  // namespace
