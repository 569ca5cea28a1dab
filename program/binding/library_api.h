// The communications library as the program sees it: one table of entry points, resolved
// by name when the library is bound at start-up and reached through g_pLibraryApi. The
// program never links the library; it loads it from its own folder (see CBrenicApp).
// Calls into the table go through CBrenic (brenic.h), which answers a fixed value while
// the table is not bound.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devicelib/include/vmapi.h"
#include "devicelib/include/vmapi_library.h"

namespace plat {
class Module;
}

// One entry per entry point, typed as the library's header declares it, so that a
// signature the program and the library disagree on does not compile.
struct VMAPI_TABLE {
  decltype(&::Velmora_GetAboutInfo) GetAboutInfo;
  decltype(&::Velmora_GetCurrentReadings) GetCurrentReadings;
  decltype(&::Velmora_GetCustomData) GetCustomData;
  decltype(&::Velmora_GetDataGroup) GetDataGroup;
  decltype(&::Velmora_GetExtendedInfo) GetExtendedInfo;
  decltype(&::Velmora_GetInfo) GetInfo;
  decltype(&::Velmora_GetReadings) GetReadings;
  decltype(&::Velmora_GetReadingsEx) GetReadingsEx;
  decltype(&::Velmora_GetRecentReadings) GetRecentReadings;
  decltype(&::Velmora_GetRecentReadingsEx) GetRecentReadingsEx;
  decltype(&::Velmora_GetVersionInfo) GetVersionInfo;
  decltype(&::Velmora_SetCustomData) SetCustomData;
  decltype(&::Velmora_SetExtendedInfo) SetExtendedInfo;
  decltype(&::Velmora_SetInfo) SetInfo;
  decltype(&::Velmora_ConfirmPassword) ConfirmPassword;
  decltype(&::Velmora_GetPassword) GetPassword;
  decltype(&::Velmora_HasPassword) HasPassword;
  decltype(&::Velmora_LogOn) LogOn;
  decltype(&::Velmora_PasswordCount) PasswordCount;
  decltype(&::Velmora_PasswordProtection) PasswordProtection;
  decltype(&::Velmora_SetPassword) SetPassword;
  decltype(&::Velmora_SetPasswordState) SetPasswordState;
  decltype(&::Velmora_AddFileItem) AddFileItem;
  decltype(&::Velmora_DeleteLogCycle) DeleteLogCycle;
  decltype(&::Velmora_GetFileAttributes) GetFileAttributes;
  decltype(&::Velmora_GetFileItems) GetFileItems;
  decltype(&::Velmora_LoadFile) LoadFile;
  decltype(&::Velmora_SaveFile) SaveFile;      // optional
  decltype(&::Velmora_SaveFileEx) SaveFileEx;  // optional
  decltype(&::Velmora_SetFilePassword) SetFilePassword;
  decltype(&::Velmora_CreateDeviceEx) CreateDeviceEx;
  decltype(&::Velmora_CloseDevice) CloseDevice;
  decltype(&::Velmora_ResetDevice) ResetDevice;
  decltype(&::Velmora_CloseConnection) CloseConnection;
  decltype(&::Velmora_InitCallback) InitCallback;
  // Optional, and the library has no such export, so it stays null; it would take what
  // InitCallback takes.
  decltype(&::Velmora_InitCallback) InitIrDAConnection;
  decltype(&::Velmora_InitSerialConnection) InitSerialConnection;
  decltype(&::Velmora_SetIdentifyOrder) SetIdentifyOrder;
  decltype(&::Velmora_GetLastError) GetLastError;
  decltype(&::Velmora_GetLastErrorContext) GetLastErrorContext;
  decltype(&::Velmora_GetLastErrorEx) GetLastErrorEx;
  decltype(&::GetApiParams) GetApiParams;
  decltype(&::SetApiParams) SetApiParams;
  decltype(&::GetLibParams) GetLibParams;
  decltype(&::SetLibParams) SetLibParams;
  decltype(&::Velmora_CreateTemplate) CreateTemplate;
  decltype(&::Velmora_ApplyTemplate) ApplyTemplate;
  decltype(&::Velmora_GetTemplateInfo) GetTemplateInfo;
  decltype(&::Velmora_SetTemplateInfo) SetTemplateInfo;
  decltype(&::Velmora_RequireLogon) RequireLogon;                // optional
  decltype(&::Velmora_GetUserDatabasePath) GetUserDatabasePath;  // optional
  decltype(&::Velmora_GetUserProfile) GetUserProfile;
  decltype(&::Velmora_LogAppend) LogAppend;
  decltype(&::Velmora_UserLogon) UserLogon;
  decltype(&::Velmora_UserLogoff) UserLogoff;
  decltype(&::Velmora_UserVerify) UserVerify;
  decltype(&::Velmora_UserSetPassword) UserSetPassword;
  decltype(&::Velmora_UserVerifyDatabase) UserVerifyDatabase;
};

// One entry of the table: its export name and whether the program can run without it.
struct VmapiEntry {
  const char* exportName;
  bool optional;
};
// The entries in table order.
const VmapiEntry* VmapiEntries(int& count);

// Null until the library is bound, and again after FreeLibraryApi.
extern VMAPI_TABLE* g_pLibraryApi;

// Makes and publishes the table and resolves every entry by name. 1 when every required
// entry was found; 0 otherwise (the partly filled table stays published) or for no module.
int BindLibraryApi(plat::Module* module);
// The export names of the required entries that the last BindLibraryApi did not find.
std::vector<std::string> MissingRequiredEntries();
void FreeLibraryApi();

// The module's DllGetVersion with the caller's record; 1 when the module is null or has
// no such export.
int32_t CallDllGetVersion(plat::Module* module, DLLVERSIONINFO* info);
