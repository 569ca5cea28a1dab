// A key of the library's settings: HKEY_LOCAL_MACHINE "Software\Ombrelo", or a subkey
// below it. Reads of a key that cannot be opened give their defaults; writes report
// whether the value reached the store.
#pragma once

#include <cstdint>
#include <vector>
#include <string>
#include <string_view>

#include "devicelib/base/lib_object.h"
#include "platform/registry.h"

class CLibRegKey : public CLibObject {
 public:
  enum class Access { kRead, kWrite };

  // Opens "Software\Ombrelo\<subkey>" (the root itself for an empty subkey). Read access
  // opens an existing key only. Write access creates a missing key: no installer lays out
  // the keys beforehand, so a first save makes them. False when the key cannot be
  // opened (missing for reading, or a store that cannot be written); the object then
  // holds no key.
  bool Open(std::string_view subkey, Access access);
  bool IsOpen() const { return key_.IsOpen(); }

  // The string value, or `def` without a key or when the value is missing or not a
  // string.
  std::string ReadString(std::string_view name, std::string_view def) const;
  // The DWORD value, or `def` without a key or on any read failure.
  uint32_t ReadDword(std::string_view name, uint32_t def) const;

  // 1 when the value was written, else 0 (no key, or the store could not be written).
  int WriteString(std::string_view name, std::string_view text);
  int WriteDword(std::string_view name, uint32_t value);
  // Writes every value in one change of the store: all of them or none (see
  // plat::RegistryKey::SetValues). 1 when written.
  int WriteValues(const std::vector<plat::RegValue>& values);

 private:
  plat::RegistryKey key_;
};
