// The link unit of libVelmoraAdmin.so: its nine exports and its version record. The
// work is done in the velmora_userdb library.
#include "velmora_admin.h"

#include "platform/module_version.h"
#include "userdb/admin_calls.h"

namespace {

// The major, minor and build numbers feed both the module version record and DllGetVersion, so a
// change here reaches both and they keep agreeing on 1.0.16.
constexpr uint32_t kVersionMajor = 1;
constexpr uint32_t kVersionMinor = 0;
constexpr uint32_t kVersionBuild = 16;
constexpr uint32_t kVersionPlatform = 1;

}  // namespace

VELMORA_DEFINE_MODULE_VERSION({kVersionMajor, kVersionMinor, kVersionBuild, 0},
                              {2, 5, 68, 0}, 0, "Ombrelo", "Velmora",
                              "Velmora user-database library")

int32_t ADMIN_CALL DllGetVersion(ADMIN_VERSION_INFO* info) {
  // The caller must set cbSize before the call. Any other size returns 1 with nothing written,
  // since the stores below would overrun a smaller structure.
  if (info == nullptr || info->cbSize != sizeof(ADMIN_VERSION_INFO)) return 1;
  info->dwMajorVersion = kVersionMajor;
  info->dwMinorVersion = kVersionMinor;
  info->dwBuildNumber = kVersionBuild;
  info->dwPlatformID = kVersionPlatform;
  return 0;
}

// This export and those below pass their pointers on unchecked and return the callee's result
// unchanged, so a null argument reaches the userdb function as null.
int32_t ADMIN_CALL GetUserProfile(const USERDB_CHAR16* path, USER_POLICY* policy) {
  return userdb::CallGetUserProfile(path, policy);
}

int32_t ADMIN_CALL LogAppend(const USERDB_CHAR16* path, const AUDIT_EVENT* event) {
  return userdb::CallLogAppend(path, event);
}

int32_t ADMIN_CALL SetUserPassword(const USERDB_CHAR16* path, LOGON_INFO* info,
                                   const USERDB_CHAR16* newPassword) {
  return userdb::CallSetUserPassword(path, info, newPassword);
}

int32_t ADMIN_CALL UserLogoff(const USERDB_CHAR16* path, LOGON_INFO* info) {
  return userdb::CallUserLogoff(path, info);
}

int32_t ADMIN_CALL UserLogon(const USERDB_CHAR16* path, LOGON_INFO* info) {
  return userdb::CallUserLogon(path, info);
}

int32_t ADMIN_CALL UserVerify(const USERDB_CHAR16* path, LOGON_INFO* info) {
  return userdb::CallUserVerify(path, info);
}

// The 8-bit path goes on as it came; no conversion to UTF-16 happens here.
int32_t ADMIN_CALL VerifyDatabaseA(const char* path) { return userdb::CallVerifyDatabaseA(path); }

int32_t ADMIN_CALL VerifyDatabaseW(const USERDB_CHAR16* path) {
  return userdb::CallVerifyDatabaseW(path);
}
