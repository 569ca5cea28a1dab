/*
 * Wraps one device or template handle of the communications library, whose functions are reached
 * through the table g_pLibraryApi. A call looks up its entry there, gives a failure value when the
 * library or the entry is absent, and otherwise passes handle_ on. The object keeps its own copies
 * of the file path, the file's password, the last password set and the custom data: LoadFile
 * refreshes path and custom data, SaveFile hands the custom data back, and SetInfo gives the
 * password again. The Lib functions at the end work without an object.
 */
#include "program/shell/brenic.h"

#include <cstdlib>
#include <cstring>

#include "platform/digest.h"
#include "program/shell/app_settings.h"

namespace {
// Only a save of this type makes the file the object's own; other types are exports and leave
// filePath_ and modified_ alone.
constexpr uint32_t kNativeFileType = 1;
}

CBrenic::CBrenic(uint32_t productType, bool isTemplate) {
  ResetCustomData();
  if (g_pLibraryApi == nullptr) return;
  auto owner = static_cast<intptr_t>(productType);
  if (isTemplate) {
    if (g_pLibraryApi->CreateTemplate != nullptr) handle_ = g_pLibraryApi->CreateTemplate(owner);
  } else if (g_pLibraryApi->CreateDeviceEx != nullptr) {
    handle_ = g_pLibraryApi->CreateDeviceEx(owner);
  }
}

CBrenic::~CBrenic() {
  if (g_pLibraryApi != nullptr && g_pLibraryApi->CloseDevice != nullptr && handle_ != nullptr)
    g_pLibraryApi->CloseDevice(handle_);
  FreeText(filePath_);
  FreeText(filePassword_);
  std::free(extra_);
  FreeText(cachedPassword_);
}

void CBrenic::ResetCustomData() {
  std::memset(&custom_, 0, sizeof custom_);
  custom_.size = sizeof(CUSTOM_DATA);
  custom_.version = 2;
}

// Nulls the caller's pointer, so a second call does nothing. The text must end with a null and
// come from malloc, as the copies made by CopyText do.
void CBrenic::FreeText(char*& text) {
  if (text == nullptr) return;
  // Paths and passwords share this: a password must not linger in freed memory.
  plat::SecureWipe(text, std::strlen(text));
  std::free(text);
  text = nullptr;
}

char* CBrenic::CopyText(const char* text) {
  if (text == nullptr) return nullptr;
  size_t n = std::strlen(text);
  auto* copy = static_cast<char*>(std::malloc(n + 1));
  if (copy != nullptr) std::memcpy(copy, text, n + 1);
  return copy;
}

// Takes ownership: the next call or the destructor frees the buffer with std::free, so it must
// come from malloc or calloc and must not be the one already attached.
void CBrenic::AttachExtraBuffer(void* buffer) {
  std::free(extra_);
  extra_ = buffer;
}

// Gives a zeroed record whose first 4 bytes hold its size and the next 4 the product type: type 3
// gets 52 bytes that begin with 52 and 3. The caller owns it and frees it with std::free. A type
// without a record returns 1 with a null `*record`, so the result alone does not tell whether
// there is one; 0 means no `record` or no memory.
int CBrenic::AllocInfoRecord(void** record, uint32_t productType) {
  if (record == nullptr) return 0;
  *record = nullptr;
  uint32_t size = 0;
  switch (productType) {
    case 1: size = 36; break;
    case 2: size = 2132; break;
    case 3: case 4: size = 52; break;
    case 5: case 9: case 11: size = 1178; break;
    case 10: size = 60; break;
    case 13: case 14: size = 34; break;
    case 15: size = 32; break;
    default: return 1;
  }
  auto* bytes = static_cast<uint8_t*>(std::calloc(1, size));
  if (bytes == nullptr) return 0;
  std::memcpy(bytes, &size, 4);
  std::memcpy(bytes + 4, &productType, 4);
  *record = bytes;
  return 1;
}

// Covers an absent library and an absent entry alike, so a caller needs a single null check.
#define LIB_ENTRY(name) (g_pLibraryApi != nullptr ? g_pLibraryApi->name : nullptr)

int CBrenic::AddFileItem(const void* item, uint32_t size) {
  auto fn = LIB_ENTRY(AddFileItem);
  // The path comes from LoadFile or from a native SaveFile that keeps it; until then there is no
  // file to add to.
  if (fn == nullptr || filePath_ == nullptr) return 0;
  return fn(handle_, filePath_, item, size);
}

int CBrenic::ConfirmPassword(const char* text, uint32_t length, uint32_t levels) {
  auto fn = LIB_ENTRY(ConfirmPassword);
  return fn != nullptr ? fn(handle_, text, length, levels) : 0;
}

int CBrenic::GetAboutInfo(ABOUT_INFO* record, uint32_t flags) {
  auto fn = LIB_ENTRY(GetAboutInfo);
  return fn != nullptr ? fn(handle_, record, flags) : 0;
}

int CBrenic::GetCurrentReadings(CURRENT_READING* records, uint32_t* channelMask) {
  auto fn = LIB_ENTRY(GetCurrentReadings);
  return fn != nullptr ? fn(handle_, records, channelMask) : 0;
}

int CBrenic::GetDataGroup(DEVICE_HANDLE** out, uint32_t group, intptr_t a, intptr_t b) {
  auto fn = LIB_ENTRY(GetDataGroup);
  return fn != nullptr ? fn(handle_, out, group, a, b) : 0;
}

int CBrenic::GetFileAttributes(const char* path, DATAFILE_ATTRIBUTES* record) {
  auto fn = LIB_ENTRY(GetFileAttributes);
  return fn != nullptr ? fn(handle_, path, record) : 0;
}

int CBrenic::GetFileItems(void* buffer, uint32_t* count, uint32_t* size) {
  auto fn = LIB_ENTRY(GetFileItems);
  if (fn == nullptr || filePath_ == nullptr) return 0;
  return fn(handle_, filePath_, buffer, count, size);
}

// Here a missing entry gives -1, not the 0 that the calls above return.
int32_t CBrenic::GetLastError() {
  auto fn = LIB_ENTRY(GetLastError);
  return fn != nullptr ? fn(handle_) : -1;
}

void CBrenic::GetLastErrorContext(char* text, uint32_t size) {
  auto fn = LIB_ENTRY(GetLastErrorContext);
  if (fn != nullptr) {
    fn(handle_, text, size);
  } else if (text != nullptr && size != 0) {
    text[0] = '\0';
  }
}

int64_t CBrenic::GetLastErrorEx() {
  auto fn = LIB_ENTRY(GetLastErrorEx);
  return fn != nullptr ? static_cast<int64_t>(fn(handle_)) : -1;
}

int CBrenic::GetInfo(GENERAL_INFO* general, LOGGING_INFO* logging, READINGS_INFO* readings,
                     uint32_t channelCount, CHANNEL_RECORD* channels, DISPLAY_INFO* display,
                     EXTENDED_INFO* extended, uint32_t flags) {
  auto fn = LIB_ENTRY(GetInfo);
  return fn != nullptr
             ? fn(handle_, general, logging, readings, channelCount, channels, display, extended, flags)
             : 0;
}

int CBrenic::GetPassword(char* buffer, uint32_t size, uint32_t levels) {
  // One level in common is enough for the cached password to answer: levels 2 match cached levels
  // 6, as 6 & 2 = 2. The library is then not asked, so a password given to SetPassword is found
  // even without it.
  if (cachedPassword_ != nullptr && (cachedLevels_ & levels) != 0) {
    // A buffer without room for the terminator cannot take the password.
    if (buffer == nullptr || size == 0) return 0;
    // One byte is held back for the terminator: a size of 8 takes 7 characters of a longer
    // password, and the call still returns 1.
    size_t n = std::min<size_t>(std::strlen(cachedPassword_), size - 1);
    std::memcpy(buffer, cachedPassword_, n);
    buffer[n] = '\0';
    return 1;
  }
  auto fn = LIB_ENTRY(GetPassword);
  return fn != nullptr ? fn(handle_, buffer, size, levels) : 0;
}

uint16_t CBrenic::PasswordCount() {
  auto fn = LIB_ENTRY(PasswordCount);
  return fn != nullptr ? static_cast<uint16_t>(fn(handle_)) : 0;
}

int CBrenic::PasswordProtection(PASSWORD_INFO* record, uint32_t index) {
  auto fn = LIB_ENTRY(PasswordProtection);
  return fn != nullptr ? fn(handle_, record, index) : 0;
}

int CBrenic::GetReadingsEx(uint32_t kind, void* request, uint32_t channel, uint32_t first,
                           uint32_t last, uint32_t flags) {
  auto fn = LIB_ENTRY(GetReadingsEx);
  return fn != nullptr ? fn(handle_, kind, request, channel, first, last, flags) : 0;
}

int CBrenic::GetVersionInfo(VERSION_INFO* record) {
  auto fn = LIB_ENTRY(GetVersionInfo);
  return fn != nullptr ? fn(handle_, record) : 0;
}

int CBrenic::CloseConnection() {
  auto fn = LIB_ENTRY(CloseConnection);
  return fn != nullptr ? fn(handle_) : 0;
}

int CBrenic::InitCallback(VMAPI_PROGRESS_CALLBACK callback, intptr_t userData) {
  auto fn = LIB_ENTRY(InitCallback);
  return fn != nullptr ? fn(handle_, callback, userData) : 0;
}

int CBrenic::InitIrDAConnection(VMAPI_PROGRESS_CALLBACK callback, intptr_t userData) {
  auto fn = LIB_ENTRY(InitIrDAConnection);
  return fn != nullptr ? fn(handle_, callback, userData) : 0;
}

int CBrenic::InitSerialConnection(uint32_t port, VMAPI_PROGRESS_CALLBACK callback, intptr_t userData) {
  auto fn = LIB_ENTRY(InitSerialConnection);
  if (fn == nullptr) return 0;
  // Stored before the connection is tried, so it is the last port asked for, whether or not the
  // connection came about.
  port_ = static_cast<uint16_t>(port);
  return fn(handle_, port, callback, userData);
}

int CBrenic::LoadFile(const char* path, const char* password, uint32_t flags) {
  auto fn = LIB_ENTRY(LoadFile);
  if (fn == nullptr) return 0;
  // A failed load leaves the object's path, password and custom data as they were.
  if (fn(handle_, path, password, flags) == 0) return 0;
  auto get = LIB_ENTRY(GetCustomData);
  // A result of 4 or less counts as no custom data; the reset then also clears what the call may
  // have written.
  if (get == nullptr || get(handle_, &custom_, sizeof custom_) <= 4) ResetCustomData();
  // The loaded texts may fill their arrays, so the last byte is forced to null to end them as
  // strings.
  custom_.text0[sizeof custom_.text0 - 1] = '\0';
  custom_.text1[sizeof custom_.text1 - 1] = '\0';
  FreeText(filePassword_);
  filePassword_ = CopyText(password);
  FreeText(filePath_);
  filePath_ = CopyText(path);
  return 1;
}

int CBrenic::SetIdentifyOrder(const uint32_t* list, uint32_t count) {
  auto fn = LIB_ENTRY(SetIdentifyOrder);
  return fn != nullptr ? fn(handle_, list, count) : 0;
}

int CBrenic::SetInfo(GENERAL_INFO* general, LOGGING_INFO* logging, READINGS_INFO* readings,
                     uint32_t channelCount, CHANNEL_RECORD* channels, DISPLAY_INFO* display,
                     EXTENDED_INFO* extended, uint32_t flags) {
  auto fn = LIB_ENTRY(SetInfo);
  if (fn == nullptr) return 0;
  // The library gets the last password set once more before the information; if it does not take
  // it, the information is not written.
  if (cachedPassword_ != nullptr) {
    auto set = LIB_ENTRY(SetPassword);
    if (set == nullptr || set(handle_, cachedPassword_, 0xFFFF, cachedLevels_, 0) == 0) return 0;
  }
  return fn(handle_, general, logging, readings, channelCount, channels, display, extended, flags);
}

int CBrenic::SetPassword(const char* text, uint32_t length, uint32_t levels, uint32_t flags) {
  FreeText(cachedPassword_);
  // No text, or a length whose low 16 bits are zero, is cached as an empty text, not as null, so
  // GetPassword and SetInfo still see that a password was set. The copy runs to the terminator,
  // not to `length`, and stays cached whatever the library answers.
  cachedPassword_ = CopyText(text != nullptr && (length & 0xFFFF) != 0 ? text : "");
  cachedLevels_ = static_cast<uint16_t>(levels);
  auto fn = LIB_ENTRY(SetPassword);
  return fn != nullptr ? fn(handle_, text, length, levels, flags) : 0;
}

int CBrenic::SetPasswordState(uint16_t levels, int32_t state) {
  auto fn = LIB_ENTRY(SetPasswordState);
  return fn != nullptr ? fn(handle_, levels, state) : 0;
}

int CBrenic::SaveFile(const char* path, const char* password, FILE_SAVE_INFO* info, bool keepPath) {
  if (g_pLibraryApi == nullptr || info == nullptr) return 0;
  // Handed over before the save, so that the file can carry the present custom data.
  if (g_pLibraryApi->SetCustomData != nullptr) g_pLibraryApi->SetCustomData(handle_, &custom_, sizeof custom_);
  bool native = info->fileType == kNativeFileType;
  if (g_pLibraryApi->SaveFileEx != nullptr) {
    if (g_pLibraryApi->SaveFileEx(handle_, path, password, info) == 0) return 0;
    if (!native) return 1;
    // The copy is replaced only when the path differs, as freeing it first would destroy a `path`
    // that points to it.
    if (keepPath && (filePath_ == nullptr || path == nullptr || std::strcmp(filePath_, path) != 0)) {
      FreeText(filePath_);
      filePath_ = CopyText(path);
    }
    modified_ = 0;
    return 1;
  }
  // An older library: exports follow the library's own temperature scale, so it is first
  // brought in line with the program's.
  if (!native && g_pLibraryApi->GetApiParams != nullptr && g_pLibraryApi->SetApiParams != nullptr &&
      GetAppSettings() != nullptr) {
    API_PARAMS params{};
    params.size = sizeof params;
    // Set only on a difference; the library keeps the new scale after the save, as nothing here
    // sets it back.
    if (g_pLibraryApi->GetApiParams(&params) != 0 && params.TempScale != GetAppSettings()->m_wTempScale) {
      params.TempScale = GetAppSettings()->m_wTempScale;
      g_pLibraryApi->SetApiParams(&params);
    }
  }
  if (g_pLibraryApi->SaveFile == nullptr ||
      g_pLibraryApi->SaveFile(handle_, path, password, info->fileType, info->timeZoneBias) == 0)
    return 0;
  if (!native) return 1;
  if (keepPath) {
    FreeText(filePath_);
    filePath_ = CopyText(path);
  }
  modified_ = 0;
  return 1;
}

// For a handle that no CBrenic holds, since a CBrenic closes its own in the destructor.
void LibCloseDevice(DEVICE_HANDLE* handle) {
  if (auto fn = LIB_ENTRY(CloseDevice)) fn(handle);
}

// From here on the calls take no device handle, and a missing library or entry gives -1.
int32_t LibRequireLogon(intptr_t reserved, uint32_t* logonNeeded) {
  auto fn = LIB_ENTRY(RequireLogon);
  return fn != nullptr ? fn(reserved, logonNeeded) : -1;
}

int32_t LibGetUserDatabasePath(intptr_t reserved, char* buffer, uint32_t* size) {
  auto fn = LIB_ENTRY(GetUserDatabasePath);
  return fn != nullptr ? fn(reserved, buffer, size) : -1;
}

int32_t LibGetUserProfile(intptr_t reserved, USER_POLICY* profile) {
  auto fn = LIB_ENTRY(GetUserProfile);
  return fn != nullptr ? fn(reserved, profile) : -1;
}

int32_t LibLogAppend(intptr_t reserved, AUDIT_EVENT* event) {
  auto fn = LIB_ENTRY(LogAppend);
  return fn != nullptr ? fn(reserved, event) : -1;
}

int32_t LibUserLogon(intptr_t reserved, LOGON_INFO* info) {
  auto fn = LIB_ENTRY(UserLogon);
  return fn != nullptr ? fn(reserved, info) : -1;
}

int32_t LibUserLogoff(intptr_t reserved, LOGON_INFO* info) {
  auto fn = LIB_ENTRY(UserLogoff);
  return fn != nullptr ? fn(reserved, info) : -1;
}

int32_t LibUserVerify(intptr_t reserved, LOGON_INFO* info) {
  auto fn = LIB_ENTRY(UserVerify);
  return fn != nullptr ? fn(reserved, info) : -1;
}

int32_t LibUserSetPassword(intptr_t reserved, LOGON_INFO* info, const char16_t* password) {
  auto fn = LIB_ENTRY(UserSetPassword);
  return fn != nullptr ? fn(reserved, info, password) : -1;
}
