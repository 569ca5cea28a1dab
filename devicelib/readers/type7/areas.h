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

// A fresh area 1 without a checklist or user table.
std::vector<uint8_t> FreshChecklistArea();
// The checklist written out: the header (flags as given), the groups with their items,
// every item and option text once with its first letter upper-cased (group names too),
// then userTable (the user table's bytes, or a single zero byte when empty) and the
// checksum. False with *refused set when a group does not fit its 16-bit offsets.
bool EncodeChecklistArea(const std::vector<ListGroup>& groups, uint8_t flags, bool newLayout,
                         std::span<const uint8_t> userTable, std::vector<uint8_t>& area,
                         uint32_t* refused);
// The user table's bytes: the count, then code and name of each user.
std::vector<uint8_t> EncodeUserTable(const std::vector<ListUser>& users);
// Area 1 with its user table replaced: at the table's offset, or behind the checklist when
// it has none. The area must be held (ParseChecklist) or fresh (FreshChecklistArea); the
// checksum is written anew.
std::vector<uint8_t> ReplaceUserTable(std::span<const uint8_t> area, const Checklist& list,
                                      const std::vector<ListUser>& users);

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

// Reads area 3 (the bytes of its whole level).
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
