// A logger made in memory with chosen readings: what the report tests and the report
// benchmark show in their views.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "program/document/logger.h"

namespace reporttest {

// One sensor's trip: its values (NaN: absent) and its limits.
struct SensorTrip {
  std::vector<double> values;
  double specLow = 2.0;
  double specHigh = 8.0;
  double increment = 0.5;
  double workingLow = -20.0;
  double workingHigh = 50.0;
  int decimals = 1;
  uint16_t type = 0x08;  // temperature
  const char* description = "Probe";
};

// A logger of `sensors` readings every `interval` seconds from `first`.
inline CLogger* MakeTripLogger(const CSysTime& first, uint32_t interval, const std::vector<SensorTrip>& sensors,
                               const char* serial = "A100", uint32_t productType = 13) {
  auto* logger = new CLogger();
  LOGGER_INFO info = logger->Info();
  info.productType = productType;
  info.channelCount = static_cast<uint16_t>(sensors.size());
  info.flags = CLogger::kStatusTimesLocal;
  std::strncpy(info.serial, serial, sizeof info.serial - 1);
  uint32_t most = 0;
  for (const SensorTrip& s : sensors) most = std::max<uint32_t>(most, static_cast<uint32_t>(s.values.size()));
  READINGS_INFO readings = logger->Readings();
  readings.firstReadingTime = first;
  readings.interval = interval;
  readings.readingCount = most;
  // The last reading's time follows from the first, the count and the interval.
  logger->TakeRecords(&info, nullptr, nullptr, &readings);
  auto* channels = new CHANNEL_DATA[sensors.size()]();
  for (size_t i = 0; i < sensors.size(); ++i) {
    const SensorTrip& s = sensors[i];
    SENSOR_RECORD r = logger->Sensor(static_cast<int>(i));
    r.SensorType = s.type;
    r.ChannelFlags = 1;
    r.Decimals = static_cast<int16_t>(s.decimals);
    std::strncpy(r.Description, s.description, sizeof r.Description - 1);
    SENSOR_UNIT_BLOCK* block = r.UnitBlock();
    block->UnitCode = s.type == 0x02 ? 4 : 1;
    block->SpecLow = s.specLow;
    block->SpecHigh = s.specHigh;
    block->Increment = s.increment;
    block->WorkingLow = s.workingLow;
    block->WorkingHigh = s.workingHigh;
    r.unitId = s.type == 0x02 ? 14023 : 14020;
    logger->TakeSensor(static_cast<int>(i), r);
    CHANNEL_DATA& c = channels[i];
    c.count = static_cast<uint32_t>(s.values.size());
    c.firstTime = first;
    c.unit = block->UnitCode;
    auto* entries = static_cast<READING_ENTRY*>(std::calloc(std::max<size_t>(1, s.values.size()), sizeof(READING_ENTRY)));
    for (size_t k = 0; k < s.values.size(); ++k) {
      entries[k].value = std::isnan(s.values[k]) ? 0.0 : s.values[k];
      entries[k].status = std::isnan(s.values[k]) ? kReadingAbsent : 0;
      CSysTime t = first;
      t.AddSeconds(static_cast<int>(k * interval));
      entries[k].time = t;
    }
    c.entries = entries;
  }
  logger->TakeReadings(channels);
  return logger;
}

// The logger as a download leaves it: its version record names its product type, so that
// it describes its trip in a sentence ("Logger was started ...") as a downloaded one does.
inline CLogger* AsDownloaded(CLogger* logger) {
  VERSION_INFO version = logger->Version();
  version.productType = logger->ProductType();
  version.firmwareMajor = 1;
  version.firmwareMinor = 2;
  logger->TakeRecords(nullptr, &version);
  return logger;
}

}  // namespace reporttest
