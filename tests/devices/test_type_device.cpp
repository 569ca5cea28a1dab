/*
 * Simulates a small logger whose whole state is a byte image read and written by framed requests.
 * ParseFrame cuts a complete frame with a good CRC out of the incoming bytes, and HandleFrame
 * serves it from the image or stores into it. Atomic counters that tests set make HandleFrame drop
 * requests or spoil reply CRCs a given number of times.
 */
#include "tests/devices/test_type_device.h"

#include <algorithm>

namespace simdev {

namespace {

constexpr size_t kHeadSize = 5;  // lead, command, address (2), count
constexpr size_t kCrcSize = 2;

size_t AddressOf(const uint8_t* frame) { return (size_t{frame[2]} << 8) | frame[3]; }

}  // namespace

TestTypeDevice::TestTypeDevice(uint8_t leadByte, unsigned comNumber)
    : SimulatedDevice(comNumber), lead_(leadByte) {}

uint16_t TestTypeDevice::Crc16Kermit(const uint8_t* data, size_t size) {
  uint16_t crc = 0;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // 0x8408 is 0x1021 with its bits reversed, which is why the register shifts right and tests
    // its lowest bit.
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0x8408 : crc >> 1;
  }
  return crc;
}

std::vector<uint8_t> TestTypeDevice::MakeMemory(const std::string& serial,
                                                const std::string& password,
                                                size_t readings) {
  std::vector<uint8_t> m(kMemorySize, 0);
  m[kVersionAddress] = 1;
  m[kVersionAddress + 1] = 2;
  m[kVersionAddress + 2] = 3;
  // At most 15 characters are copied, so the zeroed image always leaves a terminating zero in the
  // field.
  std::copy_n(serial.begin(), std::min(serial.size(), kSerialSize - 1), m.begin() + kSerialAddress);
  const std::string description = "Test logger";
  std::copy(description.begin(), description.end(), m.begin() + kDescriptionAddress);
  std::copy_n(password.begin(), std::min(password.size(), kPasswordSize - 1),
              m.begin() + kPasswordAddress);
  readings = std::min(readings, kReadingCapacity);
  m[kCountAddress] = static_cast<uint8_t>(readings >> 8);
  m[kCountAddress + 1] = static_cast<uint8_t>(readings);
  m[kIntervalAddress + 1] = 60;
  const uint8_t first[] = {0x07, 0xE8, 3, 1, 12, 0, 0};  // 2024-03-01 12:00:00
  std::copy(std::begin(first), std::end(first), m.begin() + kFirstTimeAddress);
  for (size_t i = 0; i < readings; ++i) m[kReadingsAddress + i] = static_cast<uint8_t>(i);
  return m;
}

SimulatedDevice::Parse TestTypeDevice::ParseFrame(const uint8_t* data, size_t size) {
  const uint8_t* lead = std::find(data, data + size, lead_);
  // With no lead byte in the buffer, find returns the end and all of it is skipped.
  if (lead != data) return Parse::Skip(static_cast<size_t>(lead - data));
  if (size < 2) return Parse::More();
  size_t length = 0;
  if (data[1] == kRead) {
    length = kHeadSize + kCrcSize;
  } else if (data[1] == kWrite) {
    // A write's length depends on its count byte at index 4; three data bytes make 5 + 3 + 2 = 10.
    if (size < kHeadSize) return Parse::More();
    length = kHeadSize + data[4] + kCrcSize;
  } else {
    return Parse::Skip(1);
  }
  if (size < length) return Parse::More();
  const uint16_t crc = Crc16Kermit(data, length - kCrcSize);
  // Only one byte is dropped, so a real frame that begins inside a false one is still found.
  if (data[length - 2] != (crc >> 8) || data[length - 1] != (crc & 0xFF)) return Parse::Skip(1);
  return Parse::Frame(length);
}

std::vector<uint8_t> TestTypeDevice::HandleFrame(const uint8_t* frame, size_t size) {
  if (size < kHeadSize + kCrcSize) return {};
  ++requests_;
  const size_t address = AddressOf(frame);
  const size_t count = frame[4];
  if (frame[1] == kRead) {
    std::lock_guard<std::mutex> lock(readsMutex_);
    ++reads_[address];
  }
  std::vector<uint8_t>& memory = Image();
  if (address > memory.size() || count > memory.size() - address) return {};
  int ignore = ignore_.load();
  // A failed exchange reloads ignore, so the loop ends either with one ignore taken and the old
  // positive value kept, or at zero with nothing taken.
  while (ignore > 0 && !ignore_.compare_exchange_weak(ignore, ignore - 1)) {
  }
  if (ignore > 0) return {};
  std::vector<uint8_t> reply;
  if (frame[1] == kRead) {
    reply.assign(frame, frame + kHeadSize);
    reply.insert(reply.end(), memory.begin() + static_cast<std::ptrdiff_t>(address),
                 memory.begin() + static_cast<std::ptrdiff_t>(address + count));
  } else {
    std::copy_n(frame + kHeadSize, count, memory.begin() + static_cast<std::ptrdiff_t>(address));
    return std::vector<uint8_t>(frame, frame + size);
  }
  uint16_t crc = Crc16Kermit(reply.data(), reply.size());
  // Only reads get this far, so writes never use up the corruption count. Inverting every bit
  // guarantees a mismatch.
  if (address == corruptAddress_.load()) {
    int n = corrupt_.load();
    while (n > 0 && !corrupt_.compare_exchange_weak(n, n - 1)) {
    }
    if (n > 0) crc = static_cast<uint16_t>(~crc);
  }
  reply.push_back(static_cast<uint8_t>(crc >> 8));
  reply.push_back(static_cast<uint8_t>(crc & 0xFF));
  return reply;
}

int TestTypeDevice::ReadsAt(size_t address) const {
  std::lock_guard<std::mutex> lock(readsMutex_);
  auto it = reads_.find(address);
  return it == reads_.end() ? 0 : it->second;
}

}  // namespace simdev
