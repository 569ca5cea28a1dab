// Listed sensors for the sensor configuration pages, written by the test: loggers made in
// memory with the records a device read would deliver, and the list the sensors page
// would hand over.
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "program/document/logger.h"
#include "program/wizards/sensor_config_item.h"
#include "tests/program/document/logger_edit.h"

namespace sensortest {

// A sensor of one type with its unit block: range and scale low-high, specification
// inside, working range = scale.
inline SENSOR_RECORD Sensor(uint16_t type, uint16_t blockFlags, uint16_t unit, double low, double high,
                            const char* units = "") {
  SENSOR_RECORD r;
  r.Init();
  r.SupportedTypes = type;
  r.SensorType = type;
  r.ChannelFlags = 1;
  r.BitsPerSample = 8;
  r.Decimals = 1;
  r.displayDecimals = 1;
  SENSOR_UNIT_BLOCK& b = *r.UnitBlock();
  b.Flags = blockFlags;
  b.UnitCode = unit;
  b.RangeLow = b.ScaleLow = b.WorkingLow = b.SpecLow = b.AlarmLow = low;
  b.RangeHigh = b.ScaleHigh = b.WorkingHigh = b.SpecHigh = b.AlarmHigh = high;
  b.Increment = 1;
  std::strncpy(r.UnitsText, units, sizeof r.UnitsText);
  r.MaxDescriptionLength = 31;
  r.MaxLongDescriptionLength = 47;
  r.MaxUnitsLength = 5;
  r.unitId = -1;
  return r;
}

// Loggers and their listed sensors; the loggers live as long as the list.
class Items {
 public:
  ~Items() {
    for (CLogger* logger : loggers_) {
      if (logger->Release() != 0) logger->CloseWhenUnused();
    }
  }
  // A logger of `type` with `bits` maximum bits per reading, `memory` bytes, capability
  // flags `caps` and `otherBits` taken by sensors not listed.
  CLogger* Logger(uint32_t type, uint16_t bits = 12, uint32_t memory = 32768, uint16_t caps = 0,
                  uint16_t otherBits = 0) {
    auto* logger = new CLogger();
    logger->AddRef();
    doctest::EditInfo(*logger, [&](LOGGER_INFO& info) {
      info.productType = type;
      info.resolution = bits;
      info.memoryCapacity = memory;
      info.productValue = caps;
      info.channelCount = 4;
    });
    logger->SetOtherSensorBits(otherBits);
    loggers_.push_back(logger);
    return logger;
  }
  SENSOR_CONFIG_ITEM& Add(CLogger* logger, uint16_t sensor, const SENSOR_RECORD& record) {
    auto item = std::make_unique<SENSOR_CONFIG_ITEM>();
    item->logger = logger;
    item->sensor = sensor;
    item->record = record;
    if (logger != nullptr) logger->TakeSensor(sensor, record);
    list.push_back(item.get());
    owned_.push_back(std::move(item));
    return *list.back();
  }
  SENSOR_CONFIG_LIST list;

 private:
  std::vector<CLogger*> loggers_;
  std::vector<std::unique_ptr<SENSOR_CONFIG_ITEM>> owned_;
};

}  // namespace sensortest
