// What the library knows of the loggers of product type 3, in one place: the three memory
// layouts the firmware minor chooses (a short header of 48 bytes or a long one of 52 in a
// 2,048-byte memory, the readings behind it one byte each), the parameters of the header,
// and the capability codes only this type answers. The frames, the clock and the password
// are the family's (family134/family134.h).
//
// Numbers of two or more bytes in the logger's memory are big-endian, except the 12-bit
// third value of the long header.
#pragma once

#include <cstddef>
#include <cstdint>

#include "devicelib/loggers/family134/family134.h"
#include "devicelib/product/capabilities.h"
#include "vmapi_records.h"

namespace type3 {

inline constexpr uint32_t kProductType = 3;
inline constexpr uint16_t kMajor = family134::kType3Major;
inline constexpr uint16_t kMinorMost = 2;

// ---- memory map ----
inline constexpr uint32_t kMemorySize = 2048;
using family134::kKeyCommands;
using family134::kKeyHeader;
using family134::kKeyReadings;

// The layouts by firmware minor: header length, readings area size and end.
struct Layout {
  bool longHeader;
  uint32_t headerBytes;
  uint32_t areaBytes;
};
inline constexpr Layout kLayouts[] = {
    {false, 48, 2000},  // minor 0: readings 48 to 2,047
    {true, 52, 1988},   // minor 1: readings 52 to 2,039
    {true, 52, 1996},   // minor 2: readings 52 to 2,047
};

// Writes carry up to 9 bytes within a 16-byte page.
inline constexpr uint32_t kWritePage = 16;
inline constexpr uint32_t kWriteMost = 9;

// The restart reply's wait and the interval are the header logger's (family134.h).
using family134::kIntervalMinutesMax;
using family134::kIntervalStepSeconds;
using family134::kRestartReplyMs;

// The hardware version from which the short header keeps its serial number at 44-47 and
// the tail of its description in bytes 3 to 0, and the one a trip number asks for.
inline constexpr uint16_t kHardwareMoved = 1;
inline constexpr uint16_t kHardwareTrip = 2;
inline constexpr uint16_t kHardwareMost = 2;

// ---- parameters ----
enum Param : uint32_t {
  kParamAlarmBit0 = 0,       // bit: channel record flag kFlagAlarm10
  kParamCount2 = 1,          // nibble: the second alarm count - 1 (long header)
  kParamCount1 = 2,          // nibble: the first alarm count - 1
  kParamCount1Used = 3,      // bit (long header)
  kParamCount2Used = 4,      // bit (long header)
  kParamAlarmBit5 = 5,       // bit: channel record flag kFlagAlarm02
  kParamThreshold2 = 6,      // raw code
  kParamAlarmBit7 = 7,       // bit: channel record flag kFlagAlarm04
  kParamThreshold1 = 8,      // raw code
  kParamAlarmBit9 = 9,       // bit: channel record flag kFlagAlarm08
  kParamHeader = 10,
  kParamSensorCode = 11,     // nibble: low channel 0, high channel 1
  kParamBytesStored = 12,    // u16
  kParamTrip = 13,           // u16
  kParamProtect2 = 14,       // bit: the second password protection flag
  kParamDescription = 15,
  kParamNoLocation16 = 16,
  kParamYearOffset = 17,
  kParamLatestReading = 18,  // minutes since the clock's base
  kParamDownloadTrip = 19,   // 7 bits: the trip of the last download
  kParamDownloadValid = 20,  // bit
  kParamReadings = 21,
  kParamInterval = 22,       // minutes
  kParamStatus = 23,         // the status byte
  kParamReadingsLimit = 24,  // u16
  kParamNoLocation25 = 25,
  kParamUpperLimit = 26,     // tenths of a degree Fahrenheit
  kParamLowerLimit = 27,     // tenths of a degree Fahrenheit
  kParamStatusBlock = 28,    // names the status block in read requests
  kParamPassword = 29,
  kParamProtect1 = 30,       // bit: the first password protection flag
  kParamSerial = 31,
  kParamSerialFlag = 32,     // bit
  kParamStartTime = 33,      // minutes since the clock's base
  kParamStartDelay = 34,     // minutes (long header)
  kParamThirdValue = 35,     // tenths of a degree Fahrenheit, a difference
  kParamZoneRecorded = 36,   // bit (long header)
  kParamZoneDaylight = 37,   // bit (long header)
  kParamZone = 38,           // half hours, 6-bit signed (long header)
  kParamHardware = 39,       // 3 bits: the hardware (initialisation) version
};

// The limits are whole tenths held in range, the third value 12 bits (long header) or a byte
// of at least 1, the zone 6-bit two's complement; kCount1 of the long header takes the whole
// byte, kCount2 is ORed in.
using ParamForm = family134::HeaderForm;

// Where a parameter lives in each layout (length 0: not in that layout).
struct ParamRow {
  Param id;
  uint32_t longAddress;
  int32_t longLength;
  uint32_t shortAddress;
  int32_t shortLength;
  uint8_t mask;
  ParamForm form;
};

inline constexpr ParamRow kParams[] = {
    {kParamAlarmBit0, 34, 1, 0, 0, 0x08, ParamForm::kBit},
    {kParamCount2, 35, 1, 0, 0, 0xF0, ParamForm::kCount2},
    {kParamCount1, 35, 1, 17, 1, 0x0F, ParamForm::kCount1},  // short header: mask 0xF0
    {kParamCount1Used, 34, 1, 0, 0, 0x10, ParamForm::kBit},
    {kParamCount2Used, 34, 1, 0, 0, 0x20, ParamForm::kBit},
    {kParamAlarmBit5, 34, 1, 17, 1, 0x04, ParamForm::kBit},
    {kParamThreshold2, 37, 1, 19, 1, 0xFF, ParamForm::kByte},
    {kParamAlarmBit7, 34, 1, 17, 1, 0x01, ParamForm::kBit},
    {kParamThreshold1, 36, 1, 18, 1, 0xFF, ParamForm::kByte},
    {kParamAlarmBit9, 34, 1, 17, 1, 0x02, ParamForm::kBit},
    {kParamHeader, 0, 52, 0, 48, 0xFF, ParamForm::kRefused},
    {kParamSensorCode, 32, 1, 16, 1, 0x0F, ParamForm::kField},  // the selector picks the nibble
    {kParamBytesStored, 23, 2, 7, 2, 0xFF, ParamForm::kU16AsU32},
    {kParamTrip, 39, 2, 21, 2, 0xFF, ParamForm::kU16},
    {kParamProtect2, 41, 1, 23, 1, 0x40, ParamForm::kBit},
    {kParamDescription, 0, 16, 32, 16, 0xFF, ParamForm::kDescription},
    {kParamNoLocation16, 0, 0, 0, 0, 0xFF, ParamForm::kRefused},
    {kParamYearOffset, 38, 1, 20, 1, 0xFF, ParamForm::kField},
    {kParamLatestReading, 25, 3, 9, 3, 0xFF, ParamForm::kTime},
    {kParamDownloadTrip, 44, 1, 0, 0, 0x7F, ParamForm::kField},
    {kParamDownloadValid, 44, 1, 0, 0, 0x80, ParamForm::kBit},
    {kParamReadings, 0, 0, 0, 0, 0xFF, ParamForm::kRefused},
    {kParamInterval, 20, 1, 4, 1, 0xFF, ParamForm::kField},
    {kParamStatus, 28, 1, 12, 1, 0xFF, ParamForm::kByte},
    {kParamReadingsLimit, 21, 2, 5, 2, 0xFF, ParamForm::kU16AsU32},
    {kParamNoLocation25, 0, 0, 0, 0, 0xFF, ParamForm::kRefused},
    {kParamUpperLimit, 45, 2, 27, 2, 0xFF, ParamForm::kLimit},
    {kParamLowerLimit, 47, 2, 29, 2, 0xFF, ParamForm::kLimit},
    {kParamStatusBlock, 0, 0, 0, 0, 0xFF, ParamForm::kRefused},
    {kParamPassword, 42, 2, 24, 2, 0xFF, ParamForm::kPassword},
    {kParamProtect1, 41, 1, 23, 1, 0x20, ParamForm::kBit},
    {kParamSerial, 16, 4, 0, 4, 0xFF, ParamForm::kSerial},       // short header: 44 from hardware 1
    {kParamSerialFlag, 16, 1, 0, 1, 0x80, ParamForm::kBit},      // likewise
    {kParamStartTime, 29, 3, 13, 3, 0xFF, ParamForm::kTime},
    {kParamStartDelay, 33, 1, 0, 0, 0xFF, ParamForm::kByte},
    {kParamThirdValue, 49, 2, 31, 1, 0xFF, ParamForm::kThird},
    {kParamZoneRecorded, 51, 1, 0, 0, 0x80, ParamForm::kBit},
    {kParamZoneDaylight, 51, 1, 0, 0, 0x40, ParamForm::kBit},
    {kParamZone, 51, 1, 0, 0, 0x3F, ParamForm::kZone},
    {kParamHardware, 41, 1, 23, 1, 0x07, ParamForm::kField},
};
inline constexpr uint32_t kParamCount = sizeof kParams / sizeof kParams[0];

static_assert(family134::IdsFollowRows(kParams), "a parameter's row sits at its id");
inline constexpr auto kForms = family134::FormsOf(kParams);

// The parameters a read request cannot name (their reads are refused).
inline constexpr uint32_t kUnreadable[] = {
    kParamCount1Used, kParamCount2Used, kParamAlarmBit7, kParamAlarmBit9,    kParamNoLocation16,
    kParamReadings,   kParamStatus,     kParamStartDelay, kParamZoneRecorded, kParamZoneDaylight,
    kParamZone,
};

// The parameters the family's header logger names.
inline constexpr family134::HeaderParams kHeaderParams{
    kParamStatusBlock, kParamHeader,     kParamStatus,     kParamSensorCode, kParamBytesStored,
    kParamTrip,        kParamInterval,   kParamReadingsLimit, kParamYearOffset, kParamLatestReading,
    kParamStartTime,   kParamStartDelay, kParamLowerLimit, kParamUpperLimit, kParamThirdValue,
    kParamThreshold1,  kParamThreshold2, kParamAlarmBit0,  kParamAlarmBit5,  kParamAlarmBit7,
    kParamAlarmBit9,   kParamCount1,     kParamCount2,     kParamCount1Used, kParamCount2Used,
    kParamPassword,    kParamProtect1,   kParamProtect2,   kParamZoneRecorded, kParamZoneDaylight,
    kParamZone,        kParamHardware,
};

// Where the short header keeps its serial number from hardware version 1 on.
inline constexpr uint32_t kShortSerialMoved = 44;
inline constexpr uint8_t kShortCount1Mask = 0xF0;
// The short header's description: 12 characters in order, the next 4 backwards in bytes
// 3 to 0 from hardware version 1 on.
inline constexpr uint32_t kShortDescriptionInOrder = 12;

// ---- status byte (kParamStatus), beyond the family's bits ----
// Bits 0 and 1 choose the channel mode of the short header: bit 1 set is mode 2.
inline constexpr uint16_t kChannelModeSensor = 2;
inline constexpr uint16_t kChannelModePlain = 1;

// ---- channel-set status flags ----
inline constexpr uint32_t kSetDownloadTrip = 0x00000002;  // kParamDownloadValid
inline constexpr uint32_t kSetAlways = 0x00000004;

// ---- the API records' product-type bits ----
inline constexpr uint16_t kGeneralFlagNoDescription = 0x0100;
inline constexpr uint16_t kLoggingOptionBit2 = 0x0004;
inline constexpr uint16_t kLoggingSupportsSegment = 0x0004;
inline constexpr uint16_t kStartDelayed = 32;
inline constexpr uint16_t kStartNow = 2;
inline constexpr uint16_t kStartAtTime = 8;
inline constexpr uint16_t kStartAfterSpan = 16;
// Channel record alarm flags (offset 26) and the parameters they come from.
inline constexpr uint16_t kFlagAlarm02 = 0x02;
inline constexpr uint16_t kFlagAlarm04 = 0x04;
inline constexpr uint16_t kFlagAlarm08 = 0x08;
inline constexpr uint16_t kFlagAlarm10 = 0x10;
inline constexpr uint16_t kBlockFlagSet = 0x0001;
inline constexpr uint16_t kChannelPosition = 4;

// ---- the extended information (EXTENDED_INFO with its body, 16 bytes) ----
#pragma pack(push, 2)
struct ExtendedInfo {
  uint32_t size;
  uint32_t productType;   // 3
  uint32_t memorySize;    // kMemorySize
  uint16_t trip;          // kParamTrip
  int16_t sinceDownload;  // trips since the last download, -1 when not known
};
#pragma pack(pop)
static_assert(sizeof(ExtendedInfo) == 16 && sizeof(ExtendedInfo) <= EXTENDED_INFO_TYPE3_SIZE);
static_assert(offsetof(ExtendedInfo, trip) == EXTENDED_INFO_TYPE3_TRIP_OFFSET);

// ---- capabilities ----
enum Type3Capability : uint32_t {
  kCap3LongHeader = 42,      // yes/no
  kCap3LongInterval = 43,    // u32 15,300 (long header)
  kCap3IntervalStep = 44,    // u32 60 (long header)
  kCap3ClockBaseYear = 46,   // u16 1990
  kCap3HeaderLength = 47,    // u32
  kCap3ZoneRecorded = 48,    // yes/no: the long header records the zone
  kCap3TextLength = 49,      // u16 16
  kCap3AreaSize = 51,        // u32: the readings area size
};

// The type's own answers; the answers both types give are the header logger's
// (family134::kHeaderCapabilities).
inline constexpr CapabilityRow kCapabilities[] = {
    CapYes(kCapOverwriteWhenFull),
    CapU16(static_cast<Capability>(kCap3ClockBaseYear), family134::kClockBaseYear),
    CapU16(static_cast<Capability>(kCap3TextLength), 16),
};

}  // namespace type3
