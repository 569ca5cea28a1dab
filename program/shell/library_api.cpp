/*
 * Fills a table of function pointers from a loaded library, through which the library is then
 * called. kSlots ties each export name to the offset of its field; BindLibraryApi walks it once,
 * stores the addresses and notes the names that are required but absent. MissingRequiredEntries
 * tells which those were after a failed bind. The table and the list are shared by the whole
 * program without a lock, and a bind to a loaded module replaces both.
 */
#include "program/shell/library_api.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "platform/module.h"

// Null before the first bind and after FreeLibraryApi, but not after a bind that returned 0 for
// missing names: the table then stays, with null in those fields. Optional fields may be null even
// after a result of 1, so they need a test before the call.
VMAPI_TABLE* g_pLibraryApi = nullptr;

namespace {

// The offset says where in VMAPI_TABLE the address goes, so one loop can fill fields of different
// function types.
struct EntrySlot {
  VmapiEntry entry;
  size_t offset;
};

// Every entry in table order; the names are the library's export names.
constexpr EntrySlot kSlots[] = {
    {{"Velmora_GetAboutInfo", false}, offsetof(VMAPI_TABLE, GetAboutInfo)},
    {{"Velmora_GetCurrentReadings", false}, offsetof(VMAPI_TABLE, GetCurrentReadings)},
    {{"Velmora_GetCustomData", false}, offsetof(VMAPI_TABLE, GetCustomData)},
    {{"Velmora_GetDataGroup", false}, offsetof(VMAPI_TABLE, GetDataGroup)},
    {{"Velmora_GetExtendedInfo", false}, offsetof(VMAPI_TABLE, GetExtendedInfo)},
    {{"Velmora_GetInfo", false}, offsetof(VMAPI_TABLE, GetInfo)},
    {{"Velmora_GetReadings", false}, offsetof(VMAPI_TABLE, GetReadings)},
    {{"Velmora_GetReadingsEx", false}, offsetof(VMAPI_TABLE, GetReadingsEx)},
    {{"Velmora_GetRecentReadings", false}, offsetof(VMAPI_TABLE, GetRecentReadings)},
    {{"Velmora_GetRecentReadingsEx", false}, offsetof(VMAPI_TABLE, GetRecentReadingsEx)},
    {{"Velmora_GetVersionInfo", false}, offsetof(VMAPI_TABLE, GetVersionInfo)},
    {{"Velmora_SetCustomData", false}, offsetof(VMAPI_TABLE, SetCustomData)},
    {{"Velmora_SetExtendedInfo", false}, offsetof(VMAPI_TABLE, SetExtendedInfo)},
    {{"Velmora_SetInfo", false}, offsetof(VMAPI_TABLE, SetInfo)},
    {{"Velmora_ConfirmPassword", false}, offsetof(VMAPI_TABLE, ConfirmPassword)},
    {{"Velmora_GetPassword", false}, offsetof(VMAPI_TABLE, GetPassword)},
    {{"Velmora_HasPassword", false}, offsetof(VMAPI_TABLE, HasPassword)},
    {{"Velmora_LogOn", false}, offsetof(VMAPI_TABLE, LogOn)},
    {{"Velmora_PasswordCount", false}, offsetof(VMAPI_TABLE, PasswordCount)},
    {{"Velmora_PasswordProtection", false}, offsetof(VMAPI_TABLE, PasswordProtection)},
    {{"Velmora_SetPassword", false}, offsetof(VMAPI_TABLE, SetPassword)},
    {{"Velmora_SetPasswordState", false}, offsetof(VMAPI_TABLE, SetPasswordState)},
    {{"Velmora_AddFileItem", false}, offsetof(VMAPI_TABLE, AddFileItem)},
    {{"Velmora_DeleteLogCycle", false}, offsetof(VMAPI_TABLE, DeleteLogCycle)},
    {{"Velmora_GetFileAttributes", false}, offsetof(VMAPI_TABLE, GetFileAttributes)},
    {{"Velmora_GetFileItems", false}, offsetof(VMAPI_TABLE, GetFileItems)},
    {{"Velmora_LoadFile", false}, offsetof(VMAPI_TABLE, LoadFile)},
    {{"Velmora_SaveFile", true}, offsetof(VMAPI_TABLE, SaveFile)},
    {{"Velmora_SaveFileEx", true}, offsetof(VMAPI_TABLE, SaveFileEx)},
    {{"Velmora_SetFilePassword", false}, offsetof(VMAPI_TABLE, SetFilePassword)},
    {{"Velmora_CreateDeviceEx", false}, offsetof(VMAPI_TABLE, CreateDeviceEx)},
    {{"Velmora_CloseDevice", false}, offsetof(VMAPI_TABLE, CloseDevice)},
    {{"Velmora_ResetDevice", false}, offsetof(VMAPI_TABLE, ResetDevice)},
    {{"Velmora_CloseConnection", false}, offsetof(VMAPI_TABLE, CloseConnection)},
    {{"Velmora_InitCallback", false}, offsetof(VMAPI_TABLE, InitCallback)},
    {{"Velmora_InitIrDAConnection", true}, offsetof(VMAPI_TABLE, InitIrDAConnection)},
    {{"Velmora_InitSerialConnection", false}, offsetof(VMAPI_TABLE, InitSerialConnection)},
    {{"Velmora_SetIdentifyOrder", false}, offsetof(VMAPI_TABLE, SetIdentifyOrder)},
    {{"Velmora_GetLastError", false}, offsetof(VMAPI_TABLE, GetLastError)},
    {{"Velmora_GetLastErrorContext", false}, offsetof(VMAPI_TABLE, GetLastErrorContext)},
    {{"Velmora_GetLastErrorEx", false}, offsetof(VMAPI_TABLE, GetLastErrorEx)},
    {{"GetApiParams", false}, offsetof(VMAPI_TABLE, GetApiParams)},
    {{"SetApiParams", false}, offsetof(VMAPI_TABLE, SetApiParams)},
    {{"GetLibParams", false}, offsetof(VMAPI_TABLE, GetLibParams)},
    {{"SetLibParams", false}, offsetof(VMAPI_TABLE, SetLibParams)},
    {{"Velmora_CreateTemplate", false}, offsetof(VMAPI_TABLE, CreateTemplate)},
    {{"Velmora_ApplyTemplate", false}, offsetof(VMAPI_TABLE, ApplyTemplate)},
    {{"Velmora_GetTemplateInfo", false}, offsetof(VMAPI_TABLE, GetTemplateInfo)},
    {{"Velmora_SetTemplateInfo", false}, offsetof(VMAPI_TABLE, SetTemplateInfo)},
    {{"Velmora_RequireLogon", true}, offsetof(VMAPI_TABLE, RequireLogon)},
    {{"Velmora_GetUserDatabasePath", true}, offsetof(VMAPI_TABLE, GetUserDatabasePath)},
    {{"Velmora_GetUserProfile", false}, offsetof(VMAPI_TABLE, GetUserProfile)},
    {{"Velmora_LogAppend", false}, offsetof(VMAPI_TABLE, LogAppend)},
    {{"Velmora_UserLogon", false}, offsetof(VMAPI_TABLE, UserLogon)},
    {{"Velmora_UserLogoff", false}, offsetof(VMAPI_TABLE, UserLogoff)},
    {{"Velmora_UserVerify", false}, offsetof(VMAPI_TABLE, UserVerify)},
    {{"Velmora_UserSetPassword", false}, offsetof(VMAPI_TABLE, UserSetPassword)},
    {{"Velmora_UserVerifyDatabase", false}, offsetof(VMAPI_TABLE, UserVerifyDatabase)},};

// There are 58 slots of one pointer each, 464 bytes where a pointer has 8. Only the size is
// compared: a field added without a slot stops the build, a name paired with the wrong field does
// not.
static_assert(sizeof(VMAPI_TABLE) == sizeof(kSlots) / sizeof(kSlots[0]) * sizeof(void*),
              "every entry of the table has a name");

std::vector<std::string>& Missing() {
  static std::vector<std::string> missing;
  return missing;
}

}  // namespace

// The array is static, so the pointer stays valid after the call; each call refills it with the
// same values.
const VmapiEntry* VmapiEntries(int& count) {
  static VmapiEntry entries[sizeof(kSlots) / sizeof(kSlots[0])];
  count = static_cast<int>(sizeof(kSlots) / sizeof(kSlots[0]));
  for (int i = 0; i < count; ++i) entries[i] = kSlots[i].entry;
  return entries;
}

// A 0 has two meanings: with an empty missing list there was no loaded module or no memory, with
// names in the list the library lacks required entries. Without a loaded module, the table of an
// earlier bind is left in place.
int BindLibraryApi(plat::Module* module) {
  Missing().clear();
  if (module == nullptr || !module->IsLoaded()) return 0;
  FreeLibraryApi();
  g_pLibraryApi = new (std::nothrow) VMAPI_TABLE{};
  if (g_pLibraryApi == nullptr) return 0;
  int result = 1;
  for (const EntrySlot& slot : kSlots) {
    void* address = module->Symbol(slot.entry.exportName);
    // Each field is one code pointer; the symbol's address is stored as it is.
    std::memcpy(reinterpret_cast<char*>(g_pLibraryApi) + slot.offset, &address, sizeof address);
    if (address == nullptr && !slot.entry.optional) {
      Missing().push_back(slot.entry.exportName);
      // The loop goes on after a miss, so the list names every required entry that is absent, not
      // just the first.
      result = 0;
    }
  }
  return result;
}

std::vector<std::string> MissingRequiredEntries() { return Missing(); }

// Only the table goes; the module stays loaded. Deleting null does nothing, so a second call has
// no effect.
void FreeLibraryApi() {
  delete g_pLibraryApi;
  g_pLibraryApi = nullptr;
}

// Gives 1 when there is no loaded module or no such export, and `info` is then untouched;
// otherwise the result is the library function's own.
int32_t CallDllGetVersion(plat::Module* module, DLLVERSIONINFO* info) {
  if (module == nullptr || !module->IsLoaded()) return 1;
  auto function = reinterpret_cast<decltype(&::DllGetVersion)>(module->Symbol("DllGetVersion"));
  if (function == nullptr) return 1;
  return function(info);
}
