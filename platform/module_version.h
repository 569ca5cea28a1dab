// The version record every module of the suite carries, and the one function through
// which a loader reads it. A loader calls the module's exported
// `VelmoraModuleVersion` before it binds anything else, so that a stale or foreign
// library beside the program is refused instead of being called with the wrong records.
//
// The record is plain data with fixed-size fields so that both sides agree on it
// whatever compiler built them; its leading size field is the handshake: the caller
// presets it to the size it knows, the module fills the record only when its own size
// is the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace plat {

struct ModuleVersionNumber {
  std::uint16_t major;
  std::uint16_t minor;
  std::uint16_t build;
  std::uint16_t revision;
};

struct ModuleVersionRecord {
  std::uint32_t size;  // sizeof(ModuleVersionRecord), preset by the caller
  ModuleVersionNumber fileVersion;
  ModuleVersionNumber productVersion;
  std::uint32_t languageId;  // LANGID of the module's texts; 0 for a language-neutral module
  char company[64];          // NUL-terminated UTF-8
  char product[64];
  char description[128];
  char copyright[128];
};

static_assert(sizeof(ModuleVersionNumber) == 8);
static_assert(offsetof(ModuleVersionRecord, fileVersion) == 4);
static_assert(offsetof(ModuleVersionRecord, productVersion) == 12);
static_assert(offsetof(ModuleVersionRecord, languageId) == 20);
static_assert(offsetof(ModuleVersionRecord, company) == 24);
static_assert(offsetof(ModuleVersionRecord, product) == 88);
static_assert(offsetof(ModuleVersionRecord, description) == 152);
static_assert(offsetof(ModuleVersionRecord, copyright) == 280);
static_assert(sizeof(ModuleVersionRecord) == 408);

// The exported name and its type: nonzero when the record was filled.
inline constexpr char kModuleVersionSymbol[] = "VelmoraModuleVersion";
using ModuleVersionFunction = int (*)(ModuleVersionRecord*);

// Builds a record; texts longer than their field are cut (always NUL-terminated).
inline ModuleVersionRecord MakeModuleVersion(ModuleVersionNumber fileVersion,
                                             ModuleVersionNumber productVersion,
                                             std::uint32_t languageId, const char* company,
                                             const char* product,
                                             const char* description,
                                             const char* copyright = nullptr) noexcept {
  ModuleVersionRecord record{};
  record.size = sizeof(ModuleVersionRecord);
  record.fileVersion = fileVersion;
  record.productVersion = productVersion;
  record.languageId = languageId;
  auto copy = [](char* field, std::size_t fieldSize, const char* text) {
    if (text == nullptr) return;
    std::size_t n = 0;
    while (n + 1 < fieldSize && text[n] != '\0') ++n;
    std::memcpy(field, text, n);
    field[n] = '\0';
  };
  copy(record.company, sizeof record.company, company);
  copy(record.product, sizeof record.product, product);
  copy(record.description, sizeof record.description, description);
  copy(record.copyright, sizeof record.copyright, copyright);
  return record;
}

// The module side of the handshake: fills `out` only when the caller's size matches.
inline int WriteModuleVersion(ModuleVersionRecord* out, const ModuleVersionRecord& mine) noexcept {
  if (out == nullptr || out->size != sizeof(ModuleVersionRecord)) return 0;
  *out = mine;
  out->size = sizeof(ModuleVersionRecord);
  return 1;
}

}  // namespace plat

// Defines and exports a module's version function. Use once per module, at namespace
// scope, with the arguments of plat::MakeModuleVersion:
//   VELMORA_DEFINE_MODULE_VERSION({2, 5, 68, 0}, {2, 5, 68, 0}, 0x0409,
//                                 "Ombrelo", "Velmora", "English language library")
#define VELMORA_DEFINE_MODULE_VERSION(...)                                               \
  extern "C" __attribute__((visibility("default"))) int VelmoraModuleVersion(          \
      ::plat::ModuleVersionRecord* record) noexcept {                                  \
    return ::plat::WriteModuleVersion(record, ::plat::MakeModuleVersion(__VA_ARGS__)); \
  }
