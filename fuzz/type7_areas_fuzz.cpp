// The type-7 instrument's area decoders over any bytes: area 1 (checklist and user table)
// in both item layouts, area 3 (passwords and rights) and area 2 (stored readings). The
// first byte chooses the layout; the rest is the area. A checklist that decodes whole is
// written out again with its users and must decode to the same groups and users.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "devicelib/readers/type7/areas.h"
#include "devicelib/readers/type7/type7.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool newLayout = (data[0] & 1) != 0;
  const std::span<const uint8_t> area(data + 1, size - 1);

  const type7::Checklist list = type7::ParseChecklist(area, newLayout);
  if (list.state == type7::AreaState::kHeld && list.layout == 0) {
    std::vector<type7::ListUser> users = list.users;
    const std::vector<uint8_t> table = type7::EncodeUserTable(users);
    std::vector<uint8_t> again;
    uint32_t refused = 0;
    if (type7::EncodeChecklistArea(list.groups, list.flags, newLayout, table, again, &refused)) {
      const type7::Checklist back = type7::ParseChecklist(again, newLayout);
      if (back.state != type7::AreaState::kHeld || back.groups.size() != list.groups.size() ||
          back.users.size() != std::min<size_t>(users.size(), 255)) {
        std::abort();
      }
    }
    // An area without groups or users is too short to hold a list.
    for (const bool behind : {false, true}) {
      const type7::Checklist back = type7::ParseChecklist(type7::ReplaceUserTable(area, list, users, behind), newLayout);
      if ((!behind && back.groups.size() != list.groups.size()) || back.users.size() != users.size() ||
          (back.state != type7::AreaState::kHeld && !(list.groups.empty() && users.empty()))) {
        std::abort();
      }
    }
  }

  type7::ParsePasswords(area);

  const uint32_t bytes = newLayout ? type7::kReadingBytes : type7::kOldReadingBytes;
  for (size_t at = 0; at + bytes <= area.size(); at += bytes) {
    type7::StoredReading reading;
    type7::ParseReading(area.data() + at, bytes, reading);
  }
  return 0;
}
