// What the library knows of the loggers of product type 1, in one place: the five firmware
// generations (majors 1, 2, 3, 4 and 9), the memory map with its configuration header, its
// reading area and the configuration segment at the top of memory, the parameters that live
// there, and the capability codes only this type answers. The model, decoder, encoder,
// device and channel set of the folder work from these names; the frames, the clock and the
// password are the family's (family134/family134.h).
//
// Numbers of two or more bytes in the logger's memory are big-endian.
#pragma once

#include <cstddef>
#include <cstdint>

#include "devicelib/loggers/family134/family134.h"
#include "devicelib/product/capabilities.h"
#include "vmapi_records.h"

namespace type1 {

inline constexpr uint32_t kProductType = 1;

// ---- generations ----
// The firmware major chooses the generation; each rule that depends on it names the majors.
inline constexpr uint16_t kMajorSmall = 1;    // one channel, 2,048 bytes
inline constexpr uint16_t kMajorWide = 2;     // two channels, memory by capacity code
inline constexpr uint16_t kMajorHumid = 3;    // temperature and humidity
inline constexpr uint16_t kMajorCounter = 4;  // with a counter input
inline constexpr uint16_t kMajorInternal = 9; // two channels with internal sensors, 2,048 bytes
// The product type that answers for the loggers whose major is this (the identify loop
// goes on to it).
inline constexpr uint16_t kMajorOfType3 = family134::kType3Major;

// ---- memory map ----
// Block keys: the configuration header from address 0 (key 3), the configuration segment
// at the top of memory (key 4), the channel tables programming writes (key 5), the stored
// readings (key 1, the main image) and the commands (key 2).
using family134::kKeyCommands;
using family134::kKeyHeader;
using family134::kKeyReadings;
inline constexpr int32_t kKeySegment = 4;
inline constexpr int32_t kKeyTables = 5;

inline constexpr uint32_t kShortHeader = 48;   // majors 1 and 9
inline constexpr uint32_t kLongHeader = 96;    // majors 2 to 4
inline constexpr uint32_t kSmallMemory = 2048; // majors 1 and 9
inline constexpr uint32_t kSmallCapacity = 2000;
inline constexpr uint32_t kSmallPage = 16;
inline constexpr uint32_t kWidePage = 32;

// The configuration segment: 32 bytes at the top of memory, the first 19 an identity
// block with its SUM8 check byte.
inline constexpr uint32_t kSegmentBytes = 32;
inline constexpr uint32_t kSegmentIdentityBytes = 19;
inline constexpr uint8_t kSegmentFormat = 1;
inline constexpr size_t kSegmentCheckOffset = 18;
inline constexpr size_t kSegmentFormatOffset = 2;
// Segment bytes programming compares with the device before it writes them.
inline constexpr uint32_t kSegmentCompared = 23;

// The counter register (key 2) of the loggers with a counter input: four BCD digits.
inline constexpr uint32_t kCounterRegister = 0xA201;
inline constexpr uint32_t kCounterRegisterBytes = 2;
inline constexpr uint32_t kCounterWrap = 9999;

// The bytes a channel table buffer holds at most.
inline constexpr uint32_t kTableBufferBytes = 1024;

// ---- parameters ----
// Parameter ids; the argument of the parameter calls is the channel (0 or 1).
enum Param : uint32_t {
  kParamSplitSensor = 0,        // bit: the sensor-type byte holds a nibble per channel
  kParamLinearOption = 1,       // bit: a linear input's range option
  kParamAlarmA = 2,             // bit
  kParamAlarmDelay = 3,         // nibble
  kParamAlarmB = 4,             // bit
  kParamThresholdA = 5,         // raw code
  kParamAlarmC = 6,             // bit
  kParamAlarmsConfigured = 7,   // bit, stored inverted
  kParamThresholdB = 8,         // raw code
  kParamAlarmD = 9,             // bit
  kParamHeader = 10,            // the whole header
  kParamSensorType = 11,        // the sensor-type byte
  kParamSensorCode = 12,        // nibble: low channel 0, high channel 1
  kParamBytesUsed = 13,         // reading bytes used
  kParamTripCounter = 14,
  kParamProtectB = 15,          // bit: the second password protection flag
  kParamDescription = 16,       // text
  kParamAlarmE = 17,            // segment bits from here to kParamChannelValue
  kParamDisplay18 = 18,
  kParamDisplay19 = 19,
  kParamDisplay20 = 20,
  kParamDisplay21 = 21,
  kParamDisplay22 = 22,
  kParamDisplay23 = 23,
  kParamDisplay24 = 24,
  kParamDisplay25 = 25,
  kParamAlarmF = 26,            // bit; also the channel's display in Fahrenheit
  kParamDisplayDigits = 27,     // 2 bits
  kParamChannelDisplay28 = 28,
  kParamChannelDisplay29 = 29,  // 3 bits
  kParamChannelDisplay30 = 30,
  kParamAlarmG = 31,
  kParamChannelDisplay32 = 32,
  kParamAlarmH = 33,
  kParamChannelValue = 34,      // located, never read or written
  kParamSignedHigh = 35,        // signed nibble
  kParamDecimals = 36,          // signed nibble: the decimal exponent
  kParamCalibration = 37,       // the calibration area
  kParamCalibrationCheck = 38,  // its SUM8
  kParamSensorKind = 39,        // nibble: low channel 0, high channel 1
  kParamRangeHigh = 40,         // signed 16 bits
  kParamYearOffset = 41,        // the clock's year offset
  kParamOption42 = 42,
  kParamOption43 = 43,
  kParamHumidityHeader = 44,    // 8 bytes
  kParamHumidityTable = 45,     // 12 bytes; the argument is the table
  kParamSegment = 46,
  kParamChannel0Extra = 47,     // bit
  kParamEndTime = 48,
  kParamReserved49 = 49,        // kept as read; never written
  kParamReserved50 = 50,        // kept as read; never written
  kParamDisplay51 = 51,
  kParamUtcOffset = 52,         // signed 24 bits, seconds
  kParamReadingArea = 53,
  kParamInternalRaw = 54,
  kParamInterval = 55,
  kParamInternalRaw2 = 56,
  kParamStatus = 57,            // the status byte
  kParamTableAddress = 59,
  kParamReadingsLimit = 60,     // bytes
  kParamCapacityCode = 61,
  kParamUpperLimit = 62,        // signed 16 bits
  kParamLowerLimit = 63,        // signed 16 bits
  kParamOnlyChannel0 = 64,      // bit
  kParamVersionCommand = 65,    // names the version command in read requests
  kParamPassword = 66,
  kParamInternalCheck = 67,     // bit
  kParamProtectA = 68,          // bit: the first password protection flag
  kParamPulses = 69,
  kParamCounter70 = 70,
  kParamCounter71 = 71,
  kParamFullScale = 72,
  kParamScale = 73,
  kParamCounterRegister = 74,   // names the counter register in read requests
  kParamTimeBaseIndex = 75,
  kParamSerial = 77,
  kParamSerialFlag = 78,        // bit
  kParamTenfold = 79,           // bit
  kParamStartTime = 80,
  kParamStep = 81,              // low byte
  kParamStepHigh = 82,
  kParamThermocouple = 83,      // nibble
  kParamFahrenheitInput = 84,   // bit
  kParamThermocoupleType = 85,  // bit
  kParamLabel = 86,             // 5 characters
  kParamInitVersion = 87,       // 2 bits
  kParamRangeLow = 88,          // signed 16 bits
};

// How a parameter's bytes are read (GetParameter's output) and written (SetParameter's
// input).
enum class ParamForm : uint8_t {
  kRefused,    // neither read nor written as a value
  kBit,        // u32 0 or 1; nonzero writes 1
  kField,      // u16: the masked field; written into it
  kByte,       // u16: the whole byte
  kU16AsU32,   // u32: 16 bits
  kU16,        // u16: 16 bits
  kText,       // the field's text
  kNibble,     // i32: a 4-bit two's complement number
  kRaw,        // the field's bytes
  kS16,        // i32: a signed 16-bit number
  kTime,       // {u16 seconds, u16 0, u32 minutes}
  kS24,        // i32: a signed 24-bit number
  kLimit,      // double: a signed 16-bit number, written rounded and held in range
  kPassword,   // text of four digits at most
  kSerial,     // text
  kStep,       // double: low byte with kParamStepHigh as high byte
  kAlarmDelay, // u16: a nibble; written into both nibbles on most generations
};

using family134::TimeValue;

// The calibration header of a humidity channel (kParamHumidityHeader): BCD day, month and
// two-digit year, three calibration bytes (the first the format version), a 16-bit value.
inline constexpr uint32_t kHumidityHeaderBytes = 8;
inline constexpr uint32_t kHumidityTableBytes = 12;
inline constexpr uint32_t kHumidityPoints = 11;
inline constexpr uint8_t kHumidityFormatMax = 1;

// ---- status byte (kParamStatus), beyond the family's bits ----
// Bit 2: the interval counts seconds (loggers with kCap1IntervalSeconds) or the channel 0
// extra flag (loggers without kParamChannel0Extra).
inline constexpr uint8_t kStatusSeconds = family134::kStatusBit2;

// The kinds of status flag the model reads and sets (GetStatusFlag, SetStatusFlag).
enum StatusFlagKind : uint32_t {
  kFlagKindLogging = 0,
  kFlagKindChannel0Extra = 1,
  kFlagKindStartSet = 2,
  kFlagKindSeconds = 3,
  kFlagKindChannel = 4,  // the channel's enable bit
  kFlagKindNoStartTime = 5,
  kFlagKindOverwrite = 6,
  kFlagKindWrapped = 7,
};

// ---- channel-set status flags ----
inline constexpr uint32_t kSetAlarmsWithoutOption = 0x00000002;
inline constexpr uint32_t kSetDisplayOptions = 0x00000004;
inline constexpr uint32_t kSetModelFit = 0x00000010;
inline constexpr uint32_t kSetDecoded = 0x00000020;

// The channel flags the type gives its channels: 0x2 a split or second channel (on a
// temperature channel the absence of 0x2 keeps kChannelFlagLimit125).
inline constexpr uint32_t kChannelFlagSplit = 0x2;

// ---- the API records' product-type bits, as these loggers use them ----
inline constexpr uint16_t kGeneralFlagTooHot = 0x0002;      // major 9: internal sensor over 125
inline constexpr uint16_t kLoggingFlagInternalHot = 0x0010; // the logger says it is too warm
inline constexpr uint16_t kChannelRecordLinearOption = 0x0400;
inline constexpr uint16_t kChannelOptionDisplay = 0x0001;
inline constexpr uint16_t kChannelOptionFahrenheit = 0x0002;
inline constexpr uint16_t kChannelOptionAlarm = 0x0004;
inline constexpr uint16_t kBlockFlagStepValid = 0x0001;
inline constexpr uint16_t kBlockFlagLinear = 0x0012;
inline constexpr uint16_t kBlockFlagAlarmDisplay = 0x0020;
inline constexpr uint16_t kAlarmOptionsAll = 15;
inline constexpr uint16_t kAlarmOptionExtended = 0x20;
inline constexpr uint32_t kCounterChannelOptions = 63;
inline constexpr uint16_t kDisplayAllOptions = 7;
inline constexpr uint16_t kDisplayOptions = 3;

// ---- the extended information (EXTENDED_INFO with its body, 36 bytes) ----
#pragma pack(push, 2)
struct ExtendedInfo {
  uint32_t size;
  uint32_t productType;   // 1
  uint32_t memorySize;
  uint16_t tripCounter;
  int16_t reserved;       // -1
  uint16_t validBits;     // bit 0: internalA, bit 1: internalB
  uint16_t unit;          // of the two values: channel 0's display unit
  double internalA;       // Celsius
  double internalB;
};
#pragma pack(pop)
static_assert(sizeof(ExtendedInfo) == EXTENDED_INFO_TYPE1_SIZE);
static_assert(offsetof(ExtendedInfo, tripCounter) == EXTENDED_INFO_TYPE1_TRIP_OFFSET &&
              offsetof(ExtendedInfo, validBits) == EXTENDED_INFO_TYPE1_INTERNAL_FLAGS_OFFSET &&
              offsetof(ExtendedInfo, unit) == EXTENDED_INFO_TYPE1_INTERNAL_UNIT_OFFSET &&
              offsetof(ExtendedInfo, internalA) == EXTENDED_INFO_TYPE1_INTERNAL_A_OFFSET &&
              offsetof(ExtendedInfo, internalB) == EXTENDED_INFO_TYPE1_INTERNAL_B_OFFSET);

// ---- capabilities ----
// The codes only this type answers.
enum Type1Capability : uint32_t {
  kCap1AlarmOption = 42,        // yes/no: major 1 with a nonzero minor
  kCap1AlarmExtension = 43,     // yes/no
  kCap1InternalSensors = 44,    // yes/no: major 9
  kCap1ClockBaseYear = 45,      // u16 1990
  kCap1HeaderSize = 46,         // u32
  kCap1WideMemory = 47,         // yes/no: majors 2 to 4
  kCap1Segment = 48,            // yes/no: the configuration segment
  kCap1DescriptionLength = 49,  // u16
  kCap1SegmentLength = 50,      // u32 32
  kCap1LongHeader = 51,         // yes/no: majors 2 to 4
  kCap1ReadingCapacity = 52,    // u32
  kCap1IntervalSeconds = 53,    // yes/no: the interval counts seconds
};

// The answers that do not depend on the generation.
inline constexpr CapabilityRow kCapabilities[] = {
    CapU16(kCapStartModes, 26),
    CapU16(kCapChannelKinds, 8),
    CapU32(kCapLongestInterval, 15300),
    CapU32(kCapReadingMemorySize, 16384),
    CapU16(kCapPasswordMaxLength, 4),
    CapU16(kCapPasswordIndex, 0),
    CapNo(kCapPasswordFlag0),
    CapU16(kCapPasswordLevels, 3),
    CapYes(kCapReverseSamples),
    CapYes(kCapDropReplyChecksum),
    CapU16(static_cast<Capability>(kCap1ClockBaseYear), family134::kClockBaseYear),
    CapU32(static_cast<Capability>(kCap1SegmentLength), kSegmentBytes),
};

}  // namespace type1
