/*
 * The communications library's user functions. They forward to the user-database
 * library (libVelmoraAdmin.so, loaded from the library's own folder when the library
 * starts) together with the user-database path stored in the settings, and keep the
 * list of users who logged on through them.
 *
 * The first argument of each is reserved and not used. Results are those of the
 * user-database library (0, its codes 0x200020NN, or a minimum password length from
 * Velmora_UserSetPassword), passed on unchanged and never stored in an error record;
 * besides them: -1 when the user-database library or its entry point is missing (or the
 * stored path cannot be read), VMAPI_ERR_GENERAL when no path is configured.
 *
 * The records are those of velmora_user_records.h, shared with the user-database
 * library.
 */
#ifndef VELMORA_VMAPI_USERS_H
#define VELMORA_VMAPI_USERS_H

#include "vmapi_base.h"
#include "userdb/include/velmora_user_records.h"

VMAPI_BEGIN_C

/* Flags of Velmora_SetUserDatabasePath. */
#define VMAPI_USERDB_VERIFY 0x1 /* verify the database at the path (VerifyDatabaseA) */
#define VMAPI_USERDB_STORE 0x2  /* store the path; it takes effect at the next library start */

/* Sets *logonRequired to 1 whenever a user-database path is configured (also when the
 * stored path is damaged, the database is missing or fails its check, or the
 * user-database library is missing), else 0. Returns 0 when no path is configured or
 * the database verifies; otherwise the verification's code, -1 without the library,
 * or VMAPI_ERR_GENERAL for a stored path that cannot be read. VMAPI_ERR_PARAMETER for a
 * null pointer. */
VMAPI_EXPORT int32_t VMAPI_CALL Velmora_RequireLogon(intptr_t reserved, uint32_t* logonRequired);

/* The configured path in UTF-8. *size holds the buffer's size in bytes on entry and the
 * bytes needed (NUL included) on return; the path is copied only when it fits (a given
 * buffer otherwise receives an empty text). 0, VMAPI_ERR_GENERAL when no path is stored
 * or the stored value is damaged (or size is null), VMAPI_ERR_OUT_OF_MEMORY. */
VMAPI_EXPORT int32_t VMAPI_CALL Velmora_GetUserDatabasePath(intptr_t reserved, char* buffer,
                                                            uint32_t* size);
/* VMAPI_USERDB_STORE: stores the path (UTF-8, at most 259 characters; null or empty
 * stores an empty path), VMAPI_ERR_GENERAL when it cannot. VMAPI_USERDB_VERIFY with a
 * non-empty path: the result of the user-database library's VerifyDatabaseA, -1
 * without it. Otherwise 0. */
VMAPI_EXPORT int32_t VMAPI_CALL Velmora_SetUserDatabasePath(intptr_t reserved, const char* path,
                                                            uint32_t flags);

VMAPI_EXPORT int32_t VMAPI_CALL Velmora_GetUserProfile(intptr_t reserved, USER_POLICY* policy);
VMAPI_EXPORT int32_t VMAPI_CALL Velmora_LogAppend(intptr_t reserved, const AUDIT_EVENT* event);
VMAPI_EXPORT int32_t VMAPI_CALL Velmora_UserVerify(intptr_t reserved, LOGON_INFO* info);
VMAPI_EXPORT int32_t VMAPI_CALL Velmora_UserVerifyDatabase(intptr_t reserved);
/* Always checks the password with the user-database library, also for a user who is
 * logged on already; on 0 the user is in the logged-on list (once). */
VMAPI_EXPORT int32_t VMAPI_CALL Velmora_UserLogon(intptr_t reserved, LOGON_INFO* info);
/* Takes the user (by name) off the logged-on list, then forwards, whatever it answers. */
VMAPI_EXPORT int32_t VMAPI_CALL Velmora_UserLogoff(intptr_t reserved, LOGON_INFO* info);
/* Only for a user in the logged-on list (else VMAPI_ERR_GENERAL). */
VMAPI_EXPORT int32_t VMAPI_CALL Velmora_UserSetPassword(intptr_t reserved, LOGON_INFO* info,
                                                        const VMAPI_CHAR16* newPassword);

VMAPI_END_C

#endif /* VELMORA_VMAPI_USERS_H */
