/*
 * Simulates an instrument whose memory is three byte areas: groups, items and users in area 1,
 * stored readings in area 2, rights and passwords in area 3. The encoders build those bytes and
 * DecodeLists reads them back, so both sides must change together. Answer works on the raw areas
 * by request code: an update is opened with D0, the areas are resized with C0 and written with D2,
 * and D6 closes it and judges the result. The firmware bytes choose between two layouts. Public
 * methods lock state_; Answer, Identity and the Locked helpers take no lock here, so their caller
 * must hold it.
 */
#include "tests/devices/type7_instrument.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>

namespace simdev {
namespace {

// Numbers go low byte first. The vector must already reach past the last byte written, as nothing
// here grows it.
void Put16(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  v[at] = static_cast<uint8_t>(x);
  v[at + 1] = static_cast<uint8_t>(x >> 8);
}
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}
uint32_t Get16(const uint8_t* p) { return p[0] | (p[1] << 8); }
// The top byte is widened before its shift, because a value of 0x80 or more would otherwise reach
// the sign bit of an int.
uint32_t Get32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
// Keeps the last two decimal digits: 59 gives 0x59 and 123 gives 0x23.
uint8_t Bcd(unsigned v) { return static_cast<uint8_t>((v / 10 % 10) << 4 | (v % 10)); }
unsigned FromBcd(uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); }

// Appends the checksum of what the area holds so far, low byte first. Every other field, lengths
// included, must be final before this call.
void Seal(std::vector<uint8_t>& area) {
  const uint16_t crc = FastLinkInstrument::Crc(area.data(), area.size());
  area.push_back(static_cast<uint8_t>(crc));
  area.push_back(static_cast<uint8_t>(crc >> 8));
}

// Where area 1's checksum covers up to (the checked length less 2), or 0 when it does not
// read: the checked length out of the area, a bad checksum or a layout other than 0.0.
// An area of at most 14 bytes holds no checklist and reads as empty (its end is 0 too).
uint32_t Area1End(const std::vector<uint8_t>& a1) {
  // 14 bytes is what EncodeArea1 makes of no groups and no users: an 11-byte header, a zero user
  // count and the checksum.
  if (a1.size() <= 14) return 0;
  // The stored length counts the two checksum bytes as well, so the checksum sits at checked - 2
  // and covers everything before it.
  const uint32_t checked = Get32(a1.data() + 7);
  if (checked < 14 || checked > a1.size()) return 0;
  const uint32_t end = checked - 2;
  return FastLinkInstrument::Crc(a1.data(), end) == Get16(a1.data() + end) && a1[0] == 0 ? end : 0;
}

// Whether area 3 passes its checksum: in its last two bytes, or right behind the entries its
// header counts (an area given more room than its entries).
bool Area3Reads(const std::vector<uint8_t>& a3) {
  if (a3.empty()) return true;
  if (a3.size() < 10) return false;
  // Header of 8 bytes plus the entries' length in 64 bits, so that a huge length cannot wrap round
  // to a small offset. For two users this is 8 + 36 = 44, which still finds the checksum after the
  // area has been resized from 46 to 64 bytes.
  const uint64_t behind = 8 + uint64_t{Get32(a3.data() + 4)};
  const auto sealedAt = [&](uint64_t end) {
    return end + 2 <= a3.size() && FastLinkInstrument::Crc(a3.data(), end) == Get16(a3.data() + end);
  };
  return sealedAt(a3.size() - 2) || sealedAt(behind);
}


// Days from 2000-01-01 to the first of a year, and the days of each month.
bool Leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
// Years up to 2000 give 0; 2001 gives 366, since 2000 was a leap year.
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
  // Stops at the last year that has begun by then: 31,622,400 seconds are exactly 366 days and
  // give second 0 of 2001. Times before 2000 are not representable here.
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
  // The 11-byte header holds the flags at 1, the first group's offset at 2, the user table's
  // offset at 3 and the checked length at 7. The last two stay 0 until the parts they describe
  // have been laid out.
  std::vector<uint8_t> a(11, 0);
  a[1] = flags;
  a[2] = 11;
  // Texts go behind every group; their offsets are patched in once known.
  std::vector<std::pair<size_t, std::string>> texts;  // where the offset goes, the text
  std::vector<size_t> oldItems;                        // offsets of 1.19 items (relative)
  size_t previousGroup = 0;
  for (size_t g = 0; g < groups.size(); ++g) {
    const size_t start = a.size();
    // A group header is 7 bytes: distance to the next group, distance back to the previous one,
    // item count at 4 and name length at 6. Count and name length have one byte each, so neither
    // may exceed 255.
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
        // The size varies with the options: 16 fixed bytes and a 4-byte text offset for each, so
        // two options make 24.
        const size_t size = 16 + 4 * it.options.size();
        a.resize(at + size, 0);
        // The distance to the next item; 0 marks the last one, and DecodeLists stops there
        // whatever the group's count says.
        Put16(a, at, k + 1 < groups[g].items.size() ? static_cast<uint32_t>(size) : 0);
        Put16(a, at + 2, k == 0 ? 0 : static_cast<uint32_t>(at - previousItem));
        a[at + 4] = it.kind;
        // The cast keeps the two's complement bits of a negative limit: -50 is stored as 0xFFCE,
        // and the reader casts it back to int16_t.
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
        // Remembers the slot, not the item's start; the patching below takes off the 7 again to
        // find the item.
        oldItems.push_back(at + 7);
      }
      previousItem = at;
    }
    // Can only be filled in now, when the group's items have fixed its length. The last group
    // keeps 0, which ends the chain.
    if (g + 1 < groups.size()) Put16(a, start, static_cast<uint32_t>(a.size() - start));
    previousGroup = start;
  }
  for (const auto& [slot, text] : texts) {
    const size_t at = a.size();
    a.insert(a.end(), text.begin(), text.end());
    a.push_back(0);
    const bool relative = std::find(oldItems.begin(), oldItems.end(), slot) != oldItems.end();
    // The older layout counts a text's offset from its item, the newer one from the start of the
    // area. With an old item at 20, its slot at 27 and the text at 60, the slot gets 40; in the
    // new layout it would get 60.
    Put32(a, slot, static_cast<uint32_t>(relative ? at - (slot - 7) : at));
  }
  if (!users.empty()) {
    Put32(a, 3, static_cast<uint32_t>(a.size()));
    // No group header fits behind the table: nothing reads as a group.
    if (groups.empty()) a[2] = static_cast<uint8_t>(std::min<size_t>(a.size() + 1 + 24 * users.size(), 255));
    a.push_back(static_cast<uint8_t>(users.size()));
    for (const Type7User& u : users) {
      // Up to eight digits, two to a byte with the first in the high half; unused halves stay 0xF,
      // which ends the code for the reader. "123" becomes 12 3F FF FF. The code must consist of
      // decimal digits.
      uint8_t code[4] = {0xFF, 0xFF, 0xFF, 0xFF};
      for (size_t d = 0; d < u.code.size() && d < 8; ++d) {
        const uint8_t n = static_cast<uint8_t>(u.code[d] - '0');
        code[d / 2] = static_cast<uint8_t>(d % 2 == 0 ? (code[d / 2] & 0x0F) | (n << 4)
                                                      : (code[d / 2] & 0xF0) | n);
      }
      a.insert(a.end(), code, code + 4);
      // Padded with zeros or cut to 20 bytes. A name of exactly 20 has no terminator, hence the
      // bounded strnlen in DecodeLists.
      std::vector<uint8_t> name(20, 0);
      std::memcpy(name.data(), u.name.data(), std::min<size_t>(u.name.size(), 20));
      a.insert(a.end(), name.begin(), name.end());
    }
  } else {
    a.push_back(0);
  }
  // Adds the two bytes Seal is about to append. It has to be set first because the checksum covers
  // this field too.
  Put32(a, 7, static_cast<uint32_t>(a.size() + 2));
  Seal(a);
  return a;
}

// Entries carry no user code: the n-th entry belongs to the n-th user of area 1, so both areas
// must be encoded from the same order. The header gives the entries' length in bytes, 18 for each
// user.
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
    // The low 25 bits hold the seconds into the year, enough for a leap year's 31,622,400, and the
    // upper 7 the years since 2000. Second 100 of 2024 is 24 x 2^25 + 100 = 805,306,468. Years
    // 2000 to 2127 fit.
    Put32(b, 5, (r.secondsOfYear & 0x01FFFFFF) | (static_cast<uint32_t>(r.year - 2000) << 25));
    if (newLayout) b[9] = r.action;
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

// ---- the instrument's own reading of its lists ----

Type7Lists Type7Instrument::DecodeLists(const std::vector<uint8_t>& a1, const std::vector<uint8_t>& a3,
                                        bool newLayout) {
  // The result is marked whole only once all that is needed has been read; an early return below
  // leaves whole unset but may still carry the groups and users found so far.
  Type7Lists lists;
  if (a1.size() <= 14) {
    lists.whole = true;
    return lists;
  }
  const uint32_t end = Area1End(a1);
  if (end == 0) return lists;
  // Reads up to a zero byte or the checksum, whichever comes first, so an unterminated text cannot
  // run out of the area. Offset 0 means no text.
  auto text = [&](uint64_t at) {
    if (at == 0 || at >= end) return std::string();
    std::string t;
    while (at < end && a1[at] != 0) t += static_cast<char>(a1[at++]);
    return t;
  };
  // Groups while a whole group header fits before the checksum.
  for (uint64_t g = a1[2]; g + 7 <= end;) {
    const uint8_t* h = a1.data() + g;
    // The name's length comes from the area itself, so it is checked before the name is copied.
    if (g + 7 + h[6] > end) break;
    Type7Group group;
    group.name.assign(reinterpret_cast<const char*>(h + 7), h[6]);
    uint64_t at = g + 7 + h[6];
    for (unsigned k = 0; k < h[4]; ++k) {
      Type7Item item;
      const uint8_t* p = a1.data() + at;
      if (newLayout) {
        // The fixed 16 bytes are checked first because the option count is read from the last of
        // them. An item that does not fit ends the group's list, and the items before it are kept.
        if (at + 16 > end || at + 16 + 4u * p[15] > end) break;
        item.kind = p[4] & 3;
        item.highTenthsF = static_cast<int16_t>(Get16(p + 6));
        item.lowTenthsF = static_cast<int16_t>(Get16(p + 8));
        item.value = p[10];
        item.text = text(Get32(p + 11));
        for (unsigned o = 0; o < p[15]; ++o) {
          const uint32_t offset = Get32(p + 16 + 4 * o);
          // An option with no usable offset is left out, so the ones after it move up a place.
          if (offset != 0 && offset < end) item.options.push_back(text(offset));
        }
      } else {
        if (at + 12 > end) break;
        item.kind = p[0] & 3;
        item.highTenthsF = static_cast<int16_t>(Get16(p + 2));
        item.lowTenthsF = static_cast<int16_t>(Get16(p + 4));
        item.value = p[6];
        const uint32_t offset = Get32(p + 7);
        if (offset != 0) item.text = text(at + offset);
      }
      group.items.push_back(std::move(item));
      if (!newLayout) {
        at += 12;
      } else if (Get16(p) == 0) {
        break;
      } else {
        at += Get16(p);
      }
    }
    lists.groups.push_back(std::move(group));
    // 0 ends the chain. Any other distance is positive, so the walk moves forward and must end.
    if (Get16(h) == 0) break;
    g += Get16(h);
  }
  const uint32_t table = Get32(a1.data() + 3);
  if (table != 0 && table < end) {
    // Stops at the count or at the first 24-byte entry that would reach into the checksum.
    for (unsigned i = 0; i < a1[table] && table + 1 + 24 * (i + 1) <= end; ++i) {
      const uint8_t* r = a1.data() + table + 1 + 24 * i;
      Type7User user;
      for (unsigned d = 0; d < 8; ++d) {
        const unsigned nibble = (r[d / 2] >> (d % 2 == 0 ? 4 : 0)) & 0x0F;
        if (nibble == 0x0F) break;
        user.code += static_cast<char>('0' + nibble);
      }
      user.name.assign(reinterpret_cast<const char*>(r + 4), strnlen(reinterpret_cast<const char*>(r + 4), 20));
      lists.users.push_back(std::move(user));
    }
  }
  // Without users there is nothing to look up in area 3, so its state does not matter.
  if (lists.users.empty()) {
    lists.whole = true;
    return lists;
  }
  // Area3Reads passes an empty area, but users need their entries, so emptiness is tested
  // separately. Passing also means at least 10 bytes, which the subtraction below relies on.
  if (a3.empty() || !Area3Reads(a3)) return lists;
  // Takes the smaller of the length the header claims and the room between header and checksum. 46
  // bytes give (46 - 10) / 18 = 2 entries; more entries than users are allowed, fewer are not.
  const uint64_t entries = std::min<uint64_t>(Get32(a3.data() + 4), a3.size() - 10) / 18;
  if (entries < lists.users.size()) return lists;
  for (size_t i = 0; i < lists.users.size(); ++i) {
    const uint8_t* e = a3.data() + 8 + 18 * i;
    lists.users[i].rights = static_cast<uint16_t>(Get16(e));
    lists.users[i].password.assign(reinterpret_cast<const char*>(e + 2), strnlen(reinterpret_cast<const char*>(e + 2), 16));
  }
  lists.whole = true;
  return lists;
}

// Moves the area's room to the end of area 2 as zeros, so the sum of the area sizes stays the same
// and the readings already stored keep their places. Meant for areas 1 and 3 only.
void Type7Instrument::GiveUpLocked(uint8_t area) {
  areas_[2].resize(areas_[2].size() + areas_[area].size(), 0);
  areas_[area].clear();
}

// ---- state ----

Type7Instrument::Type7Instrument(unsigned comNumber) : FastLinkInstrument(comNumber, kLead) {
  // Kept as a replaceable function; NowLocked and the clock setting in Answer both go through it,
  // so the offset between them stays consistent.
  UtcSecondsSince2000 = [] {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::seconds>(now).count() - 946684800;
  };
  // Minor version first, both in BCD. 1.20 is the lowest version with the newer layout, which is
  // why the empty area 1 below is encoded with it.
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
  // Room for 2500 readings of 10 bytes. The size is capacity only; storedCount_ says how many are
  // really there.
  areas_[2].assign(2500 * 10, 0);
}

// Switches the layout used from now on, but does not convert the areas: lists and readings set
// earlier must be set again if the layout changes.
void Type7Instrument::SetFirmware(uint8_t major, uint8_t minor) {
  std::lock_guard<std::mutex> lock(state_);
  identity_[0] = Bcd(minor);
  identity_[1] = Bcd(major);
}
// Offsets outside the block are ignored. Bytes 12 to 19 never show in a reply, because Identity
// writes the memory size and reading count over them.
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
// The bytes are taken without a checksum test, so unreadable lists can be set up too. Replacing
// area 2 leaves storedCount_ and record_ as they were; SetStoredReadings changes all three
// together.
void Type7Instrument::SetArea(uint8_t area, std::vector<uint8_t> bytes) {
  std::lock_guard<std::mutex> lock(state_);
  if (area >= 1 && area <= 3) areas_[area] = std::move(bytes);
}
std::vector<uint8_t> Type7Instrument::Area(uint8_t area) const {
  std::lock_guard<std::mutex> lock(state_);
  return area < 4 ? areas_[area] : std::vector<uint8_t>();
}
Type7Lists Type7Instrument::Lists() const {
  std::lock_guard<std::mutex> lock(state_);
  return DecodeLists(areas_[1], areas_[3], NewLayoutLocked());
}
void Type7Instrument::SetStoredReadings(const std::vector<Type7Reading>& readings,
                                        uint32_t capacity) {
  std::lock_guard<std::mutex> lock(state_);
  const bool newLayout = NewLayoutLocked();
  std::vector<uint8_t> bytes = EncodeReadings(readings, newLayout);
  // The capacity is a number of readings, not bytes, and never cuts off readings that were passed
  // in.
  bytes.resize(std::max<size_t>(bytes.size(), size_t{capacity} * (newLayout ? 10 : 9)), 0);
  areas_[2] = std::move(bytes);
  storedCount_ = static_cast<uint32_t>(readings.size());
  record_.Begin(readings.empty() ? 0 : SecondsOf(readings.front()) + kSeconds1970To2000, 0);
  for (const Type7Reading& r : readings) {
    // The record counts from 1970, the readings from 2000. The value is sign-extended first, so -5
    // is recorded as 0xFFFFFFFB.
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
  // Logging stops when the next reading no longer fits; old readings are not overwritten.
  for (size_t k = 0; k < n && (size_t{storedCount_} + 1) * size <= areas_[2].size(); ++k) {
    const int64_t now = NowLocked();
    // Each reading comes at least one second after the newest. If the clock shows 1000 and the
    // newest is at 1000, the new one gets 1001 and the clock is moved on by 1, so no reading lies
    // ahead of the clock.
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
// Changes only what Identity reports; logging and StoredCount go on with the real number. 0
// withdraws the claim.
void Type7Instrument::ClaimStoredCount(uint32_t count) {
  std::lock_guard<std::mutex> lock(state_);
  claimedCount_ = count;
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
  Put32(id, 16, claimedCount_ != 0 ? claimedCount_ : storedCount_);
  return id;
}

// Returns true with the reply's payload in out, or false for a request it refuses, leaving out
// untouched.
bool Type7Instrument::Answer(uint8_t code, const uint8_t* p, size_t n, std::vector<uint8_t>& out) {
  const std::vector<uint8_t> ok = {0};
  auto reply = [&](const std::vector<uint8_t>& payload) {
    out = payload;
    return true;
  };
  switch (code) {
    case 0xA2: return reply(settings_);
    case 0xA4:
      // Byte 6 gives the length of what follows the 7 fixed bytes, so it may be read only after
      // the first test.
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
      // Days count from 0 and February gets its extra day here: day 59 of 2024 leaves 28 after
      // January, which is 29 February.
      while (days >= kMonth[month] + (month == 1 && Leap(year) ? 1 : 0)) {
        days -= kMonth[month] + (month == 1 && Leap(year) ? 1 : 0);
        ++month;
      }
      // The year is sent as the last multiple of four and the years since: 2027 goes out as 3,
      // 0x24, 0x20. Request B6 adds them up the same way.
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
      // DaysBefore counts from 2000 and the month indexes the table, so other values are refused.
      // The day is not checked against its month: 31 April comes out as 1 May.
      if (year < 2000 || month < 1 || month > 12) return false;
      int64_t days = DaysBefore(year) + FromBcd(p[4]) - 1;
      for (int m = 0; m + 1 < month; ++m) days += kMonth[m] + (m == 1 && Leap(year) ? 1 : 0);
      const int64_t set = days * 86400 + FromBcd(p[2]) * 3600 + FromBcd(p[1]) * 60 + FromBcd(p[0]);
      // Only the difference to the time source is stored, so the clock runs on from the time set.
      clockOffset_ = set - UtcSecondsSince2000();
      return reply(ok);
    }
    // All entries are checked before the first is applied, so a refused request changes no area.
    // An entry is 6 bytes, with the area first and its new size at 2.
    case 0xC0:
      for (size_t at = 0; at + 6 <= n; at += 6) {
        if (p[at] >= 1 && p[at] <= 3 && !updating_[p[at]]) return false;
      }
      for (size_t at = 0; at + 6 <= n; at += 6) {
        const uint8_t area = p[at];
        if (area < 1 || area > 3) continue;
        // Growing adds zeros and shrinking cuts the end; the remaining bytes stay until D2
        // overwrites them.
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
    case 0xD0:
      for (size_t i = 0; i < n; ++i) {
        if (p[i] >= 1 && p[i] <= 3) updating_[p[i]] = true;
      }
      return reply(ok);
    // Checked in full first, as for C0: if one named area has no open update, none is closed.
    case 0xD6:
      for (size_t i = 0; i < n; ++i) {
        if (p[i] >= 1 && p[i] <= 3 && !updating_[p[i]]) return false;
      }
      for (size_t i = 0; i < n; ++i) {
        if (p[i] >= 1 && p[i] <= 3) updating_[p[i]] = false;
      }
      // The instrument takes the lists of an area whose update ends anew and reorganises
      // its memory: an area that does not read is given up (its level becomes 0, its
      // memory goes to the stored readings), as a list the keypad cannot use.
      if (std::find(p, p + n, uint8_t{1}) != p + n && areas_[1].size() > 14 && Area1End(areas_[1]) == 0) {
        // The size is tested as well because Area1End gives 0 both for an empty area and for one
        // that does not read; only the second is given up.
        GiveUpLocked(1);
      }
      if (std::find(p, p + n, uint8_t{3}) != p + n && !Area3Reads(areas_[3])) GiveUpLocked(3);
      // Ending an update of area 2 erases the readings, including anything D2 wrote there
      // meanwhile. The area keeps its size.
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
      // The limit covers the 8 header bytes as well as the data, for reads too, since their reply
      // repeats the header.
      if (area < 1 || area > 3 || count + 8u > BlockLimitLocked()) return false;
      std::vector<uint8_t>& bytes = areas_[area];
      // Added in 64 bits: offset 0xFFFFFFF0 plus 32 would wrap to 16 in 32 bits and pass.
      if (uint64_t{at} + count > bytes.size()) return false;
      if (code == 0xD2) {
        // A write needs an open update and exactly the announced number of bytes; a read needs
        // neither.
        if (n != 8u + count || !updating_[area]) return false;
        std::copy(p + 8, p + 8 + count, bytes.begin() + at);
        return reply(ok);
      }
      // This local hides the parameter of the same name; reply captured the parameter and copies
      // the local into it.
      std::vector<uint8_t> out(p, p + 8);
      out.insert(out.end(), bytes.begin() + at, bytes.begin() + at + count);
      return reply(out);
    }
    default: return false;
  }
}

}  // namespace simdev
