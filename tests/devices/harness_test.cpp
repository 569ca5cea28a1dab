// The harness proved with its own small protocol (echo_memory_device.h), from the point of
// view of a client that opens the port through its COM number like the library does.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/serial_port.h"
#include "tests/devices/echo_memory_device.h"

namespace simdev {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;
using plat::SerialIo;
using plat::SerialPort;
using plat::SerialStatus;

constexpr unsigned kCom = 5;

// The client's side of the protocol, written apart from the device's.
uint8_t ClientChecksum(const uint8_t* p, size_t n) {
  uint8_t sum = 0;
  while (n--) sum = static_cast<uint8_t>(sum ^ *p++);
  return sum;
}

Bytes ReadRequest(uint16_t address, uint16_t length) {
  Bytes r = {0x55, 0x01, static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8),
             static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)};
  r.push_back(ClientChecksum(r.data(), r.size()));
  return r;
}

enum class Outcome { Ok, Timeout, BadChecksum, Short, Disconnected, PortError };

const char* Name(Outcome o) {
  switch (o) {
    case Outcome::Ok: return "Ok";
    case Outcome::Timeout: return "Timeout";
    case Outcome::BadChecksum: return "BadChecksum";
    case Outcome::Short: return "Short";
    case Outcome::Disconnected: return "Disconnected";
    case Outcome::PortError: return "PortError";
  }
  return "?";
}

struct Reply {
  Outcome outcome = Outcome::PortError;
  Bytes raw;  // everything received: data and checksum when complete
};

Reply ReadMemory(SerialPort& port, uint16_t address, uint16_t length, uint32_t timeoutMs = 3000) {
  Reply reply;
  if (port.Purge(true, true) != SerialStatus::Ok) return reply;
  Bytes request = ReadRequest(address, length);
  if (port.Write(request.data(), request.size(), 1000).status != SerialStatus::Ok) return reply;
  reply.raw.resize(size_t{length} + 1);
  SerialIo io = port.Read(reply.raw.data(), reply.raw.size(), timeoutMs);
  reply.raw.resize(io.count);
  switch (io.status) {
    case SerialStatus::Ok:
      reply.outcome = ClientChecksum(reply.raw.data(), length) == reply.raw[length] ? Outcome::Ok
                                                                                  : Outcome::BadChecksum;
      break;
    case SerialStatus::Timeout: reply.outcome = io.count == 0 ? Outcome::Timeout : Outcome::Short; break;
    case SerialStatus::Disconnected: reply.outcome = Outcome::Disconnected; break;
    default: reply.outcome = Outcome::PortError; break;
  }
  return reply;
}

Bytes Pattern(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + 3);
  return b;
}

Bytes Slice(const Bytes& b, size_t from, size_t n) {
  return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(from + n));
}

// The correct reply to a read, built from the memory by the client's rules.
Bytes Expected(const Bytes& memory, uint16_t address, uint16_t length) {
  Bytes e = Slice(memory, address, length);
  e.push_back(ClientChecksum(e.data(), e.size()));
  return e;
}

class HarnessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device_ = std::make_unique<EchoMemoryDevice>(kCom);
    device_->SetMemory(memory_);
    device_->Start();
    ASSERT_EQ(port_.OpenCom(kCom), SerialStatus::Ok) << port_.LastErrno();
    ASSERT_EQ(port_.Path(), device_->PortPath());
  }

  Bytes memory_ = Pattern(1024);
  std::unique_ptr<EchoMemoryDevice> device_;
  SerialPort port_;
};

TEST_F(HarnessTest, ClientReadsMemoryThroughTheComMapping) {
  const struct {
    uint16_t address, length;
  } reads[] = {{0, 1}, {16, 8}, {1000, 24}, {1023, 1}, {0, 300}};
  for (const auto& r : reads) {
    Reply reply = ReadMemory(port_, r.address, r.length);
    EXPECT_EQ(reply.outcome, Outcome::Ok) << r.address << "+" << r.length << ": " << Name(reply.outcome);
    EXPECT_EQ(reply.raw, Expected(memory_, r.address, r.length));
  }
  // A memory change shows in the next answer.
  Bytes changed = memory_;
  changed[17] ^= 0x5A;
  device_->SetMemory(changed);
  EXPECT_EQ(ReadMemory(port_, 16, 8).raw, Expected(changed, 16, 8));

  // The log holds each request and each reply in order, with times that do not go back.
  // A reply is logged once its last byte is out, which can be just after the client has it.
  ASSERT_TRUE(device_->Log().WaitFor(Direction::FromDevice, std::size(reads) + 1, 5000));
  auto frames = device_->Log().Frames();
  ASSERT_EQ(frames.size(), 2 * (std::size(reads) + 1));
  int64_t last = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].direction, i % 2 == 0 ? Direction::ToDevice : Direction::FromDevice);
    EXPECT_LE(last, frames[i].startMs);
    EXPECT_LE(frames[i].startMs, frames[i].endMs);
    last = frames[i].startMs;
  }
  EXPECT_EQ(frames[2].bytes, ReadRequest(16, 8));
  EXPECT_EQ(frames[3].bytes, Expected(memory_, 16, 8));
}

TEST_F(HarnessTest, DeviceSkipsGarbageBeforeARequestAndIgnoresBadOnes) {
  // A stray lead byte whose frame does not check, then a request beyond the memory.
  const Bytes garbage = {0x00, 0x55, 0x12, 0x34};
  Bytes request = ReadRequest(1020, 8);
  Bytes out = garbage;
  out.insert(out.end(), request.begin(), request.end());
  ASSERT_EQ(port_.Write(out.data(), out.size(), 1000).status, SerialStatus::Ok);
  uint8_t b;
  EXPECT_EQ(port_.Read(&b, 1, 300).status, SerialStatus::Timeout);

  Reply reply = ReadMemory(port_, 40, 4);
  EXPECT_EQ(reply.outcome, Outcome::Ok);
  EXPECT_EQ(reply.raw, Expected(memory_, 40, 4));
  Bytes discarded;
  for (const LoggedFrame& f : device_->Log().Frames(Direction::Discarded)) {
    discarded.insert(discarded.end(), f.bytes.begin(), f.bytes.end());
  }
  EXPECT_EQ(discarded, garbage);
  EXPECT_EQ(device_->Log().Frames(Direction::ToDevice).size(), 2u);
}

// Each switch spoils replies the way the client must notice; a Next switch spoils one reply
// only, an Always switch every reply until the faults are cleared.
TEST_F(HarnessTest, FaultSwitchesShowAtTheClient) {
  const uint16_t address = 16, length = 8;
  const Bytes good = Expected(memory_, address, length);
  const struct Case {
    const char* name;
    std::function<void(SimulatedDevice&, Arm)> set;
    Outcome outcome;
    Bytes raw;
  } cases[] = {
      {"silent", [](SimulatedDevice& d, Arm a) { d.SetSilent(a); }, Outcome::Timeout, {}},
      {"checksum", [](SimulatedDevice& d, Arm a) { d.SetCorruptChecksum(a); }, Outcome::BadChecksum,
       [&] { Bytes b = good; b.back() ^= 0xFF; return b; }()},
      {"cut short", [](SimulatedDevice& d, Arm a) { d.SetCutShort(a, 5); }, Outcome::Short, Slice(good, 0, 5)},
  };
  for (const Case& c : cases) {
    for (Arm arm : {Arm::Next, Arm::Always}) {
      SCOPED_TRACE(std::string(c.name) + (arm == Arm::Next ? " next" : " always"));
      c.set(*device_, arm);
      for (int round = 0; round < 2; ++round) {
        Reply r = ReadMemory(port_, address, length, 500);
        bool faulty = round == 0 || arm == Arm::Always;
        EXPECT_EQ(r.outcome, faulty ? c.outcome : Outcome::Ok) << round << ": " << Name(r.outcome);
        EXPECT_EQ(r.raw, faulty ? c.raw : good) << round;
      }
      device_->ClearFaults();
      Reply r = ReadMemory(port_, address, length);
      EXPECT_EQ(r.outcome, Outcome::Ok) << Name(r.outcome);
    }
  }
}

TEST_F(HarnessTest, NoiseComesBeforeTheReply) {
  const Bytes noise = {0x00, 0xFF, 0x55, 0x13};
  const Bytes good = Expected(memory_, 100, 6);
  device_->SetNoise(Arm::Next, noise);
  // A client that reads just the reply's length sees the noise in its place.
  Reply r = ReadMemory(port_, 100, 6);
  EXPECT_NE(r.raw, good);
  uint8_t rest[16];
  SerialIo io = port_.Read(rest, noise.size(), 2000);
  ASSERT_EQ(io.status, SerialStatus::Ok);
  Bytes all = r.raw;
  all.insert(all.end(), rest, rest + io.count);
  Bytes expected = noise;
  expected.insert(expected.end(), good.begin(), good.end());
  EXPECT_EQ(all, expected);
  ASSERT_TRUE(device_->Log().WaitFor(Direction::FromDevice, 1, 5000));
  EXPECT_EQ(device_->Log().Frames(Direction::FromDevice).back().bytes, expected);
  // Armed for one reply only.
  EXPECT_EQ(ReadMemory(port_, 100, 6).raw, good);
}

TEST_F(HarnessTest, DelayedReplyComesLate) {
  device_->SetDelay(Arm::Next, 500);
  Bytes request = ReadRequest(8, 4);
  ASSERT_EQ(port_.Write(request.data(), request.size(), 1000).status, SerialStatus::Ok);
  uint8_t buf[8];
  EXPECT_EQ(port_.ReadSome(buf, sizeof buf, 100).status, SerialStatus::Timeout);
  SerialIo io = port_.Read(buf, 5, 5000);
  EXPECT_EQ(io.status, SerialStatus::Ok);
  EXPECT_EQ(Bytes(buf, buf + io.count), Expected(memory_, 8, 4));
  ASSERT_TRUE(device_->Log().WaitFor(Direction::FromDevice, 1, 5000));
  auto to = device_->Log().Frames(Direction::ToDevice);
  auto from = device_->Log().Frames(Direction::FromDevice);
  ASSERT_EQ(to.size(), 1u);
  ASSERT_EQ(from.size(), 1u);
  EXPECT_GE(from[0].startMs - to[0].endMs, 450);
}

TEST_F(HarnessTest, VanishingDeviceDisconnectsTheClientMidReply) {
  device_->SetVanish(Arm::Next, 4);
  Reply r = ReadMemory(port_, 0, 32, 5000);
  EXPECT_EQ(r.outcome, Outcome::Disconnected) << Name(r.outcome);
  EXPECT_EQ(r.raw, Slice(memory_, 0, 4));
  EXPECT_TRUE(device_->Vanished());
  // The device is gone: its port cannot be opened again.
  port_.Close();
  EXPECT_EQ(port_.OpenCom(kCom), SerialStatus::NotFound);
}

TEST_F(HarnessTest, PacedReplyTakesItsWireTime) {
  // 959 data bytes and the checksum: 960 bytes of 10 bits at 9600 baud, one second.
  device_->SetBaudRate(9600);
  auto start = std::chrono::steady_clock::now();
  Reply r = ReadMemory(port_, 0, 959, 10000);
  auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(r.outcome, Outcome::Ok);
  EXPECT_EQ(r.raw, Expected(memory_, 0, 959));
  EXPECT_GE(elapsed, 800ms);
  ASSERT_TRUE(device_->Log().WaitFor(Direction::FromDevice, 1, 5000));
  auto from = device_->Log().Frames(Direction::FromDevice);
  ASSERT_EQ(from.size(), 1u);
  EXPECT_GE(from[0].endMs - from[0].startMs, 800);
}

TEST(HarnessStopTest, StopsInTheMiddleOfAReply) {
  // A reply held back a minute, and one paced to take half a minute: the device goes at once.
  const std::function<void(SimulatedDevice&)> slow[] = {
      [](SimulatedDevice& d) { d.SetDelay(Arm::Always, 60000); },
      [](SimulatedDevice& d) { d.SetBaudRate(300); },
  };
  for (const auto& setup : slow) {
    auto device = std::make_unique<EchoMemoryDevice>();
    device->SetMemory(Pattern(1024));
    setup(*device);
    device->Start();
    SerialPort port;
    ASSERT_EQ(port.Open(device->PortPath()), SerialStatus::Ok);
    Bytes request = ReadRequest(0, 900);
    ASSERT_EQ(port.Write(request.data(), request.size(), 1000).status, SerialStatus::Ok);
    ASSERT_TRUE(device->Log().WaitFor(Direction::ToDevice, 1, 5000));
    device.reset();
    // The master is closed with the device.
    uint8_t b;
    EXPECT_EQ(port.Read(&b, 1, 5000).status, SerialStatus::Disconnected);
  }
}

}  // namespace
}  // namespace simdev
