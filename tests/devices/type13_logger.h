// A simulated temperature logger of product types 13 and 14 (the two differ only in the
// variant code of configuration byte 19).
//
// Line. Every frame starts with the lead byte 0xA3 and ends with the 8-bit sum of all
// bytes before it (lead byte included). Numbers in memory are little-endian.
//
//   read    A3, 0x86, address low, address high, n, sum                (6 bytes)
//           reply: A3, 0x90 | (n + 3), n bytes, sum
//   write   A3, n + 6, address low, address high, n, n bytes, sum       (n + 6 bytes)
//           reply: A3, 0x13, sum, once the bytes are stored
//
// Bit 7 of the address high byte selects the register space instead of the memory. A read
// carries 1 to 8 bytes and stays inside one 8-byte page; a write carries 1 to 8 bytes and
// stays inside one 16-byte page. A frame with a bad sum, a range outside its space or a
// length the logger does not take gets no reply; bytes before a lead byte are skipped.
//
// Memory (2,048 bytes):
//   0-63      configuration block (offsets below)
//   64-179    display table
//   180-2047  readings, one byte each, logged as a ring that wraps from 2,047 to 180
// Configuration offsets: 0 description (16), 16 interval in minutes, 17 upper alarm,
// 18 lower alarm, 19 variant code (bits 0-3), 20 start time in minutes since 2000 (3),
// 23 reading limit (2), 25 readings stored (2), 27 status byte, 28 write position (2),
// 30 oldest reading's address (2), 48 start delay, 49 option byte (bits 0-3 hardware
// version), 51 time-zone byte, 52 serial number (4), 56 password (2, BCD), 58 third alarm,
// 59 radio code, 60 status word (2), 62 trip number (2).
// Status byte: bit 7 Celsius, bit 6 the ring has wrapped, bit 3 logging option, bit 1 set
// while the logger is being reprogrammed.
//
// Registers (256 bytes):
//   144-151  clock: byte 0 seconds, byte 1 0, bytes 2-4 minutes since 2000-01-01 00:00
//            (24 bits); a write of 5 bytes sets the clock
//   160-167  identity: byte 1 the status byte (configuration byte 27), byte 2 the
//            condition byte (bit 7: ready to be programmed), byte 4 the control register,
//            byte 6 the firmware version (major in the high nibble, minor in the low)
//   164      control register, one byte
//
// The clock runs in real time from the value last set. While status bits 1 and 3 are both
// set, the logger takes no request during the last three seconds of its minute (it is busy
// logging at the minute's turn).
//
// Replies are paced at the line rate set with SetLineRate (2,400 baud for these loggers),
// and a request is taken only once its own bytes would have crossed the line at that rate.
//
// It logs on its own as a TripLogger: a code a reading, by default OrdinaryCode of 8 bits;
// reading k of a trip is the one taken k intervals after its start. Its record begins with
// NewTrip; for a memory prepared otherwise it begins at the first reading the logger logs
// itself, the count of readings stored then (which stops at the ring's size) counted as
// earlier.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/devices/simulated_device.h"
#include "tests/devices/trip_logger.h"

namespace simdev {

// What a fresh logger holds; MakeMemory turns it into the 2,048 bytes of memory.
struct Type13Config {
  uint8_t variant = 0;                 // 0: type 13, 1: type 14
  std::string description = "Cold room 3";
  uint8_t intervalMinutes = 15;
  uint8_t upperAlarm = 0;              // raw codes
  uint8_t lowerAlarm = 0;
  uint32_t startMinutes = 0;           // start time, minutes since 2000-01-01 00:00
  uint16_t readingLimit = 1868;
  uint8_t status = 0x80 | 0x08 | 0x04; // Celsius, logging option, programmed
  uint8_t channelOptions = 0x30;       // configuration byte 32
  uint8_t alarmCounts = 0;             // configuration byte 33
  uint8_t startDelay = 0;
  uint8_t optionByte = 0x01;           // hardware version 1
  uint8_t zoneByte = 0;
  uint8_t serial[4] = {0x34, 0x12, 0x00, 0x05};
  uint8_t password[2] = {0xFF, 0xFF};  // none
  uint8_t thirdAlarm = 10;
  uint8_t radio = 0;
  uint16_t statusWord = 0;
  uint16_t tripNumber = 1;
};

class Type13Logger final : public SimulatedDevice, public TripLogger {
 public:
  static constexpr uint8_t kLead = 0xA3;
  static constexpr uint8_t kReadCommand = 0x86;
  static constexpr uint8_t kWriteAck = 0x13;
  static constexpr size_t kMemorySize = 2048;
  static constexpr size_t kRegisterSize = 256;
  static constexpr size_t kReadingsAddress = 180;
  static constexpr size_t kReadingCapacity = kMemorySize - kReadingsAddress;
  static constexpr uint32_t kBaudRate = 2400;

  // Configuration offsets used by the tests.
  static constexpr size_t kIntervalOffset = 16;
  static constexpr size_t kVariantOffset = 19;
  static constexpr size_t kStartOffset = 20;
  static constexpr size_t kLimitOffset = 23;
  static constexpr size_t kCountOffset = 25;
  static constexpr size_t kStatusOffset = 27;
  static constexpr size_t kWritePositionOffset = 28;
  static constexpr size_t kOldestOffset = 30;
  static constexpr size_t kOptionOffset = 49;
  static constexpr size_t kPasswordOffset = 56;
  static constexpr size_t kTripOffset = 62;
  // Registers.
  static constexpr size_t kClockRegister = 144;
  static constexpr size_t kIdentityRegister = 160;
  static constexpr size_t kControlRegister = 164;

  static constexpr uint8_t kStatusCelsius = 0x80;
  static constexpr uint8_t kStatusWrapped = 0x40;
  static constexpr uint8_t kStatusLogging = 0x08;
  static constexpr uint8_t kStatusReprogramming = 0x02;
  static constexpr uint8_t kConditionReady = 0x80;

  // A logger with the memory of a default Type13Config, firmware 1.2, ready, its clock at
  // 2024-03-01 12:00:00 and its line at kBaudRate.
  explicit Type13Logger(unsigned comNumber = 0);
  ~Type13Logger() override { Stop(); }

  // The line rate of the replies and of the requests' arrival; 0: no pacing.
  void SetLineRate(uint32_t baud);

  static uint8_t Sum8(const uint8_t* data, size_t size);
  // Seconds from 2000-01-01 00:00:00 to the given date and time (proleptic Gregorian).
  static int64_t SecondsSince2000(int year, int month, int day, int hour = 0, int minute = 0,
                                  int second = 0);

  // The memory of a logger that has just been programmed with `config`: the ring empty
  // (write position and oldest reading at 180, no readings stored).
  static std::vector<uint8_t> MakeMemory(const Type13Config& config);
  // Logs readings into a memory image as the logger does, one after the other: each goes
  // to the write position, which moves on and wraps from 2,047 to 180 (setting the wrap
  // bit); once wrapped, the oldest reading is the one at the write position. The count of
  // readings stored goes up by one each until it counts the whole ring (1,868), where it
  // stays, as on the logger itself.
  static void LogReadings(std::vector<uint8_t>& memory, const std::vector<uint8_t>& codes);
  // The logger is started again in a memory image: a new trip from startMinutes (since
  // 2000) with this trip number, nothing stored, the ring empty and not wrapped. The old
  // trip's readings stay in the ring until new ones overwrite them.
  static void NewTrip(std::vector<uint8_t>& memory, uint32_t startMinutes, uint16_t trip);
  // The same two in the running logger's memory.
  void LogOn(const std::vector<uint8_t>& codes);
  void NewTrip(uint32_t startMinutes, uint16_t trip);

  // Registers.
  void SetFirmware(uint8_t major, uint8_t minor);
  // The condition byte (identity byte 2); SetReady changes bit 7 only.
  void SetCondition(uint8_t condition);
  void SetReady(bool ready);
  uint8_t ControlRegister() const;
  // The logger clock, in seconds since 2000-01-01 00:00:00; it runs on from here.
  void SetClock(int64_t secondsSince2000);
  int64_t Clock() const;
  // The clock stands still at the time it shows (false) or runs on from it (true), so that
  // two reads a moment apart can find the same registers.
  void SetClockRunning(bool running);
  // n register bytes from address as a read would give them now.
  std::vector<uint8_t> Registers(size_t address, size_t n) const;

  // The logger answers the first n requests that reach it and then none (a flat battery).
  // A negative n: answers every request.
  void AnswerOnly(int n) { answerLimit_.store(n); }
  // Reads of the reading ring (memory from 180 on) are answered this late; the logger
  // works through its requests one after the other, so later ones wait behind them.
  void SetRingReadDelay(uint32_t ms) { ringReadDelayMs_.store(ms); }
  // Every write is answered this late (a programming that takes its time).
  void SetWriteDelay(uint32_t ms) { writeDelayMs_.store(ms); }
  // The reply to the request with this 1-based number carries a wrong sum.
  void CorruptReplyTo(int requestNumber) { corruptAt_.store(requestNumber); }
  // The logger is pulled out while it answers the first memory read that reaches the
  // address or beyond: its reply stops after afterBytes bytes and the line goes (see
  // SetVanish).
  void VanishAtReadOf(size_t address, size_t afterBytes);
  // The logger is pulled out while it answers the next write it takes (the write itself
  // is stored): its acknowledgement never comes and the line goes.
  void VanishAtWrite() { vanishAtWrite_.store(true); }

  // Requests with a good frame that reached the logger (answered or not).
  int RequestCount() const { return requests_.load(); }
  // Requests dropped because they came in at the turn of a minute while reprogramming.
  int MinuteTurnDrops() const { return minuteDrops_.load(); }
  // Reads that asked for the memory range [from, to) at least partly.
  int ReadsOf(size_t from, size_t to) const;
  // Every write frame received (lead byte to sum), in order.
  std::vector<std::vector<uint8_t>> Writes() const;
  void ClearWrites();

 protected:
  Parse ParseFrame(const uint8_t* data, size_t size) override;
  std::vector<uint8_t> HandleFrame(const uint8_t* frame, size_t size) override;

 private:
  using Steady = std::chrono::steady_clock;

  int64_t ClockLocked() const;
  // Brings the identity block's status byte and the clock registers up to date
  // (stateMutex_ held).
  void RefreshRegistersLocked(uint8_t status) const;
  std::vector<uint8_t> ReadReply(bool registers, size_t address, size_t n);
  std::vector<uint8_t> Write(bool registers, size_t address, const uint8_t* data, size_t n);
  // Logging on its own (see TripLogger).
  void Locked(const std::function<void()>& f) override;
  bool CanLogLocked() override;
  void FollowTripLocked() override;
  int64_t NextReadingLocked() override;
  size_t ChannelsLocked() override;
  uint32_t LargestCodeLocked() override;
  void LogCodesLocked(const std::vector<std::vector<uint32_t>>& sets) override;
  int64_t TripClockLocked() override;
  void SetTripClockLocked(int64_t seconds) override;
  size_t CapacityLocked() override;

  mutable std::mutex stateMutex_;  // the registers, the clock, the write log, read counts, the trip
  mutable uint8_t registers_[kRegisterSize] = {};
  int64_t clockBase_ = 0;
  Steady::time_point clockSet_;
  bool clockStopped_ = false;
  std::vector<std::vector<uint8_t>> writes_;
  std::vector<std::pair<size_t, size_t>> reads_;  // memory ranges read

  std::atomic<uint32_t> lineBaud_{0};
  std::atomic<int> answerLimit_{-1};
  std::atomic<uint32_t> ringReadDelayMs_{0};
  std::atomic<uint32_t> writeDelayMs_{0};
  std::atomic<int> corruptAt_{0};
  std::atomic<int> requests_{0};
  std::atomic<int> minuteDrops_{0};
  std::atomic<bool> vanishArmed_{false};
  std::atomic<bool> vanishAtWrite_{false};
  std::atomic<size_t> vanishAddress_{0};
  std::atomic<size_t> vanishAfter_{0};
};

}  // namespace simdev
