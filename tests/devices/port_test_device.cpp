/*
 * Picks six-byte requests out of a byte stream by lead byte and checksum, then answers them from
 * the device's memory image, with an empty vector standing for no reply.
 */
#include "tests/devices/port_test_device.h"

#include <algorithm>

namespace simdev {

uint8_t PortTestDevice::Sum8(const uint8_t* data, size_t size) {
  unsigned sum = 0;
  for (size_t i = 0; i < size; ++i) sum += data[i];
  return static_cast<uint8_t>(sum & 0xFF);
}

SimulatedDevice::Parse PortTestDevice::ParseFrame(const uint8_t* data, size_t size) {
  const uint8_t* lead = std::find(data, data + size, kLead);
  // With no lead byte in the buffer, find returns its end and the whole buffer is dropped.
  if (lead != data) return Parse::Skip(static_cast<size_t>(lead - data));
  if (size < kRequestSize) return Parse::More();
  // Dropping one byte instead of six leaves a real lead byte among the rejected ones to be found
  // next.
  if (Sum8(data, kRequestSize - 1) != data[kRequestSize - 1]) return Parse::Skip(1);
  return Parse::Frame(kRequestSize);
}

std::vector<uint8_t> PortTestDevice::HandleFrame(const uint8_t* frame, size_t size) {
  if (size != kRequestSize) return {};
  const uint8_t command = frame[1];
  const size_t address = (size_t{frame[2]} << 8) | frame[3];
  const std::vector<uint8_t>& memory = Image();
  std::vector<uint8_t> reply;
  auto range = [&](size_t from, size_t n) {
    // Testing from first keeps the subtraction from wrapping; from equal to the memory size still
    // passes when n is 0.
    if (from > memory.size() || n > memory.size() - from) return false;
    reply.insert(reply.end(), memory.begin() + static_cast<std::ptrdiff_t>(from),
                 memory.begin() + static_cast<std::ptrdiff_t>(from + n));
    return true;
  };
  switch (command) {
    case kRead:
      reply.assign(frame, frame + kRequestSize - 1);
      if (!range(address, frame[4])) return {};
      break;
    case kCountedRead:
    case kPlainRead: {
      if (address >= memory.size()) return {};
      const uint8_t n = memory[address];
      reply = {kLead, command};
      if (command == kCountedRead) reply.push_back(n);
      if (!range(address + 1, n)) return {};
      break;
    }
    case kEcho:
      return std::vector<uint8_t>(frame, frame + size);
    default:
      return {};
  }
  reply.push_back(Sum8(reply.data(), reply.size()));
  return reply;
}

}  // namespace simdev
