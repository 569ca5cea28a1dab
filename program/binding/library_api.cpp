/*
 * Binding turns a loaded module into a filled table of function pointers. A constant list pairs
 * each table field's byte offset with an export name and an optional flag; BindLibraryApi walks
 * it, looks up each name and writes the address at that offset. The published table and the list
 * of missing names are shared state that each bind replaces. Bind before reading the missing
 * names, and bind again after FreeLibraryApi before using the table.
 */
#include "program/binding/library_api.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <string_view>
#include <type_traits>

#include "platform/module.h"

VMAPI_TABLE* g_pLibraryApi = nullptr;

namespace {

// The offset lets one loop fill fields of different function types, because it writes raw pointers
// and does not name the fields.
struct EntrySlot {
  VmapiEntry entry;
  size_t offset;
};

// The library's export names are the field names, most with the prefix "Velmora_".
constexpr bool IsExportOf(std::string_view exportName, std::string_view field) {
  // The prefix is 8 characters long, so "Velmora_GetInfo" matches the field GetInfo, and
  // "GetApiParams" matches by being equal. A swapped pair in the list therefore stops the build.
  return exportName == field ||
         (exportName.substr(0, 8) == "Velmora_" && exportName.substr(8) == field);
}

// A table field with the export it is resolved from; the field must carry the export's
// name and be typed as the export is declared.
#define VMAPI_SLOT(field, exportName, optional)                                          \
  ([] {                                                                                   \
    static_assert(IsExportOf(#exportName, #field), #field " is not " #exportName);      \
    static_assert(std::is_same_v<decltype(VMAPI_TABLE::field), decltype(&::exportName)>, \
                  #field " is not typed as " #exportName " is declared");               \
    return EntrySlot{{#exportName, optional}, offsetof(VMAPI_TABLE, field)};             \
  }())
// The flag decides what a missing export does: a REQUIRED one makes the bind return 0, an OPTIONAL
// one only leaves a null field. InitIrDAConnection is written out by hand because the macro needs
// a declared function to compare types with.
#define REQUIRED(field, exportName) VMAPI_SLOT(field, exportName, false)
#define OPTIONAL(field, exportName) VMAPI_SLOT(field, exportName, true)

// Every entry in table order.
constexpr EntrySlot kSlots[] = {
    REQUIRED(GetAboutInfo, Velmora_GetAboutInfo),
    REQUIRED(GetCurrentReadings, Velmora_GetCurrentReadings),
    REQUIRED(GetCustomData, Velmora_GetCustomData),
    REQUIRED(GetDataGroup, Velmora_GetDataGroup),
    REQUIRED(GetExtendedInfo, Velmora_GetExtendedInfo),
    REQUIRED(GetInfo, Velmora_GetInfo),
    REQUIRED(GetReadings, Velmora_GetReadings),
    REQUIRED(GetReadingsEx, Velmora_GetReadingsEx),
    REQUIRED(GetRecentReadings, Velmora_GetRecentReadings),
    REQUIRED(GetRecentReadingsEx, Velmora_GetRecentReadingsEx),
    REQUIRED(GetVersionInfo, Velmora_GetVersionInfo),
    REQUIRED(SetCustomData, Velmora_SetCustomData),
    REQUIRED(SetExtendedInfo, Velmora_SetExtendedInfo),
    REQUIRED(SetInfo, Velmora_SetInfo),
    REQUIRED(ConfirmPassword, Velmora_ConfirmPassword),
    REQUIRED(GetPassword, Velmora_GetPassword),
    REQUIRED(HasPassword, Velmora_HasPassword),
    REQUIRED(LogOn, Velmora_LogOn),
    REQUIRED(PasswordCount, Velmora_PasswordCount),
    REQUIRED(PasswordProtection, Velmora_PasswordProtection),
    REQUIRED(SetPassword, Velmora_SetPassword),
    REQUIRED(SetPasswordState, Velmora_SetPasswordState),
    REQUIRED(AddFileItem, Velmora_AddFileItem),
    REQUIRED(DeleteLogCycle, Velmora_DeleteLogCycle),
    REQUIRED(GetFileAttributes, Velmora_GetFileAttributes),
    REQUIRED(GetFileItems, Velmora_GetFileItems),
    REQUIRED(LoadFile, Velmora_LoadFile),
    OPTIONAL(SaveFile, Velmora_SaveFile),
    OPTIONAL(SaveFileEx, Velmora_SaveFileEx),
    REQUIRED(SetFilePassword, Velmora_SetFilePassword),
    REQUIRED(CreateDeviceEx, Velmora_CreateDeviceEx),
    REQUIRED(CloseDevice, Velmora_CloseDevice),
    REQUIRED(ResetDevice, Velmora_ResetDevice),
    REQUIRED(CloseConnection, Velmora_CloseConnection),
    REQUIRED(InitCallback, Velmora_InitCallback),
    {{"Velmora_InitIrDAConnection", true}, offsetof(VMAPI_TABLE, InitIrDAConnection)},
    REQUIRED(InitSerialConnection, Velmora_InitSerialConnection),
    REQUIRED(SetIdentifyOrder, Velmora_SetIdentifyOrder),
    REQUIRED(GetLastError, Velmora_GetLastError),
    REQUIRED(GetLastErrorContext, Velmora_GetLastErrorContext),
    REQUIRED(GetLastErrorEx, Velmora_GetLastErrorEx),
    REQUIRED(GetApiParams, GetApiParams),
    REQUIRED(SetApiParams, SetApiParams),
    REQUIRED(GetLibParams, GetLibParams),
    REQUIRED(SetLibParams, SetLibParams),
    REQUIRED(CreateTemplate, Velmora_CreateTemplate),
    REQUIRED(ApplyTemplate, Velmora_ApplyTemplate),
    REQUIRED(GetTemplateInfo, Velmora_GetTemplateInfo),
    REQUIRED(SetTemplateInfo, Velmora_SetTemplateInfo),
    OPTIONAL(RequireLogon, Velmora_RequireLogon),
    OPTIONAL(GetUserDatabasePath, Velmora_GetUserDatabasePath),
    REQUIRED(GetUserProfile, Velmora_GetUserProfile),
    REQUIRED(LogAppend, Velmora_LogAppend),
    REQUIRED(UserLogon, Velmora_UserLogon),
    REQUIRED(UserLogoff, Velmora_UserLogoff),
    REQUIRED(UserVerify, Velmora_UserVerify),
    REQUIRED(UserSetPassword, Velmora_UserSetPassword),
    REQUIRED(UserVerifyDatabase, Velmora_UserVerifyDatabase),
};

#undef OPTIONAL
#undef REQUIRED
#undef VMAPI_SLOT

// A field added to VMAPI_TABLE without a slot makes the left side one pointer larger and stops the
// build. It also holds the table to pointer-sized fields, which the copy in BindLibraryApi relies
// on.
static_assert(sizeof(VMAPI_TABLE) == sizeof(kSlots) / sizeof(kSlots[0]) * sizeof(void*),
              "every entry of the table has a name");

std::vector<std::string>& Missing() {
  static std::vector<std::string> missing;
  return missing;
}

}  // namespace

// The array is static and refilled with the same values on each call, so the caller must not free
// it.
const VmapiEntry* VmapiEntries(int& count) {
  static VmapiEntry entries[sizeof(kSlots) / sizeof(kSlots[0])];
  count = static_cast<int>(sizeof(kSlots) / sizeof(kSlots[0]));
  for (int i = 0; i < count; ++i) entries[i] = kSlots[i].entry;
  return entries;
}

int BindLibraryApi(plat::Module* module) {
  // The list is cleared before the module is checked. A result of 0 with no missing names
  // therefore means that the module was unusable or that memory ran out, not that an export was
  // absent.
  Missing().clear();
  if (module == nullptr || !module->IsLoaded()) return 0;
  // An earlier table is deleted only once the module is known to be loaded; a null or unloaded
  // module leaves the old table published.
  FreeLibraryApi();
  g_pLibraryApi = new (std::nothrow) VMAPI_TABLE{};
  if (g_pLibraryApi == nullptr) return 0;
  int result = 1;
  for (const EntrySlot& slot : kSlots) {
    void* address = module->Symbol(slot.entry.exportName);
    // Each field is one code pointer; the symbol's address is stored as it is.
    std::memcpy(reinterpret_cast<char*>(g_pLibraryApi) + slot.offset, &address, sizeof address);
    // The loop goes on after a failure, so one bind reports all the missing names. A null optional
    // entry is not reported, so its caller has to test the field before calling through it.
    if (address == nullptr && !slot.entry.optional) {
      Missing().push_back(slot.entry.exportName);
      result = 0;
    }
  }
  return result;
}

// The caller gets a copy, which a later bind does not change.
std::vector<std::string> MissingRequiredEntries() { return Missing(); }

void FreeLibraryApi() {
  // Deleting null does nothing, so this can run before the first bind and twice in a row. Pointers
  // copied from g_pLibraryApi earlier dangle afterwards; the module itself is not unloaded here.
  delete g_pLibraryApi;
  g_pLibraryApi = nullptr;
}

int32_t CallDllGetVersion(plat::Module* module, DLLVERSIONINFO* info) {
  if (module == nullptr || !module->IsLoaded()) return 1;
  auto function = reinterpret_cast<decltype(&::DllGetVersion)>(module->Symbol("DllGetVersion"));
  // Otherwise the function's own result is passed on unchanged, so a 1 from the export looks the
  // same as a missing one.
  if (function == nullptr) return 1;
  return function(info);
}
