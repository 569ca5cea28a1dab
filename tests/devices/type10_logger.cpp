/*
 * Simulates a logger with a memory image, a ring of 16-bit samples, a settable clock and a start
 * that can be immediate or pending. ParseFrame checks a frame, and HandleFrame applies the line
 * delay and the loss limits, brings the trip up to date and then dispatches on the command byte.
 * The trip's position lives in the image (start time, newest time, next index) and in wrapped_, so
 * every logging step first reads it from there and makes the record follow. Methods ending in
 * Locked expect stateMutex_ to be held already.
 */
#include "tests/devices/type10_logger.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace simdev {
namespace {

constexpr uint8_t kIdentify = 0xA0;
constexpr uint8_t kRead = 0xE8;
constexpr uint8_t kWrite = 0xE4;
constexpr uint8_t kRecords = 0xD0;
constexpr uint8_t kSetRecords = 0xD8;
constexpr uint8_t kRestart = 0xEE;
// Lead, address, command, two length bytes; two check bytes at the end.
constexpr size_t kFrameOverhead = 7;
constexpr size_t kLongestFrame = 4096;

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day at the end of a year; January 2024
  // belongs to 2023 here.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // (153 * k + 2) / 5 is the number of days before month k of a year that starts in March: April,
  // k = 1, gives 31.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The civil date of a day count from 1970-01-01.
void CivilFromDays(int64_t z, int& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // The correction terms take the leap days out before dividing by 365, so the last day of a leap
  // cycle does not spill into the next year.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  // January and February close the March-based year, so their civil year is one higher.
  y = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (m <= 2));
}

uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t Be32(const uint8_t* p) { return static_cast<uint32_t>(Be16(p)) << 16 | Be16(p + 2); }

// Seconds from 1970-01-01 to 2000-01-01, where the logger's times count from.
constexpr int64_t kSeconds1970To2000 = 946684800;

// The interval configuration bytes 18 (unit: 1 seconds, 2 minutes, 3 hours) and 19 (count)
// give, in seconds.
int64_t IntervalOf(const std::vector<uint8_t>& m) {
  // Any unit other than 2 or 3 counts as seconds. Unit 2 with count 5 gives 300; a count of 0
  // gives no interval, for which ReadingsDue returns 0.
  const int64_t unit = m[18] == 3 ? 3600 : m[18] == 2 ? 60 : 1;
  return unit * m[19];
}

// The record data lengths the logger answers with, by tag.
size_t RecordLength(uint8_t tag, bool after10) {
  switch (tag) {
    case 0x20:
    case 0x23: return 7;
    case 0x21: return after10 ? 4 : 7;
    case 0x22:
    case 0x24:
    case 0x81: return 1;
    case 0x50:
    case 0x70: return 4;
    case 0x80:
    case 0x84:
    case 0x88: return 2;
    // An unknown tag has length 0: ReadRecords answers it with an empty record, and WriteRecords
    // accepts it only when it carries no data.
    default: return 0;
  }
}

}  // namespace

Type10Logger::Type10Logger(unsigned comNumber) : SimulatedDevice(comNumber) {
  SetMemory(MakeMemory(Type10Config{}));
  SetBaudRate(kBaudRate);
  lineBaud_.store(kBaudRate);
  clockSet_ = Steady::now();
  clockBaseMs_ = SecondsSince2000(2024, 6, 1, 12, 0, 0) * 1000;
}

void Type10Logger::SetLineRate(uint32_t baud) {
  // The rate goes both to the base class and to lineBaud_, from which HandleFrame works out its
  // delay; a rate of 0 there means no delay.
  SetBaudRate(baud);
  lineBaud_.store(baud);
}

std::array<uint8_t, 2> Type10Logger::CheckBytes(const uint8_t* data, size_t size) {
  unsigned a = 0;
  unsigned b = 0;
  for (size_t i = 0; i < size; ++i) {
    a = (a + data[i]) % 255;
    b = (b + a) % 255;
  }
  // The check bytes bring both running sums back to 0 modulo 255 when they are summed along with
  // the data. For the single byte 1, a and b are 1, so c0 is 253 and c1 is 1. Neither check byte
  // can be 0, as both lie between 1 and 255.
  const unsigned c0 = 255 - (a + b) % 255;
  const unsigned c1 = 255 - (a + c0) % 255;
  return {static_cast<uint8_t>(c0), static_cast<uint8_t>(c1)};
}

int64_t Type10Logger::SecondsSince2000(int year, int month, int day, int hour, int minute,
                                       int second) {
  const int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
                       DaysFromCivil(2000, 1, 1);
  return days * 86400 + hour * 3600 + minute * 60 + second;
}

uint32_t Type10Logger::Packed(int year, int month, int day, int hour, int minute, int second) {
  // Fields run from the year in the top 6 bits down to the seconds in the lowest 6, so packed
  // times compare in time order. 2024-06-01 12:00:00 becomes 0x6182C000. Six bits of year reach
  // from 2000 to 2063.
  return static_cast<uint32_t>(year - 2000) << 26 | static_cast<uint32_t>(month) << 22 |
         static_cast<uint32_t>(day) << 17 | static_cast<uint32_t>(hour) << 12 |
         static_cast<uint32_t>(minute) << 6 | static_cast<uint32_t>(second);
}

uint16_t Type10Logger::Get16(const std::vector<uint8_t>& m, size_t at) { return Be16(&m[at]); }

void Type10Logger::Put16(std::vector<uint8_t>& m, size_t at, uint16_t v) {
  m[at] = static_cast<uint8_t>(v >> 8);
  m[at + 1] = static_cast<uint8_t>(v);
}

void Type10Logger::Put32(std::vector<uint8_t>& m, size_t at, uint32_t v) {
  Put16(m, at, static_cast<uint16_t>(v >> 16));
  Put16(m, at + 2, static_cast<uint16_t>(v));
}

std::vector<uint8_t> Type10Logger::MakeMemory(const Type10Config& c) {
  // The image is never smaller than the configuration, so the fixed offsets below exist even when
  // a smaller memory is asked for.
  std::vector<uint8_t> m(std::max(c.memoryBytes, kConfigSize), 0);
  std::memcpy(&m[8], c.serial, 4);
  m[17] = c.enable;
  m[18] = c.intervalUnit;
  m[19] = c.intervalCount;
  Put16(m, kCapacityOffset, c.capacity);
  Put16(m, kToLogOffset, c.samplesToLog);
  m[kShiftOffset] = c.shift;
  Put16(m, kNextOffset, c.nextIndex);
  Put32(m, kNewestOffset, c.newestTime);
  m[kRunOffset] = c.runControl;
  Put32(m, kStartOffset, c.startTime);
  for (size_t i = 0; i < 3; ++i) {
    m[48 + i] = c.sensor[i];
    // Each channel has a block of 14 bytes: the calibration addresses go to 68, 82 and 96, the
    // 0xFFFF words to 62, 76 and 90.
    Put16(m, 68 + 14 * i, c.calibrationAddress[i]);
    Put16(m, 62 + 14 * i, 0xFFFF);
  }
  m[kDisplayOffset] = c.display;
  m[kLevelsOffset] = c.levels;
  m[kFittedOffset] = c.fitted;
  std::memcpy(&m[kPasswordOffset], c.password.data(), std::min<size_t>(c.password.size(), 8));
  std::memcpy(&m[kDescriptionOffset], c.description.data(),
              std::min<size_t>(c.description.size(), 24));
  m[208] = c.resolution;
  return m;
}

bool Type10Logger::LogWords(std::vector<uint8_t>& m, const std::vector<uint16_t>& words) {
  // Capacity and next index count words, not bytes or sets. With capacity 4 and next 3, two words
  // go to slots 3 and 0, next is stored as 1 and the result is true. The result tells only whether
  // this call wrapped; the caller keeps the lasting state.
  const uint32_t capacity = Get16(m, kCapacityOffset);
  uint32_t next = Get16(m, kNextOffset);
  bool wrapped = false;
  for (uint16_t w : words) {
    if (capacity == 0) break;
    Put16(m, kRingAddress + 2 * next, w);
    if (++next >= capacity) {
      next = 0;
      wrapped = true;
    }
  }
  Put16(m, kNextOffset, static_cast<uint16_t>(next));
  return wrapped;
}

uint32_t Type10Logger::PackedOf(int64_t secondsSince2000) {
  const int64_t s = secondsSince2000 + DaysFromCivil(2000, 1, 1) * 86400;
  int64_t days = s / 86400;
  int64_t rest = s % 86400;
  // Division truncates toward zero, so a time before 1970 needs a borrow: -1 becomes day -1 with
  // 86399 seconds left.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  int y = 0;
  unsigned m = 0;
  unsigned d = 0;
  CivilFromDays(days, y, m, d);
  return Packed(y, static_cast<int>(m), static_cast<int>(d), static_cast<int>(rest / 3600),
                static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
}

int64_t Type10Logger::SecondsOfPacked(uint32_t p) {
  return SecondsSince2000(2000 + static_cast<int>(p >> 26), static_cast<int>(p >> 22 & 0x0F),
                          static_cast<int>(p >> 17 & 0x1F), static_cast<int>(p >> 12 & 0x1F),
                          static_cast<int>(p >> 6 & 0x3F), static_cast<int>(p & 0x3F));
}

void Type10Logger::LogOn(const std::vector<std::vector<uint16_t>>& samples) {
  Locked([&] {
    // Readings the clock has already reached go in first, so that the given samples follow them in
    // time. The clock is not moved here, unlike in LogMore, so the newest reading may end up ahead
    // of it; the clock then logs nothing until it reaches the reading after that.
    CatchUpLocked();
    std::vector<std::vector<uint32_t>> sets;
    for (const std::vector<uint16_t>& sample : samples) sets.emplace_back(sample.begin(), sample.end());
    LogCodesLocked(sets);
  });
}

void Type10Logger::NewTrip(int64_t startSecondsSince2000) {
  Locked([&] {
    // What the old trip's clock has reached is logged before the restart.
    CatchUpLocked();
    NewTripLocked(startSecondsSince2000);
    // With logging on, this takes the new trip's first reading at once if the clock already stands
    // at or past the start.
    CatchUpLocked();
  });
}

void Type10Logger::NewTripLocked(int64_t startSecondsSince2000) {
  std::vector<uint8_t>& m = Image();
  // The old samples stay in the ring; resetting the index and the wrapped flag is what makes it
  // count as empty. The record begins with the same start and interval that FollowTripLocked reads
  // back from the image, as otherwise its next call would begin the record again.
  Put16(m, kNextOffset, 0);
  Put32(m, kStartOffset, PackedOf(startSecondsSince2000));
  Put32(m, kNewestOffset, PackedOf(startSecondsSince2000));
  wrapped_ = false;
  record_.Begin(startSecondsSince2000 + kSeconds1970To2000, IntervalOf(m));
}

void Type10Logger::RestartLocked() {
  ++restarts_;
  const std::vector<uint8_t>& m = Image();
  const uint8_t run = m.size() > kRunOffset ? m[kRunOffset] : 0;
  const uint8_t delay = m.size() > 20 ? m[20] : 0;
  // Bit 0x20 asks for a pending start. With bit 0x40 the start lies byte 20's minutes ahead, and a
  // delay of 0 means run at once; without it the start is at startAt_. Run control 0x60 with delay
  // 5 starts 300000 ms from now. If no start time is set, startsAtMs_ is -1 and the logger waits
  // on. A restart that does not wait goes on with the trip in the image.
  waiting_ = (run & 0x20) != 0 && ((run & 0x40) == 0 || delay != 0);
  running_ = !waiting_;
  if (!waiting_) return;
  startsAtMs_ = (run & 0x40) != 0 ? ClockMsLocked() + int64_t{delay} * 60000
                                  : (startAt_ >= 0 ? startAt_ * 1000 : -1);
}

void Type10Logger::StartDueLocked() {
  if (!waiting_ || startsAtMs_ < 0 || ClockMsLocked() < startsAtMs_) return;
  waiting_ = false;
  running_ = true;
  // The trip starts at the time that was due, not at the time this was noticed, so a late request
  // does not shift the reading times.
  NewTripLocked(startsAtMs_ / 1000);
}

// ---- logging on its own ----

void Type10Logger::Locked(const std::function<void()>& f) {
  // The image is taken first and stateMutex_ second; keep that order. The mutex is not recursive,
  // so f must not call a method that locks it again.
  WithImage([&](std::vector<uint8_t>&) {
    std::lock_guard<std::mutex> lock(stateMutex_);
    f();
  });
}

bool Type10Logger::CanLogLocked() {
  // A start that has come due takes effect first, since it decides whether the logger is running
  // and which trip it logs.
  StartDueLocked();
  return running_ && Image().size() >= kConfigSize;
}

void Type10Logger::FollowTripLocked() {
  const std::vector<uint8_t>& m = Image();
  // After a wrap the whole ring is filled, before it only the words below the next index. With two
  // channels and next index 10, the memory holds 5 earlier sets.
  const size_t words = wrapped_ ? Get16(m, kCapacityOffset) : Get16(m, kNextOffset);
  record_.Follow(SecondsOfPacked(Be32(&m[kStartOffset])) + kSeconds1970To2000, IntervalOf(m),
                 words / ChannelsLocked());
}

// Index 0 alone does not mean an empty trip: a ring that has just wrapped stands there too, hence
// the check of wrapped_.
int64_t Type10Logger::NextReadingLocked() {
  const std::vector<uint8_t>& m = Image();
  // The first reading of a trip is taken at its start, every further one an interval on.
  const bool none = Get16(m, kNextOffset) == 0 && !wrapped_;
  return kSeconds1970To2000 + (none ? SecondsOfPacked(Be32(&m[kStartOffset]))
                                    : SecondsOfPacked(Be32(&m[kNewestOffset])) + IntervalOf(m));
}

size_t Type10Logger::ChannelsLocked() {
  // Enable bits: channel 0 bits 0 and 2, channel 1 bit 1, channel 2 bit 3; channel 0 counts
  // as enabled when none is.
  const uint8_t e = Image()[17];
  // Bits 0 and 2 together are still one channel, so 0x05 gives 1 and 0x0B gives 3. The result is
  // at least 1 because callers divide by it.
  const size_t n = ((e & 0x05) != 0 ? 1 : 0) + ((e & 0x02) != 0 ? 1 : 0) + ((e & 0x08) != 0 ? 1 : 0);
  return n == 0 ? 1 : n;
}

// Byte 208 selects the code width: 1 means 12 bits, anything else 10.
uint32_t Type10Logger::LargestCodeLocked() { return Image()[208] == 1 ? 0x0FFF : 0x03FF; }

void Type10Logger::LogCodesLocked(const std::vector<std::vector<uint32_t>>& sets) {
  // Without this, the newest time below would be set one interval before the next reading.
  if (sets.empty()) return;
  std::vector<uint8_t>& m = Image();
  FollowTripLocked();
  const int64_t interval = IntervalOf(m);
  // The first time must be worked out before LogWords moves the index and the newest time is
  // replaced, as it depends on both. With the newest reading at 12:00 and an interval of 300 s,
  // three sets get 12:05, 12:10 and 12:15.
  const int64_t first = NextReadingLocked();
  std::vector<uint16_t> words;
  for (const std::vector<uint32_t>& set : sets) {
    for (uint32_t code : set) words.push_back(static_cast<uint16_t>(code));
  }
  // LogWords stands on the left of the ||, so it still runs when the ring has wrapped before.
  wrapped_ = LogWords(m, words) || wrapped_;
  const int64_t newest = first + interval * static_cast<int64_t>(sets.size() - 1);
  Put32(m, kNewestOffset, PackedOf(newest - kSeconds1970To2000));
  for (size_t k = 0; k < sets.size(); ++k) {
    std::vector<uint32_t> codes;
    // Codes are cut to 16 bits as in the ring, so the record matches what a download can return.
    for (uint32_t code : sets[k]) codes.push_back(static_cast<uint16_t>(code));
    record_.Add(std::move(codes), first + interval * static_cast<int64_t>(k));
  }
}

int64_t Type10Logger::TripClockLocked() { return ClockMsLocked() / 1000 + kSeconds1970To2000; }

void Type10Logger::SetTripClockLocked(int64_t seconds) {
  // The base and the moment it was set change together; a running clock adds the time elapsed
  // since clockSet_ to the base.
  clockBaseMs_ = (seconds - kSeconds1970To2000) * 1000;
  clockSet_ = Steady::now();
}

size_t Type10Logger::CapacityLocked() { return Get16(Image(), kCapacityOffset) / ChannelsLocked(); }

// ---- state ----

void Type10Logger::SetFirmware(uint8_t major, uint8_t minor, uint8_t subCode) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  // Each version number gets four bits, so 1.2 is 0x12. The value 0x10 also selects the older form
  // of record 0x21.
  firmware_ = static_cast<uint8_t>((major & 0x0F) << 4 | (minor & 0x0F));
  subCode_ = subCode;
}

void Type10Logger::SetConditionOk(bool ok) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  condition_ = static_cast<uint8_t>(ok ? (condition_ | 1) : (condition_ & ~1));
}

void Type10Logger::SetWrapped(bool wrapped) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  wrapped_ = wrapped;
}

bool Type10Logger::Wrapped() const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return wrapped_;
}

bool Type10Logger::Running() { return AfterDueStart(running_); }

bool Type10Logger::Waiting() { return AfterDueStart(waiting_); }

// The flag comes in by reference so that it is read under the lock and after a due start has
// changed it; a copy would hold the value from before.
bool Type10Logger::AfterDueStart(const bool& state) {
  bool now = false;
  Locked([&] {
    StartDueLocked();
    now = state;
  });
  return now;
}

int Type10Logger::Restarts() const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return restarts_;
}

void Type10Logger::SetClock(int64_t secondsSince2000) {
  Locked([&] {
    clockBaseMs_ = secondsSince2000 * 1000;
    clockSet_ = Steady::now();
    CatchUpLocked();
  });
}

int64_t Type10Logger::Clock() const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return ClockMsLocked() / 1000;
}

void Type10Logger::SetClockRunning(bool running) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  if (running == !clockStopped_) return;
  // The current time must be read before clockStopped_ changes, while the old mode still applies.
  // It becomes the new base, so the clock neither jumps nor loses time on a switch.
  clockBaseMs_ = ClockMsLocked();
  clockSet_ = Steady::now();
  clockStopped_ = !running;
}

int64_t Type10Logger::ClockMsLocked() const {
  if (clockStopped_) return clockBaseMs_;
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - clockSet_);
  return clockBaseMs_ + elapsed.count();
}

void Type10Logger::SetStartAt(int64_t secondsSince2000) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  // Only RestartLocked turns this into a pending start, so a change after the restart does not
  // move a start already pending. A negative value means none is set.
  startAt_ = secondsSince2000;
}

int64_t Type10Logger::StartAt() const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return startAt_;
}

void Type10Logger::SetBattery(uint32_t value) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  battery_ = value;
}

uint32_t Type10Logger::Battery() const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return battery_;
}

void Type10Logger::SetCurrent(uint16_t sample0, uint16_t sample1, uint16_t humidityRaw,
                              uint16_t tenths) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  // From here on record 0x70 reports these samples instead of the codes of the next set.
  currentSet_ = true;
  current_[0] = sample0;
  current_[1] = sample1;
  humidityRaw_ = humidityRaw;
  humidityTenths_ = tenths;
}

std::vector<std::vector<uint8_t>> Type10Logger::Writes() const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return writes_;
}

void Type10Logger::ClearWrites() {
  std::lock_guard<std::mutex> lock(stateMutex_);
  writes_.clear();
}

int Type10Logger::ReadsOf(size_t from, size_t to) const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  int n = 0;
  // Ranges are half-open: a read of [100, 110) touches [109, 120) but not [110, 120).
  for (const auto& [a, b] : reads_) n += a < to && from < b ? 1 : 0;
  return n;
}

// ---- the line ----

SimulatedDevice::Parse Type10Logger::ParseFrame(const uint8_t* data, size_t size) {
  if (data[0] != kLead) return Parse::Skip(1);
  if (size < 2) return Parse::More();
  if (data[1] != 0) return Parse::Skip(1);
  if (size < 5) return Parse::More();
  // The length field counts data bytes only, so a request without data is 7 bytes long.
  const size_t length = kFrameOverhead + Be16(data + 3);
  // A noisy length field could otherwise keep the parser waiting for up to 64 KB that never
  // arrive.
  if (length > kLongestFrame) return Parse::Skip(1);
  if (size < length) return Parse::More();
  const std::array<uint8_t, 2> check = CheckBytes(data, length - 2);
  // A frame whose check bytes do not hold may be noise that happened to start with 0x82.
  if (check[0] != data[length - 2] || check[1] != data[length - 1]) return Parse::Skip(1);
  return Parse::Frame(length);
}

void Type10Logger::CorruptChecksum(std::vector<uint8_t>& reply) {
  // Only a check byte is changed, so the receiver still sees a frame of the right length.
  if (reply.size() >= 2) reply[reply.size() - 2] ^= 0xFF;
}

// The payload starts at the command byte and must bring its own two length bytes; {0xEF, 0, 0}
// becomes a frame of 7 bytes.
std::vector<uint8_t> Type10Logger::Reply(std::vector<uint8_t> payload) const {
  std::vector<uint8_t> frame = {kLead, 0};
  frame.insert(frame.end(), payload.begin(), payload.end());
  const std::array<uint8_t, 2> check = CheckBytes(frame.data(), frame.size());
  frame.insert(frame.end(), check.begin(), check.end());
  return frame;
}

std::vector<uint8_t> Type10Logger::HandleFrame(const uint8_t* frame, size_t size) {
  // The pseudo-terminal hands the request over at once; on the line its last byte comes in
  // only after every byte has crossed it.
  if (const uint32_t baud = lineBaud_.load(); baud != 0) {
    // A byte takes ten bit times on the line: 7 bytes at 9600 baud delay the reply by 7291
    // microseconds.
    std::this_thread::sleep_for(
        std::chrono::microseconds(10'000'000LL * static_cast<int64_t>(size) / baud));
  }
  if (int lost = lostFrames_.load(); lost > 0 && lostFrames_.compare_exchange_strong(lost, lost - 1)) {
    return {};
  }
  // Lost frames were dropped above and are not counted; requests beyond the answer limit are.
  const int number = ++requests_;
  const int limit = answerLimit_.load();
  if (limit >= 0 && number > limit) return {};
  const int writes = writeLimit_.load();
  // Once the write limit is reached, no command is answered any more, reads included. Refused
  // writes count toward it too, because the counter goes up before the request is checked.
  if (writes >= 0 && answeredWrites_.load() >= writes) return {};
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    // CatchUpLocked returns early while logging is off, so a due start needs its own call. The
    // lock is released before the dispatch because the handlers take it themselves.
    StartDueLocked();
    CatchUpLocked();
  }
  const uint8_t* p = frame + 5;
  const size_t n = Be16(frame + 3);
  switch (frame[2]) {
    case kIdentify: return n == 0 ? Identity() : std::vector<uint8_t>{};
    case kRead: return Read(p, n);
    case kWrite: ++answeredWrites_; return WriteMemory(p, n);
    case kRecords: return ReadRecords(p, n);
    case kSetRecords: ++answeredWrites_; return WriteRecords(p, n);
    case kRestart: {
      if (n != 0) return {};
      ++answeredWrites_;
      std::lock_guard<std::mutex> lock(stateMutex_);
      RestartLocked();
      writes_.emplace_back(frame, frame + size);
      return Reply({0xEF, 0, 0});
    }
    default: return {};
  }
}

std::vector<uint8_t> Type10Logger::Identity() {
  std::lock_guard<std::mutex> lock(stateMutex_);
  const uint8_t run = Image().size() > kRunOffset ? Image()[kRunOffset] : 0;
  // A logger stopped by its run control byte has no start pending until it is restarted.
  const uint8_t pending = running_ || waiting_ ? (run & 0x20) : 0;
  // Bit 0x80 is running, 0x08 a wrapped ring, and 0x50 comes straight from the run control byte.
  // Run control 0x20 without a wrap gives 0x20 while waiting and 0xA0 once running.
  const uint8_t status =
      static_cast<uint8_t>((running_ ? 0x80 : 0) | (run & 0x50) | pending | (wrapped_ ? 0x08 : 0));
  return Reply({0xA1, 0, 5, firmware_, subCode_, status, 0, condition_});
}

int64_t Type10Logger::AddressOf(uint8_t select, uint16_t address, size_t& chipBytes) {
  if ((select & 0xF1) != 0xA0) return -1;
  std::vector<uint8_t>& m = Image();
  uint8_t shift = m.size() > kShiftOffset ? m[kShiftOffset] : 6;
  if (shift > 8) shift = 6;
  // Bits 1 to 3 of the select byte pick the chip. With shift 6 a chip has 16384 bytes, so select
  // 0xA2 with address 0x4000 gives 0x4000, while 0xA2 with address 0 is refused. With shift 8,
  // 0xA2 and address 0x0010 reach 0x10010. A shift above 8 falls back to 6.
  chipBytes = size_t{256} << shift;
  const size_t chip = (select & 0x0E) >> 1;
  const size_t full = chip * chipBytes + (address & (chipBytes - 1));
  // The address's low 16 bits must be those of the chip's address.
  if ((full & 0xFFFF) != address) return -1;
  return static_cast<int64_t>(full);
}

std::vector<uint8_t> Type10Logger::Read(const uint8_t* p, size_t n) {
  if (n != 6 || p[0] != 0x01) return {};
  const size_t count = Be16(p + 4);
  size_t chip = 0;
  const int64_t at = AddressOf(p[1], Be16(p + 2), chip);
  const std::vector<uint8_t>& m = Image();
  // A read may not run over the end of a chip: with chips of 16384 bytes, 8 bytes from 16380 are
  // refused.
  if (at < 0 || count == 0 || count > kReadMost || static_cast<size_t>(at) % chip + count > chip ||
      static_cast<size_t>(at) + count > m.size()) {
    ++refusedReads_;
    return {};
  }
  // The length covers the six echoed request bytes and the data, so 64 bytes of memory give 70.
  std::vector<uint8_t> payload = {0xE9, static_cast<uint8_t>((count + 6) >> 8),
                                  static_cast<uint8_t>(count + 6)};
  payload.insert(payload.end(), p, p + 6);
  payload.insert(payload.end(), m.begin() + at, m.begin() + at + static_cast<int64_t>(count));
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    // Only answered reads are kept, as half-open ranges for ReadsOf.
    reads_.emplace_back(static_cast<size_t>(at), static_cast<size_t>(at) + count);
  }
  return Reply(std::move(payload));
}

std::vector<uint8_t> Type10Logger::WriteMemory(const uint8_t* p, size_t n) {
  if (n < 6 || p[0] != 0x01 || p[1] != 0xA0) {
    ++refusedWrites_;
    return {};
  }
  const size_t address = Be16(p + 2);
  const size_t count = Be16(p + 4);
  std::vector<uint8_t>& m = Image();
  // The count must match the data that came with it, and the bytes must stay within one write
  // page.
  if (count == 0 || count != n - 6 || count > kWriteMost || address % kWritePage + count > kWritePage ||
      address + count > m.size()) {
    ++refusedWrites_;
    return {};
  }
  // A write may change the start time or the interval; the next FollowTripLocked then sees another
  // trip and begins the record anew.
  std::memcpy(&m[address], p + 6, count);
  std::vector<uint8_t> payload = {0xE5, 0, 6};
  payload.insert(payload.end(), p, p + 6);
  std::vector<uint8_t> reply = Reply(std::move(payload));
  std::lock_guard<std::mutex> lock(stateMutex_);
  // The handler gets only the data part, so the request frame is built again for Writes, which
  // returns whole frames. Refused writes are not kept.
  std::vector<uint8_t> frame = {kLead, 0, kWrite, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
  frame.insert(frame.end(), p, p + n);
  const std::array<uint8_t, 2> check = CheckBytes(frame.data(), frame.size());
  frame.insert(frame.end(), check.begin(), check.end());
  writes_.push_back(std::move(frame));
  return reply;
}

void Type10Logger::ClockRecord(int64_t ms, uint8_t* out) const {
  const int64_t seconds = ms / 1000;
  int y = 0;
  unsigned mo = 0;
  unsigned d = 0;
  CivilFromDays(DaysFromCivil(2000, 1, 1) + seconds / 86400, y, mo, d);
  const int64_t inDay = seconds % 86400;
  // The first byte counts quarter seconds: 1500 ms gives 2 here and 1 in the seconds byte.
  out[0] = static_cast<uint8_t>((ms % 1000) / 250);
  out[1] = static_cast<uint8_t>(inDay % 60);
  out[2] = static_cast<uint8_t>(inDay / 60 % 60);
  out[3] = static_cast<uint8_t>(inDay / 3600);
  out[4] = static_cast<uint8_t>(d);
  out[5] = static_cast<uint8_t>(mo);
  out[6] = static_cast<uint8_t>(y - 2000);
}

std::vector<uint8_t> Type10Logger::ReadRecords(const uint8_t* p, size_t n) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  const bool after10 = firmware_ != 0x10;
  std::vector<uint8_t> records;
  // The clock is read once, so all time records of one reply agree.
  const int64_t now = ClockMsLocked();
  const std::vector<uint8_t>& m = Image();
  for (size_t i = 0; i < n; ++i) {
    const uint8_t tag = p[i];
    const size_t length = RecordLength(tag, after10);
    uint8_t data[8] = {};
    switch (tag) {
      case 0x20: ClockRecord(now, data); break;
      case 0x21:
        if (after10) {
          // The time left is rounded down to whole minutes, so 150 seconds give 2. A start that is
          // unset or already past gives 0.
          const int64_t minutes = startAt_ < 0 ? 0 : std::max<int64_t>(0, (startAt_ * 1000 - now) / 60000);
          data[0] = static_cast<uint8_t>(minutes >> 24);
          data[1] = static_cast<uint8_t>(minutes >> 16);
          data[2] = static_cast<uint8_t>(minutes >> 8);
          data[3] = static_cast<uint8_t>(minutes);
        } else if (startAt_ >= 0) {
          ClockRecord(startAt_ * 1000, data);
          data[0] = 0;
        }
        break;
      case 0x22: data[0] = m.size() > kRunOffset ? m[kRunOffset] : 0; break;
      case 0x24: data[0] = hold_; break;
      case 0x50:
        data[0] = static_cast<uint8_t>(battery_ >> 24);
        data[1] = static_cast<uint8_t>(battery_ >> 16);
        data[2] = static_cast<uint8_t>(battery_ >> 8);
        data[3] = static_cast<uint8_t>(battery_);
        break;
      case 0x70: {
        // What the channels measure now: the samples of the set it logs next.
        uint16_t now[2] = {current_[0], current_[1]};
        if (!currentSet_) {
          // These are the codes LogMadeUpLocked would log next, so a live value matches the
          // following reading. This inner now hides the clock value of the same name.
          const std::vector<uint32_t> codes = record_.NextCodes(0, ChannelsLocked(), LargestCodeLocked());
          for (size_t k = 0; k < 2 && k < codes.size(); ++k) now[k] = static_cast<uint16_t>(codes[k]);
        }
        data[0] = static_cast<uint8_t>(now[0] >> 8);
        data[1] = static_cast<uint8_t>(now[0]);
        data[2] = static_cast<uint8_t>(now[1] >> 8);
        data[3] = static_cast<uint8_t>(now[1]);
        break;
      }
      case 0x80:
        data[0] = static_cast<uint8_t>(humidityRaw_ >> 8);
        data[1] = static_cast<uint8_t>(humidityRaw_);
        break;
      case 0x88:
        data[0] = static_cast<uint8_t>(humidityTenths_ >> 8);
        data[1] = static_cast<uint8_t>(humidityTenths_);
        break;
      // Tags that have a length but no case, such as 0x23, 0x81 and 0x84, are answered with zero
      // bytes.
      default: break;
    }
    records.push_back(tag);
    records.push_back(static_cast<uint8_t>(length));
    records.insert(records.end(), data, data + length);
  }
  std::vector<uint8_t> payload = {0xD1, static_cast<uint8_t>(records.size() >> 8),
                                  static_cast<uint8_t>(records.size())};
  payload.insert(payload.end(), records.begin(), records.end());
  return Reply(std::move(payload));
}

std::vector<uint8_t> Type10Logger::WriteRecords(const uint8_t* p, size_t n) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  const bool after10 = firmware_ != 0x10;
  // Every record must have the length of its tag before any of them is taken.
  for (size_t at = 0; at < n;) {
    // The order of the tests matters: the length byte is read only once it is known to lie inside
    // the data.
    if (at + 2 > n || at + 2 + p[at + 1] > n || p[at + 1] != RecordLength(p[at], after10)) {
      ++refusedWrites_;
      return {};
    }
    at += 2 + p[at + 1];
  }
  std::vector<uint8_t>& m = Image();
  for (size_t at = 0; at < n; at += 2 + p[at + 1]) {
    const uint8_t* d = p + at + 2;
    auto msOf = [](const uint8_t* c) {
      // The reverse of ClockRecord, with the quarter seconds turned back into steps of 250 ms.
      return (SecondsSince2000(2000 + c[6], c[5], c[4], c[3], c[2], c[1])) * 1000 + c[0] * 250;
    };
    switch (p[at]) {
      case 0x20:
        clockBaseMs_ = msOf(d);
        clockSet_ = Steady::now();
        break;
      case 0x21:
        if (after10) {
          const int64_t minutes = static_cast<int64_t>(uint32_t{d[0]} << 24 | uint32_t{d[1]} << 16 |
                                                       uint32_t{d[2]} << 8 | d[3]);
          // The minutes count from the clock as it stands now, so a clock record earlier in the
          // same frame already applies.
          startAt_ = ClockMsLocked() / 1000 + minutes * 60;
        } else {
          startAt_ = msOf(d) / 1000;
        }
        break;
      case 0x22:
        if (m.size() > kRunOffset) m[kRunOffset] = d[0];
        // Writing the run control byte stops the logger and cancels a pending start; only a
        // restart acts on the new value.
        running_ = false;
        waiting_ = false;
        break;
      case 0x24: hold_ = d[0]; break;
      case 0x50: battery_ = uint32_t{d[0]} << 24 | uint32_t{d[1]} << 16 | uint32_t{d[2]} << 8 | d[3]; break;
      // The remaining tags pass the length check but change nothing, and the frame is still
      // recorded and acknowledged.
      default: break;
    }
  }
  std::vector<uint8_t> frame = {kLead, 0, kSetRecords, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
  frame.insert(frame.end(), p, p + n);
  const std::array<uint8_t, 2> check = CheckBytes(frame.data(), frame.size());
  frame.insert(frame.end(), check.begin(), check.end());
  writes_.push_back(std::move(frame));
  return Reply({0xD9, 0, 0});
}

}  // namespace simdev
