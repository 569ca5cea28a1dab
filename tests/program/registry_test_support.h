// The program's registry key as the tests look into it: a section's key made when missing,
// and the names of the values stored in a section.
#pragma once

#include <string>
#include <vector>

#include "platform/registry.h"

namespace progtest {

inline plat::RegistryKey SettingsKey(const std::string& section = "Settings") {
  plat::RegistryKey key;
  plat::RegistryKey::Create(plat::RegHive::CurrentUser, "Software\\Ombrelo\\Velmora\\" + section, key);
  return key;
}

inline std::vector<std::string> StoredNames(const std::string& section) {
  plat::RegistryKey key;
  std::vector<std::string> names;
  if (plat::RegistryKey::Open(plat::RegHive::CurrentUser, "Software\\Ombrelo\\Velmora\\" + section, key) !=
      plat::RegStatus::Ok)
    return names;
  std::vector<plat::RegValue> values;
  key.EnumValues(values);
  for (const auto& v : values) names.push_back(v.name);
  return names;
}

}  // namespace progtest
