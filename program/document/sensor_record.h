// SENSOR_RECORD: one sensor of a logger as the program keeps it. Its first 1,876 bytes are
// the communications library's channel record, copied verbatim, with the names the program
// uses for its fields; the program's own fields follow. A record knows its unit block (the
// one numbered by the highest bit of its sensor type), its default name, its unit symbol,
// the decimals its values are shown with and the range texts of reports and pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "devicelib/include/vmapi_records.h"
#include "platform/systemtime.h"

class CLogger;

// Sensor types (bits of SupportedTypes and SensorType).
inline constexpr uint16_t kSensorAnalogue = 0x01;
inline constexpr uint16_t kSensorHumidity = 0x02;
inline constexpr uint16_t kSensorPulse = 0x04;
inline constexpr uint16_t kSensorTemperature = 0x08;
inline constexpr uint16_t kSensorThermocouple = 0x10;

#pragma pack(push, 2)
// One unit block: the sensor's limits in one unit (108 bytes).
struct SENSOR_UNIT_BLOCK {
  uint16_t Flags;       // bit 0: the specification limits apply
  uint16_t UnitCode;    // 1 C, 2 F, 4 %RH, 8 K, 0x8000 custom text
  double AlarmLow;      // copies of the alarm limits
  double AlarmHigh;
  double SpecLow;
  double SpecHigh;
  double Increment;     // a difference
  double RangeLow;      // the sensor's measuring range
  double RangeHigh;
  double ScaleLow;
  double ScaleHigh;
  double WorkingLow;
  double WorkingHigh;
  double Extra92;       // two further temperatures, converted with the others
  double Extra100;
};

// The library's channel record under the program's names (1,876 bytes).
struct SENSOR_CHANNEL {
  uint32_t size;
  uint16_t SupportedTypes;
  uint16_t SensorType;
  uint16_t ChannelFlags;    // bit 0 enabled; bits 2-9 position code; bit 10 interface mode;
                            // bit 11 calibration date present
  uint16_t ProductValue10;  // the sensor code, or the display unit (see CurveCode)
  uint16_t LocationsSupported;
  uint16_t Location;        // 1 internal, 2 external
  int16_t Decimals;
  uint16_t BitsPerSample;
  uint16_t FirstValidReading;
  uint16_t DisplayFlags;
  uint16_t AlarmOptions;
  uint16_t AlarmFlags;      // bit 2 below the lower limit, bit 3 above the upper limit
  uint16_t AlarmDelayMax1;  // most consecutive out-of-specification readings before an alarm
  uint16_t AlarmDelay1;     // consecutive readings that raise it (0: not used)
  uint16_t AlarmDelayMax2;  // most readings out of specification in all
  uint16_t AlarmDelay2;     // readings in all that raise it (0: not used)
  uint16_t PulseTemplate;
  uint32_t Pulses;
  uint32_t PulsesMax;
  uint32_t PulsePeriodMax;
  uint32_t ProductValue50;  // type 2: a thermistor's sensor code (see CurveCode)
  uint32_t PulsePeriod;
  double PulseValue;
  SENSOR_UNIT_BLOCK Units[16];
  uint16_t DisplayUnit;
  uint16_t MaxShortTextLength;
  uint16_t MaxDescriptionLength;      // longest description
  uint16_t MaxLongDescriptionLength;  // the same where the logger keeps long descriptions
  uint16_t MaxUnitsLength;            // longest UnitsText
  char Description[32];  // a long description runs on over the next two fields
  char ShortText[8];
  char SensorCode[8];
  char UnitsText[8];
  SYSTEMTIME CalibrationDate;
};
#pragma pack(pop)

static_assert(sizeof(SENSOR_UNIT_BLOCK) == MEASUREMENT_BLOCK_SIZE);
static_assert(offsetof(SENSOR_UNIT_BLOCK, SpecLow) == 20);
static_assert(offsetof(SENSOR_UNIT_BLOCK, Increment) == 36);
static_assert(offsetof(SENSOR_UNIT_BLOCK, RangeLow) == 44);
static_assert(offsetof(SENSOR_UNIT_BLOCK, ScaleLow) == 60);
static_assert(offsetof(SENSOR_UNIT_BLOCK, WorkingLow) == 76);
static_assert(offsetof(SENSOR_UNIT_BLOCK, Extra92) == 92);
static_assert(sizeof(SENSOR_CHANNEL) == CHANNEL_RECORD_SIZE);
static_assert(offsetof(SENSOR_CHANNEL, SensorType) == 6);
static_assert(offsetof(SENSOR_CHANNEL, ChannelFlags) == 8);
static_assert(offsetof(SENSOR_CHANNEL, Location) == 14);
static_assert(offsetof(SENSOR_CHANNEL, Decimals) == 16);
static_assert(offsetof(SENSOR_CHANNEL, BitsPerSample) == 18);
static_assert(offsetof(SENSOR_CHANNEL, ProductValue10) == 10);
static_assert(offsetof(SENSOR_CHANNEL, ProductValue50) == 50);
static_assert(offsetof(SENSOR_CHANNEL, DisplayFlags) == 22);
static_assert(offsetof(SENSOR_CHANNEL, AlarmOptions) == 24);
static_assert(offsetof(SENSOR_CHANNEL, AlarmFlags) == 26);
static_assert(offsetof(SENSOR_CHANNEL, AlarmDelayMax1) == 28);
static_assert(offsetof(SENSOR_CHANNEL, AlarmDelay2) == 34);
static_assert(offsetof(SENSOR_CHANNEL, PulsesMax) == 42);
static_assert(offsetof(SENSOR_CHANNEL, Pulses) == 38);
static_assert(offsetof(SENSOR_CHANNEL, PulsePeriod) == 54);
static_assert(offsetof(SENSOR_CHANNEL, PulseValue) == 58);
static_assert(offsetof(SENSOR_CHANNEL, Units) == 66);
static_assert(offsetof(SENSOR_CHANNEL, DisplayUnit) == 1794);
static_assert(offsetof(SENSOR_CHANNEL, MaxDescriptionLength) == 1798);
static_assert(offsetof(SENSOR_CHANNEL, MaxUnitsLength) == 1802);
static_assert(offsetof(SENSOR_CHANNEL, Description) == 1804);
static_assert(offsetof(SENSOR_CHANNEL, UnitsText) == 1852);
static_assert(offsetof(SENSOR_CHANNEL, CalibrationDate) == 1860);
// The bytes a description may fill, its terminating zero included: up to UnitsText.
inline constexpr size_t kSensorDescriptionField = offsetof(SENSOR_CHANNEL, UnitsText) - offsetof(SENSOR_CHANNEL, Description);
static_assert(kSensorDescriptionField == 48);

struct SENSOR_RECORD : SENSOR_CHANNEL {
  static constexpr uint32_t kSize = 1968;
  static constexpr uint16_t kAirPartner = 0x0004;  // flags: air temperature of a humidity sensor
  static constexpr uint16_t kAdapterFitted = 0x0002;

  CLogger* owner = nullptr;
  int32_t displayDecimals = 0;
  uint32_t MaxSignificantDigits = 5;
  double remainingShelfLife = 0.0;  // days
  uint32_t freezingCount = 0;
  // Over the analysis window (CLogger::ComputeStatistics): the intervals, two neighbouring
  // readings, whose mean lies below or above the specification or the product's ideal range.
  uint32_t belowSpecIntervals = 0;
  uint32_t aboveSpecIntervals = 0;
  uint32_t belowProductIntervals = 0;
  uint32_t aboveProductIntervals = 0;
  // Over the same window: the time out of specification, below and above it, by the rule of
  // vmapi_out_of_spec.h (at most 2^32 - 1 seconds).
  uint32_t belowSpecSeconds = 0;
  uint32_t aboveSpecSeconds = 0;
  uint16_t flags = 0;
  double adapterHigh = 0.0;
  double adapterLow = 0.0;
  uint32_t adapterUnit = 0;
  uint16_t displayUnitAsRead = 0;
  uint32_t reserved = 0;
  uint32_t nameId = 0;   // string of the default name, 0 = none
  int32_t unitId = -1;   // string of the unit symbol, -1: UnitsText is the symbol
  uint16_t plotId = 0;   // "PlotSensor<n>" of the plot settings

  // Clears the record: size 1876, five significant digits, unit id -1.
  void Init();
  // Copies channel record `index` of the library's buffer (16 records of 1,876 bytes)
  // and derives the program's fields; `owner` gives the product type.
  void InitFromChannel(CLogger* owner, const CHANNEL_RECORD* channels, int index);
  // The default name by the owner's product type and the neighbouring records.
  void AssignDefaultName(const CHANNEL_RECORD* channels, int index);
  void SetUnitTextId();
  void UpdateValueWidth();

  // The selected unit block number, or -1 without a sensor type (or one of 16 or above).
  int GetUnitIndex() const;
  const SENSOR_UNIT_BLOCK* UnitBlock() const;
  SENSOR_UNIT_BLOCK* UnitBlock();
  bool IsEnabled() const { return (ChannelFlags & 1) != 0; }
  bool IsTemperature() const { return (SensorType & (kSensorTemperature | kSensorThermocouple)) != 0; }
  // The sensor code that names a temperature sensor's characterisation curve, from the
  // field the owner's product type keeps it in.
  uint16_t CurveCode() const;

  // The unit symbol: string `unitId` of the display or print language, else UnitsText.
  std::string GetUnitText(bool display) const;
  // "<low> to <high> <unit>" of the measuring range, the specification limits and the
  // working range (always trimmed); empty without a unit block.
  std::string FormatSensorRange(bool trimZeros, bool display) const;
  std::string FormatSpecLimits(bool trimZeros, bool display) const;
  std::string FormatWorkingRange(bool display) const;

 private:
  std::string FormatLimits(double low, double high, bool trimZeros, bool display) const;
};

// The library's channel record of position `index` in a buffer of 1,876-byte records.
const SENSOR_CHANNEL* ChannelAt(const CHANNEL_RECORD* channels, int index);
// Writes `record`'s channel part as record `index` of a library buffer, sized as the library
// walks it (1,876 bytes): the program's own record is larger and says so in its size field.
void StoreChannel(const SENSOR_CHANNEL& record, CHANNEL_RECORD* channels, int index);
