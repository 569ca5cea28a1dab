// The rules by which a loaded user database decides a logon, a verification, a logoff
// and a password change, what they write back, what they report in the caller's
// LOGON_INFO and which audit events they append.
//
// Every rule looks the user up by name first, then refuses a barred user (deleted,
// damaged, without profile, or over the failed-logon limit) before the password is
// compared, so that a barred user never learns whether a guess was right. A wrong
// password counts a failed logon when a limit is set, on every path that compares one
// (logon, verification, logoff and password change), so that no path allows guessing
// without limit; a count that cannot be written fails the call with
// USERDB_ERR_PROFILES_WRITE rather than being lost.
//
// Audit events are never dropped: the log file is opened before anything is decided (a
// log that cannot be opened refuses the call with USERDB_ERR_AUDIT_WRITE, nothing
// compared or counted), and an event that still cannot be written makes the call's
// result USERDB_ERR_AUDIT_WRITE.
#pragma once

#include <cstdint>

#include "userdb/user_database.h"
#include "velmora_user_records.h"

// Completes the caller's record for a user: id, full name, description, the result
// flags (may change the password; a change is due when the password is older than
// `lifetimeDays` whole days, 0 meaning never), and the group names or the length their
// buffer needs.
void FillLogonInfo(const USER_RECORD& user, LOGON_INFO& info, uint16_t lifetimeDays);

namespace userdb {

// UserLogon (audited) and UserVerify (not audited).
int Logon(CUserDatabase& db, LOGON_INFO& info, bool audited);
int Logoff(CUserDatabase& db, const LOGON_INFO& info);
// The new password may be null. Returns 0, a result code, or the minimum password
// length (at least 1) when the new password is missing, empty or too short.
int ChangePassword(CUserDatabase& db, const LOGON_INFO& info, const char16_t* newPassword);

}  // namespace userdb
