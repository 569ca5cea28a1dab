// A small device protocol of the harness's own, used to prove the harness itself.
//   request: 0x55, command, address (u16 LE), length (u16 LE), XOR of the six bytes before
//   reply to command 0x01 (read): the `length` bytes of memory at `address`, then their XOR
// A request with a bad checksum, an unknown command or a range outside the memory gets no
// reply. Bytes before a lead byte, and a lead byte whose frame does not check, are skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/devices/simulated_device.h"

namespace simdev {

class EchoMemoryDevice final : public SimulatedDevice {
 public:
  static constexpr uint8_t kLead = 0x55;
  static constexpr uint8_t kRead = 0x01;
  static constexpr size_t kRequestSize = 7;

  using SimulatedDevice::SimulatedDevice;
  ~EchoMemoryDevice() override { Stop(); }

  static uint8_t Xor(const uint8_t* data, size_t size);

 protected:
  Parse ParseFrame(const uint8_t* data, size_t size) override;
  std::vector<uint8_t> HandleFrame(const uint8_t* frame, size_t size) override;
};

}  // namespace simdev
