// What the library knows of the base station of product type 15, in one place: its
// commands and their frames, the identity and settings replies, its directory of stored
// loggers and the layout of a stored logger's record, the records it exchanges with
// callers and the fixed capability answers. The model, device and channel set of the
// folder work from these names.
//
// The station collects the records of radio loggers (type 14) and keeps its own clock, a
// four-character access password, a description and three settings. It talks the fast
// link (readers/fast_link) with its own lead byte; numbers are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

#include "devicelib/product/capabilities.h"
#include "devicelib/product/product_family.h"
#include "devicelib/readers/fast_link/fast_link.h"
#include "vmapi_records.h"

namespace type15 {

inline constexpr uint32_t kProductType = 15;

// ---- frames ----
inline constexpr FrameFormat kFrameFormat{fastlink::kFrameHeader, 0x54, fastlink::kChecksumKind};

// Commands, with the comm profile's reply delay item of each and its reply payload. The
// writes and the update brackets answer one status byte, 0 when done.
enum Command : uint8_t {
  kIdentify = fastlink::kIdentify,             // the identity (64 bytes)
  kReadSettings = 0xA2,                        // settings and description (variable)
  kWriteSettings = 0xA4,                       // the same layout as the settings reply
  kReadClock = 0xB4,                           // 12 bytes, not decoded
  kSetClock = 0xB6,                            // 12 bytes, stamped when sent
  kReadCommSettings = fastlink::kCommSettings, // 12 bytes
  kSetBaudRate = fastlink::kSetBaudRate,
  kClearRecords = 0xC8,                        // u16 first, a byte, u16 second, 0, 0
  kSetPassword = 0xCA,                         // mode byte, four characters
  kBeginUpdate = 0xD0,                         // the area number
  kEndUpdate = 0xD6,                           // the area number
  kReadMemory = 0xE2,                          // the fast link's eight parameter bytes
};
inline constexpr fastlink::CommandShape kIdentifyShape{kIdentify, 1, 64};
inline constexpr fastlink::CommandShape kReadSettingsShape{kReadSettings, 4, fastlink::kVariableReply};
inline constexpr fastlink::CommandShape kWriteSettingsShape{kWriteSettings, 5, 1, true};
inline constexpr fastlink::CommandShape kReadClockShape{kReadClock, 6, 12};
inline constexpr fastlink::CommandShape kSetClockShape{kSetClock, 7, 1};
inline constexpr fastlink::CommandShape kReadCommSettingsShape{kReadCommSettings, 8, 12};
inline constexpr fastlink::CommandShape kClearRecordsShape{kClearRecords, 12, 1};
inline constexpr fastlink::CommandShape kSetPasswordShape{kSetPassword, 19, 1, true};
inline constexpr fastlink::CommandShape kBeginUpdateShape{kBeginUpdate, 2, 1, true};
inline constexpr fastlink::CommandShape kEndUpdateShape{kEndUpdate, 3, 1, true};
inline constexpr uint16_t kReadMemoryDelay = 11;
inline constexpr uint16_t kSetBaudRateDelay = 9;
inline constexpr fastlink::LinkProfile kLink{kProductType, kSetBaudRateDelay};

// The payload of a clear that removes every stored record.
inline constexpr uint8_t kClearAllPayload[7] = {0xFF, 0xFF, 0, 0, 0, 0, 0};
// The station collects its loggers whenever it can, also between a caller's read and its
// clear, and a clear removes every record. So a clear erases only what the handle read:
// the directory's count and entries as its last read of the station or of a stored logger
// left them (never a programming call's own read), and the heads of the records it read.
// The clear goes first in its call, as one sequence: with the directory's area open, the
// directory is read again over what was read and compared with it; a logger collected
// again into the place and length its record had leaves its entry as it was, so the heads
// of the records read whose entries are unchanged are read again too and compared. Only
// while the station lists what was read does the clear go (one that lists none has
// nothing to clear). Anything else (a logger collected, collected again or gone, or any
// logger when the handle read nothing) refuses the clear and the rest of the call
// (VMAPI_ERR_COLLECTED_SINCE_READ with kStationCollected), and the handle has read
// nothing until it reads the station again. A clear acts each time it arrives: after a
// bad reply the directory tells whether it took it (none listed) or not (what was read
// listed); anything else fails the call with the line's error.
enum class Listing { kAsRead, kNone, kOther };
inline constexpr char kStationCollected[] =
    "the station collected stored loggers since they were read, and none were deleted";

// ---- the identity reply's payload ----
inline constexpr uint32_t kIdMinor = 0;       // BCD
inline constexpr uint32_t kIdMajor = 1;       // BCD
inline constexpr uint32_t kIdSerial = 2;      // four bytes, shown most significant first
inline constexpr uint32_t kIdBand = 9;        // 1: 916 MHz, 2: 868 MHz, 3: 433 MHz
inline constexpr uint32_t kIdWord = 12;       // u32
inline constexpr uint32_t kIdValue = 24;      // u16, tenths (the battery)
inline constexpr uint32_t kIdStatus = 28;     // kStatus*
inline constexpr uint32_t kIdPasswordState = 37;  // kPasswordProtected
inline constexpr uint32_t kIdPassword = 38;   // four characters, 0 or 0xFF ending a shorter one
inline constexpr uint32_t kIdentifyBytes = 64;
inline constexpr uint8_t kStatusBatteryLow = 0x20;
inline constexpr uint8_t kPasswordProtected = 0x20;

// The radio band of a band code (0 for an unknown one).
constexpr uint16_t BandOf(uint8_t code) {
  return code == 1 ? 916 : code == 2 ? 868 : code == 3 ? 433 : 0;
}

// ---- the settings reply's (and write's) payload (fastlink::settings) ----
// Flags (bit 7 Fahrenheit, bits 0-3 display modes), flags 2 (bit 7 a display mode), value
// 1 (the auto-off delay, minutes), value 2 (the backlight time, seconds), value 3 (the
// contrast), a zero byte, the description's length, the description.
using namespace fastlink::settings;
inline constexpr uint8_t kSettingsModes = 0x0F;    // display modes of the flags byte
// The display modes a programming writes: bit 2 is the station's own and goes out clear.
inline constexpr uint8_t kSettingsWrittenModes = 0x0B;
inline constexpr uint8_t kSettingsFlags2Mode = 0x80;
// The display mode that flags 2 carries (kSettingsFlags2Mode shifted right by 2).
inline constexpr uint32_t kModeFromFlags2 = 0x20;
// The longest description the station keeps; descriptions keep line feed, form feed and
// the printable ASCII characters.
inline constexpr uint16_t kDescriptionMax = 42;
using fastlink::IsDescriptionChar;

// The three settings as the settings record gives them: the bounds, and the seconds one
// step of values 1 and 2 stands for (value 1 is read in minutes, written in seconds).
inline constexpr double kValue1Max = 30.0;
inline constexpr double kValue2Max = 180.0;
inline constexpr double kValue3Max = 255.0;
inline constexpr double kValue1Factor = 60.0;
inline constexpr double kValue2Factor = 5.0;

// ---- the clock (set-clock payload) ----
// BCD second, minute and hour at 3, 4 and 5, day and month at 7 and 8, the year mod 4 at
// 9, the year less that at 10 (tens and units) and 11 (thousands and hundreds).
inline constexpr uint32_t kClockBytes = 12;

// ---- the password ----
// The station keeps exactly four characters (kept like the description's), with its
// protection on (kPasswordModeOn) or off (kPasswordModeOff, with the open password, a
// library setting).
inline constexpr uint32_t kPasswordLength = 4;
inline constexpr uint8_t kPasswordModeOn = 0x33;
inline constexpr uint8_t kPasswordModeOff = 0x07;

// ---- memory areas ----
enum Area : uint8_t {
  kAreaRecords = 1,     // the stored loggers' records
  kAreaDirectory = 32,  // the directory of the records
};
// The image block keys: a record's pieces by their offset in the record, the directory
// by its address.
inline constexpr int32_t kKeyRecord = 1;
inline constexpr int32_t kKeyDirectory = 3;

// The directory: 2,048 bytes. Bytes 3-4 count its bytes in use (the five header bytes
// and the entries); the entries of 12 bytes follow the header, one per stored logger.
inline constexpr uint32_t kDirectoryBytes = 2048;
inline constexpr uint32_t kDirectoryUsed = 3;          // u16
inline constexpr uint32_t kDirectoryHeader = 5;
inline constexpr uint32_t kEntryBytes = 12;
inline constexpr uint32_t kMostEntries = (kDirectoryBytes - kDirectoryHeader) / kEntryBytes;
// Where the entry of stored logger `group` (1-based) lies in the directory.
constexpr uint32_t EntryAt(uint32_t group) { return kDirectoryHeader + (group - 1) * kEntryBytes; }
inline constexpr uint32_t kEntryState = 0;             // 0: in use
inline constexpr uint32_t kEntryFullSize = 1;          // 1: a record of kFullRecordBytes
inline constexpr uint32_t kEntryStart = 6;             // u24, the record at this + kRecordBase
inline constexpr uint32_t kEntryLength = 9;            // u24
inline constexpr uint32_t kRecordBase = 232;
inline constexpr uint32_t kFullRecordBytes = 2072;

// A stored logger's record (a logger of the type-12 family, read over the radio): its
// length, the logger's clock and identity registers, its 64-byte configuration, and the
// bytes of its reading ring from kRecordRing on.
inline constexpr uint32_t kRecordLength = 1;           // u24
inline constexpr uint32_t kRecordClock = 8;            // 5 bytes (clock register block)
inline constexpr uint32_t kRecordClockBytes = 5;
inline constexpr uint32_t kRecordIdentity = 16;        // 7 bytes (identity register block)
inline constexpr uint32_t kRecordIdentityBytes = 7;
inline constexpr uint32_t kRecordConfig = 24;          // the logger's configuration block
inline constexpr uint32_t kRecordConfigBytes = 64;
inline constexpr uint32_t kRecordRing = 140;
inline constexpr uint32_t kShortestRecord = 64;
// The record's head: its length, the logger's clock and identity registers and its
// configuration. The station writes a record anew whenever it collects its logger again,
// and the head then differs: the logger's clock it read has moved on, and its readings or
// its trip move the ring's places in the configuration.
inline constexpr uint32_t kRecordHeadBytes = kRecordConfig + kRecordConfigBytes;

// The reading memory rebuilt from a record starts here when the ring has wrapped onto the
// first reading (the 8-byte page the first reading lies in).
inline constexpr uint32_t kWrappedRingPage = 176;

// The station collects its loggers while it is read. Every read of a record follows a
// read of its logger's directory entry, and a read that goes unanswered (the record may
// lie elsewhere now, even past the records) goes back to that entry rather than being
// sent again. A record that takes more than one read has its head read again after its
// last piece (under kKeyRecordHead, which the images never keep), and the directory's
// header and the entry are read after it: an entry that no longer places the record, or a
// head that differs, means the record changed or moved while it was read. Nothing more of
// it is asked for then; it is read again as the directory now places it, at most
// kRecordReadAttempts times in all, and otherwise the logger is refused
// (VMAPI_ERR_CHANGED_WHILE_READ with kStationChanged), as it is when the station no longer
// lists it.
inline constexpr int32_t kKeyRecordHead = 4;
inline constexpr uint32_t kRecordReadAttempts = 3;
inline constexpr char kStationChanged[] = "the station changed its stored loggers while they were read";

// ---- the records of the API as the station fills them ----
// The information record: the product value says the station has a display record; the
// stored-logger count goes in its last field.
inline constexpr uint32_t kGeneralProductValue = 2;
inline constexpr uint16_t kGeneralBatteryGood = 0x0001;
// Asks programming to clear every stored record.
inline constexpr uint16_t kGeneralClearRecords = 0x2000;
// The settings record (DISPLAY_INFO): its flags and units offered, and the offsets of
// the fields the record leaves to the product types.
inline constexpr uint16_t kSettingsRecordFlags = 0x000F;
inline constexpr uint16_t kSettingsUnitsOffered = 3;
inline constexpr size_t kSettingsLow[3] = {36, 44, 52};
inline constexpr size_t kSettingsHigh[3] = {60, 68, 76};
inline constexpr size_t kSettingsFactor[2] = {84, 92};

// The type record (EXTENDED_INFO with its body, 32 bytes).
// The display modes the station is offered as settable: those a programming sends. The
// seconds mode (bit 2) is read but never sent, so a choice of it could not reach the
// station.
inline constexpr uint32_t kModesOffered = kSettingsWrittenModes | kModeFromFlags2;
#pragma pack(push, 2)
struct TypeRecord {
  uint32_t size;
  uint32_t productType;   // 15
  uint32_t modes;         // display modes: settings flags bits 0-3, kModeFromFlags2
  uint32_t modesOffered;  // kModesOffered
  uint16_t status;        // the identity's status byte, bits 0 and 1 swapped, bit 2 kept
  uint16_t reserved;
  uint16_t unit;          // the temperature unit (1 Celsius, 2 Fahrenheit); 0 keeps it
  uint16_t band;          // MHz, 0 unknown
  double value;           // the identity's value in tenths
};
#pragma pack(pop)
static_assert(sizeof(TypeRecord) == EXTENDED_INFO_TYPE15_SIZE);

// The maker's model code; the band in hundreds of MHz follows it ("-%hu").
inline constexpr char kModelCode[] = "NW-TB";

// ---- capabilities ----
// The station's one password covers these levels; kCapPasswordProtectable is computed.
inline constexpr uint16_t kPasswordLevels = 0x1107;
inline constexpr CapabilityRow kCapabilities[] = {
    CapU16(kCapPasswordMaxLength, kPasswordLength),
    CapU16(kCapPasswordIndex, 0),
    CapNo(kCapPasswordFlag0),
    CapNo(kCapPasswordCaseSensitive),
    CapU16(kCapPasswordLevels, kPasswordLevels),
};

}  // namespace type15
