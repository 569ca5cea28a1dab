/*
 * Each call opens the COM ports key anew and sets or deletes one value in it, named COM7 for
 * number 7.
 */
#include "tests/devices/com_mapping.h"

#include "platform/com_ports.h"
#include "platform/registry.h"

namespace simdev {

bool MapComPort(unsigned number, const std::string& path) {
  plat::RegistryKey key;
  if (plat::RegistryKey::Create(plat::RegHive::LocalMachine, plat::kComPortsKey, key) !=
      plat::RegStatus::Ok) {
    return false;
  }
  return key.SetString("COM" + std::to_string(number), path) == plat::RegStatus::Ok;
}

bool UnmapComPort(unsigned number) {
  plat::RegistryKey key;
  if (plat::RegistryKey::Open(plat::RegHive::LocalMachine, plat::kComPortsKey, key) !=
      plat::RegStatus::Ok) {
    // A key that cannot be opened counts as already unmapped, like a missing value below.
    return true;
  }
  plat::RegStatus st = key.DeleteValue("COM" + std::to_string(number));
  return st == plat::RegStatus::Ok || st == plat::RegStatus::NotFound;
}

}  // namespace simdev
