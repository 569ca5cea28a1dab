/*
 * Gives the sensor pages access to the words of a logger's display record by byte offset, and to a
 * few facts about the logger itself. The logger queries and lookups accept null and answer with
 * false, 0, null or an empty list, so pages need no checks of their own.
 */
#include "program/wizards/sensor_config_item.h"

#include <cstring>

#include "program/document/logger.h"

namespace {

// Offsets of the display record's words.
constexpr size_t kState = 4;
constexpr size_t kCaps = 6;
constexpr size_t kUnits = 8;
constexpr size_t kTimes = 100;

// Copies the bytes, so the offset needs no alignment; it must leave room for two bytes inside the
// record.
uint16_t ReadU16(const DISPLAY_INFO& d, size_t at) {
  uint16_t v = 0;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(&d) + at, sizeof v);
  return v;
}

void WriteU16(DISPLAY_INFO& d, size_t at, uint16_t v) { std::memcpy(reinterpret_cast<uint8_t*>(&d) + at, &v, sizeof v); }

}  // namespace

namespace sensor_display {
uint16_t State(const DISPLAY_INFO& d) { return ReadU16(d, kState); }
void SetState(DISPLAY_INFO& d, uint16_t state) { WriteU16(d, kState, state); }
uint16_t Capabilities(const DISPLAY_INFO& d) { return ReadU16(d, kCaps); }
uint16_t UnitMask(const DISPLAY_INFO& d) { return ReadU16(d, kUnits); }
// The three times are adjacent words, so which = 2 reads offset 104. Values outside 0 to 2 read
// other data.
uint16_t InfoTime(const DISPLAY_INFO& d, int which) { return ReadU16(d, kTimes + 2 * static_cast<size_t>(which)); }
void SetInfoTime(DISPLAY_INFO& d, uint16_t seconds) { WriteU16(d, kTimes, seconds); }
}  // namespace sensor_display

bool LoggerHasAlarms(const CLogger* logger) { return logger != nullptr && (logger->CapabilityFlags() & 0x01) != 0; }
bool LoggerHasDisplay(const CLogger* logger) { return logger != nullptr && (logger->CapabilityFlags() & 0x02) != 0; }
uint16_t LoggerMaxBits(const CLogger* logger) { return logger != nullptr ? logger->Info().resolution : 0; }
uint32_t LoggerMemorySize(const CLogger* logger) { return logger != nullptr ? logger->Info().memoryCapacity : 0; }

const SENSOR_CONFIG_LIST& SENSOR_WIZ_DATA::List() const {
  static const SENSOR_CONFIG_LIST empty;
  return items != nullptr ? *items : empty;
}

// The pointer leads into the vector and holds until that vector is resized.
DISPLAY_INFO* SENSOR_WIZ_DATA::DisplayOf(const CLogger* logger) const {
  if (displays == nullptr || logger == nullptr) return nullptr;
  for (SENSOR_DISPLAY_COPY& copy : *displays) {
    if (copy.logger == logger) return &copy.display;
  }
  return nullptr;
}

std::string SensorUnitsText(const SENSOR_RECORD& record) { return record.GetUnitText(true); }
