// A simulated logger of the family with lead byte 0xA5 (product types 1 and 3) and of its
// sibling behind lead byte 0xB3 (product type 4). Everything that differs between the
// loggers of the family is the layout: the lead byte, the firmware the version reply
// reports, the memory, where the few header bytes the logger itself reads and writes lie,
// and how it answers the clock command. A new member of the family is a new layout.
//
// Line. Every request starts with the lead byte and ends with the 8-bit sum of all bytes
// before it; requests are taken by their length:
//
//   version   L, A0, sum                                   reply: L, A0, 12 bytes, sum
//   read      L, E9, n + 2, A1, A2, sum*                   reply: L, E9, n + 2, A1, A2, n bytes*, sum
//   register  L, E8, n + 3, A1, A2, sum                    reply: L, E8, n + 3, A1, A2, n bytes, sum
//   write     L, E7, n + 2, A1, A2, n bytes, sum           reply: the request as received
//   clock     L, E0, 11 bytes, sum                         reply: the request as received
//                                                          (0xB3: L, E0, sum)
//   command   L, F0, code, n, 0, n bytes, sum              reply: L, F0, sum
//
// (*) travels with its bit order reversed: of a read request only its sum; of a read
// reply every data byte. The sum of a reply covers its bytes as they travel.
//
// Address bytes A1 A2: with paged addressing (2,048-byte loggers) A1 = 0xA0 with the
// 256-byte page in bits 1 to 3, A2 the address's low byte; otherwise the address big-endian.
// A read carries 1 to 252 bytes and does not cross an 8,192-byte boundary; a write carries
// at most the layout's write length and stays inside one page. The counter register (two
// BCD bytes, low digits first) is read at 0xA201. A frame with a bad sum, a range outside
// the memory or a length the logger does not take gets no reply; bytes before a lead byte
// are skipped.
//
// The version reply: byte 1 the clock's seconds, 2-4 its minutes (24 bits), 5-7 the start
// time's minutes, 8 the header's status byte, 9 the firmware (major in the high nibble), 10
// the sub code in the high nibble with bit 1 ready to be programmed and bit 0 the second
// flag, 11 and 12 the raw readings of channels 0 and 1 now. The clock command sets the
// clock (bytes 1-4), which runs from then on even where it stood still, the start time
// (5-7) and the status byte (8; bits 3 and 7 stay the logger's own). A command whose status
// byte arms a start (bit 5) ends the trip the logger holds: the new one holds no reading
// (the count of bytes used 0), has not wrapped and is not logging (bits 3 and 7 cleared)
// until its start. At its start (the start time, or without one (bit 6) the minute after
// the command plus the header's start delay) the logger sets its logging bit, keeps bit 5,
// and counts the trip: the header's trip number (A5TripFields::trip, once known) goes up by
// one.
//
// Readings are logged as sets of one byte per enabled channel into the reading area, from
// its start at the count of bytes used (a 16-bit number in the header), wrapping from the
// area's end to its start (setting status bit 3). The clock runs in real time from the value
// last set. Replies are paced at the line rate, and a request is taken only once its own
// bytes would have crossed the line.
//
// It logs on its own as a TripLogger: reading sets of the layout's channels, by default
// OrdinaryCode of 8 bits. Its record begins with NewTrip; for a memory prepared otherwise
// it begins at the first set the logger logs itself, the sets the memory held then counted
// as earlier. The clock's base year comes from the header (A5TripFields::yearOffset).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/devices/simulated_device.h"
#include "tests/devices/trip_logger.h"

namespace simdev {

struct A5Layout {
  uint8_t lead = 0xA5;
  uint8_t major = 1;
  uint8_t minor = 0;
  uint8_t subCode = 0;
  size_t memorySize = 2048;
  size_t headerBytes = 48;
  size_t areaStart = 48;          // the reading area: [areaStart, areaEnd)
  size_t areaEnd = 2048;
  bool pagedAddress = true;       // A1 = 0xA0 | page << 1
  size_t writePage = 16;
  size_t writeMost = 9;
  size_t statusAddress = 12;      // the status byte
  size_t usedAddress = 7;         // 16-bit count of reading bytes used
  bool channel0Last = true;       // a two-channel set holds channel 1 first
  bool clockEchoed = true;        // the clock command is echoed, else answered L, E0, sum
  int delayAddress = -1;          // the start delay's byte (minutes); -1: the layout has none
  size_t channels = 1;            // the channels of a reading set the logger makes up itself
};

// Where a header keeps its trip: the time of the newest reading and the start (3 bytes each,
// minutes since the clock's base, big-endian), the trip number (2 bytes, big-endian), the
// interval (1 byte, minutes) and the clock's base year less 1990 (1 byte; -1: the base is
// 1 January 1990).
struct A5TripFields {
  size_t latest = 9;
  size_t start = 13;
  size_t trip = 21;
  size_t interval = 4;
  int yearOffset = -1;
};

// The layouts of the type-1 generations (majors 1, 2, 3, 4 and 9, with their minor) and of
// the three type-3 layouts (minor 0 short header, 1 and 2 long). memorySize and capacity
// count only for majors 2 to 4.
A5Layout A5Type1Layout(uint8_t major, uint8_t minor, uint8_t subCode = 0, size_t memorySize = 0,
                       size_t capacity = 0);
A5Layout A5Type3Layout(uint8_t minor, uint8_t subCode = 0);
// The six type-4 layouts: firmware 1.0 to 1.3 (2,048 bytes) and 2.0 and 2.1 with a readings
// area of 2,000, 4,000 or 8,000 bytes (the memory the next whole kilobyte).
A5Layout A5Type4Layout(uint8_t major, uint8_t minor, size_t areaBytes = 2000, uint8_t subCode = 0);

class A5Logger final : public SimulatedDevice, public TripLogger {
 public:
  static constexpr uint8_t kVersion = 0xA0;
  static constexpr uint8_t kRead = 0xE9;
  static constexpr uint8_t kRegister = 0xE8;
  static constexpr uint8_t kWrite = 0xE7;
  static constexpr uint8_t kClock = 0xE0;
  static constexpr uint8_t kCommand = 0xF0;
  static constexpr uint32_t kCounterRegister = 0xA201;
  static constexpr uint32_t kBaudRate = 1200;
  static constexpr uint8_t kStatusWrapped = 0x08;
  static constexpr uint8_t kStatusLogging = 0x80;

  // A logger of the layout with empty memory, ready, its clock at 0 and its line at
  // kBaudRate.
  A5Logger(unsigned comNumber, A5Layout layout);
  ~A5Logger() override { Stop(); }

  // A new layout; the memory is resized to the layout's.
  void SetLayout(A5Layout layout);
  A5Layout Layout() const;
  // The line rate of the replies and of the requests' arrival; 0: no pacing.
  void SetLineRate(uint32_t baud);

  static uint8_t Sum8(const uint8_t* data, size_t size);
  static uint8_t Reverse(uint8_t byte);
  // Seconds from 1 January 00:00 of baseYear to a date and time (proleptic Gregorian).
  static int64_t SecondsSince(int baseYear, int year, int month, int day, int hour = 0,
                              int minute = 0, int second = 0);
  static void PutBE(std::vector<uint8_t>& memory, size_t at, size_t n, uint32_t value);
  static uint32_t GetBE(const std::vector<uint8_t>& memory, size_t at, size_t n);

  // The configuration segment of the type-1 loggers that have one (32 bytes at base): the
  // identity (length 19 big-endian, format 1), bytes 3 to 17 as given and byte 18 the 8-bit
  // sum of bytes 0 to 17.
  static void PutSegment(std::vector<uint8_t>& memory, size_t base, const std::vector<uint8_t>& body);

  // Memory of the layout's size, all zero.
  std::vector<uint8_t> BlankMemory() const;
  // Logs reading sets (one code per enabled channel, channel 0 first) into a memory image.
  void LogReadings(std::vector<uint8_t>& memory, const std::vector<std::vector<uint8_t>>& sets) const;

  // The logger logs on: the reading sets join the trip in its running memory, one interval
  // after the newest reading it holds (the first set of a trip at the trip's start), and
  // the header's time of the newest reading follows.
  void LogOn(const A5TripFields& fields, const std::vector<std::vector<uint8_t>>& sets);
  // The logger is started again: a new trip from startMinutes with this trip number and no
  // reading yet (the version reply's start too). The old trip's bytes stay in the reading
  // area until new readings overwrite them.
  void NewTrip(const A5TripFields& fields, uint32_t startMinutes, uint16_t trip);

  // Where the header keeps the trip, for a memory prepared without NewTrip or LogOn: the
  // logger logs on its own (TripLogger) only once it knows them (LogMore and
  // SetLogging(true) throw std::logic_error before).
  void SetTripFields(const A5TripFields& fields);

  // The version reply's fields.
  void SetClock(uint32_t minutes, uint32_t seconds);
  // The clock stands still at the time it shows (false) or runs on from it (true), so that
  // two reads a moment apart can find the same memory.
  void SetClockRunning(bool running);
  uint32_t ClockMinutes() const;
  void SetStart(uint32_t minutes);
  uint32_t StartMinutes() const;
  void SetReady(bool ready);
  void SetSecondFlag(bool on);
  void SetRawNow(uint8_t channel0, uint8_t channel1);
  // The counter register's count (0 to 9,999).
  void SetCounter(uint16_t count);
  // The 12 bytes behind the command of the version reply the logger would give now.
  std::vector<uint8_t> VersionPayload() const;

  // The clock minute at which logging begins, as the last clock or restart command armed it;
  // kNoStart when it armed none or no such command came.
  static constexpr uint32_t kNoStart = 0xFFFFFFFF;
  static constexpr uint8_t kRestartCode = 0x08;
  static constexpr uint8_t kStatusStartSet = 0x20;
  static constexpr uint8_t kStatusNoStartTime = 0x40;
  uint32_t BeginMinutes() const;
  // Arms the start the memory's status byte holds now, as the restart command does.
  void ArmStart();
  // The start delay the header holds, minutes (0 where the layout has no delay byte).
  uint32_t StartDelay() const;

  // The logger answers the first n requests that reach it and then none; negative: all.
  void AnswerOnly(int n) { answerLimit_.store(n); }
  // The next n frames are lost on their way in (noise on the line spoilt them): the logger
  // neither acts on them nor answers.
  void LoseNextFrames(int n) { lostFrames_.store(n); }
  int RequestCount() const { return requests_.load(); }
  // The logger is pulled out while it answers the first read that reaches the address or
  // beyond: its reply stops after afterBytes bytes and the line goes (see SetVanish).
  void VanishAtReadOf(size_t address, size_t afterBytes);
  // The logger takes the first n writes, clock and sub-commands and then answers nothing
  // (as if it lost power); negative: no limit.
  void AnswerWritesOnly(int n) {
    writesSeen_.store(0);
    writeLimit_.store(n);
  }
  // Every command (F0) frame is answered ms late, as a logger that restarts answers; 0: at
  // once.
  void DelayCommandReplies(uint32_t ms) { commandDelay_.store(ms); }
  // After answering a restart command the logger is busy for ms and answers nothing, as a
  // type-4 logger may be while it starts again; 0: it answers at once.
  void StayBusyAfterRestart(uint32_t ms) { restartBusyMs_.store(ms); }
  // Frames that reached the logger while it was busy after a restart.
  int FramesWhileBusy() const { return framesWhileBusy_.load(); }
  // Every write, clock and command frame received, in order.
  std::vector<std::vector<uint8_t>> Writes() const;
  void ClearWrites();
  // Reads that asked for the memory range [from, to) at least partly.
  int ReadsOf(size_t from, size_t to) const;

 protected:
  Parse ParseFrame(const uint8_t* data, size_t size) override;
  std::vector<uint8_t> HandleFrame(const uint8_t* frame, size_t size) override;

 private:
  using Steady = std::chrono::steady_clock;

  bool AddressOf(const uint8_t* bytes, size_t& address) const;
  int64_t ClockLocked() const;
  // The version reply's payload for the memory (stateMutex_ held).
  std::vector<uint8_t> VersionPayloadLocked(const std::vector<uint8_t>& memory) const;
  // The minute logging begins at, armed from the memory's status byte now, and the start
  // delay the memory's header holds (stateMutex_ held).
  uint32_t ArmedBeginLocked(const std::vector<uint8_t>& memory) const;
  // The armed trip starts once the clock has reached its first minute (stateMutex_ held).
  void StartDueTripLocked(std::vector<uint8_t>& memory);
  uint32_t DelayLocked(const std::vector<uint8_t>& memory) const;
  // True while the logger is busy after a restart (a frame taken now is counted and not
  // answered); BusyAfterRestart starts that time.
  bool BusyNow();
  void BusyAfterRestart();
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
  const A5TripFields& FieldsLocked() const;
  // Seconds since 1970 of the clock's base, and the minute of the next reading.
  int64_t BaseSecondsLocked();
  uint32_t NextMinuteLocked();

  mutable std::mutex stateMutex_;  // everything below except the atomics
  A5Layout layout_;
  int64_t clockBase_ = 0;  // seconds since the clock's base
  Steady::time_point clockSet_;
  bool clockStopped_ = false;
  uint32_t start_ = 0;
  uint32_t begin_ = kNoStart;
  bool ready_ = true;
  bool secondFlag_ = false;
  uint8_t raw_[2] = {};
  uint16_t counter_ = 0;
  std::vector<std::vector<uint8_t>> writes_;
  std::vector<std::pair<size_t, size_t>> reads_;
  std::optional<A5TripFields> fields_;

  std::atomic<uint32_t> lineBaud_{0};
  std::atomic<int> answerLimit_{-1};
  std::atomic<int> lostFrames_{0};
  std::atomic<int> requests_{0};
  std::atomic<int> writeLimit_{-1};
  std::atomic<int> writesSeen_{0};
  std::atomic<uint32_t> commandDelay_{0};
  std::atomic<uint32_t> restartBusyMs_{0};
  std::atomic<int> framesWhileBusy_{0};
  std::atomic<Steady::rep> busyUntil_{0};  // steady clock ticks since its epoch
  std::atomic<bool> vanishArmed_{false};
  std::atomic<size_t> vanishAddress_{0};
  std::atomic<size_t> vanishAfter_{0};
};

}  // namespace simdev
