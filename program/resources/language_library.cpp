// The exports of a language library: its version record and the lookup of a text by id.
// Built once per language, with that language's generated table and these definitions:
// VELMORA_LANGUAGE_ID (the LANGID), VELMORA_LANGUAGE_NAME and the program's version
// VELMORA_VERSION_MAJOR / _MINOR / _BUILD, which the program requires to equal its own.
#include <algorithm>
#include <cstdint>

#include "platform/module_version.h"
#include "program/resources/string_table.h"

namespace velmora::strings {

const char* FindString(std::uint32_t id) noexcept {
  if (id > 0xFFFF) return nullptr;
  const StringEntry* end = kStringTable + kStringTableSize;
  const StringEntry* it = std::lower_bound(
      kStringTable, end, id, [](const StringEntry& e, std::uint32_t key) { return e.id < key; });
  return it != end && it->id == id ? it->text : nullptr;
}

}  // namespace velmora::strings

// The UTF-8 text of a string id; null when the library has no such string.
extern "C" __attribute__((visibility("default"))) const char* VelmoraGetString(
    std::uint32_t id) noexcept {
  return velmora::strings::FindString(id);
}

#ifndef VELMORA_TABLE_ONLY
// The library carries the program's version record: the About box shows its description
// and copyright, which are texts of the table like any other, so they are translated too.
VELMORA_DEFINE_MODULE_VERSION({VELMORA_VERSION_MAJOR, VELMORA_VERSION_MINOR, VELMORA_VERSION_BUILD, 0},
                              {VELMORA_VERSION_MAJOR, VELMORA_VERSION_MINOR, VELMORA_VERSION_BUILD, 0},
                              VELMORA_LANGUAGE_ID, "Ombrelo", "Velmora",
                              velmora::strings::FindString(62300) != nullptr
                                  ? velmora::strings::FindString(62300)
                                  : VELMORA_LANGUAGE_NAME " language library",
                              velmora::strings::FindString(62301))
#endif
