// What the port tests share: a quick comm profile, blocks made from bytes, the request
// frames of the test device's protocol (tests/devices/port_test_device.h) built on the
// client's side, and the retry loop a device runs around single attempts.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <vector>

#include "devicelib/context/comm_profile.h"
#include "devicelib/base/connection.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/transport/port.h"
#include "tests/devicelib/support/quick_profile.h"
#include "tests/support/byte_text.h"
#include "vmapi.h"

namespace porttest {

using testsupport::Bytes;

inline constexpr uint16_t kType = 9;          // the product type whose profile the tests set
inline constexpr uint16_t kSum8 = 2;          // checksum kind of the test protocol
inline constexpr uint8_t kLead = 0xC5;

// A profile with short times, so that failing attempts cost little.
inline COMM_PROFILE QuickProfile() {
  COMM_PROFILE p = testsupport::QuickProfile(kType, 2, 0, 60);
  p.Tx2RxDelayCount = 1;
  return p;
}

inline void StoreProfile(const COMM_PROFILE& profile) {
  ASSERT_EQ(SetStoredProfile(profile, kType, COMM_KIND_SERIAL), 1);
}

inline CMemBlock MakeBlock(const Bytes& bytes, uint16_t checksumKind = kSum8) {
  CMemBlock block;
  block.SetRequest(kType, checksumKind, 0, kMemBlockNoItem, 0);
  block.SetData(bytes.data(), bytes.size());
  return block;
}

// A reply block expecting `length` bytes, with timing item 0 of the profile.
inline CMemBlock ReplyBlock(uint32_t length, uint16_t checksumKind = kSum8) {
  CMemBlock block;
  block.SetRequest(kType, checksumKind, 0, 0, 1);
  block.SetLength(length);
  return block;
}

inline Bytes BytesOf(const CMemBlock& block) {
  return Bytes(block.Data(), block.Data() + block.DataLength());
}

inline uint8_t Sum8(const Bytes& bytes) {
  uint32_t sum = 0;
  for (uint8_t b : bytes) sum += b;
  return static_cast<uint8_t>(sum);
}

// Request frame of the test protocol: lead, command, address (high byte first), count,
// checksum.
inline Bytes Request(uint8_t command, uint16_t address, uint8_t count) {
  Bytes r = {kLead, command, static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address),
             count};
  r.push_back(Sum8(r));
  return r;
}

// What a read reply must begin with: the request without its checksum.
inline Bytes Echo(const Bytes& request) { return Bytes(request.begin(), request.end() - 1); }

// The whole reply to a read of `memory`, built by the client's rules.
inline Bytes ReadReply(const Bytes& request, const Bytes& memory) {
  Bytes r = Echo(request);
  const size_t address = (size_t{request[2]} << 8) | request[3];
  r.insert(r.end(), memory.begin() + static_cast<std::ptrdiff_t>(address),
           memory.begin() + static_cast<std::ptrdiff_t>(address + request[4]));
  r.push_back(Sum8(r));
  return r;
}

// The caller's side of an exchange: attempts from 0 while the attempt number stays below
// the retry count, as a device's transaction loop does. `limit` stops a runaway loop.
inline int RunWithRetries(CPort& port, CConnection& connection, CMemBlock& reply,
                          CMemBlock& request, CMemBlock& expected, int* attempts = nullptr,
                          int limit = 50) {
  port.SetAttempt(0);
  for (int n = 1; n <= limit; ++n) {
    if (attempts != nullptr) *attempts = n;
    if (port.Transact(&reply, &request, &expected)) return 1;
    if ((port.Flags() & kPortSingleAttempt) != 0 ||
        connection.Error().Code() == VMAPI_ERR_CANCELLED ||
        port.Attempt() >= port.Profile().RetryCount) {
      return 0;
    }
  }
  ADD_FAILURE() << "the attempts never ended";
  return 0;
}


// A port whose line is the test's: writes are recorded and shown to a device function,
// whose answer waits in the input queue.
class StubPort : public CPort {
 public:
  explicit StubPort(CConnection* owner) : CPort(owner, kPortProfileSerial) {}

  int IsOpen() const override { return open_ ? 1 : 0; }
  int Open() override {
    if (!LoadProfile()) return 0;
    CPort::Open();
    open_ = true;
    return 1;
  }
  int Close() override {
    CPort::Close();
    open_ = false;
    return 1;
  }
  int Purge() override {
    input.clear();
    line.clear();
    return 1;
  }
  void GetName(char* buffer, size_t size) const override {
    if (size >= 7) {
      std::snprintf(buffer, size, "STUB%d", PortNumber());
    } else if (size != 0) {
      buffer[0] = '\0';
    }
  }
  uint32_t Read(uint8_t* buffer, uint32_t n) override {
    n = std::min<uint32_t>(n, static_cast<uint32_t>(input.size()));
    std::copy(input.begin(), input.begin() + n, buffer);
    input.erase(input.begin(), input.begin() + n);
    return n;
  }
  uint32_t GetInputCount() override { return static_cast<uint32_t>(input.size()); }
  uint32_t GetOutputCount() override { return stuckOutput; }
  uint32_t Write(const uint8_t* buffer, uint32_t n) override {
    if (stalled) return 0;
    writes.emplace_back(buffer, buffer + n);
    line.insert(line.end(), buffer, buffer + n);
    if (device) {
      Bytes answer = device(line);
      if (!answer.empty()) {
        input.insert(input.end(), answer.begin(), answer.end());
        line.clear();
      }
    }
    return n;
  }

  std::function<Bytes(const Bytes& line)> device;  // bytes on the line so far -> answer
  std::vector<Bytes> writes;
  Bytes line;
  std::deque<uint8_t> input;
  bool stalled = false;
  uint32_t stuckOutput = 0;

 private:
  bool open_ = false;
};

// A device that answers a complete read request (leading wake-up zeros ignored) with
// `reply(request)`.
inline std::function<Bytes(const Bytes&)> Answering(std::function<Bytes(const Bytes&)> reply) {
  return [reply](const Bytes& line) {
    auto start = std::find_if(line.begin(), line.end(), [](uint8_t b) { return b != 0; });
    Bytes frame(start, line.end());
    if (frame.size() < 6) return Bytes{};
    return reply(frame);
  };
}

}  // namespace porttest
