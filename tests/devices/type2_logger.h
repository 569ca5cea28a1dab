// A simulated logger of product type 2: up to sixteen channels, numbered records, 128-byte
// pages and a readings memory of 30,000 bytes.
//
// Line (4,800 baud). Every frame starts with the lead byte 0x02 and the unit byte 0x01.
//   request   02 01 code n <n bytes> x [s]
//   reply     02 01 code n' <the request's n bytes> <data> x [s]       (n' = n + data)
// x is the XOR of the n (n') bytes after the count byte; s, sent and expected only by
// firmware above 2.05, is the 8-bit sum of every byte before it, lead byte included. The
// version request is the three bytes 02 01 A8 alone; its reply is
// 02 01 A8 03 <firmware> 75 30 x without a sum on any firmware. A query reply echoes no
// codes: 02 01 D1 n' <records> <status> x [s]. Writes are acknowledged with
// 02 01 code 01 <status> x [s], status 0 when the write was taken.
//
// Requests:
//   E2 03 aH aL len           read len (1..128) bytes of memory at a
//   E8 04 00 aH aL len        read the control memory (the mode byte at 40968)
//   E3 n+3 aH aL n <n bytes>  write memory (page writes need record 115 first, firmware 3)
//   E1 04 s s e e             read readings bytes s..e (firmware below 3)
//   E1 08 s s s s e e e e     read readings bits s..e (firmware 3): the bytes they touch
//   D1 n <n codes>            query records; codes the firmware lacks are left out
//   D0 2m+3 <record>          write one record
//   A8                        version
// A record is its code, a word count m, 2m data bytes and a check byte (XOR of the bytes
// before it). Numbers in records and addresses are big-endian, numbers in pages
// little-endian.
//
// Memory: page 0 at 30048 (the initialisation page, its first 12 bytes the version text
// "\x0b" "brenic L.LL"), pages 1 to 4 at 32256 + 128 x (n - 1), the battery counter at
// 32240 (2 bytes, big-endian), the serial number at 32773 (8 bytes), the mode byte at 40968.
//
// The readings memory holds samples of every enabled channel one after the other, oldest
// first: from firmware 3 on packed by their resolutions (most significant bit first),
// below firmware 3 each channel in whole bytes (the code in the field's top bits); firmware
// 2.04 and initialisation 2.52 order a sample's channels by their kind codes 16, 17, 19,
// 18, 24, the others by channel index. Record 8 gives the write position (bytes below
// firmware 3, in bytes 2-3, or in bytes 4-5 once the memory has wrapped; bits from
// firmware 3 on, 4 bytes, with the wrap in bit 0 of record 2's first data byte).
//
// It logs on its own as a TripLogger: samples of a code per enabled channel (by channel
// index), by default OrdinaryCode of the narrowest enabled channel's resolution, one
// interval of record 5 apart from the trip's start. Its record begins with NewTrip (before
// any, with the trip Reset began); samples put in with LogSamples alone are no part of a
// trip.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/devices/simulated_device.h"
#include "tests/devices/trip_logger.h"

namespace simdev {

class Type2Logger final : public SimulatedDevice, public TripLogger {
 public:
  static constexpr uint8_t kLead = 0x02;
  static constexpr uint8_t kUnit = 0x01;
  static constexpr uint32_t kBaudRate = 4800;
  static constexpr size_t kPageBytes = 128;
  static constexpr uint32_t kPage0 = 30048;
  static constexpr uint32_t kPage1 = 32256;
  static constexpr uint32_t kBatteryCounter = 32240;
  static constexpr uint32_t kSerial = 32773;
  static constexpr uint32_t kModeByte = 40968;
  static constexpr size_t kReadingBytes = 30000;
  static constexpr size_t kReadingBits = kReadingBytes * 8;

  // A channel of the logger: its configuration record's fields and its readings.
  struct Channel {
    uint8_t kind = 0;          // kind code: 16-19, 70-73 analog, 24/25 humidity, 61-63 counters
    uint8_t sensor = 0;
    int8_t decimals = 1;       // the record's exponent dp (-8..7)
    uint8_t inputMode = 0;
    int16_t limitA = 0;        // scaled by 10^dp
    int16_t limitB = 0;
    uint16_t valueC = 0;
    int16_t low = 0;           // analog low end / counter scale
    int16_t high = 0;          // analog high end / counter full scale
    uint16_t current = 0;      // the raw current value
    uint16_t upperCode = 0;    // firmware 3
    uint16_t lowerCode = 0;
    uint8_t shift = 0;
    uint8_t resolution = 8;    // the channel's bits in a sample
    uint8_t counterBits = 0;   // byte 24
    uint8_t flags = 0;         // byte 25
    uint16_t pulses = 0;       // bytes 26-27
    std::string name;
    std::string unit;
    bool enabled = true;
  };

  struct Variant {
    uint8_t fMajor, fMinor, lMajor, lMinor;
  };
  static constexpr Variant kF204L252{2, 4, 2, 52};
  static constexpr Variant kF206L300{2, 6, 3, 0};
  static constexpr Variant kF302L301{3, 2, 3, 1};

  explicit Type2Logger(unsigned comNumber = 0, Variant v = kF206L300);
  ~Type2Logger() override { Stop(); }

  // ---- set-up (before or while running) ----
  // The version and a fresh memory for it: the version text, the description, no channel,
  // an empty readings memory, the clock at 2024-03-01 12:00:00 and 3.3 V.
  void Reset(Variant v);
  Variant Version() const;
  void SetLineRate(uint32_t baud);
  // The channels: records 81 up (firmware 2.05 on) and, below that or for L 2.52, the old
  // layout in page 0; the enable mask (record 9 or 20) follows their enabled flags.
  void SetChannels(const std::vector<Channel>& channels);
  std::vector<Channel> Channels() const;
  // The resolution record 111: 8, 10 or 12 bits (firmware 2.06 on).
  void SetResolution(uint8_t bits);
  void SetVoltage(double volts);
  // The logger clock; it runs on from here.
  void SetClock(int year, int month, int day, int hour, int minute, int second);
  // Seconds since 1970 of the logger clock now.
  int64_t ClockSeconds() const;
  // The clock stands still at the time it shows (false) or runs on from it (true), so that
  // two reads a moment apart can find the same records.
  void SetClockRunning(bool running);
  // Record 29 (the clock year).
  void SetClockYear(uint16_t year);
  // Stored samples, each one raw code per channel (by channel index). The memory is filled
  // as the logger logs them, wrapping when it is full; the write position follows.
  void LogSamples(const std::vector<std::vector<uint32_t>>& samples);
  // The logger logs on: the samples join its trip (see LogSamples), one interval apart
  // (record 5) from the trip's first reading, and the first and last reading times
  // (records 10 and 11) follow.
  void LogOn(const std::vector<std::vector<uint32_t>>& samples);
  // The logger is started again: a new trip whose first reading comes at the start
  // (seconds since 1970), the memory position back at 0 and not wrapped. The old trip's
  // bits stay until new samples overwrite them.
  void NewTrip(int64_t startSeconds);
  // Bits of one sample (the enabled channels).
  uint32_t SampleBits() const;

  // The interval record 5 (value and unit as stored, value in BCD).
  void SetIntervalRecord(uint8_t bcdValue, uint8_t unit);
  // A record's data (without code, count and check byte); empty for one not held.
  std::vector<uint8_t> Record(uint8_t code) const;
  void SetRecord(uint8_t code, std::vector<uint8_t> data);
  // Memory bytes (pages, serial, counters).
  std::vector<uint8_t> Read(uint32_t address, size_t n) const;
  void Write(uint32_t address, const std::vector<uint8_t>& bytes);
  std::vector<uint8_t> Page(unsigned n) const;
  std::vector<uint8_t> Readings() const;
  // The text of a count-byte text field.
  std::string Text(uint32_t address, size_t field) const;
  void SetText(uint32_t address, size_t field, const std::string& text);
  // The password as the logger shows it (unscrambled for L 2.xx), and setting it.
  std::string Password() const;
  void SetPassword(const std::string& text);
  // The scrambled form of a password of L 2.xx (21 bytes).
  static std::vector<uint8_t> Scramble(const std::string& text);
  static std::string Unscramble(const uint8_t* stored);

  // ---- faults and observation ----
  // The next reply to a request with this code carries a wrong XOR (the sum made right).
  void CorruptXorOf(uint8_t code, int times = 1);
  // The next page writes (E3 to a page) are lost on the line: never taken, never answered.
  void DropPageWrites(int count) { dropPageWrites_.store(count); }
  // The logger takes the next n page writes and loses every one after them (a line that
  // fails part way); negative: no such limit.
  void TakePageWrites(int n) { pageWriteBudget_.store(n); }
  int PageWritesTaken() const { return pageWritesTaken_.load(); }
  // The logger answers the first n requests and then none; negative: every one.
  void AnswerOnly(int n) { answerLimit_.store(n); }
  int RequestCount() const { return requests_.load(); }
  // The good request frames received (lead byte to sum), in order.
  std::vector<std::vector<uint8_t>> Requests() const;
  void ClearRequests();

  // Helpers for the tests.
  static uint8_t Xor8(const uint8_t* p, size_t n);
  static uint8_t Sum8(const uint8_t* p, size_t n);
  static uint8_t Bcd(unsigned v) { return static_cast<uint8_t>((v / 10) << 4 | v % 10); }

 protected:
  Parse ParseFrame(const uint8_t* data, size_t size) override;
  std::vector<uint8_t> HandleFrame(const uint8_t* frame, size_t size) override;

 private:
  using Steady = std::chrono::steady_clock;

  bool HasSum() const;
  bool FAtLeast(int major, int minor) const;
  bool Supports(uint8_t code) const;
  std::vector<uint8_t> RecordBytes(uint8_t code) const;  // locked
  std::vector<uint8_t> Reply(uint8_t code, const std::vector<uint8_t>& counted) const;
  std::vector<uint8_t> Ack(uint8_t code, uint8_t status) const;
  std::vector<uint8_t> TakeRecordWrite(const uint8_t* rec, size_t n);
  void BuildChannelRecords();  // locked
  void LayoutOldChannels();    // locked
  int64_t ClockLocked() const;
  // The logging steps (stateMutex_ held).
  uint32_t SampleBitsLocked() const;
  int64_t IntervalLocked() const;
  void LogSamplesLocked(const std::vector<std::vector<uint32_t>>& samples);
  void LogOnLocked(const std::vector<std::vector<uint32_t>>& samples);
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
  Variant v_;
  std::vector<uint8_t> mem_;  // the byte-addressed memory, 64 KiB
  std::map<uint8_t, std::vector<uint8_t>> records_;
  std::vector<Channel> channels_;
  std::vector<uint8_t> readings_;
  uint64_t written_ = 0;  // bits logged since the start
  uint8_t resolution_ = 8;
  double voltage_ = 3.3;
  int64_t clockBase_ = 0;
  Steady::time_point clockSet_;
  bool clockStopped_ = false;
  int64_t tripStart_ = 0;     // seconds since 1970 of the trip's first reading
  uint64_t tripSamples_ = 0;  // samples logged since the trip's start
  bool pageWriteArmed_ = false;
  std::vector<std::vector<uint8_t>> requests_log_;
  uint8_t corruptCode_ = 0;
  int corruptTimes_ = 0;

  std::atomic<uint32_t> lineBaud_{0};
  std::atomic<int> answerLimit_{-1};
  std::atomic<int> requests_{0};
  std::atomic<int> dropPageWrites_{0};
  std::atomic<int> pageWriteBudget_{-1};
  std::atomic<int> pageWritesTaken_{0};
};

}  // namespace simdev
