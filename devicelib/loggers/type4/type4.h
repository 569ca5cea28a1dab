// What the library knows of the loggers of product type 4, in one place: the six memory
// layouts the firmware version chooses (majors 1 with 2,048 bytes of memory, majors 2 with
// a 96-byte header and 2,000, 4,000 or 8,000 bytes of readings), the parameters of the header
// with their place in each layout, and the capability codes only this type answers.
//
// The loggers speak the frames of their family (family134/family134.h) behind their own lead
// byte 0xB3: the status block, bit-reversed memory reads, echoed memory writes, the clock command
// (answered with its command byte alone) and the restart command. Numbers of two or more
// bytes in the logger's memory are big-endian.
#pragma once

#include <cstddef>
#include <cstdint>

#include "devicelib/loggers/family134/family134.h"
#include "devicelib/product/capabilities.h"
#include "devicelib/product/product_family.h"
#include "vmapi_records.h"

namespace type4 {

inline constexpr uint32_t kProductType = 4;
// A logger with a variant code other than 0 reports this product type instead.
inline constexpr uint32_t kVariantProductType = 3;
inline constexpr uint32_t kProductId = 0x10004;
inline constexpr uint8_t kLeadByte = 0xB3;
inline constexpr FrameFormat kFrameFormat{1, kLeadByte, family134::kChecksumKind};

// ---- memory map ----
using family134::kKeyCommands;
using family134::kKeyHeader;
using family134::kKeyReadings;

// The layouts, by firmware version: header length and readings area size (0: the size
// parameter of the header says, one of kMajor2AreaSizes).
struct Layout {
  uint16_t major;
  uint16_t minor;
  uint32_t headerBytes;
  uint32_t areaBytes;
};
inline constexpr Layout kLayouts[] = {
    {1, 0, 48, 2000}, {1, 1, 48, 2000}, {1, 2, 58, 1990},
    {1, 3, 60, 1988}, {2, 0, 96, 0},    {2, 1, 96, 0},
};
inline constexpr size_t kLayoutCount = sizeof kLayouts / sizeof kLayouts[0];
inline constexpr uint32_t kMajor1MemorySize = 2048;
inline constexpr uint32_t kMajor2AreaSizes[] = {2000, 4000, 8000};
// Memory sizes are whole kilobytes.
inline constexpr uint32_t kMemoryUnit = 1024;

// Writes of major 1 carry up to 9 bytes within a 16-byte page, of major 2 up to 16 bytes
// within a 32-byte page.
struct WritePage {
  uint32_t page;
  uint32_t most;
};
inline constexpr WritePage kMajor1Writes{16, 9};
inline constexpr WritePage kMajor2Writes{32, 16};

// The restart reply's wait and the interval are the header logger's (family134.h).
using family134::kIntervalMinutesMax;
using family134::kIntervalStepSeconds;
using family134::kRestartReplyMs;
// The largest alarm counts (stored as count - 1 in a nibble).
inline constexpr uint16_t kAlarmCountMax = 15;

// ---- parameters ----
enum Param : uint32_t {
  kParamAlarm10 = 0,         // bit: channel record alarm flag 0x10
  kParamCount2 = 1,          // nibble: the second alarm count - 1
  kParamCount1 = 2,          // nibble: the first alarm count - 1
  kParamCount1Used = 3,      // bit
  kParamCount2Used = 4,      // bit
  kParamAlarm02 = 5,         // bit: channel record alarm flag 0x02
  kParamThreshold2 = 6,      // raw code
  kParamAlarm04 = 7,         // bit: channel record alarm flag 0x04
  kParamThreshold1 = 8,      // raw code
  kParamAlarm08 = 9,         // bit: channel record alarm flag 0x08
  kParamHeader = 10,         // the whole header
  kParamVariant = 11,        // 3 bits: the variant code
  kParamSensorCode = 12,     // nibble
  kParamBytesStored = 13,    // u16: reading bytes stored
  kParamTrip = 14,           // u16: trip number
  kParamProtect2 = 15,       // bit: the second password protection flag
  kParamDescription = 16,    // 16 bytes of text
  kParamTextInDescription = 17,  // bit: the description field holds the user text
  kParamUserText = 18,       // 8 bytes of text
  kParamLatestReading = 19,  // 24 bits: minutes since the clock's base
  kParamReserved20 = 20,     // 7 bits, kept as read
  kParamReserved21 = 21,     // bit, kept as read
  kParamReadings = 22,       // the readings area
  kParamInterval = 23,       // minutes
  kParamStatus = 24,         // the status byte
  kParamReadingsLimit = 25,  // u16: reading bytes to take before finishing
  kParamAreaSize = 26,       // u16: readings area size (major 2)
  kParamUpperLimit = 27,     // tenths of a degree Fahrenheit, signed
  kParamLowerLimit = 28,     // tenths of a degree Fahrenheit, signed
  kParamNoLocation29 = 29,
  kParamStatusBlock = 30,    // names the status block in read requests
  kParamPassword = 31,       // four BCD digits
  kParamProtect1 = 32,       // bit: the first password protection flag
  kParamSerial = 33,         // 4 bytes
  kParamStartTime = 34,      // 24 bits: minutes since the clock's base
  kParamStartDelay = 35,     // minutes
  kParamThirdValue = 36,     // tenths of a degree Fahrenheit, a difference
  kParamNoLocation37 = 37,
  kParamZoneRecorded = 38,   // bit
  kParamZoneDaylight = 39,   // bit: the recorded zone was in daylight time
  kParamZone = 40,           // 6 bits signed: the recorded zone's bias in half hours
  kParamHardware = 41,       // nibble: the hardware version
  kParamYearOffset = 42,     // the clock counts from 1990 + this
};

// The description and the user text (kUserText) are reversed where kCap4DescriptionReversed
// and kCap4UserTextReversed say; the limits and the third value are tenths.
using ParamForm = family134::HeaderForm;

// Where a parameter lives in one layout: address, length (0: not in that layout) and mask.
struct Place {
  uint8_t address;
  uint8_t length;
  uint8_t mask;
};
inline constexpr Place kNone{0, 0, 0};
constexpr Place At(uint8_t address, uint8_t length = 1, uint8_t mask = 0xFF) {
  return {address, length, mask};
}

// A parameter's form and its place in the layouts 1.0, 1.1, 1.2, 1.3, 2.0 and 2.1.
struct ParamRow {
  Param id;
  ParamForm form;
  Place at[kLayoutCount];
};

// Parameters 10 and 22 have the lengths of the header and of the readings area (marked here
// by length 0xFF).
inline constexpr uint8_t kSized = 0xFF;

inline constexpr ParamRow kParams[] = {
    {kParamAlarm10, ParamForm::kBit,
     {At(17, 1, 0x08), At(33, 1, 0x08), At(34, 1, 0x08), At(34, 1, 0x08), At(52, 1, 0x08), At(50, 1, 0x08)}},
    {kParamCount2, ParamForm::kField, {kNone, kNone, kNone, At(35, 1, 0xF0), kNone, At(51, 1, 0xF0)}},
    {kParamCount1, ParamForm::kField,
     {At(17, 1, 0xF0), At(33, 1, 0xF0), At(34, 1, 0xF0), At(35, 1, 0x0F), At(52, 1, 0xF0), At(51, 1, 0x0F)}},
    {kParamCount1Used, ParamForm::kBit, {kNone, kNone, kNone, At(34, 1, 0x10), kNone, At(50, 1, 0x10)}},
    {kParamCount2Used, ParamForm::kBit, {kNone, kNone, kNone, At(34, 1, 0x20), kNone, At(50, 1, 0x20)}},
    {kParamAlarm02, ParamForm::kBit,
     {At(17, 1, 0x04), At(33, 1, 0x04), At(34, 1, 0x04), At(34, 1, 0x04), At(52, 1, 0x04), At(50, 1, 0x04)}},
    {kParamThreshold2, ParamForm::kByte, {At(19), At(35), At(36), At(37), At(54), At(53)}},
    {kParamAlarm04, ParamForm::kBit,
     {At(17, 1, 0x01), At(33, 1, 0x01), At(34, 1, 0x01), At(34, 1, 0x01), At(52, 1, 0x01), At(50, 1, 0x01)}},
    {kParamThreshold1, ParamForm::kByte, {At(18), At(34), At(35), At(36), At(53), At(52)}},
    {kParamAlarm08, ParamForm::kBit,
     {At(17, 1, 0x02), At(33, 1, 0x02), At(34, 1, 0x02), At(34, 1, 0x02), At(52, 1, 0x02), At(50, 1, 0x02)}},
    {kParamHeader, ParamForm::kRefused,
     {At(0, kSized), At(0, kSized), At(0, kSized), At(0, kSized), At(0, kSized), At(0, kSized)}},
    {kParamVariant, ParamForm::kField, {kNone, kNone, kNone, At(51, 1, 0x07), At(58, 1, 0x07), At(58, 1, 0x07)}},
    {kParamSensorCode, ParamForm::kField,
     {At(16, 1, 0x0F), At(32, 1, 0x0F), At(32, 1, 0x0F), At(32, 1, 0x0F), At(48, 1, 0x0F), At(48, 1, 0x0F)}},
    {kParamBytesStored, ParamForm::kU16AsU32, {At(7, 2), At(23, 2), At(23, 2), At(23, 2), At(39, 2), At(39, 2)}},
    {kParamTrip, ParamForm::kU16, {At(21, 2), At(37, 2), At(38, 2), At(39, 2), At(60, 2), At(60, 2)}},
    {kParamProtect2, ParamForm::kBit,
     {At(23, 1, 0x40), At(39, 1, 0x40), At(40, 1, 0x40), At(41, 1, 0x40), At(65, 1, 0x40), At(65, 1, 0x40)}},
    {kParamDescription, ParamForm::kDescription,
     {At(32, 16), At(0, 16), At(0, 16), At(0, 16), At(16, 16), At(16, 16)}},
    {kParamTextInDescription, ParamForm::kBit,
     {At(23, 1, 0x80), At(39, 1, 0x80), At(40, 1, 0x80), At(41, 1, 0x80), At(65, 1, 0x80), At(65, 1, 0x80)}},
    {kParamUserText, ParamForm::kUserText, {kNone, kNone, At(49, 8), At(52, 8), At(88, 8), At(88, 8)}},
    {kParamLatestReading, ParamForm::kTime, {At(9, 3), At(25, 3), At(25, 3), At(25, 3), At(41, 3), At(41, 3)}},
    {kParamReserved20, ParamForm::kField,
     {At(26, 1, 0x7F), At(42, 1, 0x7F), At(43, 1, 0x7F), At(44, 1, 0x7F), At(64, 1, 0x7F), At(64, 1, 0x7F)}},
    {kParamReserved21, ParamForm::kBit,
     {At(26, 1, 0x80), At(42, 1, 0x80), At(43, 1, 0x80), At(44, 1, 0x80), At(64, 1, 0x80), At(64, 1, 0x80)}},
    {kParamReadings, ParamForm::kRefused,
     {At(48, kSized), At(48, kSized), At(58, kSized), At(60, kSized), At(96, kSized), At(96, kSized)}},
    {kParamInterval, ParamForm::kField, {At(4), At(20), At(20), At(20), At(36), At(36)}},
    {kParamStatus, ParamForm::kByte, {At(12), At(28), At(28), At(28), At(44), At(44)}},
    {kParamReadingsLimit, ParamForm::kU16AsU32, {At(5, 2), At(21, 2), At(21, 2), At(21, 2), At(37, 2), At(37, 2)}},
    {kParamAreaSize, ParamForm::kU16AsU32, {kNone, kNone, kNone, kNone, At(62, 2), At(62, 2)}},
    {kParamUpperLimit, ParamForm::kLimit, {At(27, 2), At(43, 2), At(44, 2), At(45, 2), At(68, 2), At(68, 2)}},
    {kParamLowerLimit, ParamForm::kLimit, {At(29, 2), At(45, 2), At(46, 2), At(47, 2), At(70, 2), At(70, 2)}},
    {kParamNoLocation29, ParamForm::kRefused, {kNone, kNone, kNone, kNone, kNone, kNone}},
    {kParamStatusBlock, ParamForm::kRefused, {kNone, kNone, kNone, kNone, kNone, kNone}},
    {kParamPassword, ParamForm::kPassword, {At(24, 2), At(40, 2), At(41, 2), At(42, 2), At(66, 2), At(66, 2)}},
    {kParamProtect1, ParamForm::kBit,
     {At(23, 1, 0x20), At(39, 1, 0x20), At(40, 1, 0x20), At(41, 1, 0x20), At(65, 1, 0x20), At(65, 1, 0x20)}},
    {kParamSerial, ParamForm::kSerial, {At(0, 4), At(16, 4), At(16, 4), At(16, 4), At(32, 4), At(32, 4)}},
    {kParamStartTime, ParamForm::kTime, {At(13, 3), At(29, 3), At(29, 3), At(29, 3), At(45, 3), At(45, 3)}},
    {kParamStartDelay, ParamForm::kByte, {kNone, kNone, At(33), At(33), At(49), At(49)}},
    {kParamThirdValue, ParamForm::kThird, {At(31), At(47), At(48), At(49), At(72), At(72)}},
    {kParamNoLocation37, ParamForm::kRefused, {kNone, kNone, kNone, kNone, kNone, kNone}},
    {kParamZoneRecorded, ParamForm::kBit, {kNone, kNone, At(57, 1, 0x80), At(50, 1, 0x80), At(73, 1, 0x80), At(73, 1, 0x80)}},
    {kParamZoneDaylight, ParamForm::kBit, {kNone, kNone, At(57, 1, 0x40), At(50, 1, 0x40), At(73, 1, 0x40), At(73, 1, 0x40)}},
    {kParamZone, ParamForm::kZone, {kNone, kNone, At(57, 1, 0x3F), At(50, 1, 0x3F), At(73, 1, 0x3F), At(73, 1, 0x3F)}},
    {kParamHardware, ParamForm::kField,
     {At(23, 1, 0x0F), At(39, 1, 0x0F), At(40, 1, 0x0F), At(41, 1, 0x0F), At(65, 1, 0x0F), At(65, 1, 0x0F)}},
    {kParamYearOffset, ParamForm::kField, {At(20), At(36), At(37), At(38), At(59), At(59)}},
};
inline constexpr uint32_t kParamCount = sizeof kParams / sizeof kParams[0];

static_assert(family134::IdsFollowRows(kParams), "a parameter's row sits at its id");
inline constexpr auto kForms = family134::FormsOf(kParams);

// The parameters the family's header logger names.
inline constexpr family134::HeaderParams kHeaderParams{
    kParamStatusBlock, kParamHeader,     kParamStatus,     kParamSensorCode, kParamBytesStored,
    kParamTrip,        kParamInterval,   kParamReadingsLimit, kParamYearOffset, kParamLatestReading,
    kParamStartTime,   kParamStartDelay, kParamLowerLimit, kParamUpperLimit, kParamThirdValue,
    kParamThreshold1,  kParamThreshold2, kParamAlarm10,    kParamAlarm02,    kParamAlarm04,
    kParamAlarm08,     kParamCount1,     kParamCount2,     kParamCount1Used, kParamCount2Used,
    kParamPassword,    kParamProtect1,   kParamProtect2,   kParamZoneRecorded, kParamZoneDaylight,
    kParamZone,        kParamHardware,
};

// The parameters a read request cannot name (their reads are refused).
inline constexpr uint32_t kUnreadable[] = {
    kParamCount1Used, kParamCount2Used, kParamAlarm04,      kParamAlarm08,
    kParamVariant,    kParamTextInDescription, kParamUserText, kParamReadings,
    kParamStatus,     kParamNoLocation29, kParamStartDelay, kParamNoLocation37,
    kParamZoneRecorded, kParamZoneDaylight, kParamZone,
};

// The text fields' sizes.
inline constexpr uint32_t kDescriptionBytes = 16;
inline constexpr uint32_t kUserTextBytes = 8;

// ---- the status byte (kParamStatus), as this type uses the family's bits ----
// Bit 0 marks a header the channel set was built from; bit 2 a logging option; bit 5 a start
// condition; bit 6 no start time (the logger starts at once); bit 7 logging.

// ---- the channel set's status flags ----
// kFamily134SerialFlag (0x1) is left clear; kFamily134PasswordLevel1/2 and kFamily134PasswordPending as the
// family's.

// ---- the API records' product-type bits ----
inline constexpr uint16_t kGeneralFlagTextInDescription = 0x0100;
inline constexpr uint16_t kGeneralFlagsCleared = 0xFD3D;  // bits 1, 6, 7 and 9
inline constexpr uint16_t kLoggingOptionBit2 = 0x0004;
inline constexpr uint16_t kStartNow = 4;
inline constexpr uint16_t kStartAtTime = 8;
inline constexpr uint16_t kStartDelayed = 32;
// Channel record alarm flags (offset 26) and the parameters they come from.
inline constexpr uint16_t kFlagAlarm02 = 0x02;
inline constexpr uint16_t kFlagAlarm04 = 0x04;
inline constexpr uint16_t kFlagAlarm08 = 0x08;
inline constexpr uint16_t kFlagAlarm10 = 0x10;
inline constexpr uint16_t kBlockFlagSet = 0x0001;

// ---- the extended information (EXTENDED_INFO with its body, 52 bytes) ----
inline constexpr size_t kUserTextField = EXTENDED_INFO_TYPE4_INSTRUMENT_LENGTH;
#pragma pack(push, 2)
struct ExtendedInfo {
  uint32_t size;
  uint32_t productType;   // 4, or 3 for a variant
  uint32_t memorySize;    // 2,048, 4,096 or 8,192
  uint16_t trip;          // kParamTrip
  int16_t reserved;       // -1
  uint16_t reserved2;     // 0
  uint16_t userTextCapacity;  // 8 where the layout has kParamUserText, else 0
  char userText[kUserTextField];
};
#pragma pack(pop)
static_assert(sizeof(ExtendedInfo) == EXTENDED_INFO_TYPE4_SIZE);
static_assert(offsetof(ExtendedInfo, trip) == EXTENDED_INFO_TYPE4_TRIP_OFFSET &&
              offsetof(ExtendedInfo, userTextCapacity) == EXTENDED_INFO_TYPE4_INSTRUMENT_COUNT_OFFSET &&
              offsetof(ExtendedInfo, userText) == EXTENDED_INFO_TYPE4_INSTRUMENT_OFFSET);

// ---- capabilities ----
enum Type4Capability : uint32_t {
  kCap4StartDelay = 42,          // yes/no: the layout has a start delay (from firmware 1.2)
  kCap4LongInterval = 43,        // u32 15,300 (with kCap4StartDelay)
  kCap4IntervalStep = 44,        // u32 60 (with kCap4StartDelay)
  kCap4ClockBaseYear = 45,       // u16 1990
  kCap4HeaderLength = 46,        // u32
  kCap4DescriptionReversed = 47, // yes/no: the description is stored back to front
  kCap4LoggingOption2 = 48,      // yes/no
  kCap4UserTextReversed = 49,    // yes/no: the user text is stored back to front
  kCap4TextLength = 50,          // u16 16
  kCap4Major2 = 51,              // yes/no
  kCap4AreaSize = 52,            // u32: the readings area size
  kCap4ShortIntervals = 53,      // yes/no
};

// The type's own answers; the answers both types give are the header logger's
// (family134::kHeaderCapabilities).
inline constexpr CapabilityRow kCapabilities[] = {
    CapYes(kCapOverwriteSetting),
    CapYes(static_cast<Capability>(kCap4LoggingOption2)),
    CapNo(kCapOverwriteWhenFull),
    CapNo(static_cast<Capability>(kCap4ShortIntervals)),
    // The 8 KB logger's header and readings end here, below its 8,192 bytes.
    CapU32(kCapReadingMemorySize, 8096),
    CapU16(static_cast<Capability>(kCap4ClockBaseYear), family134::kClockBaseYear),
    CapU16(static_cast<Capability>(kCap4TextLength), kDescriptionBytes),
};

// What the reader code that holds stored type-4 loggers asks of the status byte
// (CModelType4::GetStatusFlag).
enum class StatusQuestion : uint32_t {
  kLogging = 0,
  kOption = 1,
  kStartSet = 2,
  kNone3 = 3,
  kChannelFitted = 4,
  kNoStartTime = 5,
};

}  // namespace type4
