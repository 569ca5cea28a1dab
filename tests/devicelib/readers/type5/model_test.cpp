// The reader model over hand-built blocks: the parameter values, the requests and their
// block keys, the answers of each firmware generation, the firmware check, the data-area
// walk, the record checks and conversions, and the decoding of the configuration. The
// configuration bytes come from the simulated reader's own writer, the records from the
// record writer of the test tree.
#include "devicelib/readers/type5/model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "devicelib/base/byte_order.h"
#include "devicelib/base/connection.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/memory/block_transfer.h"
#include "devicelib/memory/mem_block_list.h"
#include "devicelib/memory/param_location.h"
#include "devicelib/memory/request_blocks.h"
#include "devicelib/product/product_factories.h"
#include "devicelib/readers/type5/channel_set.h"
#include "devicelib/readers/type5/device.h"
#include "tests/devicelib/loggers/type4/type4_test_support.h"
#include "tests/devicelib/readers/type5/reader_test_support.h"
#include "tests/support/byte_text.h"

namespace {

using namespace type5;
using readertest::V;
using simdev::ReaderLayoutOf;
using simdev::ReaderSettings;
using simdev::SimulatedReader;
using testsupport::Bytes;
using testsupport::Hex;

// A reader model of a type, told its firmware by a version reply.
class Reader {
 public:
  Reader(uint32_t type, uint8_t major, uint8_t minor, uint8_t sub = 0)
      : model_(dynamic_cast<CReaderModel*>(CreateProductModel(&connection_, type))) {
    // An ASSERT returns a value-less result and does not compile in a constructor, so this is an
    // EXPECT.
    EXPECT_NE(model_, nullptr);
    Version(major, minor, sub);
  }
  CReaderModel& operator*() { return *model_; }
  CReaderModel* operator->() { return model_.get(); }
  CConnection* Connection() { return &connection_; }
  int32_t Error() { return connection_.Error().Code(); }

  bool Version(uint8_t major, uint8_t minor, uint8_t sub = 0, uint8_t battery = 80) {
    CMemBlock v;
    // The command byte is followed by the nine payload bytes: major, minor and sub number, the
    // version flag, the battery voltage in steps of 0.05 volts (80 is 4.0 volts), and the rest.
    // The header length of 1 set below makes the model skip the command byte.
    const Bytes data = {kVersionCommand, major, minor, sub, 0, battery, 0, 0, 0, 3};
    v.SetData(data.data(), data.size());
    v.SetRange(kKeyVersion, kVersionAddress, kVersionPayload);
    v.SetHeaderLength(1);
    return model_->ParseVersionReply(v);
  }
  // The configuration bytes of settings, as the first 202 bytes of the block.
  static CMemBlock Config(const ReaderSettings& settings, uint32_t type = 5) {
    // The layout is that of firmware 3.0 whatever firmware the model was told. Tests that need
    // another generation change the version reply, not these bytes.
    const Bytes c = SimulatedReader::MakeConfig(settings, ReaderLayoutOf(static_cast<uint8_t>(type), 3, 0));
    CMemBlock block;
    // The writer's bytes are cut to the part the library reads.
    block.SetData(c.data(), kConfigUsed);
    block.SetRange(kKeyConfig, 0, kConfigUsed);
    return block;
  }
  bool TakeConfig(const ReaderSettings& settings) {
    // The settings are written for the model's own type, because the meaning of the hardware code
    // depends on it.
    CMemBlock c = Config(settings, model_->GetProductType());
    // The first call takes the values over; the second judges the hardware code and version, and
    // its refusal makes the result false with the reason in the connection's error.
    return model_->ParseReplyBlock(c, 1) && model_->ParseStatusReply(c);
  }

 private:
  // Declared before the model, which was created with a pointer to it, so that it is destroyed
  // after the model.
  CConnection connection_{0};
  std::unique_ptr<CReaderModel> model_;
};

// ---- parameters ----

TEST(ReaderParameters, ValuesReadAndWriteAsTheReaderKeepsThem) {
  Reader r(5, 3, 0);
  // The parameter calls below work on this block alone. Nothing is sent, and a write changes just
  // the bytes in it.
  CMemBlock c = Reader::Config(ReaderSettings{});
  char serial[16] = {};
  ASSERT_TRUE(r->GetParameter(serial, c, kParamSerial, 0));
  EXPECT_STREQ(serial, "2581-693");

  struct SerialCase {
    const char* text;
    Bytes bytes;
  };
  // The first eight characters each give half a byte. A hex digit gives its value and another or
  // missing character gives F, except in the fifth place, where the dash or a missing character
  // gives 0. So "12G4-5678" becomes 1 2 F 4 0 5 6 7 and its last 8 is dropped, and "12" becomes 1
  // 2 F F 0 F F F.
  for (const SerialCase& k : {SerialCase{"2581-693", {0x25, 0x81, 0x06, 0x93}},
                              SerialCase{"12G4-5678", {0x12, 0xF4, 0x05, 0x67}},
                              SerialCase{"ABCD7EF0", {0xAB, 0xCD, 0x7E, 0xF0}},
                              SerialCase{"12", {0x12, 0xFF, 0x0F, 0xFF}}}) {
    SCOPED_TRACE(k.text);
    ASSERT_TRUE(r->SetParameterData(c, k.text, kParamSerial, 0));
    EXPECT_EQ(Hex(Bytes(c.Data(), c.Data() + 4)), Hex(k.bytes));
  }

  // Doubles: the rounding step rounds and keeps at least 2.0; the thresholds truncate.
  struct RealCase {
    uint32_t id;
    double value;
    size_t address;
    uint8_t stored;
  };
  // The values are kept in tenths. A step of 1.0 is raised to 20, 2.25 is 22.5 tenths and rounds
  // up to 23, and 4.04 rounds down to 40. The threshold 3.99 is 39.9 tenths and is cut to 39,
  // where rounding would give 40.
  for (const RealCase& k : {RealCase{kParamRoundingStep, 1.0, 32, 20},
                            RealCase{kParamRoundingStep, 2.25, 32, 23},
                            RealCase{kParamRoundingStep, 4.04, 32, 40},
                            RealCase{kParamBatteryEmpty, 3.99, 7, 39},
                            RealCase{kParamBatteryFull, 4.8, 8, 48}}) {
    SCOPED_TRACE(testing::Message() << k.id << " " << k.value);
    ASSERT_TRUE(r->SetParameterData(c, &k.value, k.id, 0));
    EXPECT_EQ(c.Data()[k.address], k.stored);
    double back = 0;
    ASSERT_TRUE(r->GetParameter(&back, c, k.id, 0));
    // What reads back is the stored value, not the one written: 2.25 returns as 2.3.
    EXPECT_DOUBLE_EQ(back, k.stored * 0.1);
  }

  // Coded values: what a write stores and what reads back.
  struct CodedCase {
    uint32_t id;
    uint32_t written;
    size_t address;
    // The bits of the stored byte that belong to the parameter. The others are shared with further
    // settings and are not compared.
    uint8_t mask;
    uint8_t stored;
    uint32_t read;
  };
  // Date format and range mode are stored one lower than the caller's number. Print unit 2 is
  // stored as 0, while 8 is stored as 1 and reads back as 1. A switch takes a nonzero value such
  // as 7 as 1. The asset number has two bytes, so 0x12345 loses its top digit and reads 0x2345;
  // the used length keeps four, low byte first.
  for (const CodedCase& k : {CodedCase{kParamDateFormat, 2, 17, 0x01, 0x01, 2},
                             CodedCase{kParamDateFormat, 1, 17, 0x01, 0x00, 1},
                             CodedCase{kParamRangeMode, 2, 24, 0xFF, 1, 2},
                             CodedCase{kParamRangeMode, 1, 24, 0xFF, 0, 1},
                             CodedCase{kParamPrintUnit, 8, 18, 0xFF, 1, 1},
                             CodedCase{kParamPrintUnit, 2, 18, 0xFF, 0, 2},
                             CodedCase{kParamCompressionMode, 1, 23, 0x60, 0x20, 1},
                             CodedCase{kParamProtected, 7, 36, 0x01, 0x01, 1},
                             CodedCase{kParamAssetNumber, 0x12345, 20, 0xFF, 0x45, 0x2345},
                             CodedCase{kParamUsedLength, 0x00A1B2C3, 198, 0xFF, 0xC3, 0x00A1B2C3}}) {
    SCOPED_TRACE(testing::Message() << k.id << " " << k.written);
    ASSERT_TRUE(r->SetParameter(c, k.written, k.id, 0));
    EXPECT_EQ(c.Data()[k.address] & k.mask, k.stored);
    // Parameters differ in width, so the variable is wide and starts at zero. Bytes that the call
    // does not write then count as zero.
    uint64_t back = 0;
    ASSERT_TRUE(r->GetParameter(&back, c, k.id, 0));
    EXPECT_EQ(back, k.read);
  }

  // Texts read with their field's length and a zero; message line n lies at 98 + 25 n.
  char line[26] = {};
  ASSERT_TRUE(r->GetParameter(line, c, kParamMessageLine, 3));
  EXPECT_STREQ(line, "Line four");
  EXPECT_FALSE(r->GetParameter(line, c, kParamMessageLine, 4));
  EXPECT_FALSE(r->GetParameter(line, c, kParamConfigBlock, 0));
  EXPECT_FALSE(r->GetParameter(line, c, 45, 0));
}

TEST(ReaderRequests, ReadsOfTheConfigurationAndTheirBlockKeys) {
  Reader r(5, 3, 0);
  CRequestBlocks read(true, true, true);
  // Asking for one message line still plans a read of the whole used configuration from address 0.
  // The request holds the command, a three-byte address and the count less one: C9 is 201, for 202
  // bytes.
  ASSERT_TRUE(r->BuildReadRequest(read, kParamMessageLine, 0));
  EXPECT_EQ(Hex(Bytes(read.Request()->Data(), read.Request()->Data() + read.Request()->DataLength())),
            "22 00 00 00 C9");
  EXPECT_EQ(read.Request()->Key(), kKeyConfig);
  // The reply repeats the five bytes of the request before the data.
  EXPECT_EQ(read.Reply()->DataLength(), 5u + kConfigUsed);
  CRequestBlocks version(true, true, true);
  ASSERT_TRUE(r->BuildReadRequest(version, kParamVersion, 0));
  EXPECT_EQ(Hex(Bytes(version.Request()->Data(), version.Request()->Data() + 1)), "11");
  // These cannot be read one by one, not even the memory option, which has an address in this
  // firmware. The last id, 46, is not a parameter the model can request.
  for (uint32_t refused : {uint32_t{kParamConfigBlock}, uint32_t{kParamMemoryOption},
                           uint32_t{kParamExtension}, 46u}) {
    CRequestBlocks none(true, true, true);
    EXPECT_FALSE(r->BuildReadRequest(none, refused, 0)) << refused;
  }
  // The key follows the range: configuration, extension (528 + 1,520 bytes), data area.
  struct KeyCase {
    uint32_t address;
    uint32_t count;
    int32_t key;
  };
  // Where a transfer starts decides its key. The one at 520 with 16 bytes runs past 528 and still
  // counts as configuration. The extension ends at 528 + 1,520 = 2,048, so 2047 is its last byte
  // and 2048 the first of the data area.
  for (const KeyCase& k : {KeyCase{100, 20, kKeyConfig}, KeyCase{520, 16, kKeyConfig},
                           KeyCase{530, 1, kKeyExtension}, KeyCase{2047, 1, kKeyExtension},
                           KeyCase{2048, 1, kKeyData}, KeyCase{8736, 256, kKeyData}}) {
    EXPECT_EQ(r->KeyOfTransfer(k.address, k.count), k.key) << k.address;
  }
}

// ---- generations ----

TEST(ReaderGenerations, CapabilitiesLocationsAndNamesByTypeAndFirmware) {
  // One row for each type and firmware. The flags are expected answers of GetCapability, and the
  // addresses and lengths those of GetParameterLocation.
  struct Row {
    uint32_t type;
    uint8_t major, minor, sub;
    uint32_t dataStart;
    bool newer, option, list, reader53;
    uint32_t extension;
    uint32_t optionAddress;  // 0: none
    uint32_t sensorTypes;
    bool caseSensitive;
  };
  // Newer firmware reads the data area with a command of its own, so that area starts at 0; older
  // firmware has it at 8,736 in the common address space and has no extension. The extension is
  // 1,256 bytes long in firmware 1.2 and 2.2 and 1,520 in the other newer rows. The memory option
  // lies at 794 in firmware 1.2 and at 530 elsewhere. Firmware 2.1 of type 5 differs by sub number
  // alone: sub 1 brings the out-of-specification list.
  const Row rows[] = {
      {5, 2, 1, 0, 8736, false, true, false, true, 0, 0, 12, true},
      {5, 2, 1, 1, 8736, false, true, true, true, 0, 0, 12, true},
      {5, 2, 2, 0, 0, true, true, true, true, 1256, 530, 12, true},
      {5, 1, 2, 0, 0, true, true, true, true, 1256, 794, 12, true},
      {5, 3, 0, 0, 0, true, true, true, true, 1520, 530, 12, true},
      {5, 2, 0, 0, 8736, false, false, false, true, 0, 0, 12, true},
      {9, 2, 0, 0, 0, true, true, true, true, 1520, 530, 1, false},
      {9, 1, 1, 0, 8736, false, true, true, true, 0, 0, 1, false},
      {9, 1, 0, 0, 8736, false, false, false, true, 0, 0, 1, false},
      {11, 3, 0, 0, 0, true, true, true, false, 1520, 530, 1, false},
      {11, 4, 0, 0, 0, true, true, true, false, 1520, 530, 1, false},
      {11, 1, 2, 0, 0, true, true, true, true, 1256, 794, 1, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.type << " " << int{row.major} << "." << int{row.minor}
                                    << " sub " << int{row.sub});
    Reader r(row.type, row.major, row.minor, row.sub);
    // Starts at 1 so that an expected 0 proves the value was written.
    uint32_t start = 1;
    ASSERT_TRUE(r->GetCapability(kCapDataStart, &start));
    EXPECT_EQ(start, row.dataStart);
    // For a plain yes or no the return value is the answer, and no output is passed.
    EXPECT_EQ(r->GetCapability(kCapDataCommand, nullptr), row.newer);
    EXPECT_EQ(r->GetCapability(kCapMemoryOption, nullptr), row.newer);
    EXPECT_EQ(r->GetCapability(kCapOptionFirmware, nullptr), row.option);
    EXPECT_EQ(r->GetCapability(kCapListOutOfSpec, nullptr), row.list);
    EXPECT_EQ(r->GetCapability(kCapReader53, nullptr), row.reader53);
    EXPECT_EQ(r->GetCapability(kCapPasswordCaseSensitive, nullptr), row.caseSensitive);
    uint32_t sensors = 0;
    ASSERT_TRUE(r->GetCapability(kCapSensorTypes, &sensors));
    EXPECT_EQ(sensors, row.sensorTypes);
    CParamLocation extension;
    // The extension has a location in older firmware too, but with a length of 0. The memory
    // option, in contrast, has none there, and the call fails.
    ASSERT_TRUE(r->GetParameterLocation(extension, kParamExtension, 0));
    EXPECT_EQ(extension.key, kKeyExtension);
    EXPECT_EQ(static_cast<uint32_t>(extension.length), row.extension);
    CParamLocation option;
    EXPECT_EQ(r->GetParameterLocation(option, kParamMemoryOption, 0), row.optionAddress != 0);
    if (row.optionAddress != 0) {
      EXPECT_EQ(option.address, row.optionAddress);
      EXPECT_EQ(option.key, kKeyExtension);
    }
    // Text orientation and compression mode only in option firmware.
    CParamLocation orientation;
    EXPECT_EQ(r->GetParameterLocation(orientation, kParamTextOrientation, 0), row.option);
    EXPECT_EQ(r->GetRevisionLetter(), 'a' + row.sub);
  }
}

// The model name from the reply blocks of an information read.
std::string ModelNameOf(Reader& r, uint8_t hardwareCode, uint8_t memoryOption) {
  // The name depends on type, firmware, hardware code and memory option. The first two are in the
  // model already; the others are handed over in blocks, as an information read would deliver
  // them.
  ReaderSettings s;
  s.hardwareCode = hardwareCode;
  CMemBlockList blocks;
  blocks.Add(Reader::Config(s, r->GetProductType()));
  CMemBlock option;
  CParamLocation where;
  // Older firmware has no address for the option, so no block is added and the name has to be made
  // without it.
  if (r->GetParameterLocation(where, kParamMemoryOption, 0)) {
    option.SetData(&memoryOption, 1);
    option.SetRange(kKeyExtension, where.address, 1);
    blocks.Add(option);
  }
  CDeviceType5 device(r.Connection());
  CChannelSetType5 set(r.Connection());
  GENERAL_INFO g{};
  g.size = GENERAL_INFO_SIZE;
  INFO_REQUEST request{};
  request.general = &g;
  request.channelSet = &set;
  EXPECT_TRUE(r->DecodeInfo(&request, blocks, device));
  // The conversion to a string copies the text before the local record goes away.
  return g.modelCode;
}

TEST(ReaderGenerations, ModelNames) {
  struct NameCase {
    uint32_t type;
    uint8_t major;
    uint8_t hardwareCode;
    uint8_t memoryOption;
    const char* name;
  };
  for (const NameCase& k : {NameCase{11, 4, 1, 3, "NW-QV-XBK"}, NameCase{11, 4, 1, 2, "NW-QV"},
                            NameCase{11, 3, 1, 0, "NP-QV"}, NameCase{9, 2, 1, 1, "QG-QV-XBK"},
                            NameCase{9, 2, 2, 0, "QG-QV"}, NameCase{9, 2, 3, 0, "\?\?-QV"},
                            NameCase{5, 3, 4, 2, "LB-QV"}}) {
    SCOPED_TRACE(k.name);
    Reader r(k.type, k.major, 0);
    CMemBlock c = Reader::Config([&] {
      ReaderSettings s;
      s.hardwareCode = k.hardwareCode;
      return s;
    }(), k.type);
    // The results of both calls are left aside on purpose of the table: hardware code 3 of type 9
    // is refused by the firmware check, yet the model must still be able to form a name.
    r->ParseReplyBlock(c, 1);
    r->ParseStatusReply(c);
    EXPECT_EQ(ModelNameOf(r, k.hardwareCode, k.memoryOption), k.name);
  }
}

TEST(ReaderGenerations, FirmwareCheckOfHardwareCodeAndVersion) {
  // The context is the text stored beside the error code; for a refused hardware version it is
  // that version, such as "0.2".
  struct CheckCase {
    uint32_t type;
    uint8_t code;
    uint8_t hardwareMajor;
    uint8_t hardwareMinor;
    int32_t error;
    const char* context;
  };
  // There are two kinds of refusal. A hardware code the type does not know means that the device
  // is not this type at all, so identification can go on. A known code with a hardware version
  // that is not accepted reports the version error, and its context tells the caller which version
  // was found.
  for (const CheckCase& k : {CheckCase{5, 4, 0, 1, 0, ""}, CheckCase{5, 5, 0, 0, VMAPI_ERR_NO_DEVICE, ""},
                             CheckCase{9, 3, 0, 0, VMAPI_ERR_NO_DEVICE, ""},
                             CheckCase{9, 0, 0, 0, VMAPI_ERR_NO_DEVICE, ""},
                             CheckCase{11, 2, 0, 2, VMAPI_ERR_INIT_VERSION, "0.2"},
                             CheckCase{11, 1, 1, 0, VMAPI_ERR_INIT_VERSION, "1.0"}}) {
    SCOPED_TRACE(testing::Message() << k.type << " code " << int{k.code});
    Reader r(k.type, 3, 0);
    ReaderSettings s;
    s.hardwareCode = k.code;
    s.hardwareMajor = k.hardwareMajor;
    s.hardwareMinor = k.hardwareMinor;
    EXPECT_EQ(r.TakeConfig(s), k.error == 0);
    EXPECT_EQ(r.Error(), k.error);
    EXPECT_STREQ(r.Connection()->Error().Context(), k.context);
  }
  // Code 0 passes while the version came from a version reply only.
  Reader r(9, 2, 0);
  // In the table above the same type refuses code 0, because there a configuration block delivered
  // it.
  EXPECT_TRUE(r->CheckFirmwareVersion(0));
}

// ---- the data-area walk ----

// Records of the given lengths, each with its class byte and length.
Bytes RecordsOfLengths(std::vector<size_t> lengths) {
  Bytes area;
  for (size_t n : lengths) {
    // A record needs at least four bytes, one for the class and three for the length. The filling
    // of 0xEE means that a walk which loses its place would read a huge length and not find the
    // next record by chance.
    Bytes record(n, 0xEE);
    record[0] = 1;
    // The length counts the whole record with these four bytes, low byte first: 300 is stored as
    // 2C 01 00.
    record[1] = static_cast<uint8_t>(n);
    record[2] = static_cast<uint8_t>(n >> 8);
    record[3] = static_cast<uint8_t>(n >> 16);
    area.insert(area.end(), record.begin(), record.end());
  }
  return area;
}

CMemBlock DataBlock(const Bytes& area, uint32_t from, uint32_t n) {
  CMemBlock block;
  // The piece starts with the command, three address bytes and the count less one. One byte holds
  // that count, so n must lie between 1 and 256, and from must fit in two bytes.
  const Bytes head = {kReadDataCommand, 0, static_cast<uint8_t>(from >> 8), static_cast<uint8_t>(from),
                      static_cast<uint8_t>(n - 1)};
  block.SetData(head.data(), head.size());
  block.Append(area.data() + from, n);
  // The bytes come from the area while the range set below counts them alone. Header and prefix
  // lengths tell the model to step over the five bytes in front.
  block.SetRange(kKeyData, from, static_cast<int32_t>(n));
  block.SetHeaderLength(1);
  block.SetPrefixLength(4);
  return block;
}

TEST(ReaderWalk, StopsOnceTheRecordAfterTheWantedOneIsComplete) {
  Reader r(5, 3, 0);
  // The records end at 100, 150, 230, 530 and 570, so the first piece of 256 bytes completes three
  // of them.
  const Bytes area = RecordsOfLengths({100, 50, 80, 300, 40});
  r->ResetDataWalk(2);
  CMemBlock first = DataBlock(area, 0, 256);
  r->ParseReplyBlock(first, 1);
  // Group 2 is wanted and record 3 is complete, so the walk has all it needs.
  EXPECT_EQ(r->RecordsPassed(), 3u);
  CMemBlock next = DataBlock(area, 256, 256);
  ASSERT_TRUE(r->PrepareRequest(next));
  // The next request is not sent: preparing it takes its key away.
  EXPECT_EQ(next.Key(), kMemKeyNone);
  // Group 4: the walk goes on past the 300-byte record that ends in the third piece.
  r->ResetDataWalk(4);
  for (uint32_t from = 0; from < area.size(); from += 256) {
    // Pieces of 256, 256 and 58 bytes make up the 570.
    CMemBlock block = DataBlock(area, from, std::min<uint32_t>(256, static_cast<uint32_t>(area.size()) - from));
    // Each piece is prepared before it is parsed, the order in which a transfer meets them,
    // because preparing is where the walk can stop it.
    ASSERT_TRUE(r->PrepareRequest(block));
    if (block.Key() == kMemKeyNone) break;
    r->ParseReplyBlock(block, 1);
  }
  // The fourth record ends at 530. The fifth ends at 570 together with the area and is not
  // counted.
  EXPECT_EQ(r->RecordsPassed(), 4u);
}

TEST(ReaderWalk, ALengthSplitOverTwoBlocksIsCompletedByTheSecond) {
  Reader r(5, 3, 0);
  // The second record's length bytes lie at 255 to 257.
  const Bytes area = RecordsOfLengths({254, 0x1A0, 20});
  r->ResetDataWalk(1);
  CMemBlock first = DataBlock(area, 0, 256);
  r->ParseReplyBlock(first, 1);
  EXPECT_EQ(r->RecordsPassed(), 1u);
  CMemBlock second = DataBlock(area, 256, 256);
  r->ParseReplyBlock(second, 1);
  EXPECT_EQ(r->RecordsPassed(), 1u);  // 254 + 416 ends in the third piece
  CMemBlock third = DataBlock(area, 512, static_cast<uint32_t>(area.size()) - 512);
  r->ParseReplyBlock(third, 1);
  // The second record ends at 670, inside this last piece, which runs from 512 to 690.
  EXPECT_EQ(r->RecordsPassed(), 2u);
}

// ---- records ----

// Sets the model up for an information read of a data group (the CRC checks on).
void PlanGroupRead(Reader& r, uint32_t usedLength, uint32_t group = 1) {
  // The model learns the used length from a parsed configuration, and planning a read with a data
  // group is what switches the record checks on. Both must happen in this order before the records
  // are handed over.
  ReaderSettings s;
  CMemBlock c = Reader::Config(s, r->GetProductType());
  // Address 198 is where the reader keeps the used length, four bytes.
  PutU32(c.Data() + 198, usedLength);
  ASSERT_TRUE(r->ParseReplyBlock(c, 1));
  CChannelSetType5 set(r.Connection());
  INFO_REQUEST request{};
  request.channelSet = &set;
  request.dataGroup = group;
  // The planned requests are dropped with this object; the tests want just the state that the
  // planning leaves in the model.
  CBlockTransfer transfer(true, true, true);
  ASSERT_TRUE(r->BuildInfoRequest(transfer, &request)) << std::hex << r.Error();
}

class ReaderRecords : public ::testing::Test {
 protected:
  // A type-1 logger of firmware 1.1 with 500 readings, and one of type 3.
  Bytes Type1Record(uint8_t classByte = 1) {
    // The logger is not started. Its memory and layout are enough to build the record a reader
    // would hold.
    simdev::A5Logger sim(0, simdev::A5Type1Layout(1, 1));
    sim.SetMemory(readertest::Type1SmallMemory(sim, 500));
    return simdev::A5LoggerRecord(classByte, sim, readertest::Type1SmallShape());
  }
  // The class byte is chosen apart from the logger, so a test can pair a record with a class that
  // its reader does not keep.
  Bytes Type4Record(uint8_t classByte) {
    const type4test::Map& map = type4test::kMaps[1];
    simdev::A5Logger sim(0, type4test::LayoutOf(map));
    Bytes memory = type4test::MemoryOf(map, type4test::Header{}, 2048);
    // 200 readings of one byte each, which fit in the 2,048 bytes of memory after the 48-byte
    // header without wrapping.
    sim.LogReadings(memory, std::vector<std::vector<uint8_t>>(200, {77}));
    sim.SetMemory(memory);
    return simdev::A5LoggerRecord(classByte, sim,
                                  {.headerBytes = 48, .areaStart = 48, .usedAddress = 23,
                                   .statusAddress = 28, .canWrap = false});
  }
  Bytes Type3Record(uint8_t classByte) {
    simdev::A5Logger sim(0, simdev::A5Type3Layout(2));
    sim.SetMemory(readertest::Type3Memory(sim, 300));
    return simdev::A5LoggerRecord(classByte, sim, readertest::Type3Shape());
  }
};

TEST_F(ReaderRecords, TheRecordCrcCountsOnlyForADataGroupRead) {
  Bytes record = Type1Record();
  // One flipped bit at the end is enough to make the CRC check fail while lengths and
  // configuration stay valid.
  record.back() ^= 0x01;
  {
    // This model has planned no group read, so the damaged record is converted without complaint.
    Reader r(5, 3, 0);
    CMemBlockList blocks;
    EXPECT_TRUE(r->BuildStoredLoggerBlocks(blocks, 1, record.data(), record.size())) << std::hex << r.Error();
  }
  Reader r(5, 3, 0);
  PlanGroupRead(r, static_cast<uint32_t>(record.size()));
  CMemBlockList blocks;
  EXPECT_FALSE(r->BuildStoredLoggerBlocks(blocks, 1, record.data(), record.size()));
  EXPECT_EQ(r.Error(), VMAPI_ERR_DATA_BLOCK_CORRUPT);
  // The same flip again restores the byte. The same model then accepts the record, so the earlier
  // refusal leaves nothing behind that blocks it.
  record.back() ^= 0x01;
  EXPECT_TRUE(r->BuildStoredLoggerBlocks(blocks, 1, record.data(), record.size()));
}

TEST_F(ReaderRecords, EachReaderTypeConvertsTheClassesItKeeps) {
  struct ClassCase {
    uint32_t type;
    uint8_t major;
    uint8_t classByte;
    uint16_t logger;      // the type of the logger the record was made from
    int32_t error;        // 0: converted
    uint16_t loggerType;  // the first block's product type
  };
  constexpr int32_t kNotKept = VMAPI_ERR_DATA_SEGMENT_VERSION;
  // The class byte has no fixed meaning: class 1 is a type-1 logger to a type-5 reader, type 4 to
  // a type-9 reader and type 3 to a type-11 reader of firmware 3. Firmware 4 of type 11 refuses
  // class 1 and has 8 for type 3 and 7 for type 4 instead. A class the reader does not keep fails
  // with the segment-version error.
  for (const ClassCase& k : {ClassCase{5, 3, 1, 1, 0, 1}, ClassCase{5, 3, 7, 4, kNotKept, 0},
                             ClassCase{5, 3, 8, 3, kNotKept, 0}, ClassCase{9, 2, 1, 4, 0, 4},
                             ClassCase{9, 2, 7, 4, kNotKept, 0}, ClassCase{9, 2, 8, 3, kNotKept, 0},
                             ClassCase{11, 3, 1, 3, 0, 3}, ClassCase{11, 4, 1, 3, kNotKept, 0},
                             ClassCase{11, 4, 8, 3, 0, 3}, ClassCase{11, 4, 7, 4, 0, 4},
                             ClassCase{11, 4, 2, 3, kNotKept, 0}}) {
    SCOPED_TRACE(testing::Message() << k.type << " firmware " << int{k.major} << " class " << int{k.classByte});
    Reader r(k.type, k.major, 0);
    // The record is always made from the logger named in the row, so a refusal comes from the
    // class byte and not from a badly formed record.
    const Bytes record = k.logger == 3 ? Type3Record(k.classByte)
                         : k.logger == 4 ? Type4Record(k.classByte)
                                         : Type1Record(k.classByte);
    CMemBlockList blocks;
    EXPECT_EQ(r->BuildStoredLoggerBlocks(blocks, 1, record.data(), record.size()), k.error == 0);
    EXPECT_EQ(r.Error(), k.error);
    if (k.error == 0) {
      ASSERT_GE(blocks.GetCount(), 2u);
      // The blocks carry the logger's type, not the reader's, so that the logger's own model can
      // decode them.
      EXPECT_EQ(blocks.ElementAt(0)->ProductType(), k.loggerType);
    }
  }
}

TEST_F(ReaderRecords, NoRecordIsTakenPastTheBytesRead) {
  const Bytes record = Type1Record();
  // Group 1 is the first record and group 2 the second; there is no group 3.
  const Bytes two = simdev::JoinRecords({record, record});
  struct CutCase {
    uint32_t type;
    uint32_t group;
    size_t keep;  // bytes of the copy
    bool groupRead;
  };
  // The cases are a second record one byte short, a group after the last, three bytes where the
  // class and length need four, and a single record without its last byte. Type 11 of firmware 4
  // does not keep class 1, yet its cut records report missing bytes, so the bounds are judged
  // before the class.
  for (const CutCase& k : {CutCase{5, 2, two.size() - 1, true}, CutCase{5, 3, two.size(), true},
                           CutCase{11, 2, two.size() - 1, false}, CutCase{11, 1, 3, false},
                           CutCase{9, 1, record.size() - 1, false}}) {
    SCOPED_TRACE(testing::Message() << k.type << " group " << k.group << " keep " << k.keep);
    Reader r(k.type, 4, 0);
    // The planned length is that of both records in full, even where the copy handed over is
    // shorter. The size passed with the bytes must set the limit.
    if (k.groupRead) PlanGroupRead(r, static_cast<uint32_t>(two.size()), k.group);
    Bytes copy(two.begin(), two.begin() + static_cast<std::ptrdiff_t>(k.keep));
    CMemBlockList blocks;
    EXPECT_FALSE(r->BuildStoredLoggerBlocks(blocks, k.group, copy.data(), copy.size()));
    EXPECT_EQ(r.Error(), VMAPI_ERR_DATA_BLOCK_MISSING);
  }
  // A record too short for the readings its configuration counts.
  Bytes cut = Type1Record();
  cut.resize(cut.size() - 40);
  // The length is rewritten to match the 40 bytes taken away, so the record looks whole from
  // outside. The shortage shows up only when the configuration asks for more readings than are
  // left. No group read is planned, so the CRC is not judged here.
  PutU24(cut.data() + 1, static_cast<uint32_t>(cut.size()));
  Reader r(5, 3, 0);
  CMemBlockList blocks;
  EXPECT_FALSE(r->BuildStoredLoggerBlocks(blocks, 1, cut.data(), cut.size()));
  EXPECT_EQ(r.Error(), VMAPI_ERR_DATA_BLOCK_MISSING);
}

// The packets of a class-9 record: each carries the read-reply status byte of its length,
// its payload and the 8-bit sum over the logger's lead byte 0xA3, the status and payload.
TEST_F(ReaderRecords, AClass9RecordIsRebuiltAsTheLoggersOwnReadReplies) {
  simdev::Type13Logger logger(0);
  simdev::Type13Config config;
  config.variant = 1;
  config.status = 0x80 | 0x08 | 0x04;  // not wrapped
  Bytes memory = simdev::Type13Logger::MakeMemory(config);
  Bytes codes(220);
  // The codes change from byte to byte, so a packet taken from a wrong place would not match the
  // memory.
  for (size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<uint8_t>(i * 7);
  simdev::Type13Logger::LogReadings(memory, codes);
  logger.SetMemory(memory);
  const Bytes record = simdev::Type13LoggerRecord(logger);

  Reader r(11, 4, 0);
  // With the group read planned, the CRC of this record is checked as well.
  PlanGroupRead(r, static_cast<uint32_t>(record.size()));
  CMemBlockList blocks;
  ASSERT_TRUE(r->BuildStoredLoggerBlocks(blocks, 1, record.data(), record.size())) << std::hex << r.Error();
  std::vector<std::pair<uint32_t, Bytes>> readings;
  for (uint32_t i = 0; i < blocks.GetCount(); ++i) {
    const CMemBlock& b = *blocks.ElementAt(i);
    ASSERT_EQ(b.ProductType(), 12);
    const Bytes data(b.Data(), b.Data() + b.DataLength());
    const uint32_t n = static_cast<uint32_t>(b.Length());
    // Status byte, n payload bytes and the sum.
    ASSERT_EQ(data.size(), n + 2);
    // The low half of the status byte is the payload length plus 3: 0x9B for a full packet of 8
    // and 0x97 for one of 4.
    EXPECT_EQ(data[0], 0x90 | (n + 3));
    // The lead byte is not in the block but counts in the sum, so the sum starts with it.
    uint8_t sum = 0xA3;
    for (size_t k = 0; k + 1 < data.size(); ++k) sum = static_cast<uint8_t>(sum + data[k]);
    EXPECT_EQ(data.back(), sum) << i;
    // Key 1 marks the readings. Status and sum are cut off, and what is left is compared with the
    // logger's memory.
    if (b.Key() == 1) readings.emplace_back(b.Address(), Bytes(data.begin() + 1, data.end() - 1));
  }
  // From 180 to 400: 27 full packets and one of 4 bytes; then one zero packet of 8 at 400.
  ASSERT_EQ(readings.size(), 29u);
  for (size_t i = 0; i < 27; ++i) {
    EXPECT_EQ(readings[i].first, 180 + 8 * i);
    EXPECT_EQ(Hex(readings[i].second), Hex(Bytes(memory.begin() + 180 + 8 * i, memory.begin() + 188 + 8 * i)));
  }
  // 27 packets of 8 cover 216 of the 220 codes, from 180 up to 396.
  EXPECT_EQ(readings[27].first, 396u);
  EXPECT_EQ(readings[27].second.size(), 4u);
  EXPECT_EQ(readings[28].first, 400u);
  EXPECT_EQ(Hex(readings[28].second), Hex(Bytes(8, 0)));
}

// ---- planning the data area ----

TEST(ReaderPlans, AUsedLengthTheDataAreaCannotHoldPlansNothing) {
  struct LengthCase {
    uint8_t major;  // 3: the area from 0; 2: from 8,736
    uint32_t used;
    int32_t error;
    size_t dataReads;
  };
  // A used length of 1,000 takes three reads of 256 bytes and one of 232. The end of the area, its
  // start plus the used length, may not pass 0x01000000, the reach of a three-byte address. The
  // second and third refused lengths are set accordingly: from 0 the limit is passed by one with
  // 0x01000001, and from 8,736 by one with a length that is smaller by the start.
  for (const LengthCase& k : {LengthCase{3, 1000, 0, 4}, LengthCase{2, 1000, 0, 4},
                              LengthCase{3, 0x01000001, VMAPI_ERR_MEMORY_CORRUPT, 0},
                              LengthCase{2, 0x01000000 - 8736 + 1, VMAPI_ERR_MEMORY_CORRUPT, 0},
                              LengthCase{3, 0xFFFFFFF0, VMAPI_ERR_MEMORY_CORRUPT, 0}}) {
    SCOPED_TRACE(testing::Message() << int{k.major} << " used " << k.used);
    Reader r(5, k.major, 0);
    CMemBlock c = Reader::Config(ReaderSettings{});
    PutU32(c.Data() + 198, k.used);
    r->ParseReplyBlock(c, 1);
    CChannelSetType5 set(r.Connection());
    INFO_REQUEST request{};
    request.channelSet = &set;
    request.dataGroup = 1;
    CBlockTransfer transfer(true, true, true);
    EXPECT_EQ(r->BuildInfoRequest(transfer, &request), k.error == 0);
    EXPECT_EQ(r.Error(), k.error);
    size_t reads = 0;
    uint32_t next = k.major >= 3 ? 0 : 8736;
    for (uint32_t i = 0; i < transfer.Requests()->GetCount(); ++i) {
      const CMemBlock& q = *transfer.Requests()->ElementAt(i);
      // The plan may hold other reads as well; those of the data area are picked out by their key.
      if (q.Key() != kKeyData) continue;
      ++reads;
      // Each read must begin where the last one ended, so the area is fetched without a gap or an
      // overlap.
      EXPECT_EQ(q.Address(), next);
      // Older firmware reaches the data area with the common read command, at addresses from 8,736
      // on.
      EXPECT_EQ(q.Data()[0], k.major >= 3 ? kReadDataCommand : kReadCommand);
      next += static_cast<uint32_t>(q.Length());
    }
    EXPECT_EQ(reads, k.dataReads);
    if (k.error == 0) {
      // The reads end exactly at the used length and ask for nothing beyond it.
      EXPECT_EQ(next - (k.major >= 3 ? 0 : 8736), k.used);
    }
  }
  // Before a configuration read told it, the length is not known: nothing planned.
  Reader r(5, 3, 0);
  CChannelSetType5 set(r.Connection());
  INFO_REQUEST request{};
  request.channelSet = &set;
  request.dataGroup = 1;
  CBlockTransfer transfer(true, true, true);
  EXPECT_FALSE(r->BuildInfoRequest(transfer, &request));
  EXPECT_EQ(r.Error(), VMAPI_ERR_INCOMPLETE_OBJECT);
  EXPECT_EQ(transfer.Requests()->GetCount(), 0u);
}

// ---- decoding ----

TEST(ReaderDecode, BatteryPercentageFromTheVersionReplysVoltage) {
  // Thresholds 3.0, 4.2 and 4.8 volts: 4.6, 3.9, 3.8 and 3.4 divide the steps.
  struct BatteryCase {
    uint8_t steps;  // 0.05 V
    uint16_t percent;
  };
  // In volts the steps are 4.7, 4.0, 3.85, 3.5 and 3.3. So 4.0 passes 3.9 but not 4.6 and gives
  // 75, and 3.3 lies below the lowest limit and gives 0.
  for (const BatteryCase& k : {BatteryCase{94, 100}, BatteryCase{80, 75},
                               BatteryCase{77, 50}, BatteryCase{70, 25}, BatteryCase{66, 0}}) {
    SCOPED_TRACE(int{k.steps});
    Reader r(5, 3, 0);
    CMemBlockList blocks;
    CMemBlock v;
    const Bytes version = {kVersionCommand, 3, 0, 0, 1, k.steps, 0, 0, 0, 2};
    v.SetData(version.data(), version.size());
    v.SetRange(kKeyVersion, kVersionAddress, kVersionPayload);
    v.SetHeaderLength(1);
    blocks.Add(v);
    blocks.Add(Reader::Config(ReaderSettings{}));
    CDeviceType5 device(r.Connection());
    CChannelSetType5 set(r.Connection());
    GENERAL_INFO g{};
    g.size = GENERAL_INFO_SIZE;
    g.flags = kGeneralWriteAsset;  // the caller's input is not kept
    uint8_t x[kExtendedInfoBytes] = {};
    // The record's size must stand in its first four bytes before the decoding.
    StoreNative<uint32_t>(x, kExtendedInfoBytes);
    INFO_REQUEST request{};
    request.general = &g;
    request.extended = reinterpret_cast<EXTENDED_INFO*>(x);
    request.channelSet = &set;
    ASSERT_TRUE(r->DecodeInfo(&request, blocks, device));
    EXPECT_EQ(g.readyPercent, k.percent);
    // The battery flag goes with 25 % and more, so among these cases it is missing only at 3.3
    // volts.
    EXPECT_EQ(g.flags, kGeneralDefaults | (k.percent >= 25 ? kGeneralBatteryOk : 0));
    EXPECT_EQ(g.productValue, kGeneralValue);
    EXPECT_EQ(g.limit, 1234u);
    EXPECT_STREQ(g.serial, "2581-693");
    ExtendedInfo e;
    std::memcpy(&e, x, sizeof e);
    EXPECT_DOUBLE_EQ(V(e.batteryVolts), k.steps * 0.05);
    EXPECT_EQ(V(e.formats) & kFormatVersionFlag, 1);
  }
}

TEST(ReaderDecode, ExtendedInformationOfEachGeneration) {
  struct ExtendedCase {
    uint32_t type;
    uint8_t major, minor;
    uint8_t graphBits;    // byte 23
    uint16_t compression;
    uint16_t printOffered;
    // The reader's graph bits are rearranged for the caller. Setting 0x20 replaces 0x04 by 0x40,
    // as in 0x25 against 0x61, and clearing 0x80 drops 0x01. In the last case the graph bits are
    // all set, but the result stays within the offered 0x3B.
    uint16_t print;
    // A ratio of 900 is cut to the most allowed, 600. In length mode the stored 120 is converted
    // to 46, while 3 is already the least length and stays. Firmware without the option reports 0
    // whatever is stored.
    uint32_t decodedCompression;
    // The second bit stands for the out-of-specification list, which firmware 1.0 of type 9 does
    // not have.
    uint16_t listOffered;
  };
  // 0x81: zero line, specification lines; 0x20: length mode; 0xFF every graph bit.
  for (const ExtendedCase& k : {ExtendedCase{5, 3, 0, 0x81, 120, 0xFF, 0x25, 120, 0x03},
                                ExtendedCase{5, 3, 0, 0xA1, 120, 0xFF, 0x61, 46, 0x03},
                                ExtendedCase{5, 3, 0, 0x21, 3, 0xFF, 0x60, 3, 0x03},
                                ExtendedCase{5, 3, 0, 0x81, 900, 0xFF, 0x25, 600, 0x03},
                                ExtendedCase{9, 1, 0, 0xFF, 120, 0x3B, 0x3B, 0, 0x01}}) {
    SCOPED_TRACE(testing::Message() << k.type << " " << int{k.major} << "." << int{k.minor} << " graph "
                                    << std::hex << int{k.graphBits} << " compression " << std::dec
                                    << k.compression);
    Reader r(k.type, k.major, k.minor);
    ReaderSettings s;
    s.graphBits = k.graphBits;
    s.compression = k.compression;
    s.optionBits = 0x08 | 0x04 | 0x80;  // beeper off, re-arm, option 33
    // Zero minutes is below the least value, so the decoding is expected to give 1.
    s.minutesOff = 0;
    // Date bit and range mode are stored one lower than the caller's numbers, so both must be
    // reported as 2.
    s.dateBits = 1;
    s.rangeMode = 1;
    CMemBlockList blocks;
    blocks.Add(Reader::Config(s, k.type));
    CDeviceType5 device(r.Connection());
    CChannelSetType5 set(r.Connection());
    uint8_t x[kExtendedInfoBytes] = {};
    StoreNative<uint32_t>(x, kExtendedInfoBytes);
    INFO_REQUEST request{};
    request.extended = reinterpret_cast<EXTENDED_INFO*>(x);
    request.channelSet = &set;
    ASSERT_TRUE(r->DecodeInfo(&request, blocks, device));
    ExtendedInfo e;
    std::memcpy(&e, x, sizeof e);
    EXPECT_EQ(V(e.productType), k.type);
    EXPECT_EQ(V(e.printOffered), k.printOffered);
    EXPECT_EQ(V(e.print), k.print) << std::hex << V(e.print);
    EXPECT_EQ(V(e.compression), k.decodedCompression);
    EXPECT_EQ(V(e.listOffered), k.listOffered);
    // The beeper was switched off above by 0x08, so its bit must be absent here.
    EXPECT_EQ(V(e.options), kOptionCanRearm | kOption33);
    EXPECT_EQ(V(e.optionsOffered), 0x1F);
    EXPECT_EQ(V(e.formats), kFormatsOffered | (2 << kFormatDateShift));
    EXPECT_EQ(V(e.minutesOff), 1);
    EXPECT_EQ(V(e.minutesOffMost), 255);
    EXPECT_EQ(V(e.rangeMode), 2u);
    EXPECT_EQ(V(e.rangeModesOffered), 3u);
    EXPECT_EQ(V(e.increments), 4);
    EXPECT_EQ(V(e.printUnit), 1);
    EXPECT_DOUBLE_EQ(V(e.roundingStep), 2.5);
    EXPECT_STREQ(e.text16, "Velmora Foods");
    EXPECT_EQ(V(e.lineCount), 4);
    EXPECT_STREQ(e.lines[1].text, "Line two");
    EXPECT_EQ(V(e.lines[3].longest), 25);
    // Option firmware is recognised by its offering all eight print bits. Without it the limits of
    // ratio and length are reported as 0, which tells the caller that neither can be set.
    const bool option = k.printOffered == 0xFF;
    EXPECT_EQ(V(e.ratioMost), option ? 600 : 0);
    EXPECT_EQ(V(e.lengthLeast), option ? 3 : 0);
    EXPECT_EQ(V(e.lengthMost), option ? 24903 : 0);
  }
}

}  // namespace

namespace {

// ---- programming ----

TEST(ReaderEncode, OnlyTheBytesThatDifferFromTheReadersAreWritten) {
  struct SpanCase {
    const char* name;
    bool held;        // the working image holds the configuration
    int changedByte;  // -1: none
    // Each pair is a start address and the address after the last byte written.
    std::vector<std::pair<uint32_t, uint32_t>> writes;
  };
  // Bytes 20 and 21 hold the asset number and are left out, which splits the configuration into 0
  // to 20 and 22 to 202. A change in the first part is written from the changed byte to the part's
  // end, and one in the second part from its start through the changed byte. So byte 5 gives 5 to
  // 20 and byte 150 gives 22 to 151. With nothing held there is nothing to compare with, and both
  // parts are written in full.
  const SpanCase cases[] = {
      {"no change", true, -1, {}},
      {"byte 5", true, 5, {{5, 20}}},
      {"byte 21 of the asset number", true, 21, {}},
      {"byte 150", true, 150, {{22, 151}}},
      {"no configuration held", false, -1, {{0, 20}, {22, 202}}},
  };
  for (const SpanCase& k : cases) {
    SCOPED_TRACE(k.name);
    Reader r(5, 3, 0);
    CDeviceType5 device(r.Connection());
    if (k.held) {
      CMemBlock c = Reader::Config(ReaderSettings{});
      // Stored with 1, the block counts as what the reader has, so this alone leaves nothing to
      // write. Storing the changed copy with 0 makes the difference that the encoding has to find.
      ASSERT_TRUE(device.StoreImageBlock(&c, 1));
      if (k.changedByte >= 0) {
        // Flipping a bit changes the byte whatever its value was, so the case does not depend on
        // the default settings.
        c.Data()[k.changedByte] ^= 0x40;
        ASSERT_TRUE(device.StoreImageBlock(&c, 0));
      }
    }
    CChannelSetType5 set(r.Connection());
    INFO_REQUEST request{};
    request.channelSet = &set;
    CBlockTransfer transfer(true, true, true);
    ASSERT_TRUE(r->EncodeInfo(transfer, &request, device)) << std::hex << r.Error();
    std::vector<std::pair<uint32_t, uint32_t>> writes;
    for (uint32_t i = 0; i < transfer.Requests()->GetCount(); ++i) {
      const CMemBlock& q = *transfer.Requests()->ElementAt(i);
      EXPECT_EQ(q.Data()[0], kWriteCommand);
      // As in a read, the count is sent less one, so a write of 180 bytes carries 179.
      EXPECT_EQ(q.Data()[4], static_cast<uint8_t>(q.Length() - 1));
      writes.emplace_back(q.Address(), q.Address() + static_cast<uint32_t>(q.Length()));
    }
    EXPECT_EQ(writes, k.writes);
  }
  // A data group is not programmed through its reader.
  Reader r(5, 3, 0);
  CDeviceType5 device(r.Connection());
  CChannelSetType5 set(r.Connection());
  INFO_REQUEST request{};
  request.channelSet = &set;
  request.dataGroup = 1;
  CBlockTransfer transfer(true, true, true);
  EXPECT_FALSE(r->EncodeInfo(transfer, &request, device));
  EXPECT_EQ(r.Error(), VMAPI_ERR_UNSUPPORTED);
}

}  // namespace
