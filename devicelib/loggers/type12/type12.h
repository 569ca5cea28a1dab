// What the library knows of the loggers of product types 12, 13 and 14, in one place: the
// memory and register map, the parameters that live there and how their bytes read, the
// frames, and the fixed capability answers. The model, decoder, encoder, device and channel
// set of the folder work from these names.
//
// The three types are one single-channel temperature logger. Types 13 and 14 are two
// variants of it, told apart by the variant code in its configuration; type 12 is known
// only from a reader or a data file and has a model but no device of its own.
//
// Numbers of two or more bytes in the logger's memory and frames are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

#include "devicelib/channels/sensor_channel.h"
#include "devicelib/product/capabilities.h"
#include "devicelib/product/param_row.h"
#include "devicelib/product/product_family.h"
#include "vmapi_records.h"

namespace type12 {

// ---- memory map ----
// 2,048 bytes: the configuration block and the display table at the bottom (block key 4),
// then the readings, one byte each, logged as a ring (block key 1, the main image).
inline constexpr uint32_t kMemorySize = 2048;
inline constexpr uint32_t kConfigSize = 64;
inline constexpr uint32_t kDisplayTableAddress = 64;
inline constexpr uint32_t kDisplayTableBytes = 116;
inline constexpr uint32_t kFirstReadingAddress = kDisplayTableAddress + kDisplayTableBytes;
inline constexpr uint32_t kReadingCapacity = kMemorySize - kFirstReadingAddress;
static_assert(kFirstReadingAddress == 180 && kReadingCapacity == 1868);

// The register space beside the memory (block key 3). Its clock and identity blocks are
// read whole; the control register is written a byte at a time.
inline constexpr uint32_t kClockAddress = 144;      // seconds, 0, minutes since 2000 (24 bits)
inline constexpr uint32_t kIdentityAddress = 160;   // 1 status byte, 2 condition, 6 firmware
inline constexpr uint32_t kConditionAddress = 162;  // the condition byte (kConditionReady)
inline constexpr uint32_t kControlAddress = 164;
inline constexpr uint32_t kRegisterBlockBytes = 8;  // the clock and identity blocks
inline constexpr uint32_t kRegisterSpan = 255;      // addresses 0 to 254

// Block keys of the three areas.
inline constexpr int32_t kKeyReadings = 1;
inline constexpr int32_t kKeyRegisters = 3;
inline constexpr int32_t kKeyConfig = 4;

// The 8-byte configuration reads of the identify and status requests: the variant code
// with its neighbours, and the option byte with its neighbours.
inline constexpr uint32_t kVariantBlockAddress = 16;
inline constexpr uint32_t kOptionBlockAddress = 48;
inline constexpr uint32_t kConfigReadBytes = 8;

// ---- frames ----
// Every request goes out as the lead byte, the request bytes and the 8-bit sum of all the
// bytes before it; every reply keeps one status byte in front of its payload.
inline constexpr uint16_t kChecksumKind = 2;  // the 8-bit sum
inline constexpr FrameFormat kFrameFormat{1, 0xA3, kChecksumKind};
// The product type whose comm profile times every exchange of the three types.
inline constexpr uint16_t kProfileType = 12;

// A read: 0x86, the address's low byte, its high byte (with kRegisterSpaceBit for key 3),
// the length. A write: length + 6, the address bytes, the length, the data.
inline constexpr uint8_t kReadRequest = 0x86;
inline constexpr uint8_t kWriteRequestBase = 6;
inline constexpr uint8_t kRegisterSpaceBit = 0x80;
// The status byte of a reply: a read of n bytes answers kReadReply | (n + 3), a write
// answers kWriteReply. The write request byte of a 5-byte clock write and of a one-byte
// control write.
inline constexpr uint8_t kReadReply = 0x90;
inline constexpr uint8_t kWriteReply = 0x13;
inline constexpr uint8_t kClockWriteRequest = 5 + kWriteRequestBase;
inline constexpr uint8_t kByteWriteRequest = 1 + kWriteRequestBase;
// Reads never cross an 8-byte boundary; writes carry at most 8 bytes and never cross a
// 16-byte boundary.
inline constexpr uint32_t kReadAlignment = 8;
inline constexpr uint32_t kWriteAlignment = 16;
inline constexpr uint32_t kWriteMost = 8;

// ---- parameters ----
// The parameter ids of the model's table. Ids named after their address hold bytes whose
// meaning the library does not use: programming clears or presets them.
enum Param : uint32_t {
  kParamChannelOptions = 0,   // kChannelOption* bits
  kParamByte35Low = 1,
  kParamByte35High = 2,
  kParamByte34Low = 3,
  kParamByte34High = 4,
  kParamAlarmCount1 = 5,
  kParamAlarmCount2 = 6,
  kParamLowerAlarm = 7,       // raw code of the channel
  kParamUpperAlarm = 8,       // raw code of the channel
  kParamByte44 = 9,
  kParamStatusWord = 10,
  kParamRadioCode = 11,       // low nibble: 1 916 MHz, 2 868 MHz, 3 433 MHz; 0 no radio
  kParamVariant = 12,         // 0 type 13, 1 type 14
  kParamWritePosition = 13,   // the address the next reading goes to
  kParamTripNumber = 14,
  kParamDescription = 15,
  kParamOldestReading = 16,   // the address of the oldest reading held
  kParamByte42 = 17,
  kParamDisplayTable = 18,
  kParamReserved50 = 19,      // kept as read; never written
  kParamReservedBit50 = 20,   // kept as read; never written
  kParamReadings = 21,
  kParamInterval = 22,        // minutes
  kParamStatusByte = 23,      // kStatus* bits
  kParamByte43 = 24,
  kParamStoredReadings = 25,
  kParamReadingLimit = 26,
  kParamPassword = 27,
  kParamSerial = 28,
  kParamStartDelay = 29,      // minutes; 0 for none
  kParamStartTime = 30,       // minutes since 2000
  kParamThirdAlarm = 31,      // tenths of a degree of the native unit
  kParamBytes45 = 32,
  kParamMarker36 = 33,
  kParamMarker39 = 34,
  kParamZoneRecorded = 35,
  kParamDaylight = 36,
  kParamZone = 37,            // half hours, UTC minus local time
  kParamOptionByte = 38,      // kOption* bits
  kParamClock = 39,
  kParamCondition = 40,       // kConditionReady
  kParamIdentity = 41,
};

// The value forms that are the type's own (see param_row.h for the shared ones).
inline constexpr ParamForm kFormPassword = OwnParamForm(0);     // password text (codes.h)
inline constexpr ParamForm kFormSerial = OwnParamForm(1);       // serial text (codes.h)
inline constexpr ParamForm kFormTenthsAlarm = OwnParamForm(2);  // double in tenths, at least 0.1
inline constexpr ParamForm kFormMarker = OwnParamForm(3);       // no value out; u32 0 in writes
                                                                // 0, 0, 0xAA

// Numbers are little-endian; a number is written at the width of its bytes (a bit as u32, a
// zone as i16, three bytes as u32); the serial number and the identity blocks are not written.
inline constexpr uint16_t kNotWritten = kParamRead | kParamWriteIgnored | kParamIn32;

inline constexpr ParamRow kParams[] = {
    {kParamChannelOptions, kKeyConfig, 32, 1, 0xFF, ParamForm::kU8, kParamReadWrite8},
    {kParamByte35Low, kKeyConfig, 35, 1, 0x0F, ParamForm::kU8, kParamReadWrite8},
    {kParamByte35High, kKeyConfig, 35, 1, 0xF0, ParamForm::kU8, kParamReadWrite8},
    {kParamByte34Low, kKeyConfig, 34, 1, 0x0F, ParamForm::kU8, kParamReadWrite8},
    {kParamByte34High, kKeyConfig, 34, 1, 0xF0, ParamForm::kU8, kParamReadWrite8},
    {kParamAlarmCount1, kKeyConfig, 33, 1, 0x0F, ParamForm::kU8, kParamReadWrite8},
    {kParamAlarmCount2, kKeyConfig, 33, 1, 0xF0, ParamForm::kU8, kParamReadWrite8},
    {kParamLowerAlarm, kKeyConfig, 18, 1, 0xFF, ParamForm::kU16, kParamReadWrite8},
    {kParamUpperAlarm, kKeyConfig, 17, 1, 0xFF, ParamForm::kU16, kParamReadWrite8},
    {kParamByte44, kKeyConfig, 44, 1, 0xFF, ParamForm::kU8, kParamReadWrite8},
    {kParamStatusWord, kKeyConfig, 60, 2, 0xFF, ParamForm::kU16, kParamReadWrite16},
    {kParamRadioCode, kKeyConfig, 59, 1, 0xFF, ParamForm::kU8, kParamReadWrite8},
    {kParamVariant, kKeyConfig, 19, 1, 0x0F, ParamForm::kU16, kParamReadWrite8},
    {kParamWritePosition, kKeyConfig, 28, 2, 0xFF, ParamForm::kU32, kParamReadWrite16},
    {kParamTripNumber, kKeyConfig, 62, 2, 0xFF, ParamForm::kU16, kParamReadWrite16},
    // The logger shows its description up to its first zero or the field's end, so the
    // bytes behind a shorter text are cleared.
    {kParamDescription, kKeyConfig, 0, 16, 0xFF, ParamForm::kText,
     kParamReadWrite | kParamPadZeros},
    {kParamOldestReading, kKeyConfig, 30, 2, 0xFF, ParamForm::kU32, kParamReadWrite16},
    {kParamByte42, kKeyConfig, 42, 1, 0xFF, ParamForm::kU8, kParamReadWrite8},
    {kParamDisplayTable, kKeyConfig, kDisplayTableAddress, kDisplayTableBytes, 0xFF,
     ParamForm::kRaw, kParamReadWrite},
    {kParamReserved50, kKeyConfig, 50, 1, 0x7F, ParamForm::kU16, kParamReadWrite8},
    {kParamReservedBit50, kKeyConfig, 50, 1, 0x80, ParamForm::kBit, kParamReadWrite32},
    // Located for the readings' reads; neither read nor written as a value.
    {kParamReadings, kKeyReadings, kFirstReadingAddress, kReadingCapacity, 0xFF, ParamForm::kNone,
     0},
    {kParamInterval, kKeyConfig, 16, 1, 0xFF, ParamForm::kU16, kParamReadWrite8},
    {kParamStatusByte, kKeyConfig, 27, 1, 0xFF, ParamForm::kU8, kParamReadWrite8},
    {kParamByte43, kKeyConfig, 43, 1, 0xFF, ParamForm::kU8, kParamReadWrite8},
    {kParamStoredReadings, kKeyConfig, 25, 2, 0xFF, ParamForm::kU16, kParamReadWrite16},
    {kParamReadingLimit, kKeyConfig, 23, 2, 0xFF, ParamForm::kU16, kParamReadWrite16},
    {kParamPassword, kKeyConfig, 56, 2, 0xFF, kFormPassword, kParamReadWrite},
    {kParamSerial, kKeyConfig, 52, 4, 0xFF, kFormSerial, kNotWritten},
    {kParamStartDelay, kKeyConfig, 48, 1, 0xFF, ParamForm::kU16, kParamReadWrite8},
    {kParamStartTime, kKeyConfig, 20, 3, 0xFF, ParamForm::kU32, kParamReadWrite32},
    {kParamThirdAlarm, kKeyConfig, 58, 1, 0xFF, kFormTenthsAlarm, kParamReadWrite},
    {kParamBytes45, kKeyConfig, 45, 3, 0xFF, ParamForm::kU32, kParamReadWrite32},
    {kParamMarker36, kKeyConfig, 36, 3, 0xFF, kFormMarker, kParamReadWrite32},
    {kParamMarker39, kKeyConfig, 39, 3, 0xFF, kFormMarker, kParamReadWrite32},
    {kParamZoneRecorded, kKeyConfig, 51, 1, 0x80, ParamForm::kBit, kParamReadWrite32},
    {kParamDaylight, kKeyConfig, 51, 1, 0x40, ParamForm::kBit, kParamReadWrite32},
    {kParamZone, kKeyConfig, 51, 1, 0x1F, ParamForm::kZone, kParamReadWrite16},
    {kParamOptionByte, kKeyConfig, 49, 1, 0xFF, ParamForm::kU8, kParamReadWrite8},
    {kParamClock, kKeyRegisters, kClockAddress, kRegisterBlockBytes, 0xFF, ParamForm::kNone,
     kNotWritten},
    {kParamCondition, kKeyRegisters, kConditionAddress, 1, 0xFF, ParamForm::kU8, kParamReadWrite8},
    {kParamIdentity, kKeyRegisters, kIdentityAddress, kRegisterBlockBytes, 0xFF, ParamForm::kNone,
     kNotWritten},
};
static_assert(ParamRowsAreSound(kParams), "a parameter's row sits at its id and fits its form");

// The configuration addresses the programming plan writes on their own.
inline constexpr uint32_t kStatusByteAddress = kParams[kParamStatusByte].address;
inline constexpr uint32_t kPasswordAddress = kParams[kParamPassword].address;

// Status byte bits (kParamStatusByte; byte 1 of the identity block too).
inline constexpr uint8_t kStatusCelsius = 0x80;        // clear: Fahrenheit
inline constexpr uint8_t kStatusWrapped = 0x40;        // the ring has wrapped
inline constexpr uint8_t kStatusStartNow = 0x20;       // start modes 4 and 32
inline constexpr uint8_t kStatusArmed = 0x08;          // the logging record's start option
inline constexpr uint8_t kStatusProgrammed = 0x04;     // set by every programming
inline constexpr uint8_t kStatusReprogramming = 0x02;  // between the two status writes
inline constexpr uint8_t kStatusBit0 = 0x01;           // with bits 1 to 3: the logging state
// While both of these are set the logger takes no request in the last seconds of a minute.
inline constexpr uint8_t kStatusMinuteBusy = kStatusArmed | kStatusReprogramming;

// Option byte bits (kParamOptionByte).
inline constexpr uint8_t kOptionHardwareVersion = 0x0F;
inline constexpr uint8_t kOptionSensor = 0x10;          // the channel's sensor option
inline constexpr uint8_t kOptionPasswordLevel1 = 0x20;
inline constexpr uint8_t kOptionPasswordLevel2 = 0x40;
inline constexpr uint8_t kOptionGeneral = 0x80;         // the general record's option
// The channel flag of the sensor option (a bit the channel flags leave to the product
// types); a channel without it keeps kChannelFlagLimit125.
inline constexpr uint32_t kChannelFlagSensorOption = 0x2;

// Channel option bits (kParamChannelOptions).
inline constexpr uint8_t kChannelOptionA = 0x01;
inline constexpr uint8_t kChannelOptionB = 0x02;
inline constexpr uint8_t kChannelOptionAlarm2Off = 0x04;
inline constexpr uint8_t kChannelOptionAlarm1Off = 0x08;
inline constexpr uint8_t kChannelOptionsProgrammed = 0x30;  // set by every programming

// The alarm count an option byte and a count show: none while the count's off bit is set.
inline uint16_t AlarmCountShown(uint8_t options, uint8_t count, uint8_t offBit) {
  return (options & offBit) != 0 ? 0 : count;
}

// The condition byte (kParamCondition): set when the logger is ready to be programmed.
inline constexpr uint8_t kConditionReady = 0x80;

// The measurement block of a channel record that holds the temperature kind's values.
inline constexpr uint16_t kMeasurementBlock = 3;
static_assert(kChannelTemperature == 1u << kMeasurementBlock);

// The largest alarm count, and the longest and shortest interval the logger keeps.
inline constexpr uint8_t kAlarmCountMax = 15;
inline constexpr uint32_t kIntervalMinutesMax = 255;
inline constexpr uint32_t kIntervalStepSeconds = 60;

// Start modes of the logging record: at once, at the stored start time, after a delay.
inline constexpr uint16_t kStartModeNow = 4;
inline constexpr uint16_t kStartModeAtTime = 8;
inline constexpr uint16_t kStartModeDelayed = 32;

// The latest minute count the logger's 24-bit clock holds, and the context text of the
// error (VMAPI_ERR_BAD_TIMES) that refuses a time outside it.
inline constexpr uint32_t kClockMinuteLimit = 0xFFFFFF;
inline constexpr char kClockRangeText[] =
    "the logger clock holds 2000-01-01 00:00 to 2031-11-24 20:15 only";

// The bits of the API records that the records leave to the product types, as these
// loggers use them: the general flag of the option byte's general option, the measurement
// block flag the decoder sets, the channel record's alarm options (the two channel
// options) and its option values (2 with the sensor option, else 1).
inline constexpr uint16_t kGeneralFlagOption = 0x0100;
inline constexpr uint16_t kBlockFlagSet = 0x0020;
inline constexpr uint16_t kAlarmOptionA = 0x08;
inline constexpr uint16_t kAlarmOptionB = 0x04;
inline constexpr uint16_t kChannelModeSensor = 2;
inline constexpr uint16_t kChannelModePlain = 1;

// The type's extended information (EXTENDED_INFO with its body, 34 bytes).
#pragma pack(push, 2)
struct ExtendedInfo {
  uint32_t size;
  uint32_t productType;  // 14 for variant 1, else 13
  uint32_t memorySize;   // kMemorySize
  int16_t reserved;      // -1
  uint16_t zero;
  uint8_t zeros[16];
  uint16_t tripNumber;   // kParamTripNumber
};
#pragma pack(pop)
static_assert(sizeof(ExtendedInfo) == EXTENDED_INFO_TYPE12_SIZE &&
              EXTENDED_INFO_TYPE13_SIZE == EXTENDED_INFO_TYPE12_SIZE &&
              EXTENDED_INFO_TYPE14_SIZE == EXTENDED_INFO_TYPE12_SIZE);
static_assert(offsetof(ExtendedInfo, tripNumber) == EXTENDED_INFO_TYPE12_TRIP_OFFSET);

// ---- capabilities ----
// The fixed answers; the model computes kCapPasswordProtectable (password 0 covers levels
// 1 and 2) and kCapClockReference.
inline constexpr CapabilityRow kCapabilities[] = {
    CapU16(kCapStartModes, kStartModeNow | kStartModeDelayed),
    CapYes(kCapChannelAlarms),
    CapNo(kCapLoggingOption0),
    CapU16(kCapChannelKinds, kChannelTemperature),
    CapNo(kCapHumidityPages),
    CapYes(kCapDisplayUnits),
    CapYes(kCapDisplayChannelOption),
    CapU32(kCapReadingAreaAddress, kFirstReadingAddress),
    CapU32(kCapRingStart, kFirstReadingAddress),
    CapU16(kCapAlarmCount2Max, kAlarmCountMax),
    CapU16(kCapAlarmCount1Max, kAlarmCountMax),
    CapU32(kCapLongestInterval, kIntervalMinutesMax * 60),
    CapU32(kCapReadingMemorySize, 8096),  // so the loggers have always said, not 8,192
    CapU16(kCapPasswordMaxLength, 4),
    CapU32(kCapShortestInterval, kIntervalStepSeconds),
    CapU16(kCapPasswordIndex, 0),
    CapNo(kCapPasswordFlag0),
    CapU16(kCapPasswordLevels, 3),
    CapNo(kCapCounterChannel),
    CapU16(kCapChannelCount, 1),
    CapNo(kCapReverseSamples),
    CapYes(kCapDropReplyChecksum),
    CapYes(kCapOverwriteWhenFull),
};

}  // namespace type12
