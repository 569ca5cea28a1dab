// What the library knows of the loggers of product type 2, in one place: the memory map,
// the record codes the logger answers and takes, the parameters that live in its pages,
// the frames, the bits of its bytes and the fixed capability answers. The model, decoder,
// encoder, device and channel set of the folder work from these names.
//
// A type-2 logger is reached two ways at once. Its settings live in byte-addressed memory:
// one 128-byte initialisation page, four 128-byte configuration pages and a few single
// bytes, read and written by address. Its state, clock, logging settings and per-channel
// configuration are numbered records, asked for by a query and written one at a time. Its
// readings lie in a separate 30,000-byte memory read by position ranges.
//
// Two versions decide almost every rule: the firmware version F from the version reply,
// and the initialisation version L from the text at the start of the initialisation page
// (the model's secondary version). Numbers in frames and records are big-endian; numbers
// inside the pages are little-endian unless a parameter says otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

#include "devicelib/product/capabilities.h"
#include "devicelib/product/param_row.h"
#include "devicelib/product/product_family.h"
#include "vmapi_records.h"

namespace type2 {

// ---- memory map ----
// Block keys: the records (and the version request), the initialisation page, the
// configuration pages, the serial number, the control bytes and the readings memory.
inline constexpr int32_t kKeyReadings = 1;
inline constexpr int32_t kKeyRecords = 2;
inline constexpr int32_t kKeyInitPage = 3;
inline constexpr int32_t kKeyConfigPages = 4;
inline constexpr int32_t kKeySerial = 5;
inline constexpr int32_t kKeyControl = 6;

inline constexpr uint32_t kPageBytes = 128;
inline constexpr uint32_t kPageCountMost = 5;
inline constexpr uint32_t kInitPageAddress = 30048;       // page 0
inline constexpr uint32_t kConfigPagesAddress = 32256;    // pages 1 to 4
inline constexpr uint32_t kConfigPageCount = 4;
inline constexpr uint32_t kSerialAddress = 32773;
inline constexpr uint32_t kSerialBytes = 8;
inline constexpr uint32_t kBatteryCounterAddress = 32240;  // 2 bytes, big-endian
inline constexpr uint32_t kModeByteAddress = 40968;        // read with kReadControl
// The readings memory: 30,000 bytes, addressed in bytes below firmware 3 and in bits from
// firmware 3 on.
inline constexpr uint32_t kReadingBytes = 30000;
inline constexpr uint32_t kReadingBits = kReadingBytes * 8;
// The longest readings read: bytes below firmware 3, bits from firmware 3 on.
inline constexpr uint32_t kReadingChunkBytes = 124;
inline constexpr uint32_t kReadingChunkBits = 960;

// The address of page n (0: the initialisation page, 1 to 4: the configuration pages).
constexpr uint32_t PageAddress(uint32_t n) {
  return n == 0 ? kInitPageAddress : kConfigPagesAddress + kPageBytes * (n - 1);
}
constexpr int32_t PageKey(uint32_t n) { return n == 0 ? kKeyInitPage : kKeyConfigPages; }

// ---- frames ----
// Every frame: the lead byte, the unit byte, the request code, a count byte, that many
// bytes, an XOR of those bytes and, from firmware 2.06 on, the 8-bit sum of every byte
// before it. A reply echoes the request code and the request's bytes, with the count raised
// by the data it returns. The version request and its reply are the one frame without a
// count byte or sum in the request and without the sum in the reply, so that a logger can
// be asked before its firmware is known.
inline constexpr uint16_t kChecksumKind = 1;  // XOR8
inline constexpr FrameFormat kFrameFormat{2, 0x02, kChecksumKind};
inline constexpr uint8_t kUnitByte = 1;
inline constexpr uint16_t kProfileType = 2;
// Bytes in front of a frame's request code: the lead byte and the unit byte.
inline constexpr uint32_t kFrameLead = 2;

// Request codes.
inline constexpr uint8_t kReadReadings = 0xE1;
inline constexpr uint8_t kReadMemory = 0xE2;
inline constexpr uint8_t kWriteMemory = 0xE3;
inline constexpr uint8_t kReadControl = 0xE8;
inline constexpr uint8_t kWriteRecord = 0xD0;
inline constexpr uint8_t kQueryRecords = 0xD1;
inline constexpr uint8_t kVersionRequest = 0xA8;
// A request's header: its code and its count byte.
inline constexpr uint8_t kRequestHeader = 2;
// The bytes of the version reply behind its header: firmware, then the readings memory in
// bytes (big-endian).
inline constexpr uint32_t kVersionReplyBytes = 5;
// Writes are acknowledged by the request code, a count of 1 and the logger's status byte.
inline constexpr uint8_t kAckCount = 1;
inline constexpr uint32_t kLongestRead = 128;
inline constexpr uint32_t kMostCodesPerQuery = 254;
// Every query reply reserves this much more for each channel record (its two texts).
inline constexpr uint32_t kChannelRecordTextRoom = 30;

// The block flag of a query: its expected block is the request code alone.
inline constexpr uint16_t kBlockQuery = 0x0010;
// The block flag the read builders copy from their second flag.
inline constexpr uint16_t kBlockFlagB = 0x1000;
// A read plan's block of the logger's own that the programming at hand does not write:
// the read before it takes the block from the images when they hold it, and asks the
// logger otherwise.
inline constexpr uint16_t kBlockLoggersOwn = 0x0800;
// A page write steps back to the record-115 write before it, at most five times.
inline constexpr uint16_t kPageWriteBackStep = 0x0141;

// Timing items of the comm profile the requests name.
inline constexpr uint16_t kItemReadMemory = 8;
inline constexpr uint16_t kItemControlRead = 5;
inline constexpr uint16_t kItemWriteMemory = 9;
inline constexpr uint16_t kItemReadings = 7;
inline constexpr uint16_t kItemVersion = 13;
inline constexpr uint16_t kItemWriteRecord = 14;
inline constexpr uint16_t kItemQuery = 15;

// ---- records ----
// The record codes the library uses. A record is its code, a word count n, 2n data bytes
// and a check byte (XOR of the bytes before it).
enum Record : uint8_t {
  kRecLoggingState = 2,
  kRecStartState = 3,
  kRecClock = 4,
  kRecInterval = 5,
  kRecStartTime = 6,
  kRecMemoryLimit = 7,
  kRecMemoryPosition = 8,
  kRecEnableMask = 9,
  kRecFirstReading = 10,
  kRecLastReading = 11,
  kRecSupply = 14,
  kRecEnableBits = 20,
  kRecOptionPair = 21,
  kRecSeriesA = 24,
  kRecSeriesB = 25,
  kRecClockYear = 29,
  kRecCounter0 = 61,
  kRecCounter2 = 63,
  kRecChannel0 = 81,
  kRecChannelLast = 89,
  kRecSelfTest = 110,
  kRecResolution = 111,
  kRecPageWrite = 115,
  kRecListEnd = 255,
};
inline constexpr uint32_t kRecordOverhead = 3;  // code, word count, check byte

// When the firmware supports a record.
enum class Support : uint8_t {
  kAlways,
  kFrom205,        // F >= 2.05
  kUpTo205,        // F <= 2.05
  kFrom206,        // F >= 2.06
  kFrom302,        // F >= 3.02
  kMajor3,         // F major >= 3
  kFrom205OrFile,  // F >= 2.05, or a connection that is not a device connection
};

// The reply length a query reserves for a record: fixed, or one of the rules below.
enum class Reserve : uint8_t {
  kFixed,
  kLimit,       // 7 from firmware 3 on, else 5
  kChannel,     // kCapChannelRecordLength
  kSelfTest,    // 13 from firmware 3 on, else 5
  kResolution,  // 11 from firmware 3 on, else 9
};

struct RecordRow {
  uint8_t first;   // codes first to last share the row
  uint8_t last;
  uint16_t item;   // the timing item the query lists for it
  Reserve reserve;
  uint8_t length;  // kFixed: the reserved reply length (2n + 3)
  Support support;
};

inline constexpr RecordRow kRecords[] = {
    {0, 0, 23, Reserve::kFixed, 5, Support::kAlways},
    {1, 1, 41, Reserve::kFixed, 5, Support::kAlways},
    {2, 2, 31, Reserve::kFixed, 5, Support::kAlways},
    {3, 3, 38, Reserve::kFixed, 5, Support::kAlways},
    {4, 4, 37, Reserve::kFixed, 9, Support::kAlways},
    {5, 5, 32, Reserve::kFixed, 5, Support::kAlways},
    {6, 6, 26, Reserve::kFixed, 9, Support::kAlways},
    {7, 7, 34, Reserve::kLimit, 0, Support::kAlways},
    {8, 8, 29, Reserve::kFixed, 7, Support::kAlways},
    {9, 9, 28, Reserve::kFixed, 5, Support::kFrom205},
    {10, 10, 30, Reserve::kFixed, 9, Support::kAlways},
    {11, 11, 33, Reserve::kFixed, 9, Support::kAlways},
    {12, 19, 20, Reserve::kFixed, 5, Support::kAlways},
    {20, 20, 27, Reserve::kFixed, 5, Support::kUpTo205},
    {21, 21, 21, Reserve::kFixed, 5, Support::kAlways},
    {22, 22, 42, Reserve::kFixed, 9, Support::kAlways},
    {23, 23, 24, Reserve::kFixed, 7, Support::kAlways},
    {24, 24, 25, Reserve::kFixed, 5, Support::kAlways},
    {25, 25, 25, Reserve::kFixed, 5, Support::kFrom206},
    {26, 26, 24, Reserve::kFixed, 7, Support::kFrom206},
    {29, 29, 43, Reserve::kFixed, 5, Support::kFrom205OrFile},
    {61, 63, 36, Reserve::kFixed, 5, Support::kFrom302},
    {70, 73, 20, Reserve::kFixed, 5, Support::kFrom206},
    {75, 77, 20, Reserve::kFixed, 5, Support::kMajor3},
    {81, 86, 40, Reserve::kChannel, 0, Support::kFrom205},
    {87, 89, 40, Reserve::kChannel, 0, Support::kFrom206},
    {110, 110, 39, Reserve::kSelfTest, 0, Support::kFrom205},
    {111, 111, 16, Reserve::kResolution, 0, Support::kFrom206},
    {113, 113, 18, Reserve::kFixed, 5, Support::kAlways},
    {114, 114, 19, Reserve::kFixed, 5, Support::kAlways},
    {115, 115, 35, Reserve::kFixed, 5, Support::kMajor3},
    {117, 117, 17, Reserve::kFixed, 19, Support::kAlways},
};

// The row of a record code, or null for a code the logger does not have.
constexpr const RecordRow* FindRecord(uint32_t code) {
  for (const RecordRow& row : kRecords) {
    if (code >= row.first && code <= row.last) return &row;
  }
  return nullptr;
}

// Bits of the record data bytes the library reads and writes.
inline constexpr uint8_t kStateWrapped = 0x01;   // logging state, data byte 0 (firmware 3)
inline constexpr uint8_t kStateLogging = 0x02;   // logging state, data byte 0 (firmware 3)
inline constexpr uint8_t kStatePending = 0x01;   // logging and start state, data byte 1
// The interval's units (record 5, data byte 1).
inline constexpr uint8_t kIntervalSeconds = 2;
inline constexpr uint8_t kIntervalMinutes = 3;
inline constexpr uint8_t kIntervalHours = 4;
inline constexpr uint8_t kIntervalDays = 5;
// Record 20: the enable bits by kind code.
inline constexpr uint8_t kEnable16 = 0x04;
inline constexpr uint8_t kEnable16Alt = 0x08;
inline constexpr uint8_t kEnable17 = 0x10;
inline constexpr uint8_t kEnable19 = 0x20;
inline constexpr uint8_t kEnable18 = 0x40;
inline constexpr uint8_t kEnable24 = 0x80;
inline constexpr uint8_t kEnableBitsBase = 0x08;  // what a programmed byte starts from
// The option pair (record 21) the library programs while the first logging option is off.
inline constexpr uint8_t kOptionPairA = 2;
inline constexpr uint8_t kOptionPairB = 112;
// Record 111's setting byte: a linear channel exists, or none does.
inline constexpr uint8_t kResolutionLinear = 48;
inline constexpr uint8_t kResolutionPlain = 20;

// ---- channel configuration (records 81 to 89) ----
// Byte offsets within the record (0 is the code).
inline constexpr uint32_t kCfgKind = 2;
inline constexpr uint32_t kCfgSensor = 3;
inline constexpr uint32_t kCfgDecimals = 4;
inline constexpr uint32_t kCfgInputMode = 5;
inline constexpr uint32_t kCfgLimitA = 6;
inline constexpr uint32_t kCfgLimitB = 8;
inline constexpr uint32_t kCfgValueC = 10;
inline constexpr uint32_t kCfgLow = 12;    // analog low end; counter scale
inline constexpr uint32_t kCfgHigh = 14;   // analog high end; counter full scale
inline constexpr uint32_t kCfgCurrent = 16;
inline constexpr uint32_t kCfgUpperCode = 18;  // firmware 3 on
inline constexpr uint32_t kCfgLowerCode = 20;
inline constexpr uint32_t kCfgShift = 22;
inline constexpr uint32_t kCfgResolution = 23;
inline constexpr uint32_t kCfgCounterBits = 24;
inline constexpr uint32_t kCfgFlags = 25;
inline constexpr uint32_t kCfgPulses = 26;
inline constexpr uint32_t kCfgTextsOld = 18;  // the name, then the unit text
inline constexpr uint32_t kCfgTextsNew = 28;
inline constexpr uint32_t kCfgDataOld = 16;    // data bytes written below firmware 3
inline constexpr uint32_t kCfgDataNew = 26;
inline constexpr uint8_t kCfgNegative = 0x08;  // decimals byte: the exponent is negative
inline constexpr uint8_t kCfgLinearFlag = 0x80;
inline constexpr uint32_t kChannelNameMost = 24;
inline constexpr uint32_t kUnitTextMost = 5;

// Kind codes of the channel records and of the status records of the current values.
inline constexpr uint8_t kCodeNone = 0;
inline constexpr uint8_t kCode16 = 16;
inline constexpr uint8_t kCode17 = 17;
inline constexpr uint8_t kCode18 = 18;
inline constexpr uint8_t kCode19 = 19;
inline constexpr uint8_t kCodeSeriesA = 24;
inline constexpr uint8_t kCodeSeriesB = 25;
inline constexpr uint8_t kCodeCounter0 = 61;
inline constexpr uint8_t kCodeCounter2 = 63;
inline constexpr uint8_t kCodeAnalog4 = 70;
inline constexpr uint8_t kCodeAnalog7 = 73;
// Counter byte 24: the period unit's values.
inline constexpr uint8_t kPeriodLogging = 4;

// ---- parameters ----
enum Param : uint32_t {
  kParamChannelBits = 0,      // kept in the channel records only
  kParamBatteryCounter = 1,   // u16, big-endian
  kParamBatteryCapacity = 2,  // u16
  kParamBatteryLife = 3,      // u16, days
  kParamBatteryFitted = 4,    // u16, days since 1990-01-01
  kParamDescription = 5,      // text
  kParamLabelB = 6,           // text, index 0 to 4
  kParamSpareText = 7,        // text
  kParamReadingsMode = 8,     // flag of older firmware (0 or 1)
  kParamUnpaired = 9,         // bit: thermistors stand alone
  kParamOptionWord = 10,      // u16 (one byte below L 3)
  kParamHumidityPage = 11,    // 128 bytes, index 0 or 1
  kParamVersionText = 12,     // 12 bytes
  kParamPaired = 13,          // bit: a thermistor pairs with the humidity channel
  kParamPassword = 14,        // text (scrambled below L 3)
  kParamLabelA = 15,          // text, index 0 to 4
  kParamProtection = 16,      // bit: the readings need the password
  kParamOption08 = 17,
  kParamOption10 = 18,
  kParamOption20 = 19,
  kParamOption08b = 20,
  kParamElapsedDays = 21,     // u32
  kParamElapsedSeconds = 22,  // u32
  kParamChannelName = 23,     // text, index 0 to 3
  kParamTypeCode = 24,        // byte as u16, index 0 to 3
  kParamDisplayCode = 25,     // byte through the display-code table
  kParamUpperLimit = 26,      // i16 tenths as double
  kParamLowerLimit = 27,      // i16 tenths as double
  kParamSerial = 28,          // serial text
  kParamThirdValue = 29,      // u16 tenths as double
  kParamFahrenheit = 30,      // bit
  kParamPage = 31,            // a whole page (locates it only)
  kParamCheckByte = 32,       // byte, index 0 to 2
  kParamOption04 = 33,
};
inline constexpr uint32_t kLastParam = kParamOption04;

// The option byte that holds the bit parameters (parameter 10's first byte).
inline constexpr uint32_t kOptionByteOld = 32510;  // L below 3 (key 4)
inline constexpr uint32_t kOptionByteNew = 30081;  // L 3 (key 3)
inline constexpr uint8_t kOptProtection = 0x01;
inline constexpr uint8_t kOptFahrenheit = 0x02;
inline constexpr uint8_t kOpt04 = 0x04;
inline constexpr uint8_t kOpt08 = 0x08;
inline constexpr uint8_t kOpt10 = 0x10;
inline constexpr uint8_t kOpt20 = 0x20;
inline constexpr uint8_t kOptUnpaired = 0x40;
inline constexpr uint8_t kOptPaired = 0x01;  // the byte after the option byte (L 3)
// The mask of the readings-mode byte of older firmware.
inline constexpr uint8_t kReadingsModeMask = 0xF8;

// Text fields: a count byte, then the characters, blank-filled.
inline constexpr uint32_t kDescriptionOld = 21;
inline constexpr uint32_t kDescriptionNew = 25;
inline constexpr uint32_t kLabelField = 25;
inline constexpr uint32_t kLabelFieldOld = 21;
inline constexpr uint32_t kPasswordField = 21;
inline constexpr uint32_t kPasswordChars = 20;
inline constexpr uint32_t kLabelCount = 5;
inline constexpr uint32_t kOldChannelSlots = 4;
inline constexpr uint32_t kOldChannelStride = 8;
// The longest text a text parameter reads out (its buffer holds one byte more).
inline constexpr uint32_t kTextOutMost = 31;

// The version text at the start of page 0: a count byte of 11, "brenic ", one digit, a
// point and two digits.
inline constexpr uint32_t kVersionTextBytes = 12;
inline constexpr char kVersionWord[] = "brenic ";

// The value forms that are the type's own (see param_row.h for the shared ones).
inline constexpr ParamForm kFormFlag = OwnParamForm(0);         // u32 0 or 1 of the whole byte;
                                                                // written 1 for a value not 0
inline constexpr ParamForm kFormDisplayCode = OwnParamForm(1);  // u16 through the display-code
                                                                // table of the versions
inline constexpr ParamForm kFormSerial = OwnParamForm(2);       // serial text (codes.h)
inline constexpr ParamForm kFormPassword = OwnParamForm(3);     // text, scrambled below L 3

// When a parameter is there, by the versions.
enum class Presence : uint8_t {
  kAlways,
  kBeyond300,       // L above 3.00
  kNewLayout,       // L 3 and later
  kFirmwareMost2,   // firmware major 2 or below
  kEarlyNewLayout,  // F 2.04 or below with L 3 and later
  kOldChannels,     // the old channel layout (firmware 2.04 or below, or L below 3)
  kPaged,           // L 2 or 3
};

// A place of the layout below L 3.
struct OldPlace {
  int32_t key;
  uint32_t address;
  int32_t length;  // 0: as in the new layout
};

// A parameter: its row with its place in the layout of L 3 on (numbers little-endian and
// taken in at the width they are given out at, texts read without trailing blanks), its place
// below L 3, when it is there, and the step to the place of index 1, 2, ... below count (no
// count: one place for every index).
struct ParamEntry {
  ParamRow row;
  OldPlace old;
  Presence presence;
  uint16_t stride;
  uint8_t count;
};
constexpr uint16_t AccessOf(ParamForm form) {
  switch (form) {
    case ParamForm::kNone: return 0;
    case ParamForm::kU8: return kParamReadWrite8;
    case ParamForm::kU16:
    case kFormDisplayCode: return kParamReadWrite16;
    case ParamForm::kU32:
    case kFormFlag: return kParamReadWrite32;
    case ParamForm::kCountedText: return kParamReadWrite | kParamTrimBlanks;
    default: return kParamReadWrite;
  }
}
constexpr ParamEntry Row(Param id, int32_t key, uint32_t address, int32_t length, ParamForm form,
                         uint8_t mask = 0xFF, Presence presence = Presence::kAlways,
                         OldPlace old = {}, uint16_t stride = 0, uint8_t count = 0) {
  return {{id, key, address, length, mask, form, AccessOf(form)}, old, presence, stride, count};
}
// The bits of the option byte (parameter 10's first byte).
constexpr ParamEntry Option(Param id, uint8_t mask) {
  return Row(id, kKeyInitPage, kOptionByteNew, 1, ParamForm::kU32, mask, Presence::kAlways,
             {kKeyConfigPages, kOptionByteOld, 1});
}
// The fields of a channel's slot in the old channel layout.
constexpr ParamEntry Slot(Param id, uint32_t offset, int32_t length, ParamForm form) {
  return Row(id, kKeyInitPage, 30144 + offset, length, form, 0xFF, Presence::kOldChannels,
             {kKeyInitPage, 30060 + offset, length}, kOldChannelStride, kOldChannelSlots);
}

inline constexpr ParamEntry kParamEntries[] = {
    Row(kParamChannelBits, kKeyRecords, 0, 0, ParamForm::kNone),
    {{kParamBatteryCounter, kKeyControl, kBatteryCounterAddress, 2, 0xFF, ParamForm::kU16,
      kParamReadWrite16 | kParamBigEndian}, {}, Presence::kAlways, 0, 0},
    Row(kParamBatteryCapacity, kKeyInitPage, 30141, 2, ParamForm::kU16, 0xFF, Presence::kBeyond300),
    Row(kParamBatteryLife, kKeyInitPage, 30139, 2, ParamForm::kU16, 0xFF, Presence::kBeyond300),
    Row(kParamBatteryFitted, kKeyInitPage, 30137, 2, ParamForm::kU16, 0xFF, Presence::kBeyond300),
    Row(kParamDescription, kKeyInitPage, 30083, kDescriptionNew, ParamForm::kCountedText, 0xFF,
        Presence::kAlways, {kKeyConfigPages, 32405, kDescriptionOld}),
    Row(kParamLabelB, kKeyConfigPages, 32640, kLabelField, ParamForm::kCountedText, 0xFF,
        Presence::kNewLayout, {}, kLabelField, kLabelCount),
    Row(kParamSpareText, kKeyInitPage, 30116, 21, ParamForm::kCountedText, 0xFF,
        Presence::kNewLayout),
    Row(kParamReadingsMode, kKeyControl, kModeByteAddress, 1, kFormFlag, 0xFF,
        Presence::kFirmwareMost2),
    Option(kParamUnpaired, kOptUnpaired),
    Row(kParamOptionWord, kKeyInitPage, kOptionByteNew, 2, ParamForm::kU16, 0xFF,
        Presence::kAlways, {kKeyConfigPages, kOptionByteOld, 1}),
    // Page n of the humidity pages the versions have (model.cpp).
    Row(kParamHumidityPage, kKeyConfigPages, kConfigPagesAddress, kPageBytes, ParamForm::kRaw),
    Row(kParamVersionText, kKeyInitPage, kInitPageAddress, kVersionTextBytes, ParamForm::kRaw),
    Row(kParamPaired, kKeyInitPage, kOptionByteNew + 1, 1, ParamForm::kU32, kOptPaired,
        Presence::kNewLayout),
    Row(kParamPassword, kKeyInitPage, 30060, kPasswordField, kFormPassword, 0xFF,
        Presence::kAlways, {kKeyConfigPages, 32489, kPasswordField}),
    // Below L 3 only labels 0 to 2, each where kOldLabels says (model.cpp).
    Row(kParamLabelA, kKeyConfigPages, 32512, kLabelField, ParamForm::kCountedText, 0xFF,
        Presence::kAlways, {kKeyConfigPages, 0, kLabelFieldOld}, kLabelField, kLabelCount),
    Option(kParamProtection, kOptProtection),
    Option(kParamOption08, kOpt08),
    Option(kParamOption10, kOpt10),
    Option(kParamOption20, kOpt20),
    Option(kParamOption08b, kOpt08),
    Row(kParamElapsedDays, kKeyInitPage, 30108, 4, ParamForm::kU32, 0xFF, Presence::kNewLayout),
    Row(kParamElapsedSeconds, kKeyInitPage, 30112, 4, ParamForm::kU32, 0xFF, Presence::kNewLayout),
    Row(kParamChannelName, kKeyConfigPages, 32412, kLabelField, ParamForm::kCountedText, 0xFF,
        Presence::kEarlyNewLayout, {}, kLabelField, kOldChannelSlots),
    Slot(kParamTypeCode, 0, 1, ParamForm::kU16),
    Slot(kParamDisplayCode, 1, 1, kFormDisplayCode),
    Slot(kParamUpperLimit, 4, 2, ParamForm::kTenths),
    Slot(kParamLowerLimit, 2, 2, ParamForm::kTenths),
    Row(kParamSerial, kKeySerial, kSerialAddress, kSerialBytes, kFormSerial),
    Slot(kParamThirdValue, 6, 2, ParamForm::kUTenths),
    Option(kParamFahrenheit, kOptFahrenheit),
    // Page n: its key and address by its number (model.cpp); located only.
    Row(kParamPage, kKeyInitPage, kInitPageAddress, kPageBytes, ParamForm::kNone, 0xFF,
        Presence::kPaged),
    // The last byte of page n, 0 to 2 (model.cpp).
    Row(kParamCheckByte, kKeyInitPage, kInitPageAddress + kPageBytes - 1, 1, ParamForm::kU8),
    Option(kParamOption04, kOpt04),
};
static_assert(sizeof kParamEntries / sizeof kParamEntries[0] == kLastParam + 1);
inline constexpr auto kParams = RowsOf(kParamEntries);

// Every old place fits its row's form, and no text is longer than a text parameter reads out.
constexpr bool OldPlacesFit() {
  for (const ParamEntry& e : kParamEntries) {
    const int32_t length = e.old.length != 0 ? e.old.length : e.row.length;
    if (e.old.length != 0 && !PlaceFitsForm(e.row.form, e.old.length, e.row.mask)) return false;
    if (e.row.form == ParamForm::kCountedText &&
        (length > int32_t{kTextOutMost} + 1 || e.row.length > int32_t{kTextOutMost} + 1)) {
      return false;
    }
  }
  return true;
}
static_assert(ParamRowsAreSound(kParams) && OldPlacesFit(),
              "a parameter's row sits at its id and fits its form");


// Battery values an upgrade gives a logger that has none.
inline constexpr uint16_t kDefaultBatteryCapacity = 1900;
inline constexpr uint16_t kDefaultBatteryLife = 1826;
// The divisor of the battery percentage of loggers without a capacity value.
inline constexpr uint16_t kBatteryCounterFull = 20000;

// The lowest supply voltage the logger may be programmed at.
inline constexpr double kProgrammingVoltage = 3.0;

// ---- the type's own capability questions ----
inline constexpr uint32_t kCapChannelRecordLength = 42;  // u16: reply length of record 81
inline constexpr uint32_t kCapReadingMemoryBits = 43;    // u32: kReadingBits
inline constexpr uint32_t kCapBitPositions = 44;         // yes/no: positions are in bits
inline constexpr uint32_t kCapPageCount = 45;            // u16: pages of this L

// Start modes of the logging record: a start pending without a time (older and newer
// firmware), and the start modes that carry a start time.
inline constexpr uint16_t kStartModePendingOld = 1;
inline constexpr uint16_t kStartModePending = 2;
inline constexpr uint16_t kStartModeAtTime = 8;
inline constexpr uint16_t kStartModeAfterSpan = 0x10;
inline constexpr uint16_t kStartModeTimed = 0x18;
// The start modes the logger offers (kCapStartModes): 25 below firmware 2.05, else 26.
inline constexpr uint16_t kStartModesOld = 25;
inline constexpr uint16_t kStartModesNew = 26;
// The logging options the logger offers: the first (an option pair) and overwrite.
inline constexpr uint16_t kLoggingOptionPair = 0x0001;
inline constexpr uint16_t kLoggingOptionNoLimit = 0x0002;

// The bits of the API records that belong to the product types, as this logger uses them.
inline constexpr uint16_t kGeneralFlagOldInit = 0x0040;     // L below 3
inline constexpr uint16_t kGeneralFlagUpgrade = 0x0080;     // programming: upgrade to 3.00
inline constexpr uint16_t kGeneralFlagBattery = 0x0001;     // the supply is good
inline constexpr uint16_t kLoggingFlagLowSupply = 0x0004;
inline constexpr uint16_t kBlockFlagScaled = 0x0010;        // linear or counter block
inline constexpr uint16_t kBlockFlagBits = 0x0004;          // bit positions
inline constexpr uint16_t kBlockWordValid = 3;
inline constexpr uint16_t kChannelFlagLinearCut = 0x0400;   // CHANNEL_RECORD flags
// The per-channel flags in the channel objects: the flag word's bits 0 and 1.
inline constexpr uint32_t kChannelFlag1 = 0x1;
inline constexpr uint32_t kChannelFlag2 = 0x2;

// The type's extended information (2,132 bytes).
inline constexpr uint32_t kExtendedSize = EXTENDED_INFO_TYPE2_SIZE;
inline constexpr uint32_t kExtendedVoltage = EXTENDED_INFO_TYPE2_BATTERY_OFFSET;
inline constexpr uint32_t kExtendedLabelCount = EXTENDED_INFO_TYPE2_LABEL_COUNT_OFFSET;
inline constexpr uint32_t kExtendedLabels = EXTENDED_INFO_TYPE2_LABELS_OFFSET;
inline constexpr uint32_t kExtendedLabelEntry = EXTENDED_INFO_TYPE2_LABEL_SIZE;
inline constexpr uint32_t kExtendedLabelText = EXTENDED_INFO_TYPE2_LABEL_TEXT_OFFSET;
inline constexpr uint32_t kExtendedLabelTextBytes = EXTENDED_INFO_TYPE2_LABEL_TEXT_LENGTH;
inline constexpr uint16_t kLabelWidth = 24;
inline constexpr uint16_t kLabelUsableOld = 20;
inline constexpr uint16_t kLabelUsableNew = 24;

// The current-value entry's unit out for engineering values.
inline constexpr uint32_t kCurrentEntrySize = 24;

// ---- capabilities ----
// The fixed answers; the model computes the ones that depend on the versions.
inline constexpr CapabilityRow kCapabilities[] = {
    CapNo(kCapChannelAlarms),
    CapYes(kCapLoggingOption0),
    CapNo(kCapDisplayUnits),
    CapNo(kCapDisplayChannelOption),
    CapU32(kCapLongestInterval, 8553600),  // 99 days
    CapU32(kCapReadingMemorySize, kReadingBytes),
    CapU16(kCapPasswordMaxLength, kPasswordChars),
    CapU32(kCapShortestInterval, 1),
    CapU16(kCapPasswordIndex, 0),
    CapYes(kCapPasswordFlag0),
    CapU16(kCapPasswordLevels, 2),
    CapNo(kCapReverseSamples),
    CapYes(kCapOverwriteWhenFull),
    CapU32(static_cast<Capability>(kCapReadingMemoryBits), kReadingBits),
};

}  // namespace type2
