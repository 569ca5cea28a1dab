/*
 * Simulates a station that keeps copies of logger memories as numbered records and answers
 * requests about them. A directory area lists the records by address and length within a second
 * area that holds their bytes. Tests build records with LoggerRecord and store them with
 * AddRecord; later changes unpack the whole store with StoredLocked and pack it again with
 * LayOutLocked, so addresses and lengths stay in step. Requests reach the same state through
 * Answer, where an area must be opened before its bytes can be read. The public accessors take the
 * state_ mutex, while the Locked helpers expect it to be held.
 */
#include "tests/devices/type15_station.h"

#include <algorithm>

#include "tests/devices/type13_logger.h"

namespace simdev {
namespace {

// Bytes 3 and 4 of the directory header count the bytes in use, header included, so 29 means (29 -
// 5) / 12 = 2 entries. In an entry, byte 1 marks a full-size record, bytes 6-8 hold its address
// relative to kRecordBase and bytes 9-11 its length.
constexpr size_t kDirectoryHeader = 5;
constexpr size_t kEntryBytes = 12;
constexpr size_t kRingStart = 180;
constexpr size_t kLoggerMemory = 2048;
// A record's readings start here. Before them come the total length (bytes 1-3), the clock (from
// 8), the identity block (from 16) and the 64 configuration bytes (from 24).
constexpr size_t kRecordRing = 140;
constexpr uint8_t kProtected = 0x20;

uint32_t Get16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t Get32(const uint8_t* p) { return Get16(p) | (Get16(p + 2) << 16); }
uint32_t Get24(const uint8_t* p) { return Get16(p) | (p[2] << 16); }

void Put24(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
}

}  // namespace

Type15Station::Type15Station(unsigned comNumber) : FastLinkInstrument(comNumber, kLead) {
  identity_[0] = 0x05;  // firmware 2.05
  identity_[1] = 0x02;
  identity_[2] = 0x21;  // serial 8765-4321
  identity_[3] = 0x43;
  identity_[4] = 0x65;
  identity_[5] = 0x87;
  identity_[9] = 2;     // 868 MHz
  identity_[12] = 0x0F;
  identity_[24] = 36;   // 3.6 V
  SetDescription("Cold store");
  // An empty directory still counts its own 5 header bytes as used.
  directory_[3] = kDirectoryHeader;
}

void Type15Station::SetIdentityByte(size_t offset, uint8_t value) {
  std::lock_guard<std::mutex> lock(state_);
  if (offset < sizeof identity_) identity_[offset] = value;
}

// The text follows seven leading bytes, the last of which is its length, the form that request
// 0xA4 checks. The length is a single byte, so the text must stay within 255 characters.
void Type15Station::SetDescription(const std::string& text) {
  std::lock_guard<std::mutex> lock(state_);
  settings_ = {0x09, 0, 10, 30, 200, 0, static_cast<uint8_t>(text.size())};
  settings_.insert(settings_.end(), text.begin(), text.end());
}

void Type15Station::SetSettings(const std::vector<uint8_t>& payload) {
  std::lock_guard<std::mutex> lock(state_);
  settings_ = payload;
}

std::vector<uint8_t> Type15Station::Settings() const {
  std::lock_guard<std::mutex> lock(state_);
  return settings_;
}

std::vector<uint8_t> Type15Station::Clock() const {
  std::lock_guard<std::mutex> lock(state_);
  return clock_;
}

bool Type15Station::Protected() const {
  std::lock_guard<std::mutex> lock(state_);
  return (identity_[37] & kProtected) != 0;
}

std::string Type15Station::Password() const {
  std::lock_guard<std::mutex> lock(state_);
  return std::string(identity_ + 38, identity_ + 42);
}

// The password field is always four bytes: longer text is cut and shorter text is filled with
// zeros, which Password() returns as part of its string. The flag shares byte 37 with other bits,
// which are kept.
void Type15Station::SetPassword(const std::string& text, bool on) {
  std::lock_guard<std::mutex> lock(state_);
  identity_[37] = static_cast<uint8_t>(on ? identity_[37] | kProtected : identity_[37] & ~kProtected);
  std::fill(identity_ + 38, identity_ + 42, 0);
  std::copy_n(text.begin(), std::min<size_t>(text.size(), 4), identity_ + 38);
}

// Builds the record from a full 2,048-byte memory image, with the readings put in order from the
// oldest on.
std::vector<uint8_t> Type15Station::LoggerRecord(const std::vector<uint8_t>& memory,
                                                 const LoggerState& state) {
  std::vector<uint8_t> record(kRecordRing, 0);
  record[0] = 9;
  const uint32_t seconds = static_cast<uint32_t>(state.clockSeconds % 60);
  const uint32_t minutes = static_cast<uint32_t>(state.clockSeconds / 60) & 0xFFFFFF;
  record[8] = static_cast<uint8_t>(seconds);
  Put24(&record[10], minutes);
  record[16 + 1] = memory[27];  // the identity block shows the status byte
  record[16 + 2] = state.condition;
  record[16 + 6] = state.firmware;
  std::copy_n(memory.begin(), 64, record.begin() + 24);
  const size_t oldest = Get16(&memory[30]);
  const size_t next = Get16(&memory[28]);
  // With oldest 180 and next 200 the 20 readings lie in one piece. In a wrapped ring both
  // positions are equal, say 500: 1,548 bytes from 500 to the end, then 320 from 180 on, give all
  // 1,868. Equal positions always take this second path.
  if (oldest < next) {
    record.insert(record.end(), memory.begin() + oldest, memory.begin() + next);
  } else {
    record.insert(record.end(), memory.begin() + oldest, memory.begin() + kLoggerMemory);
    record.insert(record.end(), memory.begin() + kRingStart, memory.begin() + next);
  }
  // Written last because the length, which includes the 140 leading bytes, is known only once the
  // readings are in.
  Put24(&record[1], static_cast<uint32_t>(record.size()));
  return record;
}

// Returns the new record's group number, counted from 1. With 29 bytes in use the entry goes to
// offset 29, the count becomes 41 and the result is 3.
uint32_t Type15Station::AddRecord(const std::vector<uint8_t>& record, bool fullSize) {
  std::lock_guard<std::mutex> lock(state_);
  const uint32_t count = (Get16(&directory_[3]) - kDirectoryHeader) / kEntryBytes;
  uint8_t* entry = &directory_[kDirectoryHeader + count * kEntryBytes];
  std::fill(entry, entry + kEntryBytes, 0);
  entry[1] = fullSize ? 1 : 0;
  // The address has to be taken before the bytes are appended, while the end of the area is still
  // where the record will begin.
  Put24(entry + 6, static_cast<uint32_t>(records_.size() - kRecordBase));
  Put24(entry + 9, static_cast<uint32_t>(record.size()));
  records_.insert(records_.end(), record.begin(), record.end());
  // The padding moves the next record's address on, but the entry keeps the unpadded length.
  if (fullSize && record.size() < kFullRecord) records_.resize(records_.size() + kFullRecord - record.size(), 0);
  const uint32_t used = kDirectoryHeader + (count + 1) * kEntryBytes;
  directory_[3] = static_cast<uint8_t>(used);
  directory_[4] = static_cast<uint8_t>(used >> 8);
  return count + 1;
}

// Another length shifts every record behind this one, hence the new layout of the whole store. An
// unknown group changes nothing.
void Type15Station::ReplaceRecord(uint32_t group, const std::vector<uint8_t>& record) {
  std::lock_guard<std::mutex> lock(state_);
  std::vector<Stored> stored = StoredLocked();
  if (group == 0 || group > stored.size()) return;
  stored[group - 1].record = record;
  LayOutLocked(stored);
}

// Turns the record back into a memory image, lets Type13Logger log the codes into it and builds
// the record anew, so wrapping and the overwriting of old readings follow the logger's own rules.
// Records too short to hold the leading 140 bytes are left alone.
void Type15Station::GrowRecord(uint32_t group, const std::vector<uint8_t>& codes) {
  std::lock_guard<std::mutex> lock(state_);
  std::vector<Stored> stored = StoredLocked();
  if (group == 0 || group > stored.size() || stored[group - 1].record.size() < kRecordRing) return;
  std::vector<uint8_t>& record = stored[group - 1].record;
  // The logger's memory as the record holds it: its configuration, and its ring from the
  // oldest reading on.
  std::vector<uint8_t> memory(kLoggerMemory, 0);
  std::copy_n(record.begin() + 24, 64, memory.begin());
  size_t at = Get16(&memory[30]);
  if (at < kRingStart || at >= kLoggerMemory) at = kRingStart;
  // Undoes the ordering done by LoggerRecord: each reading returns to its own ring address, so the
  // write position in the configuration still fits.
  for (size_t i = kRecordRing; i < record.size(); ++i) {
    memory[at] = record[i];
    if (++at == kLoggerMemory) at = kRingStart;
  }
  Type13Logger::LogReadings(memory, codes);
  LoggerState state;
  // The clock moves on by one interval for each added code: four codes at 15 minutes add 3,600
  // seconds.
  state.clockSeconds = int64_t{Get24(&record[10])} * 60 + record[8] +
                       int64_t{memory[Type13Logger::kIntervalOffset]} * 60 * static_cast<int64_t>(codes.size());
  state.condition = record[16 + 2];
  state.firmware = record[16 + 6];
  record = LoggerRecord(memory, state);
  LayOutLocked(stored);
}

// The groups behind the removed one move down by one number.
void Type15Station::RemoveRecord(uint32_t group) {
  std::lock_guard<std::mutex> lock(state_);
  std::vector<Stored> stored = StoredLocked();
  if (group == 0 || group > stored.size()) return;
  stored.erase(stored.begin() + (group - 1));
  LayOutLocked(stored);
}

std::vector<uint8_t> Type15Station::Record(uint32_t group) const {
  std::lock_guard<std::mutex> lock(state_);
  const std::vector<Stored> stored = StoredLocked();
  return group == 0 || group > stored.size() ? std::vector<uint8_t>{} : stored[group - 1].record;
}

// Copies out each entry with its record's bytes. SetEntryByte and SetDirectoryUsed can put
// arbitrary values in the directory, so entries beyond its end are dropped and record ranges are
// cut to the bytes present. A record starting past the end comes back empty but keeps its place,
// which preserves the group numbers.
std::vector<Type15Station::Stored> Type15Station::StoredLocked() const {
  std::vector<Stored> stored;
  const uint32_t used = Get16(&directory_[3]);
  const uint32_t count = used < kDirectoryHeader ? 0 : (used - kDirectoryHeader) / kEntryBytes;
  for (uint32_t g = 0; g < count; ++g) {
    const size_t at = kDirectoryHeader + g * kEntryBytes;
    if (at + kEntryBytes > directory_.size()) break;
    Stored s;
    s.entry.assign(directory_.begin() + static_cast<std::ptrdiff_t>(at),
                   directory_.begin() + static_cast<std::ptrdiff_t>(at + kEntryBytes));
    const size_t address = kRecordBase + Get24(&s.entry[6]);
    const size_t end = std::min(records_.size(), address + Get24(&s.entry[9]));
    if (address < end) {
      s.record.assign(records_.begin() + static_cast<std::ptrdiff_t>(address),
                      records_.begin() + static_cast<std::ptrdiff_t>(end));
    }
    stored.push_back(std::move(s));
  }
  return stored;
}

// Rewrites both areas from copies, so clearing them first loses nothing. Bytes below kRecordBase
// and the first three header bytes stay. Addresses and lengths are computed afresh; the other
// entry bytes are carried over.
void Type15Station::LayOutLocked(const std::vector<Stored>& stored) {
  records_.resize(kRecordBase);
  std::fill(directory_.begin() + kDirectoryHeader, directory_.end(), 0);
  for (size_t g = 0; g < stored.size(); ++g) {
    std::vector<uint8_t> entry = stored[g].entry;
    const std::vector<uint8_t>& record = stored[g].record;
    Put24(&entry[6], static_cast<uint32_t>(records_.size() - kRecordBase));
    Put24(&entry[9], static_cast<uint32_t>(record.size()));
    records_.insert(records_.end(), record.begin(), record.end());
    if (entry[1] == 1 && record.size() < kFullRecord) records_.resize(records_.size() + kFullRecord - record.size(), 0);
    std::copy(entry.begin(), entry.end(), directory_.begin() + static_cast<std::ptrdiff_t>(kDirectoryHeader + g * kEntryBytes));
  }
  const uint32_t used = static_cast<uint32_t>(kDirectoryHeader + stored.size() * kEntryBytes);
  directory_[3] = static_cast<uint8_t>(used);
  directory_[4] = static_cast<uint8_t>(used >> 8);
}

// Works on any entry slot inside the directory, whether or not it is counted as used. For group 0
// the offset wraps around, so the group is tested before the offset is used.
void Type15Station::SetEntryByte(uint32_t group, size_t offset, uint8_t value) {
  std::lock_guard<std::mutex> lock(state_);
  const size_t at = kDirectoryHeader + (group - 1) * kEntryBytes + offset;
  if (group != 0 && offset < kEntryBytes && at < directory_.size()) directory_[at] = value;
}

// Changes the count alone; entries and records stay in place. A value of 17 shows one entry, and a
// partial entry is not counted.
void Type15Station::SetDirectoryUsed(uint16_t bytes) {
  std::lock_guard<std::mutex> lock(state_);
  directory_[3] = static_cast<uint8_t>(bytes);
  directory_[4] = static_cast<uint8_t>(bytes >> 8);
}

uint32_t Type15Station::RecordCount() const {
  std::lock_guard<std::mutex> lock(state_);
  const uint32_t used = Get16(&directory_[3]);
  return used < kDirectoryHeader ? 0 : (used - kDirectoryHeader) / kEntryBytes;
}

bool Type15Station::AreaOpen(uint8_t area) const {
  std::lock_guard<std::mutex> lock(state_);
  return open_[area];
}

// Takes no lock, unlike AreaOpen, because Answer uses it while working on the shared state.
bool Type15Station::Open(uint8_t area) const { return open_[area]; }

std::vector<uint8_t> Type15Station::Identity() {
  return std::vector<uint8_t>(identity_, identity_ + sizeof identity_);
}

// Handles one request with n payload bytes at p. It takes no lock itself, so state_ must be held
// on entry. Each path that returns false leaves reply untouched; a refusal is a reply of its own,
// the single byte 1.
bool Type15Station::Answer(uint8_t code, const uint8_t* p, size_t n, std::vector<uint8_t>& reply) {
  const std::vector<uint8_t> done = {0};
  const std::vector<uint8_t> refused = {1};
  switch (code) {
    case 0xA2: reply = settings_; return true;
    case 0xA4:
      // The size test comes first because p[6], the text length, exists only from seven bytes on.
      // Ten characters need n = 17.
      if (n >= 7 && n == 7u + p[6]) {
        settings_.assign(p, p + n);
        reply = done;
      } else {
        reply = refused;
      }
      return true;
    case 0xB4: reply = clock_; return true;
    // Only a payload of the present size is taken, so the clock's length never changes.
    case 0xB6:
      if (n != clock_.size()) return false;
      clock_.assign(p, p + n);
      reply = done;
      return true;
    case 0xC8:
      if (n != 7 || !Open(32)) {
        reply = refused;
      } else {
        // Only 0xFFFF erases, and it erases everything; other values are acknowledged without any
        // change.
        if (Get16(p) == 0xFFFF) {
          std::fill(directory_.begin(), directory_.end(), 0);
          directory_[3] = kDirectoryHeader;
          records_.resize(kRecordBase);
        }
        reply = done;
      }
      return true;
    case 0xCA:
      if (n != 5 || (p[0] != 0x33 && p[0] != 0x07)) {
        reply = refused;
      } else {
        // 0x33 turns protection on and 0x07 turns it off; the four password bytes are stored in
        // both cases.
        identity_[37] = static_cast<uint8_t>(p[0] == 0x33 ? identity_[37] | kProtected
                                                           : identity_[37] & ~kProtected);
        std::copy(p + 1, p + 5, identity_ + 38);
        reply = done;
      }
      return true;
    case 0xD0:
    case 0xD6:
      if (n != 1 || (p[0] != 1 && p[0] != 32)) {
        reply = refused;
      } else {
        // 0xD0 opens the area and 0xD6 closes it.
        open_[p[0]] = code == 0xD0;
        reply = done;
      }
      return true;
    case 0xE2: {
      if (n != 8) return false;
      const uint8_t area = p[0];
      const uint32_t at = Get32(p + 2);
      const uint32_t count = Get16(p + 6);
      const std::vector<uint8_t>* bytes = area == 1 ? &records_ : area == 32 ? &directory_ : nullptr;
      // Counted before the other checks, so a read past the end counts even while its area is
      // closed. The 64-bit sum keeps an address near 2^32 from wrapping to a small one that would
      // pass.
      if (bytes != nullptr && uint64_t{at} + count > bytes->size()) ++readsPastArea_;
      if (bytes == nullptr || !Open(area) || count == 0 || count + 8u > BlockLimitLocked() ||
          uint64_t{at} + count > bytes->size()) {
        return false;
      }
      // The reply repeats the 8 request bytes before the data, which is why the limit is tested
      // against count + 8.
      reply.assign(p, p + 8);
      reply.insert(reply.end(), bytes->begin() + at, bytes->begin() + at + count);
      return true;
    }
    default: return false;
  }
}

}  // namespace simdev
