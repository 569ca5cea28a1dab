// A simulated base station of product type 15: the fast link's line
// (fast_link_instrument.h) with lead byte 0x54, address 0x2C41 unless set.
//
// Commands besides the link's own (payloads after the length field):
//   A0 identify           -> 64 bytes: 0 firmware minor (BCD), 1 major (BCD), 2-5 serial,
//                            9 band code (1 916 MHz, 2 868 MHz, 3 433 MHz), 10-11 address,
//                            12-15 identity word, 24-25 battery (tenths of a volt), 28
//                            status (bit 5: battery low), 37 bit 5 password protection on,
//                            38-41 the password
//   A2 read settings      -> flags (bit 7 Fahrenheit, bits 0-3 display modes), flags 2
//                            (bit 7 a display mode), auto-off delay (minutes), backlight
//                            time (seconds), contrast, 0, description length, description
//   A4 write settings     <- the same layout; -> status 0 (1: a length that does not fit)
//   B4 read clock         -> 12 bytes: what the last B6 set (zeros before)
//   B6 set clock          <- 12 bytes; -> status 0
//   C8 clear records      <- u16 0xFFFF, 0, u16 0, 0, 0 (all); needs area 32 open; the
//                            directory empties and the records are gone; -> status 0
//   CA set password       <- mode 0x33 and the four characters (protection on), or mode
//                            0x07 and the open password (off); -> status 0
//   D0 begin update       <- area (1 or 32) -> status 0; D6 end update the same
//   E2 read memory        <- area, 0, address (u32), count (u16) -> the eight parameter
//                            bytes and the data; only while the area is open, only within
//                            the area (ReadsPastArea counts the others), and only when
//                            8 + count fits the block limit
//
// Area 32 is the directory (2,048 bytes): bytes 3-4 the bytes in use (five header bytes and
// 12 per entry); entry g at 5 + 12 (g - 1): byte 0 0 (in use), byte 1 1 for a record of
// 2,072 bytes, 6-8 its address in area 1 less 232, 9-11 its length. Area 1 holds the
// records, from address 232 on.
//
// A stored logger's record (LoggerRecord): byte 0 9, 1-3 its length, 8-12 the logger's
// clock registers (seconds, 0, minutes since 2000 in 24 bits), 16-22 its identity
// registers, 24-87 its configuration, and from 140 on the bytes of its reading ring from
// the oldest reading (configuration 30-31) to the next one to be written (28-29), across
// the end of the memory when the ring has wrapped (status bit 6) or is full.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/devices/fast_link_instrument.h"

namespace simdev {

class Type15Station final : public FastLinkInstrument {
 public:
  static constexpr uint8_t kLead = 0x54;
  static constexpr size_t kDirectoryBytes = 2048;
  static constexpr size_t kRecordBase = 232;
  static constexpr size_t kFullRecord = 2072;

  // What a type-14 logger shows besides its memory: its clock (seconds since 2000) and its
  // identity registers' firmware and condition bytes.
  struct LoggerState {
    int64_t clockSeconds = 0;
    uint8_t firmware = 0x12;
    uint8_t condition = 0xC5;
  };

  // Firmware 2.05 on 868 MHz, serial 0x87654321, "Cold store" as its description, no
  // password, no stored loggers.
  explicit Type15Station(unsigned comNumber = 0);
  ~Type15Station() override { Stop(); }

  void SetIdentityByte(size_t offset, uint8_t value);
  void SetDescription(const std::string& text);
  // The settings payload as the station would answer A2.
  void SetSettings(const std::vector<uint8_t>& payload);
  std::vector<uint8_t> Settings() const;
  std::vector<uint8_t> Clock() const;
  // The password state bytes 37-41 of the identity.
  bool Protected() const;
  std::string Password() const;
  void SetPassword(const std::string& text, bool on);

  // The record of a logger with this memory (2,048 bytes) and state.
  static std::vector<uint8_t> LoggerRecord(const std::vector<uint8_t>& memory,
                                           const LoggerState& state);
  // Appends a record to area 1 and its entry to the directory; fullSize marks it as a
  // record of 2,072 bytes (the record is padded to that). Returns its 1-based number.
  uint32_t AddRecord(const std::vector<uint8_t>& record, bool fullSize = false);
  // The stored loggers change as the station collects its loggers again. The records stay
  // one behind the other in directory order from the start of area 1, so a record that
  // changes its length moves the ones behind it, and every directory entry keeps its other
  // bytes. Group numbers are 1-based; one the directory does not hold changes nothing.
  //
  // The record of entry `group` becomes this one (the logger collected on a new trip, or
  // logged on).
  void ReplaceRecord(uint32_t group, const std::vector<uint8_t>& record);
  // The stored logger of entry `group` collected again after it logged these reading codes
  // more (as Type13Logger::LogReadings logs them): its clock a reading interval on for each.
  void GrowRecord(uint32_t group, const std::vector<uint8_t>& codes);
  // Entry `group` and its record go; the entries behind it move up one.
  void RemoveRecord(uint32_t group);
  // The record of entry `group` as the station holds it (empty for none).
  std::vector<uint8_t> Record(uint32_t group) const;
  // Changes bytes of entry `group` (1-based) of the directory.
  void SetEntryByte(uint32_t group, size_t offset, uint8_t value);
  // The directory's bytes in use (bytes 3-4).
  void SetDirectoryUsed(uint16_t bytes);
  uint32_t RecordCount() const;
  // Whether an area has been opened and not closed.
  bool AreaOpen(uint8_t area) const;
  // The reads it refused because they reached past the bytes their area holds.
  int ReadsPastArea() const { return readsPastArea_.load(); }

 protected:
  bool Answer(uint8_t code, const uint8_t* p, size_t n, std::vector<uint8_t>& reply) override;
  std::vector<uint8_t> Identity() override;

 private:
  bool Open(uint8_t area) const;
  // A directory entry and the record it points to.
  struct Stored {
    std::vector<uint8_t> entry;
    std::vector<uint8_t> record;
  };
  std::vector<Stored> StoredLocked() const;
  // Lays the records out again one behind the other, and the directory entries with them.
  void LayOutLocked(const std::vector<Stored>& stored);

  uint8_t identity_[64] = {};
  std::vector<uint8_t> settings_;
  std::vector<uint8_t> clock_ = std::vector<uint8_t>(12, 0);
  std::vector<uint8_t> directory_ = std::vector<uint8_t>(kDirectoryBytes, 0);
  std::vector<uint8_t> records_ = std::vector<uint8_t>(kRecordBase, 0);
  bool open_[256] = {};
  std::atomic<int> readsPastArea_{0};
};

}  // namespace simdev
