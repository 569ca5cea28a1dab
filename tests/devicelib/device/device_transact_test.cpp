// The device's transaction engine on a line the test controls: checksum failures and how
// far the retries and block repeats carry a read, back-steps, cancelling a block run
// through its progress reports, and a device without hardware answering from its image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "devicelib/memory/block_transfer.h"
#include "devicelib/base/connection.h"
#include "devicelib/transport/connection_holder.h"
#include "devicelib/device/device.h"
#include "devicelib/memory/mem_block_list.h"
#include "devicelib/transport/port.h"
#include "devicelib/memory/request_blocks.h"
#include "devicelib/product/product_family.h"
#include "devicelib/product/product_model.h"
#include "tests/devicelib/support/fake_device.h"
#include "tests/devicelib/support/port_test_support.h"
#include "tests/support/byte_text.h"
#include "vmapi.h"

namespace {

using namespace porttest;

constexpr uint8_t kRead = 0x31;

class LineHolder : public CConnectionHolder {
 public:
  explicit LineHolder(CConnection* owner) : CConnectionHolder(owner, nullptr) {
    line = new StubPort(owner);
    port_.reset(line);
    line->SetPortNumber(1);
  }
  StubPort* line;
};

// Reads of main memory: request [31, address high, address low, count]; the reply echoes
// it and carries the bytes.
class LineModel : public CProductModel {
 public:
  explicit LineModel(CConnection* owner) : CProductModel(owner, 1, 0, 0, 0, 0) {}
  uint32_t GetProductType() const override { return kType; }
  bool CheckFirmwareVersion(uint32_t) override { return true; }
  bool DecodeInfo(INFO_REQUEST*, CMemBlockList&, CDevice&) override { return true; }
  bool BuildReadRequest(CRequestBlocks& r, uint32_t address, uint32_t count) override {
    const uint8_t bytes[] = {kRead, static_cast<uint8_t>(address >> 8),
                             static_cast<uint8_t>(address), static_cast<uint8_t>(count)};
    r.Request()->SetRequest(kType, kSum8, 0, kMemBlockNoItem, 0);
    r.Request()->SetRange(kMemKeyMain, address, static_cast<int32_t>(count));
    r.Request()->SetData(bytes, sizeof bytes);
    r.Reply()->SetRequest(kType, kSum8, 0, 0, 1);
    r.Reply()->SetRange(kMemKeyMain, address, static_cast<int32_t>(count));
    r.Reply()->SetLength(4 + count);
    r.Reply()->SetPrefixLength(4);
    return r.Expected()->Assign(*r.Request());
  }
  bool BuildInfoRequest(CBlockTransfer&, INFO_REQUEST*) override { return true; }
  bool EncodeInfo(CBlockTransfer&, INFO_REQUEST*, CDevice&) override { return true; }
  bool ParseReplyBlock(CMemBlock&, uint32_t) override { return true; }
  bool PrepareRequest(CMemBlock&) override { return true; }
  bool ParseVersionReply(CMemBlock&) override { return true; }
  bool ParseStatusReply(CMemBlock&) override { return true; }
  bool GetParameterLocation(CParamLocation&, uint32_t, uint32_t) override { return false; }
  bool GetParameter(void*, const CMemBlock&, uint32_t, uint32_t) override { return false; }
  bool SetParameter(CMemBlock&, uint32_t, uint32_t, uint32_t) override { return false; }
  bool BuildModelName(char*, uint32_t, const CChannelSet*) override { return false; }
};

class LineDevice : public CDevice {
 public:
  explicit LineDevice(CConnection* connection, bool withLine) : CDevice(connection) {
    SetFamily(new CFramedFamily(connection, kType, 1, kLead));
    model_ = new LineModel(connection);
    if (withLine) {
      holder = new LineHolder(connection);
      SetHolder(holder);
    }
  }
  uint16_t GetChecksumKind() override { return kSum8; }
  LineHolder* holder = nullptr;
};

const Bytes kMemory = testsupport::LcgBytes(256, 5);

// The memory's reply to a read frame [C5, 31, ah, al, n, sum].
Bytes Answer(const Bytes& frame) {
  Bytes reply(frame.begin(), frame.begin() + 5);
  const size_t address = (size_t{frame[2]} << 8) | frame[3];
  reply.insert(reply.end(), kMemory.begin() + static_cast<std::ptrdiff_t>(address),
               kMemory.begin() + static_cast<std::ptrdiff_t>(address + frame[4]));
  reply.push_back(Sum8(reply));
  return reply;
}

class DeviceTransactTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StoreProfile(QuickProfile());  // two attempts per request
    connection_.Error().Set(0, 0, nullptr);
    asked_.clear();
    sent_.clear();
    fault = nullptr;
    spoilEcho = false;
    connection_.Descriptor().kind = kConnectionSerial;
    connection_.Descriptor().port = 1;
    device_ = std::make_unique<LineDevice>(&connection_, true);
    device_->holder->line->device = Answering([this](const Bytes& frame) {
      const uint32_t address = (uint32_t{frame[2]} << 8) | frame[3];
      ++asked_[address];
      sent_.push_back(address);
      Bytes reply = Answer(frame);
      if (fault && fault(address, asked_[address])) (spoilEcho ? reply[1] : reply.back()) ^= 0xFF;
      return reply;
    });
  }

  // A read plan of `blocks` reads of 8 bytes each, the block at `index` with `control`.
  std::unique_ptr<CBlockTransfer> Plan(uint32_t blocks, uint32_t index = 0, uint16_t control = 0) {
    auto transfer = std::make_unique<CBlockTransfer>(true, true, true);
    LineModel& model = static_cast<LineModel&>(*device_->Model());
    for (uint32_t i = 0; i < blocks; ++i) {
      EXPECT_TRUE(model.BuildReadRequestList(*transfer, i * 8, 8, false, false));
      if (i == index) transfer->Requests()->ElementAt(i)->SetTransferControl(control);
    }
    return transfer;
  }

  CConnection connection_{0};
  std::unique_ptr<LineDevice> device_;
  std::map<uint32_t, int> asked_;   // address -> requests seen
  std::vector<uint32_t> sent_;
  // (address, how often it was asked) -> the reply's checksum is spoilt
  std::function<bool(uint32_t, int)> fault;
  bool spoilEcho = false;  // spoil the echo instead of the checksum
};

TEST_F(DeviceTransactTest, BadChecksumsAreRetriedThenTheBlockRepeated) {
  // Two attempts per transaction, then the block is repeated up to the profile's two
  // retries: six spoilt replies in a row are too many.
  struct Case {
    int spoilt;
    int32_t result;
    int32_t code;
  } cases[] = {{0, 1, 0}, {1, 1, 0}, {5, 1, 0}, {6, 0, VMAPI_ERR_INVALID_RESPONSE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spoilt);
    SetUp();
    fault = [&](uint32_t address, int n) { return address == 8 && n <= c.spoilt; };
    auto plan = Plan(3);
    EXPECT_EQ(device_->ReadMemoryBlocks(plan.get(), ReadSource::kDevice), c.result);
    EXPECT_EQ(connection_.Error().Code(), c.code);
    EXPECT_EQ(asked_[8], std::min(c.spoilt + 1, 6));
    if (c.result == 1) {
      uint8_t image[24] = {};
      ASSERT_TRUE(device_->DeviceImage().Main().Read(image, 0, 24, kImageReadStrict));
      EXPECT_TRUE(std::equal(image, image + 24, kMemory.begin()));
      // The replies come back into the plan without their frame.
      const CMemBlock* reply = plan->Replies()->ElementAt(1);
      EXPECT_EQ(reply->PayloadLength(), 8u);
      EXPECT_EQ(*reply->GetDataAt(0), kMemory[8]);
    }
    EXPECT_EQ(device_->Holder()->UseCount(), 0u);  // the run released the port
  }
}

TEST_F(DeviceTransactTest, BackStepsRepeatThePreviousBlocksWithinTheirBudget) {
  // Block 3 steps back two blocks, at most three times.
  const uint16_t control = 2 | (3 << kTransferBackStepBudgetShift);
  struct Case {
    int failingRounds;
    int32_t result;
  } cases[] = {{0, 1}, {1, 1}, {3, 1}, {4, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failingRounds);
    SetUp();
    // A failing round of block 3 is its two attempts, each answered with a wrong echo.
    spoilEcho = true;
    fault = [&](uint32_t address, int n) { return address == 24 && n <= c.failingRounds * 2; };
    auto plan = Plan(5, 3, control);
    EXPECT_EQ(device_->ReadMemoryBlocks(plan.get(), ReadSource::kDevice), c.result);
    const int rounds = std::min(c.failingRounds, 3);
    EXPECT_EQ(asked_[0], 1);
    EXPECT_EQ(asked_[8], 1 + rounds);
    EXPECT_EQ(asked_[16], 1 + rounds);
    EXPECT_EQ(asked_[32], c.result == 1 ? 1 : 0);
  }
}

TEST_F(DeviceTransactTest, ACommandThatActsEachTimeIsNotSentAgainBlindByTheRun) {
  // Block 1 is such a command (a restart, a clear); the line's device cannot tell whether
  // it took one. Neither a block's own retries and back-step nor a later block's back-step
  // may send it a second time: the run fails with the line's error instead.
  const uint16_t stepBack = 1 | (3 << kTransferBackStepBudgetShift);
  const uint16_t overIt = 2 | (3 << kTransferBackStepBudgetShift);
  struct Case {
    const char* name;
    uint32_t failing;  // the address whose replies are spoilt
    uint32_t controlled;
    uint16_t control;
    int32_t result;
  } cases[] = {
      {"its own reply spoilt", 8, 1, 0, 0},
      {"its own reply spoilt, it steps back", 8, 1, stepBack, 0},
      {"a later block steps back over it", 24, 3, overIt, 0},
      {"a later block steps back short of it", 24, 3, stepBack, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    fault = [&](uint32_t address, int n) { return address == c.failing && n <= 2; };
    auto plan = Plan(4, c.controlled, c.control);
    CMemBlock* command = plan->Requests()->ElementAt(1);
    command->SetFlags(command->Flags() | kMemBlockSendOnce);
    EXPECT_EQ(device_->ReadMemoryBlocks(plan.get(), ReadSource::kDevice), c.result);
    EXPECT_EQ(asked_[8], 1);
    if (c.result == 0) EXPECT_EQ(connection_.Error().Code(), VMAPI_ERR_INVALID_RESPONSE);
    EXPECT_EQ(device_->Holder()->UseCount(), 0u);
  }
}

TEST_F(DeviceTransactTest, CancellingAtAnyProgressReportFailsTheRun) {
  // Stage 0 is the announcement of the run; stage k the report after block k.
  for (int stage = 0; stage <= 3; ++stage) {
    SCOPED_TRACE(stage);
    SetUp();
    int reports = 0;
    CallbackAction action = [&](uint32_t code, intptr_t) -> int32_t {
      if (code != VMAPI_NOTIFY_START && code != VMAPI_NOTIFY_STEP) return 0;
      return reports++ == stage ? 1 : 0;
    };
    connection_.SetCallback(ForwardingCallback, ActionData(action));
    auto plan = Plan(3);
    EXPECT_EQ(device_->ReadMemoryBlocks(plan.get(), ReadSource::kDevice), 0);
    EXPECT_EQ(connection_.Error().Code(), VMAPI_ERR_CANCELLED);
    EXPECT_EQ(sent_.size(), static_cast<size_t>(stage));
    connection_.SetCallback(nullptr, 0);
  }
  SetUp();
  auto plan = Plan(3);
  EXPECT_EQ(device_->ReadMemoryBlocks(plan.get(), ReadSource::kDevice), 1);
}

TEST(DeviceImageTest, ADeviceWithoutHardwareAnswersFromItsImage) {
  StoreProfile(QuickProfile());
  struct Case {
    const char* name;
    uint32_t address;
    uint16_t flags;
    int32_t key;
    int32_t result;
  } cases[] = {
      {"covered", 0, 0, kMemKeyMain, 1},
      {"not covered", 64, 0, kMemKeyMain, 0},
      {"not covered, optional", 64, 0x0400, kMemKeyMain, 1},
      {"nothing to send", 64, 0, kMemKeyNone, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CConnection connection(0);
    connection.Descriptor().kind = kConnectionDataGroup;
    LineDevice device(&connection, false);
    ASSERT_TRUE(device.WorkingImage().Main().Write(kMemory.data(), 0, 32));
    CRequestBlocks blocks(true, true, true);
    ASSERT_TRUE(static_cast<LineModel*>(device.Model())->BuildReadRequest(blocks, c.address, 8));
    blocks.Request()->SetFlags(c.flags);
    blocks.Request()->SetKey(c.key);
    EXPECT_EQ(device.Transact(&blocks, ReadSource::kImages), c.result);
    if (c.result == 1 && c.key != kMemKeyNone && c.flags == 0) {
      ASSERT_EQ(blocks.Reply()->DataLength(), 8u);
      EXPECT_TRUE(std::equal(blocks.Reply()->Data(), blocks.Reply()->Data() + 8, kMemory.begin()));
    }
  }
}

}  // namespace
