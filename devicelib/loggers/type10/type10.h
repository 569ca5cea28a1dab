// What the library knows of the loggers of product type 10, in one place: the serial memory
// made of memory chips, the commands and records of the wire, the parameters of the
// 768-byte configuration and how their bytes read, the humidity calibration block, and the
// fixed capability answers. The model, decoder, encoder, device and channel set of the
// folder work from these names.
//
// The logger has one to three channels: a temperature channel, and a second temperature
// channel or a humidity channel on channels 1 and 2. Numbers of two or more bytes in its
// memory and frames are big-endian.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "devicelib/base/byte_order.h"
#include "devicelib/product/capabilities.h"
#include "devicelib/product/param_row.h"
#include "devicelib/product/product_family.h"
#include "vmapi_records.h"

namespace type10 {

// ---- memory ----
// The configuration at the bottom of the serial memory (block key 3), then the ring of
// 16-bit reading words (block key 1, kept at their memory addresses). The humidity
// calibration block lies where the configuration says (block key 4); the records the
// logger answers by tag are tagged items (block key 2), as is the identity reply.
inline constexpr uint32_t kConfigSize = 768;
inline constexpr uint32_t kReadingsAddress = kConfigSize;
inline constexpr uint32_t kWordBytes = 2;

inline constexpr int32_t kKeyReadings = 1;
inline constexpr int32_t kKeyRecords = 2;
inline constexpr int32_t kKeyConfig = 3;
inline constexpr int32_t kKeyCalibration = 4;

// The memory is a row of chips: an address goes out as a device-select byte naming the
// chip and the address's low 16 bits. A chip holds 256 bytes shifted left by the address
// shift (configuration byte 29); 16,384 with the usual shift of 6.
inline constexpr uint8_t kDefaultAddressShift = 6;
inline constexpr uint8_t kDeviceSelect = 0xA0;
inline constexpr uint8_t kChipSelectBits = 0x0E;
constexpr uint32_t ChipBytes(uint8_t shift) { return 256u << (shift & 0x0F); }
constexpr uint8_t DeviceSelectOf(uint32_t address, uint8_t shift) {
  return static_cast<uint8_t>(kDeviceSelect | ((address >> ((shift & 0x0F) + 7)) & kChipSelectBits));
}

// A read carries at most 192 bytes and stays on one chip; a write carries at most 22 bytes
// and stays inside one 64-byte page.
inline constexpr uint32_t kReadMost = 192;
inline constexpr uint32_t kWriteMost = 22;
inline constexpr uint32_t kWritePage = 64;
// The configuration is read in four reads of kReadMost; the identity and status probe
// reads the first of them, which holds the initialisation version.
inline constexpr uint32_t kConfigReads = kConfigSize / kReadMost;
static_assert(kConfigReads * kReadMost == kConfigSize);
// Programming writes only bytes below kProgrammedEnd of the configuration. What it makes
// of them depends on the resolution code just past them; the rest of the configuration and
// the calibration block are the logger's own.
inline constexpr uint32_t kProgrammedEnd = 208;
inline constexpr uint32_t kResolutionAt = 208;
static_assert(kReadMost < kProgrammedEnd && kResolutionAt < 2 * kReadMost);
// A read plan's block of the logger's own that programming never writes: the read before a
// programming takes it from the images when they hold it, and asks the logger otherwise.
inline constexpr uint16_t kBlockLoggersOwn = 0x0800;

// ---- frames ----
// Every frame: the lead byte, the address byte 0, the command's payload, and two Fletcher
// check bytes over everything before them. Replies start the same way.
inline constexpr uint16_t kChecksumKind = 5;
inline constexpr FrameFormat kFrameFormat{2, 0x82, kChecksumKind};
inline constexpr uint8_t kAddressByte = 0;
inline constexpr uint16_t kProductType = 10;

// Commands and their replies. Bytes 1-2 of every payload are a big-endian length: of the
// parameter bytes of a memory read, of what follows in a write, the number of tags of a
// record read.
inline constexpr uint8_t kIdentify = 0xA0;
inline constexpr uint8_t kIdentifyReply = 0xA1;
inline constexpr uint8_t kReadMemory = 0xE8;
inline constexpr uint8_t kReadMemoryReply = 0xE9;
inline constexpr uint8_t kWriteMemory = 0xE4;
inline constexpr uint8_t kWriteMemoryReply = 0xE5;
inline constexpr uint8_t kReadRecords = 0xD0;
inline constexpr uint8_t kReadRecordsReply = 0xD1;
inline constexpr uint8_t kWriteRecords = 0xD8;
inline constexpr uint8_t kWriteRecordsReply = 0xD9;
inline constexpr uint8_t kRestart = 0xEE;
inline constexpr uint8_t kRestartReply = 0xEF;
// A memory read or write names its memory with this byte before the device select.
inline constexpr uint8_t kMemoryBank = 0x01;
// The six parameter bytes of a memory request (bank, select, address, count) and the
// header of its reply (code, length, the six bytes).
inline constexpr uint32_t kMemoryParamBytes = 6;
inline constexpr uint32_t kMemoryReplyHeader = 3 + kMemoryParamBytes;
// The identity reply: code, length 5, five bytes.
inline constexpr uint32_t kIdentityBytes = 5;
inline constexpr uint32_t kIdentityReplyBytes = 3 + kIdentityBytes;

// The comm profile's timing entry each command's reply waits for, and the restart's extra
// receive time.
inline constexpr uint16_t kTimingRestart = 1;
inline constexpr uint16_t kTimingReadRecords = 2;
inline constexpr uint16_t kTimingReadMemory = 4;
inline constexpr uint16_t kTimingWriteMemory = 5;
inline constexpr uint16_t kTimingWriteRecords = 6;
inline constexpr uint16_t kTimingIdentify = 7;
inline constexpr uint16_t kRestartExtraMs = 500;

// Offsets in the identity reply (code and length included): firmware major and minor in
// the two nibbles, the sub code, the status byte, and the condition-OK bit of byte 7.
inline constexpr uint32_t kIdentityFirmware = 3;
inline constexpr uint32_t kIdentitySubCode = 4;
inline constexpr uint32_t kIdentityStatus = 5;
inline constexpr uint32_t kIdentityCondition = 7;
inline constexpr uint8_t kConditionOk = 0x01;

// Status byte bits (identity byte 5).
inline constexpr uint8_t kStatusLogging = 0x80;
inline constexpr uint8_t kStatusStartAtOnce = 0x40;   // start mode 2 (else 8)
inline constexpr uint8_t kStatusStartPending = 0x20;  // waits for its start condition
inline constexpr uint8_t kStatusOverwrite = 0x10;     // the ring overwrites its oldest words
inline constexpr uint8_t kStatusWrapped = 0x08;       // the ring has wrapped

// Run control byte (configuration byte 40, record kRecordRun): the two state bits the
// logger keeps, the overwrite option, the start condition and the start at once or after a
// delay (clear: at a set time).
inline constexpr uint8_t kRunState = 0x03;
inline constexpr uint8_t kRunOverwrite = 0x10;
inline constexpr uint8_t kRunStartCondition = 0x20;
inline constexpr uint8_t kRunStartNow = 0x40;
// What a start condition keeps of the byte.
inline constexpr uint8_t kRunKeptWithCondition = 0x5B;

// ---- records ----
// A record is its tag, a length byte and the data.
enum RecordTag : uint8_t {
  kRecordClock = 0x20,     // 7 bytes: quarter seconds, s, min, h, day, month, year - 2000
  kRecordStart = 0x21,     // firmware after 1.0: minutes from the clock (u32); 1.0: as the clock
  kRecordRun = 0x22,       // the run control byte
  kRecord23 = 0x23,        // 7 bytes; this library does not use it
  kRecordHold = 0x24,      // 1 byte, written 0 while the logger is programmed
  kRecordBattery = 0x50,   // u32 battery counter; written 0 to reset it
  kRecordCurrent = 0x70,   // two raw samples of channels 0 and 1
  kRecordHumidityRaw = 0x80,   // the current raw humidity sample
  kRecord81 = 0x81,
  kRecord84 = 0x84,
  kRecordHumidityTenths = 0x88,  // the current humidity, tenths of a percent
};
inline constexpr uint32_t kRecordHeader = 2;
inline constexpr uint32_t kClockRecordBytes = 7;
inline constexpr uint32_t kStartMinutesBytes = 4;
inline constexpr uint16_t kClockBaseYear = 2000;
inline constexpr uint32_t kQuarterSecondMs = 250;

// Walks the records of a record request or reply (its code, a big-endian length, then the
// records): fn(tag, data, length) for each record that lies whole within both that length
// and the n bytes held; the walk stops at the first that does not.
template <typename Byte, typename Fn>
void ForEachRecord(Byte* frame, uint32_t n, Fn fn) {
  if (n < 3) return;
  const uint32_t end = std::min<uint32_t>(n, 3 + GetU16BE(frame + 1));
  for (uint32_t at = 3; at + kRecordHeader <= end;) {
    const uint32_t length = frame[at + 1];
    if (at + kRecordHeader + length > end) return;
    fn(frame[at], frame + at + kRecordHeader, length);
    at += kRecordHeader + length;
  }
}

// The bytes a record of the tag takes in a reply, its tag and length byte included. The
// start record of firmware 1.0 is a clock record.
constexpr uint32_t RecordReplyBytes(uint8_t tag, bool firmwareAfter10) {
  switch (tag) {
    case kRecordClock:
    case kRecord23: return kRecordHeader + kClockRecordBytes;
    case kRecordStart:
      return kRecordHeader + (firmwareAfter10 ? kStartMinutesBytes : kClockRecordBytes);
    case kRecordRun:
    case kRecordHold:
    case kRecord81: return kRecordHeader + 1;
    case kRecordBattery:
    case kRecordCurrent: return kRecordHeader + 4;
    case kRecordHumidityRaw:
    case kRecord84:
    case kRecordHumidityTenths: return kRecordHeader + 2;
    default: return kRecordHeader;
  }
}

// ---- humidity calibration block ----
// Format byte, length L (the check value included), the calibration date (BCD day, month,
// year - 2000), the number of series, their raw temperature codes, then per series eleven
// raw humidity codes for 100, 90 ... 0 %RH, and the Fletcher check value over bytes 0 to
// L - 3 in the last two bytes.
inline constexpr uint32_t kCalibrationReadBytes = 128;
inline constexpr uint8_t kCalibrationFormat = 1;
inline constexpr uint32_t kCalibrationLengthMin = 38;
inline constexpr uint32_t kCalibrationLengthMax = kCalibrationReadBytes;
inline constexpr uint32_t kCalibrationSeriesMax = 5;
inline constexpr uint32_t kCalibrationTemperatures = 6;
inline constexpr uint32_t kCalibrationCodes = 16;
inline constexpr uint32_t kCalibrationPoints = 11;
inline constexpr uint32_t kCalibrationSeriesBytes = kCalibrationPoints * 2;
inline constexpr uint32_t kCalibrationCheckBytes = 2;
// A calibration address below the configuration's end names no block.
inline constexpr uint32_t kCalibrationAddressMin = kConfigSize;

// ---- parameters ----
// The parameter ids of the configuration (block key 3). Channel parameters take the
// channel index 0 to 2.
enum Param : uint32_t {
  kParamBlock209 = 0,         // 47 raw bytes; not used
  kParamResolution = 1,       // 1: 12-bit channels, else 10-bit
  kParamAlarmControl = 2,     // per channel: kAlarm* bits
  kParamAlarmCount2 = 3,      // per channel: second alarm count - 1
  kParamAlarmCount1 = 4,      // per channel: first alarm count - 1
  kParamConfig = 5,           // the whole configuration
  kParamBatteryRated = 6,     // seconds; 0: kBatteryRatedDefault (firmware 2 and later)
  kParamBatteryUsed = 7,      // seconds (firmware 2 and later)
  kParamIdent1 = 8,
  kParamIdent2 = 9,           // reported in the extended information
  kParamAddressShift = 10,
  kParamSettings = 11,        // bit 0: the settings flag (logging options 0 and 2)
  kParamSensorCode = 12,      // per channel; kSensorHumidity: a humidity sensor
  kParamNextIndex = 13,       // the word the next reading goes to
  kParamReference = 14,       // reference word of the adjustment
  kParamLevel2 = 15,          // second password level bit
  kParamDescription = 16,
  kParamDisplay = 17,         // kDisplay* bits
  kParamChannelDisplay = 18,  // per channel
  kParamUnit19 = 19,          // no location
  kParamNone20 = 20,          // no location
  kParamNewestTime = 21,      // time of the newest reading
  kParamAdjustment = 22,
  kParamAdjustmentOn = 23,
  kParamIntervalCount = 24,
  kParamIntervalUnit = 25,    // kIntervalUnit*
  kParamRunControl = 26,      // kRun* bits
  kParamCalibration = 27,     // no location: the calibration block's read
  kParamCalibrationAddress = 28,  // per channel
  kParamChannel70 = 29,       // per channel; not used
  kParamAlarmLevel1 = 30,     // per channel, raw code (tenths for humidity)
  kParamByte15 = 31,          // not used
  kParamCapacity = 32,        // words of the reading ring
  kParamSamplesToLog = 33,    // words to log, or the words logged
  kParamUpperLimit = 34,      // per channel, tenths in the stored scale
  kParamLowerLimit = 35,      // per channel, tenths in the stored scale
  kParamIdentity = 36,        // no location: the identity read
  kParamPassword = 37,
  kParamBatteryTime = 38,     // firmware 2 and later; never sent
  kParamBatteryCopy = 39,     // firmware 2 and later; never sent
  kParamLevel1 = 40,          // first password level bit
  kParamFitted = 41,          // per channel
  kParamEnabled = 42,         // per channel; channel 0 an enable code
  kParamLabel = 43,           // per channel
  kParamSerial = 44,
  kParamStartDelay = 45,      // minutes
  kParamStartTime = 46,       // start time of the trip
  kParamDifference = 47,      // per channel, tenths (a temperature difference)
  kParamScale = 48,           // the stored scale: 2 Fahrenheit, else 1 Celsius
  kParamZoneRecorded = 49,
  kParamDaylight = 50,
  kParamZone = 51,            // half hours, UTC minus local time
  kParamAlarmLevel2 = 52,     // per channel, raw code (tenths for humidity)
  kParamInitVersion = 53,
};
inline constexpr uint32_t kParamLast = kParamInitVersion;

// The value forms that are the type's own (see param_row.h for the shared ones).
inline constexpr ParamForm kFormWordByteIn = OwnParamForm(0);  // u16 out; the low byte in, into
                                                               // the first byte only
inline constexpr ParamForm kFormPackedTime = OwnParamForm(1);  // SYSTEMTIME either way
inline constexpr ParamForm kFormSerial = OwnParamForm(2);      // "%.2d%.2X-%.2X%.2X" out
inline constexpr ParamForm kFormEnableCode = OwnParamForm(3);  // byte out; channel 0 keeps 0, 1
                                                               // or another value (bit 2)

// How a form is accessed: numbers big-endian and taken in as u32 (a zone as i16), texts read
// without their trailing blanks, the serial number never written.
constexpr uint16_t AccessOf(ParamForm form) {
  switch (form) {
    case ParamForm::kNone: return 0;
    case ParamForm::kZone: return kParamReadWrite16;
    case ParamForm::kText: return kParamReadWrite | kParamTrimBlanks;
    case ParamForm::kRaw:
    case ParamForm::kTenths:
    case kFormPackedTime: return kParamReadWrite | kParamBigEndian;
    case kFormSerial: return kParamRead | kParamWriteIgnored | kParamIn32;
    default: return kParamReadWrite32 | kParamBigEndian;
  }
}
// A byte that reads and takes a write that changes nothing.
inline constexpr uint16_t kByteNotWritten = kParamRead | kParamWriteIgnored | kParamIn32;

// A parameter of the configuration: its row (the place of channel 0), the step between the
// blocks of channels 0, 1 and 2 (0: one for all), the masks of a one-byte field by channel
// (0xFF: the whole byte), and whether only firmware 2 and later has it.
struct ParamEntry {
  ParamRow row;
  int8_t channelStep;
  bool perChannel;
  uint8_t masks[3];
  bool firmware2;
};

inline constexpr uint8_t kWhole = 0xFF;
constexpr ParamEntry Row(Param id, uint16_t offset, uint16_t length, ParamForm form,
                         uint8_t mask = kWhole, bool firmware2 = false) {
  return {{id, kKeyConfig, offset, length, mask, form, AccessOf(form)}, 0, false,
          {mask, mask, mask}, firmware2};
}
constexpr ParamEntry ChannelRow(Param id, uint16_t offset, uint16_t length, int8_t step,
                                ParamForm form, uint8_t m0 = kWhole, uint8_t m1 = kWhole,
                                uint8_t m2 = kWhole, uint16_t access = 0) {
  return {{id, kKeyConfig, offset, length, m0, form, access != 0 ? access : AccessOf(form)},
          step, true, {m0, m1, m2}, false};
}
constexpr ParamEntry NoRow(Param id) { return Row(id, 0, 0, ParamForm::kNone); }

inline constexpr ParamEntry kParamEntries[] = {
    Row(kParamBlock209, 209, 47, ParamForm::kRaw),
    Row(kParamResolution, kResolutionAt, 1, ParamForm::kU8),
    ChannelRow(kParamAlarmControl, 59, 1, 14, ParamForm::kU8),
    ChannelRow(kParamAlarmCount2, 60, 1, 14, ParamForm::kU16),
    ChannelRow(kParamAlarmCount1, 61, 1, 14, ParamForm::kU16),
    Row(kParamConfig, 0, kConfigSize, ParamForm::kRaw),
    Row(kParamBatteryRated, 112, 4, ParamForm::kU32, kWhole, true),
    Row(kParamBatteryUsed, 116, 4, ParamForm::kU32, kWhole, true),
    Row(kParamIdent1, 12, 1, ParamForm::kU16),
    Row(kParamIdent2, 13, 1, ParamForm::kU16),
    Row(kParamAddressShift, 29, 1, ParamForm::kU8),
    Row(kParamSettings, 16, 1, ParamForm::kU8),
    ChannelRow(kParamSensorCode, 48, 1, 1, ParamForm::kU8),
    Row(kParamNextIndex, 34, 2, ParamForm::kU32),
    Row(kParamReference, 46, 2, kFormWordByteIn),
    Row(kParamLevel2, 128, 1, ParamForm::kBit, 0x80),
    Row(kParamDescription, 160, 24, ParamForm::kText),
    Row(kParamDisplay, 56, 1, ParamForm::kU8),
    ChannelRow(kParamChannelDisplay, 57, 1, 14, ParamForm::kU8),
    NoRow(kParamUnit19),
    NoRow(kParamNone20),
    Row(kParamNewestTime, 36, 4, kFormPackedTime),
    Row(kParamAdjustment, 130, 1, ParamForm::kU16, 0x7F),
    Row(kParamAdjustmentOn, 130, 1, ParamForm::kBit, 0x80),
    Row(kParamIntervalCount, 19, 1, ParamForm::kU8),
    Row(kParamIntervalUnit, 18, 1, ParamForm::kU8),
    Row(kParamRunControl, 40, 1, ParamForm::kU8),
    NoRow(kParamCalibration),
    ChannelRow(kParamCalibrationAddress, 68, 2, 14, ParamForm::kU32),
    ChannelRow(kParamChannel70, 70, 1, 14, ParamForm::kU8, kWhole, kWhole, kWhole, kByteNotWritten),
    ChannelRow(kParamAlarmLevel1, 64, 2, 14, ParamForm::kU16),
    Row(kParamByte15, 15, 1, ParamForm::kU8),
    Row(kParamCapacity, 23, 2, ParamForm::kU32),
    Row(kParamSamplesToLog, 27, 2, ParamForm::kU32),
    ChannelRow(kParamUpperLimit, 134, 2, 6, ParamForm::kTenths),
    ChannelRow(kParamLowerLimit, 136, 2, 6, ParamForm::kTenths),
    NoRow(kParamIdentity),
    Row(kParamPassword, 152, 8, ParamForm::kText),
    Row(kParamBatteryTime, 124, 4, kFormPackedTime, kWhole, true),
    Row(kParamBatteryCopy, 120, 4, ParamForm::kU32, kWhole, true),
    Row(kParamLevel1, 128, 1, ParamForm::kBit, 0x40),
    ChannelRow(kParamFitted, 129, 1, 0, ParamForm::kBit, 0x01, 0x02, 0x04),
    ChannelRow(kParamEnabled, 17, 1, 0, kFormEnableCode, 0x05, 0x02, 0x08),
    ChannelRow(kParamLabel, 200, 8, -8, ParamForm::kText),
    Row(kParamSerial, 8, 4, kFormSerial),
    Row(kParamStartDelay, 20, 1, ParamForm::kU8),
    Row(kParamStartTime, 42, 4, kFormPackedTime),
    ChannelRow(kParamDifference, 138, 2, 6, ParamForm::kTenths),
    Row(kParamScale, 128, 1, ParamForm::kUnitBit, 0x20),
    Row(kParamZoneRecorded, 131, 1, ParamForm::kBit, 0x80),
    Row(kParamDaylight, 131, 1, ParamForm::kBit, 0x40),
    Row(kParamZone, 131, 1, ParamForm::kZone, 0x1F),
    ChannelRow(kParamAlarmLevel2, 62, 2, 14, ParamForm::kU16),
    Row(kParamInitVersion, 128, 1, ParamForm::kU16, 0x0F),
};
inline constexpr uint32_t kParamCount = sizeof kParamEntries / sizeof kParamEntries[0];
inline constexpr auto kParams = RowsOf(kParamEntries);
static_assert(ParamRowsAreSound(kParams) && kParamCount == kParamLast + 1,
              "a parameter's row sits at its id and fits its form");
inline constexpr uint32_t kChannels = 3;
// The enable bit of a channel index above 2.
inline constexpr uint8_t kEnabledMaskBeyond = 0x02;
// The enable code's bit of channel 0 for a value other than 0 and 1.
inline constexpr uint8_t kEnableCodeOther = 0x04;

// Packed time: bits 31-26 year - 2000, 25-22 month, 21-17 day, 16-12 hour, 11-6 minute,
// 5-0 second.
inline constexpr uint32_t kPackedYearShift = 26;
inline constexpr uint32_t kPackedMonthShift = 22;
inline constexpr uint32_t kPackedDayShift = 17;
inline constexpr uint32_t kPackedHourShift = 12;
inline constexpr uint32_t kPackedMinuteShift = 6;

// Values of the configuration.
inline constexpr uint8_t kResolution12Bits = 1;
inline constexpr uint16_t kBits12 = 12;
inline constexpr uint16_t kBits10 = 10;
inline constexpr uint16_t kHumidityBits = 16;
inline constexpr uint8_t kSensorHumidity = 240;
inline constexpr uint8_t kSensorUnreadable = 255;
inline constexpr uint8_t kIntervalUnitSeconds = 1;
inline constexpr uint8_t kIntervalUnitMinutes = 2;
inline constexpr uint8_t kIntervalUnitHours = 3;
inline constexpr uint32_t kBatteryRatedDefault = 81000000;
inline constexpr uint8_t kSettingsFlag = 0x01;

// Display options (kParamDisplay): display on, Fahrenheit, the display mode less one, the
// alarm indicator, and the display fitted.
inline constexpr uint8_t kDisplayOn = 0x01;
inline constexpr uint8_t kDisplayFahrenheit = 0x02;
inline constexpr uint8_t kDisplayModeMask = 0x0C;
inline constexpr int kDisplayModeShift = 2;
inline constexpr uint8_t kDisplayAlarm = 0x10;
inline constexpr uint8_t kDisplayFitted = 0x80;

// Alarm control bits of a channel (kParamAlarmControl): the two alarm options, the
// latching alarm, the alarm direction, and the two counted alarms.
inline constexpr uint8_t kAlarmOptions = 0x03;
inline constexpr uint8_t kAlarmDirection = 0x04;
inline constexpr uint8_t kAlarmLatch = 0x08;
inline constexpr uint8_t kAlarmCount1On = 0x10;
inline constexpr uint8_t kAlarmCount2On = 0x20;
inline constexpr uint16_t kAlarmCountMax = 256;

// The extended information of the type (EXTENDED_INFO with its body, 60 bytes). A record
// shorter than that gets the fields up to kExtendedShortEnd.
#pragma pack(push, 2)
struct ExtendedInfo {
  uint32_t size;
  uint32_t productType;      // 10
  uint32_t memorySize;       // bytes: the configuration and the ring, in 8,192-byte steps
  uint16_t reference;        // kParamReference
  uint16_t adjustment;       // relative to the reference; 0xFFFF: no adjustment
  uint16_t ident2;           // kParamIdent2
  uint8_t zeros[34];
  uint16_t batteryRatedHours;  // firmware 2 and later
  uint16_t batteryReset;       // nonzero asks programming to reset the battery counters
  uint32_t batteryLeft;        // seconds, firmware 2 and later
};
#pragma pack(pop)
static_assert(sizeof(ExtendedInfo) == EXTENDED_INFO_TYPE10_SIZE);
static_assert(offsetof(ExtendedInfo, reference) == EXTENDED_INFO_TYPE10_TRIP_OFFSET &&
              offsetof(ExtendedInfo, batteryRatedHours) == EXTENDED_INFO_TYPE10_BATTERY_HOURS_OFFSET &&
              offsetof(ExtendedInfo, batteryReset) == EXTENDED_INFO_TYPE10_BATTERY_RESET_OFFSET &&
              offsetof(ExtendedInfo, batteryLeft) == EXTENDED_INFO_TYPE10_BATTERY_LEFT_OFFSET);
inline constexpr uint32_t kExtendedShortEnd = 18;
inline constexpr uint16_t kAdjustmentOff = 0x8000;   // in a caller's record: no adjustment
inline constexpr uint16_t kAdjustmentNone = 0xFFFF;  // decoded: no adjustment
inline constexpr uint32_t kMemoryStep = 8192;
inline constexpr uint32_t kModelMemoryUnit = 2048;

// The bits the type puts in the API records' fields that the records leave to the product
// types.
inline constexpr uint16_t kLoggingOptionsSupported = 7;
inline constexpr uint16_t kLoggingOptionSettings = 0x05;  // the settings flag, both bits
inline constexpr uint16_t kLoggingOptionOverwrite = 0x02;
inline constexpr uint32_t kLoggingProductValue2 = 15300;
inline constexpr uint16_t kGeneralDescriptionWidth = 24;
inline constexpr uint16_t kChannelOptionsUsed = 0x6F3;
inline constexpr uint16_t kChannelTextALength = 8;
inline constexpr uint16_t kChannelValue1800 = 8;
inline constexpr uint16_t kChannelRangeCode = 256;
inline constexpr uint16_t kAlarmOptionsFirmware1 = 15;
inline constexpr uint16_t kAlarmOptionsFirmware2 = 47;
inline constexpr uint16_t kAlarmOptionCounted = 0x10;  // firmware after 1.0
inline constexpr uint16_t kDisplayUnitsSupported = 3;
inline constexpr uint16_t kDisplayUnitHumidity = 4;
inline constexpr uint16_t kDisplayFlagMode = 0x10;
inline constexpr uint16_t kDisplayModes = 4;
inline constexpr uint16_t kGeneralValueDisplay = 0x2;

// Start modes of the logging record: at once, at a set time, after a span, after a delay.
inline constexpr uint16_t kStartModeNow = 2;
inline constexpr uint16_t kStartModeAtTime = 8;
inline constexpr uint16_t kStartModeAfterSpan = 16;
inline constexpr uint16_t kStartModeDelayed = 32;
inline constexpr uint32_t kStartDelayMaxMinutes = 255;

// Longest and shortest interval, and the steps the logger counts it in.
inline constexpr uint32_t kIntervalMax = 918000;
inline constexpr uint32_t kIntervalMin = 1;
inline constexpr uint32_t kSecondsCountMax = 255;
inline constexpr uint32_t kMinutesFrom = 3600;

// Capability codes only this type answers.
inline constexpr Capability kCapType10Code42 = static_cast<Capability>(42);

// ---- capabilities ----
// The fixed answers; the model computes kCapDisplayUnits (firmware major not 0),
// kCapAlarmCount1Max (only with kCapChannelAlarms, which the type does not answer) and
// kCapPasswordProtectable (password 0 covers levels 1 and 2).
inline constexpr CapabilityRow kCapabilities[] = {
    CapU16(kCapStartModes, kStartModeNow | kStartModeAtTime | kStartModeAfterSpan |
                               kStartModeDelayed),
    CapU16(kCapChannelKinds, 2 | 8),
    CapYes(kCapDisplayChannelOption),
    CapYes(kCapPasswordFlag0),
    CapYes(kCapDropReplyChecksum),
    CapYes(kCapOverwriteWhenFull),
    CapU16(kCapMarkerMask, 0x8000),
    CapU32(kCapReadingAreaAddress, kReadingsAddress),
    CapU32(kCapLongestInterval, kIntervalMax),
    CapU32(kCapReadingMemorySize, 32768),
    CapU16(kCapPasswordMaxLength, 8),
    CapU32(kCapCounterValueMax, 0, false),
    CapU32(kCapCounterValue2Max, 0, false),
    CapU32(kCapShortestInterval, kIntervalMin),
    CapU16(kCapPasswordIndex, 0),
    CapU16(kCapPasswordLevels, 3),
    CapU16(kCapChannelCount, kChannels),
    CapNo(kCapCounterChannel),
    CapNo(kCapClockReference),
    CapNo(kCapReverseSamples),
    CapNo(kCapType10Code42),
};

}  // namespace type10
