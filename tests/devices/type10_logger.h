// A simulated logger of product type 10: one to three channels, a 768-byte configuration at
// the start of a serial memory of one or more chips, a ring of 16-bit reading words behind
// it, and records answered by tag.
//
// Line. Every frame: 0x82, the address byte 0, a command byte, a big-endian length n, n
// bytes, and two Fletcher-16 check bytes (c0 = 255 - (A + B) mod 255, c1 = 255 -
// (A + c0) mod 255) over everything before them. Bytes before a lead byte (the wake-up
// byte 0x00 among them) are skipped; a frame whose check bytes or fields do not hold gets
// no reply.
//
//   A0, 0                               identity: A1 00 05, firmware (major, minor in the
//                                       nibbles), sub code, status byte, byte 6, condition
//   E8, 6, 01, select, address, count   read: E9, count + 6, the six bytes, count bytes
//   E4, count + 6, 01, A0, address, count, bytes
//                                       write: E5 00 06, the six bytes
//   D0, n, n tags                       records: D1, length, each record (tag, length, data)
//   D8, length, records                 set records: D9 00 00
//   EE, 0                               restart: EF 00 00
//
// Memory addresses: the select byte A0 | chip << 1 and the address's low 16 bits; a chip
// holds 256 << the shift of configuration byte 29. A read carries 1 to 192 bytes and stays
// on its chip; a write carries 1 to 22 bytes on the first chip, inside one 64-byte page.
//
// Configuration (big-endian numbers): 8 serial (4), 12 and 13 identification bytes,
// 16 settings, 17 enable bits (channel 0: bits 0 and 2, 1: bit 1, 2: bit 3), 18 interval
// unit (1 s, 2 min, 3 h), 19 interval count, 20 start delay (minutes), 23 capacity (words),
// 27 words to log, 29 address shift, 34 next write index, 36 newest reading's time and 42
// start time (packed: bits 31-26 year - 2000, month, day, hour, minute, second), 40 run
// control byte, 46 reference, 48 + c sensor codes (240: humidity), 56 display options,
// channel blocks 57 + 14c (57 display, 59 alarm control, 60 and 61 alarm counts, 62 and 64
// alarm levels, 68 calibration address), 112 rated battery and 116 battery used (seconds,
// firmware 2), 128 password levels (bits 6, 7), the scale (bit 5) and the initialisation
// version (bits 0-3), 129 fitted bits, 130 adjustment, 131 time zone, limits 134 + 6c
// (upper, lower, difference; tenths), 152 password (8), 160 description (24), 200 - 8c
// channel labels (8), 208 resolution (1: 12 bits).
//
// Records: 0x20 clock (quarter seconds, second, minute, hour, day, month, year - 2000),
// 0x21 start (firmware after 1.0: minutes from now, u32; 1.0: a clock record), 0x22 the run
// control byte (configuration byte 40; setting it stops the logger until a restart), 0x23
// (7 bytes), 0x24 (1), 0x50 battery counter (u32), 0x70 two current samples (u16 each),
// 0x80 raw humidity (u16), 0x81 (1), 0x84 (2), 0x88 humidity in tenths (u16); any other
// tag answers with no data.
//
// The status byte: bit 7 logging, bits 6 and 4 those of the run control byte, bit 5 (a
// start pending) that of the run control byte while the logger logs or waits for its start
// (not while a run control byte written stops it), bit 3 the ring has wrapped. The
// condition byte's bit 0: ready to be programmed.
//
// A restart starts the logger as its run control byte says: with a start pending (bit 5)
// and a start time (bit 6 clear) it waits for the start record's time, with bit 6 and a
// start delay (byte 20) it waits that many minutes; otherwise it logs at once. A logger that
// waits logs nothing until its start, where a new trip begins (the ring empty, byte 42 the
// start).
//
// Replies are paced at the line rate set with SetLineRate (9,600 baud for these loggers),
// and a request is taken only once its own bytes would have crossed the line at that rate.
//
// It logs on its own as a TripLogger while it runs (a write of record 0x22 stops it until
// a restart): samples of a word per enabled channel, by default OrdinaryCode of the
// configured resolution (10 or 12 bits). Its record begins with NewTrip; for a memory
// prepared otherwise it begins at the first sample the logger logs itself, the samples the
// ring held then counted as earlier.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "tests/devices/simulated_device.h"
#include "tests/devices/trip_logger.h"

namespace simdev {

// What a fresh logger holds; MakeMemory turns it into the serial memory.
struct Type10Config {
  size_t memoryBytes = 32768;          // two chips of 16 KiB with the usual shift
  uint8_t shift = 6;
  uint8_t serial[4] = {7, 0x1A, 0x2B, 0x3C};
  std::string description = "Greenhouse 4";
  uint8_t intervalUnit = 2;            // minutes
  uint8_t intervalCount = 10;
  uint16_t capacity = 16000;           // words
  uint16_t nextIndex = 0;
  uint16_t samplesToLog = 16000;
  uint8_t runControl = 0x40;           // start at once
  uint8_t display = 0;                 // no display fitted
  uint8_t resolution = 0;              // 10 bits
  uint8_t fitted = 0x01;               // channel 0 only
  uint8_t enable = 0x04;               // channel 0 (fitted: the second of its bits)
  uint8_t sensor[3] = {9, 255, 255};   // sensor code 9 on channel 0
  uint8_t levels = 0;                  // byte 128: level bits, scale, initialisation version
  std::string password;
  uint32_t newestTime = 0;             // packed
  uint32_t startTime = 0;              // packed
  uint16_t calibrationAddress[3] = {};  // per channel, 0 for none
};

class Type10Logger final : public SimulatedDevice, public TripLogger {
 public:
  static constexpr uint8_t kLead = 0x82;
  static constexpr size_t kConfigSize = 768;
  static constexpr size_t kRingAddress = 768;
  static constexpr uint32_t kBaudRate = 9600;
  static constexpr size_t kReadMost = 192;
  static constexpr size_t kWriteMost = 22;
  static constexpr size_t kWritePage = 64;

  // Configuration offsets the tests use.
  static constexpr size_t kCapacityOffset = 23;
  static constexpr size_t kToLogOffset = 27;
  static constexpr size_t kShiftOffset = 29;
  static constexpr size_t kNextOffset = 34;
  static constexpr size_t kNewestOffset = 36;
  static constexpr size_t kRunOffset = 40;
  static constexpr size_t kStartOffset = 42;
  static constexpr size_t kDisplayOffset = 56;
  static constexpr size_t kLevelsOffset = 128;
  static constexpr size_t kFittedOffset = 129;
  static constexpr size_t kPasswordOffset = 152;
  static constexpr size_t kDescriptionOffset = 160;

  // A logger with the memory of a default Type10Config, firmware 2.1 (sub code 0), ready,
  // running, its clock at 2024-06-01 12:00:00 and its line at kBaudRate.
  explicit Type10Logger(unsigned comNumber = 0);
  ~Type10Logger() override { Stop(); }

  // The line rate of the replies and of the requests' arrival; 0: no pacing.
  void SetLineRate(uint32_t baud);

  // The two Fletcher-16 check bytes of the data.
  static std::array<uint8_t, 2> CheckBytes(const uint8_t* data, size_t size);
  // Seconds from 2000-01-01 00:00:00 to the given date and time (proleptic Gregorian).
  static int64_t SecondsSince2000(int year, int month, int day, int hour = 0, int minute = 0,
                                  int second = 0);
  // The packed form of a date and time (from 2000 on).
  static uint32_t Packed(int year, int month, int day, int hour, int minute, int second);
  // The packed form of a time in seconds since 2000, and back.
  static uint32_t PackedOf(int64_t secondsSince2000);
  static int64_t SecondsOfPacked(uint32_t packed);

  static std::vector<uint8_t> MakeMemory(const Type10Config& config);
  // Logs words into the ring as the logger does: each goes to the next write index, which
  // moves on and wraps to 0 at the capacity. True when the ring wrapped.
  static bool LogWords(std::vector<uint8_t>& memory, const std::vector<uint16_t>& words);
  static uint16_t Get16(const std::vector<uint8_t>& m, size_t at);
  static void Put16(std::vector<uint8_t>& m, size_t at, uint16_t v);
  static void Put32(std::vector<uint8_t>& m, size_t at, uint32_t v);
  // The running logger logs on: each sample (one word per enabled channel) joins the ring
  // one interval after the newest reading (the first of a trip at its start), and the
  // newest reading's time follows.
  void LogOn(const std::vector<std::vector<uint16_t>>& samples);
  // The logger is started again: a new trip from the start (seconds since 2000), the ring
  // empty and not wrapped. The old trip's words stay until new ones overwrite them.
  void NewTrip(int64_t startSecondsSince2000);

  // Identity.
  void SetFirmware(uint8_t major, uint8_t minor, uint8_t subCode = 0);
  void SetConditionOk(bool ok);
  void SetWrapped(bool wrapped);
  // The ring has wrapped (status bit 3).
  bool Wrapped() const;
  // The logger logs now (status bit 7).
  bool Running();
  // The logger was restarted and waits for its start.
  bool Waiting();
  int Restarts() const;
  // Records.
  void SetClock(int64_t secondsSince2000);
  int64_t Clock() const;
  // The clock stands still at the time it shows (false) or runs on from it (true), so that
  // two reads a moment apart can find the same records.
  void SetClockRunning(bool running);
  // The start as logger seconds since 2000 (-1: none).
  void SetStartAt(int64_t secondsSince2000);
  int64_t StartAt() const;
  void SetBattery(uint32_t value);
  uint32_t Battery() const;
  // The samples record 0x70 answers from now on, and the values of the humidity records.
  // Until this is called, record 0x70 answers what the logger measures: the samples of the
  // set it logs next.
  void SetCurrent(uint16_t sample0, uint16_t sample1, uint16_t humidityRaw, uint16_t tenths);

  // The logger answers the first n requests that reach it and then none. Negative: all.
  void AnswerOnly(int n) { answerLimit_.store(n); }
  // The next n frames are lost on their way in (noise on the line spoilt them): the logger
  // neither acts on them nor answers.
  void LoseNextFrames(int n) { lostFrames_.store(n); }
  // Once n write, record-write or restart frames have been answered, the logger answers
  // nothing more (a flat battery while it is programmed). Negative: no such limit.
  void SilentAfterWrites(int n) {
    answeredWrites_.store(0);
    writeLimit_.store(n);
  }
  int RequestCount() const { return requests_.load(); }
  // Every memory write, record write and restart frame received (lead byte to check
  // bytes), in order.
  std::vector<std::vector<uint8_t>> Writes() const;
  void ClearWrites();
  // Reads that asked for the memory range [from, to) at least partly.
  int ReadsOf(size_t from, size_t to) const;
  // Reads the logger refused (too long, across a chip, outside the memory).
  int RefusedReads() const { return refusedReads_.load(); }
  int RefusedWrites() const { return refusedWrites_.load(); }

 protected:
  Parse ParseFrame(const uint8_t* data, size_t size) override;
  std::vector<uint8_t> HandleFrame(const uint8_t* frame, size_t size) override;
  // Spoils the first check byte.
  void CorruptChecksum(std::vector<uint8_t>& reply) override;

 private:
  using Steady = std::chrono::steady_clock;

  std::vector<uint8_t> Reply(std::vector<uint8_t> payload) const;
  std::vector<uint8_t> Read(const uint8_t* p, size_t n);
  std::vector<uint8_t> WriteMemory(const uint8_t* p, size_t n);
  std::vector<uint8_t> ReadRecords(const uint8_t* p, size_t n);
  std::vector<uint8_t> WriteRecords(const uint8_t* p, size_t n);
  std::vector<uint8_t> Identity();
  // The memory address of a select byte and address, or -1 when they disagree.
  int64_t AddressOf(uint8_t select, uint16_t address, size_t& chipBytes);
  int64_t ClockMsLocked() const;
  void ClockRecord(int64_t ms, uint8_t* out) const;
  // The restart: logs at once or waits for the start the run control byte arms.
  void RestartLocked();
  // A logger that waits for its start and whose clock has reached it begins its trip.
  void StartDueLocked();
  // A state of the logger once a start its clock has reached has begun.
  bool AfterDueStart(const bool& state);
  // A new trip from the start (seconds since 2000), nothing logged yet.
  void NewTripLocked(int64_t startSecondsSince2000);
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

  mutable std::mutex stateMutex_;
  uint8_t firmware_ = 0x21;
  uint8_t subCode_ = 0;
  uint8_t condition_ = 0x01;
  bool wrapped_ = false;
  bool running_ = true;
  // While the logger waits for its start: the logger's time of the start in ms since
  // 2000 (-1: a start time it was never given).
  bool waiting_ = false;
  int64_t startsAtMs_ = -1;
  int restarts_ = 0;
  int64_t clockBaseMs_ = 0;
  Steady::time_point clockSet_;
  bool clockStopped_ = false;
  int64_t startAt_ = -1;
  uint8_t hold_ = 0;
  uint32_t battery_ = 0;
  bool currentSet_ = false;
  uint16_t current_[2] = {};
  uint16_t humidityRaw_ = 0;
  uint16_t humidityTenths_ = 0;
  std::vector<std::vector<uint8_t>> writes_;
  std::vector<std::pair<size_t, size_t>> reads_;

  std::atomic<uint32_t> lineBaud_{0};
  std::atomic<int> answerLimit_{-1};
  std::atomic<int> lostFrames_{0};
  std::atomic<int> writeLimit_{-1};
  std::atomic<int> answeredWrites_{0};
  std::atomic<int> requests_{0};
  std::atomic<int> refusedReads_{0};
  std::atomic<int> refusedWrites_{0};
};

}  // namespace simdev
