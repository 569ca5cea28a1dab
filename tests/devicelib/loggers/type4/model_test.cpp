// The type-4 model over hand-built header blocks: the layouts and their sizes, the request
// packets and their framing, the encodings of the header's values, the capability answers,
// the firmware check and the status questions of the reader code.
#include "devicelib/loggers/type4/model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "devicelib/base/connection.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/loggers/type4/codes.h"
#include "devicelib/loggers/type4/device.h"
#include "tests/support/byte_text.h"

namespace {

using testsupport::Bytes;
using testsupport::Hex;
using namespace type4;

// The model is tested with no logger attached: packets and header blocks pass through memory, and
// failures are read from the connection the model was given, since its methods return only true or
// false.
class ModelType4Test : public ::testing::Test {
 protected:
  // The version goes first because the areas a model accepts depend on it. The result of setting
  // the area is dropped here, so a test that cares about a refusal must call SetReadingAreaSize
  // itself, as the layout test does.
  void Firmware(uint16_t major, uint16_t minor, uint32_t area = 0) {
    model_.SetVersion(major, minor);
    model_.SetReadingAreaSize(area);
  }
  // A header block of the current layout, all zero but for the bytes given.
  CMemBlock Header(const std::vector<std::pair<size_t, uint8_t>>& bytes = {}) {
    // The length comes from the model, so Firmware() must run before Header(). The offsets are not
    // checked: byte 73 exists in the 96-byte header of major 2 but lies past the end of the
    // 60-byte one of firmware 1.3.
    Bytes data(model_.HeaderLength(), 0);
    for (const auto& [at, value] : bytes) data[at] = value;
    CMemBlock block;
    block.SetData(data.data(), data.size());
    // With the range starting at address 0, an index into the block's data is also the header
    // address.
    block.SetRange(kKeyHeader, 0, static_cast<int32_t>(data.size()));
    return block;
  }
  int32_t Error() { return connection_.Error().Code(); }

  // Declared before the model, which keeps its address, so that the connection is built first and
  // destroyed last.
  CConnection connection_{0};
  CModelType4 model_{&connection_};
};

TEST_F(ModelType4Test, EachLayoutHasItsHeaderAreaAndMemory) {
  struct Case {
    uint16_t major, minor;
    uint32_t area;  // asked for (major 2)
    uint32_t header, areaSize, memory;
  };
  // For major 1 the area is what the header leaves of 2048 bytes, as in 58 + 1990, and the size
  // passed in does not matter. For major 2 the size must be one the logger can have: 3000 is
  // refused and leaves area and memory at 0, with the header still 96 bytes.
  const Case cases[] = {
      {1, 0, 0, 48, 2000, 2048},    {1, 1, 0, 48, 2000, 2048},    {1, 2, 0, 58, 1990, 2048},
      {1, 3, 0, 60, 1988, 2048},    {2, 0, 2000, 96, 2000, 2048}, {2, 1, 4000, 96, 4000, 4096},
      {2, 0, 8000, 96, 8000, 8192}, {2, 0, 3000, 96, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.major << "." << c.minor << " " << c.area);
    model_.SetVersion(c.major, c.minor);
    EXPECT_EQ(model_.SetReadingAreaSize(c.area), c.memory != 0);
    EXPECT_EQ(model_.HeaderLength(), c.header);
    EXPECT_EQ(model_.AreaSize(), c.areaSize);
    EXPECT_EQ(model_.GetMemorySize(), c.memory);
  }
}

TEST_F(ModelType4Test, ReadsAndWritesStayWithinTheirChunksAndPages) {
  struct Read {
    uint16_t major;
    uint32_t address, length;
    const char* request;  // empty: refused
  };
  // The second byte is the length plus 2, so 252 gives FE and 253 is refused. Major 1 packs the
  // high address bits into the third byte as 0xA0 | high << 1: 0x1F3 gives A2 F3, and 2000 (0x7D0)
  // gives AE D0. Major 2 sends the plain high byte, 01 F3.
  const Read reads[] = {
      {1, 0x1F3, 16, "E9 12 A2 F3"}, {2, 0x1F3, 16, "E9 12 01 F3"},
      {1, 2000, 100, "E9 32 AE D0"},  // cut to the 48 bytes before the end of memory
      {2, 7940, 252, "E9 FE 1F 04"},  {2, 0, 253, ""},
  };
  for (const Read& r : reads) {
    SCOPED_TRACE(testing::Message() << r.major << " @" << r.address << " " << r.length);
    Firmware(r.major, 0, 8000);
    CMemBlock block;
    // The block serves both ways: its range says what to read, and the finished request replaces
    // its data.
    block.SetRange(kKeyReadings, r.address, static_cast<int32_t>(r.length));
    const bool built = model_.BuildMemoryRead(block);
    EXPECT_EQ(built, r.request[0] != '\0');
    if (built) {
      EXPECT_EQ(Hex(Bytes(block.Data(), block.Data() + block.DataLength())), r.request);
    }
  }
  struct Write {
    uint16_t major;
    uint32_t address, most;
  };
  // A write stops at the end of its page and at a chunk limit, whichever comes first. Major 1 has
  // 16-byte pages and at most 9 bytes: address 7 leaves 9, address 12 leaves 4. Major 2 has
  // 32-byte pages and at most 16 bytes: address 20 leaves 12, address 8 is held to 16.
  for (const Write& w : {Write{1, 7, 9}, Write{1, 12, 4}, Write{1, 16, 9}, Write{2, 20, 12},
                         Write{2, 8, 16}, Write{2, 31, 1}}) {
    Firmware(w.major, 0, 8000);
    EXPECT_EQ(model_.WriteLength(w.address), w.most) << w.major << " @" << w.address;
  }
}

// A read is framed behind the lead byte with its 8-bit sum, the sum sent bit-reversed; the
// data of its reply come back into their bit order.
TEST_F(ModelType4Test, AReadIsFramedWithItsSumBitReversed) {
  CDeviceType4 device(&connection_);
  ASSERT_EQ(device.CreateProductFamily(), 1);
  Firmware(1, 1);
  CMemBlock block;
  block.SetRange(kKeyHeader, 0x1F3, 16);
  ASSERT_TRUE(model_.BuildMemoryRead(block));
  ASSERT_EQ(device.FramePacket(&block, 1), 1);
  // The sum includes the lead byte: B3 + E9 + 12 + A2 + F3 = 0x343, of which 0x43 is kept and sent
  // reversed as C2.
  EXPECT_EQ(Hex(Bytes(block.Data(), block.Data() + block.DataLength())), "B3 E9 12 A2 F3 C2");
  CMemBlock write;
  write.SetRange(kKeyHeader, 4, 1);
  const uint8_t data = 0x01;
  ASSERT_TRUE(model_.BuildMemoryWrite(write, &data, 1));
  ASSERT_EQ(device.FramePacket(&write, 1), 1);
  // Here the sum is 0x242, and 0x42 is the same in either bit order.
  EXPECT_EQ(Hex(Bytes(write.Data(), write.Data() + write.DataLength())), "B3 E7 03 A0 04 01 42");
}

TEST_F(ModelType4Test, HeaderValuesReadAndWriteInTheirEncodings) {
  Firmware(2, 1, 2000);
  // The zone's bias: bits 0-4 and a sign bit 5; bits 6 and 7 are the flags'.
  CMemBlock h = Header({{73, 0xFF}});
  int16_t zone = 0;
  // The six bits are two's complement: 0x3F reads as -1 once the flag bits are masked off, and
  // 0x1F is the largest bias, 31.
  ASSERT_TRUE(model_.GetParameter(&zone, h, kParamZone, 0));
  EXPECT_EQ(zone, -1);
  h = Header({{73, 0x1F}});
  ASSERT_TRUE(model_.GetParameter(&zone, h, kParamZone, 0));
  EXPECT_EQ(zone, 31);
  h = Header({{73, 0xC0}});
  // In six bits -20 is 64 - 20 = 0x2C. Both flag bits are set beforehand to show that the write
  // keeps them.
  ASSERT_TRUE(model_.SetParameter(h, static_cast<uint32_t>(-20), kParamZone, 0));
  EXPECT_EQ(h.Data()[73], 0xC0 | 0x2C);
  // The third value: tenths in a byte, never 0.
  struct Third {
    double in;
    uint8_t stored;
  };
  // Zero is raised to 1, and 30.0 would be 300 tenths and is held to 255. A negative value also
  // becomes 255, not the minimum.
  for (const Third& t : {Third{0.0, 1}, Third{30.0, 255}, Third{-1.0, 255}, Third{2.5, 25}}) {
    ASSERT_TRUE(model_.SetParameterData(h, &t.in, kParamThirdValue, 0));
    EXPECT_EQ(h.Data()[72], t.stored) << t.in;
  }
  h = Header();
  double third = 0.0;
  ASSERT_TRUE(model_.GetParameter(&third, h, kParamThirdValue, 0));
  // A stored 0 reads as if it were 1, matching what writing 0.0 stores.
  EXPECT_DOUBLE_EQ(third, 0.1);
  // The limits: signed tenths of a degree Fahrenheit, held to 16 bits.
  h = Header({{68, 0x03}, {69, 0x02}});
  double limit = 0.0;
  ASSERT_TRUE(model_.GetParameter(&limit, h, kParamUpperLimit, 0));
  // The high byte comes first: 0x0302 is 770 tenths.
  EXPECT_DOUBLE_EQ(limit, 77.0);
  limit = 1e9;
  ASSERT_TRUE(model_.SetParameterData(h, &limit, kParamUpperLimit, 0));
  EXPECT_EQ(Hex(Bytes(h.Data() + 68, h.Data() + 70)), "7F FF");
  limit = -40.04;
  ASSERT_TRUE(model_.SetParameterData(h, &limit, kParamLowerLimit, 0));
  // -400.4 tenths is stored as -400, which is 0xFE70.
  EXPECT_EQ(Hex(Bytes(h.Data() + 70, h.Data() + 72)), "FE 70");
}

TEST_F(ModelType4Test, TextsAreStoredSoThatTheyReadBack) {
  struct Case {
    uint16_t major, minor;
    uint32_t id;
    const char* text;
    size_t at;
    const char* stored;  // the field's bytes
  };
  // Direction belongs to the field as well as the firmware: on 1.2 the user text is in order,
  // while on 2.0 it is back to front, character i in byte 7 - i.
  const Case cases[] = {
      // In order on firmware 1.0.
      {1, 0, kParamDescription, "Cold", 32, "43 6F 6C 64 00 00 00 00 00 00 00 00 00 00 00 00"},
      // Back to front from firmware 1.1 (hardware 1) on: character i in byte 15 - i.
      {1, 1, kParamDescription, "Cold", 0, "00 00 00 00 00 00 00 00 00 00 00 00 64 6C 6F 43"},
      {2, 0, kParamUserText, "Box 9", 88, "00 00 00 39 20 78 6F 42"},
      {1, 2, kParamUserText, "Box 9", 49, "42 6F 78 20 39 00 00 00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Firmware(c.major, c.minor, 2000);
    model_.Secondary().SetVersion(c.major == 1 && c.minor != 0 ? 1 : 0, 0);
    CMemBlock h = Header();
    ASSERT_TRUE(model_.SetParameterData(h, c.text, c.id, 0));
    const size_t n = c.id == kParamDescription ? 16 : 8;
    EXPECT_EQ(Hex(Bytes(h.Data() + c.at, h.Data() + c.at + n)), c.stored);
    char back[20] = {};
    ASSERT_TRUE(model_.GetParameter(back, h, c.id, 0));
    EXPECT_STREQ(back, c.text);
  }
  // Erased memory at address 0 is no character.
  Firmware(1, 1);
  model_.Secondary().SetVersion(1, 0);
  // In the reversed field byte 15 holds the first character and byte 0 the last.
  CMemBlock h = Header({{0, 0xFF}, {15, 'A'}});
  char back[20] = {};
  ASSERT_TRUE(model_.GetParameter(back, h, kParamDescription, 0));
  EXPECT_STREQ(back, "A");
}

TEST_F(ModelType4Test, SerialTextsAndTheirBytes) {
  struct Case {
    uint8_t bytes[4];
    const char* text;
  };
  // A first byte below 100 is spelled as two letters, 0x0C (12) as CC; from 100 on it is shown in
  // hexadecimal, with dashes. The other three bytes hold two 12-bit numbers: 0F A1 2C is 0x0FA =
  // 250 and 0x12C = 300.
  const Case cases[] = {
      {{0x0C, 0x0F, 0xA1, 0x2C}, "CC250300"}, {{0x62, 0x00, 0x10, 0x05}, "AI001005"},
      {{0x63, 0x3E, 0x70, 0x00}, "AJ999000"}, {{0x9A, 0x0F, 0xA1, 0x2C}, "9A-0250-0300"},
      {{0xFF, 0xFF, 0xFF, 0xFF}, "FF-4095-4095"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatSerialNumber(c.bytes), c.text);
    uint8_t back[4] = {};
    ASSERT_TRUE(ParseSerialNumber(c.text, back)) << c.text;
    EXPECT_EQ(Hex(Bytes(back, back + 4)), Hex(Bytes(c.bytes, c.bytes + 4))) << c.text;
  }
  uint8_t bytes[4] = {1, 2, 3, 4};
  // Formatting and parsing are not full inverses: BF40954095 is how 05 FF FF FF reads, yet it is
  // refused as input. A refusal must leave the caller's bytes untouched, hence the preset 1 to 4.
  for (const char* refused : {"9A250300", "CC2503", "CC25030X", "5A-4096-0000", "", "BF40954095"}) {
    EXPECT_FALSE(ParseSerialNumber(refused, bytes)) << refused;
    EXPECT_EQ(Hex(Bytes(bytes, bytes + 4)), "01 02 03 04") << refused;
  }
}

TEST_F(ModelType4Test, CapabilitiesFollowTheFirmware) {
  struct Case {
    uint16_t major, minor, hardware;
    uint16_t startModes;
    bool secondCount, reversedDescription;
  };
  // The start modes are bits: 36 is 4 (at once) plus 32 (after a delay), which firmware 1.0 and
  // 1.1 lack.
  const Case cases[] = {
      {1, 0, 0, 4, false, false}, {1, 1, 1, 4, false, true}, {1, 2, 1, 36, false, true},
      {1, 3, 1, 36, true, true},  {2, 0, 0, 36, false, true}, {2, 1, 0, 36, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.major << "." << c.minor);
    Firmware(c.major, c.minor, 2000);
    model_.Secondary().SetVersion(c.hardware, 0);
    uint16_t modes = 0;
    EXPECT_TRUE(model_.GetCapability(kCapStartModes, &modes));
    EXPECT_EQ(modes, c.startModes);
    // The preset 99 shows that a capability the logger lacks still sets its output to 0.
    uint16_t second = 99;
    EXPECT_EQ(model_.GetCapability(kCapAlarmCount2Max, &second), c.secondCount);
    EXPECT_EQ(second, c.secondCount ? 15 : 0);
    EXPECT_EQ(model_.GetCapability(kCap4DescriptionReversed, nullptr), c.reversedDescription);
    uint16_t year = 0;
    EXPECT_TRUE(model_.GetCapability(kCap4ClockBaseYear, &year));
    EXPECT_EQ(year, 1990);
    uint32_t memory = 0;
    EXPECT_TRUE(model_.GetCapability(kCapReadingMemorySize, &memory));
    // This does not follow the area of 2000 set above: it is 8096 for each row, the largest area,
    // 8000, plus the 96-byte header.
    EXPECT_EQ(memory, 8096u);
  }
}

TEST_F(ModelType4Test, TheHardwareVersionMustGoWithTheFirmware) {
  struct Case {
    uint16_t major, minor, hardware;
    bool accepted;
  };
  const Case cases[] = {{1, 0, 0, true},  {1, 0, 1, false}, {1, 2, 1, true},
                        {1, 2, 0, false}, {2, 1, 0, true},  {2, 1, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.major << "." << c.minor << " hardware " << c.hardware);
    Firmware(c.major, c.minor, 2000);
    // Before the header is read every hardware version passes.
    Bytes reply = {0xA0, 0, 0, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(c.major << 4 | c.minor), 0, 0, 0};
    CMemBlock status;
    status.SetData(reply.data(), reply.size());
    // The reply has 13 bytes, the echoed command and 12 of data; byte 9 packs the version, so 1.2
    // is 0x12.
    status.SetRange(kKeyCommands, 0xA0, 12);
    EXPECT_TRUE(model_.ParseVersionReply(status));
    model_.SetReadingAreaSize(2000);
    CMemBlock h = Header();
    ASSERT_TRUE(model_.SetParameter(h, c.hardware, kParamHardware, 0));
    // The hardware version is held in the header, so a mismatch can only be found at this step,
    // after the version reply has passed.
    EXPECT_EQ(model_.ParseStatusReply(h), c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(Error(), VMAPI_ERR_INIT_VERSION);
    }
  }
  // A firmware of none of the layouts is refused at once.
  model_.SetVersion(1, 4);
  EXPECT_FALSE(model_.CheckFirmwareVersion(0));
  EXPECT_EQ(Error(), VMAPI_ERR_FIRMWARE_VERSION);
}

TEST_F(ModelType4Test, TheReaderCodeAsksTheStatusByteByKind) {
  Firmware(1, 3);
  CMemBlock h = Header({{28, 0xE4}});  // logging, no start time, start set, option
  Bytes reply = {0xA0, 0, 0, 0, 0, 0, 0, 0, 0xE4, 0x13, 0x02, 0, 0};
  CMemBlock status;
  status.SetData(reply.data(), reply.size());
  status.SetRange(kKeyCommands, 0xA0, 12);
  ASSERT_TRUE(model_.ParseReplyBlock(status, 1));
  struct Case {
    uint32_t kind, selector, answer;
  };
  // Kind 4 is the one asked with two selectors, and they answer differently. Kind 9 answers 0
  // instead of failing.
  for (const Case& c : {Case{0, 0, 1}, Case{1, 0, 1}, Case{2, 0, 1}, Case{3, 0, 0}, Case{4, 0, 1},
                        Case{4, 1, 0}, Case{5, 0, 1}, Case{6, 0, 0}, Case{9, 0, 0}}) {
    EXPECT_EQ(model_.GetStatusFlag(c.kind, c.selector), c.answer) << c.kind << "/" << c.selector;
  }
}

}  // namespace
