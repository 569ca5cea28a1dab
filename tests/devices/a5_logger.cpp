/*
 * Plays a logger at the far end of a serial line for tests: it answers request frames from a
 * memory image and keeps that image moving as a real trip would. ParseFrame cuts the byte stream
 * into frames with valid sums, and HandleFrame first lets the test-set faults swallow a frame,
 * then brings logging and a due start up to date, and only then answers. Which header byte means
 * what comes from an A5Layout, and where the trip data lies from A5TripFields, which must be set
 * before anything is logged. Clock, layout, start and recorded traffic are guarded by stateMutex_,
 * and methods ending in Locked expect it to be held. Where both are needed, the memory image is
 * entered first and stateMutex_ second.
 */
#include "tests/devices/a5_logger.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace simdev {
namespace {

// Frame lengths count the lead byte, the command byte and the closing sum, so a version request is
// just those three bytes.
constexpr size_t kVersionFrame = 3;
constexpr size_t kReadFrame = 6;
constexpr size_t kClockFrame = 14;
constexpr size_t kMaxRead = 252;
constexpr size_t kReadBoundary = 8192;
// Minutes travel and are stored as three bytes, so minute values are cut to 24 bits before they
// are kept or compared.
constexpr uint32_t kMinuteMask = 0xFFFFFF;

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Counting the year from March puts the leap day at its end. 1970-01-01 becomes year 1969 with
  // era 4, year of era 369 and day 306, so 4 * 146097 + 135080 - 719468 gives 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Holds two decimal digits, so v must stay below 100: 47 becomes 0x47.
uint8_t Bcd(unsigned v) { return static_cast<uint8_t>((v / 10) << 4 | (v % 10)); }

// Reading sets into the reading area from the count of bytes used on, wrapping at its end.
void WriteSets(const A5Layout& l, std::vector<uint8_t>& memory,
               const std::vector<std::vector<uint8_t>>& sets) {
  // The header's own count is the write position, so calls continue where the last one stopped.
  // The caller must supply an image that covers both the header and the whole area.
  size_t used = A5Logger::GetBE(memory, l.usedAddress, 2);
  for (const std::vector<uint8_t>& set : sets) {
    std::vector<uint8_t> bytes = set;
    if (l.channel0Last) std::reverse(bytes.begin(), bytes.end());
    for (uint8_t b : bytes) {
      memory[l.areaStart + used] = b;
      // The count returns to 0 as soon as the last byte of the area is filled, not at the next
      // write. A count of 0 therefore means empty only while the wrapped bit is clear; with the
      // bit set the area is full.
      if (++used == l.areaEnd - l.areaStart) {
        used = 0;
        memory[l.statusAddress] |= A5Logger::kStatusWrapped;
      }
    }
  }
  A5Logger::PutBE(memory, l.usedAddress, 2, static_cast<uint32_t>(used));
}

}  // namespace

// Majors 1 and 9 ignore memorySize and capacity and keep the default sizes; they differ only in
// where the status and the used count lie. For the others capacity is in bytes: 1000 gives an area
// from 96 up to, not including, 1096.
A5Layout A5Type1Layout(uint8_t major, uint8_t minor, uint8_t subCode, size_t memorySize,
                       size_t capacity) {
  A5Layout l;
  l.major = major;
  l.minor = minor;
  l.subCode = subCode;
  if (major == 1 || major == 9) {
    l.statusAddress = major == 9 ? 15 : 12;
    l.usedAddress = major == 9 ? 9 : 7;
    return l;
  }
  // Majors 2 to 4: a 96-byte header, the memory the capacity code names.
  const bool newer = (major == 2 && minor > 3) || (major == 3 && minor > 2);
  l.memorySize = memorySize;
  l.headerBytes = 96;
  l.areaStart = 96;
  l.areaEnd = 96 + capacity;
  l.pagedAddress = false;
  l.writePage = 32;
  // Only minor 0 of majors 2 and 3 is held to 9 bytes a write; HandleFrame leaves a longer write
  // unanswered.
  l.writeMost = major == 4 || minor != 0 ? 16 : 9;
  l.statusAddress = newer ? 14 : 12;
  l.usedAddress = newer ? 8 : 7;
  return l;
}

A5Layout A5Type3Layout(uint8_t minor, uint8_t subCode) {
  A5Layout l;
  l.major = 5;
  l.minor = minor;
  l.subCode = subCode;
  // Minor 0 keeps the default addresses and area, and no delay address is set for it.
  if (minor == 0) return l;
  l.headerBytes = 52;
  l.areaStart = 52;
  // Minor 1 ends its area 8 bytes early, which gives 1988 reading bytes instead of 1996 and so an
  // earlier wrap.
  l.areaEnd = minor == 1 ? 2040 : 2048;
  l.statusAddress = 28;
  l.usedAddress = 23;
  l.delayAddress = 33;
  return l;
}

// areaBytes counts only for majors other than 1, where the memory size is derived from it. Major 1
// ends its area at 2048 whatever is passed, and its header grows with the minor number.
A5Layout A5Type4Layout(uint8_t major, uint8_t minor, size_t areaBytes, uint8_t subCode) {
  A5Layout l;
  l.lead = 0xB3;
  l.major = major;
  l.minor = minor;
  l.subCode = subCode;
  l.clockEchoed = false;
  if (major == 1) {
    l.headerBytes = minor < 2 ? 48 : minor == 2 ? 58 : 60;
    l.areaStart = l.headerBytes;
    l.areaEnd = 2048;
    if (minor != 0) {
      l.statusAddress = 28;
      l.usedAddress = 23;
    }
    if (minor >= 2) l.delayAddress = 33;
    return l;
  }
  l.headerBytes = 96;
  l.areaStart = 96;
  l.areaEnd = 96 + areaBytes;
  // Memory enough for the header and the readings area, in whole kilobytes.
  l.memorySize = (l.areaEnd + 1023) / 1024 * 1024;
  // Rounding up means the image may reach past the area: 2000 area bytes end at 2096 and give 3072
  // bytes of memory.
  l.pagedAddress = false;
  l.writePage = 32;
  l.writeMost = 16;
  l.statusAddress = 44;
  l.usedAddress = 39;
  l.delayAddress = 49;
  return l;
}

A5Logger::A5Logger(unsigned comNumber, A5Layout layout) : SimulatedDevice(comNumber) {
  SetLayout(layout);
  SetBaudRate(kBaudRate);
  lineBaud_.store(kBaudRate);
  clockSet_ = Steady::now();
}

// Changing the layout also wipes the image to zeros and drops any armed start, so header contents
// must be written again afterwards. The lock is released before SetMemory so that stateMutex_ is
// not held while the image is replaced.
void A5Logger::SetLayout(A5Layout layout) {
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    layout_ = layout;
    begin_ = kNoStart;
  }
  SetMemory(std::vector<uint8_t>(layout.memorySize, 0));
}

A5Layout A5Logger::Layout() const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return layout_;
}

// The rate is kept twice: the base class gets it for the line, and lineBaud_ drives the
// transmission time HandleFrame sleeps. A rate of 0 turns that sleep off.
void A5Logger::SetLineRate(uint32_t baud) {
  SetBaudRate(baud);
  lineBaud_.store(baud);
}

// The sum is taken modulo 256, so 0xFF and 0x02 give 0x01. An empty range gives 0.
uint8_t A5Logger::Sum8(const uint8_t* data, size_t size) {
  uint8_t sum = 0;
  for (size_t i = 0; i < size; ++i) sum = static_cast<uint8_t>(sum + data[i]);
  return sum;
}

// The lowest bit is shifted in first and so ends up highest: 0x01 becomes 0x80. Applying it twice
// gives the byte back, which lets one function serve both directions.
uint8_t A5Logger::Reverse(uint8_t byte) {
  uint8_t out = 0;
  for (int i = 0; i < 8; ++i) out = static_cast<uint8_t>(out << 1 | ((byte >> i) & 1));
  return out;
}

// Plain calendar arithmetic from 1 January of baseYear, with no time zone. The result is negative
// for a date before that day.
int64_t A5Logger::SecondsSince(int baseYear, int year, int month, int day, int hour, int minute,
                               int second) {
  const int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
                       DaysFromCivil(baseYear, 1, 1);
  return days * 86400 + hour * 3600 + minute * 60 + second;
}

// Highest byte first: 0x012345 in 3 bytes is stored as 01 23 45. Higher bytes that do not fit in n
// are dropped, and the caller must make sure that at + n lies inside the memory.
void A5Logger::PutBE(std::vector<uint8_t>& memory, size_t at, size_t n, uint32_t value) {
  for (size_t i = 0; i < n; ++i) memory[at + i] = static_cast<uint8_t>(value >> (8 * (n - 1 - i)));
}

uint32_t A5Logger::GetBE(const std::vector<uint8_t>& memory, size_t at, size_t n) {
  uint32_t v = 0;
  for (size_t i = 0; i < n; ++i) v = v << 8 | memory[at + i];
  return v;
}

// Writes 19 bytes at base: three fixed bytes, 15 of body and a sum over the first 18. A shorter
// body is padded with zeros and a longer one is cut, so the segment length never changes.
void A5Logger::PutSegment(std::vector<uint8_t>& memory, size_t base,
                          const std::vector<uint8_t>& body) {
  memory[base] = 0x00;
  memory[base + 1] = 19;
  memory[base + 2] = 1;
  for (size_t i = 0; i < 15; ++i) memory[base + 3 + i] = i < body.size() ? body[i] : 0;
  memory[base + 18] = Sum8(memory.data() + base, 18);
}

std::vector<uint8_t> A5Logger::BlankMemory() const {
  return std::vector<uint8_t>(Layout().memorySize, 0);
}

// Works on an image the test is preparing, not on the device's own. Only the readings, the used
// count and the wrapped bit change; the latest minute in the header and record_ stay as they were.
void A5Logger::LogReadings(std::vector<uint8_t>& memory,
                           const std::vector<std::vector<uint8_t>>& sets) const {
  WriteSets(Layout(), memory, sets);
}

// ---- the version reply's fields ----

void A5Logger::SetClock(uint32_t minutes, uint32_t seconds) {
  Locked([&] {
    // The clock is kept as a base in seconds plus the time run since clockSet_, so both are set
    // together. Readings and a start that the new time has reached are then dealt with at once,
    // without waiting for a frame.
    clockBase_ = int64_t{minutes} * 60 + seconds;
    clockSet_ = Steady::now();
    CatchUpLocked();
    StartDueTripLocked(Image());
  });
}

uint32_t A5Logger::ClockMinutes() const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return static_cast<uint32_t>(ClockLocked() / 60) & kMinuteMask;
}

void A5Logger::SetClockRunning(bool running) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  // Repeating the present state must change nothing, or each call would cut the fraction of a
  // second already run.
  if (running == !clockStopped_) return;
  // The time has to be read while the old state still holds. Stopping then freezes the value
  // reached, and restarting goes on from it without counting the time spent stopped.
  clockBase_ = ClockLocked();
  clockSet_ = Steady::now();
  clockStopped_ = !running;
}

// Whole seconds since the base year of the trip, not since 1970; TripClockLocked adds that base.
// Fractions of a second are cut off.
int64_t A5Logger::ClockLocked() const {
  if (clockStopped_) return clockBase_;
  const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(Steady::now() - clockSet_);
  return clockBase_ + elapsed.count();
}

void A5Logger::LogOn(const A5TripFields& fields, const std::vector<std::vector<uint8_t>>& sets) {
  Locked([&] {
    // The fields go in first because the logging steps below look them up and throw without them.
    fields_ = fields;
    if (Image().size() < layout_.memorySize) Image().resize(layout_.memorySize, 0);
    CatchUpLocked();
    std::vector<std::vector<uint32_t>> codes;
    // The codes are widened from bytes because LogCodesLocked takes 32-bit codes; it narrows them
    // again when it stores them.
    for (const std::vector<uint8_t>& set : sets) codes.emplace_back(set.begin(), set.end());
    LogCodesLocked(codes);
  });
}

// The interval is not a parameter: it is read from the header, so it must be in memory before the
// call. startMinutes is written both to the header and to start_, which is what the version reply
// reports.
void A5Logger::NewTrip(const A5TripFields& fields, uint32_t startMinutes, uint16_t trip) {
  Locked([&] {
    std::vector<uint8_t>& memory = Image();
    if (memory.size() < layout_.memorySize) memory.resize(layout_.memorySize, 0);
    // What the old trip's clock has reached is logged before the restart.
    CatchUpLocked();
    fields_ = fields;
    // Count and wrapped bit have to be cleared together. With either left over, NextMinuteLocked
    // would take the trip as already having readings and put the first one an interval after the
    // start.
    PutBE(memory, layout_.usedAddress, 2, 0);
    memory[layout_.statusAddress] &= static_cast<uint8_t>(~kStatusWrapped);
    PutBE(memory, fields.start, 3, startMinutes & kMinuteMask);
    PutBE(memory, fields.latest, 3, startMinutes & kMinuteMask);
    PutBE(memory, fields.trip, 2, trip);
    start_ = startMinutes & kMinuteMask;
    record_.Begin(BaseSecondsLocked() + int64_t{start_} * 60, int64_t{memory[fields.interval]} * 60);
    // A start that lies in the past already has readings due, and they are logged before the call
    // returns.
    CatchUpLocked();
  });
}

void A5Logger::SetTripFields(const A5TripFields& fields) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  fields_ = fields;
}

// ---- logging on its own ----

void A5Logger::Locked(const std::function<void()>& f) {
  // Fixes the lock order: image first, then stateMutex_. The mutex is not recursive, so f must not
  // call methods that take it themselves, such as Layout or SetStart.
  WithImage([&](std::vector<uint8_t>&) {
    std::lock_guard<std::mutex> lock(stateMutex_);
    f();
  });
}

const A5TripFields& A5Logger::FieldsLocked() const {
  if (!fields_) throw std::logic_error("A5Logger: where the header keeps the trip is not known");
  return *fields_;
}

// The header counts minutes from 1 January of a year given as an offset from 1990: offset 10 means
// 2000, or 946684800 seconds. With no year byte, or one outside the memory, 1990 itself is the
// base.
int64_t A5Logger::BaseSecondsLocked() {
  const std::vector<uint8_t>& memory = Image();
  const int at = FieldsLocked().yearOffset;
  const int offset = at >= 0 && static_cast<size_t>(at) < memory.size() ? memory[static_cast<size_t>(at)] : 0;
  return SecondsSince(1970, 1990 + offset, 1, 1);
}

uint32_t A5Logger::NextMinuteLocked() {
  const std::vector<uint8_t>& memory = Image();
  const A5TripFields& f = FieldsLocked();
  const bool none =
      GetBE(memory, layout_.usedAddress, 2) == 0 && (memory[layout_.statusAddress] & kStatusWrapped) == 0;
  // The first reading of a trip is taken at its start, every further one an interval on.
  return none ? GetBE(memory, f.start, 3) : GetBE(memory, f.latest, 3) + memory[f.interval];
}

bool A5Logger::CanLogLocked() {
  // Without the trip fields the logger cannot log at all: the test hears of it.
  FieldsLocked();
  // An image shorter than the layout would put header or area accesses out of bounds, so nothing
  // is logged on it.
  return Image().size() >= layout_.memorySize;
}

// Hands record_ the trip as the header has it now, since a test or a write frame may have changed
// the bytes. After a wrap the used count is only a position, so the number of sets comes from the
// whole area: 1996 bytes and 2 channels make 998.
void A5Logger::FollowTripLocked() {
  const std::vector<uint8_t>& memory = Image();
  const A5TripFields& f = FieldsLocked();
  const size_t used = GetBE(memory, layout_.usedAddress, 2);
  const bool wrapped = (memory[layout_.statusAddress] & kStatusWrapped) != 0;
  record_.Follow(BaseSecondsLocked() + int64_t{GetBE(memory, f.start, 3)} * 60,
                 int64_t{memory[f.interval]} * 60,
                 (wrapped ? layout_.areaEnd - layout_.areaStart : used) / ChannelsLocked());
}

int64_t A5Logger::NextReadingLocked() { return BaseSecondsLocked() + int64_t{NextMinuteLocked()} * 60; }

// At least 1, because the result is used as a divisor.
size_t A5Logger::ChannelsLocked() { return std::max<size_t>(1, layout_.channels); }

uint32_t A5Logger::LargestCodeLocked() { return 0xFF; }

// Stores the sets in the image and enters the same bytes in record_ with absolute times. Codes are
// cut to one byte, in line with LargestCodeLocked.
void A5Logger::LogCodesLocked(const std::vector<std::vector<uint32_t>>& sets) {
  // Without this, sets.size() - 1 below would wrap round and spoil the latest minute.
  if (sets.empty()) return;
  std::vector<uint8_t>& memory = Image();
  const A5TripFields& f = FieldsLocked();
  FollowTripLocked();
  const uint32_t interval = memory[f.interval];
  // Must be read before WriteSets, which changes the used count that tells a first reading from a
  // later one.
  const uint32_t first = NextMinuteLocked();
  std::vector<std::vector<uint8_t>> bytes;
  for (const std::vector<uint32_t>& set : sets) {
    bytes.emplace_back();
    for (uint32_t code : set) bytes.back().push_back(static_cast<uint8_t>(code));
  }
  WriteSets(layout_, memory, bytes);
  // The header keeps the minute of the last set: three sets from minute 1000 at interval 5 leave
  // 1010.
  PutBE(memory, f.latest, 3, (first + interval * static_cast<uint32_t>(sets.size() - 1)) & kMinuteMask);
  const int64_t base = BaseSecondsLocked();
  for (size_t k = 0; k < bytes.size(); ++k) {
    record_.Add(std::vector<uint32_t>(bytes[k].begin(), bytes[k].end()),
                base + (int64_t{first} + int64_t{interval} * static_cast<int64_t>(k)) * 60);
  }
}

int64_t A5Logger::TripClockLocked() { return BaseSecondsLocked() + ClockLocked(); }

// Takes seconds since 1970 and stores them relative to the trip's base year. A start that falls
// due at the new time takes effect here, but no reading is logged.
void A5Logger::SetTripClockLocked(int64_t seconds) {
  clockBase_ = seconds - BaseSecondsLocked();
  clockSet_ = Steady::now();
  StartDueTripLocked(Image());
}

size_t A5Logger::CapacityLocked() { return (layout_.areaEnd - layout_.areaStart) / ChannelsLocked(); }

// Works once, at the first read whose end lies past address. The armed flag is raised last, so the
// read that takes it down finds afterBytes already stored.
void A5Logger::VanishAtReadOf(size_t address, size_t afterBytes) {
  vanishAddress_.store(address);
  vanishAfter_.store(afterBytes);
  vanishArmed_.store(true);
}

void A5Logger::SetStart(uint32_t minutes) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  start_ = minutes & kMinuteMask;
}

uint32_t A5Logger::StartMinutes() const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return start_;
}

void A5Logger::SetReady(bool ready) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  ready_ = ready;
}

void A5Logger::SetSecondFlag(bool on) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  secondFlag_ = on;
}

void A5Logger::SetRawNow(uint8_t channel0, uint8_t channel1) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  raw_[0] = channel0;
  raw_[1] = channel1;
}

void A5Logger::SetCounter(uint16_t count) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  // Kept to four decimal digits, as the register reply has room for two BCD bytes: 12345 becomes
  // 2345.
  counter_ = static_cast<uint16_t>(count % 10000);
}

uint32_t A5Logger::BeginMinutes() const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return begin_;
}

// Works out the start from the status already in memory, for tests that prepare the image directly
// and send no clock frame. Memory() is called before the lock, in the order Locked uses.
void A5Logger::ArmStart() {
  const std::vector<uint8_t> memory = Memory();
  std::lock_guard<std::mutex> lock(stateMutex_);
  begin_ = ArmedBeginLocked(memory);
}

uint32_t A5Logger::StartDelay() const {
  const std::vector<uint8_t> memory = Memory();
  std::lock_guard<std::mutex> lock(stateMutex_);
  return DelayLocked(memory);
}

uint32_t A5Logger::DelayLocked(const std::vector<uint8_t>& memory) const {
  const int at = layout_.delayAddress;
  // A negative address stands for a layout without a delay byte and counts as no delay.
  return at >= 0 && static_cast<size_t>(at) < memory.size() ? memory[static_cast<size_t>(at)] : 0;
}

void A5Logger::StartDueTripLocked(std::vector<uint8_t>& memory) {
  if (begin_ == kNoStart || layout_.statusAddress >= memory.size()) return;
  uint8_t& status = memory[layout_.statusAddress];
  // The logging bit makes this a one-time step: once it is set, later calls leave the trip number
  // alone.
  if ((status & kStatusStartSet) == 0 || (status & kStatusLogging) != 0) return;
  if ((static_cast<uint32_t>(ClockLocked() / 60) & kMinuteMask) < begin_) return;
  status |= kStatusLogging;
  // Unlike the logging methods this tolerates unknown trip fields; the trip then starts without
  // its number being raised. The two-byte number goes from 65535 to 0.
  if (fields_ && fields_->trip + 2 <= memory.size()) {
    PutBE(memory, fields_->trip, 2, GetBE(memory, fields_->trip, 2) + 1);
  }
}

uint32_t A5Logger::ArmedBeginLocked(const std::vector<uint8_t>& memory) const {
  const uint8_t status = layout_.statusAddress < memory.size() ? memory[layout_.statusAddress] : 0;
  if ((status & kStatusStartSet) == 0) return kNoStart;
  // With the no-start-time bit clear, the programmed start counts. Otherwise the trip begins at
  // the next full minute plus the delay: a clock at 125 seconds is in minute 2, and a delay of 10
  // gives minute 13.
  if ((status & kStatusNoStartTime) == 0) return start_;
  return (static_cast<uint32_t>(ClockLocked() / 60) + 1 + DelayLocked(memory)) & kMinuteMask;
}

std::vector<std::vector<uint8_t>> A5Logger::Writes() const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return writes_;
}

void A5Logger::ClearWrites() {
  std::lock_guard<std::mutex> lock(stateMutex_);
  writes_.clear();
}

// Counts answered reads that share at least one byte with the range from up to, not including, to.
// A read of 0 to 32 does not count for a range that starts at 32.
int A5Logger::ReadsOf(size_t from, size_t to) const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  int n = 0;
  for (const auto& [a, b] : reads_) n += a < to && from < b ? 1 : 0;
  return n;
}

std::vector<uint8_t> A5Logger::VersionPayload() const {
  const std::vector<uint8_t> memory = Memory();
  std::lock_guard<std::mutex> lock(stateMutex_);
  return VersionPayloadLocked(memory);
}

std::vector<uint8_t> A5Logger::VersionPayloadLocked(const std::vector<uint8_t>& memory) const {
  const int64_t now = ClockLocked();
  const uint32_t minutes = static_cast<uint32_t>(now / 60) & kMinuteMask;
  const uint8_t status = layout_.statusAddress < memory.size() ? memory[layout_.statusAddress] : 0;
  // Twelve bytes, multi-byte values highest byte first. Two of them pack several values: major 5
  // and minor 1 give 0x51, and sub code 3 with only the ready flag gives 0x32.
  return {static_cast<uint8_t>(now % 60),
          static_cast<uint8_t>(minutes >> 16),
          static_cast<uint8_t>(minutes >> 8),
          static_cast<uint8_t>(minutes),
          static_cast<uint8_t>(start_ >> 16),
          static_cast<uint8_t>(start_ >> 8),
          static_cast<uint8_t>(start_),
          status,
          static_cast<uint8_t>(layout_.major << 4 | (layout_.minor & 0x0F)),
          static_cast<uint8_t>(layout_.subCode << 4 | (ready_ ? 0x02 : 0) | (secondFlag_ ? 0x01 : 0)),
          raw_[0],
          raw_[1]};
}

// ---- the line ----

bool A5Logger::BusyNow() {
  // busyUntil_ holds raw ticks of the steady clock so that it fits an atomic. Frames dropped here
  // are counted apart and do not use up the answer limit.
  if (Steady::now().time_since_epoch().count() >= busyUntil_.load()) return false;
  ++framesWhileBusy_;
  return true;
}

void A5Logger::BusyAfterRestart() {
  const uint32_t ms = restartBusyMs_.load();
  if (ms == 0) return;
  busyUntil_.store((Steady::now() + std::chrono::milliseconds(ms)).time_since_epoch().count());
}

bool A5Logger::AddressOf(const uint8_t* bytes, size_t& address) const {
  if (layout_.pagedAddress) {
    // A paged address carries its top three bits in bits 1 to 3 of the first byte and reaches 2048
    // bytes: A6 20 means 0x320. Any other pattern in the remaining bits is refused.
    if ((bytes[0] & 0xF1) != 0xA0) return false;
    address = static_cast<size_t>((bytes[0] >> 1) & 0x07) << 8 | bytes[1];
  } else {
    address = static_cast<size_t>(bytes[0]) << 8 | bytes[1];
  }
  return true;
}

SimulatedDevice::Parse A5Logger::ParseFrame(const uint8_t* data, size_t size) {
  const uint8_t lead = Layout().lead;
  // Skipping a single byte at a time lets the parser find the next real lead byte after noise.
  // data must hold at least one byte.
  if (data[0] != lead) return Parse::Skip(1);
  if (size < 2) return Parse::More();
  size_t length = 0;
  switch (data[1]) {
    case kVersion: length = kVersionFrame; break;
    case kRead:
    case kRegister: length = kReadFrame; break;
    case kClock: length = kClockFrame; break;
    case kWrite:
      if (size < 3) return Parse::More();
      // The count covers the two address bytes, so less than 3 would be a write without data.
      // HandleFrame relies on this when it subtracts 2. A count of 18 means 16 data bytes in a
      // 22-byte frame.
      if (data[2] < 3) return Parse::Skip(1);
      length = static_cast<size_t>(data[2]) + 4;
      break;
    case kCommand:
      if (size < 4) return Parse::More();
      length = static_cast<size_t>(data[3]) + 6;
      break;
    default: return Parse::Skip(1);
  }
  if (size < length) return Parse::More();
  uint8_t sum = data[length - 1];
  // Read requests carry their sum with the bits reversed; it is turned back before the comparison.
  if (data[1] == kRead) sum = Reverse(sum);
  // A frame whose sum does not hold may be noise that happened to start with a lead byte.
  if (Sum8(data, length - 1) != sum) return Parse::Skip(1);
  return Parse::Frame(length);
}

// An empty result means the device stays silent, which is how lost, busy and refused frames all
// look to the host. The fault checks run before the lock and before any state changes, so a
// swallowed frame leaves memory and clock untouched.
std::vector<uint8_t> A5Logger::HandleFrame(const uint8_t* frame, size_t size) {
  // The pseudo-terminal hands the request over at once; on the line its last byte comes in
  // only after every byte has crossed it.
  if (const uint32_t baud = lineBaud_.load(); baud != 0) {
    // Ten bit times a byte: 6 bytes at 9600 baud take 6250 microseconds. The sleep comes before
    // stateMutex_ is taken, so tests can still query the device meanwhile.
    std::this_thread::sleep_for(std::chrono::microseconds(10'000'000LL * static_cast<int64_t>(size) / baud));
  }
  // The exchange lowers the count only if nobody changed it in between, so a value newly set by
  // the test is not overwritten.
  if (int lost = lostFrames_.load(); lost > 0 && lostFrames_.compare_exchange_strong(lost, lost - 1)) {
    return {};
  }
  if (BusyNow()) return {};
  const int number = ++requests_;
  const int limit = answerLimit_.load();
  if (limit >= 0 && number > limit) return {};
  const int writeLimit = writeLimit_.load();
  if (writeLimit >= 0) {
    const bool writing = frame[1] == kWrite || frame[1] == kClock || frame[1] == kCommand;
    // Checked before counting, so with a limit of 2 the second write is still handled. After it
    // everything is met with silence, reads included, and a limit of 0 is silent from the start.
    if (writesSeen_.load() >= writeLimit) return {};
    if (writing) ++writesSeen_;
  }

  std::lock_guard<std::mutex> lock(stateMutex_);
  std::vector<uint8_t>& memory = Image();
  if (memory.size() < layout_.memorySize) memory.resize(layout_.memorySize, 0);
  // Comes before the switch so that the reply shows the readings, status and trip number as of
  // now.
  CatchUpLocked();
  StartDueTripLocked(memory);
  const uint8_t lead = layout_.lead;
  std::vector<uint8_t> reply;
  switch (frame[1]) {
    case kVersion: {
      reply = {lead, kVersion};
      const std::vector<uint8_t> payload = VersionPayloadLocked(memory);
      reply.insert(reply.end(), payload.begin(), payload.end());
      break;
    }
    case kRead: {
      size_t address = 0;
      if (frame[2] < 3 || !AddressOf(frame + 3, address)) return {};
      const size_t n = frame[2] - 2u;
      // A read may not cross a multiple of 8192: 4 bytes at 8190 are refused, not split.
      if (n > kMaxRead || address % kReadBoundary + n > kReadBoundary ||
          address + n > layout_.memorySize) {
        return {};
      }
      // The reply repeats the request's first five bytes, then sends the data bit-reversed. The
      // sum added at the end covers the bytes as sent and is not itself reversed.
      reply.assign(frame, frame + 5);
      for (size_t i = 0; i < n; ++i) reply.push_back(Reverse(memory[address + i]));
      reads_.emplace_back(address, address + n);
      if (address + n > vanishAddress_.load() && vanishArmed_.exchange(false)) {
        ArmVanishLocked(vanishAfter_.load());
      }
      break;
    }
    case kRegister: {
      size_t address = 0;
      if (frame[2] != 5 || layout_.pagedAddress) return {};
      address = static_cast<size_t>(frame[3]) << 8 | frame[4];
      if (address != kCounterRegister) return {};
      reply.assign(frame, frame + 5);
      // Low digit pair first: a count of 1234 goes out as 34 12.
      reply.push_back(Bcd(counter_ % 100));
      reply.push_back(Bcd(counter_ / 100));
      break;
    }
    case kWrite: {
      size_t address = 0;
      const size_t n = frame[2] - 2u;
      // A write has to stay within one page: with 32-byte pages, 4 bytes at address 28 fit and 5
      // are refused without touching memory.
      if (!AddressOf(frame + 3, address) || n == 0 || n > layout_.writeMost ||
          address % layout_.writePage + n > layout_.writePage || address + n > layout_.memorySize) {
        return {};
      }
      std::memcpy(memory.data() + address, frame + 5, n);
      writes_.emplace_back(frame, frame + size);
      // The whole frame goes back, its sum included, so this must return before the common step
      // that adds a sum.
      return std::vector<uint8_t>(frame, frame + size);
    }
    case kClock: {
      // Byte 2 holds the seconds and bytes 3 to 5 the minutes: 30 and 100 set the clock to 6030
      // seconds.
      clockBase_ = int64_t{GetBE(std::vector<uint8_t>(frame + 3, frame + 6), 0, 3)} * 60 + frame[2] % 60;
      clockSet_ = Steady::now();
      // The clock runs from the time set, as a logger's does, whatever stood still before.
      clockStopped_ = false;
      start_ = static_cast<uint32_t>(frame[6]) << 16 | frame[7] << 8 | frame[8];
      uint8_t& status = memory[layout_.statusAddress];
      if ((frame[9] & kStatusStartSet) != 0) {
        // Armed for a start: the old trip is over. The new one holds no reading until its
        // start, has not wrapped and is not logging yet.
        status &= static_cast<uint8_t>(~(kStatusWrapped | kStatusLogging));
        PutBE(memory, layout_.usedAddress, 2, 0);
      }
      // The bits in 0x88 stay as memory has them and the other six come from the frame: old 0x80
      // and a frame byte of 0xFF give 0xF7.
      status = static_cast<uint8_t>((status & 0x88) | (frame[9] & 0x77));
      // Has to follow the clock, start_ and the status byte, since the start is worked out from
      // all three.
      begin_ = ArmedBeginLocked(memory);
      writes_.emplace_back(frame, frame + size);
      if (!layout_.clockEchoed) {
        reply = {lead, kClock};
        break;
      }
      return std::vector<uint8_t>(frame, frame + size);
    }
    case kCommand:
      writes_.emplace_back(frame, frame + size);
      if (frame[2] == kRestartCode) {
        // A start without a set time is counted again from the minute of the restart. The restart
        // itself is still answered; only the frames after it meet the busy time.
        begin_ = ArmedBeginLocked(memory);
        BusyAfterRestart();
      }
      if (const uint32_t ms = commandDelay_.load(); ms != 0) ArmDelayLocked(ms);
      reply = {lead, kCommand};
      break;
    default: return {};
  }
  // Replies built in the switch get their sum here; echoed frames have already returned with their
  // own.
  reply.push_back(Sum8(reply.data(), reply.size()));
  return reply;
}

}  // namespace simdev
