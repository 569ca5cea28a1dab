// A stand-in for the communications library: every export the program binds, with a
// version and a set of missing exports chosen at build time, and a log of the calls the
// tests look at. Built several times into separate folders as libVMAPI32A.so.
//
//   FAKE_MAJOR, FAKE_MINOR, FAKE_BUILD, FAKE_PLATFORM  the version DllGetVersion reports
//   FAKE_NO_VERSION     no DllGetVersion at all
//   FAKE_NO_GETINFO     no Velmora_GetInfo (a required entry)
//   FAKE_NO_SAVEFILEEX  no Velmora_SaveFileEx (an optional entry)
#include <cstdint>
#include <cstring>
#include <string>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {
std::string g_log;
uint16_t g_tempScale = 1;
struct Handle {
  int dummy;
};
void Log(const std::string& entry) { g_log += entry + ";"; }
}  // namespace

// The calls made so far, "name(args);" each; reading clears it.
EXPORT const char* FakeVmapiTakeLog() {
  static std::string last;
  last = g_log;
  g_log.clear();
  return last.c_str();
}
EXPORT void FakeVmapiSetTempScale(uint16_t scale) { g_tempScale = scale; }

#ifndef FAKE_NO_VERSION
struct VersionInfo {
  uint32_t size, major, minor, build, platform;
};
EXPORT int32_t DllGetVersion(VersionInfo* info) {
  if (info == nullptr || info->size != 20) return 1;
  info->major = FAKE_MAJOR;
  info->minor = FAKE_MINOR;
  info->build = FAKE_BUILD;
  info->platform = FAKE_PLATFORM;
  return 0;
}
#endif

EXPORT void* Velmora_CreateDeviceEx(intptr_t owner) {
  Log("CreateDeviceEx(" + std::to_string(owner) + ")");
  return new Handle{};
}
EXPORT void* Velmora_CreateTemplate(intptr_t owner) {
  Log("CreateTemplate(" + std::to_string(owner) + ")");
  return new Handle{};
}
EXPORT void Velmora_CloseDevice(void* handle) {
  Log("CloseDevice");
  delete static_cast<Handle*>(handle);
}
EXPORT int32_t Velmora_GetPassword(void*, char* buffer, uint32_t size, uint32_t levels) {
  Log("GetPassword(" + std::to_string(levels) + ")");
  if (buffer != nullptr && size > 3) std::strcpy(buffer, "lib");
  return 1;
}
EXPORT int32_t Velmora_SetPassword(void*, const char* text, uint32_t length, uint32_t levels, uint32_t) {
  Log("SetPassword(" + std::string(text != nullptr ? text : "") + "," + std::to_string(length) + "," +
      std::to_string(levels) + ")");
  return 1;
}
EXPORT int32_t Velmora_LoadFile(void*, const char* path, const char*, uint32_t) {
  Log(std::string("LoadFile(") + path + ")");
  return 1;
}
// No custom data in the fake's files: the size word alone.
EXPORT int32_t Velmora_GetCustomData(void*, void* buffer, uint32_t size) {
  if (buffer != nullptr && size >= 4) std::memset(buffer, 0x5A, size);  // junk the caller must reset
  if (buffer != nullptr && size >= 4) {
    uint32_t four = 4;
    std::memcpy(buffer, &four, 4);
  }
  return 4;
}
EXPORT int32_t Velmora_SetCustomData(void*, const void*, uint32_t length) {
  Log("SetCustomData(" + std::to_string(length) + ")");
  return 1;
}
EXPORT int32_t Velmora_SaveFile(void*, const char* path, const char*, uint32_t type, int32_t bias) {
  Log(std::string("SaveFile(") + path + "," + std::to_string(type) + "," + std::to_string(bias) + ")");
  return 1;
}
#ifndef FAKE_NO_SAVEFILEEX
EXPORT int32_t Velmora_SaveFileEx(void*, const char* path, const char*, const uint32_t* info) {
  Log(std::string("SaveFileEx(") + path + "," + std::to_string(info[1]) + ")");
  return 1;
}
#endif
struct ApiParams {
  uint32_t size;
  uint16_t retries;
  uint16_t scale;
};
EXPORT int32_t GetApiParams(ApiParams* params) {
  if (params == nullptr || params->size == 0) return 0;
  params->size = 8;
  params->retries = 5;
  params->scale = g_tempScale;
  return 1;
}
EXPORT int32_t SetApiParams(const ApiParams* params) {
  Log("SetApiParams(" + std::to_string(params->scale) + ")");
  g_tempScale = params->scale;
  return 1;
}
#ifndef FAKE_NO_GETINFO
EXPORT int32_t Velmora_GetInfo(void*, void*, void*, void*, uint32_t, void*, void*, void*, uint32_t) {
  Log("GetInfo");
  return 1;
}
#endif
EXPORT int32_t Velmora_SetInfo(void*, void*, void*, void*, uint32_t, void*, void*, void*, uint32_t) {
  Log("SetInfo");
  return 1;
}

// The rest answer 1 and log their name.
#define SIMPLE(name) \
  EXPORT int32_t name() { Log(#name); return 1; }
SIMPLE(Velmora_GetAboutInfo)
SIMPLE(Velmora_GetCurrentReadings)
SIMPLE(Velmora_GetDataGroup)
SIMPLE(Velmora_GetExtendedInfo)
SIMPLE(Velmora_GetReadings)
SIMPLE(Velmora_GetReadingsEx)
SIMPLE(Velmora_GetRecentReadings)
SIMPLE(Velmora_GetRecentReadingsEx)
SIMPLE(Velmora_GetVersionInfo)
SIMPLE(Velmora_SetExtendedInfo)
SIMPLE(Velmora_ConfirmPassword)
SIMPLE(Velmora_HasPassword)
SIMPLE(Velmora_LogOn)
SIMPLE(Velmora_PasswordCount)
SIMPLE(Velmora_SetPasswordState)
SIMPLE(Velmora_AddFileItem)
SIMPLE(Velmora_DeleteLogCycle)
SIMPLE(Velmora_GetFileAttributes)
SIMPLE(Velmora_GetFileItems)
SIMPLE(Velmora_SetFilePassword)
SIMPLE(Velmora_ResetDevice)
SIMPLE(Velmora_CloseConnection)
SIMPLE(Velmora_InitCallback)
SIMPLE(Velmora_InitSerialConnection)
SIMPLE(Velmora_SetIdentifyOrder)
SIMPLE(Velmora_GetLastError)
SIMPLE(Velmora_GetLastErrorContext)
SIMPLE(Velmora_GetLastErrorEx)
SIMPLE(GetLibParams)
SIMPLE(SetLibParams)
SIMPLE(Velmora_ApplyTemplate)
SIMPLE(Velmora_GetTemplateInfo)
SIMPLE(Velmora_SetTemplateInfo)
SIMPLE(Velmora_GetUserProfile)
SIMPLE(Velmora_LogAppend)
SIMPLE(Velmora_UserLogon)
SIMPLE(Velmora_UserLogoff)
SIMPLE(Velmora_UserVerify)
SIMPLE(Velmora_UserSetPassword)
SIMPLE(Velmora_UserVerifyDatabase)

// No user database is configured.
EXPORT int32_t Velmora_RequireLogon(intptr_t, uint32_t* logonRequired) {
  Log("RequireLogon");
  if (logonRequired != nullptr) *logonRequired = 0;
  return 0;
}
EXPORT int32_t Velmora_GetUserDatabasePath(intptr_t, char* buffer, uint32_t* size) {
  Log("GetUserDatabasePath");
  if (buffer != nullptr && size != nullptr && *size > 0) buffer[0] = '\0';
  return 0x20000001;
}
// Password 0 of every device is at most 4 and 8 characters long.
struct PasswordInfo {
  uint32_t size;
  uint16_t capability, levelsSet, levelsCovered, flags, maxLength, maxLength2;
};
EXPORT int32_t Velmora_PasswordProtection(void*, PasswordInfo* info, uint32_t index) {
  Log("PasswordProtection(" + std::to_string(index) + ")");
  if (info == nullptr || index != 0) return 0;
  info->maxLength = 4;
  info->maxLength2 = 8;
  return 1;
}
