/*
 * Loads the shared library when an AdminLibrary is constructed, then looks up each entry point by
 * its exported name and casts it to the type of the member that receives it.
 */
#include "tests/userdb/admin_library.h"

namespace userdb_test {

template <class F>
static void Bind(plat::Module& module, const char* name, F& out) {
  out = reinterpret_cast<F>(module.Symbol(name));
}

AdminLibrary::AdminLibrary() {
  // Returning here leaves every pointer null, as the header initialises them.
  if (module_.LoadFile(AdminLibraryPath()) != plat::ModuleStatus::kOk) return;
  Bind(module_, "DllGetVersion", DllGetVersion);
  Bind(module_, "GetUserProfile", GetUserProfile);
  Bind(module_, "LogAppend", LogAppend);
  Bind(module_, "SetUserPassword", SetUserPassword);
  Bind(module_, "UserLogoff", UserLogoff);
  Bind(module_, "UserLogon", UserLogon);
  Bind(module_, "UserVerify", UserVerify);
  Bind(module_, "VerifyDatabaseA", VerifyDatabaseA);
  Bind(module_, "VerifyDatabaseW", VerifyDatabaseW);
}

}  // namespace userdb_test
