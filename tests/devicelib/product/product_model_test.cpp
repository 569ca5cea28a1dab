// The common layer of every product model: capabilities, the version text and record,
// parameter access through a type's parameter table, the read-request list, the defaults
// of operations a type does not offer, the image header and the channel-range repair.
#include "devicelib/product/product_model.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "devicelib/memory/block_transfer.h"
#include "devicelib/base/connection.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/memory/mem_block_list.h"
#include "devicelib/memory/param_location.h"
#include "devicelib/memory/request_blocks.h"
#include "devicelib/stream/data_file.h"
#include "tests/devicelib/support/stub_channel.h"
#include "tests/support/byte_text.h"

namespace {

using testsupport::Bytes;
using testsupport::Hex;

// Parameter 3 uses this key to have an address inside the test blocks but in a different memory,
// so a search that compared addresses alone would find it wrongly.
constexpr int32_t kOtherKey = 2;

// A product type in miniature: a parameter table, a read request per area, and switches
// for the capabilities the common layer asks the model about.
class TestModel : public CProductModel {
 public:
  explicit TestModel(CConnection* owner, uint32_t type = 4)
      : CProductModel(owner, 0, 0, 0, 0, 0), type_(type) {}

  uint32_t GetProductType() const override { return type_; }
  char GetRevisionLetter() const override { return letter; }
  // Only codes 15 and 41 are answered here, and only when switched on; the rest goes to the common
  // layer. That layer comes back through this method when it is asked for 10 or 11, which is how
  // the switches change those two answers. Code 15 answers yes without writing anything.
  bool GetCapability(uint32_t code, void* out) const override {
    if (code == 15 && answers15) return true;
    if (code == 41 && answers41) {
      const uint16_t value = 41;
      if (out != nullptr) std::memcpy(out, &value, sizeof value);
      return true;
    }
    return GetCommonCapability(code, out);
  }

  bool CheckFirmwareVersion(uint32_t) override { return true; }
  bool DecodeInfo(INFO_REQUEST*, CMemBlockList&, CDevice&) override { return true; }
  // The area becomes the address of the request, so a test can recognise its own request in the
  // list by the address it passed in.
  bool BuildReadRequest(CRequestBlocks& request, uint32_t area, uint32_t) override {
    if (failBuild) return false;
    request.Request()->SetKeyAndRange(kMemKeyMain, area, 4);
    return true;
  }
  bool BuildInfoRequest(CBlockTransfer&, INFO_REQUEST*) override { return true; }
  bool EncodeInfo(CBlockTransfer&, INFO_REQUEST*, CDevice&) override { return true; }
  bool ParseReplyBlock(CMemBlock&, uint32_t) override { return true; }
  // Keeps the address of each block handed in, which lets a test see that another operation ended
  // up here.
  bool PrepareRequest(CMemBlock& block) override {
    prepared.push_back(&block);
    return true;
  }
  bool ParseVersionReply(CMemBlock&) override { return true; }
  bool ParseStatusReply(CMemBlock&) override { return true; }

  // Parameter n lives at (key, address, length) of the table; 99 is refused.
  bool GetParameterLocation(CParamLocation& out, uint32_t id, uint32_t) override {
    // The entries are placed around a block from 0x10 to 0x1F: 1 at its first address, 4 starting
    // inside it and ending at 0x21, 5 on the first address behind it, 6 starting one address
    // before it.
    switch (id) {
      case 1: return out.Set(kMemKeyMain, 0x10, 2, 0xFF, 0xFF, false);
      case 2: return out.Set(kMemKeyMain, 0x12, 0, 0xFF, 0xFF, false);  // not in this device
      case 3: return out.Set(kOtherKey, 0x10, 1, 0xFF, 0xFF, false);
      case 4: return out.Set(kMemKeyMain, 0x1E, 4, 0xFF, 0xFF, false);  // reaches past 0x20
      case 5: return out.Set(kMemKeyMain, 0x20, 1, 0xFF, 0xFF, false);
      case 6: return out.Set(kMemKeyMain, 0x0F, 2, 0xFF, 0xFF, false);
      default: return false;
    }
  }
  // Answers the range length of the block it was given, so a test sees which block it was.
  bool GetParameter(void* out, const CMemBlock& block, uint32_t, uint32_t) override {
    const int32_t length = block.Length();
    std::memcpy(out, &length, sizeof length);
    return true;
  }
  bool SetParameter(CMemBlock& block, uint32_t value, uint32_t id, uint32_t arg) override {
    // Turns the absolute address into an offset within the block: parameter 5 at 0x20 lands at
    // offset 0x10 of a block that starts at 0x10. The location is not checked here, so the block
    // has to be one that holds the parameter, as FindAndSetParameter picks it.
    CParamLocation location;
    GetParameterLocation(location, id, arg);
    return block.SetByte(static_cast<uint8_t>(value), location.address - block.Address());
  }
  bool BuildModelName(char* buffer, uint32_t size, const CChannelSet*) override {
    return std::snprintf(buffer, size, "T") == 1;
  }

  char letter = 0;
  bool answers15 = false;
  bool answers41 = false;
  bool failBuild = false;
  std::vector<CMemBlock*> prepared;

 private:
  uint32_t type_;
};

// Connection and model shared by the tests below. The connection is declared first because the
// model is built with its address, and members are destroyed in reverse order, so the model never
// outlives its owner.
class ProductModelTest : public ::testing::Test {
 protected:
  // Errors stay on the connection until they are reset, so a test clears them before a step whose
  // own error it wants to see.
  void ClearError() { connection_.Error().Set(0, 0, nullptr); }
  int32_t ErrorCode() const { return connection_.Error().Code(); }

  CConnection connection_{0};
  TestModel model_{&connection_};
};

TEST_F(ProductModelTest, BaseCapabilitiesAnswerFromTheVersionTriple) {
  model_.SetVersion(2, 19);
  model_.SetSubCode(3);
  model_.letter = 'C';
  struct Row {
    uint32_t code;
    size_t width;
    uint16_t value;
  };
  const Row rows[] = {{kCapRevisionLetter, 1, 'C'},
                      {kCapSubCode, 2, 3},
                      {kCapMajorVersion, 2, 2},
                      {kCapMinorVersion, 2, 19}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    uint8_t out[4];
    std::memset(out, 0xEE, sizeof out);
    ASSERT_TRUE(model_.GetCapability(row.code, out));
    // The value is expected low byte first in exactly its width, with EE behind it: sub code 3
    // gives 03 00 EE EE, the letter C gives 43 EE EE EE. A write that is too wide would overwrite
    // an EE.
    const uint8_t expected[4] = {static_cast<uint8_t>(row.value),
                                 row.width == 2 ? static_cast<uint8_t>(row.value >> 8)
                                                : uint8_t{0xEE},
                                 0xEE, 0xEE};
    EXPECT_EQ(Hex(out, 4), Hex(expected, 4));
    EXPECT_TRUE(model_.GetCapability(row.code, nullptr));  // a pure question
  }
  EXPECT_EQ(ErrorCode(), 0);

  // A code nobody answers is refused on the owner, by a model and by the bare layer alike.
  EXPECT_FALSE(model_.GetCapability(5, nullptr));
  EXPECT_EQ(ErrorCode(), VMAPI_ERR_UNSUPPORTED);
  // Without this the check on the bare layer would pass on the error left by the model.
  ClearError();
  CProductModelBase bare(&connection_, 1, 2, 3);
  EXPECT_FALSE(bare.GetCapability(5, nullptr));
  EXPECT_EQ(ErrorCode(), VMAPI_ERR_UNSUPPORTED);
}

TEST_F(ProductModelTest, CommonCapabilities) {
  model_.Secondary().SetVersion(7, 9);
  struct Row {
    uint32_t code;
    bool answers15;
    bool answers41;
    bool result;
    const char* written;  // the four bytes of out afterwards (EE: untouched)
    int32_t error;
  };
  // A refusal comes in three forms that callers can tell apart: 19, 22 and 23 write a 16-bit zero
  // and set no error, 25 and 32 write nothing and set no error, 34 sets the unsupported error.
  // Code 10 yields 8 only if the model says yes to 15, and 11 passes on the answer to 41, which is
  // 0x29. Codes 12 and 13 give the secondary version 7 and 9.
  const Row rows[] = {
      {9, false, false, true, "08 00 EE EE", 0},
      {10, true, false, true, "08 00 EE EE", 0},
      {10, false, false, false, "EE EE EE EE", VMAPI_ERR_UNSUPPORTED},  // from asking 15
      {11, false, true, true, "29 00 EE EE", 0},
      {11, false, false, false, "EE EE EE EE", VMAPI_ERR_UNSUPPORTED},
      {12, false, false, true, "07 00 EE EE", 0},
      {13, false, false, true, "09 00 EE EE", 0},
      {14, false, false, true, "EE EE EE EE", 0},
      {18, false, false, true, "EE EE EE EE", 0},
      {40, false, false, true, "EE EE EE EE", 0},
      {19, false, false, false, "00 00 EE EE", 0},
      {22, false, false, false, "00 00 EE EE", 0},
      {23, false, false, false, "00 00 EE EE", 0},
      {20, false, false, true, "00 00 00 00", 0},
      {21, false, false, true, "00 00 00 00", 0},
      {25, false, false, false, "EE EE EE EE", 0},
      {32, false, false, false, "EE EE EE EE", 0},
      {33, false, false, true, "01 00 EE EE", 0},
      {3, false, false, true, "00 00 EE EE", 0},  // on to the base layer
      {34, false, false, false, "EE EE EE EE", VMAPI_ERR_UNSUPPORTED},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << "code " << row.code << " 15:" << row.answers15
                                      << " 41:" << row.answers41);
    // The error expected for a row must come from that row, since many rows expect none and follow
    // one that sets it.
    ClearError();
    model_.answers15 = row.answers15;
    model_.answers41 = row.answers41;
    uint8_t out[4];
    std::memset(out, 0xEE, sizeof out);
    EXPECT_EQ(model_.GetCapability(row.code, out), row.result);
    EXPECT_EQ(Hex(out, 4), row.written);
    EXPECT_EQ(ErrorCode(), row.error);
    // The same answer without a place to write it.
    ClearError();
    EXPECT_EQ(model_.GetCapability(row.code, nullptr), row.result);
  }
}

TEST_F(ProductModelTest, FirmwareVersionTextIsWrittenOnlyWhenItFits) {
  struct Row {
    uint16_t major, minor;
    uint32_t size;
    bool result;
    const char* text;  // the buffer afterwards
  };
  // The size has to cover the terminator: "12.5" needs 5 and "65535.65535" needs 12. As both
  // numbers are 16-bit, 12 is enough for any version. When the size is too small the buffer keeps
  // its x characters, so there is no shortened text.
  const Row rows[] = {
      {12, 5, 4, false, "xxxxxxxxxxx"}, {12, 5, 5, true, "12.5"},
      {0, 0, 4, true, "0.0"},           {65535, 65535, 11, false, "xxxxxxxxxxx"},
      {65535, 65535, 12, true, "65535.65535"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.size);
    model_.SetVersion(row.major, row.minor);
    char buffer[12] = "xxxxxxxxxxx";
    EXPECT_EQ(model_.GetFirmwareVersionText(buffer, row.size), row.result);
    EXPECT_STREQ(buffer, row.text);
  }
}

TEST_F(ProductModelTest, ProductIdIsTheProductTypeMarked) {
  // The id is the type with 0x10000 added: 13 is 0xD, giving 0x1000D. The bare base layer has no
  // type and answers 0.
  EXPECT_EQ(TestModel(&connection_, 4).GetProductId(), 0x10004u);
  EXPECT_EQ(TestModel(&connection_, 13).GetProductId(), 0x1000Du);
  EXPECT_EQ(CProductModelBase(&connection_, 1, 0, 0).GetProductId(), 0u);
}

TEST_F(ProductModelTest, VersionRecordFillsWhatItsSizeCovers) {
  model_.SetVersion(2, 19);
  model_.SetSubCode(3);
  model_.letter = 'C';
  model_.Secondary().SetVersion(7, 9);
  model_.Secondary().SetSubCode(5);
  // Low byte first: the product type in bytes 4 to 7, major 2 and minor 19 (0x13) in 8 to 11, the
  // letter C in 12, the secondary version 7 and 9 in 13 to 16, a zero in 17, then sub code 3 in 18
  // and 19 and the secondary sub code 5 in 20 and 21.
  const std::string full =
      "04 00 00 00 02 00 13 00 43 07 00 09 00 00 03 00 05 00";  // bytes 4 to 21
  struct Row {
    uint32_t size;
    bool result;
    std::string tail;  // bytes 4 to 21 afterwards
  };
  // A sub code is written only if the size covers both of its bytes, so 21 gives the same record
  // as 20, and 19 the same as 18. Below 18 the call is refused and nothing is written. In the hex
  // text a byte takes three characters with its blank, so 15 * 3 + 2 keeps sixteen bytes, 4 to 19,
  // and 13 * 3 + 2 keeps fourteen, 4 to 17.
  const Row rows[] = {
      {22, true, full},
      {21, true, full.substr(0, 15 * 3 + 2) + " EE EE"},
      {20, true, full.substr(0, 15 * 3 + 2) + " EE EE"},
      {19, true, full.substr(0, 13 * 3 + 2) + " EE EE EE EE"},  // no room for a sub code
      {18, true, full.substr(0, 13 * 3 + 2) + " EE EE EE EE"},
      {17, false, "EE EE EE EE EE EE EE EE EE EE EE EE EE EE EE EE EE EE"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.size);
    ClearError();
    uint8_t bytes[VERSION_INFO_SIZE];
    std::memset(bytes, 0xEE, sizeof bytes);
    // The caller states the record's size in its first four bytes, and GetVersionInfo goes by that
    // number. The buffer itself is always full size, so bytes written beyond the stated size show
    // up as missing EE.
    std::memcpy(bytes, &row.size, 4);
    auto* record = reinterpret_cast<VERSION_INFO*>(bytes);
    EXPECT_EQ(model_.GetVersionInfo(record), row.result);
    EXPECT_EQ(Hex(bytes + 4, VERSION_INFO_SIZE - 4), row.tail);
    EXPECT_EQ(ErrorCode(), row.result ? 0 : VMAPI_ERR_PARAMETER);
  }
  EXPECT_FALSE(model_.GetVersionInfo(nullptr));
}

// The block 0x10 to 0x1F of the main memory, and a parameter table around it.
TEST_F(ProductModelTest, ABlockHoldsAParameterThatStartsInsideIt) {
  CMemBlock block;
  block.SetRange(kMemKeyMain, 0x10, 0x10);
  CMemBlock open;
  // With an open length the block has no end to compare with, so parameter 5 at 0x20 belongs to it
  // although it lies outside the closed block.
  open.SetRange(kMemKeyMain, 0x10, kMemLengthOpen);
  struct Row {
    uint32_t id;
    bool inBlock;
    bool inOpenBlock;
  };
  const Row rows[] = {
      {1, true, true},     // at the block's start
      {2, false, false},   // length 0, though its address lies inside
      {3, false, false},   // another key
      {4, true, true},     // starts inside, reaches past the end
      {5, false, true},    // right behind the end
      {6, false, false},   // starts before, overlaps
      {99, false, false},  // refused by the table
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    EXPECT_EQ(model_.BlockHoldsParameter(block, row.id, 0), row.inBlock);
    EXPECT_EQ(model_.BlockHoldsParameter(open, row.id, 0), row.inOpenBlock);
  }
}

TEST_F(ProductModelTest, ParametersAreReadAndWrittenInTheFirstBlockThatHoldsThem) {
  CMemBlockList list;
  // The lengths all differ because GetParameter answers with the length, which then names the
  // block. The second block is one longer than 0x10 so that 0x20 lies in both the second and the
  // third, and the order of the list has to decide.
  for (int32_t length : {0x10, 0x11, 0x20}) {  // 0x00-0x0F, then 0x10-0x20, then 0x10-0x2F
    CMemBlock block;
    block.SetRange(kMemKeyMain, length == 0x10 ? 0 : 0x10, length);
    ASSERT_TRUE(list.Add(block));
  }
  struct Row {
    uint32_t id;
    std::optional<int32_t> foundIn;  // length of the block that answers
  };
  // Parameter 6 starts at 0x0F, the last address of the first block, and is found there although
  // its second byte is in the next block. Parameters 3 and 2 are found nowhere, one for its key
  // and one for its length of 0.
  const Row rows[] = {{1, 0x11}, {5, 0x11}, {6, 0x10}, {3, std::nullopt}, {2, std::nullopt}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    // Stays -1 when no block holds the parameter, because a failed search must not touch the
    // caller's value.
    int32_t out = -1;
    EXPECT_EQ(model_.FindAndGetParameter(&out, list, row.id, 0), row.foundIn.has_value());
    EXPECT_EQ(out, row.foundIn.value_or(-1));
  }

  // id 5 sits at 0x20: the last byte of the second block, nothing of the third changes.
  ASSERT_TRUE(model_.FindAndSetParameter(list, 0xAB, 5, 0));
  EXPECT_EQ(list.ElementAt(1)->Data()[0x10], 0xAB);
  EXPECT_EQ(list.ElementAt(2)->DataLength(), 0u);
  EXPECT_FALSE(model_.FindAndSetParameter(list, 0xAB, 3, 0));
}

TEST_F(ProductModelTest, ParameterDescriptorTakesAddressAndLengthButNotTheKey) {
  CMemBlock block;
  // Key 7 matches no part of the table entry, so it can only survive if the descriptor leaves the
  // key alone.
  block.SetRange(7, 0, 0);
  ASSERT_TRUE(model_.GetParameterDescriptor(block, 4, 0));
  EXPECT_EQ(block.Key(), 7);
  EXPECT_EQ(block.Address(), 0x1Eu);
  EXPECT_EQ(block.Length(), 4);
  // The block is also given room for the parameter's four bytes, not just its range.
  EXPECT_GE(block.Capacity(), 4u);

  // The refused id must leave the range that parameter 4 set just before.
  EXPECT_FALSE(model_.GetParameterDescriptor(block, 99, 0));
  EXPECT_EQ(block.Address(), 0x1Eu);
  EXPECT_EQ(block.Length(), 4);
}

TEST_F(ProductModelTest, ReadRequestListCarriesBothFlagsOnEveryBlock) {
  const uint16_t kFlagA = kMemBlockReadFromDevice;
  const uint16_t kFlagB = 0x1000;
  for (bool flagA : {false, true}) {
    for (bool flagB : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "A " << flagA << " B " << flagB);
      CBlockTransfer transfer(true, true, true);
      ASSERT_TRUE(model_.BuildReadRequestList(transfer, 0x40, 0, flagA, flagB));
      // Both flags are compared under a mask, so a flag that was not asked for has to be clear,
      // while other bits of the block are left open.
      const uint16_t expected = (flagA ? kFlagA : 0) | (flagB ? kFlagB : 0);
      for (int list = 0; list < 3; ++list) {
        ASSERT_EQ(transfer.List(list)->GetCount(), 1u) << list;
        EXPECT_EQ(transfer.List(list)->ElementAt(0)->Flags() & (kFlagA | kFlagB), expected)
            << list;
      }
      // The model's request made it into the request list.
      EXPECT_EQ(transfer.Requests()->ElementAt(0)->Address(), 0x40u);
      EXPECT_EQ(transfer.Requests()->ElementAt(0)->Key(), kMemKeyMain);
    }
  }

  model_.failBuild = true;
  CBlockTransfer transfer(true, true, true);
  EXPECT_FALSE(model_.BuildReadRequestList(transfer, 0x40, 0, true, true));
  // A request that cannot be built leaves nothing behind in the three lists, even though both
  // flags were asked for.
  for (int list = 0; list < 3; ++list) EXPECT_TRUE(transfer.List(list)->IsEmpty());
}

TEST_F(ProductModelTest, OperationsATypeDoesNotOfferAreRefused) {
  CBlockTransfer transfer(true, true, true);
  CMemBlock block;
  EXTENDED_REQUEST extended;
  struct Row {
    const char* name;
    std::function<bool()> call;
  };
  // The extended request has to stay last: the record is refilled with EE before each row, and the
  // checks after the loop look at what the final call left in it.
  const Row rows[] = {
      {"BuildCommandBlock", [&] { return model_.BuildCommandBlock(block, 6, 0); }},
      {"BuildExtendedInfoRequest",
       [&] { return model_.BuildExtendedInfoRequest(transfer, &extended); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ClearError();
    std::memset(&extended, 0xEE, sizeof extended);
    EXPECT_FALSE(row.call());
    EXPECT_EQ(ErrorCode(), VMAPI_ERR_UNSUPPORTED);
  }
  // The extended request clears its two result words, and only them.
  EXPECT_EQ(extended.sizeNeeded, 0u);
  EXPECT_EQ(extended.secondResult, 0u);
  EXPECT_EQ(extended.bufferSize, 0xEEEEEEEEu);
  EXPECT_EQ(extended.dataGroup, 0xEEEEEEEEu);

  // Defaults that answer without an error.
  ClearError();
  CRequestBlocks request(true, true, true);
  EXPECT_TRUE(model_.CheckPortSpeed(request, 0xFFFFFFFF));
  EXPECT_TRUE(model_.PrepareReply(block));
  EXPECT_FALSE(model_.InitInfoDefaults(nullptr));
  EXPECT_EQ(ErrorCode(), 0);
  EXPECT_TRUE(model_.PrepareResend(block));
  // PrepareResend hands the block on to PrepareRequest, so it appears exactly once. The
  // PrepareReply call above has not added it.
  EXPECT_EQ(model_.prepared, std::vector<CMemBlock*>{&block});
}

// ---- the image header of a saved data file ----

std::string TempPath(const char* name) {
  const char* dir = std::getenv("OMBRELO_CONFIG_DIR");
  return (std::filesystem::path(dir != nullptr ? dir : "/tmp") / name).string();
}

Bytes FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The stream is closed when the function returns, so the bytes are in the file before a CDataFile
// opens it.
void WriteFileBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST_F(ProductModelTest, ImageHeaderRoundTrip) {
  const std::string path = TempPath("image_header.bin");
  model_.SetVersion(2, 19);
  model_.SetSubCode(3);
  {
    CDataFile file(&connection_, nullptr, 0);
    ASSERT_TRUE(file.Open(path.c_str(), kDataFileWrite));
    EXPECT_TRUE(model_.SaveImage(file));
    // The file is closed before its bytes are read back, and the result is checked because writing
    // can still fail at that point.
    ASSERT_TRUE(file.Close());
  }
  // Six bytes in the order major, minor, sub code, each 16 bits with the low byte first: 19
  // becomes 13 00.
  EXPECT_EQ(Hex(FileBytes(path)), "02 00 13 00 03 00");

  // Values that need both bytes of each field come back whole.
  WriteFileBytes(path, {0x34, 0x12, 0xFF, 0xFE, 0x01, 0x80});
  // A fresh model, so the values checked below can only come from the file: 34 12 reads as 0x1234,
  // FF FE as 0xFEFF and 01 80 as 0x8001.
  TestModel loaded(&connection_);
  {
    CDataFile file(&connection_, nullptr, 0);
    ASSERT_TRUE(file.Open(path.c_str(), kDataFileRead));
    ASSERT_TRUE(loaded.LoadImage(file));
  }
  EXPECT_EQ(loaded.MajorVersion(), 0x1234);
  EXPECT_EQ(loaded.MinorVersion(), 0xFEFF);
  EXPECT_EQ(loaded.GetSubCode(), 0x8001);
}

TEST_F(ProductModelTest, ACutImageHeaderFailsAndKeepsTheVersions) {
  const std::string path = TempPath("cut_header.bin");
  // One byte short of a header. Major and minor are complete in it, yet they must not be taken
  // over: the model changes only after all three fields were read.
  WriteFileBytes(path, {0x02, 0x00, 0x13, 0x00, 0x03});
  model_.SetVersion(9, 8);
  model_.SetSubCode(7);
  CDataFile file(&connection_, nullptr, 0);
  ASSERT_TRUE(file.Open(path.c_str(), kDataFileRead));
  EXPECT_FALSE(model_.LoadImageHeader(file));
  EXPECT_EQ(ErrorCode(), kDataFileShortReadError);
  EXPECT_EQ(model_.MajorVersion(), 9);
  EXPECT_EQ(model_.MinorVersion(), 8);
  EXPECT_EQ(model_.GetSubCode(), 7);
}

// ---- repairing a channel record's ranges ----

struct RangeRow {
  const char* name;
  uint16_t kind;
  double low, high, limitLow, limitHigh, step;
  double wantLow, wantHigh, wantStep;
};

// The stub converts raw codes as -40 + raw / 16; 12 bits leave 4079 as the largest code,
// so the full range is -40 to 214.9375. Two decimals.
constexpr double kFullLow = -40.0;
constexpr double kFullHigh = -40.0 + 4079 / 16.0;

// An end outside the limits goes to the matching end of the full range, and that value is held at
// the limit if it lies beyond: 300 becomes 214.9375 under a limit of 250 but 150 under a limit of
// 150. A range that is inverted within its limits loses both ends. In "low above limit" 260 is
// also greater than 240, yet 240 stays, so inversion has to be judged after the low end was reset.
// Humidity has 0 to 100 as its full range, whatever the conversion gives.
const RangeRow kRangeRows[] = {
    {"in limits", kChannelLinear, -10, 50, -50, 250, 0.5, -10, 50, 0.5},
    {"low below limit", kChannelLinear, -60, 50, -50, 250, 0.5, kFullLow, 50, 0.5},
    {"low above limit", kChannelTemperature, 260, 240, -50, 250, 0.5, kFullLow, 240, 0.5},
    {"high above limit", kChannelThermocouple, -10, 300, -50, 250, 0.5, -10, kFullHigh, 0.5},
    {"full high held at limit", kChannelLinear, -10, 300, -50, 150, 0.5, -10, 150, 0.5},
    {"inverted", kChannelLinear, 100, 50, -50, 250, 0.5, kFullLow, kFullHigh, 0.5},
    {"inverted, held", kChannelLinear, 100, 50, -50, 150, 0.5, kFullLow, 150, 0.5},
    {"humidity", kChannelHumidity, -5, 120, 0, 110, 0.5, 0, 100, 0.5},
    {"humidity held", kChannelHumidity, -5, 120, 0, 90, 0.5, 0, 90, 0.5},
    {"step rounded", kChannelLinear, -10, 50, -50, 250, 0.126, -10, 50, 0.13},
    {"step too fine", kChannelLinear, -10, 50, -50, 250, 0.004, -10, 50, 0.01},
    {"step negative", kChannelLinear, -10, 50, -50, 250, -1, -10, 50, 0.01},
};

MEASUREMENT_BLOCK MakeBlock(double low, double high, double limitLow, double limitHigh,
                            double step) {
  MEASUREMENT_BLOCK block{};
  block.lowLimit = low;      // the range the block shows
  block.highLimit = high;
  block.alarmC = step;       // its step
  block.rangeCLow = limitLow;  // what the range may span
  block.rangeCHigh = limitHigh;
  return block;
}

// The block's fields copied out of the packed record (gtest compares through references).
struct Ranges {
  double low, high, step, limitLow, limitHigh;
};
Ranges Read(const MEASUREMENT_BLOCK& block) {
  // The values go in by position, so their order has to follow the members of Ranges.
  return {block.lowLimit, block.highLimit, block.alarmC, block.rangeCLow, block.rangeCHigh};
}

class ChannelRangeTest : public ProductModelTest {
 protected:
  // A zeroed record with just the fields the repair depends on: 12 bits give the full range worked
  // out above, two decimals make 0.01 the smallest step, and 600 is the counter parameter that the
  // counter test looks for.
  void SetUp() override {
    std::memset(&record_, 0, sizeof record_);
    record_.size = sizeof record_;
    record_.resolution = 12;
    record_.decimals = 2;
    record_.counterValue2 = 600;
  }
  CHANNEL_RECORD record_;
};

TEST_F(ChannelRangeTest, RangesOutsideTheirLimitsAreResetToTheChannelsFullRange) {
  // An index with a neighbour on both sides, so a repair that hit the wrong block would show in k
  // - 1 or k + 1.
  constexpr uint32_t k = 3;
  for (const RangeRow& row : kRangeRows) {
    SCOPED_TRACE(row.name);
    StubChannel channel(&connection_, row.kind);
    // Offset and scale must match kFullLow and kFullHigh, which were calculated from the same -40
    // and 1/16.
    channel.offset = -40;
    channel.scale = 1 / 16.0;
    record_.blocks[k] = MakeBlock(row.low, row.high, row.limitLow, row.limitHigh, row.step);
    ASSERT_TRUE(model_.NormalizeChannelRanges(&record_, k, &channel));
    const Ranges got = Read(record_.blocks[k]);
    EXPECT_DOUBLE_EQ(got.low, row.wantLow);
    EXPECT_DOUBLE_EQ(got.high, row.wantHigh);
    // Steps are rounded to the record's two decimals, 0.126 to 0.13. A step that would round to
    // zero, such as 0.004, or that is negative becomes 0.01, so a repaired step is always above
    // zero.
    EXPECT_DOUBLE_EQ(got.step, row.wantStep);
    // Compared exactly, because the limits are only read and must come back unchanged.
    EXPECT_EQ(got.limitLow, row.limitLow);
    EXPECT_EQ(got.limitHigh, row.limitHigh);
    // Only block k is repaired.
    EXPECT_EQ(Read(record_.blocks[k - 1]).step, 0.0);
    EXPECT_EQ(Read(record_.blocks[k + 1]).low, 0.0);
  }
}

TEST_F(ChannelRangeTest, CounterRangesUseTheRecordsResolutionAndCounterParameter) {
  StubChannel channel(&connection_, kChannelCounter);
  record_.resolution = 16;
  // The low end -1 is below its limit 0 and has to be reset, which makes the repair ask the
  // channel for its full range. The high end equals its limit and is still 1e9 afterwards.
  record_.blocks[0] = MakeBlock(-1, 1e9, 0, 1e9, 1);
  ASSERT_TRUE(model_.NormalizeChannelRanges(&record_, 0, &channel));
  // The stub keeps the arguments of its last conversion. They show that the 16 bits set here and
  // the 600 from SetUp were passed on from the record.
  EXPECT_EQ(channel.lastArgs.bits, 16);
  EXPECT_EQ(channel.lastArgs.period, 600u);
  EXPECT_DOUBLE_EQ(Read(record_.blocks[0]).low, 0.0);
  EXPECT_DOUBLE_EQ(Read(record_.blocks[0]).high, 1e9);
}

TEST_F(ChannelRangeTest, ChannelsWithoutAFullRangeAndBadArgumentsAreRefused) {
  StubChannel composite(&connection_, kChannelComposite);
  // Both the low end and the step need repair, so the unchanged values below prove that a refused
  // channel leaves the block entirely alone, step included.
  record_.blocks[0] = MakeBlock(-60, 50, -50, 250, 0.004);
  EXPECT_FALSE(model_.NormalizeChannelRanges(&record_, 0, &composite));
  EXPECT_EQ(ErrorCode(), VMAPI_ERR_SENSOR_UNSUPPORTED);
  EXPECT_EQ(Read(record_.blocks[0]).low, -60.0);
  EXPECT_EQ(Read(record_.blocks[0]).step, 0.004);

  StubChannel linear(&connection_, kChannelLinear);
  // The first row uses the block count as index, one past the last block. The null pointers are
  // cast because the rows of a braced list must all have the same tuple type.
  for (auto [record, k, channel] :
       {std::tuple{&record_, MEASUREMENT_BLOCK_COUNT, &linear},
        std::tuple{static_cast<CHANNEL_RECORD*>(nullptr), 0, &linear},
        std::tuple{&record_, 0, static_cast<StubChannel*>(nullptr)}}) {
    ClearError();
    EXPECT_FALSE(model_.NormalizeChannelRanges(record, static_cast<uint32_t>(k), channel));
    EXPECT_EQ(ErrorCode(), VMAPI_ERR_PARAMETER);
  }
}

}  // namespace
