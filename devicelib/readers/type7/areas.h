// The instrument's three lists as they lie in its memory areas (type7.h), read into plain
// values and written back: the checklist with the user table (area 1), the passwords and
// rights (area 3) and the stored readings (area 2). Everything here works on bytes alone;
// every offset and count read from an area is checked against the area's bytes before it
// is used, so that any bytes at all read safely.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/systemtime.h"

namespace type7 {

// The CRC-16/X-25 of the bytes, as the areas and frames store it (low byte first).
uint16_t Crc16X25(const uint8_t* data, size_t length);
// Puts the CRC-16/X-25 of the bytes behind them.
void AppendCheck(std::vector<uint8_t>& area);

// ---- area 1 ----
struct ListItem {
  uint8_t kind = 0;    // bits 0-1
  uint8_t value = 0;
  int16_t high = 0;    // tenths of a degree Fahrenheit
  int16_t low = 0;
  std::string text;
  std::vector<std::string> options;  // firmware 1.20 and later
};

struct ListGroup {
  std::string name;
  std::vector<ListItem> items;
};

struct ListUser {
  std::string name;
  std::string code;  // up to eight digits
};

enum class AreaState : uint8_t {
  kEmpty,    // no list: the area is too short to hold one
  kDamaged,  // its checksum fails, or it is shorter than the bytes its checksum covers
  kHeld,
};

struct Checklist {
  AreaState state = AreaState::kEmpty;
  uint8_t layout = 0;         // high nibble major, low nibble minor
  uint8_t flags = 0;          // kA1Flag*
  uint32_t userTable = 0;     // offset of the user table, 0 when there is none
  uint32_t dataEnd = 0;       // where the checksum starts
  std::vector<ListGroup> groups;
  std::vector<ListUser> users;
};

// Reads area 1 (the bytes of its whole level). newLayout: firmware 1.20 and later.
Checklist ParseChecklist(std::span<const uint8_t> area, bool newLayout);

// Why an area-1 write is refused: the extended value of the linkage error (0 for none).
inline constexpr uint32_t kRefusedItem = 1;
inline constexpr uint32_t kRefusedCode = 2;
inline constexpr uint32_t kRefusedGroup = 3;
inline constexpr uint32_t kRefusedUser = 4;

// The checklist written out: the header (flags as given), the groups with their items,
// every item and option text once with its first letter upper-cased (group names too),
// then userTable (the user table's bytes, or a single zero byte when empty) and the
// checksum. Without groups the table follows the header and the first group's offset
// points behind it, where no group header fits. False with *refused set when a group does
// not fit its 16-bit offsets.
bool EncodeChecklistArea(const std::vector<ListGroup>& groups, uint8_t flags, bool newLayout,
                         std::span<const uint8_t> userTable, std::vector<uint8_t>& area,
                         uint32_t* refused);
// The user table's bytes: the count, then code and name of each user.
std::vector<uint8_t> EncodeUserTable(const std::vector<ListUser>& users);
// Area 1 with another user table: at the table's offset, or behind the checklist when it
// has none; with behind set, behind all its checksum covers. An area without groups, or
// that does not read as a list, is written anew without groups.
std::vector<uint8_t> ReplaceUserTable(std::span<const uint8_t> area, const Checklist& list,
                                      const std::vector<ListUser>& users, bool behind = false);

// ---- writing area 1 in pieces ----
// One memory write: the bytes that go at an address of an area.
struct AreaWrite {
  uint32_t address;
  std::vector<uint8_t> bytes;
};
// Whether writing target over held (what the instrument holds, its whole level) in writes
// of piece bytes, the first piece last, leaves held reading as it reads until that last
// write: target agrees with held wherever held's checksum reaches beyond the first piece.
bool KeepsChecklistReadable(std::span<const uint8_t> held, std::span<const uint8_t> target,
                            uint32_t piece, bool newLayout);
// The writes that take area 1 from held to target, in writes of at most piece bytes, so
// that the area reads as a list after each: the pieces that differ from held beyond the
// first, then the first, which brings the new header into force. Where target does not
// keep held readable so, a first write puts a list without groups and with held's user
// table into the first piece (*between: its bytes), whose checksum reaches no further.
std::vector<AreaWrite> ChecklistWrites(std::span<const uint8_t> held, std::span<const uint8_t> target,
                                       uint32_t piece, bool newLayout, std::vector<uint8_t>* between);

// The bytes of areas 1 and 3, each as far as its level: the lists as the instrument holds
// them, or as a write leaves them.
struct ListAreas {
  std::vector<uint8_t> checklist;  // area 1
  std::vector<uint8_t> passwords;  // area 3
  bool operator==(const ListAreas&) const = default;
};

// ---- area 3 ----
struct PasswordEntry {
  uint16_t rights = 0;
  std::string password;
};

struct PasswordArea {
  AreaState state = AreaState::kEmpty;
  bool headerZero = true;  // the two header words are 0, as the instrument writes them
  std::vector<PasswordEntry> entries;
};

// Reads area 3 (the bytes of its whole level). Its checksum lies in its last two bytes, or
// right behind the entries its header counts: an area whose level grew before its new
// entries went in, or that holds fewer entries before its level is cut, reads so.
PasswordArea ParsePasswords(std::span<const uint8_t> area);
// Area 3 for the entries: the header, the entries and the checksum.
std::vector<uint8_t> EncodePasswordArea(const std::vector<PasswordEntry>& entries);

// ---- area 2 ----
struct StoredReading {
  uint8_t group = 0;   // from 1
  uint8_t item = 0;    // from 1
  uint8_t user = 0;    // from 1, 0: none
  uint8_t action = 0;  // from 1, 0: none
  int16_t tenths = 0;  // tenths of a degree Fahrenheit
  plat::SYSTEMTIME time{};
};

// Reads one stored reading of readingBytes (9 or 10) bytes. False when its time does not
// fit the calendar.
bool ParseReading(const uint8_t* bytes, uint32_t readingBytes, StoredReading& out);

}  // namespace type7
