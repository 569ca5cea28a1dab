/*
 * Wraps a platform registry key below the library's root and turns status codes into defaults for
 * reads and 1 or 0 for writes. Open has to succeed first; until then reads return their default
 * and writes return 0.
 */
#include "devicelib/context/lib_reg_key.h"

#include "devicelib/base/library_names.h"

bool CLibRegKey::Open(std::string_view subkey, Access access) {
  // A subkey "Interface" gives the root, a backslash and "Interface"; an empty one adds no
  // trailing backslash.
  std::string path = kLibraryRegistryRoot;
  if (!subkey.empty()) {
    path += '\\';
    path += subkey;
  }
  // The old key is dropped first, so after a failed reopening no call can reach the previous key.
  key_ = plat::RegistryKey();
  plat::RegistryKey key;
  plat::RegStatus status = access == Access::kWrite
                               ? plat::RegistryKey::Create(plat::RegHive::LocalMachine, path, key)
                               : plat::RegistryKey::Open(plat::RegHive::LocalMachine, path, key);
  if (status != plat::RegStatus::Ok) return false;
  key_ = key;
  return true;
}

std::string CLibRegKey::ReadString(std::string_view name, std::string_view def) const {
  std::string value;
  if (key_.IsOpen() && key_.QueryString(name, value) == plat::RegStatus::Ok) return value;
  return std::string(def);
}

uint32_t CLibRegKey::ReadDword(std::string_view name, uint32_t def) const {
  uint32_t value = 0;
  // A failed query returns def, not whatever value holds.
  if (key_.IsOpen() && key_.QueryDWord(name, value) == plat::RegStatus::Ok) return value;
  return def;
}

int CLibRegKey::WriteString(std::string_view name, std::string_view text) {
  if (!key_.IsOpen()) return 0;
  return key_.SetString(name, text) == plat::RegStatus::Ok ? 1 : 0;
}

int CLibRegKey::WriteValues(const std::vector<plat::RegValue>& values) {
  if (!key_.IsOpen()) return 0;
  return key_.SetValues(values) == plat::RegStatus::Ok ? 1 : 0;
}

int CLibRegKey::WriteDword(std::string_view name, uint32_t value) {
  if (!key_.IsOpen()) return 0;
  return key_.SetDWord(name, value) == plat::RegStatus::Ok ? 1 : 0;
}
