// CUserSession: the one logged-on user of the program, against the user database that
// the communications library is configured with. It reaches the user functions of the
// library only through the program's bound table (LibUserLogon and the others in
// brenic.h) and never the user-database library itself.
//
// It keeps the user record the logon completed (never with a password in it), the user
// policy, the group names, and the password sealed for the logoff (sealed_password.h).
// Every typed password is wiped from the buffers that carried it once the library call
// that needed it returns; a password change is checked by the user database against the
// current password the user typed, not against anything kept here.
//
// The device threads of the wizards append audit events while the user-interface
// thread may log the user off: the user name is read and written under a lock, so an
// event carries the whole name or none.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "devicelib/include/vmapi.h"
#include "program/binding/sealed_password.h"

// Events the program appends to the audit log, and their texts.
inline constexpr uint32_t kAuditProgrammed = 0x02000013;
inline constexpr uint32_t kAuditProgramFailed = 0x02000014;
inline constexpr uint32_t kAuditDownloaded = 0x02000015;
inline constexpr uint32_t kAuditDownloadFailed = 0x02000016;
inline constexpr uint32_t kStrAuditProgrammed = 411;
inline constexpr uint32_t kStrAuditProgramFailed = 412;
inline constexpr uint32_t kStrAuditDownloaded = 413;
inline constexpr uint32_t kStrAuditDownloadFailed = 414;

class CUserSession {
 public:
  CUserSession();
  ~CUserSession();
  CUserSession(const CUserSession&) = delete;
  CUserSession& operator=(const CUserSession&) = delete;

  // Asks the library whether a logon is needed (into `logonNeeded`), reads the
  // configured database path and the user policy. 0 when a database is ready or none is
  // configured; the library's code otherwise, or VMAPI_ERR_GENERAL when the policy
  // cannot be read or a database that needs a logon has no readable path.
  int32_t Bind(intptr_t callerHandle, uint32_t* logonNeeded);
  // Logs the user on; on 0 the user record and the group names are kept. Any other
  // result changes nothing.
  int32_t LogOn(std::u16string_view userName, std::u16string_view password);
  // Logs the user off (the user database checks the user again); on 0 the user, the
  // groups and the sealed password are dropped. A failure leaves the user logged on.
  int32_t LogOff();
  // Changes the password: the user database checks `currentPassword` and the password
  // rules. 0, a result code, or the minimum length when `newPassword` is too short.
  int32_t SetPassword(std::u16string_view currentPassword, std::u16string_view newPassword);
  // Appends an event with the logged-on user's name and the display-language text of
  // `stringId` (its first 63 units). Safe from any thread.
  int32_t AppendAuditEvent(uint32_t eventCode, uint32_t stringId) const;
  void FreeGroups();

  bool IsLoggedOn() const;
  // A copy of the logged-on user's name; empty when nobody is logged on.
  std::u16string UserName() const;
  // The flags the logon reported (LOGON_FLAG_*).
  uint32_t LogonFlags() const;
  std::vector<std::u16string> Groups() const;
  const USER_POLICY& Policy() const { return policy_; }
  const std::u16string& DatabasePath() const { return path_; }
  bool HasDatabase() const { return !path_.empty(); }
  bool IsEnabled() const { return enabled_; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }

 private:
  // The record without its group buffer, for a library call.
  LOGON_INFO RecordCopy() const;

  mutable std::mutex mutex_;  // guards record_ and groups_
  LOGON_INFO record_;
  std::vector<char16_t> groups_;
  USER_POLICY policy_;
  intptr_t caller_ = 0;
  std::u16string path_;
  CSealedPassword password_;
  bool enabled_ = true;
};
