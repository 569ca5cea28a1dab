// One attempt of a port exchange on a line the test controls completely: how the bytes
// are handed to the line, what a send that cannot get its bytes out leaves behind, what
// happens when the attempts run out, the echo check and the statistics record.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <vector>

#include "devicelib/base/connection.h"
#include "devicelib/transport/port.h"
#include "devicelib/memory/request_blocks.h"
#include "platform/clock.h"
#include "tests/devicelib/support/fake_device.h"
#include "tests/devicelib/support/port_test_support.h"
#include "tests/support/byte_text.h"
#include "vmapi.h"

namespace {

using namespace porttest;
using testsupport::Hex;

const Bytes kMemory = testsupport::LcgBytes(256, 17);


class PortTransactTest : public ::testing::Test {
 protected:
  void SetUp() override {
    profile_ = QuickProfile();
    StoreProfile(profile_);
    port_.SetPortNumber(1);
    ASSERT_EQ(port_.SelectProfile(kType, 0), 1);
    ASSERT_EQ(port_.Open(), 1);
    port_.device = Answering([](const Bytes& r) { return ReadReply(r, kMemory); });
  }

  // Blocks for a read of `count` bytes at `address`.
  void PrepareRead(uint16_t address, uint8_t count) {
    requestBytes_ = Request(0x31, address, count);
    request_ = MakeBlock(requestBytes_);
    expected_ = MakeBlock(Echo(requestBytes_), 0);
    reply_ = ReplyBlock(static_cast<uint32_t>(requestBytes_.size() + count));
  }

  int32_t Code() const { return connection_.Error().Code(); }

  COMM_PROFILE profile_{};
  CConnection connection_{0};
  StubPort port_{&connection_};
  Bytes requestBytes_;
  CMemBlock request_, expected_, reply_;
};

TEST_F(PortTransactTest, ASendThatCannotGetItsBytesOutIsAFailedAttemptWithAReason) {
  const struct {
    const char* name;
    bool stalled;
    uint32_t stuckOutput;
  } cases[] = {
      {"the line takes no byte", true, 0},
      {"the output queue never drains", false, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    port_.stalled = c.stalled;
    port_.stuckOutput = c.stuckOutput;
    PrepareRead(0x10, 4);

    port_.SetAttempt(0);
    EXPECT_EQ(port_.Transact(&reply_, &request_, &expected_), 0);
    EXPECT_EQ(Code(), VMAPI_ERR_COMMUNICATION);
    EXPECT_STREQ(connection_.Error().Context(), "STUB1");
    EXPECT_EQ(port_.Attempt(), 1) << "the failure counts as an attempt";
    EXPECT_EQ(BytesOf(connection_.Error().RequestPacket()), requestBytes_);

    // The caller's retry loop therefore ends, after every attempt of the profile.
    int attempts = 0;
    EXPECT_EQ(RunWithRetries(port_, connection_, reply_, request_, expected_, &attempts), 0);
    EXPECT_EQ(attempts, profile_.RetryCount);
    EXPECT_EQ(Code(), VMAPI_ERR_COMMUNICATION);
  }
}

// The machine's clock as a heavily loaded machine sees it: every sleep, however short,
// takes several milliseconds more than asked.
class SluggishClock : public plat::SystemClock {
 public:
  int64_t MonotonicMs() const override { return now_ += 5; }

 private:
  mutable std::atomic<int64_t> now_{0};
};

TEST_F(PortTransactTest, AStalledSendEndsEvenWhenEverySleepOversleeps) {
  SluggishClock clock;
  plat::SetClockForTesting(&clock);
  port_.stalled = true;
  PrepareRead(0x10, 4);
  port_.SetAttempt(0);
  // Before the fix this never returned: each oversleep moved the budget on further than
  // the pass had counted as spent.
  EXPECT_EQ(port_.Transact(&reply_, &request_, &expected_), 0);
  EXPECT_EQ(Code(), VMAPI_ERR_COMMUNICATION);
  plat::SetClockForTesting(nullptr);
}

// A machine so busy that the port's thread gets the processor back only long after the
// device answered: the answer (or the rest of it) comes in while the port waits, and the
// clock has moved on by far more than any reply window when the thread looks again. The
// wait itself saw nothing of that (the thread lost the processor after it).
class JumpingClock : public plat::SystemClock {
 public:
  int64_t MonotonicMs() const override { return now_ += 1; }
  void Jump(int64_t ms) { now_ += ms; }

 private:
  mutable std::atomic<int64_t> now_{0};
};

class LateLookingPort : public StubPort {
 public:
  LateLookingPort(CConnection* owner, JumpingClock& clock) : StubPort(owner), clock_(clock) {}
  uint64_t WaitForInput(uint32_t ms) override {
    if (!later.empty()) {
      input.insert(input.end(), later.begin(), later.end());
      later.clear();
      clock_.Jump(10'000);
    }
    return ms;
  }
  Bytes later;  // what comes in during the next wait

 private:
  JumpingClock& clock_;
};

TEST_F(PortTransactTest, BytesThatCameWhileThePortWasNotLookingAreTaken) {
  const Bytes request = Request(0x31, 0x10, 8);
  const Bytes whole = ReadReply(request, kMemory);
  const struct {
    const char* name;
    bool variable;
    size_t atOnce;  // bytes of the reply there before the first wait; the rest come in it
  } cases[] = {
      {"a reply of known length", false, 0},
      {"the first byte of a reply of any length", true, 0},
      {"the rest of a reply of any length after a pause", true, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    JumpingClock clock;
    plat::SetClockForTesting(&clock);
    {
      CConnection connection(0);
      LateLookingPort port(&connection, clock);
      port.SetPortNumber(1);
      ASSERT_EQ(port.SelectProfile(kType, 0), 1);
      ASSERT_EQ(port.Open(), 1);
      const Bytes first(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(c.atOnce));
      port.device = [&first](const Bytes&) { return first; };
      port.later.assign(whole.begin() + static_cast<std::ptrdiff_t>(c.atOnce), whole.end());
      CMemBlock requestBlock = MakeBlock(request);
      CMemBlock expected = MakeBlock(Echo(request), 0);
      CMemBlock reply = ReplyBlock(c.variable ? static_cast<uint32_t>(Echo(request).size())
                                              : static_cast<uint32_t>(whole.size()));
      if (c.variable) reply.SetFlags(kMemBlockVariableLengthReply);
      port.SetAttempt(0);
      EXPECT_EQ(port.Transact(&reply, &requestBlock, &expected), 1) << std::hex << connection.Error().Code();
      EXPECT_EQ(Hex(BytesOf(reply)), Hex(whole));
    }
    plat::SetClockForTesting(nullptr);
  }
}

TEST_F(PortTransactTest, BytesGoToTheLineAsTheProfileSays) {
  const Bytes read = Request(0x31, 0x20, 2);
  Bytes zeroLed = read;
  zeroLed.insert(zeroLed.begin(), 0x00);
  const struct {
    const char* name;
    uint16_t txDelay;
    uint16_t wakeup;
    Bytes request;
    std::vector<Bytes> writes;
  } cases[] = {
      {"all at once", 0, 0, read, {read}},
      {"a leading zero byte alone, then the rest", 0, 0, zeroLed, {{0x00}, read}},
      {"one byte a write when paced", 1, 0, read,
       {{read[0]}, {read[1]}, {read[2]}, {read[3]}, {read[4]}, {read[5]}}},
      {"a wake-up byte first", 0, 2, read, {{0x00}, read}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    COMM_PROFILE p = profile_;
    p.TxDelay = c.txDelay;
    p.WakeupDelay = c.wakeup;
    StoreProfile(p);
    port_.Close();  // a fresh open: the next send wakes the device when it needs that
    ASSERT_EQ(port_.Open(), 1);
    port_.writes.clear();

    requestBytes_ = read;
    request_ = MakeBlock(c.request);
    expected_ = MakeBlock(Echo(read), 0);
    reply_ = ReplyBlock(static_cast<uint32_t>(read.size() + 2));
    port_.SetAttempt(0);
    EXPECT_EQ(port_.Transact(&reply_, &request_, &expected_), 1) << std::hex << Code();
    ASSERT_EQ(port_.writes.size(), c.writes.size());
    for (size_t i = 0; i < c.writes.size(); ++i) EXPECT_EQ(Hex(port_.writes[i]), Hex(c.writes[i]));
    EXPECT_EQ(BytesOf(reply_), ReadReply(read, kMemory));
  }
}

TEST_F(PortTransactTest, WhenTheAttemptsRunOutTheCallerDecides) {
  struct Case {
    const char* name;
    uint16_t flags;
    uint16_t transferControl;
    bool singleAttempt;
    bool callback;
    int32_t answer;  // to the question
    int result;
    int32_t code;
    bool asked;
    uint16_t attemptAfter;
  };
  const uint16_t last = profile_.RetryCount;
  const Case cases[] = {
      {"without a callback the failure stands", 0, 0, false, false, 0, 0, VMAPI_ERR_NO_RESPONSE,
       false, last},
      {"the caller gives up", 0, 0, false, true, 1, 0, VMAPI_ERR_CANCELLED, true, last},
      {"the caller starts a new round", 0, 0, false, true, 0, 0, VMAPI_ERR_NO_RESPONSE, true, 0},
      {"a request that needs no reply is done", kMemBlockNoReplyNeeded, 0, false, true, 1, 1, 0, false,
       last},
      {"a block run that steps back itself is not asked", 0, 0x0001, false, true, 1, 0,
       VMAPI_ERR_NO_RESPONSE, false, last},
      {"a probe in single-attempt mode is not asked", 0, 0, true, true, 1, 0,
       VMAPI_ERR_NO_RESPONSE, false, last},
  };
  port_.device = nullptr;  // silence
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<intptr_t> questions;
    CallbackAction action = [&](uint32_t code, intptr_t value) {
      if (code == VMAPI_NOTIFY_RETRY) {
        questions.push_back(value);
        return c.answer;
      }
      return 0;
    };
    connection_.SetCallback(c.callback ? ForwardingCallback : nullptr, ActionData(action));
    connection_.Error() = CErrorRecord{};
    PrepareRead(0, 3);
    request_.SetFlags(c.flags);
    request_.SetTransferControl(c.transferControl);
    port_.SetFlags(kPortSingleAttempt, c.singleAttempt);

    port_.SetAttempt(last - 1);  // the last attempt
    EXPECT_EQ(port_.Transact(&reply_, &request_, &expected_), c.result);
    EXPECT_EQ(Code(), c.code);
    EXPECT_EQ(port_.Attempt(), c.attemptAfter);
    if (c.asked) {
      EXPECT_EQ(questions, std::vector<intptr_t>{last});
    } else {
      EXPECT_TRUE(questions.empty());
    }
    // Only a failure that stands leaves the exchange for inspection.
    const bool kept = c.code != 0 && c.code != VMAPI_ERR_CANCELLED;
    EXPECT_EQ(connection_.Error().RequestPacket().DataLength() != 0, kept);
  }
}

TEST_F(PortTransactTest, TheReplyMustBeginWithTheExpectedBytes) {
  const struct {
    const char* name;
    Bytes reply;
    Bytes expected;
    int result;
    int32_t code;
  } cases[] = {
      {"equal start", {0xC5, 0x31, 0x00, 0x07}, {0xC5, 0x31, 0x00}, 1, 0},
      {"nothing expected", {0xC5}, {}, 1, 0},
      {"differs after the first byte", {0xC5, 0x31, 0x01}, {0xC5, 0x31, 0x00}, 0,
       VMAPI_ERR_CHECKSUM},
      {"differs in the first byte", {0xC6, 0x31, 0x00}, {0xC5, 0x31, 0x00}, 0,
       VMAPI_ERR_UNEXPECTED_RESPONSE},
      {"shorter than expected", {0xC5, 0x31}, {0xC5, 0x31, 0x00}, 0, VMAPI_ERR_CHECKSUM},
      {"empty reply", {}, {0xC5}, 0, VMAPI_ERR_UNEXPECTED_RESPONSE},
  };
  for (const auto& c : cases) {
    connection_.Error().Set(0, 0, nullptr);
    EXPECT_EQ(port_.CheckEcho(MakeBlock(c.reply), MakeBlock(c.expected)), c.result) << c.name;
    EXPECT_EQ(Code(), c.code) << c.name;
  }
}

TEST_F(PortTransactTest, EachExchangeReportsItsStatistics) {
  std::vector<Bytes> records;  // the counters as the callback saw them
  std::vector<Bytes> lastReplies;
  CallbackAction action = [&](uint32_t code, intptr_t value) {
    if (code == VMAPI_NOTIFY_STATISTICS) {
      const auto* raw = reinterpret_cast<const uint8_t*>(value);
      records.emplace_back(raw, raw + 40);
      lastReplies.push_back(BytesOf(reinterpret_cast<const PORT_STATISTICS*>(value)->lastReply));
    }
    return 0;
  };
  connection_.SetCallback(ForwardingCallback, ActionData(action));
  auto u32 = [](const Bytes& b, size_t at) {
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 |
           uint32_t{b[at + 3]} << 24;
  };

  PrepareRead(0x40, 5);
  port_.SetAttempt(0);
  ASSERT_EQ(port_.Transact(&reply_, &request_, &expected_), 1);
  const Bytes fullReply = ReadReply(requestBytes_, kMemory);

  // Then a reply cut short after 7 bytes.
  port_.device = Answering([](const Bytes& r) {
    Bytes full = ReadReply(r, kMemory);
    return Bytes(full.begin(), full.begin() + 7);
  });
  EXPECT_EQ(port_.Transact(&reply_, &request_, &expected_), 0);
  EXPECT_EQ(Code(), VMAPI_ERR_RESPONSE_SIZE);

  ASSERT_EQ(records.size(), 2u);
  const struct {
    uint32_t firstAttempt, highestAttempt, failed, total;
    uint8_t succeeded;
    Bytes lastReply;
  } expected[] = {
      {1, 0, 0, 1, 1, fullReply},
      {1, 0, 1, 2, 0, Bytes(fullReply.begin(), fullReply.begin() + 7)},
  };
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const Bytes& r = records[i];
    EXPECT_EQ(u32(r, 0), expected[i].firstAttempt);
    EXPECT_EQ(u32(r, 4), expected[i].highestAttempt);
    EXPECT_EQ(u32(r, 24), expected[i].failed);
    EXPECT_EQ(u32(r, 28), expected[i].total);
    EXPECT_EQ(r[36] & 1, expected[i].succeeded);
    EXPECT_EQ(Hex(lastReplies[i]), Hex(expected[i].lastReply));
  }
  // The partial reply is also kept with the error, as far as it came.
  EXPECT_EQ(Hex(BytesOf(connection_.Error().ReplyPacket())), Hex(expected[1].lastReply));
  EXPECT_EQ(port_.Attempt(), 1);
}

TEST_F(PortTransactTest, MissingBlocksAreMadeFromTheRequest) {
  // An echo device: it answers a frame with the frame itself.
  port_.device = Answering([](const Bytes& r) { return r; });
  const Bytes frame = Request(0x34, 0x0102, 0);

  CRequestBlocks onlyRequest(false, false, false);
  CMemBlock request = MakeBlock(frame);
  onlyRequest.SetBlock(kRequestRequest, &request, false);
  EXPECT_EQ(port_.ExchangeEcho(&onlyRequest), 1) << std::hex << Code();
  EXPECT_EQ(port_.Exchange(&onlyRequest), 0) << "an exchange needs a reply block";
  EXPECT_EQ(Code(), 0) << "and says nothing when it has none";

  CMemBlock reply = ReplyBlock(static_cast<uint32_t>(frame.size()));
  onlyRequest.SetBlock(kRequestReply, &reply, false);
  EXPECT_EQ(port_.Exchange(&onlyRequest), 1);
  EXPECT_EQ(BytesOf(reply), frame);

  // The echo comes back changed after its first byte.
  port_.device = Answering([](const Bytes& r) {
    Bytes changed = r;
    changed[3] ^= 0xFF;
    return changed;
  });
  onlyRequest.SetBlock(kRequestReply, nullptr, false);
  EXPECT_EQ(port_.ExchangeEcho(&onlyRequest), 0);
  EXPECT_EQ(Code(), VMAPI_ERR_CHECKSUM);
}

}  // namespace
