/*
 * Converts the codes of a humidity sensor to percent and back by means of stored calibration
 * series. PutKeyedRecord has to store at least one series first; until then the conversions and
 * the display table fail. RawToValue settles the temperature in Celsius and the full code, then
 * CodeToHumidity chooses the series around that temperature, asks SeriesHumidity for the humidity
 * in each and blends the two. BuildDisplayTable goes through the same path, while ValueToRaw
 * searches the points of the nearest series without interpolating.
 */
#include "devicelib/channels/table_channel.h"

#include <cmath>
#include <cstring>

#include "devicelib/channels/sensor_channel_settings.h"
#include "vmapi_errors.h"

namespace {

uint8_t ToByte(double x) {
  // Written as a negation so that NaN also gives 0; converting NaN or a value out of range to
  // uint8_t is undefined.
  if (!(x > 0.0)) return 0;
  if (x > 255.0) return 255;
  return static_cast<uint8_t>(x);
}

}  // namespace

CTableChannel::CTableChannel(CConnection* owner) : CSensorChannel(owner) {
  displayUnit_ = kUnitPercentRh;
}

// The point count is checked first because the conversions loop up to it over an array of 16.
// Temperatures are compared exactly, so 20.0 and 20.1 are two series, and a replacement still
// works when the store is full.
bool CTableChannel::PutKeyedRecord(const CalibrationSeries& series) {
  if (series.pointCount > kMaxCalibrationPoints) return false;
  for (int i = 0; i < seriesCount_; ++i) {
    if (series_[i].temperature == series.temperature) {
      series_[i] = series;
      return true;
    }
  }
  if (seriesCount_ >= kMaxStoredSeries) return false;
  series_[seriesCount_++] = series;
  return true;
}

double CTableChannel::RoundHumidity(double x) const {
  if (humidityDecimals_ != 0) return RoundToStep(x, static_cast<int16_t>(humidityDecimals_));
  // Rounds to the nearest half for values from 0 up: 47.3 gives trunc(95.1) * 0.5 = 47.5, and 47.2
  // gives trunc(94.9) * 0.5 = 47.0.
  return std::trunc((x + 0.25) * 2.0) * 0.5;
}

// Takes the humidity of an exactly matching point, else interpolates between the nearest codes on
// either side. The points may be in any order, since the whole series is scanned.
bool CTableChannel::SeriesHumidity(const CalibrationSeries* series, uint16_t code,
                                   double& out) const {
  if (series == nullptr || series->pointCount == 0) {
    ReportError(VMAPI_ERR_HUMIDITY_UNCALIBRATED);
    out = code >= 128 ? 101.0 : -1.0;
    return false;
  }
  const CalibrationSeries::Point* lower = nullptr;
  const CalibrationSeries::Point* upper = nullptr;
  for (int j = 0; j < series->pointCount; ++j) {
    const CalibrationSeries::Point& p = series->points[j];
    if (p.code == code) {
      out = p.humidity;
      return true;
    }
    if (p.code < code && (lower == nullptr || p.code > lower->code)) lower = &p;
    if (p.code > code && (upper == nullptr || p.code < upper->code)) upper = &p;
  }
  // No point has a higher code, so the code is drier than the whole series and counts as 0
  // percent; below the lowest code it counts as 100.
  if (upper == nullptr) {
    out = 0.0;
  } else if (lower == nullptr) {
    out = 100.0;
  } else {
    // The larger humidity is assigned to the lower code, whichever point holds it, so the result
    // falls as the code rises. Between (100, 60%) and (120, 50%), code 105 gives 60 - 5 * 10 / 20
    // = 57.5.
    const double hmax = std::fmax(lower->humidity, upper->humidity);
    const double hmin = std::fmin(lower->humidity, upper->humidity);
    out = hmax - static_cast<double>(code - lower->code) * (hmax - hmin) /
                     static_cast<double>(upper->code - lower->code);
  }
  return true;
}

bool CTableChannel::CodeToHumidity(uint16_t* status, double& out, uint16_t code,
                                   double celsius) const {
  if (seriesCount_ == 0) {
    out = 0.0;
    ReportError(VMAPI_ERR_HUMIDITY_UNCALIBRATED);
    return false;
  }
  // NaN compares false with everything, so without this test the search below would sort every
  // series as warmer than the reading.
  if (std::isnan(celsius)) {
    out = 0.0;
    ReportError(VMAPI_ERR_PARAMETER);
    return false;
  }
  // A single series serves at every temperature, without interpolation or an extrapolation flag.
  const CalibrationSeries* exact = seriesCount_ == 1 ? &series_[0] : nullptr;
  const CalibrationSeries* below[2] = {nullptr, nullptr};  // nearest first
  const CalibrationSeries* above[2] = {nullptr, nullptr};
  for (int i = 0; i < seriesCount_ && seriesCount_ > 1; ++i) {
    const CalibrationSeries* s = &series_[i];
    if (s->temperature == celsius) {
      if (exact == nullptr) exact = s;
    } else if (s->temperature < celsius) {
      if (below[0] == nullptr || s->temperature > below[0]->temperature) {
        // The former nearest moves to second place before it is overwritten; the extrapolation
        // needs both.
        below[1] = below[0];
        below[0] = s;
      } else if (below[1] == nullptr || s->temperature > below[1]->temperature) {
        below[1] = s;
      }
    } else {
      if (above[0] == nullptr || s->temperature < above[0]->temperature) {
        above[1] = above[0];
        above[0] = s;
      } else if (above[1] == nullptr || s->temperature < above[1]->temperature) {
        above[1] = s;
      }
    }
  }

  if (exact != nullptr || (below[0] != nullptr && above[0] != nullptr)) {
    double h1 = 0.0;
    if (!SeriesHumidity(exact != nullptr ? exact : below[0], code, h1)) {
      out = h1;
      return false;
    }
    if (exact == nullptr) {
      double h2 = 0.0;
      if (!SeriesHumidity(above[0], code, h2)) {
        out = h2;
        return false;
      }
      const double t1 = below[0]->temperature;
      const double t2 = above[0]->temperature;
      // Linear in temperature: 50% at 20 degrees and 46% at 30 degrees give 50 - 4 * 5 / 10 = 48%
      // at 25 degrees.
      h1 = h1 - (h1 - h2) * (celsius - t1) / (t2 - t1);
    }
    out = RoundHumidity(h1);
    return true;
  }

  // Beyond every series: a straight line through the two nearest.
  const bool warmer = below[1] != nullptr;
  // At least two series exist here and all lie on one side of the temperature, so both places on
  // that side are filled. p is the nearer one.
  const CalibrationSeries* p = warmer ? below[0] : above[0];
  const CalibrationSeries* q = warmer ? below[1] : above[1];
  // The flags are set before the series are read, so they stay in the status word even when the
  // call then fails.
  if (status != nullptr) {
    *status |= kReadingExtrapolated | (warmer ? kReadingExtrapolatedWarm : kReadingExtrapolatedCold);
  }
  double hp = 0.0;
  double hq = 0.0;
  if (!SeriesHumidity(p, code, hp)) {
    out = hp;
    return false;
  }
  if (!SeriesHumidity(q, code, hq)) {
    out = hq;
    return false;
  }
  double h = hp;
  if (hp != hq) {
    // With 46% at 30 degrees (p) and 50% at 20 degrees (q), a reading at 40 degrees gives 46 -
    // (-4) * 10 / (-10) = 42%.
    h = hp - (hp - hq) * (celsius - p->temperature) / (q->temperature - p->temperature);
  }
  // The straight line can leave the percent scale, so it is limited here. The top and bottom flags
  // come only from this step: an interpolated 0 or 100 sets neither.
  if (h < 0.0) {
    out = 0.0;
    if (status != nullptr) *status |= kReadingAtBottom;
  } else if (h > 100.0) {
    out = 100.0;
    if (status != nullptr) *status |= kReadingAtTop;
  } else {
    out = RoundHumidity(h);
  }
  return true;
}

bool CTableChannel::RawToValue(uint16_t* status, double& out, uint32_t raw,
                               const ChannelArgs& args) const {
  // The reference temperature is already in Celsius, so only a temperature given by the caller is
  // converted.
  double celsius = ChannelReferenceTemperature();
  if (args.temperature != nullptr) {
    celsius = *args.temperature;
    ConvertTemperature(celsius, kUnitCelsius, args.temperatureUnit);
  }
  return CodeToHumidity(status, out, FullCode(raw), celsius);
}

bool CTableChannel::BuildDisplayTable(uint8_t* table, int32_t& size, int16_t) const {
  size = kDisplayTableSize;
  if (table == nullptr) return true;
  if (seriesCount_ == 0) return false;
  // The display wants the colder series first.
  const CalibrationSeries* p = &series_[0];
  // With a single series both pointers stay on it, and both halves of the table describe the same
  // temperature.
  const CalibrationSeries* q = &series_[0];
  if (seriesCount_ >= 2) {
    if (series_[0].temperature < series_[1].temperature) {
      p = &series_[0];
      q = &series_[1];
    } else if (seriesCount_ >= 3) {
      p = &series_[1];
      q = &series_[2];
    } else {
      p = &series_[1];
      q = &series_[0];
    }
  }
  for (int i = 0; i < kDisplayTableEntries; ++i) {
    const uint16_t code = static_cast<uint16_t>(i);
    double hp = 0.0;
    double hq = 0.0;
    // The index is used as the full code, without FullCode. A series without points still fills
    // its half: codes from 128 up take the value 101, and the -1 of lower codes is held at 0 by
    // ToByte.
    CodeToHumidity(nullptr, hp, code, p->temperature);
    CodeToHumidity(nullptr, hq, code, q->temperature);
    table[i] = ToByte(std::floor(hp + 0.5));
    const double whole = std::trunc(hq);
    // 47.5 is stored as 2 * 47 + 1 = 95 and 47 as 94. Any fraction counts as a half, so 47.3 would
    // also give 95.
    table[kDisplayTableEntries + i] = ToByte(2.0 * whole + (hq != whole ? 1.0 : 0.0));
  }
  return true;
}

// Returns codes of calibration points only. With the points (100, 60%), (120, 50%) and (140, 40%),
// a value of 55 gives lower = 120 and upper = 100, so lower can be the larger number; a value of
// 50 gives 120 for both.
bool CTableChannel::ValueToRaw(uint16_t& lower, uint16_t& upper, double value, uint16_t, bool,
                               const ChannelArgs& args) const {
  // The negated range test also refuses NaN.
  if (!(value >= 0.0 && value <= 100.0) || seriesCount_ == 0) {
    ReportError(VMAPI_ERR_PARAMETER);
    return false;
  }
  const double celsius =
      args.temperature != nullptr ? *args.temperature : ChannelReferenceTemperature();
  const CalibrationSeries* nearest = &series_[0];
  for (int i = 1; i < seriesCount_; ++i) {
    // On a tie the series stored earlier wins, because only a strictly smaller distance replaces
    // it.
    if (std::fabs(series_[i].temperature - celsius) < std::fabs(nearest->temperature - celsius)) {
      nearest = &series_[i];
    }
  }
  // PutKeyedRecord accepts a series with no points, so the nearest one can be empty.
  if (nearest->pointCount == 0) {
    ReportError(VMAPI_ERR_GENERAL);
    return false;
  }
  uint16_t smallestDrier = 0xFFFF;
  uint16_t largestWetter = 0;
  for (int j = 0; j < nearest->pointCount; ++j) {
    const CalibrationSeries::Point& p = nearest->points[j];
    if (p.humidity <= value && p.code < smallestDrier) smallestDrier = p.code;
    if (p.humidity >= value && p.code > largestWetter) largestWetter = p.code;
  }
  lower = smallestDrier;
  upper = largestWetter;
  return true;
}

bool CTableChannel::GetFullRange(double& low, double& high, const ChannelArgs&) const {
  low = 0.0;
  high = 100.0;
  return true;
}

bool CTableChannel::GetRange(double& low, double& high, const ChannelArgs& args) const {
  return GetFullRange(low, high, args);
}

bool CTableChannel::GetLimits(double& low, double& high, const ChannelArgs& args) const {
  return GetFullRange(low, high, args);
}

std::string CTableChannel::GetSensorText() const { return {}; }

uint16_t CTableChannel::GetKind() const { return kChannelHumidity; }

// With percent as the one supported unit, SetDisplayUnit cannot move the channel off the unit its
// constructor set.
bool CTableChannel::IsUnitSupported(uint16_t unit) const { return unit == kUnitPercentRh; }

// The array reference fixes the buffer at 28 bytes at compile time, so no length has to be passed
// or checked.
void CTableChannel::GetCalibrationRecord(uint8_t (&out)[kCalibrationRecordSize]) const {
  std::memcpy(out, calibrationRecord_, kCalibrationRecordSize);
}

void CTableChannel::SetCalibrationRecord(const uint8_t (&in)[kCalibrationRecordSize]) {
  std::memcpy(calibrationRecord_, in, kCalibrationRecordSize);
}
