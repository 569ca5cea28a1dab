// What the library knows of the readers of product types 5, 9 and 11, in one place: the
// frames and their four commands, the memory map (version record, configuration block,
// extension block, data area), the parameters that live there and how their bytes read,
// the firmware generations of each type, the stored-logger records of the data area, the
// reader's extended information and the fixed capability answers. The reader model,
// the per-type models, the device and the channel set of the folder work from these names.
//
// A reader collects the readings of many loggers and prints them. The three types are one
// design: they differ in their lead byte, their firmware generations, their hardware
// codes, the loggers they keep and their model names.
//
// Numbers in the reader's memory are little-endian; addresses in frames are 24 bits, most
// significant byte first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "devicelib/product/capabilities.h"
#include "devicelib/product/product_family.h"
#include "vmapi_records.h"

namespace type5 {

// ---- frames ----
// A request is the lead byte, the command, its payload and the CRC-16/KERMIT of all the
// bytes before it, most significant byte first; a reply has the same frame.
inline constexpr uint16_t kChecksumKind = 6;
inline constexpr FrameFormat kFrameFormat5{1, 0x15, kChecksumKind};
inline constexpr FrameFormat kFrameFormat9{1, 0x51, kChecksumKind};
inline constexpr FrameFormat kFrameFormat11{1, 0xAB, kChecksumKind};

// Commands (the first byte behind the lead byte) and the comm profile's reply-delay item
// each waits on.
enum Command : uint8_t {
  kVersionCommand = 0x11,   // no payload; reply: the command and 9 payload bytes
  kReadCommand = 0x22,      // address (3), count - 1; reply: the 5 bytes echoed, the data
  kWriteCommand = 0x33,     // address (3), count - 1, the data; reply: the 5 bytes echoed
  kReadDataCommand = 0xDD,  // as kReadCommand, for the data area of newer firmware
};
inline constexpr uint16_t kItemVersion = 10;
inline constexpr uint16_t kItemRead = 6;
inline constexpr uint16_t kItemReadData = 13;
inline constexpr uint16_t kItemWrite = 11;

// A read or write request: the command, three address bytes and the count - 1.
inline constexpr uint32_t kTransferHeader = 5;
// No transfer carries more than this many bytes (the count byte holds count - 1).
inline constexpr uint32_t kLongestTransfer = 256;

// The version reply's payload (behind the command byte).
inline constexpr uint32_t kVersionAddress = kVersionCommand;  // its place among the tagged items
inline constexpr uint32_t kVersionPayload = 9;
inline constexpr uint32_t kVersionReplyBytes = 1 + kVersionPayload;
inline constexpr size_t kVersionMajor = 0;
inline constexpr size_t kVersionMinor = 1;
inline constexpr size_t kVersionSubCode = 2;
inline constexpr size_t kVersionFlags = 3;     // bit 0: EXTENDED_INFO offset 8 bit 0
inline constexpr size_t kVersionBattery = 4;   // 0.05-volt steps
inline constexpr size_t kVersionGroups = 7;    // 16 bits, most significant byte first
inline constexpr double kBatteryStepVolts = 0.05;

// ---- memory map ----
// Block keys: the data area (the main image), the version record (a tagged item), the
// configuration block and the extension block.
inline constexpr int32_t kKeyData = 1;
inline constexpr int32_t kKeyVersion = 2;
inline constexpr int32_t kKeyConfig = 3;
inline constexpr int32_t kKeyExtension = 4;

// The configuration block: 528 bytes, of which the first 202 hold every parameter the
// library reads or writes (only they are read and programmed).
inline constexpr uint32_t kConfigBytes = 528;
inline constexpr uint32_t kConfigUsed = 202;
// The extension block follows it: 1,256 bytes in newer firmware, 1,520 in the large
// extension, none in older firmware. It holds the memory-option byte.
inline constexpr uint32_t kExtensionAddress = kConfigBytes;
inline constexpr uint32_t kExtensionNewer = 1256;
inline constexpr uint32_t kExtensionLarge = 1520;
inline constexpr uint32_t kMemoryOptionAddress = 530;
inline constexpr uint32_t kMemoryOptionAddressEarly = 794;  // firmware majors 0 and 1
// The data area: from address 0 (command 0xDD) in newer firmware, else from 8,736
// (command 0x22). Its addresses are 24 bits: nothing of it lies at 2^24 or beyond.
inline constexpr uint32_t kDataStartNewer = 0;
inline constexpr uint32_t kDataStartOlder = 8736;
inline constexpr uint64_t kAddressSpace = uint64_t{1} << 24;
// The used data length before a configuration read told it.
inline constexpr uint32_t kUnknownLength = 0xFFFFFFFF;

// ---- parameters ----
// Codes 4, 24 and 42 are located by the firmware generation; code 45 names the version
// request in read requests.
enum Param : uint32_t {
  kParamBatteryEmpty = 0,      // tenths of a volt
  kParamText16 = 1,            // the 16-character text
  kParamMinutesOff = 2,        // minutes until the reader turns itself off
  kParamBeeperOff = 3,
  kParamConfigBlock = 4,
  kParamByte12 = 5,
  kParamDateFormat = 6,        // 1 or 2
  kParamDescription = 7,
  kParamCompression = 8,       // printed graph compression value (raw)
  kParamGraphZeroLine = 9,
  kParamTextOrientation = 10,  // option firmware only
  kParamYAxisEach = 11,
  kParamLabelsEach = 12,
  kParamCompressionMode = 13,  // 0 to 3; 1 the length mode; option firmware only
  kParamGraphSummary = 14,
  kParamSpecLines = 15,
  kParamRoundingStep = 16,     // tenths, signed 16 bits
  kParamHardwareMajor = 17,
  kParamHardwareMinor = 18,
  kParamOption19 = 19,         // the settings record's option bit
  kParamListOutOfSpec = 20,
  kParamListSummary = 21,
  kParamTenths9 = 22,
  kParamByte4 = 23,
  kParamMemoryOption = 24,
  kParamBatteryFull = 25,      // tenths of a volt
  kParamMultipleDownloads = 26,
  kParamAssetNumber = 27,
  kParamByte19 = 28,
  kParamUsedLength = 29,       // bytes of the data area holding stored-logger records
  kParamProtected = 30,
  kParamPassword = 31,
  kParamTenths5 = 32,
  kParamOption33 = 33,         // EXTENDED_INFO option flag 0x08
  kParamHardwareCode = 34,
  kParamRangeMode = 35,        // 1 full sensor range, 2 specification range and increments
  kParamCanRearm = 36,
  kParamByte6 = 37,
  kParamOption38 = 38,         // EXTENDED_INFO option flag 0x10
  kParamBatteryMiddle = 39,    // tenths of a volt
  kParamSerial = 40,
  kParamIncrements = 41,
  kParamExtension = 42,
  kParamPrintUnit = 43,        // 1 Celsius, 2 Fahrenheit
  kParamMessageLine = 44,      // the argument is the line, 0 to 3
  kParamVersion = 45,
};
inline constexpr uint32_t kParamCount = 45;  // codes 0 to 44 have a location

// How a parameter's bytes are read (GetParameter's output) and written (SetParameter's
// input; the pointer form for doubles and texts).
enum class ParamForm : uint8_t {
  kBlock,       // not readable or writable as a value
  kTenths,      // double, byte x 0.1; written value x 10, truncated
  kText,        // the field's text and a terminating zero (the caller's buffer is one longer)
  kByteAsU16,   // u16
  kBit,         // u32 0 or 1; nonzero writes the bit
  kByte,        // the raw byte
  kDateFormat,  // u16: 2 when the bit is set, else 1; written from bit 1 of the value
  kU16AsU32,    // u32 from 16 bits
  kField,       // u16 field value; written from the low bits
  kRounding,    // double, signed 16 bits x 0.1; written rounded x 10, at least 20
  kU32,         // u32
  kSerial,      // serial-number text (four bytes)
  kRangeMode,   // u32: 1 << (byte & 31); written as value >> 1
  kUnit,        // u16: 1 when the bit is set, else 2; written: the byte 1 unless 2, else 0
};

// Where a parameter of the configuration block lives: address, byte count, the mask of a
// field within one byte (0xFF: the whole byte), and how its bytes read.
struct ParamRow {
  Param id;
  uint32_t address;
  int32_t length;
  uint8_t mask;
  ParamForm form;
};

inline constexpr ParamRow kParams[] = {
    {kParamBatteryEmpty, 7, 1, 0xFF, ParamForm::kTenths},
    {kParamText16, 82, 16, 0xFF, ParamForm::kText},
    {kParamMinutesOff, 16, 1, 0xFF, ParamForm::kByteAsU16},
    {kParamBeeperOff, 15, 1, 0x08, ParamForm::kBit},
    {kParamConfigBlock, 0, 528, 0xFF, ParamForm::kBlock},
    {kParamByte12, 12, 1, 0xFF, ParamForm::kByte},
    {kParamDateFormat, 17, 1, 0x01, ParamForm::kDateFormat},
    {kParamDescription, 50, 32, 0xFF, ParamForm::kText},
    {kParamCompression, 30, 2, 0xFF, ParamForm::kU16AsU32},
    {kParamGraphZeroLine, 23, 1, 0x80, ParamForm::kBit},
    {kParamTextOrientation, 23, 1, 0x08, ParamForm::kBit},
    {kParamYAxisEach, 23, 1, 0x02, ParamForm::kBit},
    {kParamLabelsEach, 23, 1, 0x04, ParamForm::kBit},
    {kParamCompressionMode, 23, 1, 0x60, ParamForm::kField},
    {kParamGraphSummary, 23, 1, 0x10, ParamForm::kBit},
    {kParamSpecLines, 23, 1, 0x01, ParamForm::kBit},
    {kParamRoundingStep, 32, 2, 0xFF, ParamForm::kRounding},
    {kParamHardwareMajor, 34, 1, 0xFF, ParamForm::kByteAsU16},
    {kParamHardwareMinor, 35, 1, 0xFF, ParamForm::kByteAsU16},
    {kParamOption19, 15, 1, 0x01, ParamForm::kBit},
    {kParamListOutOfSpec, 22, 1, 0x80, ParamForm::kBit},
    {kParamListSummary, 22, 1, 0x10, ParamForm::kBit},
    {kParamTenths9, 9, 1, 0xFF, ParamForm::kTenths},
    {kParamByte4, 4, 1, 0xFF, ParamForm::kByteAsU16},
    {kParamMemoryOption, kMemoryOptionAddress, 1, 0xFF, ParamForm::kByte},  // located by type
    {kParamBatteryFull, 8, 1, 0xFF, ParamForm::kTenths},
    {kParamMultipleDownloads, 15, 1, 0x10, ParamForm::kBit},
    {kParamAssetNumber, 20, 2, 0xFF, ParamForm::kU16AsU32},
    {kParamByte19, 19, 1, 0xFF, ParamForm::kByteAsU16},
    {kParamUsedLength, 198, 4, 0xFF, ParamForm::kU32},
    {kParamProtected, 36, 1, 0x01, ParamForm::kBit},
    {kParamPassword, 38, 12, 0xFF, ParamForm::kText},
    {kParamTenths5, 5, 1, 0xFF, ParamForm::kTenths},
    {kParamOption33, 15, 1, 0x80, ParamForm::kBit},
    {kParamHardwareCode, 14, 1, 0xFF, ParamForm::kByteAsU16},
    {kParamRangeMode, 24, 1, 0xFF, ParamForm::kRangeMode},
    {kParamCanRearm, 15, 1, 0x04, ParamForm::kBit},
    {kParamByte6, 6, 1, 0xFF, ParamForm::kByteAsU16},
    {kParamOption38, 15, 1, 0x02, ParamForm::kBit},
    {kParamBatteryMiddle, 10, 1, 0xFF, ParamForm::kTenths},
    {kParamSerial, 0, 4, 0xFF, ParamForm::kSerial},
    {kParamIncrements, 25, 1, 0xFF, ParamForm::kByteAsU16},
    {kParamExtension, kExtensionAddress, 0, 0xFF, ParamForm::kBlock},  // located by type
    {kParamPrintUnit, 18, 1, 0x01, ParamForm::kUnit},
    {kParamMessageLine, 98, 25, 0xFF, ParamForm::kText},  // line n at 98 + 25 n
};
static_assert(sizeof kParams / sizeof kParams[0] == kParamCount);

constexpr bool ParamIdsFollowTheirRows() {
  for (uint32_t i = 0; i < kParamCount; ++i) {
    if (kParams[i].id != i) return false;
  }
  return true;
}
static_assert(ParamIdsFollowTheirRows(), "a parameter's row sits at its id");

// The printable message lines: four in the configuration, eight in EXTENDED_INFO.
inline constexpr uint32_t kMessageLines = 4;
inline constexpr uint32_t kMessageLineStride = 25;
inline constexpr uint32_t kExtendedMessageLines = 8;

// The longest password the reader keeps.
inline constexpr uint16_t kPasswordLength = 12;

// ---- values and limits of the settings ----
inline constexpr uint16_t kMinutesOffMost = 255;
inline constexpr uint16_t kIncrementsMost = 255;
inline constexpr uint32_t kRangeModes = 3;       // 1 full sensor range, 2 specification range
inline constexpr uint32_t kRangeModeFull = 1;
inline constexpr double kFullRangeStep = 5.0;    // the rounding step written with the full range
inline constexpr int32_t kRoundingStepLeast = 20;  // tenths
// Compression: the ratio mode keeps the value, the length mode scales it.
inline constexpr uint16_t kCompressionModeLength = 1;
inline constexpr double kLengthFactorOut = 0.3799999952316284;  // 0.38 in 24 significant bits
inline constexpr double kLengthFactorIn = 2.6315789803903855;
inline constexpr uint16_t kRatioLeast = 1;
inline constexpr uint16_t kRatioMost = 600;
inline constexpr uint16_t kLengthLeast = 3;
inline constexpr uint16_t kLengthMost = 24903;
inline constexpr uint32_t kRawCompressionMost = 65535;

// ---- the reader's extended information (EXTENDED_INFO with its body, 1,178 bytes) ----
inline constexpr uint32_t kExtendedInfoBytes = EXTENDED_INFO_TYPE5_SIZE;
static_assert(EXTENDED_INFO_TYPE9_SIZE == kExtendedInfoBytes && EXTENDED_INFO_TYPE11_SIZE == kExtendedInfoBytes);
inline constexpr uint32_t kText16Length = 16;
inline constexpr uint32_t kMessageLineLength = 25;
inline constexpr uint32_t kDescriptionLength = 32;

#pragma pack(push, 1)
struct MessageLine {
  uint16_t longest;
  uint16_t longest2;
  char text[128];
};
struct ExtendedInfo {
  uint32_t size;              // kExtendedInfoBytes
  uint32_t productType;
  uint16_t formats;           // kFormat* bits
  uint16_t options;           // kOption* bits
  uint16_t optionsOffered;
  uint16_t minutesOff;
  uint16_t minutesOffMost;
  uint32_t compression;
  uint16_t ratioLeast;
  uint16_t ratioMost;
  uint16_t lengthLeast;
  uint16_t lengthMost;
  uint16_t print;             // kPrint* bits
  uint16_t printOffered;
  uint16_t list;              // kList* bits
  uint16_t listOffered;
  uint32_t rangeMode;         // 1 full sensor range, 2 specification range and increments
  uint32_t rangeModesOffered;
  uint16_t increments;
  uint16_t incrementsMost;
  uint16_t printUnit;         // 1 Celsius, 2 Fahrenheit
  uint8_t reserved[16];
  double roundingStep;
  double batteryVolts;
  uint16_t text16Longest;
  uint16_t text16Longest2;
  char text16[32];
  uint16_t lineCount;
  MessageLine lines[kExtendedMessageLines];
};
#pragma pack(pop)
static_assert(sizeof(ExtendedInfo) == kExtendedInfoBytes);
static_assert(offsetof(ExtendedInfo, options) == 10 && offsetof(ExtendedInfo, compression) == 18 &&
              offsetof(ExtendedInfo, print) == 30 && offsetof(ExtendedInfo, rangeMode) == 38 &&
              offsetof(ExtendedInfo, printUnit) == 50 && offsetof(ExtendedInfo, roundingStep) == 68 &&
              offsetof(ExtendedInfo, batteryVolts) == EXTENDED_INFO_TYPE5_BATTERY_OFFSET && offsetof(ExtendedInfo, text16) == 88 &&
              offsetof(ExtendedInfo, lineCount) == 120 && offsetof(ExtendedInfo, lines) == 122);

// Bits of the formats word: the version reply's flag, the date format (1 or 2, two bits)
// and the date formats offered (two bits).
inline constexpr uint16_t kFormatVersionFlag = 0x0001;
inline constexpr int kFormatDateShift = 2;
inline constexpr uint16_t kFormatDateMask = 0x000C;
inline constexpr uint16_t kFormatsOffered = 0x0030;
// Option flags A.
inline constexpr uint16_t kOptionBeeperOn = 0x01;
inline constexpr uint16_t kOptionCanRearm = 0x02;
inline constexpr uint16_t kOptionMultipleDownloads = 0x04;
inline constexpr uint16_t kOption33 = 0x08;
inline constexpr uint16_t kOption38 = 0x10;
// Print flags B.
inline constexpr uint16_t kPrintZeroLine = 0x01;
inline constexpr uint16_t kPrintYAxisEach = 0x02;
inline constexpr uint16_t kPrintRatioMode = 0x04;
inline constexpr uint16_t kPrintSummary = 0x08;
inline constexpr uint16_t kPrintLabelsEach = 0x10;
inline constexpr uint16_t kPrintSpecLines = 0x20;
inline constexpr uint16_t kPrintLengthMode = 0x40;
inline constexpr uint16_t kPrintTextOrientation = 0x80;
inline constexpr uint16_t kPrintOfferedPlain = 0x3B;
inline constexpr uint16_t kPrintOfferedOption = 0xFF;
// List flags C.
inline constexpr uint16_t kListSummary = 0x01;
inline constexpr uint16_t kListOutOfSpec = 0x02;

// Bits of the API records as the readers use them: the general record's battery-OK flag,
// the two flags the defaults set and the caller's "program the asset number" flag.
inline constexpr uint16_t kGeneralBatteryOk = 0x0001;
inline constexpr uint16_t kGeneralDefaults = 0x0600;
inline constexpr uint16_t kGeneralWriteAsset = 0x2000;
inline constexpr uint32_t kGeneralValue = 2;
inline constexpr uint16_t kBatteryOkPercent = 25;
// The display record's option bit (parameter 19).
inline constexpr uint16_t kDisplayOption19 = 0x0001;

// ---- the extended-information list of sensor types (kind 1) ----
inline constexpr uint32_t kSensorListKind = 1;
inline constexpr uint8_t kSensorEntryFlags = 0x03;

// ---- stored loggers ----
// A record of the data area: the class byte, the record length (3 bytes, the whole record),
// the logger's identity reply payload, its configuration block, its readings (and for a
// type-1 logger its configuration segment), then the record's CRC-16/KERMIT.
inline constexpr uint32_t kRecordHeader = 4;
inline constexpr uint32_t kRecordIdentity = 12;
inline constexpr uint32_t kRecordCrc = 2;
// Class 9 (loggers of types 12 to 14): 7 identity bytes, 5 status bytes, 64 configuration
// bytes, the readings from offset 80.
inline constexpr uint32_t kClass9Identity = 7;
inline constexpr uint32_t kClass9Status = 5;
inline constexpr uint32_t kClass9Config = 64;
inline constexpr uint32_t kClass9Readings = kRecordHeader + kClass9Identity + kClass9Status + kClass9Config;
// A type-11 reader's records of classes 7 and 8 hold at least this much beyond the
// configuration block.
inline constexpr uint32_t kType11RecordReserve = 32;

// The classes of stored logger.
inline constexpr uint8_t kClassA5 = 1;       // type 1 in a type-5 reader, type 4 in a type 9
inline constexpr uint8_t kClassType4 = 7;
inline constexpr uint8_t kClassType3 = 8;
inline constexpr uint8_t kClassType14 = 9;

// ---- per-type answers ----
// The firmware generations: with major T of the type, newer firmware is M >= T or m >= 2,
// the large extension M >= T, option firmware M >= T or m >= 1.
struct TypeRow {
  uint32_t productType;
  uint16_t generationMajor;
  uint16_t hardwareCodeMost;  // the hardware codes 1 to this
  uint32_t sensorTypes;       // entries of the sensor-type list
  bool caseSensitive;         // passwords compare case-sensitively
  // A stored logger's readings are converted only for a data-group read (else always).
  bool readingsOnGroupRead;
  // A record of a logger with its own blocks holds at least this much beyond its
  // configuration block.
  uint32_t recordReserve;
};
inline constexpr TypeRow kType5Row{5, 3, 4, 12, true, false, 0};
inline constexpr TypeRow kType9Row{9, 2, 2, 1, false, false, 0};
inline constexpr TypeRow kType11Row{11, 2, 2, 1, false, true, kType11RecordReserve};

// Codes only the readers answer.
enum ReaderCapability : uint32_t {
  kCapDataStart = 42,          // u32: where the data area begins
  kCapConfigUsed = 43,         // u32 202
  kCapDataCommand = 44,        // yes/no: the data area is read with 0xDD (newer firmware)
  kCapOptionFirmware = 45,     // yes/no: compression value and mode, text orientation
  kCapListOutOfSpec = 46,      // yes/no: the list of out-of-specification readings
  kCapMinutesOffMost = 47,     // u16 255
  kCapIncrementsMost = 48,     // u16 255
  kCapReader49 = 49,           // u32 256
  kCapMemoryOption = 50,       // yes/no: the memory-option byte is present (newer firmware)
  kCapMultipleDownloads = 51,  // yes/no
  kCapRangeModes = 52,         // u32 3
  kCapReader53 = 53,           // yes/no
  kCapSensorTypes = 54,        // u32: entries of the sensor-type list
};

// The one password covers these access levels.
inline constexpr uint16_t kPasswordLevels = 0x1107;

inline constexpr CapabilityRow kCapabilities[] = {
    CapU16(kCapPasswordMaxLength, kPasswordLength),
    CapU16(kCapPasswordIndex, 0),
    CapYes(kCapPasswordFlag0),
    CapU16(kCapPasswordLevels, kPasswordLevels),
    CapU32(static_cast<Capability>(kCapConfigUsed), kConfigUsed),
    CapU16(static_cast<Capability>(kCapMinutesOffMost), kMinutesOffMost),
    CapU16(static_cast<Capability>(kCapIncrementsMost), kIncrementsMost),
    CapU32(static_cast<Capability>(kCapReader49), 256),
    CapYes(static_cast<Capability>(kCapMultipleDownloads)),
    CapU32(static_cast<Capability>(kCapRangeModes), kRangeModes),
};

// The model names: a code, the reader suffix and, for a memory option other than 0 and 2,
// the memory suffix.
inline constexpr char kReaderSuffix[] = "-QV";
inline constexpr char kMemorySuffix[] = "-XBK";

}  // namespace type5
