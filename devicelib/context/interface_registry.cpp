/*
 * Keeps the list of registered interface names behind a mutex and works out the folder and name of
 * the registration file from the settings. The folder is looked up in steps: RegIFacePath, then
 * InstallDir, then the platform's settings folder. An empty stored value counts as missing at each
 * step.
 */
#include "devicelib/context/interface_registry.h"

#include "devicelib/context/lib_reg_key.h"
#include "devicelib/context/library_context.h"
#include "devicelib/base/library_names.h"
#include "platform/registry.h"

namespace {

constexpr char kInterfaceKey[] = "Interface";
constexpr char kFolderValue[] = "RegIFacePath";
constexpr char kInstallDirValue[] = "InstallDir";

std::string ReadInterfaceValue(const char* name) {
  CLibRegKey key;
  // A failed open needs no check, since ReadString then returns the empty default.
  key.Open(kInterfaceKey, CLibRegKey::Access::kRead);
  return key.ReadString(name, "");
}

}  // namespace

bool CInterfaceList::Add(std::string_view name, const char* data) {
  if (name.empty()) return false;
  Entry entry{std::string(name), data != nullptr ? std::optional<std::string>(data) : std::nullopt};
  std::lock_guard<std::mutex> lock(mutex_);
  // Duplicates are not filtered; a name added twice is stored twice, which does not change what
  // IsRegistered answers.
  entries_.push_back(std::move(entry));
  return true;
}

bool CInterfaceList::IsRegistered(std::string_view name) const {
  if (name.empty()) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  for (const Entry& entry : entries_) {
    if (entry.name == name) return true;
  }
  return false;
}

// Writes fileName_ without the mutex; InitInstance calls it while the context is still being
// constructed, before other threads can get it.
void CInterfaceList::BuildFileName() { fileName_ = BuildInterfaceFileName(); }

bool IsInterfaceRegistered(std::string_view name) {
  return GetLibraryContext().interfaces.IsRegistered(name);
}

std::string GetInterfaceFolder() {
  std::string folder = ReadInterfaceValue(kFolderValue);
  return folder.empty() ? GetDefaultInterfaceFolder() : folder;
}

std::string GetDefaultInterfaceFolder() {
  std::string folder = ReadInterfaceValue(kInstallDirValue);
  // The system folder of this platform's settings stands where a Windows folder would.
  return folder.empty() ? plat::SettingsDir().string() : folder;
}

std::string BuildInterfaceFileName() {
  return GetInterfaceFolder() + kInterfaceFilePrefix + ".ifr";
}

bool StoreInterfaceFolder(std::string_view folder) {
  CLibRegKey key;
  return key.Open(kInterfaceKey, CLibRegKey::Access::kWrite) &&
         key.WriteString(kFolderValue, folder) == 1;
}
