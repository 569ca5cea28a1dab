// Loggers made in memory for the graph tests, the gallery and the benchmark: a sensor
// record with its unit block per channel and the readings as the library delivers them.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "program/document/brenic_doc.h"
#include "program/document/logger.h"
#include "program/binding/sys_time.h"

namespace graphtest {

struct SensorSpec {
  uint16_t type = kSensorTemperature;
  uint16_t unitCode = 1;  // Celsius
  double scaleLow = -20.0;
  double scaleHigh = 80.0;
  double specLow = 2.0;
  double specHigh = 8.0;
  int16_t decimals = 1;
  uint16_t plotId = 16;
  std::string name = "Air";
  std::string units;  // UnitsText (analogue sensors)
  std::vector<double> values;
  // Status per reading (absent 0xC000, dew point 0x80, marked 0x100); 0 when shorter.
  std::vector<uint16_t> status;
};

struct LoggerSpec {
  uint32_t productType = 13;
  uint32_t interval = 60;
  plat::SYSTEMTIME first{2024, 2, 4, 1, 8, 0, 0, 0};
  std::string description = "Cold room";
  std::string serial = "S100";
  std::vector<SensorSpec> sensors;
  bool stampTimes = true;  // each reading's own time (the graph does not need it)
};

// A humidity sensor in %RH over 0 to 100.
inline SensorSpec HumiditySensor() {
  SensorSpec sensor;
  sensor.name = "Humidity";
  sensor.type = kSensorHumidity;
  sensor.unitCode = 4;
  sensor.scaleLow = 0;
  sensor.scaleHigh = 100;
  return sensor;
}

// A logger with times stored in local time (no zone shift), every sensor enabled.
inline CLogger* MakeLogger(const LoggerSpec& spec) {
  auto* logger = new CLogger();
  LOGGER_INFO info = logger->Info();
  info.size = GENERAL_INFO_SIZE;
  info.productType = spec.productType;
  info.flags = CLogger::kStatusTimesLocal;
  info.channelCount = static_cast<uint16_t>(spec.sensors.size());
  std::strncpy(info.description, spec.description.c_str(), sizeof info.description - 1);
  std::strncpy(info.serial, spec.serial.c_str(), sizeof info.serial - 1);
  VERSION_INFO version = logger->Version();
  version.productType = spec.productType;
  uint32_t count = 0;
  for (const SensorSpec& s : spec.sensors) count = std::max<uint32_t>(count, static_cast<uint32_t>(s.values.size()));
  READINGS_INFO readings = logger->Readings();
  readings.readingCount = count;
  readings.interval = spec.interval;
  readings.firstReadingTime = spec.first;
  readings.channelMask = (1u << spec.sensors.size()) - 1;
  logger->TakeRecords(&info, &version, nullptr, &readings);
  auto* channels = new CHANNEL_DATA[spec.sensors.empty() ? 1 : spec.sensors.size()];
  for (size_t i = 0; i < spec.sensors.size(); ++i) {
    const SensorSpec& s = spec.sensors[i];
    SENSOR_RECORD r;
    r.Init();
    r.SupportedTypes = s.type;
    r.SensorType = s.type;
    r.ChannelFlags = 1;
    r.Decimals = s.decimals;
    r.plotId = s.plotId;
    std::strncpy(r.Description, s.name.c_str(), sizeof r.Description - 1);
    std::strncpy(r.UnitsText, s.units.c_str(), sizeof r.UnitsText - 1);
    SENSOR_UNIT_BLOCK* block = r.UnitBlock();
    block->UnitCode = s.unitCode;
    block->ScaleLow = block->RangeLow = s.scaleLow;
    block->ScaleHigh = block->RangeHigh = s.scaleHigh;
    block->SpecLow = s.specLow;
    block->SpecHigh = s.specHigh;
    r.SetUnitTextId();
    logger->TakeSensor(static_cast<int>(i), r);
    CHANNEL_DATA& data = channels[i];
    data = CHANNEL_DATA{};
    data.size = READINGS_REQUEST_KIND2_SIZE64;
    data.unit = s.unitCode;
    data.count = count;
    data.firstTime = spec.first;
    auto* entries = static_cast<READING_ENTRY*>(std::calloc(count == 0 ? 1 : count, sizeof(READING_ENTRY)));
    for (uint32_t j = 0; j < count; ++j) {
      entries[j].value = j < s.values.size() ? s.values[j] : 0.0;
      entries[j].status = j < s.status.size() ? s.status[j] : 0;
      if (!spec.stampTimes) continue;
      CSysTime t(spec.first);
      t.AddSeconds(static_cast<int>(j * spec.interval));
      entries[j].time = t;
    }
    data.entries = entries;
  }
  logger->TakeReadings(channels);
  return logger;
}

inline void AddLogger(CBrenicDoc& doc, CLogger* logger, int32_t offset = 0) {
  SELECTION_ENTRY entry;
  entry.logger = logger;
  entry.channelMask = -1;
  entry.offset = offset;
  doc.SelectLogger(entry, true);
}

inline std::vector<double> Ramp(size_t n, double from, double step) {
  std::vector<double> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = from + step * static_cast<double>(i);
  return v;
}

// A logger of `sensors` temperature sensors named "<prefix> 01" up, each with its own
// ramp of 50 readings every minute.
inline LoggerSpec ManySensorLogger(int sensors, const std::string& prefix, const std::string& serial) {
  LoggerSpec spec;
  spec.serial = serial;
  spec.description = "Store " + serial;
  for (int i = 0; i < sensors; ++i) {
    SensorSpec sensor;
    char name[32];
    std::snprintf(name, sizeof name, "%s %02d", prefix.c_str(), i + 1);
    sensor.name = name;
    sensor.plotId = static_cast<uint16_t>(16 + i % 4);
    sensor.values = Ramp(50, 2.0 + i, 0.1);
    spec.sensors.push_back(sensor);
  }
  return spec;
}

}  // namespace graphtest
