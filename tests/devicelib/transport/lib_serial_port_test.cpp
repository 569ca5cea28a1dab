// COM ports over pseudo-terminals, talking to the test device of tests/devices: what goes
// over the line and what the port reports, for good replies, line noise, partial and
// missing replies, replies of variable length, echo mismatches, cancelling, the pause
// before a reopen and a port that is already in use.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "devicelib/base/connection.h"
#include "devicelib/transport/lib_serial_port.h"
#include "tests/devicelib/support/fake_device.h"
#include "tests/devicelib/support/port_test_support.h"
#include "tests/devices/port_test_device.h"
#include "tests/support/byte_text.h"
#include "vmapi.h"

namespace {

using namespace porttest;
using simdev::Arm;
using simdev::Direction;
using simdev::PortTestDevice;
using testsupport::Hex;

constexpr unsigned kCom = 7;
constexpr uint16_t kFirstByteMs = 250;  // profile delay item 0: the device's time to answer

const Bytes kMemory = testsupport::LcgBytes(512, 99);

class SerialPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    profile_ = QuickProfile();
    profile_.Tx2RxDelay[0] = kFirstByteMs;
    StoreProfile(profile_);
    device_ = std::make_unique<PortTestDevice>(kCom);
    device_->SetMemory(kMemory);
    device_->SetBaudRate(profile_.BaudRate);
    device_->Start();
    ASSERT_EQ(port_.SetPortNumber(kCom), 1);
    ASSERT_EQ(port_.SelectProfile(kType, 0), 1);
    ASSERT_EQ(port_.Open(), 1) << std::hex << Code();
  }

  void TearDown() override {
    port_.Close();
    device_.reset();
  }

  void UseProfile(const COMM_PROFILE& profile) {
    StoreProfile(profile);
    ASSERT_EQ(port_.SelectProfile(kType, 0), 1);
  }

  // Blocks for a request frame whose reply is `replyLength` bytes and must begin with
  // the request's bytes before its checksum.
  void Prepare(const Bytes& frame, uint32_t replyLength) {
    frame_ = frame;
    request_ = MakeBlock(frame);
    expected_ = MakeBlock(Echo(frame), 0);
    reply_ = ReplyBlock(replyLength);
  }
  void PrepareRead(uint16_t address, uint8_t count) {
    Prepare(Request(PortTestDevice::kRead, address, count), 6u + count);
  }

  int Attempt() {
    port_.SetAttempt(0);
    return port_.Transact(&reply_, &request_, &expected_);
  }

  // The request frames the device received, as they came.
  std::vector<Bytes> Received() {
    std::vector<Bytes> out;
    for (const auto& f : device_->Log().Frames(Direction::ToDevice)) out.push_back(f.bytes);
    return out;
  }

  int32_t Code() const { return connection_.Error().Code(); }

  COMM_PROFILE profile_{};
  std::unique_ptr<PortTestDevice> device_;
  CConnection connection_{0};
  CSerialPort port_{&connection_};
  Bytes frame_;
  CMemBlock request_, expected_, reply_;
};

TEST_F(SerialPortTest, ReplyBytesArriveExactlyWithLineNoiseBeforeTheLeadByteDropped) {
  const struct {
    const char* name;
    Bytes noise;
  } cases[] = {
      {"a clean line", {}},
      {"noise", {0x00, 0x13, 0x77, 0xFF}},
      {"noise longer than the reply", testsupport::LcgBytes(120, 5)},
  };
  uint16_t address = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes noise = c.noise;
    std::erase(noise, kLead);
    if (!noise.empty()) device_->SetNoise(Arm::Next, noise);
    device_->Log().Clear();
    address += 37;
    PrepareRead(address, 16);

    ASSERT_EQ(Attempt(), 1) << std::hex << Code();
    EXPECT_EQ(Code(), 0);
    EXPECT_EQ(Hex(BytesOf(reply_)), Hex(ReadReply(frame_, kMemory)));
    EXPECT_EQ(Received(), std::vector<Bytes>{frame_});
    ASSERT_TRUE(device_->Log().WaitFor(Direction::FromDevice, 1, 2000));
    const auto sent = device_->Log().Frames(Direction::FromDevice);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].bytes.size(), noise.size() + reply_.DataLength()) << "the noise went out";
  }
  EXPECT_EQ(port_.Statistics().counters.TotalExchanges, 3u);
  EXPECT_EQ(port_.Statistics().counters.FirstAttemptSuccesses, 3u);
}

TEST_F(SerialPortTest, AFailedReplyIsReportedAndKeptForInspection) {
  const Bytes full = ReadReply(Request(PortTestDevice::kRead, 0x100, 12), kMemory);
  const struct {
    const char* name;
    std::function<void(PortTestDevice&)> fault;
    int32_t code;
    Bytes arrived;
  } cases[] = {
      {"silence", [](PortTestDevice& d) { d.SetSilent(Arm::Always); }, VMAPI_ERR_NO_RESPONSE, {}},
      {"cut short", [](PortTestDevice& d) { d.SetCutShort(Arm::Always, 7); },
       VMAPI_ERR_RESPONSE_SIZE, Bytes(full.begin(), full.begin() + 7)},
      {"noise holding the lead byte",
       [](PortTestDevice& d) { d.SetNoise(Arm::Always, {0x13, kLead, 0x99}); }, VMAPI_ERR_CHECKSUM,
       Bytes{}},
      // Last: the line stays gone.
      {"device gone mid-reply", [](PortTestDevice& d) { d.SetVanish(Arm::Always, 9); },
       VMAPI_ERR_RESPONSE_SIZE, Bytes(full.begin(), full.begin() + 9)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    device_->ClearFaults();
    c.fault(*device_);
    device_->Log().Clear();
    connection_.Error() = CErrorRecord{};
    PrepareRead(0x100, 12);

    EXPECT_EQ(Attempt(), 0);
    EXPECT_EQ(Code(), c.code) << std::hex << Code();
    EXPECT_EQ(port_.Attempt(), 1);
    EXPECT_EQ(Received(), std::vector<Bytes>{frame_}) << "the request went out once, whole";
    CErrorRecord& error = connection_.Error();
    EXPECT_EQ(BytesOf(error.RequestPacket()), frame_);
    EXPECT_EQ(BytesOf(error.AuxPacket()), Echo(frame_));
    if (c.code == VMAPI_ERR_CHECKSUM) {
      // Synchronised on the lead byte inside the noise: the reply read starts there.
      const Bytes replyRead = BytesOf(error.ReplyPacket());
      ASSERT_GE(replyRead.size(), 3u);
      EXPECT_EQ(Hex(Bytes(replyRead.begin(), replyRead.begin() + 3)), Hex({kLead, 0x99, kLead}));
    } else {
      EXPECT_EQ(Hex(BytesOf(error.ReplyPacket())), Hex(c.arrived));
    }
  }
}

// A device pulled out in the middle of a reply: the port lets the dead line go at once,
// so that its name is free for the device plugged in again and the number opens on
// whatever it leads to then; until then, opening it says that the device is gone.
TEST_F(SerialPortTest, ALineWhoseDeviceWentIsLetGoAndTheNumberReopensOnTheNewOne) {
  device_->SetVanish(Arm::Next, 9);
  PrepareRead(0x100, 12);
  EXPECT_EQ(Attempt(), 0);
  EXPECT_EQ(port_.IsOpen(), 0);

  // While it is away, the port cannot be had because nothing answers, not because
  // another program holds it.
  device_.reset();
  connection_.Error() = CErrorRecord{};
  EXPECT_EQ(port_.Open(), 0);
  EXPECT_EQ(Code(), VMAPI_ERR_COMMUNICATION) << std::hex << Code();
  EXPECT_STREQ(connection_.Error().Context(), "\\\\.\\COM7");

  device_ = std::make_unique<PortTestDevice>(kCom);
  device_->SetMemory(kMemory);
  device_->SetBaudRate(profile_.BaudRate);
  device_->Start();
  ASSERT_EQ(port_.Open(), 1) << std::hex << Code();
  PrepareRead(0x100, 12);
  EXPECT_EQ(Attempt(), 1);
  EXPECT_EQ(Received(), std::vector<Bytes>{frame_});
}

TEST_F(SerialPortTest, SilenceTimesOutWhenTheReceiveBudgetIsSpent) {
  device_->SetSilent(Arm::Always);
  PrepareRead(0, 20);
  const uint64_t budget = uint64_t{reply_.DataLength()} * profile_.RxMultiplier + kFirstByteMs;
  EXPECT_EQ(Attempt(), 0);
  EXPECT_EQ(Code(), VMAPI_ERR_NO_RESPONSE);
  const PORT_COUNTERS& c = port_.Statistics().counters;
  EXPECT_GE(c.ReceiveBudgetMs, budget);
  EXPECT_GT(c.ReceiveMs, c.ReceiveBudgetMs);
  EXPECT_LT(c.ReceiveMs, budget + 2000);
  EXPECT_EQ(c.FirstByteMs, 0u);
}

TEST_F(SerialPortTest, VariableLengthRepliesEndAtTheirAnnouncedLengthOrWhenTheLineGoesQuiet) {
  COMM_PROFILE p = profile_;
  p.RxMaxIdlePeriod = 400;
  UseProfile(p);
  Bytes memory = kMemory;
  memory[0x40] = 23;  // the device answers with 23 bytes from 0x41
  // No shorter part of the plain reply may end in a byte that happens to be its sum:
  // the port would take it for the whole reply.
  for (int i = 0x41; i < 0x41 + 23; ++i) {
    Bytes before = {kLead, PortTestDevice::kPlainRead};
    before.insert(before.end(), memory.begin() + 0x41, memory.begin() + i);
    if (Sum8(before) == memory[i]) ++memory[i];
  }
  device_->SetMemory(memory);
  const Bytes data(memory.begin() + 0x41, memory.begin() + 0x41 + 23);

  const struct {
    const char* name;
    uint8_t command;
    uint16_t checksumKind;
    bool waitsForQuiet;
  } cases[] = {
      {"announced length", PortTestDevice::kCountedRead, kSum8, false},
      {"checksum holds", PortTestDevice::kPlainRead, kSum8, false},
      {"no checksum to go by", PortTestDevice::kPlainRead, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes frame = Request(c.command, 0x40, 0);
    Bytes whole = {kLead, c.command};
    if (c.command == PortTestDevice::kCountedRead) whole.push_back(23);
    whole.insert(whole.end(), data.begin(), data.end());
    whole.push_back(Sum8(whole));

    request_ = MakeBlock(frame);
    expected_ = MakeBlock({kLead, c.command}, 0);
    // At least the frame around no data at all; the device decides how much follows.
    const uint32_t least = c.command == PortTestDevice::kCountedRead ? 4 : 3;
    reply_ = ReplyBlock(least, c.checksumKind);
    reply_.SetFlags(kMemBlockVariableLengthReply);
    reply_.SetRange(kMemKeyMain, 0x41, static_cast<int32_t>(least));
    // Count byte at offset 2, one byte long, plus the four bytes around the data.
    if (c.command == PortTestDevice::kCountedRead) reply_.SetLengthDescriptor(0x1084);

    ASSERT_EQ(Attempt(), 1) << std::hex << Code();
    EXPECT_EQ(Hex(BytesOf(reply_)), Hex(whole));
    EXPECT_EQ(reply_.Length(), static_cast<int32_t>(whole.size())) << "the range follows the reply";
    const uint32_t took = port_.Statistics().counters.ReceiveMs;
    if (c.waitsForQuiet) {
      EXPECT_GE(took, p.RxMaxIdlePeriod);
    } else {
      EXPECT_LT(took, p.RxMaxIdlePeriod) << "ended without waiting for a quiet line";
    }
  }
}

TEST_F(SerialPortTest, AReplyThatDoesNotEchoTheRequestIsAMismatch) {
  const Bytes frame = Request(PortTestDevice::kRead, 0x20, 4);
  const struct {
    const char* name;
    Bytes expected;
    int result;
    int32_t code;
  } cases[] = {
      {"the echo", Echo(frame), 1, 0},
      {"another count", {kLead, 0x31, 0x00, 0x20, 0x05}, 0, VMAPI_ERR_CHECKSUM},
      {"another address", {kLead, 0x31, 0x00, 0x21}, 0, VMAPI_ERR_CHECKSUM},
      {"another first byte", {0x00, 0x31}, 0, VMAPI_ERR_UNEXPECTED_RESPONSE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Prepare(frame, 10);
    expected_ = MakeBlock(c.expected, 0);
    EXPECT_EQ(Attempt(), c.result);
    EXPECT_EQ(Code(), c.code) << std::hex << Code();
    EXPECT_EQ(Hex(BytesOf(reply_)), Hex(ReadReply(frame, kMemory))) << "the whole reply came";
  }
}

TEST_F(SerialPortTest, TheCallbackCancelsAtEachNotification) {
  const struct {
    const char* name;
    uint32_t stopOn;
    bool silent;
    bool requestSent;
  } cases[] = {
      {"before sending", VMAPI_NOTIFY_SENDING, false, false},
      {"during the transfer", VMAPI_NOTIFY_TRANSFER, false, true},
      {"when asked after the last attempt", VMAPI_NOTIFY_RETRY, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> codes;
    CallbackAction action = [&](uint32_t code, intptr_t) {
      codes.push_back(code);
      return code == c.stopOn ? 1 : 0;
    };
    connection_.SetCallback(ForwardingCallback, ActionData(action));
    connection_.Error() = CErrorRecord{};
    device_->ClearFaults();
    if (c.silent) device_->SetSilent(Arm::Always);
    device_->Log().Clear();
    PrepareRead(0x30, 8);

    int attempts = 0;
    EXPECT_EQ(RunWithRetries(port_, connection_, reply_, request_, expected_, &attempts), 0);
    EXPECT_EQ(Code(), VMAPI_ERR_CANCELLED);
    EXPECT_EQ(attempts, c.stopOn == VMAPI_NOTIFY_RETRY ? profile_.RetryCount : 1);
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.back() == VMAPI_NOTIFY_STATISTICS ? codes[codes.size() - 2] : codes.back(),
              c.stopOn)
        << "nothing is asked after the stop";
    if (c.stopOn != VMAPI_NOTIFY_RETRY) {
      // (When asked, the failed attempts before have left theirs.)
      EXPECT_EQ(connection_.Error().RequestPacket().DataLength(), 0u)
          << "a cancelled exchange is not kept as a fault";
    }
    if (!c.requestSent) {
      device_->Log().WaitFor(Direction::ToDevice, 1, 100);
      EXPECT_TRUE(Received().empty());
    } else if (!c.silent) {
      // The device still answers the request it got; that late reply is waited for here,
      // so that the next case starts on a quiet line whatever the machine's load.
      EXPECT_TRUE(device_->Log().WaitFor(Direction::FromDevice, 1, 5000));
    }
  }
}

TEST_F(SerialPortTest, AfterTheLastAttemptTheCallerMayStartANewRound) {
  device_->SetSilent(Arm::Always);
  std::vector<intptr_t> questions;
  CallbackAction action = [&](uint32_t code, intptr_t value) {
    if (code == VMAPI_NOTIFY_RETRY) {
      questions.push_back(value);
      device_->ClearFaults();  // someone put the device right
    }
    return 0;
  };
  connection_.SetCallback(ForwardingCallback, ActionData(action));
  PrepareRead(0x50, 8);

  int attempts = 0;
  EXPECT_EQ(RunWithRetries(port_, connection_, reply_, request_, expected_, &attempts), 1);
  EXPECT_EQ(questions, std::vector<intptr_t>{profile_.RetryCount});
  EXPECT_EQ(attempts, profile_.RetryCount + 1);
  EXPECT_EQ(Received().size(), static_cast<size_t>(attempts));
  EXPECT_EQ(Hex(BytesOf(reply_)), Hex(ReadReply(frame_, kMemory)));
  const PORT_COUNTERS& c = port_.Statistics().counters;
  EXPECT_EQ(c.FailedExchanges, profile_.RetryCount);
  EXPECT_EQ(c.TotalExchanges, static_cast<uint32_t>(attempts));
  EXPECT_EQ(c.HighestAttempt, profile_.RetryCount - 1u);
}

TEST_F(SerialPortTest, AReopenWaitsForTheCloseGuardsPause) {
  using Clock = std::chrono::steady_clock;
  for (int i = 0; i < 3; ++i) {
    port_.Close();
    const auto closed = Clock::now();
    ASSERT_EQ(port_.Open(), 1);
    const auto paused = Clock::now() - closed;
    // 10 ms counted on a millisecond clock, from a moment just before `closed`.
    EXPECT_GE(paused, std::chrono::milliseconds(8));
    EXPECT_LT(paused, std::chrono::milliseconds(2000));
  }
  PrepareRead(0, 4);
  EXPECT_EQ(Attempt(), 1) << "the reopened port works";
}

// A port someone else holds is in use; a number with no device behind it is a device
// the library cannot reach, not a port in use.
TEST_F(SerialPortTest, APortThatCannotBeHadSaysWhy) {
  const struct {
    const char* name;
    int32_t number;
    const char* context;
    int32_t code;
  } cases[] = {
      {"held by another port object", static_cast<int32_t>(kCom), "\\\\.\\COM7",
       VMAPI_ERR_PORT_IN_USE},
      {"nothing behind the number", 250, "\\\\.\\COM250", VMAPI_ERR_COMMUNICATION},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CConnection other(0);
    CSerialPort second(&other);
    second.SetPortNumber(c.number);
    ASSERT_EQ(second.SelectProfile(kType, 0), 1);
    EXPECT_EQ(second.Open(), 0);
    EXPECT_EQ(second.IsOpen(), 0);
    EXPECT_EQ(other.Error().Code(), c.code);
    EXPECT_STREQ(other.Error().Context(), c.context);

    // An exchange on it fails the same way, and the first port is not disturbed.
    other.Error() = CErrorRecord{};
    PrepareRead(0, 4);
    EXPECT_EQ(second.Transact(&reply_, &request_, &expected_), 0);
    EXPECT_EQ(other.Error().Code(), c.code);
    EXPECT_EQ(Attempt(), 1);
  }
}

// The descriptor the port opened on the simulator's line: the newest one on its path (the
// simulator's own pair opened the other one first).
int PortDescriptor(const std::string& path) {
  int found = -1;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
    if (error || target != path) continue;
    found = std::max(found, std::stoi(entry.path().filename().string()));
  }
  return found;
}

// A line lost under the port (its descriptor already gone) cannot be closed: the close
// says so with 0x20000007 and the port's name, unless a failure is already recorded.
TEST_F(SerialPortTest, AFailedCloseIsReported) {
  for (const bool earlierError : {false, true}) {
    SCOPED_TRACE(earlierError);
    if (!port_.IsOpen()) {
      ASSERT_EQ(port_.Open(), 1);
    }
    const int fd = PortDescriptor(device_->PortPath());
    ASSERT_GE(fd, 0);
    ::close(fd);
    connection_.Error() = CErrorRecord{};
    if (earlierError) SetError(&connection_, VMAPI_ERR_NO_RESPONSE, 0, nullptr);
    EXPECT_EQ(port_.Close(), 0);
    EXPECT_EQ(port_.IsOpen(), 0);
    if (earlierError) {
      EXPECT_EQ(connection_.Error().Code(), VMAPI_ERR_NO_RESPONSE);
    } else {
      EXPECT_EQ(connection_.Error().Code(), VMAPI_ERR_PORT_CLOSE);
      EXPECT_STREQ(connection_.Error().Context(), "\\\\.\\COM7");
    }
  }
}

}  // namespace
