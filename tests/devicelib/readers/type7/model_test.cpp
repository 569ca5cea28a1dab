// The type-7 model's plans and area codecs on their own, where a case is easier to set up
// than over a line: transfer sizes by block limit, and the area decoders on bytes made by
// the simulator's own encoder.
#include "devicelib/readers/type7/model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "devicelib/base/connection.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/memory/block_transfer.h"
#include "devicelib/memory/mem_block_list.h"
#include "devicelib/memory/request_blocks.h"
#include "devicelib/readers/type7/areas.h"
#include "tests/devicelib/readers/type7/type7_test_support.h"

namespace {

using namespace type7test;

// A command reply as the device hands it to the model: code, length, payload.
CMemBlock Reply(uint8_t code, std::vector<uint8_t> payload) {
  // The length goes low byte first, so a 64-byte payload makes a reply that starts with the code,
  // then 0x40 and 0x00. The range and the header length are set to match, so the model finds the
  // payload after three bytes.
  std::vector<uint8_t> bytes = {code, static_cast<uint8_t>(payload.size()),
                                static_cast<uint8_t>(payload.size() >> 8)};
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  CMemBlock block;
  block.SetData(bytes.data(), bytes.size());
  block.SetRange(2, code, static_cast<int32_t>(payload.size()));
  block.SetHeaderLength(3);
  return block;
}

class Type7Model : public ::testing::Test {
 protected:
  void SetUp() override { connection_.Descriptor().kind = kConnectionSerial; }

  // The instrument as the model learns it: 64 KiB, areas 1 and 3 of the given lengths.
  void Learn(uint16_t blockLimit, uint32_t area1, uint32_t area3) {
    // The model is taught in three replies: identity first, then the comm settings, then the area
    // levels. Each parse is asserted, because the plans built later depend on what these replies
    // leave in the model.
    std::vector<uint8_t> id(64, 0);
    id[0] = 0x20;
    id[1] = 0x01;
    id[6] = id[7] = 1;
    id[14] = 1;  // memory size 65536
    CMemBlock identity = Reply(0xA1, id);
    ASSERT_TRUE(model_.ParseVersionReply(identity));
    ASSERT_TRUE(model_.ParseReplyBlock(identity, 1));
    std::vector<uint8_t> comm(12, 0);
    comm[0] = 0x88;
    // The block limit is stored low byte first in bytes 4 and 5: a limit of 72 gives 0x48, 0x00.
    comm[4] = static_cast<uint8_t>(blockLimit);
    comm[5] = static_cast<uint8_t>(blockLimit >> 8);
    CMemBlock settings = Reply(0xB9, comm);
    ASSERT_TRUE(model_.ParseReplyBlock(settings, 1));
    // Two entries of six bytes, each starting with its area number and holding the level from its
    // third byte on. Area 1 gets two bytes of its level, area 3 just the low one, so area3 has to
    // stay below 256.
    std::vector<uint8_t> levels = {1, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0};
    levels[2] = static_cast<uint8_t>(area1);
    levels[3] = static_cast<uint8_t>(area1 >> 8);
    levels[8] = static_cast<uint8_t>(area3);
    CMemBlock level = Reply(0xC3, levels);
    ASSERT_TRUE(model_.ParseReplyBlock(level, 1));
  }

  // Declared before the model, which is built with its address and so must be destroyed first.
  CConnection connection_{0};
  CModelType7 model_{&connection_};
};

// The expected chunk is the block limit less 8, but at least 8: 72 gives 64, 17 gives 9, while 9
// would give 1 and is raised to 8. Limits of 0 and 1 show that the subtraction must not wrap.
TEST_F(Type7Model, ListReadsNeverUseChunksBelowEightBytes) {
  struct Case {
    uint16_t limit;
    uint32_t chunk;
  };
  for (const Case c : {Case{0, 8}, Case{1, 8}, Case{8, 8}, Case{9, 8}, Case{17, 9}, Case{72, 64}}) {
    SCOPED_TRACE(c.limit);
    Learn(c.limit, 100, 46);
    CBlockTransfer plan(true, true, true);
    EXTENDED_REQUEST request{};
    request.productType = 7;
    request.kind = 4;
    request.item = 1;
    ASSERT_TRUE(model_.BuildExtendedInfoRequest(plan, &request));
    // Indexed by area number, so slots 0 and 2 stay unused.
    uint32_t covered[4] = {};
    const uint32_t level[4] = {0, 100, 0, 46};
    const CMemBlockList& requests = *plan.Requests();
    for (uint32_t i = 0; i < requests.GetCount(); ++i) {
      const CMemBlock* r = requests.ElementAt(i);
      // Eleven bytes are the three of the header and the eight of the payload read below; other
      // requests in the plan are passed over.
      if (r->DataLength() < 11 || r->Data()[0] != 0xD4) continue;
      const uint8_t* p = r->Data() + 3;
      const uint32_t count = p[6] | (p[7] << 8);
      const uint32_t area = p[0];
      ASSERT_TRUE(area == 1 || area == 3);
      // Each read must start where the last one of its area ended, which rules out gaps, overlaps
      // and reads out of order. With chunks of 64, area 1 is read as 64 bytes at 0 and 36 at 64.
      EXPECT_EQ(p[2] | (p[3] << 8), covered[area]);
      // Whole chunks, the last one up to the level.
      EXPECT_EQ(count, std::min(c.chunk, level[area] - covered[area]));
      covered[area] += count;
    }
    // The totals also catch a plan without a single area read, which the loop alone would let
    // through.
    EXPECT_EQ(covered[1], 100u);
    EXPECT_EQ(covered[3], 46u);
  }
}

TEST_F(Type7Model, ASlowerPortLowersTheFastRate) {
  Learn(64, 100, 46);
  CRequestBlocks blocks(true, true, true);
  ASSERT_TRUE(model_.Link().BuildSetBaudRate(blocks, 0, 1, &connection_));
  // Preparing the request comes first: it puts the instrument's top rate in the data byte, which
  // the port check then has something to lower from.
  ASSERT_TRUE(model_.PrepareRequest(*blocks.Request()));
  EXPECT_EQ(*blocks.Request()->GetDataAt(0), 0x80);  // the instrument's best: 115,200
  ASSERT_TRUE(model_.CheckPortSpeed(blocks, 38400));
  EXPECT_EQ(*blocks.Request()->GetDataAt(0), 0x20);  // the port's best: 38,400
  EXPECT_EQ(blocks.Reply()->BaudRate(), 38400u);     // and its reply comes at that rate

  // Only a rate switch may be limited by the port.
  CRequestBlocks other(true, true, true);
  ASSERT_TRUE(model_.BuildCommand(other, type7::kReadClockShape));
  EXPECT_FALSE(model_.CheckPortSpeed(other, 38400));
}

// Encodes known lists with the simulator and decodes them with the library, once for each layout,
// so the two implementations check each other.
TEST_F(Type7Model, AreaDecodersReadTheInstrumentsOwnEncoding) {
  for (bool newLayout : {true, false}) {
    SCOPED_TRACE(newLayout);
    const std::vector<uint8_t> area1 =
        Type7Instrument::EncodeArea1(Checklist(), Users(), newLayout, 0x02);
    const type7::Checklist list = type7::ParseChecklist(area1, newLayout);
    ASSERT_EQ(list.state, type7::AreaState::kHeld);
    EXPECT_EQ(list.flags, 0x02);
    // Sizes are asserted before indexing, so a list that is too short ends the test instead of
    // being read past its end.
    ASSERT_EQ(list.groups.size(), Checklist().size());
    for (size_t g = 0; g < list.groups.size(); ++g) {
      // Taken by value because Checklist() returns a temporary that is gone after this statement.
      const Type7Group want = Checklist()[g];
      EXPECT_EQ(list.groups[g].name, want.name);
      ASSERT_EQ(list.groups[g].items.size(), want.items.size());
      for (size_t k = 0; k < want.items.size(); ++k) {
        const type7::ListItem& got = list.groups[g].items[k];
        EXPECT_EQ(got.text, want.items[k].text);
        EXPECT_EQ(got.high, want.items[k].highTenthsF);
        EXPECT_EQ(got.low, want.items[k].lowTenthsF);
        EXPECT_EQ(got.kind, want.items[k].kind);
        EXPECT_EQ(got.value, want.items[k].value);
        // The options are compared for the new layout alone; the other fields must survive both.
        if (newLayout) {
          EXPECT_EQ(got.options, want.items[k].options);
        }
      }
    }
    ASSERT_EQ(list.users.size(), Users().size());
    EXPECT_EQ(list.users[0].code, "12345678");
    EXPECT_EQ(list.users[1].code, "4711");  // padded with 0xF nibbles, read back without
    EXPECT_EQ(list.users[1].name, "Bob");
  }
  // Outside the loop, as the encoding of area 3 takes no layout.
  const type7::PasswordArea passwords = type7::ParsePasswords(Type7Instrument::EncodeArea3(Users()));
  ASSERT_EQ(passwords.state, type7::AreaState::kHeld);
  ASSERT_EQ(passwords.entries.size(), 2u);
  EXPECT_EQ(passwords.entries[0].rights, 0x0107);
  EXPECT_EQ(passwords.entries[1].password, "bob");
}

TEST_F(Type7Model, DamagedAreasAreToldApart) {
  std::vector<uint8_t> area1 = Type7Instrument::EncodeArea1(Checklist(), Users(), true);
  // Flipping one bit is sure to change the byte, whatever it holds, so the stored checksum no
  // longer fits.
  area1[20] ^= 1;
  EXPECT_EQ(type7::ParseChecklist(area1, true).state, type7::AreaState::kDamaged);
  area1.resize(40);  // shorter than the bytes its checksum covers
  EXPECT_EQ(type7::ParseChecklist(area1, true).state, type7::AreaState::kDamaged);
  // All zeros count as an area holding nothing, not as a damaged one, though 14 bytes are fewer
  // than the 40 refused above.
  EXPECT_EQ(type7::ParseChecklist(std::vector<uint8_t>(14, 0), true).state,
            type7::AreaState::kEmpty);
  std::vector<uint8_t> area3 = Type7Instrument::EncodeArea3(Users());
  area3[9] ^= 1;
  EXPECT_EQ(type7::ParsePasswords(area3).state, type7::AreaState::kDamaged);
}

}  // namespace
