// A file-backed registry in place of the Windows one: two hives (current user and
// local machine), keys and typed values, kept as REGEDIT4-style text files in the
// settings folder. Every write re-reads the hive under an exclusive lock and
// replaces the file atomically, so that two processes never lose each other's values.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

enum class RegHive { CurrentUser, LocalMachine };

// Value types with the Windows numbering, so that stored types read as before.
enum class RegType : uint32_t { String = 1, Binary = 3, DWord = 4 };

enum class RegStatus {
  Ok,
  NotFound,      // no such key or value
  WrongType,     // the value exists with another type
  BadHive,       // the hive file cannot be parsed where it matters
  IoError,       // the hive file cannot be read or written
};

struct RegValue {
  std::string name;
  RegType type = RegType::String;
  std::vector<uint8_t> data;  // string: UTF-8 without terminator; DWORD: 4 bytes LE
};

// The settings folder: $OMBRELO_CONFIG_DIR when set, else $XDG_CONFIG_HOME/ombrelo,
// else ~/.config/ombrelo. Created on first write.
std::filesystem::path SettingsDir();

// The hive file of a hive in the settings folder.
std::filesystem::path HiveFile(RegHive hive);

// A key is named by its path below the hive, with "\" between the parts
// ("Software\Ombrelo\Ports"); names compare case-insensitively, as on Windows.
class RegistryKey {
 public:
  RegistryKey() = default;

  // Opens an existing key; NotFound when it does not exist.
  static RegStatus Open(RegHive hive, std::string_view path, RegistryKey& out);
  // Opens a key, creating it and its parents when missing.
  static RegStatus Create(RegHive hive, std::string_view path, RegistryKey& out);
  // Deletes a key with everything below it.
  static RegStatus DeleteKey(RegHive hive, std::string_view path);

  bool IsOpen() const { return open_; }
  RegHive Hive() const { return hive_; }
  const std::string& Path() const { return path_; }

  RegStatus QueryValue(std::string_view name, RegValue& out) const;
  RegStatus QueryString(std::string_view name, std::string& out) const;
  RegStatus QueryDWord(std::string_view name, uint32_t& out) const;
  RegStatus QueryBinary(std::string_view name, std::vector<uint8_t>& out) const;

  RegStatus SetValue(const RegValue& value);
  RegStatus SetString(std::string_view name, std::string_view value);
  RegStatus SetDWord(std::string_view name, uint32_t value);
  RegStatus SetBinary(std::string_view name, const uint8_t* data, size_t size);
  RegStatus DeleteValue(std::string_view name);

  // Direct subkey names and values, in the order they are stored.
  RegStatus EnumSubKeys(std::vector<std::string>& names) const;
  RegStatus EnumValues(std::vector<RegValue>& values) const;

 private:
  RegHive hive_ = RegHive::CurrentUser;
  std::string path_;
  bool open_ = false;
};

}  // namespace plat
