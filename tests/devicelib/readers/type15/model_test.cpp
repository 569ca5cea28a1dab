// The type-15 model on its own, where a case is easier to set up than over a line: the
// directory's count of stored loggers and where their records lie, and a stored logger's
// record rebuilt as a type-14 logger's replies, from records the simulator's writer made.
#include "devicelib/readers/type15/model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "devicelib/base/connection.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/memory/mem_block_list.h"
#include "tests/devicelib/readers/type15/type15_test_support.h"

namespace {

using namespace type15test;
using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put24(Bytes& b, size_t at, uint32_t v) {
  Put16(b, at, v);
  b[at + 2] = static_cast<uint8_t>(v >> 16);
}

class Type15Model : public ::testing::Test {
 protected:
  void SetUp() override { connection_.Descriptor().kind = kConnectionSerial; }

  // The directory as the station's reply pieces bring it, 256 bytes at a time.
  void LearnDirectory(const Bytes& directory) {
    for (uint32_t at = 0; at < directory.size(); at += 256) {
      Bytes data = {0xE3, 8, 1, 32, 0};
      data.resize(3 + 8 + 256, 0);
      std::memcpy(data.data() + 11, directory.data() + at, 256);
      CMemBlock block;
      block.SetData(data.data(), data.size());
      block.SetRange(3, at, 256);
      block.SetHeaderLength(3);
      block.SetPrefixLength(8);
      ASSERT_TRUE(model_.ParseReplyBlock(block, 1));
    }
  }
  int32_t Error() { return connection_.Error().Code(); }

  // The rebuilt memory of one key: the bytes of every block of that key at their addresses.
  static Bytes Rebuilt(const CMemBlockList& blocks, int32_t key, Bytes* known = nullptr) {
    Bytes memory(2048, 0);
    if (known != nullptr) known->assign(2048, 0);
    for (uint32_t i = 0; i < blocks.GetCount(); ++i) {
      const CMemBlock& b = *blocks.ElementAt(i);
      if (b.Key() != key) continue;
      std::memcpy(memory.data() + b.Address(), b.GetDataAt(0), static_cast<size_t>(b.Length()));
      if (known != nullptr) std::fill_n(known->begin() + b.Address(), b.Length(), 1);
    }
    return memory;
  }

  CConnection connection_{0};
  CModelType15 model_{&connection_};
};

TEST_F(Type15Model, TheCountOfStoredLoggersIsHeldToTheDirectory) {
  struct Case {
    uint16_t used;
    uint32_t count;
  };
  const Case cases[] = {{0, 0}, {4, 0}, {5, 0}, {16, 0}, {17, 1}, {29, 2}, {2045, 170}, {0xFFFF, 170}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.used);
    model_.ForgetDirectory();
    Bytes directory(2048, 0);
    Put16(directory, 3, c.used);
    LearnDirectory(directory);
    ASSERT_TRUE(model_.DirectoryKnown());
    EXPECT_EQ(model_.StoredCount(), c.count);
  }
}

TEST_F(Type15Model, WhereARecordLies) {
  Bytes directory(2048, 0);
  Put16(directory, 3, 5 + 4 * 12);
  auto entry = [&](uint32_t group) { return 5 + (group - 1) * 12; };
  Put24(directory, entry(1) + 6, 0);       // at 232, 300 bytes
  Put24(directory, entry(1) + 9, 300);
  directory[entry(2) + 1] = 1;             // a full-size record at 532
  Put24(directory, entry(2) + 6, 300);
  Put24(directory, entry(3) + 9, 3000);    // longer than any record
  directory[entry(4)] = 0xFF;              // not in use
  Put24(directory, entry(4) + 9, 100);
  LearnDirectory(directory);
  struct Case {
    uint32_t group;
    bool found;
    uint32_t address;
    uint32_t length;
  };
  const Case cases[] = {{0, false, 0, 0},   {1, true, 232, 300}, {2, true, 532, 2072},
                        {3, false, 0, 0},   {4, false, 0, 0},    {5, false, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group);
    uint32_t address = 0;
    uint32_t length = 0;
    EXPECT_EQ(model_.RecordOf(c.group, address, length), c.found);
    if (!c.found) {
      EXPECT_EQ(Error(), VMAPI_ERR_DATA_BLOCK_MISSING);
      continue;
    }
    EXPECT_EQ(address, c.address);
    EXPECT_EQ(length, c.length);
  }
}

TEST_F(Type15Model, ARecordRebuiltAsTheLoggersReplies) {
  struct Case {
    const char* name;
    size_t readings;
  };
  for (const Case& c : {Case{"a few", 20}, Case{"one to a page end", 4}, Case{"wrapped", 2000},
                        Case{"just full", 1868}}) {
    SCOPED_TRACE(c.name);
    const Bytes memory = LoggerMemory(Codes(c.readings));
    Type15Station::LoggerState state;
    state.clockSeconds = Type13Logger::SecondsSince2000(2024, 3, 1, 9, 30, 17);
    const Bytes record = Type15Station::LoggerRecord(memory, state);
    CMemBlockList blocks;
    ASSERT_TRUE(model_.ConvertStoredRecord(record.data(), static_cast<uint32_t>(record.size()),
                                           blocks, true))
        << std::hex << Error();

    // Every block is a logger's read reply: its status byte, the bytes and their sum.
    for (uint32_t i = 0; i < blocks.GetCount(); ++i) {
      const CMemBlock& b = *blocks.ElementAt(i);
      const uint32_t n = static_cast<uint32_t>(b.Length());
      ASSERT_TRUE(n >= 1 && n <= 8 && b.Address() % 8 + n <= 8) << b.Address();
      ASSERT_EQ(b.DataLength(), n + 2);
      EXPECT_EQ(b.Data()[0], 0x90 | (n + 3));
      uint8_t sum = 0xA3;
      for (uint32_t k = 0; k <= n; ++k) sum = static_cast<uint8_t>(sum + b.Data()[k]);
      EXPECT_EQ(b.Data()[n + 1], sum);
      EXPECT_EQ(b.ProductType(), 12);
    }
    // The registers: identity at 160, clock at 144 (seconds, 0, minutes since 2000).
    const Bytes registers = Rebuilt(blocks, 3);
    EXPECT_EQ(registers[161], memory[27]);
    EXPECT_EQ(registers[166], 0x12);
    EXPECT_EQ(registers[144], 17);
    EXPECT_EQ(registers[146] | registers[147] << 8 | registers[148] << 16,
              Minutes(2024, 3, 1, 9, 30));
    // The configuration whole.
    const Bytes config = Rebuilt(blocks, 4);
    EXPECT_TRUE(std::equal(memory.begin(), memory.begin() + 64, config.begin()));
    // The readings at their addresses, from the oldest up to the next to be written.
    Bytes known;
    const Bytes ring = Rebuilt(blocks, 1, &known);
    const uint32_t oldest = memory[30] | memory[31] << 8;
    const uint32_t next = memory[28] | memory[29] << 8;
    const bool wrapped = (memory[27] & 0x40) != 0;
    for (uint32_t a = 180; a < 2048; ++a) {
      const bool held = oldest < next ? a >= oldest && a < next : a >= oldest || a < next;
      if (held) {
        ASSERT_TRUE(known[a]) << a;
        ASSERT_EQ(ring[a], memory[a]) << a;
      }
    }
    // Unwrapped, the page of the next reading is there for a read of it.
    if (!wrapped) {
      for (uint32_t a = next; a % 8 != 0 || a == next; ++a) EXPECT_TRUE(known[a]) << a;
    }
  }
}

TEST_F(Type15Model, ABadRecordIsRefusedWithItsCode) {
  const Bytes memory = LoggerMemory(Codes(40));
  const Bytes good = Type15Station::LoggerRecord(memory, {});
  ASSERT_EQ(good.size(), 140u + 40u);
  struct Case {
    const char* name;
    void (*spoil)(Bytes&);
    int32_t error;
  };
  const Case cases[] = {
      {"no bytes", [](Bytes& r) { r.clear(); }, VMAPI_ERR_DATA_BLOCK_MISSING},
      {"length 0", [](Bytes& r) { Put24(r, 1, 0); }, VMAPI_ERR_DATA_BLOCK_MISSING},
      {"length past the bytes", [](Bytes& r) { Put24(r, 1, static_cast<uint32_t>(r.size() + 1)); },
       VMAPI_ERR_DATA_BLOCK_MISSING},
      {"shorter than 64 bytes", [](Bytes& r) { Put24(r, 1, 63); }, VMAPI_ERR_DATA_BLOCK_MISSING},
      {"configuration cut", [](Bytes& r) { Put24(r, 1, 80); }, VMAPI_ERR_DATA_BLOCK_CORRUPT},
      {"readings cut", [](Bytes& r) { Put24(r, 1, 140 + 39); }, VMAPI_ERR_DATA_BLOCK_MISSING},
      {"oldest reading below the ring", [](Bytes& r) { Put16(r, 24 + 30, 100); },
       VMAPI_ERR_DATA_BLOCK_CORRUPT},
      {"next reading past the memory", [](Bytes& r) { Put16(r, 24 + 28, 2048); },
       VMAPI_ERR_DATA_BLOCK_CORRUPT},
      {"a wrapped ring's bytes missing", [](Bytes& r) { r[24 + 27] |= 0x40; Put16(r, 24 + 30, 300); },
       VMAPI_ERR_DATA_BLOCK_MISSING},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes record = good;
    c.spoil(record);
    CMemBlockList blocks;
    connection_.Error().Set(0, 0, nullptr);
    EXPECT_FALSE(model_.ConvertStoredRecord(record.data(), static_cast<uint32_t>(record.size()),
                                            blocks, true));
    EXPECT_EQ(Error(), c.error);
  }
  // Without its readings a record needs only its configuration.
  Bytes head(good.begin(), good.begin() + 88);
  Put24(head, 1, 88);
  CMemBlockList blocks;
  ASSERT_TRUE(model_.ConvertStoredRecord(head.data(), 88, blocks, false)) << std::hex << Error();
  EXPECT_EQ(blocks.GetCount(), 2u + 8u);
}

}  // namespace
