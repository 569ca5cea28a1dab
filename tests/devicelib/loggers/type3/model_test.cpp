// The type-3 model against the logger's memory map and its capability answers, layout by
// layout: every parameter lies where the map puts it, reads its bytes in the map's encoding
// and writes them back there, on headers the test lays out; every capability answer is the
// one the table of fixed answers (type3.h) or the layout gives. The expectations are this
// test's own copy of the map, so they hold whatever form the model's tables take.
#include "devicelib/loggers/type3/model.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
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
using modeltest::BytesOf;
using namespace type3;

// The three layouts the firmware minor chooses, the short one with and without the moved
// serial number (hardware version 1).
struct Layout {
  const char* name;
  uint16_t minor;
  uint16_t hardware;
  bool longHeader;
  uint32_t headerBytes;
  uint32_t areaBytes;
};
constexpr Layout kLayouts[] = {
    {"5.0 hardware 0", 0, 0, false, 48, 2000},
    {"5.0 hardware 1", 0, 1, false, 48, 2000},
    {"5.1", 1, 0, true, 52, 1988},
    {"5.2", 2, 0, true, 52, 1996},
};

// How a parameter's bytes read and write.
enum class Form {
  kLocated,      // a location, but no value
  kBit,          // u32 0 or 1
  kField,        // u16: the masked bits shifted down
  kByte,         // u16: the whole byte
  kU16,          // u16: big-endian
  kU16AsU32,     // u32: big-endian 16 bits
  kTime,         // {u16 seconds 0, u16 0, u32 minutes}: 24 bits big-endian
  kLimit,        // double: signed 16 bits
  kThird,        // double: 12 bits (long header, low byte first) or a byte
  kZone,         // i16: 6 bits two's complement
  kCount1,       // u16 the field; the long header writes the whole byte
  kCount2,       // u16 the field; written ORed in
  kDescription,  // text
  kPassword,     // four BCD digits
  kSerial,       // text
};

// Where a parameter lies in one header (length 0: not in it).
struct Where {
  uint32_t address;
  int32_t length;
  uint8_t mask;
};
constexpr Where kNowhere{0, 0, 0};

struct Param {
  uint32_t id;
  Where longHeader;
  Where shortHeader;
  Form form;
  // Where the short header keeps it from hardware version 1 on, when it moved.
  std::optional<Where> shortMoved = std::nullopt;
};

// The logger's header map.
const Param kMap[] = {
    {kParamAlarmBit0, {34, 1, 0x08}, kNowhere, Form::kBit},
    {kParamCount2, {35, 1, 0xF0}, kNowhere, Form::kCount2},
    {kParamCount1, {35, 1, 0x0F}, {17, 1, 0xF0}, Form::kCount1},
    {kParamCount1Used, {34, 1, 0x10}, kNowhere, Form::kBit},
    {kParamCount2Used, {34, 1, 0x20}, kNowhere, Form::kBit},
    {kParamAlarmBit5, {34, 1, 0x04}, {17, 1, 0x04}, Form::kBit},
    {kParamThreshold2, {37, 1, 0xFF}, {19, 1, 0xFF}, Form::kByte},
    {kParamAlarmBit7, {34, 1, 0x01}, {17, 1, 0x01}, Form::kBit},
    {kParamThreshold1, {36, 1, 0xFF}, {18, 1, 0xFF}, Form::kByte},
    {kParamAlarmBit9, {34, 1, 0x02}, {17, 1, 0x02}, Form::kBit},
    {kParamHeader, {0, 52, 0xFF}, {0, 48, 0xFF}, Form::kLocated},
    {kParamSensorCode, {32, 1, 0x0F}, {16, 1, 0x0F}, Form::kField},
    {kParamBytesStored, {23, 2, 0xFF}, {7, 2, 0xFF}, Form::kU16AsU32},
    {kParamTrip, {39, 2, 0xFF}, {21, 2, 0xFF}, Form::kU16},
    {kParamProtect2, {41, 1, 0x40}, {23, 1, 0x40}, Form::kBit},
    {kParamDescription, {0, 16, 0xFF}, {32, 16, 0xFF}, Form::kDescription},
    {kParamNoLocation16, kNowhere, kNowhere, Form::kLocated},
    {kParamYearOffset, {38, 1, 0xFF}, {20, 1, 0xFF}, Form::kField},
    {kParamLatestReading, {25, 3, 0xFF}, {9, 3, 0xFF}, Form::kTime},
    {kParamDownloadTrip, {44, 1, 0x7F}, kNowhere, Form::kField},
    {kParamDownloadValid, {44, 1, 0x80}, kNowhere, Form::kBit},
    {kParamInterval, {20, 1, 0xFF}, {4, 1, 0xFF}, Form::kField},
    {kParamStatus, {28, 1, 0xFF}, {12, 1, 0xFF}, Form::kByte},
    {kParamReadingsLimit, {21, 2, 0xFF}, {5, 2, 0xFF}, Form::kU16AsU32},
    {kParamNoLocation25, kNowhere, kNowhere, Form::kLocated},
    {kParamUpperLimit, {45, 2, 0xFF}, {27, 2, 0xFF}, Form::kLimit},
    {kParamLowerLimit, {47, 2, 0xFF}, {29, 2, 0xFF}, Form::kLimit},
    {kParamStatusBlock, kNowhere, kNowhere, Form::kLocated},
    {kParamPassword, {42, 2, 0xFF}, {24, 2, 0xFF}, Form::kPassword},
    {kParamProtect1, {41, 1, 0x20}, {23, 1, 0x20}, Form::kBit},
    {kParamSerial, {16, 4, 0xFF}, {0, 4, 0xFF}, Form::kSerial, Where{44, 4, 0xFF}},
    {kParamSerialFlag, {16, 1, 0x80}, {0, 1, 0x80}, Form::kBit, Where{44, 1, 0x80}},
    {kParamStartTime, {29, 3, 0xFF}, {13, 3, 0xFF}, Form::kTime},
    {kParamStartDelay, {33, 1, 0xFF}, kNowhere, Form::kByte},
    {kParamThirdValue, {49, 2, 0xFF}, {31, 1, 0xFF}, Form::kThird},
    {kParamZoneRecorded, {51, 1, 0x80}, kNowhere, Form::kBit},
    {kParamZoneDaylight, {51, 1, 0x40}, kNowhere, Form::kBit},
    {kParamZone, {51, 1, 0x3F}, kNowhere, Form::kZone},
    {kParamHardware, {41, 1, 0x07}, {23, 1, 0x07}, Form::kField},
};

Where WhereIn(const Param& p, const Layout& l) {
  if (l.longHeader) return p.longHeader;
  return l.hardware != 0 && p.shortMoved ? *p.shortMoved : p.shortHeader;
}

class ModelType3Test : public ::testing::Test {
 protected:
  void Use(const Layout& l) {
    model_.SetVersion(kMajor, l.minor);
    model_.Secondary().SetVersion(l.hardware, 0);
  }
  // A header block of the layout holding bytes (from address 0).
  static CMemBlock Header(const Bytes& bytes) { return modeltest::BlockOf(kKeyHeader, 0, bytes); }

  CConnection connection_{0};
  CModelType3 model_{&connection_};
};

TEST_F(ModelType3Test, EveryParameterLiesWhereTheMapPutsIt) {
  for (const Layout& l : kLayouts) {
    Use(l);
    for (const Param& p : kMap) {
      SCOPED_TRACE(testing::Message() << l.name << ", parameter " << p.id);
      const Where w = WhereIn(p, l);
      CParamLocation at;
      ASSERT_EQ(model_.GetParameterLocation(at, p.id, 0), w.length != 0);
      if (w.length == 0) continue;
      EXPECT_EQ(at.key, kKeyHeader);
      EXPECT_EQ(at.address, w.address);
      EXPECT_EQ(at.length, w.length);
      EXPECT_EQ(at.mask0, w.length == 1 ? w.mask : 0xFF);
      EXPECT_FALSE(at.IsInverted());
    }
    // The sensor code of the second channel is the high nibble.
    CParamLocation code;
    ASSERT_TRUE(model_.GetParameterLocation(code, kParamSensorCode, 1));
    EXPECT_EQ(code.mask0, 0xF0);
  }
}

// The readings area is a parameter of both headers, from the header's end to the area's.
TEST_F(ModelType3Test, TheReadingsAreaIsAParameter) {
  for (const Layout& l : kLayouts) {
    SCOPED_TRACE(l.name);
    Use(l);
    CParamLocation at;
    ASSERT_TRUE(model_.GetParameterLocation(at, kParamReadings, 0));
    EXPECT_EQ(at.address, l.headerBytes);
    EXPECT_EQ(at.length, static_cast<int32_t>(l.areaBytes));
  }
}

TEST_F(ModelType3Test, NumbersReadAndWriteInTheMapsEncoding) {
  for (const Layout& l : kLayouts) {
    Use(l);
    const Bytes bytes = testsupport::LcgBytes(l.headerBytes, 0x5A00 + l.minor * 16 + l.hardware);
    for (const Param& p : kMap) {
      const Where w = WhereIn(p, l);
      if (w.length == 0 || p.form == Form::kDescription || p.form == Form::kPassword ||
          p.form == Form::kSerial) {
        continue;
      }
      SCOPED_TRACE(testing::Message() << l.name << ", parameter " << p.id);
      const uint8_t* at = bytes.data() + w.address;
      const uint8_t field = static_cast<uint8_t>((at[0] & w.mask) >> modeltest::MaskShift(w.mask));
      const CMemBlock header = Header(bytes);
      uint8_t out[16] = {};
      const bool read = model_.GetParameter(out, header, p.id, 0);
      ASSERT_EQ(read, p.form != Form::kLocated);
      auto as = [&out](auto value) {
        std::memcpy(&value, out, sizeof value);
        return value;
      };
      switch (p.form) {
        case Form::kLocated: break;
        case Form::kBit: EXPECT_EQ(as(uint32_t{}), field != 0 ? 1u : 0u); break;
        case Form::kField:
        case Form::kCount1:
        case Form::kCount2: EXPECT_EQ(as(uint16_t{}), field); break;
        case Form::kByte: EXPECT_EQ(as(uint16_t{}), at[0]); break;
        case Form::kU16: EXPECT_EQ(as(uint16_t{}), BigEndian(at, 2)); break;
        case Form::kU16AsU32: EXPECT_EQ(as(uint32_t{}), BigEndian(at, 2)); break;
        case Form::kTime: {
          const modeltest::TimeRecord t = as(modeltest::TimeRecord{});
          EXPECT_EQ(t.seconds, 0);
          EXPECT_EQ(t.minutes, BigEndian(at, 3));
          break;
        }
        case Form::kLimit:
          EXPECT_DOUBLE_EQ(as(double{}), static_cast<int16_t>(BigEndian(at, 2)));
          break;
        case Form::kThird:
          EXPECT_DOUBLE_EQ(as(double{}), l.longHeader ? at[0] + (at[1] & 0x0F) * 256.0 : at[0]);
          break;
        case Form::kZone: {
          const int v = at[0] & 0x3F;
          EXPECT_EQ(as(int16_t{}), v >= 32 ? v - 64 : v);
          break;
        }
        default: break;
      }

      // Written, the value goes into the parameter's bits and nowhere else.
      CMemBlock written = Header(bytes);
      Bytes expected = bytes;
      uint8_t* e = expected.data() + w.address;
      bool wrote = true;
      switch (p.form) {
        case Form::kBit:
          ASSERT_TRUE(model_.SetParameter(written, field != 0 ? 0 : 7, p.id, 0));
          e[0] = static_cast<uint8_t>(field != 0 ? e[0] & ~w.mask : e[0] | w.mask);
          break;
        case Form::kField:
        case Form::kByte: {
          const uint32_t v = (field + 5u) & (w.mask >> modeltest::MaskShift(w.mask));
          ASSERT_TRUE(model_.SetParameter(written, v, p.id, 0));
          e[0] = static_cast<uint8_t>((e[0] & ~w.mask) | (v << modeltest::MaskShift(w.mask)));
          break;
        }
        case Form::kCount1:
          // The long header's byte takes the whole value (the second count follows it).
          ASSERT_TRUE(model_.SetParameter(written, 0x36, p.id, 0));
          e[0] = l.longHeader ? 0x36 : static_cast<uint8_t>((e[0] & 0x0F) | 0x60);
          break;
        case Form::kCount2:
          ASSERT_TRUE(model_.SetParameter(written, 0x9, p.id, 0));
          e[0] = static_cast<uint8_t>(e[0] | 0x90);
          break;
        case Form::kU16:
        case Form::kU16AsU32:
          ASSERT_TRUE(model_.SetParameter(written, 0x12345, p.id, 0));
          e[0] = 0x23;
          e[1] = 0x45;
          break;
        case Form::kZone:
          ASSERT_TRUE(model_.SetParameter(written, static_cast<uint32_t>(-20), p.id, 0));
          e[0] = static_cast<uint8_t>((e[0] & 0xC0) | (64 - 20));
          break;
        case Form::kTime: {
          const modeltest::TimeRecord t{0, 0, 0x0ABCDE};
          ASSERT_TRUE(model_.SetParameterData(written, &t, p.id, 0));
          e[0] = 0x0A;
          e[1] = 0xBC;
          e[2] = 0xDE;
          break;
        }
        case Form::kLimit: {
          const double v = -40.5;  // rounded away from zero
          ASSERT_TRUE(model_.SetParameterData(written, &v, p.id, 0));
          e[0] = 0xFF;
          e[1] = 0xD7;
          break;
        }
        case Form::kThird: {
          const double v = 300.4;
          ASSERT_TRUE(model_.SetParameterData(written, &v, p.id, 0));
          if (l.longHeader) {
            e[0] = 0x2C;  // 300 = 0x12C: its low byte, then the low nibble of the next
            e[1] = static_cast<uint8_t>((e[1] & 0xF0) | 0x01);
          } else {
            e[0] = 255;  // held to a byte
          }
          break;
        }
        default: wrote = false; break;
      }
      if (wrote) {
        EXPECT_EQ(Hex(BytesOf(written)), Hex(expected));
      }
    }
  }
}

// Bytes of a text literal, its inner zeros included.
template <size_t N>
std::string Raw(const char (&text)[N]) {
  return std::string(text, N - 1);
}

TEST_F(ModelType3Test, TextsAreStoredAsTheMapLaysThemOut) {
  struct Case {
    size_t layout;
    const char* text;
    std::vector<std::pair<size_t, std::string>> stored;  // address, bytes
  };
  const Case cases[] = {
      // The long header backwards from byte 15, a zero in front of a shorter text.
      {3, "Truck 7", {{8, Raw("\0" "7 kcurT")}}},
      // The short header in order at 32; from hardware version 1 on its last four
      // characters backwards in bytes 3 to 0, and a shorter text ends in both places.
      {0, "Cold chain 12345", {{32, Raw("Cold chain 12345")}}},
      {1, "Cold chain 12345", {{32, Raw("Cold chain 1")}, {0, Raw("5432")}}},
      {1, "Dock", {{32, Raw("Dock\0")}, {3, Raw("\0")}}},
  };
  for (const Case& c : cases) {
    const Layout& l = kLayouts[c.layout];
    SCOPED_TRACE(testing::Message() << l.name << " '" << c.text << "'");
    Use(l);
    CMemBlock header = Header(Bytes(l.headerBytes, 0xEE));
    ASSERT_TRUE(model_.SetParameterData(header, c.text, kParamDescription, 0));
    const Bytes b = BytesOf(header);
    for (const auto& [at, bytes] : c.stored) {
      EXPECT_EQ(Hex(Bytes(b.begin() + static_cast<std::ptrdiff_t>(at),
                          b.begin() + static_cast<std::ptrdiff_t>(at + bytes.size()))),
                Hex(Bytes(bytes.begin(), bytes.end())))
          << "at " << at;
    }
    char back[20] = {};
    ASSERT_TRUE(model_.GetParameter(back, header, kParamDescription, 0));
    EXPECT_STREQ(back, c.text);
  }
}

TEST_F(ModelType3Test, PasswordsAreFourDigitsAndDamagedOnesTheFactorys) {
  struct Read {
    uint8_t bytes[2];
    const char* text;
  };
  const Read reads[] = {
      {{0x43, 0x21}, "4321"}, {{0x98, 0xFF}, "98"}, {{0x1F, 0x23}, "1"}, {{0xFF, 0x12}, ""},
      {{0x12, 0xB4}, "8062"},  // a damaged digit: the factory password
  };
  // Written into a header of zeros: the digits, a 0xF nibble after the last one, and the
  // bytes after the one that ends the text kept.
  struct Write {
    const char* text;
    uint8_t bytes[2];
  };
  const Write writes[] = {{"4321", {0x43, 0x21}}, {"98", {0x98, 0xFF}}, {"1", {0x1F, 0x00}},
                          {"", {0xFF, 0x00}}};
  for (const Layout& l : {kLayouts[0], kLayouts[3]}) {
    Use(l);
    const uint32_t at = l.longHeader ? 42 : 24;
    for (const Read& r : reads) {
      SCOPED_TRACE(testing::Message() << l.name << " reads '" << r.text << "'");
      Bytes bytes(l.headerBytes, 0);
      bytes[at] = r.bytes[0];
      bytes[at + 1] = r.bytes[1];
      char text[8] = {};
      ASSERT_TRUE(model_.GetParameter(text, Header(bytes), kParamPassword, 0));
      EXPECT_STREQ(text, r.text);
    }
    for (const Write& w : writes) {
      SCOPED_TRACE(testing::Message() << l.name << " writes '" << w.text << "'");
      CMemBlock written = Header(Bytes(l.headerBytes, 0));
      ASSERT_TRUE(model_.SetParameterData(written, w.text, kParamPassword, 0));
      EXPECT_EQ(Hex(Bytes(written.GetDataAt(at), written.GetDataAt(at) + 2)),
                Hex(Bytes(w.bytes, w.bytes + 2)));
    }
  }
}

// The serial text: two decimal digits of the first byte's low seven bits, the second byte in
// hex, the last two as a decimal number; the short header's prefix is its flag bit.
TEST_F(ModelType3Test, SerialTextsAndTheirPrefix) {
  struct Case {
    size_t layout;
    uint8_t bytes[4];
    const char* text;
  };
  const Case cases[] = {
      {3, {0x05, 0x12, 0x11, 0xD7}, "M05124567"},
      {3, {0x85, 0x12, 0x11, 0xD7}, "M05124567"},  // the long header drops the flag
      {0, {0x05, 0xAB, 0x00, 0x07}, "M05AB0007"},
      {0, {0x85, 0xAB, 0x00, 0x07}, "V05AB0007"},
      {1, {0x85, 0x12, 0x11, 0xD7}, "V05124567"},  // at 44 from hardware version 1
  };
  for (const Case& c : cases) {
    const Layout& l = kLayouts[c.layout];
    SCOPED_TRACE(testing::Message() << l.name << " " << c.text);
    Use(l);
    const uint32_t at = l.longHeader ? 16 : l.hardware != 0 ? 44 : 0;
    Bytes bytes(l.headerBytes, 0);
    std::memcpy(bytes.data() + at, c.bytes, 4);
    char text[20] = {};
    ASSERT_TRUE(model_.GetParameter(text, Header(bytes), kParamSerial, 0));
    EXPECT_STREQ(text, c.text);
    // Written back from its own text into a blank header: the same bytes (the long header
    // keeps the flag bit it has).
    CMemBlock written = Header(Bytes(l.headerBytes, 0));
    ASSERT_TRUE(model_.SetParameterData(written, c.text, kParamSerial, 0));
    Bytes expected(c.bytes, c.bytes + 4);
    if (l.longHeader) expected[0] &= 0x7F;
    EXPECT_EQ(Hex(Bytes(written.GetDataAt(at), written.GetDataAt(at) + 4)), Hex(expected));
  }
}

// ---- capabilities ----

// Every fixed answer of the type's table and of the table it shares with type 4, in every
// layout.
TEST_F(ModelType3Test, TheFixedAnswersAreTheTablesRows) {
  for (const Layout& l : kLayouts) {
    SCOPED_TRACE(l.name);
    Use(l);
    modeltest::ExpectAnswersOfRows(model_, kCapabilities);
    modeltest::ExpectAnswersOfRows(model_, family134::kHeaderCapabilities);
  }
}

// Every answer of the type, fixed or worked out from the layout: the short header (5.0)
// and a long one (5.1).
TEST_F(ModelType3Test, EveryAnswerFollowsTheLayout) {
  enum Width { kYesNo, kU16, kU32 };
  struct Answer {
    bool answer;
    std::optional<uint32_t> value;
  };
  struct Case {
    uint32_t code;
    Width width;
    Answer shortHeader;
    Answer longHeader;
  };
  const Answer yes{true, std::nullopt};
  const Answer no{false, std::nullopt};
  const Case cases[] = {
      {kCapStartModes, kU16, {true, 26}, {true, 58}},
      {kCapChannelAlarms, kYesNo, yes, yes},
      {kCapLoggingOption0, kYesNo, no, no},
      {kCapChannelKinds, kU16, {true, 8}, {true, 8}},
      {kCapHumidityPages, kYesNo, no, no},
      {kCapDisplayUnits, kYesNo, no, no},
      {kCapDisplayChannelOption, kYesNo, yes, yes},
      {kCapReadingAreaAddress, kU32, {true, 48}, {true, 52}},
      {kCapAlarmCount2Max, kU16, {false, 0}, {true, 15}},
      {kCapAlarmCount1Max, kU16, {true, 15}, {true, 15}},
      {kCapLongestInterval, kU32, {true, 15300}, {true, 15300}},
      {kCapReadingMemorySize, kU32, {true, 2000}, {true, 1988}},
      {kCapPasswordMaxLength, kU16, {true, 4}, {true, 4}},
      {kCapShortestInterval, kU32, {true, 60}, {true, 60}},
      {kCapPasswordIndex, kU16, {true, 0}, {true, 0}},
      {kCapPasswordFlag0, kYesNo, no, no},
      {kCapPasswordLevels, kU16, {true, 3}, {true, 3}},
      {kCapCounterChannel, kYesNo, no, no},
      {kCapChannelCount, kU16, {true, 1}, {true, 1}},
      {kCapReverseSamples, kYesNo, yes, yes},
      {kCapDropReplyChecksum, kYesNo, yes, yes},
      {kCapOverwriteWhenFull, kYesNo, yes, yes},
      {kCap3LongHeader, kYesNo, no, yes},
      {kCap3LongInterval, kU32, no, {true, 15300}},
      {kCap3IntervalStep, kU32, no, {true, 60}},
      {45, kYesNo, no, no},
      {kCap3ClockBaseYear, kU16, {true, 1990}, {true, 1990}},
      {kCap3HeaderLength, kU32, {true, 48}, {true, 52}},
      {kCap3ZoneRecorded, kYesNo, no, yes},
      {kCap3TextLength, kU16, {true, 16}, {true, 16}},
      {50, kYesNo, no, no},
      {kCap3AreaSize, kU32, {true, 2000}, {true, 1988}},
      {52, kYesNo, no, no},
  };
  for (const Layout& l : {kLayouts[0], kLayouts[2]}) {
    Use(l);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << l.name << ", capability " << c.code);
      const Answer& a = l.longHeader ? c.longHeader : c.shortHeader;
      uint32_t out = 0xA5A5A5A5u;
      EXPECT_EQ(model_.GetCapability(c.code, &out), a.answer);
      EXPECT_EQ(model_.GetCapability(c.code, nullptr), a.answer);
      if (!a.value) continue;
      if (c.width == kU16) {
        EXPECT_EQ(out & 0xFFFF, *a.value);
      } else {
        EXPECT_EQ(out, *a.value);
      }
    }
    modeltest::ExpectOnePasswordOfBothLevels(model_);
  }
}

}  // namespace
