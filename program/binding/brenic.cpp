/*
 * Forwards handle, data-file and password calls to the communications library through
 * CBrenic::Call and keeps some state beside the handle. LoadFile fills the path, file password and
 * custom block; SaveFile hands the block back. AddFileItem and GetFileItems work on the remembered
 * path, so a path has to be set by LoadFile, SetFilePath or a path-keeping SaveFile first. A
 * password accepted by SetPassword is cached, answers GetPassword and is sent again by SetInfo.
 * The free functions at the end use the same table without an object.
 */
#include "program/binding/brenic.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/digest.h"
#include "program/binding/product_type_facts.h"

namespace {
constexpr uint32_t kNativeFileType = 1;
}

CBrenic::CBrenic(uint32_t productType, bool isTemplate) {
  ResetCustomData();
  auto owner = static_cast<intptr_t>(productType);
  handle_ = isTemplate ? Call(&VMAPI_TABLE::CreateTemplate, nullptr, owner)
                       : Call(&VMAPI_TABLE::CreateDeviceEx, nullptr, owner);
}

// Takes the handle as it is now: if the owner later adopts another, this object still holds the
// earlier one. Path, passwords and custom block are not taken over.
CBrenic::CBrenic(const CBrenic& owner, Borrow) : handle_(owner.handle_), port_(owner.port_), borrowed_(true) {
  ResetCustomData();
}

CBrenic::~CBrenic() {
  if (handle_ != nullptr && !borrowed_) Call(&VMAPI_TABLE::CloseDevice, false, handle_);
  FreeText(filePath_);
  FreeText(filePassword_);
  std::free(extra_);
  FreeText(cachedPassword_);
}

// Path, cached passwords and custom block stay as they were under the previous handle.
void CBrenic::AdoptHandle(DEVICE_HANDLE* handle, int32_t group) {
  dataGroup_ = group;
  // Going on would close the very handle being kept. The group is already updated, and a borrowed
  // handle stays borrowed.
  if (handle == handle_) return;
  if (handle_ != nullptr && !borrowed_) Call(&VMAPI_TABLE::CloseDevice, false, handle_);
  handle_ = handle;
  borrowed_ = false;
}

DEVICE_HANDLE* CBrenic::ReleaseHandle() {
  if (borrowed_) return nullptr;
  return std::exchange(handle_, nullptr);
}

void CBrenic::ResetCustomData() {
  std::memset(&custom_, 0, sizeof custom_);
  custom_.size = sizeof(CUSTOM_DATA);
  custom_.version = 2;
}

// The text must be null-terminated, as the wipe covers strlen bytes. Nulling the caller's pointer
// makes a second call do nothing.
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

void CBrenic::SetFilePath(const char* path) {
  // The copy is made before the old path is freed, so passing FilePath() itself works.
  char* copy = CopyText(path);
  FreeText(filePath_);
  filePath_ = copy;
}

// The previous buffer is freed first, so `buffer` must be a different one; null just drops the
// old.
void CBrenic::AttachExtraBuffer(void* buffer) {
  std::free(extra_);
  extra_ = buffer;
}

int CBrenic::AllocInfoRecord(void** record, uint32_t productType) {
  if (record == nullptr) return 0;
  *record = nullptr;
  const ProductTypeFacts& facts = ProductTypeFacts::Of(productType);
  if (!facts.readsExtended || facts.extendedSize == 0) return 1;
  // The record opens with its size at offset 0 and the product type at offset 4; the rest stays
  // zero from calloc. A nonzero extendedSize must therefore be at least 8.
  const uint32_t size = facts.extendedSize;
  auto* bytes = static_cast<uint8_t*>(std::calloc(1, size));
  if (bytes == nullptr) return 0;
  std::memcpy(bytes, &size, 4);
  std::memcpy(bytes + 4, &productType, 4);
  *record = bytes;
  return 1;
}

int CBrenic::AddFileItem(const char* item, uint32_t size) {
  if (filePath_ == nullptr) return 0;
  return Call(&VMAPI_TABLE::AddFileItem, 0, handle_, filePath_, item, size);
}

int CBrenic::ConfirmPassword(const char* text, uint32_t length, uint32_t levels) {
  return Call(&VMAPI_TABLE::ConfirmPassword, 0, handle_, text, length, levels);
}

int CBrenic::GetAboutInfo(ABOUT_INFO* record, uint32_t flags) {
  return Call(&VMAPI_TABLE::GetAboutInfo, 0, handle_, record, flags);
}

int CBrenic::GetCurrentReadings(CURRENT_READING* records, uint32_t* channelMask) {
  return Call(&VMAPI_TABLE::GetCurrentReadings, 0, handle_, records, channelMask);
}

int CBrenic::GetDataGroup(DEVICE_HANDLE** out, uint32_t group, intptr_t a, intptr_t b) {
  return Call(&VMAPI_TABLE::GetDataGroup, 0, handle_, out, group, a, b);
}

int CBrenic::GetFileAttributes(const char* path, DATAFILE_ATTRIBUTES* record) {
  return Call(&VMAPI_TABLE::GetFileAttributes, 0, handle_, path, record);
}

int CBrenic::GetFileItems(FILE_ITEM* buffer, uint32_t* count, uint32_t* size) {
  if (filePath_ == nullptr) return 0;
  return Call(&VMAPI_TABLE::GetFileItems, 0, handle_, filePath_, buffer, count, size);
}

int32_t CBrenic::GetLastError() { return Call(&VMAPI_TABLE::GetLastError, -1, handle_); }

void CBrenic::GetLastErrorContext(char* text, uint32_t size) {
  // Call answers false when the entry is not bound; the buffer then becomes an empty string
  // instead of keeping stale text.
  if (!Call(&VMAPI_TABLE::GetLastErrorContext, false, handle_, text, size) && text != nullptr && size != 0)
    text[0] = '\0';
}

int64_t CBrenic::GetLastErrorEx() { return Call(&VMAPI_TABLE::GetLastErrorEx, int64_t{-1}, handle_); }

int CBrenic::GetInfo(GENERAL_INFO* general, LOGGING_INFO* logging, READINGS_INFO* readings,
                     uint32_t channelCount, CHANNEL_RECORD* channels, DISPLAY_INFO* display,
                     EXTENDED_INFO* extended, uint32_t flags) {
  return Call(&VMAPI_TABLE::GetInfo, 0, handle_, general, logging, readings, channelCount, channels,
              display, extended, flags);
}

int CBrenic::GetPassword(char* buffer, uint32_t size, uint32_t levels) {
  // One shared bit is enough: cached levels 3 answer a request for 2. Cached levels 0 match
  // nothing.
  if (cachedPassword_ != nullptr && (cachedLevels_ & levels) != 0) {
    // A buffer without room for the terminator cannot take the password.
    if (buffer == nullptr || size == 0) return 0;
    // One byte is kept for the terminator. Six characters into a size of 4 give the first three,
    // and the answer is still 1.
    size_t n = std::min<size_t>(std::strlen(cachedPassword_), size - 1);
    std::memcpy(buffer, cachedPassword_, n);
    buffer[n] = '\0';
    return 1;
  }
  return Call(&VMAPI_TABLE::GetPassword, 0, handle_, buffer, size, levels);
}

uint16_t CBrenic::PasswordCount() {
  return static_cast<uint16_t>(Call(&VMAPI_TABLE::PasswordCount, 0, handle_));
}

int CBrenic::PasswordProtection(PASSWORD_INFO* record, uint32_t index) {
  return Call(&VMAPI_TABLE::PasswordProtection, 0, handle_, record, index);
}

int CBrenic::GetReadingsEx(uint32_t kind, void* request, uint32_t channel, uint32_t first,
                           uint32_t last, uint32_t flags) {
  return Call(&VMAPI_TABLE::GetReadingsEx, 0, handle_, kind, request, channel, first, last, flags);
}

int CBrenic::GetVersionInfo(VERSION_INFO* record) {
  return Call(&VMAPI_TABLE::GetVersionInfo, 0, handle_, record);
}

int CBrenic::CloseConnection() { return Call(&VMAPI_TABLE::CloseConnection, 0, handle_); }

int CBrenic::InitCallback(VMAPI_PROGRESS_CALLBACK callback, intptr_t userData) {
  return Call(&VMAPI_TABLE::InitCallback, 0, handle_, callback, userData);
}

int CBrenic::InitIrDAConnection(VMAPI_PROGRESS_CALLBACK callback, intptr_t userData) {
  return Call(&VMAPI_TABLE::InitIrDAConnection, 0, handle_, callback, userData);
}

int CBrenic::InitSerialConnection(uint32_t port, VMAPI_PROGRESS_CALLBACK callback, intptr_t userData) {
  // Checked ahead of Call so that port_ changes only when a connection can be tried. It then keeps
  // the low 16 bits of `port`, even if the attempt fails.
  if (Bound(&VMAPI_TABLE::InitSerialConnection) == nullptr) return 0;
  port_ = static_cast<uint16_t>(port);
  return Call(&VMAPI_TABLE::InitSerialConnection, 0, handle_, port, callback, userData);
}

int CBrenic::LoadFile(const char* path, const char* password, uint32_t flags) {
  // A failed load returns before any remembered path, file password or custom block is replaced.
  if (Call(&VMAPI_TABLE::LoadFile, 0, handle_, path, password, flags) == 0) return 0;
  // The fallback 0 and any answer up to 4 count as no usable block; the reset discards whatever
  // was written into custom_.
  if (Call(&VMAPI_TABLE::GetCustomData, 0, handle_, &custom_, sizeof custom_) <= 4) ResetCustomData();
  // The loaded block may fill both arrays to the end, so their last bytes, index 255 and 257, are
  // zeroed to make them strings.
  custom_.text0[sizeof custom_.text0 - 1] = '\0';
  custom_.text1[sizeof custom_.text1 - 1] = '\0';
  FreeText(filePassword_);
  filePassword_ = CopyText(password);
  FreeText(filePath_);
  filePath_ = CopyText(path);
  return 1;
}

int CBrenic::SetIdentifyOrder(const uint32_t* list, uint32_t count) {
  return Call(&VMAPI_TABLE::SetIdentifyOrder, 0, handle_, list, count);
}

int CBrenic::SetInfo(GENERAL_INFO* general, LOGGING_INFO* logging, READINGS_INFO* readings,
                     uint32_t channelCount, CHANNEL_RECORD* channels, DISPLAY_INFO* display,
                     EXTENDED_INFO* extended, uint32_t flags) {
  if (Bound(&VMAPI_TABLE::SetInfo) == nullptr) return 0;
  // A refused password ends the upload with 0 before SetInfo is called; an unbound SetPassword
  // entry does the same through its fallback.
  if (cachedPassword_ != nullptr &&
      Call(&VMAPI_TABLE::SetPassword, 0, handle_, cachedPassword_, 0xFFFF, cachedLevels_, 0) == 0)
    return 0;
  return Call(&VMAPI_TABLE::SetInfo, 0, handle_, general, logging, readings, channelCount, channels,
              display, extended, flags);
}

int CBrenic::SetPassword(const char* text, uint32_t length, uint32_t levels, uint32_t flags) {
  const int accepted = Call(&VMAPI_TABLE::SetPassword, 0, handle_, text, length, levels, flags);
  // Only a password the library took is remembered: the cache answers GetPassword and is
  // sent again before every upload, so a refused one would later be set without a word.
  if (accepted != 0) {
    FreeText(cachedPassword_);
    // Null text, or a length whose low 16 bits are zero such as 0x10000, caches a literal instead
    // of null, so SetInfo still finds a password to send.
    cachedPassword_ = CopyText(text != nullptr && (length & 0xFFFF) != 0 ? text : "");
    cachedLevels_ = static_cast<uint16_t>(levels);
  }
  return accepted;
}

int CBrenic::SetPasswordState(uint16_t levels, int32_t state) {
  return Call(&VMAPI_TABLE::SetPasswordState, 0, handle_, levels, state);
}

int CBrenic::SaveFile(const char* path, const char* password, const FILE_SAVE_INFO* info,
                      bool keepPath, uint16_t tempScale) {
  if (info == nullptr) return 0;
  // Handed over before either save call, so that the block can go into the file. The result is
  // ignored: a library without this entry still saves.
  Call(&VMAPI_TABLE::SetCustomData, 0, handle_, &custom_, sizeof custom_);
  bool native = info->fileType == kNativeFileType;
  bool saved = false;
  if (Bound(&VMAPI_TABLE::SaveFileEx) != nullptr) {
    saved = Call(&VMAPI_TABLE::SaveFileEx, 0, handle_, path, password, info) != 0;
  } else {
    // An older library: exports follow the library's own temperature scale, so it is first
    // brought in line with the program's.
    API_PARAMS params{};
    params.size = sizeof params;
    // The parameters are read first so that the other settings survive the write. The new scale
    // stays in force after the save.
    if (!native && tempScale != 0 && Call(&VMAPI_TABLE::GetApiParams, 0, &params) != 0 &&
        params.TempScale != tempScale) {
      params.TempScale = tempScale;
      Call(&VMAPI_TABLE::SetApiParams, 0, &params);
    }
    saved = Call(&VMAPI_TABLE::SaveFile, 0, handle_, path, password, info->fileType,
                 info->timeZoneBias) != 0;
  }
  if (!saved) return 0;
  // An export leaves the path and the modified flag alone, so unsaved changes still count as
  // unsaved.
  if (!native) return 1;
  if (keepPath) {
    FreeText(filePath_);
    filePath_ = CopyText(path);
  }
  // Cleared even when keepPath is false: a native copy saved elsewhere also counts as saved.
  modified_ = 0;
  return 1;
}

// For handles no CBrenic owns, such as one from ReleaseHandle; an owning object would close its
// handle again.
void LibCloseDevice(DEVICE_HANDLE* handle) { CBrenic::Call(&VMAPI_TABLE::CloseDevice, false, handle); }

// A library result of -1 looks the same here as an unbound entry; this holds for the user calls
// below too.
int32_t LibRequireLogon(intptr_t reserved, uint32_t* logonNeeded) {
  return CBrenic::Call(&VMAPI_TABLE::RequireLogon, -1, reserved, logonNeeded);
}

int32_t LibGetUserDatabasePath(intptr_t reserved, char* buffer, uint32_t* size) {
  return CBrenic::Call(&VMAPI_TABLE::GetUserDatabasePath, -1, reserved, buffer, size);
}

int32_t LibGetUserProfile(intptr_t reserved, USER_POLICY* profile) {
  return CBrenic::Call(&VMAPI_TABLE::GetUserProfile, -1, reserved, profile);
}

int32_t LibLogAppend(intptr_t reserved, const AUDIT_EVENT* event) {
  return CBrenic::Call(&VMAPI_TABLE::LogAppend, -1, reserved, event);
}

int32_t LibUserLogon(intptr_t reserved, LOGON_INFO* info) {
  return CBrenic::Call(&VMAPI_TABLE::UserLogon, -1, reserved, info);
}

int32_t LibUserLogoff(intptr_t reserved, LOGON_INFO* info) {
  return CBrenic::Call(&VMAPI_TABLE::UserLogoff, -1, reserved, info);
}

int32_t LibUserVerify(intptr_t reserved, LOGON_INFO* info) {
  return CBrenic::Call(&VMAPI_TABLE::UserVerify, -1, reserved, info);
}

int32_t LibUserSetPassword(intptr_t reserved, LOGON_INFO* info, const char16_t* password) {
  return CBrenic::Call(&VMAPI_TABLE::UserSetPassword, -1, reserved, info, password);
}
