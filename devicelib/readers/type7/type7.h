// What the library knows of the hand-held probe instrument of product type 7, in one
// place: its commands and their frames, its memory areas and what they hold, the
// parameters that live in its replies and areas, the records it exchanges with callers,
// and the fixed capability answers. The model, decoders, encoders, device and channel set
// of the folder work from these names.
//
// The instrument takes single readings on demand, each against an item of a checklist
// the PC loads into it (named groups of named items with a high and a low limit, an item
// text and corrective-action texts), and stores each with the group, item, user, time and
// chosen action. It knows its users by name, an identity code of up to eight digits and a
// password, with rights. Temperatures are signed 16-bit tenths of a degree Fahrenheit.
//
// It talks the fast link (readers/fast_link): frames with a device address and a
// CRC-16/X-25, and a faster line rate negotiated for long transfers. Numbers in its frames
// and memory are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

#include "devicelib/product/capabilities.h"
#include "devicelib/product/param_row.h"
#include "devicelib/product/product_family.h"
#include "devicelib/readers/fast_link/fast_link.h"
#include "platform/systemtime.h"
#include "vmapi_records.h"

namespace type7 {

inline constexpr uint32_t kProductType = 7;

// ---- frames ----
inline constexpr FrameFormat kFrameFormat{fastlink::kFrameHeader, 0x5A, fastlink::kChecksumKind};

// Commands, with the comm profile's reply delay item of each and its reply payload.
enum Command : uint8_t {
  kIdentify = fastlink::kIdentify,  // the identity (64 bytes)
  kReadSettings = 0xA2,             // the display settings and description (variable)
  kWriteSettings = 0xA4,
  kReadTextLimits = 0xB0,           // 10 bytes
  kReadClock = 0xB4,                // 12 bytes
  kSetClock = 0xB6,                 // 12 bytes, stamped when sent
  kReadCommSettings = fastlink::kCommSettings,  // 12 bytes
  kSetBaudRate = fastlink::kSetBaudRate,
  kWriteLevels = 0xC0,              // entries of 6 bytes: area, 0, level (u32)
  kReadLevels = 0xC2,               // the same entries (variable)
  kBeginUpdate = 0xD0,              // one byte per area
  kWriteMemory = 0xD2,
  kReadMemory = 0xD4,
  kEndUpdate = 0xD6,                // one byte per area
};
inline constexpr fastlink::CommandShape kIdentifyShape{kIdentify, 23, 64};
inline constexpr fastlink::CommandShape kReadSettingsShape{kReadSettings, 13, fastlink::kVariableReply};
inline constexpr fastlink::CommandShape kWriteSettingsShape{kWriteSettings, 18, 1};
inline constexpr fastlink::CommandShape kReadTextLimitsShape{kReadTextLimits, 4, 10};
inline constexpr fastlink::CommandShape kReadClockShape{kReadClock, 8, 12};
inline constexpr fastlink::CommandShape kSetClockShape{kSetClock, 22, 1};
inline constexpr fastlink::CommandShape kReadCommSettingsShape{kReadCommSettings, 2, 12};
inline constexpr fastlink::CommandShape kWriteLevelsShape{kWriteLevels, 19, 1};
inline constexpr fastlink::CommandShape kReadLevelsShape{kReadLevels, 14, fastlink::kVariableReply};
inline constexpr fastlink::CommandShape kBeginUpdateShape{kBeginUpdate, 10, 1};
inline constexpr fastlink::CommandShape kEndUpdateShape{kEndUpdate, 9, 1};
inline constexpr uint16_t kWriteMemoryDelay = 12;
inline constexpr uint16_t kReadMemoryDelay = 11;
inline constexpr uint16_t kSetBaudRateDelay = 1;
inline constexpr fastlink::LinkProfile kLink{kProductType, kSetBaudRateDelay};

// An end-update reorganises the memory: its reply comes this much later, plus
// kEndUpdateWaitPerByte for every byte of area 1 (fractions dropped).
inline constexpr uint32_t kEndUpdateWaitMs = 400;
inline constexpr double kEndUpdateWaitPerByte = 0.138;

// The clock payload (set-clock request, clock reply): BCD second, minute, hour, a byte not
// used, BCD day, BCD month, year mod 4 (plain), then the year less that in two BCD bytes
// (last two digits, first two digits); the rest zero.
inline constexpr uint32_t kClockBytes = 12;
using fastlink::kClockFieldBytes;

// ---- memory areas ----
enum Area : uint8_t {
  kAreaChecklist = 1,  // the checklist and the user table
  kAreaReadings = 2,   // the stored readings
  kAreaPasswords = 3,  // the users' passwords and rights
};
inline constexpr uint32_t kAreaCount = 4;  // levels are kept for areas 0 to 3
// The image block keys of the areas.
inline constexpr int32_t kKeyChecklist = 3;
inline constexpr int32_t kKeyReadings = 1;
inline constexpr int32_t kKeyPasswords = 4;
int32_t KeyOfArea(uint8_t area);

// Level entries of the level commands: area number, a byte not used, the level (u32).
inline constexpr uint32_t kLevelEntryBytes = 6;

// Area 1: a header, the groups with their items, the texts, the user table, and the
// CRC-16/X-25 of every byte before it at the end of the bytes the header says it covers.
inline constexpr uint32_t kA1Version = 0;       // high nibble major, low nibble minor: 0.0
inline constexpr uint32_t kA1Flags = 1;         // kA1Flag*
inline constexpr uint32_t kA1FirstGroup = 2;    // offset of the first group (a byte)
inline constexpr uint32_t kA1UserTable = 3;     // offset of the user table (u32; 0: none)
inline constexpr uint32_t kA1CheckedLength = 7; // bytes under the checksum, it included (u32)
inline constexpr uint32_t kA1HeaderBytes = 11;
// An area 1 this short or shorter holds no checklist.
inline constexpr uint32_t kA1ShortestList = 14;
inline constexpr uint8_t kA1FlagKeepOrder = 0x01;
inline constexpr uint8_t kA1FlagNamesFirst = 0x02;  // records give the group name first

// A group: offset to the next group (u16, 0: the last), offset back to the previous (u16,
// 0: the first), item count, a zero byte, the name's length, the name (no terminator).
inline constexpr uint32_t kGroupHeaderBytes = 7;
inline constexpr uint32_t kGroupItemCount = 4;
inline constexpr uint32_t kGroupNameLength = 6;
// An item of firmware 1.20 and later: offset to the next item (u16, 0: the last), back to
// the previous (u16), kind (bits 0-1), a zero byte, high and low limit (i16 tenths of a
// degree Fahrenheit), the item value, the item text's offset in the area (u32, 0: none),
// the number of option texts, then one u32 offset per option text.
inline constexpr uint32_t kItemBytes = 16;
inline constexpr uint32_t kItemKind = 4;
inline constexpr uint32_t kItemHigh = 6;
inline constexpr uint32_t kItemLow = 8;
inline constexpr uint32_t kItemValue = 10;
inline constexpr uint32_t kItemText = 11;
inline constexpr uint32_t kItemOptionCount = 15;
inline constexpr uint32_t kOptionOffsetBytes = 4;
// An item of older firmware, at a fixed stride: kind, a zero byte, high and low limit, the
// item value, the item text's offset from the item itself (u32, 0: none), a zero byte.
inline constexpr uint32_t kOldItemBytes = 12;
inline constexpr uint32_t kOldItemKind = 0;
inline constexpr uint32_t kOldItemHigh = 2;
inline constexpr uint32_t kOldItemLow = 4;
inline constexpr uint32_t kOldItemValue = 6;
inline constexpr uint32_t kOldItemText = 7;
inline constexpr uint8_t kItemKindMask = 0x03;
// The user table: the number of users, then per user its identity code (eight BCD digits
// in four bytes, the first in the high nibble, 0xF for the digits past the code) and its
// name (zero-padded).
inline constexpr uint32_t kUserRecordBytes = 24;
inline constexpr uint32_t kCodeBytes = 4;
inline constexpr uint32_t kCodeDigits = 8;
inline constexpr uint32_t kUserNameBytes = 20;
inline constexpr uint8_t kCodeEnd = 0x0F;

// Area 3: u16 0, u16 0, the bytes of the entries (u32), one entry per user of the table in
// its order (rights u16, password of 16 bytes, zero-padded), and the CRC-16/X-25 of every
// byte before it in the area's last two bytes.
inline constexpr uint32_t kA3HeaderBytes = 8;
inline constexpr uint32_t kA3EntriesLength = 4;
inline constexpr uint32_t kA3EntryBytes = 18;
inline constexpr uint32_t kPasswordBytes = 16;

// Area 2: the stored readings, one after the other: group number and item number (both
// from 1), user number (from 1, 0: none), the reading (i16 tenths of a degree Fahrenheit),
// the time (u32: low 25 bits seconds since 1 January of the base year, high 7 bits the
// base year less 2000), and with firmware 1.20 and later the chosen corrective action
// (from 1, 0: none).
inline constexpr uint32_t kReadingBytes = 10;
inline constexpr uint32_t kOldReadingBytes = 9;
inline constexpr uint32_t kReadingGroup = 0;
inline constexpr uint32_t kReadingItem = 1;
inline constexpr uint32_t kReadingUser = 2;
inline constexpr uint32_t kReadingValue = 3;
inline constexpr uint32_t kReadingTime = 5;
inline constexpr uint32_t kReadingAction = 9;
inline constexpr uint32_t kTimeSecondsMask = 0x01FFFFFF;
inline constexpr uint32_t kTimeYearShift = 25;
inline constexpr uint16_t kTimeBaseYear = 2000;
// The stored readings the memory keeps room for.
inline constexpr uint32_t kReadingCapacity = 2500;

// ---- identity (the identify reply's payload) ----
inline constexpr uint32_t kIdMinor = 0;          // BCD
inline constexpr uint32_t kIdMajor = 1;          // BCD
inline constexpr uint32_t kIdClassCheck = 6;
inline constexpr uint32_t kIdClass = 7;          // 0, 1 or 2
inline constexpr uint32_t kIdHardware = 8;       // only 0 is known
inline constexpr uint32_t kIdSubCode = 34;       // u16
inline constexpr uint32_t kIdentifyBytes = 64;
// Firmware 1.20 and later keeps 16-byte items and 10-byte readings.
inline constexpr uint16_t kNewLayoutMajor = 1;
inline constexpr uint16_t kNewLayoutMinor = 20;
// The battery value that means full.
inline constexpr uint16_t kBatteryFull = 75;
inline constexpr uint16_t kBatteryGoodPercent = 33;

// ---- parameters ----
enum Param : uint32_t {
  kParamBattery = 0,        // identify: 0-75
  kParamCurrentValue = 1,   // area 1 (never in a reply the decoder is given)
  kParamDataStatus = 2,     // identify
  kParamFirstGroup = 3,     // area 1
  kParamDateOrder = 4,      // settings: 0 month-day-year
  kParamListFlags = 5,      // area 1
  kParamLayout = 6,         // area 1: must be 0.0
  kParamDescription = 7,    // settings
  kParamSetting1 = 8,       // settings: instrument steps of kCapSetting1Unit seconds
  kParamSetting2 = 9,       // settings
  kParamSetting3 = 10,      // settings
  kParamNamesFirst = 11,    // area 1
  kParamTextLimit1 = 12,    // text limits
  kParamTextLimit2 = 13,
  kParamTextLimit3 = 14,
  kParamTextLimit4 = 15,
  kParamMemorySize = 16,    // identify
  kParamDisplayA = 17,      // settings
  kParamKeepOrder = 18,     // area 1
  kParamStoredCount = 19,   // identify
  kParamUserTable = 20,     // area 1
  kParamNone = 21,          // no location
  kParamDisplayD = 22,      // settings
  kParamClock = 23,         // clock
  kParamA3Word2 = 24,       // area 3
  kParamA3Word1 = 25,       // area 3
  kParamA3Entries = 26,     // area 3
  kParamSerial = 27,        // identify
  kParamCheckedLength = 28, // area 1
  kParamStatusFlags = 29,   // identify
  kParamUnit = 30,          // settings
  kParamDisplayB = 31,      // settings
  kParamRights = 32,        // area 3, per entry
  kParamPassword = 33,      // area 3, per entry
  kParamDisplayC = 34,      // settings
};

// The value forms that are the type's own (see param_row.h for the shared ones).
inline constexpr ParamForm kFormScaled = OwnParamForm(0);    // double: byte x a capability's
                                                             // factor (kCapSetting1Unit, 2)
inline constexpr ParamForm kFormByteReal = OwnParamForm(1);  // double: the byte
inline constexpr ParamForm kFormClock = OwnParamForm(2);     // SYSTEMTIME
inline constexpr ParamForm kFormSerial = OwnParamForm(3);    // "%.2X%.2X-%.2X%.2X" of bytes 3, 2,
                                                             // 1, 0

// Where a parameter lives: its block key (2: the payload of a command reply), address,
// length, the mask of a field within one byte, how it reads, and whether it is written (a
// number then taken in as u32). Parameters with kParamPerEntry lie kA3EntryBytes further per
// entry index. Numbers are little-endian.
inline constexpr int32_t kKeyReply = 2;
inline constexpr uint32_t kParamPerEntry = kA3EntryBytes;
constexpr ParamRow Row(Param id, int32_t key, uint32_t address, int32_t length, uint8_t mask,
                       ParamForm form, bool written) {
  const uint16_t access = !written                  ? kParamRead
                          : form == ParamForm::kText ? kParamReadWrite
                                                     : kParamReadWrite32;
  return {id, key, address, length, mask, form, access};
}

inline constexpr ParamRow kParams[] = {
    Row(kParamBattery, kKeyReply, 24, 2, 0xFF, ParamForm::kU16, false),
    Row(kParamCurrentValue, kKeyChecklist, 26, 2, 0xFF, ParamForm::kTenths, false),
    Row(kParamDataStatus, kKeyReply, 30, 1, 0xFF, ParamForm::kU8, false),
    Row(kParamFirstGroup, kKeyChecklist, kA1FirstGroup, 1, 0xFF, ParamForm::kU8, true),
    Row(kParamDateOrder, kKeyReply, 0, 1, 0x18, ParamForm::kU8, true),
    Row(kParamListFlags, kKeyChecklist, kA1Flags, 1, 0xFF, ParamForm::kU8, true),
    Row(kParamLayout, kKeyChecklist, kA1Version, 1, 0xFF, ParamForm::kU8, true),
    Row(kParamDescription, kKeyReply, 6, kParamCounted, 0xFF, ParamForm::kCountedText, false),
    Row(kParamSetting1, kKeyReply, 2, 1, 0xFF, kFormScaled, false),
    Row(kParamSetting2, kKeyReply, 3, 1, 0xFF, kFormScaled, false),
    Row(kParamSetting3, kKeyReply, 4, 1, 0xFF, kFormByteReal, false),
    Row(kParamNamesFirst, kKeyChecklist, kA1Flags, 1, kA1FlagNamesFirst, ParamForm::kBit, true),
    Row(kParamTextLimit1, kKeyReply, 1, 1, 0xFF, ParamForm::kU8, false),
    Row(kParamTextLimit2, kKeyReply, 0, 1, 0xFF, ParamForm::kU8, false),
    Row(kParamTextLimit3, kKeyReply, 2, 1, 0xFF, ParamForm::kU8, false),
    Row(kParamTextLimit4, kKeyReply, 3, 1, 0xFF, ParamForm::kU8, false),
    Row(kParamMemorySize, kKeyReply, 12, 4, 0xFF, ParamForm::kU32, false),
    Row(kParamDisplayA, kKeyReply, 0, 1, 0x04, ParamForm::kBit, true),
    Row(kParamKeepOrder, kKeyChecklist, kA1Flags, 1, kA1FlagKeepOrder, ParamForm::kBit, true),
    Row(kParamStoredCount, kKeyReply, 16, 4, 0xFF, ParamForm::kU32, false),
    Row(kParamUserTable, kKeyChecklist, kA1UserTable, 4, 0xFF, ParamForm::kU32, true),
    Row(kParamNone, 0, 0, 0, 0xFF, ParamForm::kNone, false),
    Row(kParamDisplayD, kKeyReply, 1, 1, 0x80, ParamForm::kBit, true),
    Row(kParamClock, kKeyReply, 0, kClockFieldBytes, 0xFF, kFormClock, false),
    Row(kParamA3Word2, kKeyPasswords, 2, 2, 0xFF, ParamForm::kU16, true),
    Row(kParamA3Word1, kKeyPasswords, 0, 2, 0xFF, ParamForm::kU16, true),
    Row(kParamA3Entries, kKeyPasswords, kA3EntriesLength, 4, 0xFF, ParamForm::kU32, true),
    Row(kParamSerial, kKeyReply, 2, 4, 0xFF, kFormSerial, false),
    Row(kParamCheckedLength, kKeyChecklist, kA1CheckedLength, 4, 0xFF, ParamForm::kU32, true),
    Row(kParamStatusFlags, kKeyReply, 28, 1, 0xFF, ParamForm::kU8, false),
    Row(kParamUnit, kKeyReply, 0, 1, 0x80, ParamForm::kUnitBit, true),
    Row(kParamDisplayB, kKeyReply, 0, 1, 0x02, ParamForm::kBit, true),
    Row(kParamRights, kKeyPasswords, kA3HeaderBytes, 2, 0xFF, ParamForm::kU16, true),
    Row(kParamPassword, kKeyPasswords, kA3HeaderBytes + 2, kPasswordBytes, 0xFF, ParamForm::kText,
        true),
    Row(kParamDisplayC, kKeyReply, 0, 1, 0x01, ParamForm::kBit, true),
};
inline constexpr uint32_t kParamCount = sizeof kParams / sizeof kParams[0];
static_assert(ParamRowsAreSound(kParams), "a parameter's row sits at its id and fits its form");

constexpr bool IsPerEntry(uint32_t id) { return id == kParamRights || id == kParamPassword; }

// The settings payload (settings reply and write, fastlink::settings): byte 0 the flags
// below, byte 1 bit 7 a display option, setting 1 (steps of kCapSetting1Unit seconds),
// setting 2, setting 3, a zero byte, the description's length, the description.
using namespace fastlink::settings;
inline constexpr uint32_t kSettingsHeaderBytes = kSettingsText;
inline constexpr uint8_t kSettingsDateOrderShift = 3;
// The display options as the records carry them (type record option word, bits 0-5):
// bits 0-1 the date order, then the options of parameters 17, 31, 34 and 22.
inline constexpr uint16_t kOptionDateOrder = 0x0003;
inline constexpr uint16_t kOptionA = 0x0004;
inline constexpr uint16_t kOptionB = 0x0008;
inline constexpr uint16_t kOptionC = 0x0010;
inline constexpr uint16_t kOptionD = 0x0020;
inline constexpr uint16_t kOptionMask = 0x003F;
using fastlink::IsDescriptionChar;

// ---- records ----
// Extended-information kinds and sub-kinds (items).
inline constexpr uint32_t kKindChecklist = 1;
inline constexpr uint32_t kKindReadings = 2;
inline constexpr uint32_t kKindUsers = 4;
inline constexpr uint32_t kListsFromImages = 0;  // SetExtendedInfo: copy every list over
inline constexpr uint32_t kItemSizeOnly = 0;
inline constexpr uint32_t kItemPlain = 1;         // checklist: records; readings: short records
inline constexpr uint32_t kItemWithHeader = 2;    // checklist: header and records; readings: full
inline constexpr uint32_t kItemWithOptions = 3;   // checklist: header and records with options

// User rights.
inline constexpr uint32_t kRightLogStatus = 0x0001;  // password level 1
inline constexpr uint32_t kRightReadings = 0x0002;   // password level 2
inline constexpr uint32_t kRightChecklist = 0x0004;  // may write the checklist
inline constexpr uint32_t kRightSupervisor = 0x0100; // sees and writes every user
inline constexpr uint32_t kAllRights = 0xFFFF;
// The rights the library itself checks; the instrument checks the others on its own
// keypad, so a user read from it holds them all in the library.
inline constexpr uint32_t kLibraryRights = kRightChecklist | kRightSupervisor;
inline constexpr uint32_t kMostUsers = 20;

// The type's extended information (EXTENDED_INFO with its body, 34, 40 or 46 bytes).
#pragma pack(push, 2)
struct TypeRecord {
  uint32_t size;
  uint32_t productType;
  uint16_t options;        // kOption*
  uint16_t status;         // bits 0-2: the identify's status flags 1, 0 and 2
  uint16_t limits[11];     // offsets 12 to 32
  uint16_t textLimits[3];  // size 40 and more
  uint16_t extra[3];       // size 46
};
#pragma pack(pop)
static_assert(sizeof(TypeRecord) == EXTENDED_INFO_TYPE7_SIZE);
inline constexpr uint32_t kTypeRecordShort = 34;
inline constexpr uint32_t kTypeRecordMid = 40;

// ---- capabilities ----
// Codes that mean something for this type only.
inline constexpr Capability kCapSetting1Unit = static_cast<Capability>(42);   // double: seconds per step
inline constexpr Capability kCapSetting2Unit = static_cast<Capability>(43);   // double
inline constexpr Capability kCapTimeBaseYear = static_cast<Capability>(44);   // u16
inline constexpr Capability kCapUnanswered45 = static_cast<Capability>(45);
inline constexpr Capability kCapListFlags = static_cast<Capability>(46);      // yes/no (computed)
inline constexpr Capability kCapGroupHeader = static_cast<Capability>(47);    // u16
inline constexpr Capability kCapItemBytes = static_cast<Capability>(48);      // u16 (computed)
inline constexpr Capability kCapSetting1Max = static_cast<Capability>(49);    // double
inline constexpr Capability kCapSetting2Max = static_cast<Capability>(50);    // double
inline constexpr Capability kCapSetting3Max = static_cast<Capability>(51);    // double
inline constexpr Capability kCapDescriptionMax = static_cast<Capability>(52); // u16
inline constexpr Capability kCapTextLimit1 = static_cast<Capability>(53);     // u16 default
inline constexpr Capability kCapItemTextBound = static_cast<Capability>(54);  // u16
inline constexpr Capability kCapMostGroups = static_cast<Capability>(55);     // u16
inline constexpr Capability kCapPasswordBytes = static_cast<Capability>(56);  // u16
inline constexpr Capability kCapTypeRecord57 = static_cast<Capability>(57);   // u16
inline constexpr Capability kCapTextLimit2 = static_cast<Capability>(58);     // u16 default
inline constexpr Capability kCapGroupNameBound = static_cast<Capability>(59); // u16
inline constexpr Capability kCapMostItems = static_cast<Capability>(60);      // u16
inline constexpr Capability kCapItemValueMax = static_cast<Capability>(61);   // u16
inline constexpr Capability kCapHighestLimit = static_cast<Capability>(62);   // double, Celsius
inline constexpr Capability kCapMostUsers = static_cast<Capability>(63);      // u16
inline constexpr Capability kCapUserNameBytes = static_cast<Capability>(64);  // u16
inline constexpr Capability kCapTypeRecord65 = static_cast<Capability>(65);   // u16
inline constexpr Capability kCapTextLimit4 = static_cast<Capability>(66);     // u16 default
inline constexpr Capability kCapOptionBound = static_cast<Capability>(67);    // u16
inline constexpr Capability kCapTypeRecord68 = static_cast<Capability>(68);   // u16
inline constexpr Capability kCapSetting3Min = static_cast<Capability>(69);    // double
inline constexpr Capability kCapReadingsBytes = static_cast<Capability>(70);  // u32 (computed)
inline constexpr Capability kCapLowestLimit = static_cast<Capability>(71);    // double, Celsius
inline constexpr Capability kCapShortestA1 = static_cast<Capability>(72);     // u32
inline constexpr Capability kCapShortestA3 = static_cast<Capability>(73);     // u32
inline constexpr Capability kCapReadingBytes = static_cast<Capability>(74);   // u16 (computed)
inline constexpr Capability kCapUserRecord = static_cast<Capability>(75);     // u16

inline constexpr CapabilityRow kCapabilities[] = {
    // No device password: the instrument's own users log on instead.
    CapU16(kCapPasswordCount, 0),
    CapDouble(kCapSetting1Unit, 60.0),
    CapDouble(kCapSetting2Unit, 1.0),
    CapU16(kCapTimeBaseYear, kTimeBaseYear),
    CapNo(kCapUnanswered45),
    CapU16(kCapGroupHeader, kGroupHeaderBytes),
    CapDouble(kCapSetting1Max, 15300.0),
    CapDouble(kCapSetting2Max, 255.0),
    CapDouble(kCapSetting3Max, 255.0),
    CapU16(kCapDescriptionMax, 64),
    CapU16(kCapTextLimit1, 15),
    CapU16(kCapItemTextBound, 0xFFFF),
    CapU16(kCapMostGroups, 200),
    CapU16(kCapPasswordBytes, kPasswordBytes),
    CapU16(kCapTypeRecord57, 4),
    CapU16(kCapTextLimit2, 15),
    CapU16(kCapGroupNameBound, 255),
    CapU16(kCapMostItems, 200),
    CapU16(kCapItemValueMax, 255),
    CapDouble(kCapHighestLimit, 300.0),
    CapU16(kCapMostUsers, kMostUsers),
    CapU16(kCapUserNameBytes, kUserNameBytes),
    CapU16(kCapTypeRecord65, 20),
    CapU16(kCapTextLimit4, 15),
    CapU16(kCapOptionBound, 255),
    CapU16(kCapTypeRecord68, 200),
    CapDouble(kCapSetting3Min, 0.0),
    CapDouble(kCapLowestLimit, -40.0),
    CapU32(kCapShortestA1, kA1ShortestList),
    CapU32(kCapShortestA3, kA3HeaderBytes + fastlink::kChecksumBytes),
    CapU16(kCapUserRecord, kUserRecordBytes),
};

}  // namespace type7
