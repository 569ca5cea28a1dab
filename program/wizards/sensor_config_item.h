// What the sensor configuration wizard and its pages work on: the listed sensors, each a
// copy of its logger's sensor record, and the copies of the loggers' display records that
// the display pages change. Pages only ever change these copies; the wizard hands them
// back when it ends with OK.
#pragma once

#include <cstdint>
#include <vector>

#include "program/document/sensor_record.h"
#include "program/document/sensor_units.h"

class CLogger;

// One listed sensor: its logger, its number there and the copy the pages edit.
struct SENSOR_CONFIG_ITEM {
  CLogger* logger = nullptr;
  uint16_t sensor = 0;
  SENSOR_RECORD record;
};
using SENSOR_CONFIG_LIST = std::vector<SENSOR_CONFIG_ITEM*>;

// A logger's display record as the display pages see and change it.
struct SENSOR_DISPLAY_COPY {
  CLogger* logger = nullptr;
  DISPLAY_INFO display{};
};

// The display record's words the pages use.
namespace sensor_display {
inline constexpr uint16_t kStateShowsSensor = 0x0001;  // state word: the display shows a sensor
inline constexpr uint16_t kStateInfoTime = 0x0010;     // state word: the logger takes an information time
inline constexpr uint16_t kCapSecondKind = 0x0010;     // capabilities of the second kind of display
uint16_t State(const DISPLAY_INFO& d);
void SetState(DISPLAY_INFO& d, uint16_t state);
uint16_t Capabilities(const DISPLAY_INFO& d);
uint16_t UnitMask(const DISPLAY_INFO& d);
// Information times in seconds: 0 current, 1 smallest, 2 largest.
uint16_t InfoTime(const DISPLAY_INFO& d, int which);
void SetInfoTime(DISPLAY_INFO& d, uint16_t seconds);
}  // namespace sensor_display

// Logger facts the pages ask: bit 0 of the capability flags (alarm settings), bit 1 (a
// display), the logger's maximum bits per reading, its memory in bytes.
bool LoggerHasAlarms(const CLogger* logger);
bool LoggerHasDisplay(const CLogger* logger);
uint16_t LoggerMaxBits(const CLogger* logger);
uint32_t LoggerMemorySize(const CLogger* logger);

// The page data: the wizard's settings word and its list (both may be null).
struct SENSOR_WIZ_DATA {
  uint16_t* settings = nullptr;
  SENSOR_CONFIG_LIST* items = nullptr;
  std::vector<SENSOR_DISPLAY_COPY>* displays = nullptr;

  const SENSOR_CONFIG_LIST& List() const;
  // The display copy of an item's logger; null when it has none.
  DISPLAY_INFO* DisplayOf(const CLogger* logger) const;
};

// Bits of the settings word.
inline constexpr uint16_t kSensorWizFixedRangeAdapter = 0x0001;
inline constexpr uint16_t kSensorWizChanged = 0x0002;
inline constexpr uint16_t kSensorWizMultibitInline = 0x0004;

// Unit block flags.
inline constexpr uint16_t kBlockHasSpec = 0x01;
inline constexpr uint16_t kBlockUnitsEditable = 0x02;
inline constexpr uint16_t kBlockMultibit = 0x04;
inline constexpr uint16_t kBlockRangeEditable = 0x10;
inline constexpr uint16_t kBlockDisplaySymbol = 0x20;

// ChannelFlags bits the pages use.
inline constexpr uint16_t kChannelInterfaceMode = 0x0400;
inline constexpr uint16_t kChannelCalibrationDate = 0x0800;

// The units text of a record: its unit string, or UnitsText without one.
std::string SensorUnitsText(const SENSOR_RECORD& record);
