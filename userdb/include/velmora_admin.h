/*
 * The C interface of the user-database library (libVelmoraAdmin.so).
 *
 * The library checks logons and passwords against a user database file (written by a
 * separate administration program), keeps each user's password digest, last password
 * change and failed-logon count in the profiles file that the database names, and
 * appends user events to an audit log. It keeps no state between calls: every call
 * (except DllGetVersion) reads the files afresh, does its work, writes back what
 * changed and forgets everything. Files are opened for exclusive use; an open that
 * fails is tried three times, 300 ms apart, which serialises callers across processes.
 *
 * Paths are NUL-terminated UTF-16 (VerifyDatabaseA: UTF-8 bytes) of at most 259
 * characters. Results are the codes of velmora_user_records.h. No exception leaves an
 * export.
 */
#ifndef VELMORA_ADMIN_H
#define VELMORA_ADMIN_H

#include "velmora_user_records.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ADMIN_CALL USERDB_CALL
#define ADMIN_EXPORT __attribute__((visibility("default")))

/* The version record of DllGetVersion; the caller sets cbSize to 20. */
typedef struct ADMIN_VERSION_INFO {
  uint32_t cbSize;
  uint32_t dwMajorVersion;
  uint32_t dwMinorVersion;
  uint32_t dwBuildNumber;
  uint32_t dwPlatformID;
} ADMIN_VERSION_INFO;

/* Fills the record with 1.0.16, platform 1, and returns 0; a null record or one whose
 * cbSize is not 20 gives 1 and is left alone. */
ADMIN_EXPORT int32_t ADMIN_CALL DllGetVersion(ADMIN_VERSION_INFO* info);

/* The policy of the database: logon flags, minimum password length, failed-logon limit,
 * idle minutes, and the audit bits when policy->size is above 16. */
ADMIN_EXPORT int32_t ADMIN_CALL GetUserProfile(const USERDB_CHAR16* path, USER_POLICY* policy);
/* Appends the event (code, user name, text) to the audit log whatever the database's
 * audit options say; USERDB_ERR_AUDIT_WRITE when it could not be written. */
ADMIN_EXPORT int32_t ADMIN_CALL LogAppend(const USERDB_CHAR16* path, const AUDIT_EVENT* event);
/* Changes the password of the user named in the record, who gives the current password
 * in it. A new password that is missing, empty or shorter than the minimum length gives
 * that minimum (at least 1) and changes nothing. */
ADMIN_EXPORT int32_t ADMIN_CALL SetUserPassword(const USERDB_CHAR16* path, LOGON_INFO* info,
                                                const USERDB_CHAR16* newPassword);
/* Checks name, user id and password of a logoff. */
ADMIN_EXPORT int32_t ADMIN_CALL UserLogoff(const USERDB_CHAR16* path, LOGON_INFO* info);
/* Logs a user on; on 0 the record is completed (id, names, flags, groups). */
ADMIN_EXPORT int32_t ADMIN_CALL UserLogon(const USERDB_CHAR16* path, LOGON_INFO* info);
/* As UserLogon, without auditing. */
ADMIN_EXPORT int32_t ADMIN_CALL UserVerify(const USERDB_CHAR16* path, LOGON_INFO* info);
/* 0 when the files load. */
ADMIN_EXPORT int32_t ADMIN_CALL VerifyDatabaseA(const char* path);
ADMIN_EXPORT int32_t ADMIN_CALL VerifyDatabaseW(const USERDB_CHAR16* path);

#ifdef __cplusplus
}
#endif

#endif /* VELMORA_ADMIN_H */
