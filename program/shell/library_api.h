// The communications library as the program sees it: one table of entry points, resolved
// by name when the library is bound at start-up and reached through g_pLibraryApi. The
// program never links the library; it loads it from its own folder (see CBrenicApp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devicelib/include/vmapi.h"
#include "devicelib/include/vmapi_library.h"

namespace plat {
class Module;
}

// Records of the user-database calls; the program only passes them through.
struct LOGON_INFO;
struct USER_POLICY;
struct AUDIT_EVENT;

// Entry points that the program binds and requires but never calls.
using VMAPI_PROC = void (*)(void);

struct VMAPI_TABLE {
  using GetAboutInfoFn = int32_t (*)(DEVICE_HANDLE*, ABOUT_INFO*, uint32_t flags);
  using GetCurrentReadingsFn = int32_t (*)(DEVICE_HANDLE*, CURRENT_READING*, uint32_t* channelMask);
  using GetCustomDataFn = int32_t (*)(DEVICE_HANDLE*, void* buffer, uint32_t size);
  using GetDataGroupFn = int32_t (*)(DEVICE_HANDLE*, DEVICE_HANDLE** out, uint32_t group,
                                     intptr_t a, intptr_t b);
  using InfoFn = int32_t (*)(DEVICE_HANDLE*, GENERAL_INFO*, LOGGING_INFO*, READINGS_INFO*,
                             uint32_t channelCount, CHANNEL_RECORD*, DISPLAY_INFO*,
                             EXTENDED_INFO*, uint32_t flags);
  using GetReadingsExFn = int32_t (*)(DEVICE_HANDLE*, uint32_t kind, void* request,
                                      uint32_t channel, uint32_t first, uint32_t last,
                                      uint32_t flags);
  using GetVersionInfoFn = int32_t (*)(DEVICE_HANDLE*, VERSION_INFO*);
  using SetCustomDataFn = int32_t (*)(DEVICE_HANDLE*, const void* data, uint32_t length);
  using ConfirmPasswordFn = int32_t (*)(DEVICE_HANDLE*, const char* text, uint32_t length,
                                        uint32_t levels);
  using GetPasswordFn = int32_t (*)(DEVICE_HANDLE*, char* buffer, uint32_t size, uint32_t levels);
  using PasswordCountFn = int32_t (*)(DEVICE_HANDLE*);
  using PasswordProtectionFn = int32_t (*)(DEVICE_HANDLE*, PASSWORD_INFO*, uint32_t index);
  using SetPasswordFn = int32_t (*)(DEVICE_HANDLE*, const char* text, uint32_t length,
                                    uint32_t levels, uint32_t flags);
  using AddFileItemFn = int32_t (*)(DEVICE_HANDLE*, const char* path, const void* item,
                                    uint32_t length);
  using GetFileAttributesFn = int32_t (*)(DEVICE_HANDLE*, const char* path, DATAFILE_ATTRIBUTES*);
  using GetFileItemsFn = int32_t (*)(DEVICE_HANDLE*, const char* path, void* buffer,
                                     uint32_t* count, uint32_t* size);
  using LoadFileFn = int32_t (*)(DEVICE_HANDLE*, const char* path, const char* password,
                                 uint32_t flags);
  using SaveFileFn = int32_t (*)(DEVICE_HANDLE*, const char* path, const char* password,
                                 uint32_t fileType, int32_t timeZoneBias);
  using SaveFileExFn = int32_t (*)(DEVICE_HANDLE*, const char* path, const char* password,
                                   FILE_SAVE_INFO*);
  using CreateTemplateFn = DEVICE_HANDLE* (*)(intptr_t owner);
  using RequireLogonFn = int32_t (*)(intptr_t reserved, uint32_t* logonNeeded);
  using GetUserDatabasePathFn = int32_t (*)(intptr_t reserved, char* buffer, uint32_t* size);
  using GetUserProfileFn = int32_t (*)(intptr_t reserved, USER_POLICY*);
  using LogAppendFn = int32_t (*)(intptr_t reserved, AUDIT_EVENT*);
  using UserFn = int32_t (*)(intptr_t reserved, LOGON_INFO*);
  using UserSetPasswordFn = int32_t (*)(intptr_t reserved, LOGON_INFO*, const char16_t* password);
  using InitIrDAConnectionFn = int32_t (*)(DEVICE_HANDLE*, VMAPI_PROGRESS_CALLBACK, intptr_t);

  GetAboutInfoFn GetAboutInfo;
  GetCurrentReadingsFn GetCurrentReadings;
  GetCustomDataFn GetCustomData;
  GetDataGroupFn GetDataGroup;
  VMAPI_PROC GetExtendedInfo;
  InfoFn GetInfo;
  VMAPI_PROC GetReadings;
  GetReadingsExFn GetReadingsEx;
  VMAPI_PROC GetRecentReadings;
  VMAPI_PROC GetRecentReadingsEx;
  GetVersionInfoFn GetVersionInfo;
  SetCustomDataFn SetCustomData;
  VMAPI_PROC SetExtendedInfo;
  InfoFn SetInfo;
  ConfirmPasswordFn ConfirmPassword;
  GetPasswordFn GetPassword;
  VMAPI_PROC HasPassword;
  VMAPI_PROC LogOn;
  PasswordCountFn PasswordCount;
  PasswordProtectionFn PasswordProtection;
  SetPasswordFn SetPassword;
  decltype(&::Velmora_SetPasswordState) SetPasswordState;
  AddFileItemFn AddFileItem;
  VMAPI_PROC DeleteLogCycle;
  GetFileAttributesFn GetFileAttributes;
  GetFileItemsFn GetFileItems;
  LoadFileFn LoadFile;
  SaveFileFn SaveFile;      // optional
  SaveFileExFn SaveFileEx;  // optional
  VMAPI_PROC SetFilePassword;
  decltype(&::Velmora_CreateDeviceEx) CreateDeviceEx;
  decltype(&::Velmora_CloseDevice) CloseDevice;
  VMAPI_PROC ResetDevice;
  decltype(&::Velmora_CloseConnection) CloseConnection;
  decltype(&::Velmora_InitCallback) InitCallback;
  InitIrDAConnectionFn InitIrDAConnection;  // optional; the library has none
  decltype(&::Velmora_InitSerialConnection) InitSerialConnection;
  decltype(&::Velmora_SetIdentifyOrder) SetIdentifyOrder;
  decltype(&::Velmora_GetLastError) GetLastError;
  decltype(&::Velmora_GetLastErrorContext) GetLastErrorContext;
  decltype(&::Velmora_GetLastErrorEx) GetLastErrorEx;
  decltype(&::GetApiParams) GetApiParams;
  decltype(&::SetApiParams) SetApiParams;
  VMAPI_PROC GetLibParams;
  VMAPI_PROC SetLibParams;
  CreateTemplateFn CreateTemplate;
  VMAPI_PROC ApplyTemplate;
  VMAPI_PROC GetTemplateInfo;
  VMAPI_PROC SetTemplateInfo;
  RequireLogonFn RequireLogon;                // optional
  GetUserDatabasePathFn GetUserDatabasePath;  // optional
  GetUserProfileFn GetUserProfile;
  LogAppendFn LogAppend;
  UserFn UserLogon;
  UserFn UserLogoff;
  UserFn UserVerify;
  UserSetPasswordFn UserSetPassword;
  VMAPI_PROC UserVerifyDatabase;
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
