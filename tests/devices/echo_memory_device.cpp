/*
 * Cuts incoming bytes into seven-byte requests and answers valid reads from the memory image; an
 * empty vector means no reply.
 */
#include "tests/devices/echo_memory_device.h"

#include <algorithm>

namespace simdev {

uint8_t EchoMemoryDevice::Xor(const uint8_t* data, size_t size) {
  uint8_t x = 0;
  for (size_t i = 0; i < size; ++i) x ^= data[i];
  return x;
}

SimulatedDevice::Parse EchoMemoryDevice::ParseFrame(const uint8_t* data, size_t size) {
  const uint8_t* lead = std::find(data, data + size, kLead);
  // Without a lead byte, find returns the end and the whole buffer is skipped.
  if (lead != data) return Parse::Skip(static_cast<size_t>(lead - data));
  if (size < kRequestSize) return Parse::More();
  // Dropping only the lead byte keeps a real request that starts inside the false frame.
  if (Xor(data, kRequestSize - 1) != data[kRequestSize - 1]) return Parse::Skip(1);
  return Parse::Frame(kRequestSize);
}

std::vector<uint8_t> EchoMemoryDevice::HandleFrame(const uint8_t* frame, size_t size) {
  if (size != kRequestSize || frame[1] != kRead) return {};
  const size_t address = frame[2] | (frame[3] << 8);
  const size_t length = frame[4] | (frame[5] << 8);
  const std::vector<uint8_t>& memory = Image();
  // Testing address first keeps the subtraction from wrapping: with 2,048 bytes, address 2,040
  // allows length 8, not 9.
  if (length == 0 || address > memory.size() || length > memory.size() - address) return {};
  std::vector<uint8_t> reply(memory.begin() + static_cast<std::ptrdiff_t>(address),
                             memory.begin() + static_cast<std::ptrdiff_t>(address + length));
  reply.push_back(Xor(reply.data(), reply.size()));
  return reply;
}

}  // namespace simdev
