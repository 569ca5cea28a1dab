// The string table a language library carries: entries sorted by id, each text UTF-8
// and NUL-terminated. The table itself is generated from strings/<tag>.txt.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora::strings {

struct StringEntry {
  std::uint16_t id;
  const char* text;
};

extern const StringEntry kStringTable[];
extern const std::size_t kStringTableSize;

// The text of `id`, or nullptr when the table has no entry for it.
const char* FindString(std::uint32_t id) noexcept;

}  // namespace velmora::strings
