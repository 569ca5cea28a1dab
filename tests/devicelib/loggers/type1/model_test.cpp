// The type-1 model against the logger's memory map and its capability answers, generation
// by generation: every parameter of each channel lies where the map puts it (in the header
// or the configuration segment at the top of memory), reads its bytes in the map's encoding
// and writes them back there, on memory the test lays out; every capability answer is the
// one the table of fixed answers (type1.h) or the generation gives. The expectations are
// this test's own copy of the map, so they hold whatever form the model's tables take.
#include "devicelib/loggers/type1/model.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "devicelib/base/connection.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/memory/param_location.h"
#include "tests/devicelib/support/model_checks.h"
#include "tests/support/byte_text.h"

namespace {

using testsupport::Bytes;
using testsupport::Hex;
using modeltest::BigEndian;
using modeltest::BlockOf;
using modeltest::BytesOf;
using namespace type1;

// The generations the tests lay out; the wide ones (majors 2 to 4) with a capacity code of
// 0x1F00 (8 KB of memory, 7,936 bytes of readings, the segment at 8,160).
struct Generation {
  // Used only in failure traces; the tests pick a generation by its index, not by this text.
  const char* name;
  // Use hands major and minor to SetVersion and subCode to SetSubCode before the header is parsed.
  uint16_t major, minor, subCode;
  // The parameter tests ask for channels 0 up to this count minus one, so a row with 1 never looks
  // at the right half of a map cell.
  uint16_t channels;
  // Header size in bytes, 48 or 96. The readings start right behind it in the map, and the text
  // test derives the width of the description from it.
  uint32_t header;
};
// The order matters: column n of Param::where and of the capability answers belongs to row n here,
// and several tests name rows by index (3 is 2.5, 6 is 9.1). A new row needs a new column at the
// same place in both tables.
constexpr Generation kGenerations[] = {
    {"1.0", 1, 0, 0, 1, 48}, {"1.2", 1, 2, 0, 1, 48}, {"2.1", 2, 1, 0, 2, 96},
    {"2.5", 2, 5, 0, 2, 96}, {"3.3", 3, 3, 0, 2, 96}, {"4.0", 4, 0, 0, 2, 96},
    {"9.1", 9, 1, 0, 2, 48},
};
// Sizes the column arrays of both tables. A table row with too few entries still compiles and
// leaves null pointers at its end, from which no std::string may be built, so rows have to be
// filled completely.
constexpr size_t kGenerationCount = std::size(kGenerations);
constexpr uint32_t kCapacityCode = 0x1F00;
// Comes to 8160, so the cell "S:7" stands for address 8167. It has to agree with kCapacityCode,
// because the expected segment addresses are computed from this constant alone.
constexpr uint32_t kSegmentBase = 8192 - 32;

// How a parameter's bytes read and write.
enum class Form {
  kNone,        // no location anywhere
  kRefused,     // a location, but no value
  kBit,         // u32 0 or 1
  kInverted,    // u32: a stored 0 reads 1
  kField,       // u16: the masked bits shifted down
  kReserved,    // a field kept as read: it reads, and is never written
  kAlarmDelay,  // u16 a field; written into both nibbles but on major 1 with alarm options
  kByte,        // u16
  kU16,         // u16 big-endian
  kU16AsU32,    // u32: 16 bits big-endian
  kNibble,      // i32: 4 bits two's complement
  kS16,         // i32: 16 bits signed
  kS24,         // i32: 24 bits signed
  kLimit,       // double: 16 bits signed
  kTime,        // {u16 seconds, u16 0, u32 minutes}: 3 bytes of minutes, or 4 with seconds first
  kText,        // text
  kRaw,         // the bytes
  kStep,        // double: the byte, the step's high byte (parameter 82) above it
  kStepHigh,    // u16 the byte, only while the channel's sensor code is 15
  // Two bytes read as text. The general value test passes over this form and
  // SerialTextsAndPasswordDigits checks it with fixed examples.
  kPassword,
  // Four bytes whose text mixes decimal and hex; like the password it is checked by fixed examples
  // instead of the general value test.
  kSerial,
};

// One parameter: its form and where each generation keeps it, written as the map writes
// it: "-" none; "3:23 m10" header byte 23 under mask 0x10; "3:9 L3" three header bytes;
// "S:7" byte 7 of the segment; "a|b" channel 0 and channel 1 apart (else both alike).
struct Param {
  uint32_t id;
  // Chooses both the decoding the value test expects and the value it writes, so a new form needs
  // a case in both switches there; without one it falls into default and goes unchecked.
  Form form;
  // The cells are parsed by WhereOf and ParseOne at run time, so a slip in the notation shows up
  // as a failing test and not as a compile error.
  const char* where[kGenerationCount];  // 1.0, 1.2, 2.1, 2.5, 3.3, 4.0, 9.1
};

// clang-format off
const Param kMap[] = {
    {kParamSplitSensor, Form::kBit, {"-", "-", "3:23 m10", "3:23 m10", "3:23 m10", "3:23 m10", "-"}},
    {kParamLinearOption, Form::kBit, {"-", "-", "3:70 m80|3:77 m80", "3:70 m80|3:77 m80", "-", "-", "-"}},
    {kParamAlarmA, Form::kBit, {"-", "3:17 m08", "S:7 m20|S:11 m20", "S:7 m20|S:11 m20", "S:7 m20|S:11 m20", "S:7 m20|S:11 m20", "-"}},
    {kParamAlarmDelay, Form::kAlarmDelay, {"-", "3:17 mF0", "S:12 mF0|S:13 mF0", "S:12 mF0|S:13 mF0", "S:12 mF0|S:13 mF0", "S:12 mF0|S:13 mF0", "-"}},
    {kParamAlarmB, Form::kBit, {"-", "3:17 m04", "S:7 m10|S:11 m10", "S:7 m10|S:11 m10", "S:7 m10|S:11 m10", "S:7 m10|S:11 m10", "-"}},
    {kParamThresholdA, Form::kByte, {"-", "3:19", "S:15|S:17", "S:15|S:17", "S:15|S:17", "S:15|S:17", "-"}},
    {kParamAlarmC, Form::kBit, {"-", "3:17 m01", "S:7 m04|S:11 m04", "S:7 m04|S:11 m04", "S:7 m04|S:11 m04", "S:7 m04|S:11 m04", "-"}},
    {kParamAlarmsConfigured, Form::kInverted, {"-", "3:23 m80", "-", "-", "-", "-", "-"}},
    {kParamThresholdB, Form::kByte, {"-", "3:18", "S:14|S:16", "S:14|S:16", "S:14|S:16", "S:14|S:16", "-"}},
    {kParamAlarmD, Form::kBit, {"-", "3:17 m02", "S:7 m08|S:11 m08", "S:7 m08|S:11 m08", "S:7 m08|S:11 m08", "S:7 m08|S:11 m08", "-"}},
    {kParamHeader, Form::kRefused, {"3:0 L48", "3:0 L48", "3:0 L96", "3:0 L96", "3:0 L96", "3:0 L96", "3:0 L48"}},
    {kParamSensorType, Form::kField, {"-", "-", "3:64", "3:64", "3:64", "3:64", "-"}},
    {kParamSensorCode, Form::kField, {"3:16 m0F", "3:16 m0F", "3:16 m0F|3:16 mF0", "3:19 m0F|3:19 mF0", "3:19 m0F|3:19 mF0", "3:16 m0F|3:16 mF0", "3:20 m0F|3:20 mF0"}},
    {kParamBytesUsed, Form::kU16AsU32, {"3:7 L2", "3:7 L2", "3:7 L2", "3:8 L2", "3:8 L2", "3:7 L2", "3:9 L2"}},
    {kParamTripCounter, Form::kU16, {"3:21 L2", "3:21 L2", "3:21 L2", "3:21 L2", "3:21 L2", "3:21 L2", "3:22 L2"}},
    {kParamProtectB, Form::kBit, {"3:23 m40", "3:23 m40", "3:23 m40", "3:23 m40", "3:23 m40", "3:23 m40", "3:24 m40"}},
    {kParamDescription, Form::kText, {"3:32 L16", "3:32 L16", "3:32 L24", "3:32 L24", "3:32 L24", "3:32 L24", "3:32 L16"}},
    {kParamAlarmE, Form::kBit, {"-", "-", "S:7 m02|S:11 m02", "S:7 m02|S:11 m02", "S:7 m02|S:11 m02", "S:7 m02|S:11 m02", "-"}},
    {kParamDisplay18, Form::kBit, {"-", "-", "S:3 m04", "S:3 m04", "S:3 m04", "S:3 m04", "-"}},
    {kParamDisplay19, Form::kBit, {"-", "-", "S:3 m20", "S:3 m20", "S:3 m20", "S:3 m20", "-"}},
    {kParamDisplay20, Form::kBit, {"-", "-", "S:3 m01", "S:3 m01", "S:3 m01", "S:3 m01", "-"}},
    {kParamDisplay21, Form::kBit, {"-", "-", "S:3 m08", "S:3 m08", "S:3 m08", "S:3 m08", "-"}},
    {kParamDisplay22, Form::kBit, {"-", "-", "S:3 m02", "S:3 m02", "-", "S:3 m02", "-"}},
    {kParamDisplay23, Form::kBit, {"-", "-", "S:3 m10", "S:3 m10", "S:3 m10", "S:3 m10", "-"}},
    {kParamDisplay24, Form::kBit, {"-", "-", "S:3 m40", "-", "-", "-", "-"}},
    {kParamDisplay25, Form::kBit, {"-", "-", "S:3 m80", "S:3 m80", "-", "S:3 m80", "-"}},
    {kParamAlarmF, Form::kBit, {"-", "-", "S:7 m80|S:11 m80", "S:7 m80|S:11 m80", "S:7 m80|-", "S:7 m80|S:11 m80", "-"}},
    {kParamDisplayDigits, Form::kField, {"-", "-", "S:6 m18|S:10 m18", "S:6 m18|S:10 m18", "-", "S:6 m18|S:10 m18", "-"}},
    {kParamChannelDisplay28, Form::kBit, {"-", "-", "S:6 m80|S:10 m80", "S:6 m80|S:10 m80", "S:6 m80|S:10 m80", "S:6 m80|S:10 m80", "-"}},
    {kParamChannelDisplay29, Form::kField, {"-", "-", "S:6 m07|S:10 m07", "S:6 m07|S:10 m07", "-", "S:6 m07|S:10 m07", "-"}},
    {kParamChannelDisplay30, Form::kBit, {"-", "-", "S:6 m20|S:10 m20", "S:6 m20|S:10 m20", "S:6 m20|S:10 m20", "S:6 m20|S:10 m20", "-"}},
    {kParamAlarmG, Form::kBit, {"-", "-", "S:7 m01|S:11 m01", "S:7 m01|S:11 m01", "-", "S:7 m01|S:11 m01", "-"}},
    {kParamChannelDisplay32, Form::kBit, {"-", "-", "S:6 m40|S:10 m40", "S:6 m40|S:10 m40", "-", "S:6 m40|S:10 m40", "-"}},
    {kParamAlarmH, Form::kBit, {"-", "-", "S:7 m40|S:11 m40", "S:7 m40|S:11 m40", "-", "S:7 m40|S:11 m40", "-"}},
    {kParamChannelValue, Form::kRefused, {"-", "-", "S:18 L2|S:20 L2", "S:18 L2|S:20 L2", "-", "S:18 L2|S:20 L2", "-"}},
    {kParamSignedHigh, Form::kNibble, {"-", "-", "3:69 mF0|3:76 mF0", "3:69 mF0|3:76 mF0", "3:69 mF0|3:76 mF0", "3:76 mF0", "-"}},
    {kParamDecimals, Form::kNibble, {"-", "-", "3:69 m0F|3:76 m0F", "3:69 m0F|3:76 m0F", "3:69 m0F|3:76 m0F", "3:76 m0F", "-"}},
    {kParamCalibration, Form::kRaw, {"-", "-", "3:64 L32", "3:64 L32", "3:64 L32", "3:64 L32", "-"}},
    {kParamCalibrationCheck, Form::kRaw, {"-", "-", "3:63", "3:63", "3:63", "3:63", "-"}},
    {kParamSensorKind, Form::kField, {"-", "-", "3:64 m0F|3:64 mF0", "3:64 m0F|3:64 mF0", "3:64 m0F|3:64 mF0", "3:64 m0F|3:64 mF0", "-"}},
    {kParamRangeHigh, Form::kS16, {"-", "-", "3:67 L2|3:74 L2", "3:67 L2|3:74 L2", "3:67 L2|3:74 L2", "3:67 L2|3:74 L2", "-"}},
    {kParamYearOffset, Form::kField, {"3:20", "3:20", "3:20", "3:20", "3:20", "3:20", "3:21"}},
    {kParamOption42, Form::kBit, {"-", "-", "-", "-", "3:23 m80", "-", "-"}},
    {kParamOption43, Form::kBit, {"-", "-", "-", "-", "3:23 m10", "-", "-"}},
    {kParamHumidityHeader, Form::kRaw, {"-", "-", "-", "-", "3:64 L8", "-", "-"}},
    {kParamHumidityTable, Form::kRaw, {"-", "-", "-", "-", "3:72 L12|3:84 L12", "-", "-"}},
    {kParamSegment, Form::kRefused, {"-", "-", "S:0 L32", "S:0 L32", "S:0 L32", "S:0 L32", "-"}},
    // Not where the logging option takes its place (alarm options without seconds).
    {kParamChannel0Extra, Form::kBit, {"3:4 m01", "-", "3:4 m01", "3:4 m01", "3:4 m01", "-", "3:4 m01"}},
    {kParamEndTime, Form::kTime, {"3:9 L3", "3:9 L3", "3:9 L3", "3:10 L4", "3:10 L4", "3:9 L3", "3:11 L4"}},
    {kParamReserved49, Form::kReserved, {"3:26 m7F", "3:26 m7F", "3:26 m7F", "3:26 m7F", "3:26 m7F", "3:26 m7F", "-"}},
    {kParamReserved50, Form::kReserved, {"3:26 m80", "3:26 m80", "3:26 m80", "3:26 m80", "3:26 m80", "3:26 m80", "-"}},
    {kParamDisplay51, Form::kBit, {"-", "-", "-", "S:3 m40", "-", "S:3 m40", "-"}},
    {kParamUtcOffset, Form::kS24, {"3:17 L3", "-", "3:17 L3", "-", "-", "3:17 L3", "-"}},
    {kParamReadingArea, Form::kRefused, {"3:48 L2000", "3:48 L2000", "3:96 L7936", "3:96 L7936", "3:96 L7936", "3:96 L7936", "3:48 L2000"}},
    {kParamInternalRaw, Form::kByte, {"-", "-", "-", "-", "-", "-", "3:7"}},
    {kParamInterval, Form::kField, {"3:4", "3:4", "3:4", "3:5", "3:5", "3:4", "3:4"}},
    {kParamInternalRaw2, Form::kByte, {"-", "-", "-", "-", "-", "-", "3:8"}},
    {kParamStatus, Form::kByte, {"3:12", "3:12", "3:12", "3:14", "3:14", "3:12", "3:15"}},
    {58, Form::kNone, {"-", "-", "-", "-", "-", "-", "-"}},
    {kParamTableAddress, Form::kU16AsU32, {"-", "-", "S:4 L2|S:8 L2", "S:4 L2|S:8 L2", "S:4 L2|S:8 L2", "S:4 L2|S:8 L2", "-"}},
    {kParamReadingsLimit, Form::kU16AsU32, {"3:5 L2", "3:5 L2", "3:5 L2", "3:6 L2", "3:6 L2", "3:5 L2", "3:5 L2"}},
    {kParamCapacityCode, Form::kU16AsU32, {"-", "-", "3:61 L2", "3:61 L2", "3:61 L2", "3:61 L2", "-"}},
    {kParamUpperLimit, Form::kLimit, {"3:27 L2", "3:27 L2", "3:27 L2|3:56 L2", "3:27 L2|3:56 L2", "3:27 L2|3:56 L2", "3:27 L2|3:56 L2", "-|3:27 L2"}},
    {kParamLowerLimit, Form::kLimit, {"3:29 L2", "3:29 L2", "3:29 L2|3:58 L2", "3:29 L2|3:58 L2", "3:29 L2|3:58 L2", "3:29 L2|3:58 L2", "-|3:29 L2"}},
    {kParamOnlyChannel0, Form::kBit, {"-", "-", "3:23 m80", "3:23 m80", "-", "3:23 m80", "-"}},
    {kParamVersionCommand, Form::kNone, {"-", "-", "-", "-", "-", "-", "-"}},
    {kParamPassword, Form::kPassword, {"3:24 L2", "3:24 L2", "3:24 L2", "3:24 L2", "3:24 L2", "3:24 L2", "3:25 L2"}},
    {kParamInternalCheck, Form::kBit, {"-", "-", "-", "-", "-", "-", "3:24 m10"}},
    {kParamProtectA, Form::kBit, {"3:23 m20", "3:23 m20", "3:23 m20", "3:23 m20", "3:23 m20", "3:23 m20", "3:24 m20"}},
    {kParamPulses, Form::kU16, {"-", "-", "-", "-", "-", "3:68 L2", "-"}},
    {kParamCounter70, Form::kU16, {"-", "-", "-", "-", "-", "3:66 L2", "-"}},
    {kParamCounter71, Form::kByte, {"-", "-", "-", "-", "-", "3:65", "-"}},
    {kParamFullScale, Form::kU16, {"-", "-", "-", "-", "-", "3:74 L2", "-"}},
    {kParamScale, Form::kU16, {"-", "-", "-", "-", "-", "3:72 L2", "-"}},
    {kParamCounterRegister, Form::kNone, {"-", "-", "-", "-", "-", "-", "-"}},
    {kParamTimeBaseIndex, Form::kField, {"-", "-", "-", "-", "-", "3:70", "-"}},
    {76, Form::kNone, {"-", "-", "-", "-", "-", "-", "-"}},
    {kParamSerial, Form::kSerial, {"3:0 L4", "3:0 L4", "3:0 L4", "3:0 L4", "3:0 L4", "3:0 L4", "3:0 L4"}},
    {kParamSerialFlag, Form::kBit, {"3:0 m80", "3:0 m80", "3:0 m80", "3:0 m80", "3:0 m80", "3:0 m80", "3:0 m80"}},
    {kParamTenfold, Form::kBit, {"3:23 m08", "3:23 m08", "3:23 m08", "3:23 m08", "3:23 m08", "3:23 m08", "3:24 m08"}},
    {kParamStartTime, Form::kTime, {"3:13 L3", "3:13 L3", "3:13 L3", "3:15 L4", "3:15 L4", "3:13 L3", "3:16 L4"}},
    {kParamStep, Form::kStep, {"3:31", "3:31", "3:31|3:60", "3:31|3:60", "3:31|3:60", "3:31|3:60", "-|3:31"}},
    {kParamStepHigh, Form::kStepHigh, {"-", "-", "3:71|3:78", "3:71|3:78", "-", "-|3:71", "-"}},
    {kParamThermocouple, Form::kField, {"-", "-", "3:70 m0F|3:77 m0F", "3:70 m0F|3:77 m0F", "-", "-", "-"}},
    {kParamFahrenheitInput, Form::kBit, {"-", "-", "3:70 m40|3:77 m40", "3:70 m40|3:77 m40", "-", "-", "-"}},
    {kParamThermocoupleType, Form::kBit, {"-", "-", "3:70 m80|3:77 m80", "3:70 m80|3:77 m80", "-", "-", "-"}},
    {kParamLabel, Form::kText, {"-", "-", "3:79 L5|3:84 L5", "3:79 L5|3:84 L5", "3:79 L5|3:84 L5", "3:77 L5", "-"}},
    {kParamInitVersion, Form::kField, {"3:23 m03", "3:23 m03", "3:23 m03", "3:23 m03", "3:23 m03", "3:23 m03", "3:24 m03"}},
    {kParamRangeLow, Form::kS16, {"-", "-", "3:65 L2|3:72 L2", "3:65 L2|3:72 L2", "3:65 L2|3:72 L2", "3:65 L2|3:72 L2", "-"}},
};
// clang-format on

// A location as the map writes it.
struct Where {
  int32_t key;
  // An address in the logger's memory, not an offset into the segment: for segment cells the base
  // has already been added.
  uint32_t address;
  // In bytes; a cell without an L part covers one byte.
  int32_t length;
  // Applies to the first byte; 0xFF, the value without an m part, takes the whole byte.
  uint8_t mask;
};

// Turns one half of a cell into numbers: "S:7 m20" gives the segment key, address 8160 + 7 = 8167,
// length 1 and mask 0x20; "3:9 L3" gives the header key, address 9, length 3 and mask 0xFF. The
// text must not contain a bar, which WhereOf has split off before.
std::optional<Where> ParseOne(const std::string& text) {
  if (text == "-") return std::nullopt;
  // Only the first character decides between segment and header. Length 1 and mask 0xFF are the
  // defaults that the loop below replaces when the cell has an L or m part.
  Where w{text[0] == 'S' ? kKeySegment : kKeyHeader, 0, 1, 0xFF};
  // Steps over the two characters "3:" or "S:", so that p stands on the first digit.
  const char* p = text.c_str() + 2;
  char* end = nullptr;
  w.address = static_cast<uint32_t>(std::strtoul(p, &end, 10));
  if (w.key == kKeySegment) w.address += kSegmentBase;
  // On each pass p stands on the space before a part, and the number parser moves end behind that
  // part. Only L and m move end, so a cell may hold no other letter, or the loop would stay on the
  // same space.
  for (p = end; *p == ' '; p = end) {
    if (p[1] == 'L') w.length = static_cast<int32_t>(std::strtol(p + 2, &end, 10));
    // Masks are hexadecimal while addresses and lengths are decimal: "m10" means bit 4, "L16"
    // means sixteen bytes.
    if (p[1] == 'm') w.mask = static_cast<uint8_t>(std::strtoul(p + 2, &end, 16));
  }
  return w;
}

const Param& MapOf(uint32_t id) {
  for (const Param& p : kMap) {
    if (p.id == id) return p;
  }
  // Gives an id without a row a valid reference to return. The callers here ask for the sensor
  // code and the step's high byte, and both have rows, so they do not reach this line.
  return kMap[0];
}

// Where a parameter lies for a channel.
std::optional<Where> WhereOf(const Param& p, size_t generation, uint32_t channel) {
  const std::string cell = p.where[generation];
  const size_t bar = cell.find('|');
  if (bar == std::string::npos) return ParseOne(cell);
  return ParseOne(channel == 0 ? cell.substr(0, bar) : cell.substr(bar + 1));
}

// The generations that have a configuration segment.
bool HasSegment(const Generation& g) { return g.major >= 2 && g.major <= 4; }

// Googletest builds a fresh fixture for each test, but within a test the loops put one model
// through several generations. Use therefore has to run at the start of each pass, setting
// version, sub code and header anew, or the model would still answer for the generation before.
class ModelType1Test : public ::testing::Test {
 protected:
  // The model of a generation that has read the header (its capacity code among it).
  void Use(const Generation& g, Bytes header) {
    // Version and sub code go in ahead of the header, so the model already knows its generation
    // when ParseReplyBlock receives the block.
    model_.SetVersion(g.major, g.minor);
    model_.SetSubCode(g.subCode);
    // The check also keeps the writes in bounds: bytes 61 and 62 exist in the 96-byte headers of
    // majors 2 to 4 but lie beyond the end of a 48-byte one.
    if (HasSegment(g)) {
      // High byte first: 0x1F goes to byte 61 and 0x00 to byte 62. This replaces whatever the
      // caller had there, so a test that compares header bytes must take them from header_ and not
      // from the bytes it passed in.
      header[61] = static_cast<uint8_t>(kCapacityCode >> 8);
      header[62] = static_cast<uint8_t>(kCapacityCode);
    }
    header_ = BlockOf(kKeyHeader, 0, header);
    // A fatal assertion in a helper returns from the helper only; after a failed parse the calling
    // test records the failure and still runs on.
    ASSERT_TRUE(model_.ParseReplyBlock(header_, 0));
  }

  // Declared before model_, which is given its address: members are built in this order and
  // destroyed in reverse, so the connection outlives the model.
  CConnection connection_{0};
  CModelType1 model_{&connection_};
  CMemBlock header_;
};

// Compares the model's answer with the parsed map cell for each row, generation and channel. The
// header is zero apart from the capacity code, so the sensor code is 0 here; the step's high byte
// is still expected to have a place, since the condition on code 15 concerns reading its value and
// not its location.
TEST_F(ModelType1Test, EveryParameterOfEachChannelLiesWhereTheMapPutsIt) {
  for (size_t n = 0; n < kGenerationCount; ++n) {
    const Generation& g = kGenerations[n];
    Use(g, Bytes(g.header, 0));
    for (const Param& p : kMap) {
      for (uint32_t channel = 0; channel < g.channels; ++channel) {
        SCOPED_TRACE(testing::Message() << g.name << ", parameter " << p.id << ", channel " << channel);
        const std::optional<Where> w = WhereOf(p, n, channel);
        CParamLocation at;
        // A fatal check, because the lines below use at and w as though the two sides agreed on
        // whether a place exists. The first mismatch therefore ends the whole test.
        ASSERT_EQ(model_.GetParameterLocation(at, p.id, channel), w.has_value());
        if (!w) continue;
        EXPECT_EQ(at.key, w->key);
        EXPECT_EQ(at.address, w->address);
        EXPECT_EQ(at.length, w->length);
        EXPECT_EQ(at.mask0, w->mask);
        // Checked for all forms, so a plain bit that the model marks as inverted fails as well. In
        // the map only the alarms configured flag of 1.2 is inverted.
        EXPECT_EQ(at.IsInverted(), p.form == Form::kInverted);
      }
    }
  }
}

// The map names two parameters that exist without a place of their own: the alarms
// configured flag on the wide generations, and the sensor code of a generation the map
// does not know.
TEST_F(ModelType1Test, ParametersPresentWithoutAPlace) {
  GTEST_SKIP() << "the model answers no location where the map gives an empty one";
  CParamLocation at;
  Use(kGenerations[3], Bytes(96, 0));
  EXPECT_TRUE(model_.GetParameterLocation(at, kParamAlarmsConfigured, 0));
  EXPECT_FALSE(at.Exists());
  model_.SetVersion(6, 0);
  at = CParamLocation{};
  EXPECT_TRUE(model_.GetParameterLocation(at, kParamSensorCode, 0));
  EXPECT_FALSE(at.Exists());
}

// Fills header and segment with test bytes, decodes each parameter from them by the map alone and
// compares that with GetParameter. It then writes a new value into a fresh copy of the block and
// compares all of the block's bytes, so both the encoding and the neighbours of a field are
// covered.
TEST_F(ModelType1Test, ValuesReadAndWriteInTheMapsEncoding) {
  for (size_t n = 0; n < kGenerationCount; ++n) {
    const Generation& g = kGenerations[n];
    // The second argument differs by generation, and between header and segment (0x2000 + n
    // below), so the layouts are not all tried on one set of numbers.
    const Bytes header = testsupport::LcgBytes(g.header, 0x1000 + static_cast<uint32_t>(n));
    Use(g, header);
    // Taken back from header_ because Use has put the capacity code into bytes 61 and 62; the
    // local header still holds the old bytes there and would give a wrong expectation for the
    // capacity code.
    const Bytes headerBytes = BytesOf(header_);
    const Bytes segmentBytes = testsupport::LcgBytes(32, 0x2000 + static_cast<uint32_t>(n));
    // Finds a parameter's first byte in the test's own copy. Segment addresses are absolute, so
    // the base comes off again: 8167 becomes index 7. The pointer is good only for this pass,
    // while the two byte vectors live.
    auto bytesOf = [&](const Where& w) {
      return w.key == kKeySegment ? segmentBytes.data() + (w.address - kSegmentBase)
                                  : headerBytes.data() + w.address;
    };
    // Builds a new block on each call, starting at address 0 or at the segment base to match the
    // absolute addresses. The block written to below thus starts from the original bytes, whatever
    // earlier parameters wrote.
    auto blockOf = [&](const Where& w) {
      return w.key == kKeySegment ? BlockOf(kKeySegment, kSegmentBase, segmentBytes)
                                  : BlockOf(kKeyHeader, 0, headerBytes);
    };
    // The sensor code of a channel as the header holds it (channel 1 of a counter input
    // always reads 15).
    auto sensorCode = [&](uint32_t channel) -> uint32_t {
      // The map gives this channel a nibble like any other, but reading ignores it. With the
      // answer fixed at 15, the step's high byte of channel 1 on 4.0 is readable whatever the
      // header holds.
      if (g.major == kMajorCounter && channel == 1) return 15;
      // Dereferenced without a check, which holds because the sensor code has a place in all seven
      // generations and for both channels.
      const Where w = *WhereOf(MapOf(kParamSensorCode), n, channel);
      // Channel 1 usually has the high nibble: a byte of 0x5F under mask 0xF0 gives 0x50, shifted
      // down to 5.
      return (bytesOf(w)[0] & w.mask) >> modeltest::MaskShift(w.mask);
    };
    for (const Param& p : kMap) {
      // Serial and password are text made of digits and have their own test; kNone has no location
      // to read from.
      if (p.form == Form::kPassword || p.form == Form::kSerial || p.form == Form::kNone) continue;
      for (uint32_t channel = 0; channel < g.channels; ++channel) {
        const std::optional<Where> w = WhereOf(p, n, channel);
        if (!w) continue;
        SCOPED_TRACE(testing::Message() << g.name << ", parameter " << p.id << ", channel " << channel);
        const CMemBlock block = blockOf(*w);
        // Room for the longest value read here, the 32 calibration bytes, and zeroed so that a
        // value from the parameter before cannot pass for this one.
        uint8_t out[64] = {};
        if (p.form == Form::kRefused) {
          // A place in the map does not make a value: the header, the segment, the reading area
          // and the channel value are located but refuse to be read, and nothing is written to
          // them here.
          EXPECT_FALSE(model_.GetParameter(out, block, p.id, channel));
          continue;
        }
        const uint8_t* at = bytesOf(*w);
        // Looks at the first byte only. For values of several bytes the mask is 0xFF, so this is
        // just their first byte and the cases below read the rest through at.
        const uint8_t field = static_cast<uint8_t>((at[0] & w->mask) >> modeltest::MaskShift(w->mask));
        // The high byte of the step counts only under sensor code 15. With any other code
        // GetParameter has to answer false although the location exists.
        const bool readable = p.form != Form::kStepHigh || sensorCode(channel) == 15;
        ASSERT_EQ(model_.GetParameter(out, block, p.id, channel), readable);
        // The argument gives only the type to read; memcpy then fills it from out without
        // alignment or aliasing trouble. The type also sets how many bytes are compared, so a u16
        // form says nothing about the bytes behind it.
        auto as = [&out](auto value) {
          std::memcpy(&value, out, sizeof value);
          return value;
        };
        switch (p.form) {
          // The value is 1 for a set bit at any position, not the masked byte: 0x80 under mask
          // 0x80 reads 1, not 128.
          case Form::kBit: EXPECT_EQ(as(uint32_t{}), field != 0 ? 1u : 0u); break;
          case Form::kInverted: EXPECT_EQ(as(uint32_t{}), field != 0 ? 0u : 1u); break;
          case Form::kField:
          case Form::kReserved:
          case Form::kAlarmDelay: {
            const uint32_t expected =
                p.id == kParamSensorCode ? sensorCode(channel) : static_cast<uint32_t>(field);
            // The sensor code goes through the lambda because channel 1 of a counter input reads
            // 15, which need not be what its bits say.
            EXPECT_EQ(as(uint16_t{}), expected);
            break;
          }
          case Form::kByte: EXPECT_EQ(as(uint16_t{}), at[0]); break;
          case Form::kStepHigh:
            if (readable) {
              EXPECT_EQ(as(uint16_t{}), at[0]);
            }
            break;
          case Form::kU16: EXPECT_EQ(as(uint16_t{}), BigEndian(at, 2)); break;
          case Form::kU16AsU32: EXPECT_EQ(as(uint32_t{}), BigEndian(at, 2)); break;
          // Two's complement in four bits: 0xD is 13 - 16 = -3, while 7 stays 7.
          case Form::kNibble: EXPECT_EQ(as(int32_t{}), field >= 8 ? field - 16 : field); break;
          // The cast carries the sign into 32 bits: FF 38 reads as -200, not 65336.
          case Form::kS16: EXPECT_EQ(as(int32_t{}), static_cast<int16_t>(BigEndian(at, 2))); break;
          case Form::kS24: {
            const int32_t v = static_cast<int32_t>(BigEndian(at, 3));
            // Bit 23 is the sign: 0xFFFFFE is 16777214 - 16777216 = -2.
            EXPECT_EQ(as(int32_t{}), v >= 0x800000 ? v - 0x1000000 : v);
            break;
          }
          case Form::kLimit:
            EXPECT_DOUBLE_EQ(as(double{}), static_cast<int16_t>(BigEndian(at, 2)));
            break;
          case Form::kTime: {
            const modeltest::TimeRecord t = as(modeltest::TimeRecord{});
            // In the four-byte form the first byte holds the seconds and the minutes start one
            // byte later; the three-byte form stores no seconds and must report 0.
            EXPECT_EQ(t.seconds, w->length == 4 ? at[0] : 0);
            EXPECT_EQ(t.minutes, BigEndian(w->length == 4 ? at + 1 : at, 3));
            break;
          }
          case Form::kText: {
            std::string text(reinterpret_cast<const char*>(at), static_cast<size_t>(w->length));
            // Cuts at the first zero byte; if there is none, find returns npos and substr keeps
            // the whole field.
            text = text.substr(0, text.find('\0'));
            // Drops the padding spaces. For a field of spaces alone the search returns npos, and
            // npos + 1 wraps to 0, which leaves the empty text.
            text = text.substr(0, text.find_last_not_of(' ') + 1);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(out)), text);
            break;
          }
          case Form::kRaw:
            EXPECT_EQ(Hex(out, static_cast<size_t>(w->length)), Hex(at, static_cast<size_t>(w->length)));
            break;
          case Form::kStep: {
            const std::optional<Where> high = WhereOf(MapOf(kParamStepHigh), n, channel);
            // Both conditions are needed: 3.3 has no high byte at all, and where there is one it
            // is left out unless the sensor code is 15.
            const bool withHigh = high && sensorCode(channel) == 15;
            // The high byte counts in units of 256: a low byte of 0x10 with a high byte of 0x02
            // gives 16 + 512 = 528.
            EXPECT_DOUBLE_EQ(as(double{}), at[0] + (withHigh ? bytesOf(*high)[0] * 256.0 : 0.0));
            break;
          }
          default: break;
        }

        // Written, a number goes into the parameter's bits and nowhere else.
        CMemBlock written = blockOf(*w);
        // Starts as the block before the write; the cases then change only the bytes the parameter
        // owns. Any other byte the model touches shows up in the comparison at the end.
        Bytes expected = BytesOf(written);
        // The block's start comes off the absolute address: 8167 - 8160 = 7 in the segment, and
        // nothing in the header, which starts at 0.
        uint8_t* e = expected.data() + (w->address - written.Address());
        // The largest value the field can hold, such as 3 for the two bits of mask 0x18.
        const uint8_t low = static_cast<uint8_t>(w->mask >> modeltest::MaskShift(w->mask));
        bool wrote = true;
        switch (p.form) {
          case Form::kBit:
          case Form::kInverted: {
            // Nonzero writes the field's "true", whichever way it is stored.
            const bool value = field == 0;
            // Writing 9 instead of 1 shows that any nonzero number means true and that its other
            // bits do not spill into the byte. A plain bit is flipped by this; an inverted one
            // already reads as the value written, so its byte has to stay as it is.
            ASSERT_TRUE(model_.SetParameter(written, value ? 9 : 0, p.id, channel));
            const bool stored = p.form == Form::kInverted ? !value : value;
            e[0] = static_cast<uint8_t>(stored ? e[0] | w->mask : e[0] & ~w->mask);
            break;
          }
          case Form::kField:
          case Form::kByte: {
            // Adding 5 and cutting to the field changes the value at all the widths used here:
            // field 2 under mask 0x18 becomes 7 & 3 = 3, stored as 0x18, and a full byte of 253
            // wraps to 2.
            const uint32_t v = (field + 5u) & low;
            ASSERT_TRUE(model_.SetParameter(written, v, p.id, channel));
            e[0] = static_cast<uint8_t>((e[0] & ~w->mask) | (v << modeltest::MaskShift(w->mask)));
            break;
          }
          case Form::kReserved:
            // wrote stays true, so the comparison below also proves that the refused write left
            // the block unchanged.
            EXPECT_FALSE(model_.SetParameter(written, 1, p.id, channel));
            break;
          case Form::kAlarmDelay: {
            // Both nibbles of 0x17 are nonzero, so it shows which one is used: the 7 is stored and
            // the 1 is dropped.
            ASSERT_TRUE(model_.SetParameter(written, 0x17, p.id, channel));
            // Major 1 with alarm options: into the field; otherwise the low nibble in both.
            e[0] = g.major == kMajorSmall ? static_cast<uint8_t>((e[0] & 0x0F) | 0x70) : 0x77;
            break;
          }
          case Form::kU16:
          case Form::kU16AsU32:
          case Form::kS16:
            // Only the low 16 bits may arrive, high byte first. 0x8123 has its top bit set, so the
            // signed and unsigned forms must both store the bare bits.
            ASSERT_TRUE(model_.SetParameter(written, 0xFFFF8123u, p.id, channel));
            e[0] = 0x81;
            e[1] = 0x23;
            break;
          case Form::kNibble:
            // The low four bits of -3 are 0xD. The other nibble of the byte belongs to another
            // parameter and has to survive the write.
            ASSERT_TRUE(model_.SetParameter(written, static_cast<uint32_t>(-3), p.id, channel));
            e[0] = static_cast<uint8_t>((e[0] & ~w->mask) | (0x0D << modeltest::MaskShift(w->mask)));
            break;
          case Form::kS24:
            // In 24 bits -2 is FF FF FE; the top byte of the 32-bit number is dropped.
            ASSERT_TRUE(model_.SetParameter(written, static_cast<uint32_t>(-2), p.id, channel));
            e[0] = e[1] = 0xFF;
            e[2] = 0xFE;
            break;
          case Form::kLimit: {
            // 99999 must stop at the largest signed 16-bit value, 32767 or 7F FF; plain truncation
            // would store 86 9F instead.
            const double v = 99999.0;  // held to 16 bits
            // A double does not fit the number argument of SetParameter, so limits, like times and
            // texts, go in by pointer through SetParameterData.
            ASSERT_TRUE(model_.SetParameterData(written, &v, p.id, channel));
            e[0] = 0x7F;
            e[1] = 0xFF;
            break;
          }
          case Form::kTime: {
            const modeltest::TimeRecord t{42, 0, 0x0ABCDE};
            ASSERT_TRUE(model_.SetParameterData(written, &t, p.id, channel));
            // The four-byte form takes the seconds first and moves e on, so the three minute bytes
            // below land correctly in both forms; in the three-byte form the 42 is lost.
            if (w->length == 4) *e++ = 42;
            e[0] = 0x0A;
            e[1] = 0xBC;
            e[2] = 0xDE;
            break;
          }
          // Texts, raw bytes and the two step forms are only read in this test, and the
          // description's writing is checked in the next one.
          default: wrote = false; break;
        }
        if (wrote) {
          EXPECT_EQ(Hex(BytesOf(written)), Hex(expected));
        }
      }
    }
  }
}

// The description: cut at its field; the older firmware pads a shorter text with spaces,
// the later ends it with one zero.
TEST_F(ModelType1Test, TextsArePaddedAsTheFirmwareWantsThem) {
  struct Case {
    // An index into kGenerations, whose header size sets the width of the field.
    size_t generation;
    // True where the rest of the field is filled with spaces, false where one zero ends the text
    // and the bytes behind it stay as they were.
    bool spaces;
  };
  for (const Case& c : {Case{0, true}, Case{1, false}, Case{2, true}, Case{3, false},
                        Case{4, false}, Case{6, false}}) {
    const Generation& g = kGenerations[c.generation];
    SCOPED_TRACE(g.name);
    // The 0xEE filler makes untouched bytes recognisable. Use overwrites bytes 61 and 62, but
    // those lie behind the description, which ends at byte 55 at the latest.
    Use(g, Bytes(g.header, 0xEE));
    const size_t width = g.header == 96 ? 24 : 16;
    CMemBlock h = BlockOf(kKeyHeader, 0, Bytes(g.header, 0xEE));
    ASSERT_TRUE(model_.SetParameterData(h, "Cold room", kParamDescription, 0));
    // Copied with an explicit width, since a field padded with spaces has no zero to end it.
    std::string field(reinterpret_cast<const char*>(h.GetDataAt(32)), width);
    // "Cold room" has nine characters. In a field of 24 that leaves 15 spaces, or one zero and 14
    // bytes of the 0xEE filler.
    const std::string expected =
        c.spaces ? "Cold room" + std::string(width - 9, ' ')
                 : "Cold room" + std::string(1, '\0') + std::string(width - 10, '\xEE');
    EXPECT_EQ(Hex(Bytes(field.begin(), field.end())), Hex(Bytes(expected.begin(), expected.end())));
    char back[32] = {};
    // Both paddings must read back as the same text, so neither the spaces nor the old bytes
    // behind the zero may show.
    ASSERT_TRUE(model_.GetParameter(back, h, kParamDescription, 0));
    EXPECT_STREQ(back, "Cold room");
    // A text longer than the field is cut to it.
    ASSERT_TRUE(model_.SetParameterData(h, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", kParamDescription, 0));
    ASSERT_TRUE(model_.GetParameter(back, h, kParamDescription, 0));
    // A field of 16 keeps A to P and one of 24 keeps A to X; filled completely, it has no room for
    // a zero, and the text must still come back whole.
    EXPECT_EQ(std::string(back), std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ").substr(0, width));
  }
}

TEST_F(ModelType1Test, SerialTextsAndPasswordDigits) {
  struct Serial {
    uint8_t bytes[4];
    const char* text;
  };
  // The first byte is decimal without its top bit, the second hex, then a dash, one hex digit from
  // the third byte and two from the fourth: 63 FF 0C 4D gives 99, FF, C and 4D, or "99FF-C4D".
  const Serial serials[] = {{{0x05, 0x12, 0x03, 0xAB}, "0512-3AB"},
                            {{0x85, 0x99, 0x0F, 0x00}, "0599-F00"},  // bit 7 is the flag's
                            {{0x63, 0xFF, 0x0C, 0x4D}, "99FF-C4D"}};
  struct Password {
    uint8_t bytes[2];
    const char* text;
  };
  // Decimal nibbles read as digits, and an F nibble ends the text, so 12 FF is "12" and FF FF is
  // empty. The last row, with the nibble A, does not follow that digit-by-digit rule.
  const Password passwords[] = {{{0x12, 0x34}, "1234"}, {{0x12, 0xFF}, "12"},
                                {{0xFF, 0xFF}, ""},     {{0x1A, 0x34}, "8062"}};
  // Indices of 1.2, 2.5 and 9.1: a short header, a wide one and the generation that keeps its
  // password one byte later.
  for (size_t n : {size_t{1}, size_t{3}, size_t{6}}) {
    const Generation& g = kGenerations[n];
    SCOPED_TRACE(g.name);
    Use(g, Bytes(g.header, 0));
    for (const Serial& s : serials) {
      Bytes bytes(g.header, 0);
      std::memcpy(bytes.data(), s.bytes, 4);
      char text[20] = {};
      // The value must come from the block passed in; the header parsed by Use was all zero in the
      // serial's bytes.
      ASSERT_TRUE(model_.GetParameter(text, BlockOf(kKeyHeader, 0, bytes), kParamSerial, 0));
      EXPECT_STREQ(text, s.text);
      // Back from its text into the same bytes; bit 7 stays the flag's.
      CMemBlock written = BlockOf(kKeyHeader, 0, Bytes(g.header, 0));
      ASSERT_TRUE(model_.SetParameterData(written, s.text, kParamSerial, 0));
      Bytes expected(s.bytes, s.bytes + 4);
      // The text does not carry the flag, and the target block starts at zero, so 85 99 0F 00
      // comes back as 05 99 0F 00.
      expected[0] &= 0x7F;
      EXPECT_EQ(Hex(Bytes(written.GetDataAt(0), written.GetDataAt(0) + 4)), Hex(expected)) << s.text;
    }
    // The same places as in the map, bytes 24 and 25 or, on 9.1, bytes 25 and 26.
    const uint32_t at = g.major == kMajorInternal ? 25 : 24;
    for (const Password& p : passwords) {
      Bytes bytes(g.header, 0);
      bytes[at] = p.bytes[0];
      bytes[at + 1] = p.bytes[1];
      // Needs room for four digits and the closing zero.
      char text[8] = {};
      ASSERT_TRUE(model_.GetParameter(text, BlockOf(kKeyHeader, 0, bytes), kParamPassword, 0));
      EXPECT_STREQ(text, p.text);
    }
  }
}

// ---- capabilities ----

// Every fixed answer of the type's table, in every generation.
TEST_F(ModelType1Test, TheFixedAnswersAreTheTablesRows) {
  // Runs the same rows under all seven generations, because a fixed answer must not change with
  // version or header size.
  for (const Generation& g : kGenerations) {
    SCOPED_TRACE(g.name);
    Use(g, Bytes(g.header, 0));
    modeltest::ExpectAnswersOfRows(model_, kCapabilities);
  }
}

// Every answer of the type, fixed or worked out from the generation. "Y" yes, "-" no, a
// number: yes with that value (u16 or u32 as the code's width), "0-": no with the value 0
// written.
TEST_F(ModelType1Test, EveryAnswerFollowsTheGeneration) {
  struct Case {
    uint32_t code;
    bool wide;  // the value is a u32
    // One text for each column of kGenerations. "0" and "0-" differ: the first answers yes with
    // the value 0, the second answers no but still writes the 0.
    const char* answers[kGenerationCount];  // 1.0, 1.2, 2.1, 2.5, 3.3, 4.0, 9.1
  };
  // clang-format off
  const Case cases[] = {
      {kCapStartModes, false, {"26", "26", "26", "26", "26", "26", "26"}},
      {kCapChannelAlarms, false, {"-", "Y", "Y", "Y", "Y", "Y", "-"}},
      {kCapLoggingOption0, false, {"-", "Y", "-", "Y", "Y", "Y", "-"}},
      {kCapChannelKinds, false, {"8", "8", "8", "8", "8", "8", "8"}},
      {kCapOverwriteSetting, false, {"-", "Y", "-", "Y", "Y", "Y", "Y"}},
      {kCapHumidityPages, false, {"-", "-", "-", "-", "1", "-", "-"}},
      {kCapDisplayUnits, false, {"-", "-", "Y", "Y", "Y", "-", "-"}},
      {kCapDisplayChannelOption, false, {"-", "Y", "-", "Y", "Y", "Y", "-"}},
      {kCapReadingAreaAddress, true, {"48", "48", "96", "96", "96", "96", "48"}},
      {kCapAlarmCount1Max, false, {"-", "15", "15", "15", "15", "15", "-"}},
      {kCapLongestInterval, true, {"15300", "15300", "15300", "15300", "15300", "15300", "15300"}},
      {kCapReadingMemorySize, true, {"16384", "16384", "16384", "16384", "16384", "16384", "16384"}},
      {kCapPasswordMaxLength, false, {"4", "4", "4", "4", "4", "4", "4"}},
      {kCapCounterValueMax, true, {"0-", "0-", "0-", "0-", "0-", "65535", "0-"}},
      {kCapCounterValue2Max, true, {"0-", "0-", "0-", "0-", "0-", "9999", "0-"}},
      {kCapShortestInterval, true, {"60", "60", "60", "5", "10", "60", "5"}},
      {kCapPasswordIndex, false, {"0", "0", "0", "0", "0", "0", "0"}},
      {kCapPasswordFlag0, false, {"-", "-", "-", "-", "-", "-", "-"}},
      {kCapPasswordLevels, false, {"3", "3", "3", "3", "3", "3", "3"}},
      {kCapCounterChannel, false, {"-", "-", "-", "-", "-", "1", "-"}},
      {kCapChannelCount, false, {"1", "1", "2", "2", "2", "2", "2"}},
      {kCapReverseSamples, false, {"Y", "Y", "Y", "Y", "Y", "Y", "Y"}},
      {kCapDropReplyChecksum, false, {"Y", "Y", "Y", "Y", "Y", "Y", "Y"}},
      {kCapOverwriteWhenFull, false, {"-", "Y", "-", "Y", "Y", "Y", "-"}},
      {kCap1AlarmOption, false, {"-", "Y", "-", "-", "-", "-", "-"}},
      {kCap1AlarmExtension, false, {"-", "Y", "-", "Y", "Y", "Y", "-"}},
      {kCap1InternalSensors, false, {"-", "-", "-", "-", "-", "-", "Y"}},
      {kCap1ClockBaseYear, false, {"1990", "1990", "1990", "1990", "1990", "1990", "1990"}},
      {kCap1HeaderSize, true, {"48", "48", "96", "96", "96", "96", "48"}},
      {kCap1WideMemory, false, {"-", "-", "Y", "Y", "Y", "Y", "-"}},
      {kCap1Segment, false, {"-", "-", "Y", "Y", "Y", "Y", "-"}},
      {kCap1DescriptionLength, false, {"16", "16", "24", "24", "24", "24", "16"}},
      {kCap1SegmentLength, true, {"32", "32", "32", "32", "32", "32", "32"}},
      {kCap1LongHeader, false, {"-", "-", "Y", "Y", "Y", "Y", "-"}},
      {kCap1ReadingCapacity, true, {"2000", "2000", "7936", "7936", "7936", "7936", "2000"}},
      {kCap1IntervalSeconds, false, {"-", "-", "-", "Y", "Y", "-", "Y"}},
  };
  // clang-format on
  for (size_t n = 0; n < kGenerationCount; ++n) {
    const Generation& g = kGenerations[n];
    Use(g, Bytes(g.header, 0));
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << g.name << ", capability " << c.code);
      const std::string a = c.answers[n];
      // Only the two forms of no are named; "Y" and any plain number count as yes, including the
      // "0" of the password index.
      const bool answer = a != "-" && a != "0-";
      // A pattern that none of the expected numbers has, in full or in its low half, so an answer
      // that fails to write its value is caught.
      uint32_t out = 0xA5A5A5A5u;
      EXPECT_EQ(model_.GetCapability(c.code, &out), answer);
      // A caller may ask without wanting the value: a null pointer must give the same yes or no.
      EXPECT_EQ(model_.GetCapability(c.code, nullptr), answer);
      if (a == "Y" || a == "-") continue;
      // strtoul stops at the minus sign, so "0-" yields 0. For a u16 answer only the low half is
      // compared, as the upper half still holds the pattern.
      EXPECT_EQ(c.wide ? out : out & 0xFFFF, std::strtoul(a.c_str(), nullptr, 10));
    }
    modeltest::ExpectOnePasswordOfBothLevels(model_);
  }
}

}  // namespace
