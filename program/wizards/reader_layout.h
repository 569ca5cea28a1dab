// Where the reader and base-station configuration pages find their fields: offsets from
// the start of the extended record of readers (types 5, 9 and 11) and of the base station
// (type 15) and of the station's settings record. Numbers are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

class CConfigRecords;
class CLogger;

namespace readerlayout {

// Readers' extended record.
inline constexpr size_t kDateWord = 8;          // u16: bits 2-3 the date format, 4-5 those offered
inline constexpr size_t kOptions = 10;          // u8: kBeeper, kRearm, kMultiple
inline constexpr size_t kOptionsOffered = 12;   // u16
inline constexpr size_t kTurnOff = 14;          // u16 minutes
inline constexpr size_t kTurnOffMost = 16;      // u16
inline constexpr size_t kCompression = 18;      // u32: a ratio n : 1, or a length in mm
inline constexpr size_t kRatioLeast = 22;       // u16, then the largest at 24
inline constexpr size_t kRatioMost = 24;
inline constexpr size_t kLengthLeast = 26;      // u16, then the largest at 28
inline constexpr size_t kLengthMost = 28;
inline constexpr size_t kGraphFlags = 30;       // u16
inline constexpr size_t kGraphOffered = 32;     // u16
inline constexpr size_t kListFlags = 34;        // u16
inline constexpr size_t kListOffered = 36;      // u16
inline constexpr size_t kRange = 38;            // u32: kRangeFull, kRangeSpec
inline constexpr size_t kRangeOffered = 42;     // u32
inline constexpr size_t kIncrements = 46;       // u16
inline constexpr size_t kIncrementsMost = 48;   // u16
inline constexpr size_t kUnit = 50;             // u16: 1 Celsius, 2 Fahrenheit
inline constexpr size_t kTemperatures[2] = {52, 60};  // f64 in that unit
inline constexpr size_t kRounding = 68;         // f64
inline constexpr size_t kAssetLimits = 84;      // u16 long, u16 short
inline constexpr size_t kAsset = 88;            // text
inline constexpr size_t kAssetField = 32;     // the line count follows at 120
inline constexpr size_t kLineLimits = 122;      // + 132 n: u16 long, u16 short
inline constexpr size_t kLineText = 126;        // + 132 n
inline constexpr size_t kLineStride = 132;
inline constexpr size_t kLineField = 128;
inline constexpr int kLines = 4;

inline constexpr uint8_t kBeeper = 0x01;
inline constexpr uint8_t kRearm = 0x02;
inline constexpr uint8_t kMultiple = 0x04;
inline constexpr uint16_t kDateShift = 2;
inline constexpr uint16_t kDateMask = 0x000C;
inline constexpr uint16_t kDateOffered1 = 0x0010;
inline constexpr uint16_t kDateOffered2 = 0x0020;
inline constexpr uint16_t kGraphReference = 0x01;
inline constexpr uint16_t kGraphYAxis = 0x02;
inline constexpr uint16_t kGraphRatio = 0x04;
inline constexpr uint16_t kGraphLogCycle = 0x08;
inline constexpr uint16_t kGraphLabels = 0x10;
inline constexpr uint16_t kGraphSpecLines = 0x20;
inline constexpr uint16_t kGraphLength = 0x40;
inline constexpr uint16_t kGraphLandscape = 0x80;
inline constexpr uint16_t kListLogCycle = 0x01;
inline constexpr uint16_t kListOutOfSpec = 0x02;
inline constexpr uint32_t kRangeFull = 1;
inline constexpr uint32_t kRangeSpec = 2;

// The information record: bit 7 of the status flags selects the long limits.
inline constexpr uint16_t kLongDescriptions = 0x0080;
inline constexpr uint16_t kDeleteBlocks = 0x2000;

// The base station's extended record.
inline constexpr size_t kStationFlags = 8;      // u32
inline constexpr size_t kStationOffered = 12;   // u32
inline constexpr size_t kStationUnit = 20;      // u16
inline constexpr uint32_t kFourDigitYear = 0x01;
inline constexpr uint32_t kClock24 = 0x02;
inline constexpr uint32_t kSeconds = 0x04;
inline constexpr uint32_t kMonthFirst = 0x08;
inline constexpr uint32_t kRechargeable = 0x20;
inline constexpr uint32_t kDisplayBits = 0x2F;
// The station's settings record (offsets from its start).
inline constexpr size_t kUnitsOffered = 8;      // u16: bit 0 Celsius, bit 1 Fahrenheit
inline constexpr size_t kUnitShown = 10;        // u16
inline constexpr size_t kAutoOffAt = 12;        // f64 minutes as read
inline constexpr size_t kBacklightAt = 20;      // f64 seconds
inline constexpr size_t kContrastAt = 28;       // f64
inline constexpr size_t kAutoOffBounds[2] = {36, 60};
inline constexpr size_t kBacklightBounds[2] = {44, 68};
inline constexpr size_t kContrastBounds[2] = {52, 76};
inline constexpr size_t kAutoOffFactor = 84;
inline constexpr size_t kBacklightStep = 92;

}  // namespace readerlayout

// The text limit that applies to a device: the long one when its status flags say it has
// long descriptions, else the short one.
uint16_t ApplyingLimit(const CLogger& device, uint16_t longLimit, uint16_t shortLimit);

// A text field of a reader's extended record: where its text and its two limits lie, and
// the field's size.
struct TextField {
  size_t text;
  size_t limits;
  size_t field;
};
TextField AssetField();
TextField LineField(int n);
// What a reader keeps of a text field: the limit that applies to it.
uint16_t FieldLimit(const CConfigRecords& records, const TextField& field);

// Whether a device deletes the data blocks it holds when asked to, and holds some: only
// the devices that delete their stored loggers (the readers of types 5, 9 and 11 would
// take the request as an order to write their asset number).
bool OffersDataBlockDeletion(const CLogger& device);
// Asks the upload to delete the device's data blocks.
void RequestDataBlockDeletion(CConfigRecords& records);
