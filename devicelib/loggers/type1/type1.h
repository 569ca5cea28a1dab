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
#include <iterator>

#include "devicelib/loggers/family134/family134.h"
#include "devicelib/product/capabilities.h"
#include "devicelib/product/param_row.h"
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
  kParamUnused58 = 58,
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
  kParamUnused76 = 76,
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

// The calibration header of a humidity channel (kParamHumidityHeader): BCD day, month and
// two-digit year, three calibration bytes (the first the format version), a 16-bit value.
inline constexpr uint32_t kHumidityHeaderBytes = 8;
inline constexpr uint32_t kHumidityTableBytes = 12;
inline constexpr uint32_t kHumidityPoints = 11;
inline constexpr uint8_t kHumidityFormatMax = 1;

// The value forms that are the type's own, after the family's (family134.h): the limits are
// whole tenths (kFormLimit), the times kFormTime, the decimal exponent and the signed ends of
// a range kI32.
inline constexpr ParamForm kFormAlarmDelay = OwnParamForm(family134::kFirstTypeForm);  // u16 of
    // the nibble; written into both nibbles on most generations
inline constexpr ParamForm kFormStep = OwnParamForm(family134::kFirstTypeForm + 1);  // double:
    // the byte, kParamStepHigh its high byte where there is one
inline constexpr ParamForm kFormSerial = OwnParamForm(family134::kFirstTypeForm + 2);  // text

// A parameter of the header (kKeyHeader) or the segment (kKeySegment), with the length and the
// mask its place has on most generations; its places by generation and channel are kPlaces
// below. Texts are read without their trailing blanks.
constexpr ParamRow Row(Param id, int32_t key, int32_t length, ParamForm form, uint8_t mask = 0xFF,
                       uint16_t access = 0) {
  if (access == 0) {
    access = form == kFormAlarmDelay ? family134::kNumberAccess : family134::AccessOf(form);
  }
  if (form == ParamForm::kText) access |= kParamTrimBlanks;
  return {id, key, 0, length, mask, form, access};
}
// A header bit stored inverted, and a header field kept as read (never written).
inline constexpr uint16_t kInvertedBit = family134::kNumberAccess | kParamBitInverted;
inline constexpr uint16_t kKeptAsRead = kParamRead | kParamIn32 | kParamBigEndian;

inline constexpr ParamRow kParams[] = {
    Row(kParamSplitSensor, kKeyHeader, 1, ParamForm::kBit, 0x10),
    Row(kParamLinearOption, kKeyHeader, 1, ParamForm::kBit, 0x80),
    Row(kParamAlarmA, kKeySegment, 1, ParamForm::kBit, 0x20),
    Row(kParamAlarmDelay, kKeySegment, 1, kFormAlarmDelay, 0xF0),
    Row(kParamAlarmB, kKeySegment, 1, ParamForm::kBit, 0x10),
    Row(kParamThresholdA, kKeySegment, 1, ParamForm::kU16),
    Row(kParamAlarmC, kKeySegment, 1, ParamForm::kBit, 0x04),
    Row(kParamAlarmsConfigured, kKeyHeader, 1, ParamForm::kBit, 0x80, kInvertedBit),
    Row(kParamThresholdB, kKeySegment, 1, ParamForm::kU16),
    Row(kParamAlarmD, kKeySegment, 1, ParamForm::kBit, 0x08),
    Row(kParamHeader, kKeyHeader, 0, ParamForm::kNone),        // as long as the header
    Row(kParamSensorType, kKeyHeader, 1, ParamForm::kU16),
    Row(kParamSensorCode, kKeyHeader, 1, ParamForm::kU16, 0x0F),
    Row(kParamBytesUsed, kKeyHeader, 2, ParamForm::kU32),
    Row(kParamTripCounter, kKeyHeader, 2, ParamForm::kU16),
    Row(kParamProtectB, kKeyHeader, 1, ParamForm::kBit, 0x40),
    Row(kParamDescription, kKeyHeader, 16, ParamForm::kText),
    Row(kParamAlarmE, kKeySegment, 1, ParamForm::kBit, 0x02),
    Row(kParamDisplay18, kKeySegment, 1, ParamForm::kBit, 0x04),
    Row(kParamDisplay19, kKeySegment, 1, ParamForm::kBit, 0x20),
    Row(kParamDisplay20, kKeySegment, 1, ParamForm::kBit, 0x01),
    Row(kParamDisplay21, kKeySegment, 1, ParamForm::kBit, 0x08),
    Row(kParamDisplay22, kKeySegment, 1, ParamForm::kBit, 0x02),
    Row(kParamDisplay23, kKeySegment, 1, ParamForm::kBit, 0x10),
    Row(kParamDisplay24, kKeySegment, 1, ParamForm::kBit, 0x40),
    Row(kParamDisplay25, kKeySegment, 1, ParamForm::kBit, 0x80),
    Row(kParamAlarmF, kKeySegment, 1, ParamForm::kBit, 0x80),
    Row(kParamDisplayDigits, kKeySegment, 1, ParamForm::kU16, 0x18),
    Row(kParamChannelDisplay28, kKeySegment, 1, ParamForm::kBit, 0x80),
    Row(kParamChannelDisplay29, kKeySegment, 1, ParamForm::kU16, 0x07),
    Row(kParamChannelDisplay30, kKeySegment, 1, ParamForm::kBit, 0x20),
    Row(kParamAlarmG, kKeySegment, 1, ParamForm::kBit, 0x01),
    Row(kParamChannelDisplay32, kKeySegment, 1, ParamForm::kBit, 0x40),
    Row(kParamAlarmH, kKeySegment, 1, ParamForm::kBit, 0x40),
    Row(kParamChannelValue, kKeySegment, 2, ParamForm::kNone),  // located, never a value
    Row(kParamSignedHigh, kKeyHeader, 1, ParamForm::kI32, 0xF0),
    Row(kParamDecimals, kKeyHeader, 1, ParamForm::kI32, 0x0F),
    Row(kParamCalibration, kKeyHeader, 32, ParamForm::kRaw),
    Row(kParamCalibrationCheck, kKeyHeader, 1, ParamForm::kRaw),
    Row(kParamSensorKind, kKeyHeader, 1, ParamForm::kU16, 0x0F),
    Row(kParamRangeHigh, kKeyHeader, 2, ParamForm::kI32),
    Row(kParamYearOffset, kKeyHeader, 1, ParamForm::kU16),
    Row(kParamOption42, kKeyHeader, 1, ParamForm::kBit, 0x80),
    Row(kParamOption43, kKeyHeader, 1, ParamForm::kBit, 0x10),
    Row(kParamHumidityHeader, kKeyHeader, kHumidityHeaderBytes, ParamForm::kRaw),
    Row(kParamHumidityTable, kKeyHeader, kHumidityTableBytes, ParamForm::kRaw),
    Row(kParamSegment, kKeySegment, kSegmentBytes, ParamForm::kNone),
    Row(kParamChannel0Extra, kKeyHeader, 1, ParamForm::kBit, 0x01),
    Row(kParamEndTime, kKeyHeader, 3, family134::kFormTime),  // a seconds byte first: 4
    Row(kParamReserved49, kKeyHeader, 1, ParamForm::kU16, 0x7F, kKeptAsRead),
    Row(kParamReserved50, kKeyHeader, 1, ParamForm::kBit, 0x80, kKeptAsRead),
    Row(kParamDisplay51, kKeySegment, 1, ParamForm::kBit, 0x40),
    Row(kParamUtcOffset, kKeyHeader, 3, ParamForm::kI32),
    Row(kParamReadingArea, kKeyHeader, 0, ParamForm::kNone),  // as long as the capacity
    Row(kParamInternalRaw, kKeyHeader, 1, ParamForm::kU16),
    Row(kParamInterval, kKeyHeader, 1, ParamForm::kU16),
    Row(kParamInternalRaw2, kKeyHeader, 1, ParamForm::kU16),
    Row(kParamStatus, kKeyHeader, 1, ParamForm::kU16),
    Row(kParamUnused58, kKeyHeader, 0, ParamForm::kNone),
    Row(kParamTableAddress, kKeySegment, 2, ParamForm::kU32),
    Row(kParamReadingsLimit, kKeyHeader, 2, ParamForm::kU32),
    Row(kParamCapacityCode, kKeyHeader, 2, ParamForm::kU32),
    Row(kParamUpperLimit, kKeyHeader, 2, family134::kFormLimit),
    Row(kParamLowerLimit, kKeyHeader, 2, family134::kFormLimit),
    Row(kParamOnlyChannel0, kKeyHeader, 1, ParamForm::kBit, 0x80),
    Row(kParamVersionCommand, kKeyCommands, 0, ParamForm::kNone),
    Row(kParamPassword, kKeyHeader, 2, family134::kFormPassword),
    Row(kParamInternalCheck, kKeyHeader, 1, ParamForm::kBit, 0x10),
    Row(kParamProtectA, kKeyHeader, 1, ParamForm::kBit, 0x20),
    Row(kParamPulses, kKeyHeader, 2, ParamForm::kU16),
    Row(kParamCounter70, kKeyHeader, 2, ParamForm::kU16),
    Row(kParamCounter71, kKeyHeader, 1, ParamForm::kU16),
    Row(kParamFullScale, kKeyHeader, 2, ParamForm::kU16),
    Row(kParamScale, kKeyHeader, 2, ParamForm::kU16),
    Row(kParamCounterRegister, kKeyCommands, 0, ParamForm::kNone),
    Row(kParamTimeBaseIndex, kKeyHeader, 1, ParamForm::kU16),
    Row(kParamUnused76, kKeyHeader, 0, ParamForm::kNone),
    Row(kParamSerial, kKeyHeader, 4, kFormSerial),
    Row(kParamSerialFlag, kKeyHeader, 1, ParamForm::kBit, 0x80),
    Row(kParamTenfold, kKeyHeader, 1, ParamForm::kBit, 0x08),
    Row(kParamStartTime, kKeyHeader, 3, family134::kFormTime),  // a seconds byte first: 4
    Row(kParamStep, kKeyHeader, 1, kFormStep),
    Row(kParamStepHigh, kKeyHeader, 1, ParamForm::kU16),
    Row(kParamThermocouple, kKeyHeader, 1, ParamForm::kU16, 0x0F),
    Row(kParamFahrenheitInput, kKeyHeader, 1, ParamForm::kBit, 0x40),
    Row(kParamThermocoupleType, kKeyHeader, 1, ParamForm::kBit, 0x80),
    Row(kParamLabel, kKeyHeader, 5, ParamForm::kText),
    Row(kParamInitVersion, kKeyHeader, 1, ParamForm::kU16, 0x03),
    Row(kParamRangeLow, kKeyHeader, 2, ParamForm::kI32),
};
static_assert(ParamRowsAreSound(kParams), "a parameter's row sits at its id and fits its form");

// ---- where the parameters lie, by generation ----
// The generations a place serves (a set of these bits); kGenOther is any other major (0
// while the logger is not identified yet).
inline constexpr uint8_t kGenSmall = 0x01;
inline constexpr uint8_t kGenWide = 0x02;
inline constexpr uint8_t kGenHumid = 0x04;
inline constexpr uint8_t kGenCounter = 0x08;
inline constexpr uint8_t kGenInternal = 0x10;
inline constexpr uint8_t kGenOther = 0x20;
inline constexpr uint8_t kGenLong = kGenWide | kGenHumid | kGenCounter;  // the long header
inline constexpr uint8_t kGenAll = 0x3F;

constexpr uint8_t GenerationOf(uint16_t major) {
  switch (major) {
    case kMajorSmall: return kGenSmall;
    case kMajorWide: return kGenWide;
    case kMajorHumid: return kGenHumid;
    case kMajorCounter: return kGenCounter;
    case kMajorInternal: return kGenInternal;
    default: return kGenOther;
  }
}

// What a place asks besides the generation (CModelType1::PlaceApplies).
enum class PlaceRule : uint8_t {
  kAlways,
  kNewerHeader,     // the newer header: major 2 from minor 4 on, major 3 from minor 3 on
  kOlderHeader,     // any other
  kAlarms,          // the logger has channel alarms (kCapChannelAlarms)
  kAlarmOption,     // and the alarm option (kCap1AlarmOption)
  kChannel0,        // the argument (the channel) 0
  kChannel1,        // an argument other than 0
  kTwoTables,       // the argument 0 or 1
  kChannel0Extra,   // not a logger with the first logging option that counts no seconds
  kMinor0,          // minor 0
  kMinorNot1,       // a minor other than 1
  kMinorAbove2,     // minor 3 or later
  kDisplay24,       // minor below 2, or 2 with sub code 0
  kDisplay51,       // minor above 2, or 2 with a sub code
  kHeaderLength,    // a known header: the place is as long as it
  kCapacityLength,  // the place is as long as the reading capacity
};

// A parameter's place for some generations: in the header (kKeyHeader, at an address) or in
// the segment (kKeySegment, at an offset from its base; none without a segment), at0 and
// mask0 for channel 0, at1 and mask1 for the others. A mask or length 0 keeps the row's.
struct Place {
  Param id;
  uint8_t generations;
  PlaceRule rule;
  int32_t key;
  uint16_t at0;
  uint16_t at1;
  uint8_t mask0 = 0;
  uint8_t mask1 = 0;
  int32_t length = 0;
};
constexpr Place InHeader(Param id, uint8_t gens, uint16_t at0, uint16_t at1,
                         PlaceRule rule = PlaceRule::kAlways) {
  return {id, gens, rule, kKeyHeader, at0, at1};
}
constexpr Place InHeader(Param id, uint8_t gens, uint16_t at, PlaceRule rule = PlaceRule::kAlways) {
  return InHeader(id, gens, at, at, rule);
}
constexpr Place InSegment(Param id, uint8_t gens, uint16_t at0, uint16_t at1,
                          PlaceRule rule = PlaceRule::kAlways) {
  return {id, gens, rule, kKeySegment, at0, at1};
}
constexpr Place Masked(Place place, uint8_t mask0, uint8_t mask1) {
  place.mask0 = mask0;
  place.mask1 = mask1;
  return place;
}
constexpr Place Sized(Place place, int32_t length) {
  place.length = length;
  return place;
}

// Every place of a parameter, by id; the first whose generations and rule the logger meets
// is the parameter's place, and a parameter none fits has no place.
inline constexpr PlaceRule kAlarms = PlaceRule::kAlarms;
inline constexpr PlaceRule kNewer = PlaceRule::kNewerHeader;
inline constexpr Place kPlaces[] = {
    InHeader(kParamSplitSensor, kGenLong, 23),
    InHeader(kParamLinearOption, kGenWide, 70, 77),
    Masked(InHeader(kParamAlarmA, kGenSmall, 17, kAlarms), 0x08, 0x08),
    InSegment(kParamAlarmA, kGenLong, 7, 11, kAlarms),
    InHeader(kParamAlarmDelay, kGenSmall, 17, kAlarms),
    InSegment(kParamAlarmDelay, kGenLong, 12, 13, kAlarms),
    Masked(InHeader(kParamAlarmB, kGenSmall, 17, kAlarms), 0x04, 0x04),
    InSegment(kParamAlarmB, kGenLong, 7, 11, kAlarms),
    InHeader(kParamThresholdA, kGenSmall, 19, kAlarms),
    InSegment(kParamThresholdA, kGenLong, 15, 17, kAlarms),
    Masked(InHeader(kParamAlarmC, kGenSmall, 17, kAlarms), 0x01, 0x01),
    InSegment(kParamAlarmC, kGenLong, 7, 11, kAlarms),
    InHeader(kParamAlarmsConfigured, kGenSmall, 23, PlaceRule::kAlarmOption),
    InHeader(kParamThresholdB, kGenSmall, 18, kAlarms),
    InSegment(kParamThresholdB, kGenLong, 14, 16, kAlarms),
    Masked(InHeader(kParamAlarmD, kGenSmall, 17, kAlarms), 0x02, 0x02),
    InSegment(kParamAlarmD, kGenLong, 7, 11, kAlarms),
    InHeader(kParamHeader, kGenAll, 0, PlaceRule::kHeaderLength),
    InHeader(kParamSensorType, kGenLong, 64),
    InHeader(kParamSensorCode, kGenSmall, 16),
    Masked(InHeader(kParamSensorCode, kGenInternal, 20), 0x0F, 0xF0),
    Masked(InHeader(kParamSensorCode, kGenLong, 19, kNewer), 0x0F, 0xF0),
    Masked(InHeader(kParamSensorCode, kGenLong, 16), 0x0F, 0xF0),
    InHeader(kParamBytesUsed, kGenSmall, 7),
    InHeader(kParamBytesUsed, kGenInternal, 9),
    InHeader(kParamBytesUsed, kGenLong, 8, kNewer),
    InHeader(kParamBytesUsed, kGenLong, 7),
    InHeader(kParamTripCounter, kGenInternal, 22),
    InHeader(kParamTripCounter, kGenAll, 21),
    InHeader(kParamProtectB, kGenInternal, 24),
    InHeader(kParamProtectB, kGenAll, 23),
    Sized(InHeader(kParamDescription, kGenLong, 32), 24),
    InHeader(kParamDescription, kGenAll, 32),
    InSegment(kParamAlarmE, kGenWide | kGenCounter, 7, 11),
    InSegment(kParamAlarmE, kGenHumid, 7, 11, PlaceRule::kMinorAbove2),
    InSegment(kParamDisplay18, kGenLong, 3, 3),
    InSegment(kParamDisplay19, kGenLong, 3, 3),
    InSegment(kParamDisplay20, kGenLong, 3, 3),
    InSegment(kParamDisplay21, kGenLong, 3, 3),
    InSegment(kParamDisplay22, kGenWide | kGenCounter, 3, 3),
    InSegment(kParamDisplay23, kGenWide | kGenCounter, 3, 3),
    InSegment(kParamDisplay23, kGenHumid, 3, 3, PlaceRule::kMinorAbove2),
    InSegment(kParamDisplay24, kGenWide, 3, 3, PlaceRule::kDisplay24),
    InSegment(kParamDisplay25, kGenWide | kGenCounter, 3, 3),
    InSegment(kParamAlarmF, kGenWide | kGenCounter, 7, 11),
    InSegment(kParamAlarmF, kGenHumid, 7, 11, PlaceRule::kChannel0),
    InSegment(kParamDisplayDigits, kGenWide | kGenCounter, 6, 10),
    InSegment(kParamChannelDisplay28, kGenLong, 6, 10),
    InSegment(kParamChannelDisplay29, kGenWide | kGenCounter, 6, 10),
    InSegment(kParamChannelDisplay30, kGenLong, 6, 10),
    InSegment(kParamAlarmG, kGenWide | kGenCounter, 7, 11),
    InSegment(kParamChannelDisplay32, kGenWide | kGenCounter, 6, 10),
    InSegment(kParamAlarmH, kGenWide | kGenCounter, 7, 11),
    InSegment(kParamChannelValue, kGenWide | kGenCounter, 18, 20),
    InHeader(kParamSignedHigh, kGenCounter, 76),
    InHeader(kParamSignedHigh, kGenWide | kGenHumid, 69, 76),
    InHeader(kParamDecimals, kGenCounter, 76),
    InHeader(kParamDecimals, kGenWide | kGenHumid, 69, 76),
    InHeader(kParamCalibration, kGenLong, 64),
    InHeader(kParamCalibrationCheck, kGenLong, 63),
    Masked(InHeader(kParamSensorKind, kGenLong, 64), 0x0F, 0xF0),
    InHeader(kParamRangeHigh, kGenLong, 67, 74),
    InHeader(kParamYearOffset, kGenInternal, 21),
    InHeader(kParamYearOffset, kGenAll, 20),
    InHeader(kParamOption42, kGenHumid, 23, PlaceRule::kMinorAbove2),
    InHeader(kParamOption43, kGenHumid, 23, PlaceRule::kMinorAbove2),
    InHeader(kParamHumidityHeader, kGenHumid, 64),
    InHeader(kParamHumidityTable, kGenHumid, 72, 84, PlaceRule::kTwoTables),
    InSegment(kParamSegment, kGenAll, 0, 0),
    InHeader(kParamChannel0Extra, kGenAll, 4, PlaceRule::kChannel0Extra),
    InHeader(kParamEndTime, kGenSmall, 9),
    Sized(InHeader(kParamEndTime, kGenInternal, 11), 4),
    Sized(InHeader(kParamEndTime, kGenLong, 10, kNewer), 4),
    InHeader(kParamEndTime, kGenLong, 9),
    InHeader(kParamReserved49, kGenSmall, 26, PlaceRule::kMinorNot1),
    InHeader(kParamReserved49, kGenLong, 26),
    InHeader(kParamReserved50, kGenSmall, 26, PlaceRule::kMinorNot1),
    InHeader(kParamReserved50, kGenLong, 26),
    InSegment(kParamDisplay51, kGenCounter, 3, 3),
    InSegment(kParamDisplay51, kGenWide, 3, 3, PlaceRule::kDisplay51),
    InHeader(kParamUtcOffset, kGenSmall, 17, PlaceRule::kMinor0),
    InHeader(kParamUtcOffset, kGenLong, 17, PlaceRule::kOlderHeader),
    Sized(InHeader(kParamReadingArea, kGenSmall | kGenInternal, kShortHeader), kSmallCapacity),
    InHeader(kParamReadingArea, kGenLong, kLongHeader, PlaceRule::kCapacityLength),
    InHeader(kParamInternalRaw, kGenInternal, 7),
    InHeader(kParamInterval, kGenLong, 5, kNewer),
    InHeader(kParamInterval, kGenSmall | kGenInternal | kGenLong, 4),
    InHeader(kParamInternalRaw2, kGenInternal, 8),
    InHeader(kParamStatus, kGenInternal, 15),
    InHeader(kParamStatus, kGenLong, 14, kNewer),
    InHeader(kParamStatus, kGenSmall | kGenLong, 12),
    InSegment(kParamTableAddress, kGenLong, 4, 8),
    InHeader(kParamReadingsLimit, kGenLong, 6, kNewer),
    InHeader(kParamReadingsLimit, kGenSmall | kGenInternal | kGenLong, 5),
    InHeader(kParamCapacityCode, kGenLong, 61),
    InHeader(kParamUpperLimit, kGenInternal, 27, PlaceRule::kChannel1),
    InHeader(kParamUpperLimit, kGenSmall, 27),
    InHeader(kParamUpperLimit, kGenLong, 27, 56),
    InHeader(kParamLowerLimit, kGenInternal, 29, PlaceRule::kChannel1),
    InHeader(kParamLowerLimit, kGenSmall, 29),
    InHeader(kParamLowerLimit, kGenLong, 29, 58),
    InHeader(kParamOnlyChannel0, kGenWide | kGenCounter, 23),
    InHeader(kParamPassword, kGenInternal, 25),
    InHeader(kParamPassword, kGenAll, 24),
    InHeader(kParamInternalCheck, kGenInternal, 24),
    InHeader(kParamProtectA, kGenInternal, 24),
    InHeader(kParamProtectA, kGenAll, 23),
    InHeader(kParamPulses, kGenCounter, 68),
    InHeader(kParamCounter70, kGenCounter, 66),
    InHeader(kParamCounter71, kGenCounter, 65),
    InHeader(kParamFullScale, kGenCounter, 74),
    InHeader(kParamScale, kGenCounter, 72),
    InHeader(kParamTimeBaseIndex, kGenCounter, 70),
    InHeader(kParamSerial, kGenAll, 0),
    InHeader(kParamSerialFlag, kGenAll, 0),
    InHeader(kParamTenfold, kGenInternal, 24),
    InHeader(kParamTenfold, kGenAll, 23),
    InHeader(kParamStartTime, kGenSmall, 13),
    Sized(InHeader(kParamStartTime, kGenInternal, 16), 4),
    Sized(InHeader(kParamStartTime, kGenLong, 15, kNewer), 4),
    InHeader(kParamStartTime, kGenLong, 13),
    InHeader(kParamStep, kGenInternal, 31, PlaceRule::kChannel1),
    InHeader(kParamStep, kGenSmall, 31),
    InHeader(kParamStep, kGenLong, 31, 60),
    InHeader(kParamStepHigh, kGenWide, 71, 78),
    InHeader(kParamStepHigh, kGenCounter, 71, PlaceRule::kChannel1),
    InHeader(kParamThermocouple, kGenWide, 70, 77),
    InHeader(kParamFahrenheitInput, kGenWide, 70, 77),
    InHeader(kParamThermocoupleType, kGenWide, 70, 77),
    InHeader(kParamLabel, kGenCounter, 77),
    InHeader(kParamLabel, kGenWide | kGenHumid, 79, 84),
    InHeader(kParamInitVersion, kGenInternal, 24),
    InHeader(kParamInitVersion, kGenAll, 23),
    InHeader(kParamRangeLow, kGenLong, 65, 72),
};

// True when the places are in the order of their ids, so that a parameter's lie together.
constexpr bool PlacesInOrder() {
  for (size_t i = 1; i < std::size(kPlaces); ++i) {
    if (kPlaces[i].id < kPlaces[i - 1].id) return false;
  }
  return true;
}
static_assert(PlacesInOrder(), "a parameter's places lie together, in the order of the ids");

using family134::TimeValue;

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
  uint16_t unit;          // of the two values: always Celsius, whatever channel 0 shows
  double internalA;       // through channel 0's conversion, in Celsius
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

// The logging record's start modes: at once (without a start time), at a time, and after a
// span from now, which programming turns into the time it comes to.
inline constexpr uint16_t kStartNow = 2;
inline constexpr uint16_t kStartAtTime = 8;
inline constexpr uint16_t kStartAfterSpan = 16;

// The answers that do not depend on the generation.
inline constexpr CapabilityRow kCapabilities[] = {
    CapU16(kCapStartModes, kStartNow | kStartAtTime | kStartAfterSpan),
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
