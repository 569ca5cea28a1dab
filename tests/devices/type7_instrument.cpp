#include "tests/devices/type7_instrument.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>

namespace simdev {
namespace {

void Put16(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  v[at] = static_cast<uint8_t>(x);
  v[at + 1] = static_cast<uint8_t>(x >> 8);
}
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}
uint32_t Get16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t Get32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint8_t Bcd(unsigned v) { return static_cast<uint8_t>((v / 10 % 10) << 4 | (v % 10)); }
unsigned FromBcd(uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); }

void Seal(std::vector<uint8_t>& area) {
  const uint16_t crc = FastLinkInstrument::Crc(area.data(), area.size());
  area.push_back(static_cast<uint8_t>(crc));
  area.push_back(static_cast<uint8_t>(crc >> 8));
}


// Days from 2000-01-01 to the first of a year, and the days of each month.
bool Leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int64_t DaysBefore(int year) {
  int64_t days = 0;
  for (int y = 2000; y < year; ++y) days += Leap(y) ? 366 : 365;
  return days;
}

// Seconds from 1970-01-01 to 2000-01-01, where the instrument's times count from.
constexpr int64_t kSeconds1970To2000 = 946684800;

int64_t SecondsOf(const Type7Reading& r) {
  return DaysBefore(r.year) * 86400 + r.secondsOfYear;
}

// A reading's year and seconds into it from seconds since 2000.
void SetTime(Type7Reading& r, int64_t secondsSince2000) {
  int year = 2000;
  while (secondsSince2000 >= DaysBefore(year + 1) * 86400) ++year;
  r.year = static_cast<uint16_t>(year);
  r.secondsOfYear = static_cast<uint32_t>(secondsSince2000 - DaysBefore(year) * 86400);
}

}  // namespace

// ---- encoders ----

std::vector<uint8_t> Type7Instrument::EncodeArea1(const std::vector<Type7Group>& groups,
                                                  const std::vector<Type7User>& users,
                                                  bool newLayout, uint8_t flags) {
  std::vector<uint8_t> a(11, 0);
  a[1] = flags;
  a[2] = 11;
  // Texts go behind every group; their offsets are patched in once known.
  std::vector<std::pair<size_t, std::string>> texts;  // where the offset goes, the text
  std::vector<size_t> oldItems;                        // offsets of 1.19 items (relative)
  size_t previousGroup = 0;
  for (size_t g = 0; g < groups.size(); ++g) {
    const size_t start = a.size();
    a.resize(start + 7, 0);
    Put16(a, start + 2, g == 0 ? 0 : static_cast<uint32_t>(start - previousGroup));
    a[start + 4] = static_cast<uint8_t>(groups[g].items.size());
    a[start + 6] = static_cast<uint8_t>(groups[g].name.size());
    a.insert(a.end(), groups[g].name.begin(), groups[g].name.end());
    size_t previousItem = 0;
    for (size_t k = 0; k < groups[g].items.size(); ++k) {
      const Type7Item& it = groups[g].items[k];
      const size_t at = a.size();
      if (newLayout) {
        const size_t size = 16 + 4 * it.options.size();
        a.resize(at + size, 0);
        Put16(a, at, k + 1 < groups[g].items.size() ? static_cast<uint32_t>(size) : 0);
        Put16(a, at + 2, k == 0 ? 0 : static_cast<uint32_t>(at - previousItem));
        a[at + 4] = it.kind;
        Put16(a, at + 6, static_cast<uint16_t>(it.highTenthsF));
        Put16(a, at + 8, static_cast<uint16_t>(it.lowTenthsF));
        a[at + 10] = it.value;
        texts.push_back({at + 11, it.text});
        a[at + 15] = static_cast<uint8_t>(it.options.size());
        for (size_t o = 0; o < it.options.size(); ++o) texts.push_back({at + 16 + 4 * o, it.options[o]});
      } else {
        a.resize(at + 12, 0);
        a[at] = it.kind;
        Put16(a, at + 2, static_cast<uint16_t>(it.highTenthsF));
        Put16(a, at + 4, static_cast<uint16_t>(it.lowTenthsF));
        a[at + 6] = it.value;
        texts.push_back({at + 7, it.text});
        oldItems.push_back(at + 7);
      }
      previousItem = at;
    }
    if (g + 1 < groups.size()) Put16(a, start, static_cast<uint32_t>(a.size() - start));
    previousGroup = start;
  }
  for (const auto& [slot, text] : texts) {
    const size_t at = a.size();
    a.insert(a.end(), text.begin(), text.end());
    a.push_back(0);
    const bool relative = std::find(oldItems.begin(), oldItems.end(), slot) != oldItems.end();
    Put32(a, slot, static_cast<uint32_t>(relative ? at - (slot - 7) : at));
  }
  if (!users.empty()) {
    Put32(a, 3, static_cast<uint32_t>(a.size()));
    a.push_back(static_cast<uint8_t>(users.size()));
    for (const Type7User& u : users) {
      uint8_t code[4] = {0xFF, 0xFF, 0xFF, 0xFF};
      for (size_t d = 0; d < u.code.size() && d < 8; ++d) {
        const uint8_t n = static_cast<uint8_t>(u.code[d] - '0');
        code[d / 2] = static_cast<uint8_t>(d % 2 == 0 ? (code[d / 2] & 0x0F) | (n << 4)
                                                      : (code[d / 2] & 0xF0) | n);
      }
      a.insert(a.end(), code, code + 4);
      std::vector<uint8_t> name(20, 0);
      std::memcpy(name.data(), u.name.data(), std::min<size_t>(u.name.size(), 20));
      a.insert(a.end(), name.begin(), name.end());
    }
  } else {
    a.push_back(0);
  }
  Put32(a, 7, static_cast<uint32_t>(a.size() + 2));
  Seal(a);
  return a;
}

std::vector<uint8_t> Type7Instrument::EncodeArea3(const std::vector<Type7User>& users) {
  std::vector<uint8_t> a(8, 0);
  Put32(a, 4, static_cast<uint32_t>(users.size() * 18));
  for (const Type7User& u : users) {
    std::vector<uint8_t> e(18, 0);
    Put16(e, 0, u.rights);
    std::memcpy(e.data() + 2, u.password.data(), std::min<size_t>(u.password.size(), 16));
    a.insert(a.end(), e.begin(), e.end());
  }
  Seal(a);
  return a;
}

std::vector<uint8_t> Type7Instrument::EncodeReadings(const std::vector<Type7Reading>& readings,
                                                     bool newLayout) {
  std::vector<uint8_t> out;
  for (const Type7Reading& r : readings) {
    std::vector<uint8_t> b(newLayout ? 10 : 9, 0);
    b[0] = r.group;
    b[1] = r.item;
    b[2] = r.user;
    Put16(b, 3, static_cast<uint16_t>(r.tenthsF));
    Put32(b, 5, (r.secondsOfYear & 0x01FFFFFF) | (static_cast<uint32_t>(r.year - 2000) << 25));
    if (newLayout) b[9] = r.action;
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

// ---- state ----

Type7Instrument::Type7Instrument(unsigned comNumber) : FastLinkInstrument(comNumber, kLead) {
  UtcSecondsSince2000 = [] {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::seconds>(now).count() - 946684800;
  };
  identity_[0] = 0x20;  // firmware 1.20
  identity_[1] = 0x01;
  const uint8_t serial[4] = {0x78, 0x56, 0x34, 0x12};
  std::memcpy(identity_ + 2, serial, 4);
  identity_[6] = 1;
  identity_[7] = 1;
  identity_[24] = 60;
  settings_ = {0x04 | 0x02, 0, 5, 20, 153, 0, 0};
  textLimits_ = {15, 15, 20, 15, 0, 0, 0, 0, 0, 0};
  areas_[1] = EncodeArea1({}, {}, true);
  areas_[3] = EncodeArea3({});
  areas_[2].assign(2500 * 10, 0);
}

void Type7Instrument::SetFirmware(uint8_t major, uint8_t minor) {
  std::lock_guard<std::mutex> lock(state_);
  identity_[0] = Bcd(minor);
  identity_[1] = Bcd(major);
}
void Type7Instrument::SetIdentityByte(size_t offset, uint8_t value) {
  std::lock_guard<std::mutex> lock(state_);
  if (offset < sizeof identity_) identity_[offset] = value;
}
void Type7Instrument::SetSerial(const uint8_t (&serial)[4]) {
  std::lock_guard<std::mutex> lock(state_);
  std::memcpy(identity_ + 2, serial, 4);
}
void Type7Instrument::SetBattery(uint16_t value) {
  std::lock_guard<std::mutex> lock(state_);
  identity_[24] = static_cast<uint8_t>(value);
  identity_[25] = static_cast<uint8_t>(value >> 8);
}
void Type7Instrument::SetSettings(std::vector<uint8_t> payload) {
  std::lock_guard<std::mutex> lock(state_);
  settings_ = std::move(payload);
}
std::vector<uint8_t> Type7Instrument::Settings() const {
  std::lock_guard<std::mutex> lock(state_);
  return settings_;
}
void Type7Instrument::SetTextLimits(std::vector<uint8_t> limits) {
  std::lock_guard<std::mutex> lock(state_);
  textLimits_ = std::move(limits);
}
void Type7Instrument::SetMemorySize(uint32_t size) {
  std::lock_guard<std::mutex> lock(state_);
  memorySize_ = size;
}
void Type7Instrument::SetArea(uint8_t area, std::vector<uint8_t> bytes) {
  std::lock_guard<std::mutex> lock(state_);
  if (area >= 1 && area <= 3) areas_[area] = std::move(bytes);
}
std::vector<uint8_t> Type7Instrument::Area(uint8_t area) const {
  std::lock_guard<std::mutex> lock(state_);
  return area < 4 ? areas_[area] : std::vector<uint8_t>();
}
void Type7Instrument::SetStoredReadings(const std::vector<Type7Reading>& readings,
                                        uint32_t capacity) {
  std::lock_guard<std::mutex> lock(state_);
  const bool newLayout = NewLayoutLocked();
  std::vector<uint8_t> bytes = EncodeReadings(readings, newLayout);
  bytes.resize(std::max<size_t>(bytes.size(), size_t{capacity} * (newLayout ? 10 : 9)), 0);
  areas_[2] = std::move(bytes);
  storedCount_ = static_cast<uint32_t>(readings.size());
  record_.Begin(readings.empty() ? 0 : SecondsOf(readings.front()) + kSeconds1970To2000, 0);
  for (const Type7Reading& r : readings) {
    record_.Add({static_cast<uint32_t>(int32_t{r.tenthsF})}, SecondsOf(r) + kSeconds1970To2000);
  }
}

void Type7Instrument::SetCodes(CodeSource codes) {
  std::lock_guard<std::mutex> lock(state_);
  record_.SetCodes(std::move(codes));
}

void Type7Instrument::LogMore(size_t n) {
  std::lock_guard<std::mutex> lock(state_);
  const bool newLayout = NewLayoutLocked();
  const size_t size = newLayout ? 10 : 9;
  for (size_t k = 0; k < n && (size_t{storedCount_} + 1) * size <= areas_[2].size(); ++k) {
    const int64_t now = NowLocked();
    const int64_t newest = record_.Count() == 0 ? now : record_.Newest() - kSeconds1970To2000 + 1;
    const int64_t at = std::max(now, newest);
    clockOffset_ += at - now;
    Type7Reading r;
    r.tenthsF = static_cast<int16_t>(record_.NextCodes(0, 1, 0x3FF).at(0));
    SetTime(r, at);
    const std::vector<uint8_t> bytes = EncodeReadings({r}, newLayout);
    std::copy(bytes.begin(), bytes.end(), areas_[2].begin() + static_cast<std::ptrdiff_t>(storedCount_ * size));
    ++storedCount_;
    if (record_.Count() == 0) record_.Begin(at + kSeconds1970To2000, 0);
    record_.Add({static_cast<uint32_t>(int32_t{r.tenthsF})}, at + kSeconds1970To2000);
  }
}

LoggedTrip Type7Instrument::Logged() const {
  std::lock_guard<std::mutex> lock(state_);
  return record_.Trip(storedCount_);
}

bool Type7Instrument::NewLayoutLocked() const {
  const unsigned major = FromBcd(identity_[1]);
  return major > 1 || (major == 1 && FromBcd(identity_[0]) >= 20);
}
uint32_t Type7Instrument::StoredCount() const {
  std::lock_guard<std::mutex> lock(state_);
  return storedCount_;
}
void Type7Instrument::SetClockOffset(int64_t seconds) {
  std::lock_guard<std::mutex> lock(state_);
  clockOffset_ = seconds;
}
int64_t Type7Instrument::ClockOffset() const {
  std::lock_guard<std::mutex> lock(state_);
  return clockOffset_;
}

int64_t Type7Instrument::NowLocked() const { return UtcSecondsSince2000() + clockOffset_; }

// ---- the line ----



std::vector<uint8_t> Type7Instrument::Identity() {
  std::vector<uint8_t> id(identity_, identity_ + 64);
  Put32(id, 12, memorySize_);
  Put32(id, 16, storedCount_);
  return id;
}

bool Type7Instrument::Answer(uint8_t code, const uint8_t* p, size_t n, std::vector<uint8_t>& out) {
  const std::vector<uint8_t> ok = {0};
  auto reply = [&](const std::vector<uint8_t>& payload) {
    out = payload;
    return true;
  };
  switch (code) {
    case 0xA2: return reply(settings_);
    case 0xA4:
      if (n < 7 || n != 7u + p[6]) return false;
      settings_.assign(p, p + n);
      return reply(ok);
    case 0xB0: return reply(textLimits_);
    case 0xB4: {
      const int64_t now = NowLocked();
      int64_t days = now / 86400;
      const int64_t rest = now % 86400;
      int year = 2000;
      while (days >= (Leap(year) ? 366 : 365)) days -= Leap(year++) ? 366 : 365;
      static const int kMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
      int month = 0;
      while (days >= kMonth[month] + (month == 1 && Leap(year) ? 1 : 0)) {
        days -= kMonth[month] + (month == 1 && Leap(year) ? 1 : 0);
        ++month;
      }
      const unsigned base = static_cast<unsigned>(year - year % 4);
      return reply({Bcd(rest % 60), Bcd(rest / 60 % 60), Bcd(static_cast<unsigned>(rest / 3600)), 0,
                    Bcd(static_cast<unsigned>(days + 1)), Bcd(static_cast<unsigned>(month + 1)),
                    static_cast<uint8_t>(year % 4), Bcd(base % 100), Bcd(base / 100), 0, 0, 0});
    }
    case 0xB6: {
      if (n < 9) return false;
      const int year = static_cast<int>(100 * FromBcd(p[8]) + FromBcd(p[7]) + p[6]);
      const int month = static_cast<int>(FromBcd(p[5]));
      static const int kMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
      if (year < 2000 || month < 1 || month > 12) return false;
      int64_t days = DaysBefore(year) + FromBcd(p[4]) - 1;
      for (int m = 0; m + 1 < month; ++m) days += kMonth[m] + (m == 1 && Leap(year) ? 1 : 0);
      const int64_t set = days * 86400 + FromBcd(p[2]) * 3600 + FromBcd(p[1]) * 60 + FromBcd(p[0]);
      clockOffset_ = set - UtcSecondsSince2000();
      return reply(ok);
    }
    case 0xC0:
      for (size_t at = 0; at + 6 <= n; at += 6) {
        const uint8_t area = p[at];
        if (area < 1 || area > 3) continue;
        areas_[area].resize(Get32(p + at + 2), 0);
      }
      return reply(ok);
    case 0xC2: {
      std::vector<uint8_t> e(18, 0);
      for (uint8_t area = 1; area <= 3; ++area) {
        e[(area - 1) * 6] = area;
        Put32(e, (area - 1) * 6 + 2, static_cast<uint32_t>(areas_[area].size()));
      }
      return reply(e);
    }
    case 0xD0: return reply(ok);
    case 0xD6:
      if (std::find(p, p + n, uint8_t{2}) != p + n) {
        storedCount_ = 0;
        std::fill(areas_[2].begin(), areas_[2].end(), 0);
        record_.Begin(0, 0);
      }
      return reply(ok);
    case 0xD2:
    case 0xD4: {
      if (n < 8) return false;
      const uint8_t area = p[0];
      const uint32_t at = Get32(p + 2);
      const uint32_t count = Get16(p + 6);
      if (area < 1 || area > 3 || count + 8u > BlockLimitLocked()) return false;
      std::vector<uint8_t>& bytes = areas_[area];
      if (uint64_t{at} + count > bytes.size()) return false;
      if (code == 0xD2) {
        if (n != 8u + count) return false;
        std::copy(p + 8, p + 8 + count, bytes.begin() + at);
        return reply(ok);
      }
      std::vector<uint8_t> out(p, p + 8);
      out.insert(out.end(), bytes.begin() + at, bytes.begin() + at + count);
      return reply(out);
    }
    default: return false;
  }
}

}  // namespace simdev
