// The user database as one call of the library sees it: the settings and users of the
// user database file, each user's password, last password change and failed-logon
// count from the profiles file the database names, and the audit log. Made fresh for
// every call, loaded whole, and discarded when the call returns.
//
// Profile records are matched to users by user id, not by position: the administration
// program may add or remove users without a user ever taking over a neighbour's
// password or count. A user without a sound profile record of its own stays barred,
// and the profiles file is written back with every record it held: the changed ones
// with their new values, damaged ones as they were (and still damaged), and no record
// made up for a user that had none.
//
// The profiles file is held under its exclusive lock from the load to the end of the
// call (or to the write that replaces it): a call in another process that wants the
// profiles waits, so that reading a user's count, comparing a password, counting a
// failure and writing it back are one step that no other caller can split. A write
// reads the profiles file again and applies this call's changes (failed logons as an
// increase, a new password) to what it finds there.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_io.h"
#include "platform/systemtime.h"
#include "userdb/audit_log.h"
#include "userdb/profile_password.h"

namespace userdb {
class CScrambledBodyReader;
}

// The user's group names, kept in the Windows code page 1252 as the database has always
// kept them: characters outside it come back as '?'.
using CUserGroupList = std::vector<std::string>;

// User flags. 0x01 and 0x40 come from the database; 0x10 and 0x20 are set while loading.
inline constexpr uint16_t kUserDeleted = 0x01;
inline constexpr uint16_t kUserDamaged = 0x10;
inline constexpr uint16_t kUserNoProfile = 0x20;
inline constexpr uint16_t kUserMayChangePassword = 0x40;

struct USER_RECORD {
  uint32_t userId = 0;
  std::u16string userName;     // at most 127 characters
  std::u16string fullName;     // at most 255 characters
  std::u16string description;  // at most 255 characters
  userdb::CProfilePassword password;
  uint16_t flags = 0;
  CUserGroupList groups;
  plat::SYSTEMTIME lastPasswordChange{};  // UTC
  uint16_t failedLogons = 0;
};

class CUserDatabase {
 public:
  // Files larger than this are refused as out of memory rather than read (a database
  // of thousands of users takes a few hundred kilobytes).
  static constexpr uint64_t kMaxFileBytes = 4u << 20;

  CUserDatabase();
  ~CUserDatabase();
  CUserDatabase(const CUserDatabase&) = delete;
  CUserDatabase& operator=(const CUserDatabase&) = delete;

  // Loads the database at `path` (UTF-8) and, when it has users, their profiles.
  // Returns 0 or a result code; no file is changed by a load.
  int Load(const std::string& path);
  int LoadResult() const { return loadResult_; }

  // The parsing steps on a whole file held in memory (the loads read the files and
  // call these). ParseDatabase fills the settings and users; ParseProfiles matches the
  // profile records to the users loaded and gives 0 or USERDB_ERR_PROFILES.
  int ParseDatabase(std::vector<uint8_t>& file);
  int ParseProfiles(std::vector<uint8_t>& file);

  // Rewrites the profiles file whole (atomically) with this call's changes: 0 or
  // USERDB_ERR_PROFILES_WRITE (also when a changed user's record is gone or damaged by
  // then, or the file no longer reads).
  int WriteProfiles();
  // WriteProfiles when the database is writable (its profiles were read).
  int CommitProfiles();
  bool IsWritable() const { return writable_; }

  // The first user whose name equals `name` without regard to case, deleted users
  // included; -1 for none or an empty name.
  int FindUser(std::u16string_view name) const;
  // The same, but -1 when that first user is deleted.
  int FindActiveUserIndex(std::u16string_view name) const;
  // One more failed logon for the user FindActiveUserIndex finds (the count stops at
  // its largest value rather than wrapping to 0).
  void CountFailedLogon(std::u16string_view name);
  // A new password (cut to 31 characters) and the current time as its change for the
  // user FindActiveUserIndex finds: 0, USERDB_ERR_NO_USER, or USERDB_ERR_PROFILES_WRITE
  // when no digest could be made.
  int SetPassword(std::u16string_view newPassword, std::u16string_view name);

  // Deleted, damaged, without profile, or over the failed-logon limit.
  bool IsBarred(const USER_RECORD& user) const;

  const std::vector<USER_RECORD>& Users() const { return users_; }
  USER_RECORD& User(int index) { return users_[static_cast<size_t>(index)]; }

  uint16_t PasswordLifetimeDays() const { return settingA_; }
  uint16_t IdleMinutes() const { return settingB_; }
  uint16_t MaxFailedLogons() const { return settingC_; }
  uint16_t LogonFlags() const { return settingD_; }
  uint16_t MinPasswordLength() const { return settingE_; }
  uint16_t Options() const { return options_; }
  const std::string& ProfilesPath() const { return profilesPath_; }
  CAuditLog& AuditLog() { return audit_; }

  // How the composed profiles file reaches the disk; tests install one that fails.
  using FileWriter = plat::FileError (*)(const std::filesystem::path& path,
                                         std::string_view bytes);
  // nullptr puts the atomic replace back.
  static void SetProfilesWriterForTesting(FileWriter writer);

 private:
  struct PROFILE_RECORD {
    uint32_t userId = 0;
    userdb::CProfilePassword password;
    plat::SYSTEMTIME lastPasswordChange{};
    uint16_t failedLogons = 0;
    bool damaged = false;
    std::vector<uint8_t> fields;  // the plain bytes as read, for a damaged record
  };
  // What this call changed of a user, to be applied when the profiles are written.
  struct PENDING_CHANGE {
    uint32_t failedLogons = 0;  // added
    bool password = false;      // the user's password and change time replace the stored
  };

  int ReadProfiles();
  // The profiles file as it is now: from the file held, else opened for the read.
  int ReadProfilesFile(std::vector<uint8_t>& file);
  int ReadUsers(userdb::CScrambledBodyReader& reader);
  // The records of a profiles file, or false when the file does not read.
  static bool ParseProfileRecords(std::vector<uint8_t>& file,
                                  std::vector<PROFILE_RECORD>& records);
  void MatchProfiles(std::vector<PROFILE_RECORD>& records);

  int writable_ = 1;
  int loadResult_ = 0;
  std::vector<USER_RECORD> users_;
  std::vector<PENDING_CHANGE> pending_;  // one per user
  std::u16string profilesPathText_;  // as the database names them
  std::u16string auditPathText_;
  std::string profilesPath_;  // resolved, UTF-8
  CAuditLog audit_;
  plat::ExclusiveFile profilesHold_;  // the profiles file, locked for the call
  uint16_t options_ = 0;
  uint16_t settingA_ = 0;
  uint16_t settingB_ = 0;
  uint16_t settingC_ = 0;
  uint16_t settingD_ = 0;
  uint16_t settingE_ = 0;
};
