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
    item->record.owner = logger;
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

// A display record of the logger's kind: display state and capability words, and its units.
inline DISPLAY_INFO DisplayRecord(uint16_t state, uint16_t caps, uint16_t units) {
  DISPLAY_INFO d{};
  d.size = DISPLAY_INFO_SIZE;
  std::memcpy(reinterpret_cast<uint8_t*>(&d) + 4, &state, 2);
  std::memcpy(reinterpret_cast<uint8_t*>(&d) + 6, &caps, 2);
  std::memcpy(reinterpret_cast<uint8_t*>(&d) + 8, &units, 2);
  const uint16_t times[3] = {4, 2, 10};
  std::memcpy(reinterpret_cast<uint8_t*>(&d) + 100, times, sizeof times);
  return d;
}

// The sensors the configuration pages differ by, as a user meets them. A multibit
// analogue sensor of a type 2 logger with alarms and a display of the first kind:
inline void AnalogueExample(Items& items) {
  CLogger* logger = items.Logger(2, 12, 32768, 0x03, 8);
  logger->TakeDisplay(DisplayRecord(1, 0x05, 3));
  SENSOR_RECORD r = Sensor(kSensorAnalogue,
                           kBlockHasSpec | kBlockUnitsEditable | kBlockMultibit | kBlockRangeEditable | kBlockDisplaySymbol,
                           kUnitCustom, 0, 100, "l/m");
  r.SupportedTypes = kSensorAnalogue | kSensorHumidity | kSensorPulse;
  std::strcpy(r.Description, "Flow in");
  r.Units[0].SpecLow = r.Units[0].AlarmLow = 10;
  r.Units[0].SpecHigh = r.Units[0].AlarmHigh = 90;
  r.AlarmOptions = 0x04 | 0x08 | 0x02 | 0x21 | 0x10;
  r.AlarmFlags = 0x08;
  r.AlarmDelayMax1 = 10;
  r.AlarmDelay1 = 3;
  r.AlarmDelayMax2 = 100;
  r.DisplayFlags = 0x01;
  r.DisplayUnit = kUnitCelsius;
  items.Add(logger, 0, r);
}
// A pulse counter:
inline void PulseExample(Items& items) {
  SENSOR_RECORD p = Sensor(kSensorPulse, kBlockUnitsEditable | kBlockHasSpec, kUnitCustom, 0, 100, "l");
  p.Pulses = 100;
  p.PulseValue = 2.5;
  p.PulsePeriod = 60;
  p.PulsesMax = 1000;
  items.Add(items.Logger(2), 0, p);
}
// Two temperature sensors on a logger with the second kind of display:
inline void TemperatureExample(Items& items) {
  CLogger* logger = items.Logger(10, 10, 32768, 0x03);
  logger->TakeDisplay(DisplayRecord(0x11, 0x6F3, 3));
  SENSOR_RECORD t = Sensor(kSensorTemperature, kBlockHasSpec | kBlockDisplaySymbol, kUnitCelsius, -40, 85);
  t.DisplayFlags = 0x81 | 0x10;
  t.DisplayUnit = kUnitCelsius;
  items.Add(logger, 0, t);
  t.DisplayFlags = 0;
  items.Add(logger, 1, t);
}

}  // namespace sensortest
