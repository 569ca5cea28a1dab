/*
 * Asks the registry on each call and keeps no copy here; a failed step or an empty text falls
 * through to the compiled-in constant.
 */
#include "devicelib/base/scrambler_key.h"

#include "platform/registry.h"

std::string GetBuiltInScramblerKey() {
  plat::RegistryKey key;
  std::string text;
  if (plat::RegistryKey::Open(plat::RegHive::LocalMachine, "Software\\Ombrelo", key) ==
          plat::RegStatus::Ok &&
      key.QueryString("ScramblerKey", text) == plat::RegStatus::Ok) {
    // A key text ends at its first zero byte.
    if (const size_t zero = text.find('\0'); zero != std::string::npos) text.resize(zero);
    if (!text.empty()) return text;
  }
  return kDefaultScramblerKey;
}
