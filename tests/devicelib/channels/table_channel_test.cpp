// Humidity channels: interpolation within and between calibration series, extrapolation
// beyond them with its flags, rounding, the codes of a humidity, and the display table.
#include "devicelib/channels/table_channel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <utility>

#include "devicelib/base/connection.h"
#include "vmapi_errors.h"

namespace {

// Builds calibration series, each a list of code and humidity points taken at one temperature, and
// feeds them to a humidity channel. A reading first interpolates by code within a series, then by
// temperature between series, and is finally held to 0..100 % and rounded. The way back does not
// interpolate: it picks the series nearest in temperature and returns the codes of the points
// around the humidity. Since the channel accumulates series, each PutKeyedRecord changes what the
// later steps of a test see.
CalibrationSeries Series(double celsius, std::initializer_list<std::pair<uint16_t, double>> points) {
  CalibrationSeries s{};
  s.temperature = celsius;
  for (const auto& [code, humidity] : points) {
    s.points[s.pointCount].code = code;
    s.points[s.pointCount].humidity = humidity;
    ++s.pointCount;
  }
  return s;
}

class TableChannelTest : public ::testing::Test {
 protected:
  // The temperature is passed on as the address of this function's own parameter, which is enough
  // because it is read before the call returns. The check is an EXPECT, as an ASSERT cannot be
  // used in a function that returns a value.
  double Read(uint32_t raw, double celsius, uint16_t* status = nullptr) {
    ChannelArgs args;
    args.temperature = &celsius;
    double value = -99.0;
    EXPECT_TRUE(channel_.RawToValue(status, value, raw, args)) << raw << " at " << celsius;
    return value;
  }
  CConnection connection_{0};
  CTableChannel channel_{&connection_};
};

// Codes fall as humidity rises. 150 lies halfway between the points and reads 50 %, the middle of
// 20 and 80. Beyond the points the reading goes on to 0 or 100 and does not stop at the last
// calibrated humidity.
TEST_F(TableChannelTest, OneSeriesServesEveryTemperature) {
  ASSERT_TRUE(channel_.PutKeyedRecord(Series(20.0, {{200, 20.0}, {100, 80.0}})));
  for (double t : {-10.0, 20.0, 55.0}) {
    uint16_t status = 0;
    EXPECT_EQ(Read(150, t, &status), 50.0) << t;
    EXPECT_EQ(Read(250, t, &status), 0.0) << t;   // drier than every point
    EXPECT_EQ(Read(50, t, &status), 100.0) << t;  // wetter than every point
    EXPECT_EQ(Read(100, t, &status), 80.0) << t;
    EXPECT_EQ(status, 0);
  }
}

// The two series differ by 20 % over 20 degrees, so each degree adds 1 %: 40 C gives 60 + 10 = 70.
// At -35 C the result is 40 - 45 = -5, held at 0 and flagged as extrapolated as well as at the
// bottom.
TEST_F(TableChannelTest, BetweenAndBeyondTheSeries) {
  // The code 100 reads 40 % at 10 C and 60 % at 30 C.
  ASSERT_TRUE(channel_.PutKeyedRecord(Series(30.0, {{100, 60.0}})));
  ASSERT_TRUE(channel_.PutKeyedRecord(Series(10.0, {{100, 40.0}})));
  const struct {
    double celsius;
    double expected;
    uint16_t status;
  } kCases[] = {
      {20.0, 50.0, 0},
      {10.0, 40.0, 0},
      {25.0, 55.0, 0},
      {40.0, 70.0, kReadingExtrapolated | kReadingExtrapolatedWarm},
      {0.0, 30.0, kReadingExtrapolated | kReadingExtrapolatedCold},
      {-35.0, 0.0, kReadingExtrapolated | kReadingExtrapolatedCold | kReadingAtBottom},  // -5 %
      {72.0, 100.0, kReadingExtrapolated | kReadingExtrapolatedWarm | kReadingAtTop},  // 102 %
  };
  for (const auto& c : kCases) {
    uint16_t status = 0;
    EXPECT_DOUBLE_EQ(Read(100, c.celsius, &status), c.expected) << c.celsius;
    EXPECT_EQ(status, c.status) << c.celsius;
  }
  // A temperature in Fahrenheit is converted first: 68 F is 20 C.
  double f = 68.0;
  ChannelArgs args;
  args.temperature = &f;
  args.temperatureUnit = kUnitFahrenheit;
  double value = 0.0;
  ASSERT_TRUE(channel_.RawToValue(nullptr, value, 100, args));
  EXPECT_DOUBLE_EQ(value, 50.0);
  // Without a temperature the reference temperature (15 C) is used.
  ASSERT_TRUE(channel_.RawToValue(nullptr, value, 100));
  EXPECT_DOUBLE_EQ(value, 45.0);
}

// With 0 decimals the step is half a percent, not a whole one: 47.3 is nearer to 47.5 than to
// 47.0, and 47.74 is still just short of 47.75, where 48.0 would begin.
TEST_F(TableChannelTest, RoundingSteps) {
  const struct {
    uint16_t decimals;
    double humidity, expected;
  } kCases[] = {
      {0, 47.2, 47.0}, {0, 47.3, 47.5}, {0, 47.8, 48.0}, {0, 47.74, 47.5},
      {1, 47.25, 47.3}, {2, 47.256, 47.26},
  };
  for (const auto& c : kCases) {
    channel_.SetHumidityDecimals(c.decimals);
    EXPECT_DOUBLE_EQ(channel_.RoundHumidity(c.humidity), c.expected) << c.humidity;
  }
  // Interpolated values are rounded the same way.
  channel_.SetHumidityDecimals(0);
  ASSERT_TRUE(channel_.PutKeyedRecord(Series(20.0, {{100, 50.0}, {110, 47.0}})));
  EXPECT_EQ(Read(101, 20.0), 49.5);  // 49.7
}

TEST_F(TableChannelTest, MissingCalibration) {
  double value = 5.0;
  EXPECT_FALSE(channel_.RawToValue(nullptr, value, 10));
  // With no series at all the value is set to 0, while a series without points gives -1 or 101
  // below, both outside the humidity scale.
  EXPECT_EQ(value, 0.0);
  EXPECT_EQ(connection_.Error().Code(), VMAPI_ERR_HUMIDITY_UNCALIBRATED);

  ASSERT_TRUE(channel_.PutKeyedRecord(Series(20.0, {})));
  for (const auto& [raw, expected] : {std::pair<uint32_t, double>{10, -1.0}, {200, 101.0}}) {
    // Cleared on each pass, so the error checked below comes from this conversion and not from the
    // one before.
    connection_.Error().Set(0, 0, nullptr);
    EXPECT_FALSE(channel_.RawToValue(nullptr, value, raw));
    EXPECT_EQ(value, expected) << raw;
    EXPECT_EQ(connection_.Error().Code(), VMAPI_ERR_HUMIDITY_UNCALIBRATED);
  }
}

// The first code belongs to the nearest point at or below the humidity, the second to the one at
// or above. As codes fall with humidity, 60 % gives 150 and then 100, the larger code first. Where
// a side has no point its code is 0xFFFF on the dry side or 0 on the wet side.
TEST_F(TableChannelTest, CodesOfAHumidity) {
  uint16_t lo = 1;
  uint16_t hi = 1;
  EXPECT_FALSE(channel_.ValueToRaw(lo, hi, 50.0, kUnitPercentRh, true));
  EXPECT_EQ(connection_.Error().Code(), VMAPI_ERR_PARAMETER);

  ASSERT_TRUE(channel_.PutKeyedRecord(Series(10.0, {{100, 80.0}, {150, 50.0}, {200, 20.0}})));
  ASSERT_TRUE(channel_.PutKeyedRecord(Series(30.0, {})));
  const struct {
    double humidity, celsius;
    uint16_t lower, upper;
  } kCases[] = {
      {50.0, 10.0, 150, 150}, {60.0, 10.0, 150, 100}, {90.0, 10.0, 100, 0},
      {10.0, 10.0, 0xFFFF, 200}, {50.0, 19.9, 150, 150},
      {50.0, 20.0, 150, 150},  // a tie goes to the first series
  };
  for (const auto& c : kCases) {
    ChannelArgs args;
    args.temperature = &c.celsius;
    ASSERT_TRUE(channel_.ValueToRaw(lo, hi, c.humidity, kUnitPercentRh, true, args)) << c.humidity;
    EXPECT_EQ(lo, c.lower) << c.humidity;
    EXPECT_EQ(hi, c.upper) << c.humidity;
  }
  connection_.Error().Set(0, 0, nullptr);
  // No temperature is given, so the reference of 15 C picks the series at 10 C, which has points.
  // The refusal is therefore due to the 120 %.
  EXPECT_FALSE(channel_.ValueToRaw(lo, hi, 120.0, kUnitPercentRh, true));
  EXPECT_EQ(connection_.Error().Code(), VMAPI_ERR_PARAMETER);
  // The nearest series has no points.
  const double warm = 25.0;
  ChannelArgs args;
  args.temperature = &warm;
  // 25 C is nearer to the empty series at 30 C. The channel does not fall back to the other one,
  // and the error differs from that of a bad humidity.
  EXPECT_FALSE(channel_.ValueToRaw(lo, hi, 50.0, kUnitPercentRh, true, args));
  EXPECT_EQ(connection_.Error().Code(), VMAPI_ERR_GENERAL);
}

TEST_F(TableChannelTest, SeriesAreKeyedByTemperatureUpToFifteen) {
  for (int i = 0; i < kMaxStoredSeries; ++i) {
    ASSERT_TRUE(channel_.PutKeyedRecord(Series(i, {{100, 50.0}}))) << i;
  }
  // A new temperature needs a free place, and the loop has used them all.
  EXPECT_FALSE(channel_.PutKeyedRecord(Series(99.0, {{100, 50.0}})));
  EXPECT_EQ(channel_.SeriesCount(), kMaxStoredSeries);
  // Same temperature: replaced, even when full.
  ASSERT_TRUE(channel_.PutKeyedRecord(Series(3.0, {{100, 10.0}})));
  EXPECT_EQ(channel_.Series(3).points[0].humidity, 10.0);
  // Only the count is raised, as it alone decides the refusal. The series stored for 3 C must
  // survive, which the single point checked below shows.
  CalibrationSeries tooMany = Series(3.0, {});
  tooMany.pointCount = kMaxCalibrationPoints + 1;
  EXPECT_FALSE(channel_.PutKeyedRecord(tooMany));
  EXPECT_EQ(channel_.Series(3).pointCount, 1);
}

TEST_F(TableChannelTest, DisplayTableUsesTheColderSeriesFirst) {
  uint8_t table[kDisplayTableSize];
  int32_t size = 0;
  EXPECT_FALSE(channel_.BuildDisplayTable(table, size, 0));
  // The size is reported even though the table could not be built.
  EXPECT_EQ(size, kDisplayTableSize);
  // Two series, the warmer stored first.
  ASSERT_TRUE(channel_.PutKeyedRecord(Series(30.0, {{0, 100.0}, {100, 61.5}, {255, 0.0}})));
  ASSERT_TRUE(channel_.PutKeyedRecord(Series(10.0, {{0, 100.0}, {100, 40.2}, {255, 0.0}})));
  // Overwrites whatever the failed call left, so the bytes checked next come from this call.
  std::memset(table, 0xAA, sizeof table);
  ASSERT_TRUE(channel_.BuildDisplayTable(table, size, 1));
  EXPECT_EQ(table[100], 40);        // 40.2 at 10 C, whole percents
  // The second 256 bytes hold the warmer series in half percents, so 61.5 is stored as 123.
  EXPECT_EQ(table[256 + 100], 123);  // 61.5 at 30 C: 2 x 61 + 1
  EXPECT_EQ(table[0], 100);
  EXPECT_EQ(table[256 + 255], 0);
  // Colder first as stored.
  CTableChannel ordered(&connection_);
  ASSERT_TRUE(ordered.PutKeyedRecord(Series(10.0, {{100, 40.2}})));
  ASSERT_TRUE(ordered.PutKeyedRecord(Series(30.0, {{100, 61.5}})));
  ASSERT_TRUE(ordered.BuildDisplayTable(table, size, 0));
  EXPECT_EQ(table[100], 40);
  EXPECT_EQ(table[256 + 100], 123);
}

}  // namespace
