// The communications library's side of the user database: the user-database library
// (libVelmoraAdmin.so) loaded from this library's folder with its eight entry points
// bound by name, the user-database path kept scrambled in the settings, the user policy
// fetched at start, and the list of users who logged on through the library.
//
// The stored path is the registry value "User Database" (binary) under the library's
// root key: the byte image of a scrambled memory file holding a u32 0, an 8-byte header,
// the path as 260 UTF-16 units (the characters, a NUL, random filler), a check value of
// header and path, and the memory file's own check value: 540 bytes.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/module.h"
#include "userdb/include/velmora_user_records.h"

// The entry points of the user-database library; each null when the library or the
// entry is missing.
struct USER_DB_TABLE {
  plat::Module module;
  PFN_GET_USER_PROFILE GetUserProfile = nullptr;
  PFN_LOG_APPEND LogAppend = nullptr;
  PFN_USER_LOGON UserLogon = nullptr;
  PFN_USER_LOGOFF UserLogoff = nullptr;
  PFN_USER_VERIFY UserVerify = nullptr;
  PFN_SET_USER_PASSWORD SetUserPassword = nullptr;
  PFN_VERIFY_DATABASE_A VerifyDatabaseA = nullptr;
  PFN_VERIFY_DATABASE_W VerifyDatabaseW = nullptr;
};

// Loads "VelmoraAdmin.dll" from the folder of this library and binds the entry points.
// A library that is missing, does not load, or carries no version record of the suite
// leaves the table empty (false).
bool LoadUserDbLibrary(USER_DB_TABLE& table);
// Unbinds and unloads.
void FreeUserDbLibrary(USER_DB_TABLE& table);
// Tests: the folder LoadUserDbLibrary looks in instead of this library's own ("" puts
// it back).
void SetUserDbLibraryFolderForTesting(const std::string& folder);

// Characters of a stored path, without its NUL.
inline constexpr size_t kMaxUserDbPathChars = 259;
// Bytes of the stored value.
inline constexpr size_t kStoredUserDbPathBytes = 540;

// The byte image of a stored path (at most 259 characters; an empty one is allowed).
std::vector<uint8_t> ComposeStoredUserDbPath(std::u16string_view path);
// The path of a stored image; false when the image fails any of its checks.
bool ParseStoredUserDbPath(const std::vector<uint8_t>& image, std::u16string& path);

enum class StoredPathStatus {
  kOk,
  kMissing,  // no value (or no key)
  kDamaged,  // a value that is not a stored path
};
StoredPathStatus ReadStoredUserDbPath(std::u16string& path);
// False when the settings cannot be written.
bool WriteStoredUserDbPath(std::u16string_view path);

// The library context's user-database part. Made at library start: the library loaded,
// the stored path read, and the user policy fetched when there is a path.
class CUserDbForwarding {
 public:
  CUserDbForwarding();
  ~CUserDbForwarding();
  CUserDbForwarding(const CUserDbForwarding&) = delete;
  CUserDbForwarding& operator=(const CUserDbForwarding&) = delete;

  const USER_DB_TABLE& Table() const { return table_; }
  // The path read at start (empty when none); fixed until the next start.
  const std::u16string& Path() const { return path_; }
  // Reading the stored path failed (missing or damaged).
  bool NoPath() const { return status_ != StoredPathStatus::kOk; }
  // A user database is configured: a stored path that is not empty, or a stored value
  // that cannot be read (which must not pass for "no user database").
  bool IsConfigured() const;
  // The policy fetched at start (size 20; zero when there was none to fetch).
  const USER_POLICY& Policy() const { return policy_; }

  // The logged-on list, identified by the user name (exact, case-sensitive).
  int FindLoggedOnUser(const char16_t* name) const;
  // The same for a name in the system code page (at most 128 characters).
  int FindLoggedOnUserA(const char* name) const;
  // Appends a copy (without its password and group buffer), or replaces the entry of
  // that name.
  void AddLoggedOnUser(const LOGON_INFO& info);
  void RemoveLoggedOnUser(const char16_t* name);
  // A copy of an entry (false for an index out of range).
  bool LoggedOnUser(int index, LOGON_INFO& out) const;

 private:
  int FindLocked(std::u16string_view name) const;

  USER_DB_TABLE table_;
  StoredPathStatus status_ = StoredPathStatus::kMissing;
  std::u16string path_;
  USER_POLICY policy_{};
  mutable std::mutex mutex_;  // guards the list
  std::vector<LOGON_INFO> loggedOn_;
};

// The forwarding state of the running library: part of the library context, made when
// the context starts.
CUserDbForwarding& GetUserDbForwarding();
// Tears the whole library context down (unloading the user-database library); the next
// use starts it again.
void ShutdownUserDbForwarding();
