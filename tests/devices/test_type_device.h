// A logger of the test-only product type: the smallest device the whole device engine
// (identification, framed exchanges with retries, block runs, passwords, readings) can
// be run against end to end.
//
// Protocol. Every frame is a lead byte, a command, its arguments and a CRC-16/KERMIT
// (polynomial 0x1021 reflected, initial value 0, no final XOR) over all bytes before it,
// sent most significant byte first. Addresses and counts are big-endian.
//
//   read     lead, 'R', address (u16), count (u8), CRC
//            reply: lead, 'R', address, count, `count` bytes of memory, CRC
//   write    lead, 'W', address (u16), count (u8), `count` bytes, CRC
//            reply: the request frame itself, once the bytes are stored
//
// The device answers only frames with its own lead byte and a good CRC whose range lies
// inside its memory; anything else gets no reply.
//
// Memory map (kMemorySize bytes):
//   0x000  firmware major, minor, sub code (u8 each); major 0xFF marks a damaged unit
//   0x003  status: bit 0 level 1 protected, bit 1 level 2 protected
//   0x004  serial text (16 bytes, zero-padded)
//   0x014  description text (32 bytes)
//   0x034  password text (16 bytes, zero-padded; empty: no password)
//   0x044  number of stored readings (u16)
//   0x046  sample interval in seconds (u16)
//   0x048  time of the first reading: year (u16), month, day, hour, minute, second
//   0x100  readings, one byte each, kReadingCapacity of them
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/devices/simulated_device.h"

namespace simdev {

class TestTypeDevice final : public SimulatedDevice {
 public:
  static constexpr uint8_t kRead = 'R';
  static constexpr uint8_t kWrite = 'W';
  static constexpr size_t kMemorySize = 0x200;

  static constexpr size_t kVersionAddress = 0x000;
  static constexpr size_t kStatusAddress = 0x003;
  static constexpr size_t kSerialAddress = 0x004;
  static constexpr size_t kSerialSize = 16;
  static constexpr size_t kDescriptionAddress = 0x014;
  static constexpr size_t kDescriptionSize = 32;
  static constexpr size_t kPasswordAddress = 0x034;
  static constexpr size_t kPasswordSize = 16;
  static constexpr size_t kCountAddress = 0x044;
  static constexpr size_t kIntervalAddress = 0x046;
  static constexpr size_t kFirstTimeAddress = 0x048;
  static constexpr size_t kReadingsAddress = 0x100;
  static constexpr size_t kReadingCapacity = 0x100;

  TestTypeDevice(uint8_t leadByte, unsigned comNumber = 0);
  ~TestTypeDevice() override { Stop(); }

  static uint16_t Crc16Kermit(const uint8_t* data, size_t size);

  // A memory image of a healthy unit: firmware 1.2 sub code 3, the serial and
  // description texts, the password (empty: none) and `readings` readings whose values
  // are their index (mod 256), one each minute from 2024-03-01 12:00:00.
  static std::vector<uint8_t> MakeMemory(const std::string& serial, const std::string& password,
                                         size_t readings);

  // The next n requests that would be answered are ignored instead (a sleeping unit).
  void IgnoreRequests(int n) { ignore_.store(n); }
  // The replies to the next n reads at this address carry a wrong CRC.
  void CorruptReadsAt(size_t address, int n) {
    corruptAddress_.store(address);
    corrupt_.store(n);
  }
  // Requests received with this device's lead byte and a good CRC.
  int RequestCount() const { return requests_.load(); }
  // Reads received at an address.
  int ReadsAt(size_t address) const;

 protected:
  Parse ParseFrame(const uint8_t* data, size_t size) override;
  std::vector<uint8_t> HandleFrame(const uint8_t* frame, size_t size) override;

 private:
  uint8_t lead_;
  std::atomic<int> ignore_{0};
  std::atomic<int> requests_{0};
  std::atomic<size_t> corruptAddress_{0};
  std::atomic<int> corrupt_{0};
  mutable std::mutex readsMutex_;
  std::map<size_t, int> reads_;
};

}  // namespace simdev
