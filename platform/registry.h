// A file-backed registry in place of the Windows one: two hives (current user and
// local machine), keys and typed values, kept as REGEDIT4-style text files in the
// settings folder. Every write re-reads the hive under an exclusive lock and
// replaces the file atomically, so that two processes never lose each other's values.
// Reads go to the file every time (the parse is reused while the bytes stay the
// same), so a value another process wrote is seen at once. The text form is
// described in platform/hive_file.h.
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
  InvalidName,   // a key path or value name the hive cannot hold
};

struct RegValue {
  std::string name;
  RegType type = RegType::String;
  std::vector<uint8_t> data;  // string: UTF-8 without terminator; DWORD: 4 bytes LE

  friend bool operator==(const RegValue&, const RegValue&) = default;
};

// The settings folder: $OMBRELO_CONFIG_DIR when set, else $XDG_CONFIG_HOME/ombrelo,
// else ~/.config/ombrelo. Created on first write.
std::filesystem::path SettingsDir();

// The hive file of a hive in the settings folder: "user.reg" for the current user,
// "machine.reg" for the local machine. A missing file is an empty hive. Writers
// serialise on "<hive file>.lock" beside it.
std::filesystem::path HiveFile(RegHive hive);

// A hive file that cannot be read as a hive (not a hive text, too large, or naming the
// other hive) makes every read and write of that hive fail with BadHive. This moves it
// aside to "<hive file>.damaged" (".damaged.1", ".damaged.2" ... when that exists), so
// that the next write starts a new hive and the user keeps the old file to look at.
// Ok with `movedTo` set when a damaged file was moved; Ok with it empty when the hive is
// readable or missing (nothing to do); IoError when the file could not be moved.
RegStatus SetAsideDamagedHive(RegHive hive, std::filesystem::path& movedTo);

// A key is named by its path below the hive, with "\" between the parts
// ("Software\Ombrelo\Ports"); names compare case-insensitively, as on Windows.
class RegistryKey {
 public:
  RegistryKey() = default;

  // Opens an existing key; NotFound when it does not exist. The path "" is the
  // hive's root key. A path with an empty, over-long (255 bytes) or control-byte
  // part, or deeper than 512 keys, is InvalidName.
  //
  // An open key holds nothing: every call reads the hive again, and a key deleted
  // meanwhile answers NotFound. Calls on a key that is not open answer NotFound.
  static RegStatus Open(RegHive hive, std::string_view path, RegistryKey& out);
  // Opens a key, creating it and its parents when missing.
  static RegStatus Create(RegHive hive, std::string_view path, RegistryKey& out);
  // Deletes a key with everything below it (not the root key: InvalidName).
  static RegStatus DeleteKey(RegHive hive, std::string_view path);

  bool IsOpen() const { return open_; }
  RegHive Hive() const { return hive_; }
  const std::string& Path() const { return path_; }

  // Value names compare case-insensitively; "" is the key's default value. Each
  // typed query answers WrongType for a value of another type (a DWORD must hold
  // four bytes). QueryString drops trailing NUL terminators.
  RegStatus QueryValue(std::string_view name, RegValue& out) const;
  RegStatus QueryString(std::string_view name, std::string& out) const;
  RegStatus QueryDWord(std::string_view name, uint32_t& out) const;
  RegStatus QueryBinary(std::string_view name, std::vector<uint8_t>& out) const;

  // Setting an existing value keeps the case of its stored name. A value name
  // longer than 16383 bytes (or SetBinary with null data and a size) is InvalidName.
  RegStatus SetValue(const RegValue& value);
  // Sets every value in one change of the hive: a reader, or a process killed meanwhile,
  // sees all of them or none. Values that belong together are written this way.
  RegStatus SetValues(const std::vector<RegValue>& values);
  static RegValue DWordValue(std::string_view name, uint32_t value);
  static RegValue StringValue(std::string_view name, std::string_view value);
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
