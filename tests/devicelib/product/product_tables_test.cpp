// The defaults a product model answers from its type's tables: the product type, the fixed
// capability answers, and the parameters read and written through their rows, placed by the
// type and held by the block, with the type's own forms left to its hooks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "devicelib/base/connection.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/memory/param_location.h"
#include "devicelib/product/product_model.h"
#include "tests/support/byte_text.h"

namespace {

using testsupport::Bytes;
using testsupport::Hex;

constexpr int32_t kKey = 3;
constexpr ParamForm kFormDoubled = OwnParamForm(0);  // a byte that reads as twice its value

enum : uint32_t {
  kNibble,     // read and written, taken in as a byte
  kWord,       // big-endian, taken in as u32
  kInverted,   // an inverted bit
  kText,       // text, no number
  kPerIndex,   // one byte per index, 0 to 2
  kNowhere,    // no place
  kDoubled,    // the type's own form
  kReadOnly,   // read, its writes refused
};
constexpr ParamRow kRows[] = {
    {kNibble, kKey, 0x10, 1, 0xF0, ParamForm::kU8, kParamReadWrite8},
    {kWord, kKey, 0x11, 2, 0xFF, ParamForm::kU16, kParamReadWrite32 | kParamBigEndian},
    {kInverted, kKey, 0x13, 1, 0x02, ParamForm::kBit, kParamReadWrite32 | kParamBitInverted},
    {kText, kKey, 0x14, 4, 0xFF, ParamForm::kText, kParamReadWrite},
    {kPerIndex, kKey, 0x18, 1, 0xFF, ParamForm::kU8, kParamReadWrite8},
    {kNowhere, kKey, 0, 0, 0xFF, ParamForm::kU8, kParamReadWrite8},
    {kDoubled, kKey, 0x1B, 1, 0xFF, kFormDoubled, kParamReadWrite8},
    {kReadOnly, kKey, 0x1C, 1, 0xFF, ParamForm::kU8, kParamRead | kParamIn32},
};
static_assert(ParamRowsAreSound(kRows));

constexpr CapabilityRow kCapabilities[] = {
    CapU16(kCapPasswordCount, 3),  // in place of the common answer, 1
    CapYes(kCapChannelAlarms),
};

class TableModel : public CProductModel {
 public:
  explicit TableModel(CConnection* owner)
      : CProductModel(owner, ProductTables{7, kCapabilities, kRows}) {}

  bool CheckFirmwareVersion(uint32_t) override { return true; }
  bool DecodeInfo(INFO_REQUEST*, CMemBlockList&, CDevice&) override { return false; }
  bool BuildReadRequest(CRequestBlocks&, uint32_t, uint32_t) override { return false; }
  bool BuildInfoRequest(CBlockTransfer&, INFO_REQUEST*) override { return false; }
  bool EncodeInfo(CBlockTransfer&, INFO_REQUEST*, CDevice&) override { return false; }
  bool ParseReplyBlock(CMemBlock&, uint32_t) override { return true; }
  bool PrepareRequest(CMemBlock&) override { return true; }
  bool ParseVersionReply(CMemBlock&) override { return true; }
  bool BuildModelName(char*, uint32_t, const CChannelSet*) override { return false; }

  int ownCalls = 0;

 protected:
  bool PlaceParam(uint32_t id, uint32_t argument, ParamRow& row) const override {
    if (id != kPerIndex) return CProductModel::PlaceParam(id, argument, row);
    row.address += argument;
    return argument <= 2;
  }
  bool GetOwnParam(void* out, const CMemBlock&, const ParamRow&, std::span<const uint8_t> bytes,
                   uint32_t) override {
    ++ownCalls;
    const uint16_t twice = static_cast<uint16_t>(bytes[0] * 2);
    std::memcpy(out, &twice, sizeof twice);
    return true;
  }
  bool SetOwnParam(CMemBlock&, const ParamRow&, std::span<uint8_t> bytes, const void* in,
                   uint32_t) override {
    ++ownCalls;
    bytes[0] = static_cast<uint8_t>(*static_cast<const uint8_t*>(in) / 2);
    return true;
  }
};

class ProductTablesTest : public ::testing::Test {
 protected:
  ProductTablesTest() {
    block_.SetRange(kKey, 0x10, 0x10);
    const Bytes bytes = {0xA5, 0x12, 0x34, 0x00, 'a', 'b', 'c', 'd',
                         7,    8,    9,    0x20, 0x42, 0x77, 0, 0};
    block_.SetData(bytes.data(), bytes.size());
  }
  void ClearError() { connection_.Error().Set(0, 0, nullptr); }
  int32_t ErrorCode() const { return connection_.Error().Code(); }
  std::string BlockBytes() const { return Hex(block_.Data(), block_.DataLength()); }

  CConnection connection_{0};
  TableModel model_{&connection_};
  CMemBlock block_;
};

TEST_F(ProductTablesTest, TheProductTypeAndCapabilitiesComeFromTheTables) {
  EXPECT_EQ(model_.GetProductType(), 7u);
  EXPECT_EQ(model_.GetProductId(), 0x10007u);
  uint16_t value = 0;
  ASSERT_TRUE(model_.GetCapability(kCapPasswordCount, &value));
  EXPECT_EQ(value, 3);
  EXPECT_TRUE(model_.GetCapability(kCapChannelAlarms, nullptr));
  // What the table does not say, the common layer answers.
  ASSERT_TRUE(model_.GetCapability(kCapResolution, &value));
  EXPECT_EQ(value, 8);
  // A type without a status block parses its status reply as nothing to take.
  EXPECT_TRUE(model_.ParseStatusReply(block_));
}

TEST_F(ProductTablesTest, LocationsComeFromThePlacedRows) {
  struct Case {
    uint32_t id;
    uint32_t argument;
    bool located;
    uint32_t address;
    int32_t length;
    uint8_t mask0;
    bool inverted;
  };
  const Case cases[] = {
      {kNibble, 0, true, 0x10, 1, 0xF0, false},
      {kWord, 0, true, 0x11, 2, 0xFF, false},
      {kInverted, 0, true, 0x13, 1, 0x02, true},
      {kPerIndex, 2, true, 0x1A, 1, 0xFF, false},
      {kPerIndex, 3, false, 0, 0, 0xFF, false},
      {kNowhere, 0, false, 0, 0, 0xFF, false},
      {99, 0, false, 0, 0, 0xFF, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.id << "/" << c.argument);
    CParamLocation at;
    ASSERT_EQ(model_.GetParameterLocation(at, c.id, c.argument), c.located);
    if (!c.located) continue;
    EXPECT_EQ(at.key, kKey);
    EXPECT_EQ(at.address, c.address);
    EXPECT_EQ(at.length, c.length);
    EXPECT_EQ(at.mask0, c.mask0);
    EXPECT_EQ(at.IsInverted(), c.inverted);
  }
}

TEST_F(ProductTablesTest, ValuesAreReadAndWrittenThroughTheirRows) {
  uint32_t number = 0;
  ASSERT_TRUE(model_.GetParameter(&number, block_, kWord, 0));
  EXPECT_EQ(number, 0x1234u);
  ASSERT_TRUE(model_.GetParameter(&number, block_, kInverted, 0));
  EXPECT_EQ(number, 1u);
  uint8_t byte = 0;
  ASSERT_TRUE(model_.GetParameter(&byte, block_, kPerIndex, 1));
  EXPECT_EQ(byte, 8);
  char text[5] = {};
  ASSERT_TRUE(model_.GetParameter(text, block_, kText, 0));
  EXPECT_STREQ(text, "abcd");

  // SetParameter narrows the value to the width its row takes in, and refuses a value of
  // no width.
  ASSERT_TRUE(model_.SetParameter(block_, 0x1F3, kNibble, 0));
  ASSERT_TRUE(model_.SetParameter(block_, 0xBEEF, kWord, 0));
  ASSERT_TRUE(model_.SetParameter(block_, 1, kInverted, 0));
  ASSERT_TRUE(model_.SetParameter(block_, 0x55, kPerIndex, 2));
  ASSERT_TRUE(model_.SetParameterData(block_, "xy", kText));
  EXPECT_EQ(BlockBytes(), "35 BE EF 00 78 79 00 64 07 08 55 20 42 77 00 00");
  ClearError();
  EXPECT_FALSE(model_.SetParameter(block_, 1, kText, 0));
  EXPECT_EQ(ErrorCode(), VMAPI_ERR_PARAMETER);
  // A parameter the table does not have, one without a place and one only read are refused
  // without an error.
  ClearError();
  EXPECT_FALSE(model_.SetParameter(block_, 1, 99, 0));
  EXPECT_FALSE(model_.SetParameter(block_, 1, kNowhere, 0));
  EXPECT_FALSE(model_.SetParameter(block_, 1, kReadOnly, 0));
  EXPECT_FALSE(model_.GetParameter(&number, block_, 99, 0));
  EXPECT_EQ(ErrorCode(), 0);
  EXPECT_EQ(BlockBytes(), "35 BE EF 00 78 79 00 64 07 08 55 20 42 77 00 00");
}

TEST_F(ProductTablesTest, OnlyABlockThatHoldsTheWholePlaceIsReadOrWritten) {
  struct Case {
    const char* what;
    int32_t key;
    uint32_t address;
    int32_t range;   // the block's range length
    size_t data;     // the bytes it holds
    bool held;
  };
  const Case cases[] = {
      {"the place inside", kKey, 0x10, 4, 4, true},
      {"another key", kKey + 1, 0x10, 4, 4, false},
      {"the block starts after the place", kKey, 0x12, 4, 4, false},
      {"the range ends inside the place", kKey, 0x10, 2, 4, false},
      {"the data end inside the place", kKey, 0x10, 4, 2, false},
      {"an open range, the data hold it", kKey, 0x10, kMemLengthOpen, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CMemBlock block;
    block.SetRange(c.key, c.address, c.range);
    const Bytes bytes(c.data, 0x11);
    block.SetData(bytes.data(), bytes.size());
    uint16_t word = 0;
    EXPECT_EQ(model_.GetParameter(&word, block, kWord, 0), c.held);  // 0x11 and 0x12
    EXPECT_EQ(word, c.held ? 0x1111 : 0);
    EXPECT_EQ(model_.SetParameter(block, 0x2233, kWord, 0), c.held);
    const Bytes after(block.Data(), block.Data() + block.DataLength());
    Bytes expected = bytes;
    if (c.held) {
      expected[1] = 0x22;
      expected[2] = 0x33;
    }
    EXPECT_EQ(Hex(after), Hex(expected));
  }
}

TEST_F(ProductTablesTest, ATypesOwnFormsGoThroughItsHooksOnceThePlaceIsHeld) {
  uint16_t twice = 0;
  ASSERT_TRUE(model_.GetParameter(&twice, block_, kDoubled, 0));
  EXPECT_EQ(twice, 0x40);
  const uint8_t in = 0x10;
  ASSERT_TRUE(model_.SetParameterData(block_, &in, kDoubled));
  EXPECT_EQ(block_.Data()[0x0B], 0x08);
  EXPECT_EQ(model_.ownCalls, 2);

  // A check asks no hook; a block without the place neither.
  EXPECT_TRUE(model_.GetParameter(nullptr, block_, kDoubled, 0));
  EXPECT_TRUE(model_.SetParameterData(block_, nullptr, kDoubled));
  CMemBlock shorter;
  shorter.SetRange(kKey, 0x10, 0x0B);
  shorter.SetData(block_.Data(), 0x0B);
  EXPECT_FALSE(model_.GetParameter(&twice, shorter, kDoubled, 0));
  EXPECT_FALSE(model_.SetParameterData(shorter, &in, kDoubled));
  EXPECT_EQ(model_.ownCalls, 2);
}

}  // namespace
