// Humidity channels: a relative-humidity sensor read through its calibration, a set of
// series each taken at one temperature and made of points (code, relative humidity).
// Values are interpolated between the points of a series and between series by the
// temperature of the reading. Higher codes mean drier air.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "devicelib/channels/sensor_channel.h"

inline constexpr int kMaxCalibrationSeries = 16;
inline constexpr int kMaxStoredSeries = 15;  // PutKeyedRecord refuses a sixteenth
inline constexpr int kMaxCalibrationPoints = 16;
inline constexpr size_t kCalibrationRecordSize = 28;

// One calibration series; its layout is the 272-byte record the product types fill.
struct CalibrationSeries {
  struct Point {
    uint16_t code;
    double humidity;  // percent
  };
  double temperature;  // degrees Celsius
  uint16_t pointCount;  // 0..16
  Point points[kMaxCalibrationPoints];
};
static_assert(sizeof(CalibrationSeries) == 272);
static_assert(offsetof(CalibrationSeries, pointCount) == 8);
static_assert(offsetof(CalibrationSeries, points) == 16);
static_assert(sizeof(CalibrationSeries::Point) == 16);
static_assert(offsetof(CalibrationSeries::Point, humidity) == 8);

class CTableChannel : public CSensorChannel {
 public:
  explicit CTableChannel(CConnection* owner);

  // args.temperature (null: the library's reference temperature) in args.temperatureUnit.
  bool RawToValue(uint16_t* status, double& out, uint32_t raw,
                  const ChannelArgs& args = {}) const override;
  // Both halves of 512 bytes: whole percents at the colder series' temperature, then
  // half-percent steps (twice the percent, plus 1 for a fraction) at the warmer one's.
  bool BuildDisplayTable(uint8_t* table, int32_t& size, int16_t mode) const override;
  // The codes around a humidity in the series nearest to args.temperature (Celsius; null:
  // the reference temperature): lower gets the smallest code at or below the humidity
  // (0xFFFF when none), upper the largest code at or above it (0 when none).
  bool ValueToRaw(uint16_t& lower, uint16_t& upper, double value, uint16_t unit, bool reserved,
                  const ChannelArgs& args = {}) const override;
  // 0 to 100 for all three.
  bool GetFullRange(double& low, double& high, const ChannelArgs& args = {}) const override;
  bool GetRange(double& low, double& high, const ChannelArgs& args = {}) const override;
  bool GetLimits(double& low, double& high, const ChannelArgs& args = {}) const override;
  std::string GetSensorText() const override;
  uint16_t GetKind() const override;
  bool IsUnitSupported(uint16_t unit) const override;

  // Stores a series: it replaces the one of exactly the same temperature, or is added while
  // fewer than 15 are stored. False, nothing changed, when refused or when its point count
  // is above 16.
  bool PutKeyedRecord(const CalibrationSeries& series);

  // The humidity of a full code at a temperature in Celsius. Between series it is
  // interpolated (rounded, not limited); beyond them it is extrapolated from the two
  // nearest, flagged kReadingExtrapolated, limited to 0..100 and rounded.
  bool CodeToHumidity(uint16_t* status, double& out, uint16_t code, double celsius) const;
  // Steps of 0.5 with 0 humidity decimals, else RoundToStep.
  double RoundHumidity(double x) const;

  uint16_t HumidityDecimals() const { return humidityDecimals_; }
  void SetHumidityDecimals(uint16_t decimals) { humidityDecimals_ = decimals; }
  uint16_t SeriesCount() const { return seriesCount_; }
  const CalibrationSeries& Series(int index) const { return series_[index]; }
  // The 28-byte calibration record (date first); the conversions never read it.
  void GetCalibrationRecord(uint8_t (&out)[kCalibrationRecordSize]) const;
  void SetCalibrationRecord(const uint8_t (&in)[kCalibrationRecordSize]);

 private:
  // The humidity of a code in one series; false (with 101 for codes of 128 and above, -1
  // below) when the series has no points.
  bool SeriesHumidity(const CalibrationSeries* series, uint16_t code, double& out) const;

  uint16_t humidityDecimals_ = 0;
  uint16_t seriesCount_ = 0;
  uint8_t calibrationRecord_[kCalibrationRecordSize] = {};
  CalibrationSeries series_[kMaxCalibrationSeries] = {};
};
