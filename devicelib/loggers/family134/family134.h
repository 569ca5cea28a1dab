// What the loggers of product types 1, 3 and 4 share: the frame (lead byte 0xA5 for types 1
// and 3, 0xB3 for type 4), the commands and their request bytes, the 13-byte version reply,
// the bit-reversed memory reads, the logger clock (minutes in 24 bits from 1 January of 1990
// plus a year offset) and the four-digit BCD password. Types 1 and 3 answer the same version
// command behind the same lead byte and are told apart by the firmware major it reports.
//
// Numbers of two or more bytes in the loggers' memory and frames are big-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "devicelib/product/capabilities.h"
#include "devicelib/product/param_row.h"
#include "devicelib/product/password_rule.h"
#include "devicelib/product/product_family.h"
#include "platform/systemtime.h"

class CMemBlock;

namespace family134 {

// ---- the two product types ----
// The firmware majors of the type-1 loggers and the one of the type-3 loggers: each type's
// firmware check answers "no answer" for the other's, so that identification goes on.
inline constexpr uint16_t kType1Majors[] = {1, 2, 3, 4, 9};
inline constexpr uint16_t kType3Major = 5;
bool IsType1Major(uint16_t major);

// ---- memory ----
// The block keys of the stored readings, the commands and the configuration header.
inline constexpr int32_t kKeyReadings = 1;
inline constexpr int32_t kKeyCommands = 2;
inline constexpr int32_t kKeyHeader = 3;

// ---- frames ----
// Every request goes out as the lead byte, the request bytes and the 8-bit sum of all the
// bytes before it; a reply starts with the lead byte and the request's first bytes and ends
// in the 8-bit sum of the bytes as they travel.
inline constexpr uint16_t kChecksumKind = 2;  // the 8-bit sum
// The frame of types 1 and 3; type 4's names its own lead byte (type4.h).
inline constexpr FrameFormat kFrameFormat{1, 0xA5, kChecksumKind};

// The commands (the first request byte).
inline constexpr uint8_t kVersionCommand = 0xA0;   // the 13-byte version reply
inline constexpr uint8_t kReadCommand = 0xE9;      // memory read, data bit-reversed
inline constexpr uint8_t kRegisterCommand = 0xE8;  // register read
inline constexpr uint8_t kWriteCommand = 0xE7;     // memory write, echoed
inline constexpr uint8_t kClockCommand = 0xE0;     // clock and start, echoed
inline constexpr uint8_t kSubCommand = 0xF0;       // answered with 0xF0

// Read, register, write and sub-command requests carry 4 header bytes: the command, a
// length byte and two address bytes.
inline constexpr uint8_t kRequestHeaderBytes = 4;
// The length byte of a read or write of n bytes is n + kLengthOffset; of a register read
// n + kRegisterLengthOffset.
inline constexpr uint8_t kLengthOffset = 2;
inline constexpr uint8_t kRegisterLengthOffset = 3;

// The timing items of the comm profile each request's reply waits on.
inline constexpr uint16_t kItemRead = 1;
inline constexpr uint16_t kItemRegister = 2;
inline constexpr uint16_t kItemWrite = 3;
inline constexpr uint16_t kItemSubCommand = 7;
inline constexpr uint16_t kItemClock = 8;
inline constexpr uint16_t kItemVersion = 9;

// Block flags the family gives its requests: the data of a memory read travels with its
// bit order reversed; the version command is the status block.
inline constexpr uint16_t kBlockFlagBitReversed = 0x0080;
inline constexpr uint16_t kBlockFlagStatusBlock = 0x0004;

// Reads never carry more than 252 bytes nor cross an 8,192-byte boundary.
inline constexpr uint32_t kReadMost = 252;
inline constexpr uint32_t kReadBoundary = 8192;
// The bytes one read at address may carry.
uint32_t ReadChunkLength(uint32_t address);

// The address bytes of the loggers with one-page addressing (2,048 bytes): the high byte
// 0xA0 with the 256-byte page number in bits 1 to 3, then the low byte.
uint8_t PagedAddressHigh(uint32_t address);

// ---- the version reply (the status block) ----
// Kept in the memory image as the tagged item 0xA0 (block key 2, address 160).
inline constexpr uint32_t kVersionAddress = kVersionCommand;
inline constexpr uint32_t kVersionReplyBytes = 13;
inline constexpr size_t kReplySeconds = 1;
inline constexpr size_t kReplyClock = 2;     // 24 bits: minutes since the clock's base
inline constexpr size_t kReplyStart = 5;     // 24 bits: the start time, 0 for none
inline constexpr size_t kReplyStatus = 8;    // the status byte
inline constexpr size_t kReplyFirmware = 9;  // major in the high nibble, minor in the low
inline constexpr size_t kReplyFlags = 10;    // sub code in the high nibble, kReply* bits
inline constexpr size_t kReplyRaw0 = 11;     // raw reading of channel 0 now
inline constexpr size_t kReplyRaw1 = 12;     // raw reading of channel 1 now
inline constexpr uint8_t kReplyReady = 0x02;       // cool enough to be programmed
inline constexpr uint8_t kReplySecondFlag = 0x01;

// The clock-and-start command (12 bytes; tagged item 0xE0 once sent).
inline constexpr uint32_t kClockCommandBytes = 12;
inline constexpr size_t kClockSeconds = 1;
inline constexpr size_t kClockMinutes = 2;   // 24 bits
inline constexpr size_t kClockStart = 5;     // 24 bits
inline constexpr size_t kClockStatus = 8;
inline constexpr size_t kClockInterval = 9;
inline constexpr size_t kClockLimit = 10;    // 16 bits
// Status bits the clock command never carries: they belong to the logger.
inline constexpr uint8_t kClockStatusMask = 0x77;

// The restart sub-command programming ends with, and its one data byte.
inline constexpr uint8_t kRestartSubCommand = 8;
inline constexpr uint8_t kRestartData = 0xFF;

// Bits of the status byte the types share.
inline constexpr uint8_t kStatusChannel0 = 0x01;
inline constexpr uint8_t kStatusChannel1 = 0x02;
inline constexpr uint8_t kStatusBit2 = 0x04;
inline constexpr uint8_t kStatusWrapped = 0x08;    // the oldest readings are overwritten
inline constexpr uint8_t kStatusOverwrite = 0x10;  // overwrite when full
inline constexpr uint8_t kStatusStartSet = 0x20;   // a start condition was programmed
inline constexpr uint8_t kStatusNoStartTime = 0x40;
inline constexpr uint8_t kStatusLogging = 0x80;
// Why a programming refuses a start the logger cannot take.
inline constexpr char kStartModeText[] = "the logger does not offer this start mode";

// ---- the logger clock ----
// Minutes (24 bits) and seconds since 1 January of kClockBaseYear + the year offset; the
// start and end times count from the same base.
inline constexpr uint16_t kClockBaseYear = 1990;
inline constexpr uint32_t kClockMinuteLimit = 0xFFFFFF;
inline constexpr char kClockRangeText[] =
    "the logger clock holds about 31 years from the year it counts from";

// The minutes and seconds of time counted from 1 January of baseYear; false for a time
// before the base or beyond the 24-bit count.
bool ClockMinutesOf(const plat::SYSTEMTIME& time, uint16_t baseYear, uint32_t& minutes,
                    uint32_t& seconds);
// The moment minutes after 1 January of baseYear, with the seconds.
plat::SYSTEMTIME ClockTimeOf(uint32_t minutes, uint32_t seconds, uint16_t baseYear);
// The year offset every time of a programming is counted from: the current one when every
// time fits it, else the one of the earliest time's year. False when no offset holds them
// all (a time before 1990, or times more than the count's span apart).
bool FitYearOffset(std::span<const plat::SYSTEMTIME> times, uint16_t current, uint16_t& offset);

// A time of the logger's memory as the parameter calls give it out and take it in: the
// seconds (0 where the logger keeps minutes only) and the minutes since the clock's base.
struct TimeValue {
  uint16_t seconds;
  uint16_t zero;
  uint32_t minutes;
};
static_assert(sizeof(TimeValue) == 8);

// Adds the span a start time's fields hold (years, months, days, hours, minutes, seconds,
// milliseconds) to time.
void AddTimeSpan(plat::SYSTEMTIME& time, const plat::SYSTEMTIME& span);

// ---- the header loggers, types 3 and 4 ----
// The restart command's reply comes late.
inline constexpr uint16_t kRestartReplyMs = 4500;
// The interval: whole minutes, 1 to 255.
inline constexpr uint32_t kIntervalMinutesMax = 255;
inline constexpr uint32_t kIntervalStepSeconds = 60;

// The fixed capability answers both types give.
inline constexpr CapabilityRow kHeaderCapabilities[] = {
    CapYes(kCapChannelAlarms),
    CapYes(kCapDisplayChannelOption),
    CapYes(kCapReverseSamples),
    CapYes(kCapDropReplyChecksum),
    CapNo(kCapLoggingOption0),
    CapNo(kCapHumidityPages),
    CapNo(kCapDisplayUnits),
    CapNo(kCapPasswordFlag0),
    CapNo(kCapCounterChannel),
    CapU16(kCapChannelKinds, 8),
    CapU32(kCapLongestInterval, kIntervalMinutesMax * kIntervalStepSeconds),
    CapU16(kCapPasswordMaxLength, 4),
    CapU32(kCapShortestInterval, kIntervalStepSeconds),
    CapU16(kCapPasswordIndex, 0),
    CapU16(kCapPasswordLevels, 3),
    CapU16(kCapChannelCount, 1),
    CapU16(kCapAlarmCount1Max, 15),
};

// ---- parameters ----
// The value forms of the family's own (see param_row.h for the shared ones); a type's own
// forms follow them, from OwnParamForm(kFirstTypeForm) on.
inline constexpr ParamForm kFormTime = OwnParamForm(0);      // TimeValue: minutes in 24 bits,
                                                             // after a seconds byte in four
inline constexpr ParamForm kFormLimit = OwnParamForm(1);     // double: signed 16 bits; written
                                                             // rounded and held (PutLimit)
inline constexpr ParamForm kFormPassword = OwnParamForm(2);  // text of four digits at most
inline constexpr uint8_t kFirstTypeForm = 3;

// How the family's parameters are accessed: big-endian, a number taken in as u32 (a zone as
// i16), any other value as its form says; a row of no form is neither read nor written.
inline constexpr uint16_t kNumberAccess = kParamReadWrite32 | kParamBigEndian;
inline constexpr uint16_t kZoneAccess = kParamReadWrite16 | kParamBigEndian;
inline constexpr uint16_t kValueAccess = kParamReadWrite | kParamBigEndian;
constexpr uint16_t AccessOf(ParamForm form) {
  if (form == ParamForm::kNone) return 0;
  if (form == ParamForm::kZone || form == ParamForm::kI16) return kZoneAccess;
  return IsNumberParamForm(form) ? kNumberAccess : kValueAccess;
}

// The header parameters the shared steps of types 3 and 4 name, as each type numbers them.
struct HeaderParams {
  uint32_t statusBlock;   // names the status block in read requests
  uint32_t header;        // the whole header
  uint32_t status;        // the status byte
  uint32_t sensorCode;
  uint32_t bytesStored;
  uint32_t trip;
  uint32_t interval;      // minutes
  uint32_t readingsLimit;
  uint32_t yearOffset;
  uint32_t latestReading;
  uint32_t startTime;
  uint32_t startDelay;
  uint32_t lowerLimit;
  uint32_t upperLimit;
  uint32_t thirdValue;
  uint32_t threshold1;
  uint32_t threshold2;
  uint32_t alarm10;       // the channel record's alarm flags 0x10, 0x02, 0x04 and 0x08
  uint32_t alarm02;
  uint32_t alarm04;
  uint32_t alarm08;
  uint32_t count1;        // the alarm counts - 1, and whether each is used
  uint32_t count2;
  uint32_t count1Used;
  uint32_t count2Used;
  uint32_t password;
  uint32_t protect1;
  uint32_t protect2;
  uint32_t zoneRecorded;
  uint32_t zoneDaylight;
  uint32_t zone;
  uint32_t hardware;
};

// A limit as the header keeps it: signed 16 bits, big-endian, the value rounded and held
// to what they hold.
void PutLimit(uint8_t* p, double value);

// ---- memory reads ----
uint8_t ReverseBits(uint8_t byte);
// Reverses the bit order of every byte of the block from its header and prefix to its end.
void PermuteBlockBits(CMemBlock& block);

// ---- the password ----
// Two bytes of BCD digits, high nibble first; a nibble 0xF ends the text.
inline constexpr size_t kPasswordBytes = 2;
inline constexpr size_t kPasswordDigits = 4;
inline constexpr PasswordRule kPasswordRule = kFourDigitPassword;
static_assert(kPasswordRule.longest == kPasswordDigits &&
              kPasswordRule.digitBytes == kPasswordBytes);
// The text of the stored bytes: a byte of 0xF0 or more ends it, a low nibble 0xF ends it
// after the byte's first character; damaged digits (0xA to 0xE) give the factory password
// (at most kPasswordDigits characters of it) and false (the caller records
// VMAPI_ERR_PASSWORD_CORRUPT). out holds at least kPasswordDigits + 1 bytes.
bool DecodePassword(const uint8_t bytes[kPasswordBytes], char* out, const std::string& factory);
// True for a text the logger holds: up to four decimal digits (the empty text too).
bool IsStorablePassword(const char* text);
// Packs a storable text: digit pairs, the end of the text a nibble 0xF; the bytes behind
// the one that holds the end keep their value. False (bytes unchanged) for any other text.
bool EncodePassword(const char* text, uint8_t bytes[kPasswordBytes]);
// The factory password the library reports for damaged digits: the library setting
// "FactoryPassword" of the options key, "8062" unless set.
std::string FactoryPassword();

}  // namespace family134
