// A fixture for tests of the library context and what it keeps in the settings store:
// every test starts with no library context, an empty "Software\Ombrelo" key, a
// writable store and a pinned user locale, and leaves the same behind.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "devicelib/context/library_context.h"
#include "platform/registry.h"

class LibraryStoreTest : public ::testing::Test {
 protected:
  static constexpr char kRoot[] = "Software\\Ombrelo";

  void SetUp() override {
    for (const char* name : kLocaleVariables) {
      const char* value = std::getenv(name);
      savedLocale_[Index(name)] =
          value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    }
    SetLocale("en_US.UTF-8");
    ShutdownLibraryContext();
    UnblockStore();
    ClearStore();
  }

  void TearDown() override {
    ShutdownLibraryContext();
    UnblockStore();
    ClearStore();
    for (const char* name : kLocaleVariables) {
      const auto& value = savedLocale_[Index(name)];
      if (value) {
        ::setenv(name, value->c_str(), 1);
      } else {
        ::unsetenv(name);
      }
    }
  }

  // The user's locale as the environment gives it; LC_MESSAGES and LANG are cleared.
  static void SetLocale(const char* locale) {
    ::setenv("LC_ALL", locale, 1);
    ::unsetenv("LC_MESSAGES");
    ::unsetenv("LANG");
  }

  // Unloads the library and starts it again: everything it keeps comes from the store.
  static void Restart() {
    ShutdownLibraryContext();
    GetLibraryContext();
  }

  static std::filesystem::path MachineHive() { return plat::HiveFile(plat::RegHive::LocalMachine); }
  static std::filesystem::path LockPath() {
    std::filesystem::path lock = MachineHive();
    lock += ".lock";
    return lock;
  }

  // Ways the local-machine store refuses writes.
  enum class Block {
    kLockIsFolder,  // a folder where the writers' lock file goes: reads still work
    kHiveIsFolder,  // a folder where the hive file goes: reads fail as well
  };

  // The hive file waits here while a folder takes its place.
  static std::filesystem::path HiveAside() {
    std::filesystem::path aside = MachineHive();
    aside += ".aside";
    return aside;
  }

  static void BlockStore(Block how) {
    std::filesystem::create_directories(plat::SettingsDir());
    if (how == Block::kLockIsFolder) {
      std::filesystem::remove(LockPath());
      std::filesystem::create_directory(LockPath());
    } else {
      if (std::filesystem::exists(MachineHive()))
        std::filesystem::rename(MachineHive(), HiveAside());
      std::filesystem::create_directory(MachineHive());
    }
  }

  static void UnblockStore() {
    for (const auto& path : {LockPath(), MachineHive()}) {
      if (std::filesystem::is_directory(path)) std::filesystem::remove_all(path);
    }
    if (std::filesystem::exists(HiveAside())) std::filesystem::rename(HiveAside(), MachineHive());
  }

  static void ClearStore() { plat::RegistryKey::DeleteKey(plat::RegHive::LocalMachine, kRoot); }

  // Writes below "Software\Ombrelo" ("" is the root itself).
  static void StoreDword(const std::string& subkey, const char* name, uint32_t value) {
    ASSERT_EQ(plat::RegStatus::Ok, CreateKey(subkey).SetDWord(name, value));
  }
  static void StoreString(const std::string& subkey, const char* name, const std::string& value) {
    ASSERT_EQ(plat::RegStatus::Ok, CreateKey(subkey).SetString(name, value));
  }

  // Reads below "Software\Ombrelo"; nullopt when missing or of another type.
  static std::optional<uint32_t> StoredDword(const std::string& subkey, const char* name) {
    plat::RegistryKey key;
    uint32_t value = 0;
    if (plat::RegistryKey::Open(plat::RegHive::LocalMachine, Path(subkey), key) !=
            plat::RegStatus::Ok ||
        key.QueryDWord(name, value) != plat::RegStatus::Ok) {
      return std::nullopt;
    }
    return value;
  }
  static std::optional<std::string> StoredString(const std::string& subkey, const char* name) {
    plat::RegistryKey key;
    std::string value;
    if (plat::RegistryKey::Open(plat::RegHive::LocalMachine, Path(subkey), key) !=
            plat::RegStatus::Ok ||
        key.QueryString(name, value) != plat::RegStatus::Ok) {
      return std::nullopt;
    }
    return value;
  }

  static std::string SettingsFolder() { return plat::SettingsDir().string(); }

 private:
  static constexpr const char* kLocaleVariables[] = {"LC_ALL", "LC_MESSAGES", "LANG"};

  static size_t Index(const char* name) {
    for (size_t i = 0; i < 3; ++i) {
      if (std::string(kLocaleVariables[i]) == name) return i;
    }
    return 0;
  }

  static std::string Path(const std::string& subkey) {
    return subkey.empty() ? std::string(kRoot) : std::string(kRoot) + "\\" + subkey;
  }

  static plat::RegistryKey CreateKey(const std::string& subkey) {
    plat::RegistryKey key;
    plat::RegistryKey::Create(plat::RegHive::LocalMachine, Path(subkey), key);
    return key;
  }

  std::optional<std::string> savedLocale_[3];
};
