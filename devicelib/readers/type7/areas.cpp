// The instrument's lists read from and written into the bytes of its memory areas.
#include "devicelib/readers/type7/areas.h"

#include <algorithm>
#include <cstring>

#include "devicelib/base/byte_order.h"
#include "devicelib/base/check_sum.h"
#include "devicelib/locale/calendar.h"
#include "devicelib/locale/string_pool.h"
#include "devicelib/readers/type7/type7.h"

namespace type7 {
namespace {

// Converts the instrument's checklist, password and reading bytes to lists, and the first two back
// to bytes. The checklist and password parsers test the CRC before they use an offset or entry,
// and report an area that fails as damaged. The encoders lay the bytes out and append the CRC
// last. ParseChecklist also records where the data and the user table lie, which ReplaceUserTable
// and ChecklistWrites need in order to cut the same bytes apart. ChecklistWrites turns a finished
// area into an ordered series of writes.
constexpr char kNibbles[] = "0123456789ABCDEF";

// The text at `at` up to its NUL or the end of the data; none for offset 0 or an offset
// at or past the end.
std::string TextAt(std::span<const uint8_t> area, uint64_t at, uint32_t end) {
  if (at == 0 || at >= end) return {};
  const char* start = reinterpret_cast<const char*>(area.data() + at);
  return std::string(start, strnlen(start, end - static_cast<uint32_t>(at)));
}

// Changes ASCII letters only, whatever the locale; other bytes, such as those of multi-byte
// characters, pass through.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The length field counts the checksum bytes too and itself lies under the checksum, so it is
// written before the CRC is taken. Any later change to the area needs a new seal.
void Seal(std::vector<uint8_t>& area) {
  const uint32_t checked = static_cast<uint32_t>(area.size()) + fastlink::kChecksumBytes;
  PutU32(area.data() + kA1CheckedLength, checked);
  AppendCheck(area);
}

void PutU16At(std::vector<uint8_t>& v, size_t at, uint32_t value) {
  PutU16(v.data() + at, static_cast<uint16_t>(value));
}

}  // namespace

uint16_t Crc16X25(const uint8_t* data, size_t length) {
  return static_cast<uint16_t>(CCheckSum::ValueOf(kCheckSumCrc16X25, data, length));
}

// The old size is kept before the resize so that the CRC covers only the bytes that were there,
// not its own place.
void AppendCheck(std::vector<uint8_t>& area) {
  const size_t n = area.size();
  area.resize(n + fastlink::kChecksumBytes);
  PutU16(area.data() + n, Crc16X25(area.data(), n));
}

// ---- area 1 ----

Checklist ParseChecklist(std::span<const uint8_t> area, bool newLayout) {
  Checklist list;
  // An area this short keeps the list's initial state; it is not reported as damaged.
  if (area.size() <= kA1ShortestList) return list;
  const uint64_t checked = GetU32(area.data() + kA1CheckedLength);
  // The stored length may be smaller than the area, and bytes behind it are ignored. Testing both
  // limits here keeps the subtraction and the CRC read below inside the data.
  if (checked < kA1ShortestList || checked > area.size()) {
    list.state = AreaState::kDamaged;
    return list;
  }
  const uint32_t end = static_cast<uint32_t>(checked) - fastlink::kChecksumBytes;
  if (Crc16X25(area.data(), end) != GetU16(area.data() + end)) {
    list.state = AreaState::kDamaged;
    return list;
  }
  list.state = AreaState::kHeld;
  list.dataEnd = end;
  list.layout = area[kA1Version];
  list.flags = area[kA1Flags];
  // Another layout still counts as held, with its flags and data end, but without groups or users.
  // ReplaceUserTable therefore builds a new area for it instead of patching the old one.
  if (list.layout != 0) return list;

  // Groups, each followed by its items, all before the texts and the user table; every
  // offset only ever moves forward.
  const uint64_t table = GetU32(area.data() + kA1UserTable);
  // A table offset of 0 or one past the data means no user table, and the groups may then run up
  // to the checksum.
  const uint32_t groupsEnd = table != 0 && table < end ? static_cast<uint32_t>(table) : end;
  uint64_t g = area[kA1FirstGroup];
  while (g + kGroupHeaderBytes <= groupsEnd) {
    const uint8_t* header = area.data() + g;
    const uint32_t nameLength = header[kGroupNameLength];
    // A group whose name does not fit is dropped and ends the list, whereas a group whose items
    // are cut short is kept with the items read so far.
    if (g + kGroupHeaderBytes + nameLength > groupsEnd) break;
    ListGroup group;
    group.name.assign(reinterpret_cast<const char*>(header + kGroupHeaderBytes), nameLength);
    const uint32_t count = header[kGroupItemCount];
    uint64_t at = g + kGroupHeaderBytes + nameLength;
    for (uint32_t k = 0; k < count; ++k) {
      ListItem item;
      if (newLayout) {
        if (at + kItemBytes > groupsEnd) break;
        const uint8_t* p = area.data() + at;
        const uint32_t options = p[kItemOptionCount];
        if (at + kItemBytes + uint64_t{options} * kOptionOffsetBytes > groupsEnd) break;
        item.kind = p[kItemKind] & kItemKindMask;
        item.high = static_cast<int16_t>(GetU16(p + kItemHigh));
        item.low = static_cast<int16_t>(GetU16(p + kItemLow));
        item.value = p[kItemValue];
        item.text = TextAt(area, GetU32(p + kItemText), end);
        for (uint32_t o = 0; o < options; ++o) {
          const uint32_t offset = GetU32(p + kItemBytes + o * kOptionOffsetBytes);
          // An option with an unusable offset is left out, not kept as an empty text, so the
          // options behind it move up and the list can be shorter than the stored count.
          if (offset == 0 || offset >= end) continue;
          item.options.push_back(TextAt(area, offset, end));
        }
        group.items.push_back(std::move(item));
        // The link is the distance from this item to the next. A link of 0 ends the items even
        // when the group's count promises more.
        const uint32_t next = GetU16(p);
        if (next == 0) break;
        at += next;
      } else {
        if (at + kOldItemBytes > groupsEnd) break;
        const uint8_t* p = area.data() + at;
        item.kind = p[kOldItemKind] & kItemKindMask;
        item.high = static_cast<int16_t>(GetU16(p + kOldItemHigh));
        item.low = static_cast<int16_t>(GetU16(p + kOldItemLow));
        item.value = p[kOldItemValue];
        const uint32_t offset = GetU32(p + kOldItemText);
        // In the old layout the text offset counts from the item's own start: an item at 100 with
        // offset 40 has its text at 140. The new layout counts from the start of the area.
        if (offset != 0) item.text = TextAt(area, at + offset, end);
        group.items.push_back(std::move(item));
        at += kOldItemBytes;
      }
    }
    list.groups.push_back(std::move(group));
    const uint32_t next = GetU16(header);
    if (next == 0) break;
    g += next;
  }

  if (table != 0 && table < end) {
    list.userTable = static_cast<uint32_t>(table);
    // The count byte is capped by the whole records that fit before the checksum: a count of 10
    // with room for 4 reads 4. The table lies before the end, so the subtraction cannot wrap.
    const uint32_t fit = static_cast<uint32_t>((end - table - 1) / kUserRecordBytes);
    const uint32_t count = std::min<uint32_t>(area[table], fit);
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* p = area.data() + table + 1 + i * kUserRecordBytes;
      ListUser user;
      for (uint32_t d = 0; d < kCodeDigits; ++d) {
        // Two digits share a byte, high half first: 0x12 gives "1", then "2".
        const uint8_t nibble = (p[d / 2] >> ((d % 2) == 0 ? 4 : 0)) & 0x0F;
        if (nibble == kCodeEnd) break;
        user.code += kNibbles[nibble];
      }
      const char* name = reinterpret_cast<const char*>(p + kCodeBytes);
      user.name.assign(name, strnlen(name, kUserNameBytes));
      list.users.push_back(std::move(user));
    }
  }
  return list;
}

// Works in two passes. The first collects the texts in the pool and adds up the group sizes, which
// fixes where pool and user table will lie; the second writes the bytes with those offsets. A
// refusal comes between the two, so the caller's area is then still untouched.
bool EncodeChecklistArea(const std::vector<ListGroup>& groups, uint8_t flags, bool newLayout,
                         std::span<const uint8_t> userTable, std::vector<uint8_t>& area,
                         uint32_t* refused) {
  if (refused != nullptr) *refused = 0;
  // Every item and option text once, each with its first letter upper-cased.
  CStringPool pool(CStringPool::MakeMode(CStringPool::kCaseFirstUpper));
  struct Placed {
    int32_t text;
    std::vector<int32_t> options;
  };
  std::vector<std::vector<Placed>> placed(groups.size());
  std::vector<uint32_t> sizes(groups.size());
  uint64_t groupsEnd = kA1HeaderBytes;
  for (size_t i = 0; i < groups.size(); ++i) {
    // The name length is stored in one byte, hence the cut at 255. The second pass must cut the
    // same way, or the offsets worked out here no longer fit.
    uint64_t size = kGroupHeaderBytes + std::min<size_t>(groups[i].name.size(), 255);
    for (const ListItem& item : groups[i].items) {
      Placed p{pool.Add(item.text.c_str()), {}};
      for (const std::string& option : item.options) p.options.push_back(pool.Add(option.c_str()));
      size += newLayout ? kItemBytes + uint64_t{kOptionOffsetBytes} * item.options.size()
                        : kOldItemBytes;
      placed[i].push_back(std::move(p));
    }
    // A group's size is its 16-bit offset to the next one.
    if (size > 0xFFFF) {
      if (refused != nullptr) *refused = kRefusedGroup;
      return false;
    }
    sizes[i] = static_cast<uint32_t>(size);
    groupsEnd += size;
  }
  const uint64_t poolAt = groupsEnd;
  const uint64_t tableAt = poolAt + pool.Size();
  // An empty table still takes one byte, the zero user count written near the end.
  const size_t tableBytes = std::max<size_t>(userTable.size(), 1);
  const uint64_t total = tableAt + tableBytes + fastlink::kChecksumBytes;
  if (total > 0xFFFFFFFFu) {
    if (refused != nullptr) *refused = kRefusedGroup;
    return false;
  }
  // A negative pool index becomes offset 0, which the parser reads as no text. A real text cannot
  // get 0, since the pool lies behind the header.
  auto textOffset = [&](int32_t inPool) -> uint64_t { return inPool < 0 ? 0 : poolAt + inPool; };

  area.assign(kA1HeaderBytes, 0);
  area[kA1Flags] = flags;
  // Groups are read from the first while a group header fits before the checksum: without
  // groups the first lies behind the user table, where none fits.
  area[kA1FirstGroup] = static_cast<uint8_t>(groups.empty() ? std::min<size_t>(kA1HeaderBytes + tableBytes, 0xFF)
                                                            : kA1HeaderBytes);
  for (size_t i = 0; i < groups.size(); ++i) {
    const ListGroup& group = groups[i];
    const size_t start = area.size();
    const size_t nameLength = std::min<size_t>(group.name.size(), 255);
    area.resize(start + kGroupHeaderBytes, 0);
    // Groups are linked both ways by size, with 0 at either end. For groups of 40 and 60 bytes the
    // first holds next 40 and previous 0, the second next 0 and previous 40.
    PutU16At(area, start, i + 1 < groups.size() ? sizes[i] : 0);
    PutU16At(area, start + 2, i > 0 ? sizes[i - 1] : 0);
    area[start + kGroupItemCount] = static_cast<uint8_t>(group.items.size());
    area[start + kGroupNameLength] = static_cast<uint8_t>(nameLength);
    for (size_t c = 0; c < nameLength; ++c) {
      // Group names are stored in the group itself and not in the pool, so the first letter is
      // upper-cased here.
      area.push_back(static_cast<uint8_t>(c == 0 ? Upper(group.name[c]) : group.name[c]));
    }
    uint32_t previous = 0;
    for (size_t k = 0; k < group.items.size(); ++k) {
      const ListItem& item = group.items[k];
      const Placed& p = placed[i][k];
      const size_t at = area.size();
      if (newLayout) {
        const uint32_t bytes =
            kItemBytes + kOptionOffsetBytes * static_cast<uint32_t>(item.options.size());
        area.resize(at + bytes, 0);
        // The pointer is taken after the resize, which may move the buffer.
        uint8_t* q = area.data() + at;
        PutU16(q, static_cast<uint16_t>(k + 1 < group.items.size() ? bytes : 0));
        PutU16(q + 2, static_cast<uint16_t>(previous));
        q[kItemKind] = item.kind & kItemKindMask;
        PutU16(q + kItemHigh, static_cast<uint16_t>(item.high));
        PutU16(q + kItemLow, static_cast<uint16_t>(item.low));
        q[kItemValue] = item.value;
        PutU32(q + kItemText, static_cast<uint32_t>(textOffset(p.text)));
        q[kItemOptionCount] = static_cast<uint8_t>(item.options.size());
        for (size_t o = 0; o < p.options.size(); ++o) {
          PutU32(q + kItemBytes + o * kOptionOffsetBytes,
                 static_cast<uint32_t>(textOffset(p.options[o])));
        }
        previous = bytes;
      } else {
        area.resize(at + kOldItemBytes, 0);
        uint8_t* q = area.data() + at;
        q[kOldItemKind] = item.kind & kItemKindMask;
        PutU16(q + kOldItemHigh, static_cast<uint16_t>(item.high));
        PutU16(q + kOldItemLow, static_cast<uint16_t>(item.low));
        q[kOldItemValue] = item.value;
        const uint64_t text = textOffset(p.text);
        // The pool lies behind every item, so the difference is positive: a text at 500 for an
        // item at 420 is stored as 80, and ParseChecklist adds the 420 back.
        PutU32(q + kOldItemText, text == 0 ? 0 : static_cast<uint32_t>(text - at));
      }
    }
  }
  // The area must now be exactly as long as the first pass computed, because the text offsets
  // already written assume that the pool starts here.
  if (pool.Size() != 0) area.insert(area.end(), pool.Data(), pool.Data() + pool.Size());
  PutU32(area.data() + kA1UserTable, static_cast<uint32_t>(tableAt));
  if (userTable.empty()) {
    area.push_back(0);
  } else {
    area.insert(area.end(), userTable.begin(), userTable.end());
  }
  Seal(area);
  return true;
}

std::vector<uint8_t> EncodeUserTable(const std::vector<ListUser>& users) {
  std::vector<uint8_t> table(1, static_cast<uint8_t>(users.size()));
  for (const ListUser& user : users) {
    uint8_t record[kUserRecordBytes] = {};
    for (uint32_t d = 0; d < kCodeDigits; ++d) {
      // Positions past the code's end, and characters other than 0 to 9, get the end mark. Reading
      // stops at the first one, so "12A4" comes back as "12".
      uint8_t nibble = kCodeEnd;
      if (d < user.code.size() && user.code[d] >= '0' && user.code[d] <= '9') {
        nibble = static_cast<uint8_t>(user.code[d] - '0');
      }
      record[d / 2] |= static_cast<uint8_t>((d % 2) == 0 ? nibble << 4 : nibble);
    }
    // The record starts zeroed, so a short name is padded with NULs. A name that fills the field
    // has no NUL, which is why the parser bounds its search by the field length.
    std::memcpy(record + kCodeBytes, user.name.data(), std::min<size_t>(user.name.size(), kUserNameBytes));
    table.insert(table.end(), record, record + sizeof record);
  }
  return table;
}

// The list must have been parsed from this same area, since its offsets are used to cut it. With
// "behind" set, the new table goes after the old checksum, so the old groups, texts and table all
// stay in place and, before that point, only header fields change. Otherwise the new table
// replaces the old one, or starts at the data end if there was none.
std::vector<uint8_t> ReplaceUserTable(std::span<const uint8_t> area, const Checklist& list,
                                      const std::vector<ListUser>& users, bool behind) {
  const std::vector<uint8_t> table = EncodeUserTable(users);
  std::vector<uint8_t> out;
  if (list.state != AreaState::kHeld || list.groups.empty()) {
    EncodeChecklistArea({}, list.flags, false, table, out, nullptr);
    return out;
  }
  const uint32_t at = behind ? list.dataEnd + fastlink::kChecksumBytes
                      : list.userTable != 0 ? list.userTable
                                            : list.dataEnd;
  out.assign(area.begin(), area.begin() + at);
  out.insert(out.end(), table.begin(), table.end());
  PutU32(out.data() + kA1UserTable, at);
  Seal(out);
  return out;
}

// True when the held bytes beyond the first piece, up to the held checksum, already equal the
// target. With a piece of 256, a reach of 600 and a target of 700, bytes 256 to 599 are compared.
// An area that does not read has a reach of 0 and gives true, as there is nothing to preserve.
bool KeepsChecklistReadable(std::span<const uint8_t> held, std::span<const uint8_t> target,
                            uint32_t piece, bool newLayout) {
  // As far as its checksum reaches (nothing of an area that does not read).
  const Checklist list = ParseChecklist(held, newLayout);
  const size_t reach = list.state == AreaState::kHeld ? list.dataEnd + fastlink::kChecksumBytes : 0;
  const size_t end = std::min(reach, target.size());
  return piece >= end || std::equal(held.begin() + piece, held.begin() + end, target.begin() + piece);
}

// The writes must be carried out in the order returned. The piece size must not be 0, or the loop
// over the target would not advance.
std::vector<AreaWrite> ChecklistWrites(std::span<const uint8_t> held, std::span<const uint8_t> target,
                                       uint32_t piece, bool newLayout, std::vector<uint8_t>* between) {
  std::vector<AreaWrite> writes;
  if (!KeepsChecklistReadable(held, target, piece, newLayout)) {
    // The checklist gives way first: the user table alone in the first piece, so that the
    // rest can go in while the instrument reads the table.
    const Checklist list = ParseChecklist(held, newLayout);
    std::vector<uint8_t> table;
    // The copy stops at the data end, so the old checksum is not taken along; the encoder adds a
    // new one.
    if (list.userTable != 0) table.assign(held.begin() + list.userTable, held.begin() + list.dataEnd);
    std::vector<uint8_t> alone;
    EncodeChecklistArea({}, list.flags, newLayout, table, alone, nullptr);
    // An interim area larger than one piece is not written at all, and the caller's "between" then
    // stays as it was.
    if (alone.size() <= piece) {
      writes.push_back({0, alone});
      if (between != nullptr) *between = alone;
    }
  }
  // Beyond the first piece only what differs from what the instrument holds; the first
  // piece, which holds the header, last.
  for (size_t at = piece; at < target.size(); at += piece) {
    const size_t n = std::min<size_t>(piece, target.size() - at);
    // Comparing with the held bytes remains valid after the interim write, because that write
    // stays within the first piece. A piece reaching past the held bytes counts as different.
    const bool same = at + n <= held.size() && std::equal(target.begin() + at, target.begin() + at + n, held.begin() + at);
    if (!same) writes.push_back({static_cast<uint32_t>(at), std::vector<uint8_t>(target.begin() + at, target.begin() + at + n)});
  }
  // Written even when unchanged, since an interim area may have replaced it. Coming last, it makes
  // the new length and table offset take effect once the rest is in place. For a target of 600
  // bytes in pieces of 256, the order is 256, 512, 0.
  writes.push_back({0, std::vector<uint8_t>(target.begin(), target.begin() + std::min<size_t>(piece, target.size()))});
  return writes;
}

// ---- area 3 ----

PasswordArea ParsePasswords(std::span<const uint8_t> area) {
  PasswordArea passwords;
  if (area.empty()) return passwords;
  if (area.size() < kA3HeaderBytes + fastlink::kChecksumBytes) {
    passwords.state = AreaState::kDamaged;
    return passwords;
  }
  size_t end = area.size() - fastlink::kChecksumBytes;
  // The checksum is first looked for at the end of the area, then directly behind the entries as
  // their stored length gives it, which accepts an area with extra bytes after its checksum. The
  // bounds test comes first so that the second CRC stays inside the area.
  if (Crc16X25(area.data(), end) != GetU16(area.data() + end)) {
    const uint64_t behind = kA3HeaderBytes + uint64_t{GetU32(area.data() + kA3EntriesLength)};
    if (behind + fastlink::kChecksumBytes > area.size() ||
        Crc16X25(area.data(), static_cast<size_t>(behind)) != GetU16(area.data() + behind)) {
      passwords.state = AreaState::kDamaged;
      return passwords;
    }
    end = static_cast<size_t>(behind);
  }
  passwords.state = AreaState::kHeld;
  passwords.headerZero = GetU32(area.data()) == 0;
  // When the checksum at the area's end matched, the entries length has not been compared with the
  // area yet, so it is limited here. An incomplete last entry is ignored by the loop.
  const uint64_t entriesEnd =
      std::min<uint64_t>(kA3HeaderBytes + uint64_t{GetU32(area.data() + kA3EntriesLength)}, end);
  for (uint64_t at = kA3HeaderBytes; at + kA3EntryBytes <= entriesEnd; at += kA3EntryBytes) {
    PasswordEntry entry;
    entry.rights = GetU16(area.data() + at);
    const char* text = reinterpret_cast<const char*>(area.data() + at + 2);
    entry.password.assign(text, strnlen(text, kPasswordBytes));
    passwords.entries.push_back(std::move(entry));
  }
  return passwords;
}

std::vector<uint8_t> EncodePasswordArea(const std::vector<PasswordEntry>& entries) {
  std::vector<uint8_t> area(kA3HeaderBytes, 0);
  // This length counts the entries alone, without header or checksum; ParsePasswords adds the
  // header size to find their end.
  PutU32(area.data() + kA3EntriesLength, static_cast<uint32_t>(entries.size() * kA3EntryBytes));
  for (const PasswordEntry& entry : entries) {
    uint8_t bytes[kA3EntryBytes] = {};
    PutU16(bytes, entry.rights);
    // A longer password is cut to the field, and a shorter one is padded by the zeroed bytes.
    std::memcpy(bytes + 2, entry.password.data(), std::min<size_t>(entry.password.size(), kPasswordBytes));
    area.insert(area.end(), bytes, bytes + sizeof bytes);
  }
  AppendCheck(area);
  return area;
}

// ---- area 2 ----

bool ParseReading(const uint8_t* bytes, uint32_t readingBytes, StoredReading& out) {
  out.group = bytes[kReadingGroup];
  out.item = bytes[kReadingItem];
  out.user = bytes[kReadingUser];
  // The value is signed: 0xFFF6 reads as -10 tenths.
  out.tenths = static_cast<int16_t>(GetU16(bytes + kReadingValue));
  // Shorter readings do not reach the action byte, and 0 stands in for it.
  out.action = readingBytes > kReadingAction ? bytes[kReadingAction] : 0;
  const uint32_t time = GetU32(bytes + kReadingTime);
  // The time word holds years since the base year in its upper bits and, below them, the seconds
  // that are converted together with that year.
  const uint16_t year = static_cast<uint16_t>(kTimeBaseYear + (time >> kTimeYearShift));
  return SetSystemTimeFromSeconds(out.time, time & kTimeSecondsMask, year);
}

}  // namespace type7
