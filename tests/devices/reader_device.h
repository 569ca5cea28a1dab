// A simulated reader of product type 5, 9 or 11: a device that collects the readings of
// many loggers and keeps them as records in its data area.
//
// Line. Every frame is the lead byte (0x15 type 5, 0x51 type 9, 0xAB type 11), a command,
// its payload and the CRC-16/KERMIT (polynomial 0x1021 reflected, initial 0, no final XOR)
// of all the bytes before it, most significant byte first:
//
//   version   L, 11, crc                                   reply: L, 11, 9 bytes, crc
//   read      L, 22, A2, A1, A0, n - 1, crc                reply: L, 22, A2, A1, A0, n - 1, n bytes, crc
//   data      L, DD, A2, A1, A0, n - 1, crc                reply: as for a read (newer firmware)
//   write     L, 33, A2, A1, A0, n - 1, n bytes, crc       reply: L, 33, A2, A1, A0, n - 1, crc
//
// A2 A1 A0 is a 24-bit address, most significant byte first; a transfer carries 1 to 256
// bytes. A frame with a bad CRC, another lead byte, an unknown command or a range outside
// the memory gets no reply; bytes before a lead byte are skipped.
//
// Version reply payload: 0 firmware major, 1 minor, 2 sub code, 3 a flag byte (bit 0),
// 4 the battery voltage in 0.05-volt steps, 5 and 6 zero, 7 and 8 the number of stored
// loggers (most significant byte first).
//
// Memory. Addresses 0 to 527 hold the configuration block (little-endian numbers): 0 serial
// number (4 bytes), 5 and 7 to 10 battery thresholds in tenths of a volt (7 empty, 8 full,
// 10 middle), 14 hardware code, 15 option bits (0x01, 0x02, 0x04 re-arm, 0x08 beeper off,
// 0x10 multiple downloads, 0x80), 16 minutes until it turns off, 17 date format bit, 18
// print unit bit (set: Celsius), 20 asset number (2), 22 and 23 list and graph bits, 24
// range mode, 25 specification increments, 30 compression (2), 32 rounding step in tenths
// (2, signed), 34 and 35 hardware version, 36 bit 0 password protection, 38 password (12),
// 50 description (32), 82 a 16-character text, 98 four message lines of 25 bytes, 198 the
// used length of the data area (4). From 528 follows the extension block of newer firmware
// (1,256 bytes, 1,520 in the large extension); it holds the memory-option byte at 530 (794
// on firmware majors 0 and 1).
//
// Firmware generations (M major, m minor): type 5 has newer firmware from M >= 3 or
// m >= 2 and the large extension from M >= 3; types 9 and 11 from M >= 2 or m >= 2 and
// M >= 2. Newer firmware reads its data area with command DD from address 0; older
// firmware with command 22 from address 8,736 and has no extension block.
//
// The data area holds the stored-logger records one after the other: a class byte, the
// record's length (3 bytes, lowest first), the logger's bytes, and the record's
// CRC-16/KERMIT, most significant byte first (see reader_records.h).
//
// Replies are paced at the line rate (9,600 baud by default), and a request is taken only
// once its own bytes would have crossed the line at that rate.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tests/devices/simulated_device.h"

namespace simdev {

// The CRC-16/KERMIT of bytes (check value 0x2189 over "123456789").
uint16_t Crc16Kermit(const uint8_t* data, size_t size);

struct ReaderLayout {
  uint8_t productType = 5;
  uint8_t lead = 0x15;
  uint8_t major = 3;
  uint8_t minor = 0;
  uint8_t subCode = 0;
  size_t extensionBytes = 1520;
  bool dataCommand = true;        // newer firmware: the data area by command DD from 0
  size_t memoryOptionAddress = 530;  // 0: none
  size_t dataStart = 0;
};

// The layout of a reader type with its firmware version.
ReaderLayout ReaderLayoutOf(uint8_t productType, uint8_t major, uint8_t minor, uint8_t subCode = 0);

// What a reader's configuration block holds, for MakeConfig.
struct ReaderSettings {
  uint8_t serial[4] = {0x25, 0x81, 0x06, 0x93};  // 2581-693
  uint8_t hardwareCode = 1;
  uint8_t hardwareMajor = 0;
  uint8_t hardwareMinor = 1;
  uint8_t emptyTenths = 30;
  uint8_t middleTenths = 42;
  uint8_t fullTenths = 48;
  uint8_t optionBits = 0x04;  // byte 15
  uint8_t minutesOff = 10;
  uint8_t dateBits = 0;       // byte 17
  uint8_t unitBits = 1;       // byte 18: Celsius
  uint16_t asset = 1234;
  uint8_t listBits = 0x10;    // byte 22
  uint8_t graphBits = 0x81;   // byte 23
  uint8_t rangeMode = 1;      // byte 24
  uint8_t increments = 4;
  uint16_t compression = 120;
  int16_t roundingTenths = 25;
  bool protectedOn = false;
  std::string password;
  std::string description = "Dock 4 reader";
  std::string text16 = "Velmora Foods";
  std::string lines[4] = {"Line one", "Line two", "", "Line four"};
  uint8_t memoryOption = 0;
};

class SimulatedReader final : public SimulatedDevice {
 public:
  static constexpr uint8_t kVersion = 0x11;
  static constexpr uint8_t kRead = 0x22;
  static constexpr uint8_t kWrite = 0x33;
  static constexpr uint8_t kReadData = 0xDD;
  static constexpr uint32_t kBaudRate = 9600;
  static constexpr size_t kConfigBytes = 528;
  static constexpr size_t kOlderDataStart = 8736;
  static constexpr size_t kUsedLengthOffset = 198;

  // A reader of the layout, its configuration from default settings, an empty data area,
  // its line at kBaudRate.
  SimulatedReader(unsigned comNumber, ReaderLayout layout);
  ~SimulatedReader() override { Stop(); }

  void SetLayout(ReaderLayout layout);
  ReaderLayout Layout() const;
  // The line rate of the replies and of the requests' arrival; 0: no pacing.
  void SetLineRate(uint32_t baud);

  // The configuration and extension bytes of settings for a layout.
  static std::vector<uint8_t> MakeConfig(const ReaderSettings& settings, const ReaderLayout& layout);
  void SetSettings(const ReaderSettings& settings);

  // The data area; its length becomes the used data length of the configuration unless
  // usedLength says otherwise.
  void SetDataArea(std::vector<uint8_t> area);
  void SetUsedLength(uint32_t length);
  std::vector<uint8_t> DataArea() const;
  // The version reply's fields. The count of stored loggers is the number of records in
  // the data area unless set (negative: counted again).
  void SetBattery(uint8_t steps);
  void SetVersionFlag(bool on);
  void SetGroupCount(int count);

  // The reader answers the first n requests that reach it and then none; negative: all.
  void AnswerOnly(int n) { answerLimit_.store(n); }
  int RequestCount() const { return requests_.load(); }
  // A fault of the data-area reads from read `from` on (counted from 1): no answer, a
  // broken CRC on every reply, or the line gone halfway through that read's reply.
  enum class DataFault { kNone, kSilent, kBadCrc, kVanish };
  void SetDataFault(DataFault fault, int from);
  int DataReadCount() const { return dataReads_.load(); }

  // Every write frame received (lead byte to CRC), in order.
  std::vector<std::vector<uint8_t>> Writes() const;
  void ClearWrites();
  // The data-area ranges read, [from, to) in data-area offsets.
  std::vector<std::pair<size_t, size_t>> DataReads() const;
  void ClearDataReads();

 protected:
  Parse ParseFrame(const uint8_t* data, size_t size) override;
  std::vector<uint8_t> HandleFrame(const uint8_t* frame, size_t size) override;

 private:
  int CountRecordsLocked() const;

  mutable std::mutex stateMutex_;  // everything below except the atomics
  ReaderLayout layout_;
  std::vector<uint8_t> data_;
  uint8_t battery_ = 80;  // 4.0 volts
  bool flag_ = false;
  int groups_ = -1;
  std::vector<std::vector<uint8_t>> writes_;
  std::vector<std::pair<size_t, size_t>> dataRanges_;
  DataFault fault_ = DataFault::kNone;
  int faultFrom_ = 0;

  std::atomic<uint32_t> lineBaud_{0};
  std::atomic<int> answerLimit_{-1};
  std::atomic<int> requests_{0};
  std::atomic<int> dataReads_{0};
};

}  // namespace simdev
