// The real libVelmoraAdmin.so, loaded for a test, with its entry points bound by name.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/module.h"
#include "tests/userdb/user_db_folder.h"
#include "velmora_admin.h"

namespace userdb_test {

// Loading happens in the constructor, which reports no failure itself, so a test must check
// IsLoaded before it calls through a pointer.
class AdminLibrary {
 public:
  AdminLibrary();
  bool IsLoaded() const { return module_.IsLoaded(); }
  const std::string& ErrorText() const { return module_.ErrorText(); }

  // The cast in Bind checks no signature, so this type has to match the exported function exactly.
  int32_t (*DllGetVersion)(ADMIN_VERSION_INFO*) = nullptr;
  PFN_GET_USER_PROFILE GetUserProfile = nullptr;
  PFN_LOG_APPEND LogAppend = nullptr;
  PFN_SET_USER_PASSWORD SetUserPassword = nullptr;
  PFN_USER_LOGOFF UserLogoff = nullptr;
  PFN_USER_LOGON UserLogon = nullptr;
  PFN_USER_VERIFY UserVerify = nullptr;
  PFN_VERIFY_DATABASE_A VerifyDatabaseA = nullptr;
  PFN_VERIFY_DATABASE_W VerifyDatabaseW = nullptr;

 private:
  // The pointers above lead into this module, so use them only while the object lives.
  plat::Module module_;
};

}  // namespace userdb_test
