// The calls behind the library's exports. Each reads the database afresh through the
// frame: the caller's path, a new CUserDatabase loaded whole (a load failure is returned
// at once and nothing is audited), the call's work, and the database discarded. No
// exception leaves these functions.
#pragma once

#include <cstdint>

#include "velmora_user_records.h"

namespace userdb {

int32_t CallGetUserProfile(const char16_t* path, USER_POLICY* policy);
int32_t CallLogAppend(const char16_t* path, const AUDIT_EVENT* event);
int32_t CallSetUserPassword(const char16_t* path, LOGON_INFO* info, const char16_t* newPassword);
int32_t CallUserLogoff(const char16_t* path, LOGON_INFO* info);
int32_t CallUserLogon(const char16_t* path, LOGON_INFO* info);
int32_t CallUserVerify(const char16_t* path, LOGON_INFO* info);
int32_t CallVerifyDatabaseA(const char* path);
int32_t CallVerifyDatabaseW(const char16_t* path);

// The audit bits of USER_POLICY for the database's option bits.
uint32_t AuditBitsFromOptions(uint16_t options);

}  // namespace userdb
