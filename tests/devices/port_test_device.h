// A device with a small framed protocol of its own, for testing the library's ports the
// way the logger protocols use them: a lead byte, a reply that repeats the start of the
// request, replies of fixed and of variable length, and a trailing checksum.
//
//   request:  0xC5, command, address (u16, high byte first), count, SUM8 of the five bytes
//   0x31 read:        0xC5, 0x31, address, count, then `count` bytes of memory, SUM8
//   0x32 counted read: 0xC5, 0x32, n, then n bytes of memory from address + 1, SUM8,
//                      where n is the memory byte at address
//   0x33 plain read:   as 0x32 without the n byte: 0xC5, 0x33, the n bytes, SUM8
//   0x34 echo:        the request frame itself
// The SUM8 of a reply covers every byte before it. A request with a bad checksum, an
// unknown command or a range outside the memory gets no reply.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/devices/simulated_device.h"

namespace simdev {

class PortTestDevice final : public SimulatedDevice {
 public:
  static constexpr uint8_t kLead = 0xC5;
  static constexpr uint8_t kRead = 0x31;
  static constexpr uint8_t kCountedRead = 0x32;
  static constexpr uint8_t kPlainRead = 0x33;
  static constexpr uint8_t kEcho = 0x34;
  static constexpr size_t kRequestSize = 6;

  using SimulatedDevice::SimulatedDevice;
  ~PortTestDevice() override { Stop(); }

  static uint8_t Sum8(const uint8_t* data, size_t size);

 protected:
  Parse ParseFrame(const uint8_t* data, size_t size) override;
  std::vector<uint8_t> HandleFrame(const uint8_t* frame, size_t size) override;
};

}  // namespace simdev
