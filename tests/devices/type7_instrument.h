// A simulated hand-held probe instrument of product type 7.
//
// The line (frame, addresses, rates, comm settings) is the fast link's
// (fast_link_instrument.h), with lead byte 0x5A.
//
// Commands:
//   A0 identify              -> 64 bytes (layout below)
//   A2 read settings         -> flags, flags 2, value 1 (minutes), value 2, value 3, 0,
//                               description length, description
//   A4 write settings        -> 1 byte 0
//   B0 read text limits      -> 10 bytes: limits 2, 1, 3, 4, then 0
//   B4 read clock            -> 12 bytes: BCD s, m, h, 0, BCD day, month, year % 4,
//                               BCD (year - year % 4) % 100, BCD (year - year % 4) / 100
//   B6 set clock             -> 1 byte 0
//   C0 write levels          -> 1 byte 0 (entries: area, 0, level u32)
//   C2 read levels           -> entries of areas 1, 2, 3
//   D0 begin update          -> 1 byte 0 (one byte per area)
//   D2 write memory          -> 1 byte 0 (area, 0, address u32, count u16, data)
//   D4 read memory           -> the 8 parameter bytes, then the data
//   D6 end update            -> 1 byte 0 (one byte per area); the end of area 2's update
//                               clears the stored readings; an area 1 or 3 that does not
//                               pass its checksum when its update ends is given up (level
//                               0, its memory going to area 2)
// An area changes only inside its update: the beginning opens it (again, when it is
// open), a level write or memory write to an area whose update is not open gets no reply
// and changes nothing, and so does an end naming an area whose update is not open (a
// second end of one update). Reads are answered whatever is open.
// A memory transfer must stay within its area's level and within the block limit (the
// eight parameter bytes included); one that does not gets no reply.
//
// Identify payload: 0 firmware minor (BCD), 1 major (BCD), 2-5 serial, 6 class check,
// 7 hardware class, 8 hardware version, 10-11 address, 12-15 memory size, 16-19 stored
// count, 24-25 battery (0-75), 28 status flags, 30 data status, 34-35 sub-code.
//
// The areas (the encoders below write them from plain values, on their own):
//   area 1: version, flags, first group offset, user table offset (u32), checked length
//           (u32), groups (next u16, previous u16, item count, 0, name length, name), items
//           (1.20: next u16, previous u16, kind, 0, high i16, low i16, value, text offset
//           u32, option count, option offsets u32...; 1.19: kind, 0, high, low, value,
//           text offset from the item u32, 0), texts, user table (count, then code as
//           eight BCD nibbles padded with 0xF and a 20-byte name each), CRC-16/X-25 at
//           the checked length less 2. The instrument reads its groups from the first
//           group while a whole group header fits before the checksum, each next one by
//           its offset, until an offset of 0; a checklist without groups has its first
//           group offset where no header fits (behind its user table).
//   area 2: readings of 10 bytes (1.20) or 9 (1.19): group, item, user, tenths of a
//           degree Fahrenheit (i16), time (u32: low 25 bits seconds since 1 January of
//           2000 + high 7 bits, high 7 bits the year less 2000), corrective action.
//   area 3: 0 (u16), 0 (u16), entries length (u32), per user rights (u16) and password
//           (16 bytes), CRC-16/X-25 of every byte before it, in the area's last two bytes
//           or right behind the entries (an area given more room than its entries).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "tests/devices/fast_link_instrument.h"
#include "tests/devices/trip_record.h"

namespace simdev {

struct Type7Item {
  std::string text;
  int16_t highTenthsF = 0;
  int16_t lowTenthsF = 0;
  uint8_t kind = 0;
  uint8_t value = 0;
  std::vector<std::string> options;  // 1.20 only
  bool operator==(const Type7Item&) const = default;
};
struct Type7Group {
  std::string name;
  std::vector<Type7Item> items;
  bool operator==(const Type7Group&) const = default;
};
struct Type7User {
  std::string name;
  std::string code;  // up to eight digits
  uint16_t rights = 0;
  std::string password;
  bool operator==(const Type7User&) const = default;
};
// The lists as the instrument reads them from its areas 1 and 3 (for its keypad).
struct Type7Lists {
  bool whole = false;  // both areas pass their checksums and every user has an entry
  std::vector<Type7Group> groups;
  std::vector<Type7User> users;
};
struct Type7Reading {
  uint8_t group = 1;
  uint8_t item = 1;
  uint8_t user = 0;
  int16_t tenthsF = 0;
  uint16_t year = 2024;       // at least 2000
  uint32_t secondsOfYear = 0; // since 1 January 00:00 of the year
  uint8_t action = 0;
};

class Type7Instrument final : public FastLinkInstrument {
 public:
  static constexpr uint8_t kLead = 0x5A;

  explicit Type7Instrument(unsigned comNumber = 0);
  ~Type7Instrument() override { Stop(); }

  // ---- the encoders of the areas ----
  static std::vector<uint8_t> EncodeArea1(const std::vector<Type7Group>& groups,
                                          const std::vector<Type7User>& users, bool newLayout,
                                          uint8_t flags = 0);
  static std::vector<uint8_t> EncodeArea3(const std::vector<Type7User>& users);
  static std::vector<uint8_t> EncodeReadings(const std::vector<Type7Reading>& readings,
                                             bool newLayout);
  // The lists of areas 1 and 3 as the instrument reads them.
  static Type7Lists DecodeLists(const std::vector<uint8_t>& area1, const std::vector<uint8_t>& area3,
                                bool newLayout);

  // ---- what it holds ----
  void SetFirmware(uint8_t major, uint8_t minor);  // BCD digits as numbers: 1, 20
  void SetIdentityByte(size_t offset, uint8_t value);
  void SetSerial(const uint8_t (&serial)[4]);
  void SetBattery(uint16_t value);
  void SetSettings(std::vector<uint8_t> payload);
  std::vector<uint8_t> Settings() const;
  void SetTextLimits(std::vector<uint8_t> limits);
  // The whole memory and each area's length (its level), the readings area sized to hold
  // capacity readings of the layout.
  void SetMemorySize(uint32_t size);
  void SetArea(uint8_t area, std::vector<uint8_t> bytes);
  std::vector<uint8_t> Area(uint8_t area) const;
  // The lists it holds now, as it reads them itself.
  Type7Lists Lists() const;
  void SetStoredReadings(const std::vector<Type7Reading>& readings, uint32_t capacity);
  uint32_t StoredCount() const;
  // The identify reports this count of stored readings whatever the instrument holds (a
  // counter gone wrong); 0 reports the readings held.
  void ClaimStoredCount(uint32_t count);

  // ---- readings taken while it answers ----
  // The instrument takes no readings at an interval: its user takes each one. These stand
  // for that user between two frames.
  //
  // The readings' values (see CodeSource: one code each, tenths of a degree Fahrenheit as
  // a signed 16-bit number); by default OrdinaryCode of 10 bits.
  void SetCodes(CodeSource codes);
  // The user takes n more readings now, against group 1, item 1, no user, stored behind
  // the others while the readings area has room: each at the instrument's time, a second
  // after the newest one when that is later (the clock then moves on to it).
  void LogMore(size_t n);
  // The readings stored, oldest first: those SetStoredReadings stored, then those taken
  // since (start: the first one's time; no interval). Clearing the readings (the end of an
  // update of area 2) empties it.
  LoggedTrip Logged() const;

  // The instrument's clock: seconds added to the host's UTC time (the set-clock request
  // changes it).
  void SetClockOffset(int64_t seconds);
  int64_t ClockOffset() const;
  std::function<int64_t()> UtcSecondsSince2000;  // the host's time; defaults to the system's


 protected:
  bool Answer(uint8_t code, const uint8_t* p, size_t n, std::vector<uint8_t>& reply) override;
  std::vector<uint8_t> Identity() override;

 private:
  int64_t NowLocked() const;
  // Readings of 10 bytes (firmware 1.20 on), else 9.
  bool NewLayoutLocked() const;
  // Area 1 or 3 given up: its level becomes 0 and its memory goes to area 2.
  void GiveUpLocked(uint8_t area);

  uint8_t identity_[64] = {};
  uint32_t memorySize_ = 65536;
  std::vector<uint8_t> settings_;
  std::vector<uint8_t> textLimits_;
  std::vector<uint8_t> areas_[4];
  bool updating_[4] = {};  // the areas whose update is open
  uint32_t storedCount_ = 0;
  uint32_t claimedCount_ = 0;
  int64_t clockOffset_ = 0;
  TripRecord record_;
};

}  // namespace simdev
