// The questions the library asks a product model (CProductModel::GetCapability): what a
// product type offers, its limits and the constants of its memory. A model answers true
// or false and, for a valued question, writes the value to the caller's out pointer when
// there is one; the comment says the value's width. A question asked without a place for
// the value (out null) gets the same answer.
//
// A product type states its answers as a table of CapabilityRow (one row per question it
// answers with a fixed value) and writes code only for the few answers it computes; the
// common layer and the version layer answer the rest in the same way (product_model.cpp,
// product_model_base.cpp). Codes above kCapOverwriteWhenFull mean something to one product
// type only; such a type names them in its own header.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "devicelib/base/byte_order.h"

enum Capability : uint32_t {
  kCapRevisionLetter = 1,          // char: the firmware's revision letter, 0 for none
  kCapSubCode = 2,                 // u16: the firmware's sub code
  kCapMajorVersion = 3,            // u16
  kCapMinorVersion = 4,            // u16
  kCapStartModes = 5,              // u16: the start modes the logger offers (a bit each)
  kCapChannelAlarms = 6,           // yes/no: the channels have alarm limits
  kCapLoggingOption0 = 7,          // yes/no: the first logging option (option bit 0)
  kCapChannelKinds = 8,            // u16: the channel kinds the logger's channels can be
  kCapResolution = 9,              // u16: bits of a raw reading code
  kCapHumidityResolution = 10,     // u16: bits of a humidity code (types with humidity pages)
  kCapOverwriteSetting = 11,       // yes/no: the configuration holds an overwrite-when-full bit
  kCapSecondaryMajor = 12,         // u16: the secondary version's major
  kCapSecondaryMinor = 13,         // u16: the secondary version's minor
  kCapSerialRequired = 14,         // yes/no: an empty serial text means damaged memory
  kCapHumidityPages = 15,          // u16: humidity calibration pages; no: no humidity channel
  kCapDisplayUnits = 16,           // yes/no: the display shows the channel's unit
  kCapDisplayChannelOption = 17,   // yes/no: the display offers the first channel option
  kCapWholeByteChannels = 18,      // yes/no: a channel's bits in a sample round up to bytes
  kCapMarkerMask = 19,             // u16: the bits of a raw code that mark a reading
  kCapReadingAreaAddress = 20,     // u32: the memory address where the readings begin
  kCapRingStart = 21,              // u32: where the reading ring continues after its end
  kCapAlarmCount2Max = 22,         // u16: the largest second alarm count
  kCapAlarmCount1Max = 23,         // u16: the largest first alarm count
  kCapLongestInterval = 24,        // u32: the longest sampling interval, seconds
  kCapReadingMemorySize = 25,      // u32: the size of the reading memory
  kCapPasswordMaxLength = 26,      // u16: the longest password
  kCapCounterValueMax = 27,        // u32: the largest counter value of a channel record
  kCapCounterValue2Max = 28,       // u32: the largest second counter value
  kCapShortestInterval = 29,       // u32: the shortest sampling interval (its step), seconds
  kCapPasswordIndex = 30,          // u16: the password the logger's own password calls address
  kCapPasswordFlag0 = 31,          // yes/no: bit 0 of the password description's flags
  kCapPasswordCaseSensitive = 32,  // yes/no: passwords are compared case-sensitively
  kCapPasswordCount = 33,          // u16: the number of device passwords
  kCapPasswordLevels = 34,         // u16: the levels of a password (asked with its index)
  kCapPasswordProtectable = 35,    // u16 in/out: the levels a password (its index in) covers
  kCapCounterChannel = 36,         // yes/no (u16 1): the logger has a counter channel
  kCapClockReference = 37,         // SYSTEMTIME: when the logger's clock was last read
  kCapChannelCount = 38,           // u16: the number of sensor channels
  kCapReverseSamples = 39,         // yes/no: a sample's channels are laid out from its end
  kCapDropReplyChecksum = 40,      // yes/no: replies end in a checksum the payload leaves out
  kCapOverwriteWhenFull = 41,      // yes/no: the memory can overwrite its oldest readings
};

// The width of a fixed answer's value.
enum class CapabilityValue : uint8_t {
  kNone,  // a yes/no answer: nothing is written
  kU16,
  kU32,
  kDouble,
};

// One fixed answer: the question, the value written to out and the answer given.
struct CapabilityRow {
  uint32_t code;
  CapabilityValue value;
  uint32_t data;
  bool answer;
  double real = 0.0;  // the value of a kDouble answer
};

constexpr CapabilityRow CapYes(Capability code) {
  return {code, CapabilityValue::kNone, 0, true};
}
constexpr CapabilityRow CapNo(Capability code) {
  return {code, CapabilityValue::kNone, 0, false};
}
// A value answered true, or (answer false) a value written with a "no".
constexpr CapabilityRow CapU16(Capability code, uint16_t value, bool answer = true) {
  return {code, CapabilityValue::kU16, value, answer};
}
constexpr CapabilityRow CapU32(Capability code, uint32_t value, bool answer = true) {
  return {code, CapabilityValue::kU32, value, answer};
}
constexpr CapabilityRow CapDouble(Capability code, double value) {
  return {code, CapabilityValue::kDouble, 0, true, value};
}

// The answer of the table's row for code, its value written to out when out is not null;
// no answer (std::nullopt, out untouched) when the table has no row for the code.
std::optional<bool> AnswerCapability(std::span<const CapabilityRow> rows, uint32_t code,
                                     void* out);

// The answer to kCapPasswordProtectable of a device whose one password (index 0, read
// from out) covers levels: the levels written back to out; any other index false; out
// null true.
bool AnswerOnePassword(void* out, uint16_t levels);

// Writes a computed value to a capability's out pointer when there is one; true.
template <typename T>
bool PutCapability(void* out, const T& value) {
  if (out != nullptr) StoreNative(out, value);
  return true;
}
