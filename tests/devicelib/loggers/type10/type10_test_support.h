// What the tests of the type-10 loggers share: quick comm profiles, a frame and a humidity
// calibration block of the test's own making (with its own Fletcher code), and the
// logger's temperature and humidity worked out in the test from the thermistor table and
// the calibration points.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <vector>

#include "devicelib/channels/thermistor_tables.h"
#include "devicelib/context/comm_profile.h"
#include "platform/systemtime.h"
#include "tests/devicelib/support/quick_profile.h"
#include "tests/devices/type10_logger.h"
#include "vmapi.h"

namespace type10test {

using Bytes = std::vector<uint8_t>;

// Quick timing on a product type's profile, with a few retries.
inline COMM_PROFILE QuickProfile(uint16_t productType, uint16_t retries = 3) {
  return testsupport::QuickProfile(productType, retries, 300, 60);
}

// Fletcher-16 check bytes, written here apart from the library's and the simulator's.
inline Bytes Fletcher(const Bytes& data) {
  uint32_t a = 0;
  uint32_t b = 0;
  for (uint8_t x : data) {
    a = (a + x) % 255;
    b = (b + a) % 255;
  }
  const uint32_t c0 = 255 - (a + b) % 255;
  const uint32_t c1 = 255 - (a + c0) % 255;
  return {static_cast<uint8_t>(c0), static_cast<uint8_t>(c1)};
}

// A frame as the logger sees it: 82 00, the payload, the check bytes.
inline Bytes Frame(const Bytes& payload) {
  Bytes f = {0x82, 0x00};
  f.insert(f.end(), payload.begin(), payload.end());
  const Bytes check = Fletcher(f);
  f.insert(f.end(), check.begin(), check.end());
  return f;
}

// One calibration series: a raw temperature code and eleven raw humidity codes for 100,
// 90 ... 0 %RH (rising codes: drier air).
struct Series {
  uint16_t temperatureCode;
  uint16_t codes[11];
};

// The calibration block: format 1, length, BCD date, series count, the temperature codes,
// the humidity codes, and the check bytes in the last two of `length` bytes (128 bytes in
// all, the rest zero). With `spoil` the check value is wrong.
inline Bytes CalibrationBlock(const std::vector<Series>& series, uint8_t length, uint8_t day,
                              uint8_t month, uint8_t year, bool spoil = false,
                              int seriesCount = -1) {
  Bytes b(128, 0);
  auto bcd = [](uint8_t v) { return static_cast<uint8_t>((v / 10) << 4 | (v % 10)); };
  b[0] = 1;
  b[1] = length;
  b[2] = bcd(day);
  b[3] = bcd(month);
  b[4] = bcd(year);
  b[5] = static_cast<uint8_t>(seriesCount >= 0 ? seriesCount : static_cast<int>(series.size()));
  for (size_t s = 0; s < series.size(); ++s) {
    b[6 + 2 * s] = static_cast<uint8_t>(series[s].temperatureCode >> 8);
    b[7 + 2 * s] = static_cast<uint8_t>(series[s].temperatureCode);
    for (size_t k = 0; k < 11; ++k) {
      const size_t at = 16 + 22 * s + 2 * k;
      if (at + 1 < b.size()) {
        b[at] = static_cast<uint8_t>(series[s].codes[k] >> 8);
        b[at + 1] = static_cast<uint8_t>(series[s].codes[k]);
      }
    }
  }
  if (length >= 2 && length <= 128) {
    const Bytes check = Fletcher(Bytes(b.begin(), b.begin() + length - 2));
    b[length - 2] = static_cast<uint8_t>(check[0] ^ (spoil ? 0x55 : 0));
    b[length - 1] = check[1];
  }
  return b;
}

// The seconds from 2000 to a time (its milliseconds left out).
inline int64_t SecondsOf(const SYSTEMTIME& t) {
  return simdev::Type10Logger::SecondsSince2000(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                                                t.wSecond);
}

// Where the tests put the humidity calibration block: on a chip that the smallest chips
// still reach, apart from the rings the tests log.
inline constexpr uint16_t kCalibrationAddress = 16000;
// The one calibration series most tests use.
inline constexpr Series kSeries = {400, {1000, 1200, 1400, 1600, 1800, 2000, 2200, 2400, 2600, 2800, 3000}};

// A logger with channel 0 (sensor 9) and, on channel `humidity` (1 or 2), a humidity sensor
// whose calibration block lies at kCalibrationAddress; channel 3 - humidity a second
// temperature sensor when `three`.
inline simdev::Type10Config HumidityConfig(int humidity, bool three) {
  simdev::Type10Config c;
  c.fitted = static_cast<uint8_t>(0x01 | (1 << humidity) | (three ? 0x06 : 0));
  c.enable = static_cast<uint8_t>(0x04 | (humidity == 1 ? 0x02 : 0x08) | (three ? 0x0A : 0));
  c.sensor[humidity] = 240;
  if (three) c.sensor[3 - humidity] = 0;  // sensor 0: the second table of the bank
  c.calibrationAddress[humidity] = kCalibrationAddress;
  return c;
}

// The memory of a configuration with the calibration block (if any) in its place.
inline std::vector<uint8_t> MemoryWith(const simdev::Type10Config& c, const Bytes& calibration) {
  std::vector<uint8_t> m = simdev::Type10Logger::MakeMemory(c);
  if (!calibration.empty()) {
    std::copy(calibration.begin(), calibration.end(), m.begin() + kCalibrationAddress);
  }
  return m;
}

// The temperature of a raw code of the logger's sensor code 9 (the first table of the
// bank) at a resolution of `bits`: the code scaled to 16 bits, then a straight line
// between the two table entries around it, rounded to a tenth.
inline double Celsius(uint32_t code, uint32_t bits) {
  const uint32_t max = (1u << bits) - 1 - (1u << (bits - 8));
  const double scaled = std::trunc(static_cast<double>(code) / max * 65535.0 + 0.5);
  const int64_t p = static_cast<int64_t>(std::clamp(scaled, 0.0, 65535.0));
  const int64_t s = p / 257;
  const double a = kThermistorTables[0][std::min<int64_t>(s, 254)] / 10.0;
  const double b = kThermistorTables[0][std::min<int64_t>(s + 1, 255)] / 10.0;
  return std::round((a + (b - a) * static_cast<double>(p - 257 * s) / 257.0) * 10.0) / 10.0;
}

// The humidity of a raw code in one series (the warmest series stands for every warmer
// temperature): between two points a straight line, rounded to a tenth.
inline double Humidity(const Series& s, uint16_t code) {
  // Points from 0 %RH (the highest code) to 100 %RH.
  for (int k = 0; k < 11; ++k) {
    if (s.codes[k] == code) return 100.0 - 10.0 * k;
  }
  for (int k = 0; k + 1 < 11; ++k) {
    const uint16_t c1 = s.codes[k];
    const uint16_t c2 = s.codes[k + 1];
    if (c1 < code && code < c2) {
      const double h1 = 100.0 - 10.0 * k;
      const double h2 = h1 - 10.0;
      return std::round((h1 - (code - c1) * (h1 - h2) / (c2 - c1)) * 10.0) / 10.0;
    }
  }
  return code < s.codes[0] ? 100.0 : 0.0;
}

}  // namespace type10test
