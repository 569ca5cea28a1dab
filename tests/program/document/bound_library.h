// The program's table of library entries filled from the library linked into a test or
// benchmark, as BindLibraryApi fills it from the shared library, so that the program's
// classes and the test's own C API calls reach the same library in one process.
#pragma once

#include "program/binding/library_api.h"
#include "vmapi.h"
#include "vmapi_files.h"
#include "vmapi_library.h"
#include "vmapi_templates.h"
#include "vmapi_users.h"

namespace doctest {

// Holds the table for as long as the object lives, so it must outlive every program object that
// calls through g_pLibraryApi. As the first member of a fixture it is built before the other
// members and destroyed after them.
class BoundLibrary {
 public:
  BoundLibrary() {
    // The addresses are assigned without casts, so an entry whose signature differs from the
    // library's function fails to compile instead of failing at the call.
    table_.GetAboutInfo = &Velmora_GetAboutInfo;
    table_.GetCurrentReadings = &Velmora_GetCurrentReadings;
    table_.GetCustomData = &Velmora_GetCustomData;
    table_.GetDataGroup = &Velmora_GetDataGroup;
    table_.GetExtendedInfo = &Velmora_GetExtendedInfo;
    table_.GetInfo = &Velmora_GetInfo;
    table_.GetReadings = &Velmora_GetReadings;
    table_.GetReadingsEx = &Velmora_GetReadingsEx;
    table_.GetRecentReadings = &Velmora_GetRecentReadings;
    table_.GetRecentReadingsEx = &Velmora_GetRecentReadingsEx;
    table_.GetVersionInfo = &Velmora_GetVersionInfo;
    table_.SetCustomData = &Velmora_SetCustomData;
    table_.SetExtendedInfo = &Velmora_SetExtendedInfo;
    table_.SetInfo = &Velmora_SetInfo;
    table_.ConfirmPassword = &Velmora_ConfirmPassword;
    table_.GetPassword = &Velmora_GetPassword;
    table_.HasPassword = &Velmora_HasPassword;
    table_.LogOn = &Velmora_LogOn;
    table_.PasswordCount = &Velmora_PasswordCount;
    table_.PasswordProtection = &Velmora_PasswordProtection;
    table_.SetPassword = &Velmora_SetPassword;
    table_.SetPasswordState = &Velmora_SetPasswordState;
    table_.AddFileItem = &Velmora_AddFileItem;
    table_.DeleteLogCycle = &Velmora_DeleteLogCycle;
    table_.GetFileAttributes = &Velmora_GetFileAttributes;
    table_.GetFileItems = &Velmora_GetFileItems;
    table_.LoadFile = &Velmora_LoadFile;
    table_.SaveFile = &Velmora_SaveFile;
    table_.SaveFileEx = &Velmora_SaveFileEx;
    table_.SetFilePassword = &Velmora_SetFilePassword;
    table_.CreateDeviceEx = &Velmora_CreateDeviceEx;
    table_.CloseDevice = &Velmora_CloseDevice;
    table_.ResetDevice = &Velmora_ResetDevice;
    table_.CloseConnection = &Velmora_CloseConnection;
    table_.InitCallback = &Velmora_InitCallback;
    table_.InitSerialConnection = &Velmora_InitSerialConnection;
    table_.SetIdentifyOrder = &Velmora_SetIdentifyOrder;
    table_.GetLastError = &Velmora_GetLastError;
    table_.GetLastErrorContext = &Velmora_GetLastErrorContext;
    table_.GetLastErrorEx = &Velmora_GetLastErrorEx;
    // These four library functions carry no Velmora_ prefix, unlike the others assigned here.
    table_.GetApiParams = &GetApiParams;
    table_.SetApiParams = &SetApiParams;
    table_.GetLibParams = &GetLibParams;
    table_.SetLibParams = &SetLibParams;
    table_.CreateTemplate = &Velmora_CreateTemplate;
    table_.ApplyTemplate = &Velmora_ApplyTemplate;
    table_.GetTemplateInfo = &Velmora_GetTemplateInfo;
    table_.SetTemplateInfo = &Velmora_SetTemplateInfo;
    table_.RequireLogon = &Velmora_RequireLogon;
    table_.GetUserDatabasePath = &Velmora_GetUserDatabasePath;
    table_.GetUserProfile = &Velmora_GetUserProfile;
    table_.LogAppend = &Velmora_LogAppend;
    table_.UserLogon = &Velmora_UserLogon;
    table_.UserLogoff = &Velmora_UserLogoff;
    table_.UserVerify = &Velmora_UserVerify;
    table_.UserSetPassword = &Velmora_UserSetPassword;
    table_.UserVerifyDatabase = &Velmora_UserVerifyDatabase;
    // Published only once the entries above are set, so nobody reaching the table through the
    // global finds it half filled. The global holds the address of this object's own member, not a
    // copy.
    g_pLibraryApi = &table_;
  }
  // Clears the global instead of restoring an earlier value. With two of these alive at once, the
  // first to go would leave the other's users with a null table, so keep to one at a time.
  ~BoundLibrary() { g_pLibraryApi = nullptr; }
  // A copy would have its own table while the global still pointed at the original's, and
  // destroying the copy would unbind the original.
  BoundLibrary(const BoundLibrary&) = delete;
  BoundLibrary& operator=(const BoundLibrary&) = delete;

 private:
  // The braces start the table's pointers at null, so an entry the constructor doesn't set is null
  // rather than indeterminate. A new entry that tests need has to be assigned above as well.
  VMAPI_TABLE table_{};
};

}  // namespace doctest
