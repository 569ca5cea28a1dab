/*
 * Simulates a data logger on a serial line: it answers framed requests from a memory image, a
 * table of coded records, a ring of readings and a running clock. ParseFrame cuts a checked frame
 * out of the received bytes, and HandleFrame brings the logged readings up to the clock before it
 * builds the reply. The set-up methods change the same state from the outside, so both sides take
 * stateMutex_, and the methods ending in Locked expect it to be held already. Reset fills the
 * record table first, because later steps write into some records by index without looking whether
 * they exist. The firmware version decides record lengths, check bytes and whether reading
 * positions count bits or bytes.
 */
#include "tests/devices/type2_logger.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <thread>

namespace simdev {
namespace {

// The command is the third byte of a frame. A version request ends there; the other requests go on
// with a length byte, a payload and the check bytes.
constexpr uint8_t kVersion = 0xA8;
constexpr uint8_t kQuery = 0xD1;
constexpr uint8_t kWriteRecord = 0xD0;
constexpr uint8_t kReadMemory = 0xE2;
constexpr uint8_t kReadControl = 0xE8;
constexpr uint8_t kWriteMemory = 0xE3;
constexpr uint8_t kReadReadings = 0xE1;
constexpr size_t kMemory = 65536;

// The password scrambler of L 2.xx loggers: stored byte n = (plain n rotated right by 3)
// XOR (n x 0x35 + stored n-1 + 0x5C), stored byte 0 counting as 0xC3.
constexpr unsigned kRot = 3;
constexpr uint8_t kMul = 0x35;
constexpr uint8_t kAdd = 0x5C;
constexpr uint8_t kSeed = 0xC3;

void Put16BE(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  v[at] = static_cast<uint8_t>(x >> 8);
  v[at + 1] = static_cast<uint8_t>(x);
}

// Gives days since 1970-01-01. The year is counted from March, so the leap day falls at its end
// and month lengths follow one formula. 1970-01-01 becomes year 1969, era 4, day 135080 of the
// era: 4 x 146097 + 135080 - 719468 = 0.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil, with the time of day. Division truncates toward zero, so a
// negative remainder borrows a day: -1 gives day -1 and 86399 seconds, which is 1969-12-31
// 23:59:59.
void CivilFromSeconds(int64_t s, int& y, int& mo, int& d, int& h, int& mi, int& se) {
  int64_t days = s / 86400;
  int64_t rem = s % 86400;
  if (rem < 0) {
    rem += 86400;
    --days;
  }
  h = static_cast<int>(rem / 3600);
  mi = static_cast<int>(rem / 60 % 60);
  se = static_cast<int>(rem % 60);
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  mo = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (mo <= 2 ? 1 : 0));
}

// Seconds, minutes, hours, day, month in BCD and a zero. The day needs only six bits, so the
// year's remainder by 4 goes in the top two: the 31st in 2026 is 0x31 | 2 << 6 = 0xB1. The full
// year is lost here; record 29 carries one separately.
std::vector<uint8_t> ClockBytes(int64_t seconds) {
  int y, mo, d, h, mi, s;
  CivilFromSeconds(seconds, y, mo, d, h, mi, s);
  auto bcd = Type2Logger::Bcd;
  return {bcd(static_cast<unsigned>(s)), bcd(static_cast<unsigned>(mi)),
          bcd(static_cast<unsigned>(h)),
          static_cast<uint8_t>(bcd(static_cast<unsigned>(d)) | (y % 4) << 6),
          bcd(static_cast<unsigned>(mo)), 0};
}

unsigned FromBcd(uint8_t b) { return (b >> 4) * 10u + (b & 0x0F); }

}  // namespace

Type2Logger::Type2Logger(unsigned comNumber, Variant v) : SimulatedDevice(comNumber) {
  Reset(v);
  SetLineRate(kBaudRate);
}

uint8_t Type2Logger::Xor8(const uint8_t* p, size_t n) {
  uint8_t x = 0;
  for (size_t i = 0; i < n; ++i) x ^= p[i];
  return x;
}

uint8_t Type2Logger::Sum8(const uint8_t* p, size_t n) {
  uint8_t s = 0;
  for (size_t i = 0; i < n; ++i) s = static_cast<uint8_t>(s + p[i]);
  return s;
}

// Gives 21 bytes: the count 20, then twenty scrambled characters. Shorter text is filled up with
// blanks and longer text is cut at 20, so the stored count does not tell the password's length.
std::vector<uint8_t> Type2Logger::Scramble(const std::string& text) {
  uint8_t plain[21];
  std::memset(plain, ' ', sizeof plain);
  for (size_t i = 0; i < text.size() && i < 20; ++i) plain[1 + i] = static_cast<uint8_t>(text[i]);
  std::vector<uint8_t> out(21);
  out[0] = 20;
  uint8_t previous = kSeed;
  for (unsigned n = 1; n <= 20; ++n) {
    const uint8_t rotated = static_cast<uint8_t>(plain[n] >> kRot | plain[n] << (8 - kRot));
    // Each byte depends on the stored one before it, so changing one character changes the bytes
    // after it too. A blank in first place: 0x20 rotated is 0x04, the key is 0x35 + 0xC3 + 0x5C =
    // 0x54 in eight bits, and the stored byte is 0x50.
    out[n] = static_cast<uint8_t>(rotated ^ static_cast<uint8_t>(n * kMul + previous + kAdd));
    previous = out[n];
  }
  return out;
}

// Needs 21 readable bytes and ignores the count in byte 0. The key uses stored neighbours, not
// decoded ones, so the loop may run in either direction. Trailing blanks are taken as filling, so
// a password that ends in blanks comes back without them.
std::string Type2Logger::Unscramble(const uint8_t* stored) {
  std::string plain(20, ' ');
  for (unsigned n = 20; n >= 1; --n) {
    const uint8_t previous = n == 1 ? kSeed : stored[n - 1];
    const uint8_t x = static_cast<uint8_t>(stored[n] ^ static_cast<uint8_t>(n * kMul + previous + kAdd));
    plain[n - 1] = static_cast<char>(static_cast<uint8_t>(x << kRot | x >> (8 - kRot)));
  }
  while (!plain.empty() && plain.back() == ' ') plain.pop_back();
  return plain;
}

// ---- set-up ----

void Type2Logger::Reset(Variant v) {
  // Held to the end of the method, as BuildChannelRecords and IntervalLocked work on the guarded
  // state without locking.
  std::lock_guard<std::mutex> lock(stateMutex_);
  v_ = v;
  mem_.assign(kMemory, 0);
  records_.clear();
  channels_.clear();
  readings_.assign(kReadingBytes, 0);
  written_ = 0;
  resolution_ = 8;
  voltage_ = 3.3;
  clockBase_ = (DaysFromCivil(2024, 3, 1) * 86400) + 12 * 3600;
  clockSet_ = Steady::now();
  tripStart_ = clockBase_;
  tripSamples_ = 0;
  pageWriteArmed_ = false;
  // The version text, a description and the serial number.
  char text[16];
  // The %c writes the value 11 as a length byte in front of the text: "brenic " is 7 characters
  // and a version such as 2.52 is 4. The copy therefore takes 12 bytes and leaves the terminating
  // zero out.
  std::snprintf(text, sizeof text, "%cbrenic %u.%02u", 11, v.lMajor, v.lMinor);
  std::memcpy(&mem_[kPage0], text, 12);
  const bool old = v.lMajor < 3;
  const uint32_t description = old ? 32405 : 30083;
  const size_t field = old ? 21 : 25;
  const std::string d = "Store 7";
  std::memset(&mem_[description], ' ', field);
  // A text field is a count byte followed by blank-padded characters, the form Text reads and
  // SetText writes.
  mem_[description] = static_cast<uint8_t>(d.size());
  std::memcpy(&mem_[description + 1], d.data(), d.size());
  std::memcpy(&mem_[kSerial], "7305-218", 8);
  mem_[kBatteryCounter] = 0x13;  // 5000, big-endian
  mem_[kBatteryCounter + 1] = 0x88;
  // The password: empty (blanks) in either form.
  const uint32_t password = old ? 32489 : 30060;
  if (old) {
    // An empty password still has to be scrambled: Unscramble turns these bytes back into twenty
    // blanks and strips them, while plain blanks or zeros would decode to something else.
    const std::vector<uint8_t> s = Scramble("");
    std::memcpy(&mem_[password], s.data(), s.size());
  } else {
    std::memset(&mem_[password], ' ', 21);
    mem_[password] = 20;
  }
  // Records.
  const bool three = v.fMajor >= 3;
  // Each record set here holds an even number of bytes, because RecordBytes sends its length as a
  // count of 16-bit words. Codes 4 and 14 are left out on purpose: RecordBytes works out the clock
  // and the voltage at the time of the query.
  records_[0] = {0, 0};
  records_[1] = {0, 0};
  records_[2] = {0, 0};
  records_[3] = {0, 0};
  // 15 in BCD with unit 3, minutes, which IntervalLocked reads as 900 seconds.
  records_[5] = {Bcd(15), 3};
  records_[6] = ClockBytes(clockBase_);
  records_[7] = three ? std::vector<uint8_t>{0, 3, 0xA9, 0x80} : std::vector<uint8_t>{0x75, 0x30};
  records_[8] = {0, 0, 0, 0};
  records_[9] = {0, 0};
  records_[10] = ClockBytes(clockBase_);
  records_[11] = ClockBytes(clockBase_);
  for (uint8_t c = 12; c <= 19; ++c) records_[c] = {0, 0};
  records_[20] = {0, 0};
  records_[21] = {2, 112};
  records_[22] = std::vector<uint8_t>(6, 0);
  records_[23] = std::vector<uint8_t>(4, 0);
  records_[24] = {0, 0};
  records_[25] = {0, 0};
  records_[26] = std::vector<uint8_t>(4, 0);
  records_[29] = {static_cast<uint8_t>(2024 >> 8), static_cast<uint8_t>(2024 & 0xFF)};
  for (uint8_t c = 61; c <= 63; ++c) records_[c] = {0, 0};
  for (uint8_t c = 70; c <= 77; ++c) records_[c] = {0, 0};
  records_[110] = std::vector<uint8_t>(three ? 10 : 2, 0);
  records_[111] = three ? std::vector<uint8_t>{0, 8, 0, 0, 0, 0, 0, 0}
                        : std::vector<uint8_t>{0, 20, 0, 0, 0, 0};
  records_[113] = {0, 0};
  records_[114] = {0, 0};
  records_[117] = std::vector<uint8_t>(16, 0);
  // Comes after the default records, since it replaces records 9, 20 and 81 to 89 and puts a
  // channel's current value only into a record that already exists.
  BuildChannelRecords();
  // Needs record 5 in place, from which IntervalLocked takes the interval.
  record_.Begin(tripStart_, IntervalLocked());
}

Type2Logger::Variant Type2Logger::Version() const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return v_;
}

// The rate is kept twice: the base class gets it, and lineBaud_ lets HandleFrame work out its
// delay without taking the lock. A rate of 0 turns that delay off.
void Type2Logger::SetLineRate(uint32_t baud) {
  SetBaudRate(baud);
  lineBaud_.store(baud);
}

void Type2Logger::SetChannels(const std::vector<Channel>& channels) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  channels_ = channels;
  // The channel records are derived from channels_, so they are rebuilt with it, and whatever was
  // written to them by hand is replaced. Readings already in the ring keep the layout they were
  // logged with.
  BuildChannelRecords();
}

std::vector<Type2Logger::Channel> Type2Logger::Channels() const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return channels_;
}

void Type2Logger::BuildChannelRecords() {
  // Firmware 3 has ten more fixed bytes in each channel record (26 instead of 16). The name and
  // unit follow the fixed part, each with its own count byte.
  const bool three = v_.fMajor >= 3;
  // Records 81 up: one per slot, a slot without a channel of kind 0.
  for (unsigned k = 0; k < 9; ++k) {
    std::vector<uint8_t> d(three ? 26 : 16, 0);
    std::string name;
    std::string unit;
    if (k < channels_.size()) {
      const Channel& c = channels_[k];
      d[0] = c.kind;
      d[1] = c.sensor;
      // A negative number of decimals is stored as four-bit two's complement: -1 becomes 7 | 8 =
      // 0x0F, and -2 becomes 0x0E.
      d[2] = static_cast<uint8_t>(c.decimals < 0 ? (c.decimals + 8) | 0x08 : c.decimals);
      d[3] = c.inputMode;
      Put16BE(d, 4, static_cast<uint16_t>(c.limitA));
      Put16BE(d, 6, static_cast<uint16_t>(c.limitB));
      Put16BE(d, 8, c.valueC);
      Put16BE(d, 10, static_cast<uint16_t>(c.low));
      Put16BE(d, 12, static_cast<uint16_t>(c.high));
      Put16BE(d, 14, c.current);
      if (three) {
        // A code range of 0 stands for the whole range of the channel's resolution.
        Put16BE(d, 16, c.upperCode != 0 ? c.upperCode : (1u << c.resolution) - 1);
        Put16BE(d, 18, c.lowerCode);
        d[20] = c.shift;
        d[21] = c.resolution;
        d[22] = c.counterBits;
        d[23] = c.flags;
        Put16BE(d, 24, c.pulses);
      }
      name = c.name;
      unit = c.unit;
    }
    d.push_back(static_cast<uint8_t>(name.size()));
    d.insert(d.end(), name.begin(), name.end());
    d.push_back(static_cast<uint8_t>(unit.size()));
    d.insert(d.end(), unit.begin(), unit.end());
    // The record length goes out in words, so an odd record gets a filler byte. With a 16-byte
    // fixed part, a four-letter name and a one-letter unit make 16 + 5 + 2 = 23 bytes, padded to
    // 24.
    if (d.size() % 2 != 0) d.push_back(0);
    records_[static_cast<uint8_t>(81 + k)] = d;
  }
  // The enable mask by index (record 9) and by kind (record 20), and the status records'
  // current values.
  uint32_t mask = 0;
  // Bit 0x08 stands while no channel of kind 16 is enabled; such a channel exchanges it for 0x04.
  // The other kinds only add their own bit.
  uint8_t bits = 0x08;
  for (size_t i = 0; i < channels_.size(); ++i) {
    const Channel& c = channels_[i];
    if (!c.enabled) continue;
    mask |= 1u << i;
    switch (c.kind) {
      case 16: bits = static_cast<uint8_t>((bits & ~0x08) | 0x04); break;
      case 17: bits |= 0x10; break;
      case 18: bits |= 0x40; break;
      case 19: bits |= 0x20; break;
      case 24: bits |= 0x80; break;
      default: break;
    }
  }
  // Runs backwards so that the channel with the lowest index writes last and its value stays when
  // several share a kind. The lower bound of 12 keeps a small kind number from overwriting records
  // such as the interval or the trip times.
  for (size_t i = channels_.size(); i-- > 0;) {
    const Channel& c = channels_[i];
    if (records_.count(c.kind) != 0 && c.kind >= 12) {
      records_[c.kind] = {static_cast<uint8_t>(c.current >> 8), static_cast<uint8_t>(c.current)};
    }
  }
  // A calibration page for each humidity series in use: calibrated 2024-01-15, one
  // series at 25.0 with three points.
  for (const Channel& c : channels_) {
    if (c.kind != 24 && c.kind != 25) continue;
    uint8_t* page = &mem_[kPage1 + (c.kind == 25 ? kPageBytes : 0)];
    std::memset(page, 0, kPageBytes);
    const uint32_t when = static_cast<uint32_t>(DaysFromCivil(2024, 1, 15) * 86400);
    // The date goes in low byte first, unlike the numbers in the records, which are big-endian.
    for (int k = 0; k < 4; ++k) page[k] = static_cast<uint8_t>(when >> (8 * k));
    const uint8_t series[] = {1, 3, 250 & 0xFF, 0, 100, 0, 20, 0xF4, 0x01, 80, 0x84, 0x03, 200};
    std::memcpy(page + 4, series, sizeof series);
    // The check byte covers bytes 4 to 126, so the date in bytes 0 to 3 can change without it, but
    // a change to the series needs it worked out again.
    page[127] = Xor8(page + 4, 123);
  }
  records_[9] = {static_cast<uint8_t>(mask >> 8), static_cast<uint8_t>(mask)};
  records_[20] = {0, bits};
  if (v_.fMajor < 3 && (v_.fMinor <= 4 || v_.lMajor <= 2)) LayoutOldChannels();
}

void Type2Logger::LayoutOldChannels() {
  // The old layout: four slots of 8 bytes in page 0 (type code, display code, lower,
  // upper and third value in tenths, little-endian).
  const bool old = v_.lMajor < 3;
  // In the newer layout address 30060 holds the password, so the channel slots lie at 30144 there.
  const uint32_t base = old ? 30060 : 30144;
  for (unsigned x = 0; x < 4; ++x) {
    uint8_t* p = &mem_[base + 8 * x];
    std::memset(p, 0, 8);
    // A slot without a channel stays all zero, and channels from the fifth on do not appear in
    // this layout.
    if (x >= channels_.size()) continue;
    const Channel& c = channels_[x];
    uint8_t type = 0;
    switch (c.kind) {
      case 16: type = old ? 8 : 6; break;
      case 17: type = 2; break;
      case 18: type = 4; break;
      case 19: type = 3; break;
      case 24: type = 5; break;
      default: break;
    }
    p[0] = type;
    p[1] = c.sensor;  // the stored display code
    const int16_t lower = static_cast<int16_t>(c.limitB);
    const int16_t upper = static_cast<int16_t>(c.limitA);
    // Low byte first and in two's complement: a lower value of -50 is stored as CE FF.
    p[2] = static_cast<uint8_t>(lower);
    p[3] = static_cast<uint8_t>(static_cast<uint16_t>(lower) >> 8);
    p[4] = static_cast<uint8_t>(upper);
    p[5] = static_cast<uint8_t>(static_cast<uint16_t>(upper) >> 8);
    p[6] = static_cast<uint8_t>(c.valueC);
    p[7] = static_cast<uint8_t>(c.valueC >> 8);
  }
}

void Type2Logger::SetResolution(uint8_t bits) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  resolution_ = bits;
  // Resolutions other than 10 and 12 get code 0. Record 111 must hold at least one byte here, two
  // with firmware 3, as both are written without a length check.
  const uint8_t code = bits == 10 ? 2 : bits == 12 ? 1 : 0;
  std::vector<uint8_t>& r = records_[111];
  r[0] = code;
  if (v_.fMajor >= 3) r[1] = bits;
}

void Type2Logger::SetVoltage(double volts) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  voltage_ = volts;
}

void Type2Logger::SetClock(int year, int month, int day, int hour, int minute, int second) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  clockBase_ = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
               hour * 3600 + minute * 60 + second;
  clockSet_ = Steady::now();
  // Readings that fall due by the new time are logged at once, so setting the clock forward also
  // fills the ring.
  CatchUpLocked();
}

void Type2Logger::SetClockRunning(bool running) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  // True when the clock is already in the wanted state; then the base must stay as it is.
  if (running == !clockStopped_) return;
  // The time reached is taken before the flag changes, because ClockLocked looks at the flag. With
  // clockSet_ renewed as well, a pause is not counted: a clock stopped at 12:00:10 for a minute
  // goes on from 12:00:10.
  clockBase_ = ClockLocked();
  clockSet_ = Steady::now();
  clockStopped_ = !running;
}

// Measures elapsed time with the steady clock, so a change of the computer's own time does not
// move the simulated one. Fractions of a second are dropped from the result only, not from the
// base, so they do not add up to an error.
int64_t Type2Logger::ClockLocked() const {
  if (clockStopped_) return clockBase_;
  return clockBase_ +
         std::chrono::duration_cast<std::chrono::seconds>(Steady::now() - clockSet_).count();
}

int64_t Type2Logger::ClockSeconds() const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return ClockLocked();
}

void Type2Logger::SetClockYear(uint16_t year) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  // Changes only the record that reports the year; the running clock keeps its own date.
  records_[29] = {static_cast<uint8_t>(year >> 8), static_cast<uint8_t>(year)};
}

void Type2Logger::SetIntervalRecord(uint8_t bcdValue, uint8_t unit) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  // The value must already be BCD: 0x15 means 15, not 21. IntervalLocked reads the record afresh
  // at each use, so the new interval counts from the next calculation on.
  records_[5] = {bcdValue, unit};
}

uint32_t Type2Logger::SampleBits() const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return SampleBitsLocked();
}

// Firmware 3 packs the channels bit by bit, while older firmware rounds each up to whole bytes.
// Two 10-bit channels take 20 bits in the first case and 32 in the second.
uint32_t Type2Logger::SampleBitsLocked() const {
  uint32_t b = 0;
  for (const Channel& c : channels_) {
    if (!c.enabled) continue;
    const uint32_t w = v_.fMajor >= 3 ? c.resolution : resolution_;
    b += v_.fMajor >= 3 ? w : (w + 7) / 8 * 8;
  }
  // With no channel enabled the result is 8 rather than 0, since CapacityLocked divides by it.
  return b == 0 ? 8 : b;
}

void Type2Logger::LogSamples(const std::vector<std::vector<uint32_t>>& samples) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  LogSamplesLocked(samples);
}

void Type2Logger::LogSamplesLocked(const std::vector<std::vector<uint32_t>>& samples) {
  const uint32_t b = SampleBitsLocked();
  const bool three = v_.fMajor >= 3;
  // The channels in the order a sample holds them.
  std::vector<size_t> order;
  // These versions store a sample by kind, not by channel index: the first enabled channel of each
  // listed kind, then whatever is left by index. Channels of kinds 18, 17 and 16 are thus stored
  // in the order 2, 1, 0.
  if ((v_.fMajor == 2 && v_.fMinor == 4) || (v_.lMajor == 2 && v_.lMinor == 52)) {
    for (uint8_t code : {16, 17, 19, 18, 24}) {
      for (size_t i = 0; i < channels_.size(); ++i) {
        if (channels_[i].enabled && channels_[i].kind == code &&
            std::find(order.begin(), order.end(), i) == order.end()) {
          order.push_back(i);
          break;
        }
      }
    }
  }
  for (size_t i = 0; i < channels_.size(); ++i) {
    if (channels_[i].enabled && std::find(order.begin(), order.end(), i) == order.end()) {
      order.push_back(i);
    }
  }
  for (const std::vector<uint32_t>& sample : samples) {
    // written_ counts the bits since the trip began and is not reduced at the ring's end, which is
    // how a wrap is noticed below. Only positions in the ring are taken modulo its size.
    uint64_t at = written_ % kReadingBits;
    for (size_t i : order) {
      const uint32_t width = three ? channels_[i].resolution : resolution_;
      const uint32_t field = three ? width : (width + 7) / 8 * 8;
      const uint32_t code = i < sample.size() ? sample[i] : 0;
      for (uint32_t k = 0; k < field; ++k) {
        // The code goes in with its highest bit first, and the rest of the field is filled with
        // zeros. A 10-bit code 0x155 in a 16-bit field gives the bytes 55 40. Testing k < width
        // first also keeps the shift count from going below zero.
        const bool bit = k < width && ((code >> (width - 1 - k)) & 1) != 0;
        const uint64_t p = (at + k) % kReadingBits;
        uint8_t& byte = readings_[p / 8];
        const uint8_t m = static_cast<uint8_t>(0x80 >> (p % 8));
        // Bits are set and cleared one at a time because a firmware 3 sample can begin inside a
        // byte whose other bits belong to a neighbour, and because a wrapped ring still holds old
        // readings here.
        byte = static_cast<uint8_t>(bit ? byte | m : byte & ~m);
      }
      at += field;
    }
    written_ += b;
  }
  // A ring filled exactly to its end already counts as wrapped: the position is back at 0, and
  // without the flag it would look empty.
  const bool wrapped = written_ >= kReadingBits;
  const uint32_t position = static_cast<uint32_t>(written_ % kReadingBits);
  std::vector<uint8_t>& r8 = records_[8];
  // Record 8 tells where the next sample goes. Firmware 3 gives a 32-bit bit position and puts the
  // wrap flag in bit 0 of record 2. Older firmware gives a byte offset and, once wrapped, the same
  // offset again as the oldest reading; 100 samples of 16 bits make 00 C8 00 00.
  if (three) {
    r8 = {static_cast<uint8_t>(position >> 24), static_cast<uint8_t>(position >> 16),
          static_cast<uint8_t>(position >> 8), static_cast<uint8_t>(position)};
    records_[2][0] = static_cast<uint8_t>((records_[2][0] & ~1) | (wrapped ? 1 : 0));
  } else {
    const uint32_t bytes = position / 8;
    r8 = {static_cast<uint8_t>(bytes >> 8), static_cast<uint8_t>(bytes),
          static_cast<uint8_t>(wrapped ? bytes >> 8 : 0), static_cast<uint8_t>(wrapped ? bytes : 0)};
  }
}

int64_t Type2Logger::IntervalLocked() const {
  // Record 5: a BCD value and its unit (3 minutes, 4 hours, 5 days, else seconds).
  const auto it = records_.find(5);
  const std::vector<uint8_t> r5 = it == records_.end() ? std::vector<uint8_t>{} : it->second;
  const uint8_t unit = r5.size() > 1 ? r5[1] : 2;
  int64_t interval = r5.empty() ? 1 : FromBcd(r5[0]);
  // The factors build on each other: unit 3 multiplies by 60, unit 4 by 3600 and unit 5 by 86400.
  if (unit > 2) interval *= 60;
  if (unit > 3) interval *= 60;
  if (unit > 4) interval *= 24;
  // An interval of 0 counts as one second, so the time of the next reading moves on with each
  // sample.
  return interval == 0 ? 1 : interval;
}

void Type2Logger::LogOn(const std::vector<std::vector<uint32_t>>& samples) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  // Readings the clock has already made due go in first, so the given samples follow them in time.
  CatchUpLocked();
  LogOnLocked(samples);
}

void Type2Logger::LogOnLocked(const std::vector<std::vector<uint32_t>>& samples) {
  // The time of the last reading below uses tripSamples_ - 1, which needs at least one sample.
  if (samples.empty()) return;
  // Record 5 may have been rewritten since the last samples, so record_ gets the trip's present
  // start, interval and count before anything is added.
  FollowTripLocked();
  const int64_t interval = IntervalLocked();
  LogSamplesLocked(samples);
  for (const std::vector<uint32_t>& sample : samples) {
    std::vector<uint32_t> codes;
    for (size_t i = 0; i < channels_.size(); ++i) {
      // The ring takes samples by channel index, while record_ takes one code for each enabled
      // channel. A sample that is too short counts as 0 in both.
      if (channels_[i].enabled) codes.push_back(i < sample.size() ? sample[i] : 0);
    }
    record_.Add(std::move(codes), tripStart_ + interval * static_cast<int64_t>(tripSamples_++));
  }
  records_[10] = ClockBytes(tripStart_);
  records_[11] = ClockBytes(tripStart_ + interval * static_cast<int64_t>(tripSamples_ - 1));
}

void Type2Logger::NewTrip(int64_t startSeconds) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  // What the old trip's clock has reached is logged before the restart.
  CatchUpLocked();
  // Only the count goes back to 0. The old bytes stay in the ring until new samples overwrite
  // them, so a reader has to go by record 8 and the wrap flag.
  written_ = 0;
  tripStart_ = startSeconds;
  tripSamples_ = 0;
  records_[8] = {0, 0, 0, 0};
  if (v_.fMajor >= 3 && !records_[2].empty()) {
    records_[2][0] = static_cast<uint8_t>(records_[2][0] & ~1);
  }
  records_[10] = ClockBytes(startSeconds);
  records_[11] = ClockBytes(startSeconds);
  record_.Begin(startSeconds, IntervalLocked());
  // A start in the past means readings are due already; they are logged now, after the counters
  // and record 10 describe the new trip.
  CatchUpLocked();
}

// ---- logging on its own ----

void Type2Logger::Locked(const std::function<void()>& f) {
  // The function runs with the mutex held, so it may use only the Locked methods; a public one
  // would try to lock the same mutex again.
  std::lock_guard<std::mutex> lock(stateMutex_);
  f();
}

bool Type2Logger::CanLogLocked() { return true; }

void Type2Logger::FollowTripLocked() { record_.Follow(tripStart_, IntervalLocked(), tripSamples_); }

// The first reading is due at the trip's start itself. With a start at 12:00, 15 minutes between
// readings and four logged, the next is due at 13:00.
int64_t Type2Logger::NextReadingLocked() {
  return tripStart_ + IntervalLocked() * static_cast<int64_t>(tripSamples_);
}

size_t Type2Logger::ChannelsLocked() {
  return static_cast<size_t>(std::count_if(channels_.begin(), channels_.end(),
                                           [](const Channel& c) { return c.enabled; }));
}

uint32_t Type2Logger::LargestCodeLocked() {
  // The narrowest enabled channel's.
  uint32_t largest = 0xFFFF;
  for (const Channel& c : channels_) {
    if (c.enabled) largest = std::min(largest, (1u << (v_.fMajor >= 3 ? c.resolution : resolution_)) - 1);
  }
  return largest;
}

void Type2Logger::LogCodesLocked(const std::vector<std::vector<uint32_t>>& sets) {
  // The codes come one per enabled channel; a sample holds them by channel index.
  std::vector<std::vector<uint32_t>> samples;
  for (const std::vector<uint32_t>& codes : sets) {
    // With channels 0 and 2 of three enabled, the codes 5 and 7 become the sample 5, 0, 7.
    std::vector<uint32_t> sample(channels_.size(), 0);
    for (size_t i = 0, e = 0; i < channels_.size() && e < codes.size(); ++i) {
      if (channels_[i].enabled) sample[i] = codes[e++];
    }
    samples.push_back(std::move(sample));
  }
  LogOnLocked(samples);
}

int64_t Type2Logger::TripClockLocked() { return ClockLocked(); }

void Type2Logger::SetTripClockLocked(int64_t seconds) {
  // Unlike SetClock, this logs nothing that falls due by the new time.
  clockBase_ = seconds;
  clockSet_ = Steady::now();
}

size_t Type2Logger::CapacityLocked() { return kReadingBits / SampleBitsLocked(); }

// Gives the stored bytes only. Codes 4 and 14 are worked out when a query asks for them, so they
// are normally empty here.
std::vector<uint8_t> Type2Logger::Record(uint8_t code) const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  auto it = records_.find(code);
  return it == records_.end() ? std::vector<uint8_t>{} : it->second;
}

void Type2Logger::SetRecord(uint8_t code, std::vector<uint8_t> data) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  // The data should have an even length, as RecordBytes sends a word count. Record 2 under
  // firmware 3 and record 111 must not become empty, since other methods write to their first byte
  // directly.
  records_[code] = std::move(data);
}

std::vector<uint8_t> Type2Logger::Read(uint32_t address, size_t n) const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  if (address + n > kMemory) return {};
  return std::vector<uint8_t>(mem_.begin() + address, mem_.begin() + address + n);
}

void Type2Logger::Write(uint32_t address, const std::vector<uint8_t>& bytes) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  // A write that would pass the end of the memory is dropped whole, with no part of it stored.
  if (address + bytes.size() > kMemory) return;
  std::copy(bytes.begin(), bytes.end(), mem_.begin() + address);
}

std::vector<uint8_t> Type2Logger::Page(unsigned n) const {
  // Page 0 lies apart; pages 1 and up follow one another from kPage1.
  return Read(n == 0 ? kPage0 : kPage1 + static_cast<uint32_t>(kPageBytes) * (n - 1), kPageBytes);
}

std::vector<uint8_t> Type2Logger::Readings() const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return readings_;
}

std::string Type2Logger::Text(uint32_t address, size_t field) const {
  const std::vector<uint8_t> b = Read(address, field);
  if (b.empty()) return {};
  // The count byte comes from the memory and can hold any value, so it is limited to the field.
  const size_t n = std::min<size_t>(b[0], field - 1);
  std::string s(b.begin() + 1, b.begin() + 1 + static_cast<std::ptrdiff_t>(n));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

void Type2Logger::SetText(uint32_t address, size_t field, const std::string& text) {
  // The text may have at most field - 1 characters, as byte 0 is taken by the count.
  std::vector<uint8_t> b(field, ' ');
  b[0] = static_cast<uint8_t>(text.size());
  std::copy(text.begin(), text.end(), b.begin() + 1);
  Write(address, b);
}

std::string Type2Logger::Password() const {
  // Version and Read each take the lock for themselves, so this must not be called with it held.
  const Variant v = Version();
  if (v.lMajor == 2) {
    const std::vector<uint8_t> b = Read(32489, 21);
    return Unscramble(b.data());
  }
  return Text(30060, 21);
}

void Type2Logger::SetPassword(const std::string& text) {
  const Variant v = Version();
  if (v.lMajor == 2) {
    Write(32489, Scramble(text));
  } else {
    std::vector<uint8_t> b(21, ' ');
    // The count is the full field of 20, not the text's length as in SetText; reading it back
    // strips the blanks. The text may have at most 20 characters.
    b[0] = 20;
    std::copy(text.begin(), text.end(), b.begin() + 1);
    Write(30060, b);
  }
}

void Type2Logger::CorruptXorOf(uint8_t code, int times) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  // Only one command code is watched at a time; a new call replaces the earlier one together with
  // its remaining count.
  corruptCode_ = code;
  corruptTimes_ = times;
}

std::vector<std::vector<uint8_t>> Type2Logger::Requests() const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return requests_log_;
}

void Type2Logger::ClearRequests() {
  std::lock_guard<std::mutex> lock(stateMutex_);
  requests_log_.clear();
}

// ---- the line ----

bool Type2Logger::FAtLeast(int major, int minor) const {
  return v_.fMajor > major || (v_.fMajor == major && v_.fMinor >= minor);
}

// From firmware 2.06 on, a sum follows the XOR byte in requests and in replies alike. Reads v_
// without locking, so the caller holds the mutex.
bool Type2Logger::HasSum() const { return FAtLeast(2, 6); }

// Decides by firmware which record codes exist, for queries and writes alike. A query passes over
// a code that does not, and a write to it is refused.
bool Type2Logger::Supports(uint8_t c) const {
  const bool f205 = FAtLeast(2, 5);
  const bool f206 = FAtLeast(2, 6);
  if (c <= 8 || c == 10 || c == 11 || (c >= 12 && c <= 19) || c == 21 || c == 22 || c == 23 ||
      c == 24 || c == 113 || c == 114 || c == 117) {
    return true;
  }
  if (c == 9 || c == 29 || (c >= 81 && c <= 86) || c == 110) return f205;
  if (c == 20) return !f206;  // up to 2.05
  if (c == 25 || c == 26 || (c >= 70 && c <= 73) || (c >= 87 && c <= 89) || c == 111) return f206;
  if (c >= 61 && c <= 63) return FAtLeast(3, 2);
  if ((c >= 75 && c <= 77) || c == 115) return v_.fMajor >= 3;
  return false;
}

std::vector<uint8_t> Type2Logger::RecordBytes(uint8_t code) const {
  std::vector<uint8_t> data;
  if (code == 4) {
    data = ClockBytes(ClockLocked());
  } else if (code == 14) {
    if (!FAtLeast(2, 6)) {
      // Older firmware reports the voltage as an inverse: 3.3 V gives 637.5 / 3.3 = 193. The test
      // for a positive voltage avoids a division by zero.
      data = {0, static_cast<uint8_t>(voltage_ > 0 ? 637.5 / voltage_ : 0)};
    } else {
      // From 2.06 on the value is proportional, with 4.0 V as full scale: 3.3 V at 8 bits gives
      // 0.825 x 255, rounded to 210.
      const uint32_t max = (1u << resolution_) - 1;
      const uint32_t raw = static_cast<uint32_t>(std::lround(voltage_ / 4.0 * max));
      data = {static_cast<uint8_t>(raw >> 8), static_cast<uint8_t>(raw)};
    }
  } else {
    auto it = records_.find(code);
    // A record that is not stored adds nothing to the answer, not even an empty header.
    if (it == records_.end()) return {};
    data = it->second;
  }
  // Code, number of words, data, and an XOR over all of these. An interval of 15 minutes goes out
  // as 05 01 15 03 12.
  std::vector<uint8_t> rec = {code, static_cast<uint8_t>(data.size() / 2)};
  rec.insert(rec.end(), data.begin(), data.end());
  rec.push_back(Xor8(rec.data(), rec.size()));
  return rec;
}

std::vector<uint8_t> Type2Logger::Reply(uint8_t code, const std::vector<uint8_t>& counted) const {
  std::vector<uint8_t> r = {kLead, kUnit, code, static_cast<uint8_t>(counted.size())};
  r.insert(r.end(), counted.begin(), counted.end());
  // The XOR covers the payload alone, while the sum covers the whole frame so far, including the
  // XOR byte. The payload must not pass 255 bytes, since its length is sent in one byte.
  r.push_back(Xor8(counted.data(), counted.size()));
  if (HasSum()) r.push_back(Sum8(r.data(), r.size()));
  return r;
}

std::vector<uint8_t> Type2Logger::Ack(uint8_t code, uint8_t status) const {
  return Reply(code, {status});
}

SimulatedDevice::Parse Type2Logger::ParseFrame(const uint8_t* data, size_t size) {
  // Needs at least one byte. Dropping a single byte at a time lets the search find a real frame
  // that begins inside noise.
  if (data[0] != kLead) return Parse::Skip(1);
  if (size < 3) return Parse::More();
  if (data[1] != kUnit) return Parse::Skip(1);
  // Has to come before the length is read: a version request has none, and waiting for a fourth
  // byte would leave it unanswered.
  if (data[2] == kVersion) return Parse::Frame(3);
  if (size < 4) return Parse::More();
  bool sum;
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    // The lock is needed because Reset can change the version from another thread.
    sum = HasSum();
  }
  // Header, payload, XOR and perhaps the sum: a memory read with three payload bytes is 8 bytes
  // long, or 9 with the sum.
  const size_t length = 4 + data[3] + 1 + (sum ? 1 : 0);
  if (size < length) return Parse::More();
  // A frame whose checks fail may be noise that happened to start with a lead byte.
  if (Xor8(data + 4, data[3]) != data[4 + data[3]]) return Parse::Skip(1);
  if (sum && Sum8(data, length - 1) != data[length - 1]) return Parse::Skip(1);
  return Parse::Frame(length);
}

std::vector<uint8_t> Type2Logger::HandleFrame(const uint8_t* frame, size_t size) {
  // The request's own bytes cross the line before the logger can answer.
  if (const uint32_t baud = lineBaud_.load(); baud != 0) {
    // Ten bits cross the line for each byte, so 8 bytes at 9600 baud take 8333 microseconds. The
    // wait comes before the lock, so other threads can use the logger meanwhile.
    std::this_thread::sleep_for(
        std::chrono::microseconds(10'000'000LL * static_cast<int64_t>(size) / baud));
  }
  const int number = ++requests_;
  const int limit = answerLimit_.load();
  std::lock_guard<std::mutex> lock(stateMutex_);
  // Logged before the limit is checked, so requests that get no answer show up as well. A negative
  // limit means none, and an empty reply is silence on the line.
  requests_log_.emplace_back(frame, frame + size);
  if (limit >= 0 && number > limit) return {};
  CatchUpLocked();

  const uint8_t code = frame[2];
  std::vector<uint8_t> reply;
  if (code == kVersion) {
    // Major and minor version share one byte: 2.06 is 0x26. This reply carries no sum with any
    // firmware, unlike those made by Reply.
    const uint8_t body[] = {static_cast<uint8_t>(v_.fMajor << 4 | v_.fMinor), 0x75, 0x30};
    reply = {kLead, kUnit, kVersion, 3, body[0], body[1], body[2], Xor8(body, 3)};
  } else {
    const uint8_t n = frame[3];
    const uint8_t* p = frame + 4;
    // The read replies repeat the request's parameters in front of the data, so the payload is
    // copied here and the data added behind it.
    std::vector<uint8_t> counted(p, p + n);
    switch (code) {
      case kReadMemory: {
        if (n != 3) return {};
        const uint32_t a = static_cast<uint32_t>(p[0] << 8 | p[1]);
        const uint32_t len = p[2];
        // A request for nothing, for more than 128 bytes or past the memory's end gets no answer
        // at all, rather than a refusal.
        if (len == 0 || len > 128 || a + len > kMemory) return {};
        counted.insert(counted.end(), mem_.begin() + a, mem_.begin() + a + len);
        reply = Reply(code, counted);
        break;
      }
      case kReadControl: {
        if (n != 4) return {};
        // The address starts at the second payload byte; the first is not looked at and only
        // returned with the others.
        const uint32_t a = static_cast<uint32_t>(p[1] << 8 | p[2]);
        const uint32_t len = p[3];
        if (len == 0 || len > 128 || a + len > kMemory) return {};
        counted.insert(counted.end(), mem_.begin() + a, mem_.begin() + a + len);
        reply = Reply(code, counted);
        break;
      }
      case kWriteMemory: {
        // The payload is address, count and data, so the count must be exactly n - 3, and at least
        // one data byte is required.
        if (n < 4 || p[2] + 3u != n) return {};
        const uint32_t a = static_cast<uint32_t>(p[0] << 8 | p[1]);
        const uint32_t len = p[2];
        if (a + len > kMemory) return {};
        const bool page = (a >= kPage0 && a < kPage0 + kPageBytes) ||
                          (a >= kPage1 && a < kPage1 + 4 * kPageBytes);
        if (page && dropPageWrites_.load() > 0) {
          // Lost on the line: the logger never saw it, and its announcement still holds.
          --dropPageWrites_;
          return {};
        }
        // A used-up budget makes the logger fall silent on page writes; a negative budget is never
        // counted down and so sets no limit.
        if (page && pageWriteBudget_.load() == 0) return {};
        if (page && v_.fMajor >= 3 && !pageWriteArmed_) {
          reply = Ack(code, 1);  // refused: the page write was not announced
          break;
        }
        // An announcement is good for one write: any accepted write uses it up, even one outside
        // the pages, so with firmware 3 record 115 has to be written again before each page write.
        pageWriteArmed_ = false;
        if (page) {
          ++pageWritesTaken_;
          if (pageWriteBudget_.load() > 0) --pageWriteBudget_;
        }
        std::copy(p + 3, p + 3 + len, mem_.begin() + a);
        reply = Ack(code, 0);
        break;
      }
      case kReadReadings: {
        const bool bits = v_.fMajor >= 3;
        uint32_t s, e;
        if (bits) {
          if (n != 8) return {};
          s = static_cast<uint32_t>(p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3]);
          e = static_cast<uint32_t>(p[4] << 24 | p[5] << 16 | p[6] << 8 | p[7]);
        } else {
          if (n != 4) return {};
          s = static_cast<uint32_t>(p[0] << 8 | p[1]);
          e = static_cast<uint32_t>(p[2] << 8 | p[3]);
        }
        const uint32_t total = bits ? kReadingBits : kReadingBytes;
        // Both ends are inclusive, so e may be at most total - 1, and equal ends ask for one unit.
        if (e < s || e >= total || e - s + 1 > (bits ? 960u : 124u)) return {};
        // Firmware 3 asks in bits but gets whole bytes: bits 4 to 11 return bytes 0 and 1, and the
        // reader has to drop the four extra bits at each end.
        const uint32_t first = bits ? s / 8 : s;
        const uint32_t last = bits ? e / 8 : e;
        counted.insert(counted.end(), readings_.begin() + first, readings_.begin() + last + 1);
        reply = Reply(code, counted);
        break;
      }
      case kQuery: {
        std::vector<uint8_t> body;
        for (uint8_t k = 0; k < n; ++k) {
          if (!Supports(p[k])) continue;
          const std::vector<uint8_t> rec = RecordBytes(p[k]);
          body.insert(body.end(), rec.begin(), rec.end());
        }
        body.push_back(0);  // status
        // The length field is one byte, so a query whose records do not fit goes unanswered
        // instead of being cut short.
        if (body.size() > 255) return {};
        reply = Reply(code, body);
        break;
      }
      case kWriteRecord:
        reply = Ack(code, TakeRecordWrite(p, n).empty() ? 1 : 0);
        break;
      default: return {};
    }
  }
  if (corruptTimes_ > 0 && corruptCode_ == code && reply.size() >= 6) {
    --corruptTimes_;
    // In a reply made by Reply the XOR byte is last, or last but one when a sum follows. The sum
    // is worked out again afterwards, so only the XOR check fails at the receiver.
    const size_t x = reply.size() - (HasSum() ? 2 : 1);
    reply[x] ^= 0x5A;
    if (HasSum()) reply.back() = Sum8(reply.data(), reply.size() - 1);
  }
  return reply;
}

std::vector<uint8_t> Type2Logger::TakeRecordWrite(const uint8_t* rec, size_t n) {
  // The payload is a code, a word count, the data and an XOR, so its length must be 3 + 2 x words;
  // 05 01 15 03 12 passes with one word. An empty result tells HandleFrame to answer with status
  // 1.
  if (n < 3 || 3u + 2u * rec[1] != n || Xor8(rec, n - 1) != rec[n - 1]) return {};
  const uint8_t code = rec[0];
  if (!Supports(code)) return {};
  std::vector<uint8_t> data(rec + 2, rec + n - 1);
  if (code == 115) {
    // Record 115 only announces a page write and is not stored; the value returned just has to be
    // non-empty.
    pageWriteArmed_ = true;
    return {1};
  }
  if (code == 4 && data.size() >= 5) {
    // The clock bytes keep only the year's remainder by 4; the simulation keeps a whole
    // time, the year with that remainder nearest to the computer's.
    int y, mo, d, h, mi, s;
    CivilFromSeconds(static_cast<int64_t>(std::time(nullptr)), y, mo, d, h, mi, s);
    const int rem = data[3] >> 6;
    // The search covers last year to two years ahead. If the computer says 2026, remainder 1 gives
    // 2025, 2 gives 2026, 3 gives 2027 and 0 gives 2028.
    int best = y - 1;
    while (best % 4 != rem) ++best;
    // The masks take off the bits above the BCD digits, among them the year's remainder in the day
    // byte. Nothing is logged here; readings that fall due follow at the next catch-up.
    clockBase_ = DaysFromCivil(best, FromBcd(data[4] & 0x1F), FromBcd(data[3] & 0x3F)) * 86400 +
                 FromBcd(data[2]) * 3600 + FromBcd(data[1]) * 60 + FromBcd(data[0]);
    clockSet_ = Steady::now();
    return data;
  }
  // Only the record changes. channels_ and the other state made from it stay as they are, while a
  // new record 5 takes effect at once because IntervalLocked reads it each time.
  records_[code] = data;
  // A write with no data words is valid too, so it returns a filler byte to keep it apart from a
  // refusal.
  return data.empty() ? std::vector<uint8_t>{1} : data;
}

}  // namespace simdev
