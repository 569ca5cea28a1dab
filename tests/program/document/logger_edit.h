// Loggers made in memory: a record of the logger copied, changed by the test and taken
// back, as a device read would have delivered it.
#pragma once

#include <cstdlib>
#include <cstring>

#include "program/document/logger.h"

namespace doctest {

template <typename F>
void EditInfo(CLogger& logger, F change) {
  LOGGER_INFO record = logger.Info();
  change(record);
  logger.TakeRecords(&record, nullptr);
}

template <typename F>
void EditVersion(CLogger& logger, F change) {
  VERSION_INFO record = logger.Version();
  change(record);
  logger.TakeRecords(nullptr, &record);
}

template <typename F>
void EditTrip(CLogger& logger, F change) {
  TRIP_INFO record = logger.Trip();
  change(record);
  logger.TakeRecords(nullptr, nullptr, &record);
}

template <typename F>
void EditReadings(CLogger& logger, F change) {
  READINGS_INFO record = logger.Readings();
  change(record);
  logger.TakeRecords(nullptr, nullptr, nullptr, &record);
}

template <typename F>
void EditSensor(CLogger& logger, int sensor, F change) {
  SENSOR_RECORD record = logger.Sensor(sensor);
  change(record);
  logger.TakeSensor(sensor, record);
}

// The product type's extended record (of the library's size) for the logger.
inline void GiveExtended(CLogger& logger) {
  void* extended = nullptr;
  CBrenic::AllocInfoRecord(&extended, logger.ProductType());
  logger.TakeExtended(static_cast<EXTENDED_INFO*>(extended));
}

// `size` bytes into the logger's extended record at `offset`.
inline void PutExtended(CLogger& logger, size_t offset, const void* bytes, size_t size) {
  const EXTENDED_INFO* old = logger.Extended();
  if (old == nullptr || offset + size > old->size) return;
  auto* copy = static_cast<EXTENDED_INFO*>(std::malloc(old->size));
  std::memcpy(copy, old, old->size);
  std::memcpy(reinterpret_cast<uint8_t*>(copy) + offset, bytes, size);
  logger.TakeExtended(copy);
}

// A logger of product type 13 whose trip of `count` readings, `interval` seconds apart,
// began at `first` (local time); the caller holds one reference.
inline CLogger* TripLogger(const CSysTime& first, uint32_t interval, uint32_t count) {
  auto* logger = new CLogger();
  logger->AddRef();
  EditInfo(*logger, [](LOGGER_INFO& info) {
    info.productType = 13;
    info.flags = CLogger::kStatusTimesLocal;
  });
  EditReadings(*logger, [&](READINGS_INFO& readings) {
    readings.firstReadingTime = first;
    readings.interval = interval;
    readings.readingCount = count;
  });
  return logger;
}

}  // namespace doctest
