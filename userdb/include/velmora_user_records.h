/*
 * Records and result codes of the user-database library, shared by its own C header
 * (velmora_admin.h) and by the communications library's user functions (vmapi_users.h),
 * so that both sides compile against one definition.
 *
 * Records are little-endian with natural alignment. LOGON_INFO carries the address of
 * the caller's group-name buffer: on a 64-bit machine that field is a native pointer,
 * which makes the record LOGON_INFO_SIZE bytes long; every other field keeps its place.
 * Texts are UTF-16, NUL-terminated within their field.
 */
#ifndef VELMORA_USER_RECORDS_H
#define VELMORA_USER_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
typedef char16_t USERDB_CHAR16;
#else
typedef uint16_t USERDB_CHAR16;
#endif

/* ---- Result codes ---------------------------------------------------------------- */

/* 0 is success. SetUserPassword may also answer a minimum password length (1 to 0xFFFF)
 * when the new password is too short. Every failure has the form 0x200020NN. */
#define USERDB_OK 0
#define USERDB_ERR_OPEN 0x20002001            /* user database not opened in three attempts */
#define USERDB_ERR_DAMAGED 0x20002002         /* user database too short or damaged */
#define USERDB_ERR_PROFILES_WRITE 0x20002003  /* profiles file not written */
#define USERDB_ERR_RESERVED 0x20002004        /* reserved word after the header is not 0 */
#define USERDB_ERR_NO_USER 0x20002005         /* no such user (logoff: or another user id) */
#define USERDB_ERR_PASSWORD 0x20002006        /* the password does not match */
#define USERDB_ERR_BARRED 0x20002007          /* the user may not do this (see below) */
#define USERDB_ERR_MEMORY 0x20002008          /* not enough memory to read a file */
#define USERDB_ERR_AUDIT_WRITE 0x20002009     /* the audit event could not be written */
#define USERDB_ERR_RECORD 0x2000200A          /* a record given is missing or too small */
#define USERDB_ERR_PROFILES_READ_ONLY 0x200020A0
#define USERDB_ERR_AUDIT_READ_ONLY 0x200020B0
#define USERDB_ERR_BOTH_READ_ONLY 0x200020C0
#define USERDB_ERR_PROFILES 0x200020D0        /* profiles file missing, unreadable or damaged */

/* USERDB_ERR_BARRED: the user is deleted, its record or profile is damaged, it has no
 * profile, it is over the failed-logon limit, or (SetUserPassword) it may not change
 * its password. */

/* ---- LOGON_INFO ------------------------------------------------------------------ */

#define LOGON_INFO_USER_NAME_CHARS 64     /* at most 63 characters */
#define LOGON_INFO_FULL_NAME_CHARS 256
#define LOGON_INFO_DESCRIPTION_CHARS 256
#define LOGON_INFO_PASSWORD_CHARS 32      /* at most 31 characters */

/* Result flags. */
#define LOGON_FLAG_MAY_CHANGE_PASSWORD 0x0001
#define LOGON_FLAG_PASSWORD_CHANGE_DUE 0x0002

typedef struct LOGON_INFO {
  uint32_t size;          /* LOGON_INFO_SIZE; not read by the user-database library */
  uint32_t userId;        /* out (logon, verify); in (logoff: must match the user's id) */
  uint32_t flags;         /* out: LOGON_FLAG_* */
  USERDB_CHAR16 userName[LOGON_INFO_USER_NAME_CHARS];       /* in */
  USERDB_CHAR16 fullName[LOGON_INFO_FULL_NAME_CHARS];       /* out */
  USERDB_CHAR16 description[LOGON_INFO_DESCRIPTION_CHARS];  /* out */
  USERDB_CHAR16 password[LOGON_INFO_PASSWORD_CHARS];        /* in */
  /* In: the capacity of the group-name buffer in UTF-16 units. Out: the length needed
   * when the buffer is missing or too small (1 + for each group its length + 1). */
  uint32_t groupLength;
  /* The caller's buffer, or null. It receives the group names one after another, each
   * NUL-terminated, with one more NUL after the last; an empty list is a single NUL. */
  USERDB_CHAR16* groups;
} LOGON_INFO;

/* The record's size on a 64-bit machine (1,236 bytes where addresses are 32 bits). */
#define LOGON_INFO_SIZE 1240

/* ---- USER_POLICY ----------------------------------------------------------------- */

/* Audit bits. */
#define USER_AUDIT_LOGON 0x01           /* successful logons */
#define USER_AUDIT_FAILED_LOGON 0x02    /* failed logons */
#define USER_AUDIT_LOGOFF 0x04          /* logoffs */
#define USER_AUDIT_PASSWORD 0x08        /* password changes */
#define USER_AUDIT_DOWNLOAD 0x10        /* downloads (the program writes these) */
#define USER_AUDIT_PROGRAMMING 0x20     /* programming of loggers (the program) */
#define USER_AUDIT_SIGNATURE 0x40       /* signatures added to data files */

/* Logon flags as the program reads them. */
#define USER_LOGON_REQUIRED 0x01
#define USER_LOGON_SIGNATURE_PASSWORD 0x02
#define USER_LOGON_SIGN_AFTER_DOWNLOAD 0x04

#define USER_POLICY_BASE_SIZE 16  /* without the audit bits */
#define USER_POLICY_SIZE 20

typedef struct USER_POLICY {
  uint32_t size;               /* set by the caller; auditBits is written only above 16 */
  uint32_t logonFlags;         /* USER_LOGON_* */
  uint16_t minPasswordLength;
  uint16_t maxFailedLogons;    /* 0: no limit */
  uint32_t idleMinutes;        /* automatic logoff; 0: never */
  uint32_t auditBits;          /* USER_AUDIT_* */
} USER_POLICY;

/* ---- AUDIT_EVENT ----------------------------------------------------------------- */

#define AUDIT_EVENT_USER_NAME_CHARS 64  /* at most 63 characters */
#define AUDIT_EVENT_TEXT_CHARS 64       /* at most 63 characters */
#define AUDIT_EVENT_SIZE 264

/* Events of the user-database library itself. */
#define AUDIT_EVENT_LOGON 0x02000001
#define AUDIT_EVENT_FAILED_LOGON 0x02000002
#define AUDIT_EVENT_LOGOFF 0x02000003
#define AUDIT_EVENT_FAILED_LOGOFF 0x02000004
#define AUDIT_EVENT_PASSWORD_CHANGE 0x02000005
#define AUDIT_EVENT_FAILED_PASSWORD_CHANGE 0x02000006

typedef struct AUDIT_EVENT {
  uint32_t size;  /* AUDIT_EVENT_SIZE; not read */
  uint32_t eventCode;
  USERDB_CHAR16 userName[AUDIT_EVENT_USER_NAME_CHARS];
  USERDB_CHAR16 text[AUDIT_EVENT_TEXT_CHARS];
} AUDIT_EVENT;

/* ---- Entry points ---------------------------------------------------------------- */

/* The calling convention marker of the library's exports (empty on x86-64 Linux). */
#define USERDB_CALL

/* The entry points as a loader binds them by name ("GetUserProfile", "LogAppend", ...). */
#ifdef __cplusplus
extern "C" {
#endif
typedef int32_t(USERDB_CALL* PFN_GET_USER_PROFILE)(const USERDB_CHAR16*, USER_POLICY*);
typedef int32_t(USERDB_CALL* PFN_LOG_APPEND)(const USERDB_CHAR16*, const AUDIT_EVENT*);
typedef int32_t(USERDB_CALL* PFN_USER_LOGON)(const USERDB_CHAR16*, LOGON_INFO*);
typedef int32_t(USERDB_CALL* PFN_USER_LOGOFF)(const USERDB_CHAR16*, LOGON_INFO*);
typedef int32_t(USERDB_CALL* PFN_USER_VERIFY)(const USERDB_CHAR16*, LOGON_INFO*);
typedef int32_t(USERDB_CALL* PFN_SET_USER_PASSWORD)(const USERDB_CHAR16*, LOGON_INFO*,
                                                   const USERDB_CHAR16*);
typedef int32_t(USERDB_CALL* PFN_VERIFY_DATABASE_A)(const char*);
typedef int32_t(USERDB_CALL* PFN_VERIFY_DATABASE_W)(const USERDB_CHAR16*);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
static_assert(sizeof(USERDB_CHAR16) == 2, "UTF-16 units");
static_assert(offsetof(LOGON_INFO, userId) == 4, "LOGON_INFO layout");
static_assert(offsetof(LOGON_INFO, flags) == 8, "LOGON_INFO layout");
static_assert(offsetof(LOGON_INFO, userName) == 12, "LOGON_INFO layout");
static_assert(offsetof(LOGON_INFO, fullName) == 140, "LOGON_INFO layout");
static_assert(offsetof(LOGON_INFO, description) == 652, "LOGON_INFO layout");
static_assert(offsetof(LOGON_INFO, password) == 1164, "LOGON_INFO layout");
static_assert(offsetof(LOGON_INFO, groupLength) == 1228, "LOGON_INFO layout");
static_assert(offsetof(LOGON_INFO, groups) == 1232, "LOGON_INFO layout");
static_assert(sizeof(LOGON_INFO) == LOGON_INFO_SIZE, "LOGON_INFO size");
static_assert(offsetof(USER_POLICY, logonFlags) == 4, "USER_POLICY layout");
static_assert(offsetof(USER_POLICY, minPasswordLength) == 8, "USER_POLICY layout");
static_assert(offsetof(USER_POLICY, maxFailedLogons) == 10, "USER_POLICY layout");
static_assert(offsetof(USER_POLICY, idleMinutes) == 12, "USER_POLICY layout");
static_assert(offsetof(USER_POLICY, auditBits) == 16, "USER_POLICY layout");
static_assert(sizeof(USER_POLICY) == USER_POLICY_SIZE, "USER_POLICY size");
static_assert(offsetof(AUDIT_EVENT, eventCode) == 4, "AUDIT_EVENT layout");
static_assert(offsetof(AUDIT_EVENT, userName) == 8, "AUDIT_EVENT layout");
static_assert(offsetof(AUDIT_EVENT, text) == 136, "AUDIT_EVENT layout");
static_assert(sizeof(AUDIT_EVENT) == AUDIT_EVENT_SIZE, "AUDIT_EVENT size");
#endif

#endif /* VELMORA_USER_RECORDS_H */
