/*
 * Answers checksummed read and write frames for a memory image and a block of registers, while
 * logging one-byte readings into a ring in that image. ParseFrame finds a frame's length and
 * checks its sum; HandleFrame then waits out its line time, logs what has come due and passes it
 * to ReadReply or Write, where an empty result means that the logger stays silent. The image holds
 * the trip's start, interval and count, and FollowTripLocked carries them over to record_ before
 * new codes are logged. Registers that show the clock and status are rebuilt when they are read.
 */
#include "tests/devices/type13_logger.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace simdev {
namespace {

constexpr size_t kReadFrame = 6;
constexpr size_t kMaxData = 8;
constexpr size_t kReadPage = 8;
constexpr size_t kWritePage = 16;
constexpr size_t kClockBytes = 5;
// That is 16,777,216 minutes, a little under 32 years, so a time after late November 2031 folds
// back to the beginning of 2000.
constexpr uint32_t kMinuteMask = 0xFFFFFF;  // the clock counts minutes in 24 bits
// Seconds from 1970-01-01 to 2000-01-01, where the logger's times count from.
constexpr int64_t kSeconds1970To2000 = 946684800;

// Low byte first; bits above 16 are dropped. Neither this nor its siblings check bounds, so
// callers test the image size beforehand.
void Put16(std::vector<uint8_t>& m, size_t at, uint32_t v) {
  m[at] = static_cast<uint8_t>(v);
  m[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Put24(std::vector<uint8_t>& m, size_t at, uint32_t v) {
  Put16(m, at, v);
  m[at + 2] = static_cast<uint8_t>(v >> 16);
}

uint32_t Get16(const std::vector<uint8_t>& m, size_t at) {
  return static_cast<uint32_t>(m[at] | m[at + 1] << 8);
}

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // The year is taken to begin in March, so that a leap day falls at its end; January and February
  // belong to the year before.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years have 146097 days, and 719468 moves the origin from 0000-03-01 to 1970-01-01. For
  // 2000-01-01: y 1999, era 4, yoe 399, doy 306, doe 146037, so 584388 + 146037 - 719468 = 10957
  // days.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

}  // namespace

Type13Logger::Type13Logger(unsigned comNumber) : SimulatedDevice(comNumber) {
  SetMemory(MakeMemory(Type13Config{}));
  SetBaudRate(kBaudRate);
  lineBaud_.store(kBaudRate);
  registers_[kIdentityRegister + 2] = kConditionReady | 0x45;
  registers_[kIdentityRegister + 6] = 0x12;  // firmware 1.2
  clockSet_ = Steady::now();
  clockBase_ = SecondsSince2000(2024, 3, 1, 12, 0, 0);
}

void Type13Logger::SetLineRate(uint32_t baud) {
  // The rate goes to two places: the base class, and lineBaud_, from which HandleFrame works out
  // how long a request takes to arrive. With 0 HandleFrame does not wait.
  SetBaudRate(baud);
  lineBaud_.store(baud);
}

// The sum is kept modulo 256: 0xF0 + 0x20 gives 0x10.
uint8_t Type13Logger::Sum8(const uint8_t* data, size_t size) {
  uint8_t sum = 0;
  for (size_t i = 0; i < size; ++i) sum = static_cast<uint8_t>(sum + data[i]);
  return sum;
}

int64_t Type13Logger::SecondsSince2000(int year, int month, int day, int hour, int minute,
                                       int second) {
  const int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
                       DaysFromCivil(2000, 1, 1);
  // 2024-03-01 12:00 is 8826 days and 43200 seconds, or 762609600. Dates before 2000 give negative
  // values.
  return days * 86400 + hour * 3600 + minute * 60 + second;
}

std::vector<uint8_t> Type13Logger::MakeMemory(const Type13Config& c) {
  std::vector<uint8_t> m(kMemorySize, 0);
  // A longer description is cut at 16 bytes and then has no terminating zero; a shorter one is
  // followed by the zeros the image was filled with.
  const size_t n = std::min<size_t>(c.description.size(), 16);
  std::memcpy(m.data(), c.description.data(), n);
  m[kIntervalOffset] = c.intervalMinutes;
  m[17] = c.upperAlarm;
  m[18] = c.lowerAlarm;
  m[kVariantOffset] = static_cast<uint8_t>(c.variant & 0x0F);
  Put24(m, kStartOffset, c.startMinutes);
  Put16(m, kLimitOffset, c.readingLimit);
  Put16(m, kCountOffset, 0);
  // The ring starts empty, so a wrapped bit in the configured status is removed; otherwise
  // LogReadings would take the write position for the oldest reading after the first few codes.
  m[kStatusOffset] = static_cast<uint8_t>(c.status & ~kStatusWrapped);
  Put16(m, kWritePositionOffset, kReadingsAddress);
  Put16(m, kOldestOffset, kReadingsAddress);
  m[32] = c.channelOptions;
  m[33] = c.alarmCounts;
  m[36] = m[39] = 0;
  m[38] = m[41] = 0xAA;
  m[43] = 0xFF;
  m[48] = c.startDelay;
  m[kOptionOffset] = c.optionByte;
  m[51] = c.zoneByte;
  std::memcpy(&m[52], c.serial, 4);
  std::memcpy(&m[kPasswordOffset], c.password, 2);
  m[58] = c.thirdAlarm;
  m[59] = c.radio;
  Put16(m, 60, c.statusWord);
  Put16(m, kTripOffset, c.tripNumber);
  return m;
}

void Type13Logger::LogReadings(std::vector<uint8_t>& m, const std::vector<uint8_t>& codes) {
  if (m.size() < kMemorySize) return;
  uint32_t position = Get16(m, kWritePositionOffset);
  // The position comes from the image, which a test or a write frame can set to anything; one
  // outside the ring would overwrite the configuration or run past the end.
  if (position < kReadingsAddress || position >= kMemorySize) position = kReadingsAddress;
  uint32_t count = Get16(m, kCountOffset);
  for (uint8_t code : codes) {
    m[position] = code;
    // With the position on the last byte and two codes to log, the first fills that byte and
    // wraps, the second goes to kReadingsAddress, and the position ends one past it, where the
    // oldest reading now lies.
    if (++position == kMemorySize) {
      position = kReadingsAddress;
      m[kStatusOffset] |= kStatusWrapped;
    }
    // Like the logger itself, the count stops at the readings the ring holds.
    if (count < kReadingCapacity) ++count;
  }
  Put16(m, kWritePositionOffset, position);
  Put16(m, kCountOffset, count);
  // Once the ring has wrapped, the next place to write holds the oldest reading.
  Put16(m, kOldestOffset, (m[kStatusOffset] & kStatusWrapped) != 0 ? position : kReadingsAddress);
}

// Only the bookkeeping is reset. The old readings stay in the ring until new ones overwrite them,
// so the count and the wrapped bit alone tell which bytes are valid.
void Type13Logger::NewTrip(std::vector<uint8_t>& m, uint32_t startMinutes, uint16_t trip) {
  if (m.size() < kMemorySize) return;
  Put24(m, kStartOffset, startMinutes & kMinuteMask);
  Put16(m, kCountOffset, 0);
  m[kStatusOffset] &= static_cast<uint8_t>(~kStatusWrapped);
  Put16(m, kWritePositionOffset, kReadingsAddress);
  Put16(m, kOldestOffset, kReadingsAddress);
  Put16(m, kTripOffset, trip);
}

void Type13Logger::LogOn(const std::vector<uint8_t>& codes) {
  Locked([&] {
    // Readings already due by the clock go in first, so the given codes take the intervals that
    // follow them.
    CatchUpLocked();
    std::vector<std::vector<uint32_t>> sets;
    for (uint8_t code : codes) sets.push_back({code});
    LogCodesLocked(sets);
  });
}

void Type13Logger::NewTrip(uint32_t startMinutes, uint16_t trip) {
  Locked([&] {
    // What the old trip's clock has reached is logged before the restart.
    CatchUpLocked();
    std::vector<uint8_t>& m = Image();
    NewTrip(m, startMinutes, trip);
    // The static NewTrip returns silently on a short image, so the size is tested again before the
    // interval is read from it.
    if (m.size() < kMemorySize) return;
    record_.Begin(int64_t{startMinutes & kMinuteMask} * 60 + kSeconds1970To2000,
                  int64_t{m[kIntervalOffset]} * 60);
    // A start that already lies in the past has readings due at once.
    CatchUpLocked();
  });
}

// ---- logging on its own ----

void Type13Logger::Locked(const std::function<void()>& f) {
  // The image is taken before stateMutex_, and code that needs both must keep this order to avoid
  // a deadlock. The mutex is not recursive, so f must not call methods that lock it themselves,
  // such as Clock or SetReady.
  WithImage([&](std::vector<uint8_t>&) {
    std::lock_guard<std::mutex> lock(stateMutex_);
    f();
  });
}

bool Type13Logger::CanLogLocked() { return Image().size() >= kMemorySize; }

void Type13Logger::FollowTripLocked() {
  // The values are read afresh because a write frame can change the start, interval or count in
  // the image without touching record_. The image must have its full size here.
  const std::vector<uint8_t>& m = Image();
  const uint32_t start = m[kStartOffset] | m[kStartOffset + 1] << 8 | m[kStartOffset + 2] << 16;
  record_.Follow(int64_t{start} * 60 + kSeconds1970To2000, int64_t{m[kIntervalOffset]} * 60,
                 Get16(m, kCountOffset));
}

int64_t Type13Logger::NextReadingLocked() {
  // The logger keeps no time of its newest reading: reading k of the trip is the one taken
  // k intervals after the start.
  return record_.Start() + record_.Interval() * static_cast<int64_t>(record_.Count());
}

size_t Type13Logger::ChannelsLocked() { return 1; }

uint32_t Type13Logger::LargestCodeLocked() { return 0xFF; }

void Type13Logger::LogCodesLocked(const std::vector<std::vector<uint32_t>>& sets) {
  if (!CanLogLocked() || sets.empty()) return;
  // This must come before LogReadings, which raises the count in the image: following afterwards
  // would count the new codes as already logged and shift their times.
  FollowTripLocked();
  std::vector<uint8_t> codes;
  for (const std::vector<uint32_t>& set : sets) codes.push_back(static_cast<uint8_t>(set.at(0)));
  LogReadings(Image(), codes);
  for (uint8_t code : codes) record_.Add({code}, NextReadingLocked());
}

int64_t Type13Logger::TripClockLocked() { return ClockLocked() + kSeconds1970To2000; }

void Type13Logger::SetTripClockLocked(int64_t seconds) {
  // Base and reference instant change together, since ClockLocked adds the time elapsed since
  // clockSet_ to clockBase_.
  clockBase_ = seconds - kSeconds1970To2000;
  clockSet_ = Steady::now();
}

size_t Type13Logger::CapacityLocked() { return kReadingCapacity; }

void Type13Logger::VanishAtReadOf(size_t address, size_t afterBytes) {
  vanishAddress_.store(address);
  vanishAfter_.store(afterBytes);
  // The flag is set last; set first, it could be used up by a request handled meanwhile with the
  // previous address or byte count.
  vanishArmed_.store(true);
}

// ---- registers and clock ----

void Type13Logger::SetFirmware(uint8_t major, uint8_t minor) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  registers_[kIdentityRegister + 6] = static_cast<uint8_t>((major & 0x0F) << 4 | (minor & 0x0F));
}

void Type13Logger::SetCondition(uint8_t condition) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  // This replaces the whole byte, including the ready bit that SetReady switches on its own.
  registers_[kIdentityRegister + 2] = condition;
}

void Type13Logger::SetReady(bool ready) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  uint8_t& c = registers_[kIdentityRegister + 2];
  c = static_cast<uint8_t>(ready ? (c | kConditionReady) : (c & ~kConditionReady));
}

uint8_t Type13Logger::ControlRegister() const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return registers_[kControlRegister];
}

void Type13Logger::SetClock(int64_t secondsSince2000) {
  Locked([&] {
    clockBase_ = secondsSince2000;
    clockSet_ = Steady::now();
    // Moving the clock forward can make readings due, and they are logged before the call returns.
    CatchUpLocked();
  });
}

int64_t Type13Logger::Clock() const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return ClockLocked();
}

void Type13Logger::SetClockRunning(bool running) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  if (running == !clockStopped_) return;
  // The time shown is fixed before clockStopped_ changes. A clock stopped 5.6 seconds after a base
  // of 100 holds 105 and later runs on from 105, the pause not counted.
  clockBase_ = ClockLocked();
  clockSet_ = Steady::now();
  clockStopped_ = !running;
}

int64_t Type13Logger::ClockLocked() const {
  if (clockStopped_) return clockBase_;
  const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(Steady::now() - clockSet_);
  return clockBase_ + elapsed.count();
}

int Type13Logger::ReadsOf(size_t from, size_t to) const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  int n = 0;
  // Both ranges exclude their end: a read of [8, 16) does not count for [16, 24). Register reads
  // are not recorded in reads_.
  for (const auto& [a, b] : reads_) n += a < to && from < b ? 1 : 0;
  return n;
}

std::vector<std::vector<uint8_t>> Type13Logger::Writes() const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return writes_;
}

void Type13Logger::ClearWrites() {
  std::lock_guard<std::mutex> lock(stateMutex_);
  writes_.clear();
}

// ---- the line ----

SimulatedDevice::Parse Type13Logger::ParseFrame(const uint8_t* data, size_t size) {
  if (data[0] != kLead) return Parse::Skip(1);
  if (size < 2) return Parse::More();
  size_t length;
  if (data[1] == kReadCommand) {
    length = kReadFrame;
  } else if (data[1] >= kReadFrame + 1 && data[1] <= kReadFrame + kMaxData) {
    length = data[1];
  } else {
    return Parse::Skip(1);
  }
  if (size < length) return Parse::More();
  // A frame whose sum does not hold may be noise that happened to start with a lead byte.
  if (Sum8(data, length - 1) != data[length - 1]) return Parse::Skip(1);
  return Parse::Frame(length);
}

std::vector<uint8_t> Type13Logger::HandleFrame(const uint8_t* frame, size_t size) {
  // The pseudo-terminal hands the request over at once; on the line its last byte comes
  // in only after every byte has crossed it.
  if (const uint32_t baud = lineBaud_.load(); baud != 0) {
    // A byte takes ten bits on the line: a 6-byte read at 9600 baud waits 6250 microseconds.
    std::this_thread::sleep_for(std::chrono::microseconds(10'000'000LL * static_cast<int64_t>(size) / baud));
  }
  // Requests that get no answer are counted too, and corruptAt_ refers to this same number.
  const int number = ++requests_;
  const int limit = answerLimit_.load();
  if (limit >= 0 && number > limit) return {};

  std::vector<uint8_t>& memory = Image();
  if (memory.size() < kMemorySize) memory.resize(kMemorySize, 0);
  {
    // The lock is confined to this block because ReadReply and Write take stateMutex_ themselves.
    // Catching up first lets the request see the readings that are due by now.
    std::lock_guard<std::mutex> lock(stateMutex_);
    CatchUpLocked();
    const uint8_t status = memory[kStatusOffset];
    // With both status bits set, a request in seconds 57 to 59 of the logger's minute gets no
    // reply and is counted in minuteDrops_.
    if ((status & (kStatusReprogramming | kStatusLogging)) == (kStatusReprogramming | kStatusLogging) &&
        ClockLocked() % 60 >= 57) {
      ++minuteDrops_;
      return {};
    }
  }

  // The top bit of the high address byte selects the registers: 0x34, 0x81 means register address
  // 0x0134.
  const bool registers = (frame[3] & 0x80) != 0;
  const size_t address = frame[2] | static_cast<size_t>(frame[3] & 0x7F) << 8;
  const size_t n = frame[4];
  std::vector<uint8_t> reply;
  if (frame[1] == kReadCommand) {
    reply = ReadReply(registers, address, n);
    const uint32_t late = ringReadDelayMs_.load();
    if (late != 0 && !registers && address >= kReadingsAddress && !reply.empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(late));
    }
    // Reads that end beyond the armed address match, even those that begin after it. The exchange
    // stands last, so that only a matching read uses up the trigger.
    if (!registers && !reply.empty() && address + n > vanishAddress_.load() &&
        vanishArmed_.exchange(false)) {
      ArmVanishLocked(vanishAfter_.load());
    }
  } else {
    // The count must agree with the frame's length, or Write would copy bytes that are not its
    // data.
    if (n + kReadFrame != size) return {};
    reply = Write(registers, address, frame + 5, n);
    if (!reply.empty() && vanishAtWrite_.exchange(false)) ArmVanishLocked(0);
    // The write has already taken effect when its acknowledgement is delayed, but it joins writes_
    // only afterwards. No stateMutex_ is held during the sleep.
    if (const uint32_t late = writeDelayMs_.load(); late != 0 && !reply.empty())
      std::this_thread::sleep_for(std::chrono::milliseconds(late));
    if (!reply.empty()) {
      std::lock_guard<std::mutex> lock(stateMutex_);
      writes_.emplace_back(frame, frame + size);
    }
  }
  // The last byte is the sum, and flipping bits in it makes the reply fail its check.
  if (!reply.empty() && corruptAt_.load() == number) reply.back() ^= 0x5A;
  return reply;
}

void Type13Logger::RefreshRegistersLocked(uint8_t status) const {
  // The identity block shows the status byte of the configuration.
  registers_[kIdentityRegister + 1] = status;
  const int64_t now = ClockLocked();
  // A clock at 125 seconds shows second 5 and minute 2, the minutes low byte first. Write takes
  // the clock in the same layout and ignores the second byte.
  const uint32_t minutes = static_cast<uint32_t>(now / 60) & kMinuteMask;
  registers_[kClockRegister] = static_cast<uint8_t>(now % 60);
  registers_[kClockRegister + 1] = 0;
  registers_[kClockRegister + 2] = static_cast<uint8_t>(minutes);
  registers_[kClockRegister + 3] = static_cast<uint8_t>(minutes >> 8);
  registers_[kClockRegister + 4] = static_cast<uint8_t>(minutes >> 16);
}

std::vector<uint8_t> Type13Logger::Registers(size_t address, size_t n) const {
  // The image is copied before stateMutex_ is taken, in keeping with the order in Locked.
  const std::vector<uint8_t> memory = Memory();
  std::lock_guard<std::mutex> lock(stateMutex_);
  RefreshRegistersLocked(memory[kStatusOffset]);
  if (address >= kRegisterSize) return {};
  n = std::min(n, kRegisterSize - address);
  return std::vector<uint8_t>(registers_ + address, registers_ + address + n);
}

std::vector<uint8_t> Type13Logger::ReadReply(bool registers, size_t address, size_t n) {
  const size_t space = registers ? kRegisterSize : kMemorySize;
  // A read must stay inside one 8-byte page: address 6 with 2 bytes passes, with 3 it is refused.
  // Eight bytes therefore need an aligned address.
  if (n == 0 || n > kMaxData || address % kReadPage + n > kReadPage || address + n > space) {
    return {};
  }
  // The low four bits hold the reply's total length, n plus lead, this byte and the sum: 8 data
  // bytes give 0x9B.
  std::vector<uint8_t> reply = {kLead, static_cast<uint8_t>(0x90 | (n + 3))};
  if (registers) {
    std::lock_guard<std::mutex> lock(stateMutex_);
    RefreshRegistersLocked(Image()[kStatusOffset]);
    reply.insert(reply.end(), registers_ + address, registers_ + address + n);
  } else {
    const std::vector<uint8_t>& memory = Image();
    reply.insert(reply.end(), memory.begin() + static_cast<std::ptrdiff_t>(address),
                 memory.begin() + static_cast<std::ptrdiff_t>(address + n));
    std::lock_guard<std::mutex> lock(stateMutex_);
    reads_.emplace_back(address, address + n);
  }
  reply.push_back(Sum8(reply.data(), reply.size()));
  return reply;
}

std::vector<uint8_t> Type13Logger::Write(bool registers, size_t address, const uint8_t* data,
                                         size_t n) {
  const size_t space = registers ? kRegisterSize : kMemorySize;
  // The same rule with 16-byte pages: 4 bytes at address 12 pass, 5 are refused.
  if (n == 0 || n > kMaxData || address % kWritePage + n > kWritePage || address + n > space) {
    return {};
  }
  if (registers) {
    std::lock_guard<std::mutex> lock(stateMutex_);
    if (address == kClockRegister && n == kClockBytes) {
      const uint32_t minutes = static_cast<uint32_t>(data[2] | data[3] << 8 | data[4] << 16);
      // Seconds above 59 are reduced, 75 to 15. Nothing is logged here; readings the new time
      // makes due follow when the next request catches up.
      clockBase_ = int64_t{minutes} * 60 + data[0] % 60;
      clockSet_ = Steady::now();
    } else if (address == kControlRegister && n == 1) {
      registers_[kControlRegister] = data[0];
    } else {
      // The rest of the register space is read-only.
      return {};
    }
  } else {
    // HandleFrame has grown a short image to kMemorySize, and the range test above keeps the copy
    // inside it.
    std::memcpy(Image().data() + address, data, n);
  }
  std::vector<uint8_t> reply = {kLead, kWriteAck};
  reply.push_back(Sum8(reply.data(), reply.size()));
  return reply;
}

}  // namespace simdev
