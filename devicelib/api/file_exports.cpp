// The library's data-file exports. Each makes one file object for the call, drives it and
// drops it before it returns; changes reach the disk only through the object's Close.
//
// Passwords: a file protected for opening answers its items (list and add) only on a
// handle that opened or saved it with its password; the handle's connection remembers
// that grant by the file's path, as levels in its password cache (never the text).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "devicelib/base/connection.h"
#include "devicelib/device/device.h"
#include "devicelib/device/device_records.h"
#include "devicelib/device/device_handle.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/base/export_guard.h"
#include "devicelib/device/handle_checks.h"
#include "devicelib/context/user_forwarding.h"
#include "devicelib/api/file_factory.h"
#include "devicelib/locale/report_texts.h"
#include "platform/text_codec.h"
#include "vmapi_files.h"

namespace {

constexpr uint32_t kLevelOpen = VMAPI_FILE_LEVEL_OPEN;
constexpr uint32_t kLevelsSave = VMAPI_FILE_LEVEL_OPEN | VMAPI_FILE_LEVEL_CHANGE;
// The password-cache entries of file grants carry this product type, which no device has.
constexpr int32_t kFileGrantProductType = 0x46494C45;
constexpr uint32_t kAuditAdded = 0x02000011;
constexpr uint32_t kAuditNotAdded = 0x02000012;
constexpr int kTextSignatureAdded = 125;
constexpr int kTextSignatureFailed = 126;

// The cache key of a file: a hash of its absolute, normalised path in 15 hex digits.
std::array<char, CPasswordCache::kSerialSize> GrantKey(const char* path) {
  std::error_code ec;
  std::string text = std::filesystem::weakly_canonical(path, ec).string();
  if (ec) text = std::filesystem::absolute(path, ec).lexically_normal().string();
  uint64_t hash = 1469598103934665603ull;
  for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
  std::array<char, CPasswordCache::kSerialSize> key{};
  std::snprintf(key.data(), key.size(), "%015llx",
                static_cast<unsigned long long>(hash & 0x0FFFFFFFFFFFFFFFull));
  return key;
}

void GrantFile(CConnection* connection, const char* path, uint32_t levels) {
  const auto key = GrantKey(path);
  connection->Passwords().Add(levels, key.data(), kFileGrantProductType);
}

bool HasFileGrant(CConnection* connection, const char* path, uint32_t levels) {
  const auto key = GrantKey(path);
  for (const CPasswordCache::Entry& entry : connection->Passwords().Entries()) {
    if (entry.productType == kFileGrantProductType &&
        std::strncmp(entry.serial.data(), key.data(), key.size()) == 0) {
      return (entry.levels & levels) == levels;
    }
  }
  return false;
}

// What every file export starts with: the handle, and a connection for it; the
// descriptor kind is put back when the call ends.
class CFileCall {
 public:
  explicit CFileCall(DEVICE_HANDLE* handle) : call_(handle), handle_(CheckHandle(handle)) {
    if (handle_ == nullptr) return;
    if (handle_->connection == nullptr && !CreateConnection(handle_)) {
      SetThreadLastError(VMAPI_ERR_OUT_OF_MEMORY);
      handle_ = nullptr;
      return;
    }
    kind_ = handle_->connection->Descriptor().kind;
  }
  ~CFileCall() {
    if (handle_ != nullptr && handle_->connection != nullptr) {
      handle_->connection->Descriptor().kind = kind_;
    }
  }
  CFileCall(const CFileCall&) = delete;
  CFileCall& operator=(const CFileCall&) = delete;

  bool Ok() const { return handle_ != nullptr; }
  DEVICE_HANDLE* Handle() const { return handle_; }
  CConnection* Connection() const { return handle_->connection; }
  // The file operation runs: the device reads and writes its images, not a port.
  void EnterFileMode() { Connection()->Descriptor().kind = kConnectionDetached; }

 private:
  CApiCall call_;
  DEVICE_HANDLE* handle_;
  uint32_t kind_ = 0;
};

bool RefusePassword(CConnection* connection, const char* path) {
  SetError(connection, VMAPI_ERR_FILE_PASSWORD, 0, path);
  return false;
}

// A name beside path for the new file of a save; hidden, and unique in this process.
std::string SavingName(const char* path) {
  static std::atomic<unsigned> counter{0};
  const std::filesystem::path target(path);
  char suffix[48];
  std::snprintf(suffix, sizeof suffix, ".saving%d-%u", static_cast<int>(::getpid()),
                counter.fetch_add(1));
  return (target.parent_path() / ("." + target.filename().string() + suffix)).string();
}

bool PathExists(const char* path) {
  struct stat st{};
  return ::lstat(path, &st) == 0;
}

void WriteSignatureAudit(const std::string& signer, bool added) {
  CUserDbForwarding& users = GetUserDbForwarding();
  if ((users.Policy().auditBits & USER_AUDIT_SIGNATURE) == 0) return;
  if (users.Table().LogAppend == nullptr) return;
  AUDIT_EVENT event{};
  event.size = AUDIT_EVENT_SIZE;
  event.eventCode = added ? kAuditAdded : kAuditNotAdded;
  const std::u16string name =
      plat::CodePageToUtf16(1252, signer).value_or(std::u16string());
  char text[128] = "";
  GetLibraryText(added ? kTextSignatureAdded : kTextSignatureFailed, text, sizeof text, 0);
  const std::u16string event16 = plat::CodePageToUtf16(1252, text).value_or(std::u16string());
  const size_t nameChars = std::min<size_t>(name.size(), AUDIT_EVENT_USER_NAME_CHARS - 1);
  const size_t textChars = std::min<size_t>(event16.size(), AUDIT_EVENT_TEXT_CHARS - 1);
  std::memcpy(event.userName, name.data(), nameChars * sizeof(char16_t));
  std::memcpy(event.text, event16.data(), textChars * sizeof(char16_t));
  users.Table().LogAppend(reinterpret_cast<const USERDB_CHAR16*>(users.Path().c_str()), &event);
}

// The file's items answer only what its opening password allows.
bool AuthorizeItems(CFileCall& call, CDataFile& file, const char* path) {
  if (file.Authorize(nullptr, kLevelOpen)) return true;
  if (HasFileGrant(call.Connection(), path, kLevelOpen)) {
    SetError(call.Connection(), 0, 0, nullptr);
    return true;
  }
  return RefusePassword(call.Connection(), path);
}

}  // namespace

extern "C" {

VMAPI_EXPORT int32_t VMAPI_CALL Velmora_LoadFile(DEVICE_HANDLE* handle, const char* path,
                                                 const char* password, uint32_t logCycle) {
  return GuardExport<int32_t>(0, [&]() -> int32_t {
    CFileCall call(handle);
    if (!call.Ok()) return 0;
    std::unique_ptr<CDataFile> file = OpenDataFile(call.Connection(), path, kDataFileRead);
    if (!file) return 0;
    if (!file->Authorize(password, kLevelOpen)) return RefusePassword(call.Connection(), path);
    call.EnterFileMode();
    DropDevice(handle);
    CDevice* device = nullptr;
    const bool loaded = file->LoadDevice(&device, logCycle);
    handle->device = device;
    if (loaded && file->GetTypeCode() == kFileTypeTemplate) {
      handle->flags |= DEVICE_HANDLE_FLAG_TEMPLATE;
    }
    file->ReadCustomData(handle);
    file.reset();
    if (!loaded) {
      DropDevice(handle);
      return 0;
    }
    // Opening with the password lets this handle read and sign the file's items.
    if (password != nullptr && password[0] != '\0') GrantFile(call.Connection(), path, kLevelOpen);
    handle->flags |= DEVICE_HANDLE_FLAG_FROM_FILE;
    return 1;
  });
}

VMAPI_EXPORT int32_t VMAPI_CALL Velmora_SaveFileEx(DEVICE_HANDLE* handle, const char* path,
                                                   const char* password,
                                                   const FILE_SAVE_INFO* settings) {
  return GuardExport<int32_t>(0, [&]() -> int32_t {
    CFileCall call(handle);
    if (!call.Ok()) return 0;
    if (settings == nullptr || settings->size < FILE_SAVE_INFO_SIZE) {
      RecordHandleError(handle, VMAPI_ERR_LINKAGE);
      return 0;
    }
    if (handle->device == nullptr) {
      RecordHandleError(handle, VMAPI_ERR_NO_LOG_DATA);
      return 0;
    }
    if (path == nullptr || path[0] == '\0') {
      RecordHandleError(handle, VMAPI_ERR_PARAMETER);
      return 0;
    }
    CConnection* connection = call.Connection();
    const uint32_t code =
        (handle->flags & DEVICE_HANDLE_FLAG_TEMPLATE) != 0 ? kFileTypeTemplate : settings->fileType;

    // An existing file: kept and appended to when its format can, otherwise replaced, but
    // only when the password opens it, and only once the new file is whole.
    std::unique_ptr<CDataFile> file;
    bool replacing = false;
    if (PathExists(path)) {
      std::unique_ptr<CDataFile> existing = OpenDataFile(connection, path, kDataFileRead);
      if (existing) {
        if (!existing->Authorize(password, kLevelsSave)) return RefusePassword(connection, path);
        const bool append = existing->CanAppend(0, 0) && existing->GetTypeCode() == code;
        existing.reset();
        if (append) {
          file = OpenDataFile(connection, path, kDataFileReadWrite);
          if (!file) return 0;
        }
      }
      replacing = !file;
    }
    SetError(connection, 0, 0, nullptr);
    const std::string target = replacing ? SavingName(path) : std::string(path);
    if (!file) {
      file = CreateFileObject(connection, code, target.c_str(), kDataFileReadWrite, settings);
      if (!file) return 0;
    }
    if (!file->Authorize(password, kLevelsSave)) return RefusePassword(connection, path);

    // The device is read once for the whole save: every record, decoded in the unit the
    // file asks for, and the reading memory; everything goes into the file, whatever the
    // caller has confirmed so far.
    CDevice* device = handle->device;
    DEVICE_RECORDS records;
    RECORDS_REQUEST what;
    what.unit = file->RecordsUnit();
    what.readingMemory = true;
    what.allLevels = true;
    if (device->ReadRecords(records, what) == 0) return 0;  // the new file goes with the object
    call.EnterFileMode();
    SetError(connection, 0, 0, nullptr);

    file->SetTimeZoneBias(settings->timeZoneBias);
    const bool saved = file->SaveDevice(device, records);
    if (saved) file->WriteCustomData(handle);
    if (!saved || !file->Close()) return 0;
    file.reset();
    if (replacing && ::rename(target.c_str(), path) != 0) {
      SetError(connection, kOsErrorAccessDenied, 0, path);
      ::unlink(target.c_str());
      return 0;
    }
    if (password != nullptr && password[0] != '\0') GrantFile(connection, path, kLevelOpen);
    device->SaveCompleted();
    return 1;
  });
}

VMAPI_EXPORT int32_t VMAPI_CALL Velmora_SaveFile(DEVICE_HANDLE* handle, const char* path,
                                                 const char* password, uint32_t fileType,
                                                 int32_t timeZoneBias) {
  FILE_SAVE_INFO settings{};
  settings.size = FILE_SAVE_INFO_SIZE;
  settings.fileType = fileType;
  settings.timeZoneBias = timeZoneBias;
  return Velmora_SaveFileEx(handle, path, password, &settings);
}

VMAPI_EXPORT int32_t VMAPI_CALL Velmora_SetFilePassword(DEVICE_HANDLE* handle, const char* path,
                                                        uint32_t levels,
                                                        const char* oldPassword,
                                                        const char* newPassword) {
  return GuardExport<int32_t>(0, [&]() -> int32_t {
    CFileCall call(handle);
    if (!call.Ok()) return 0;
    std::unique_ptr<CDataFile> file = OpenDataFile(call.Connection(), path, kDataFileReadWrite);
    if (!file) return 0;
    if (!file->Authorize(oldPassword, levels)) return RefusePassword(call.Connection(), path);
    call.EnterFileMode();
    if (!file->SetPassword(newPassword, levels) || !file->Close()) return 0;
    return 1;
  });
}

VMAPI_EXPORT int32_t VMAPI_CALL Velmora_GetFileAttributes(DEVICE_HANDLE* handle,
                                                          const char* path,
                                                          DATAFILE_ATTRIBUTES* attributes) {
  return GuardExport<int32_t>(0, [&]() -> int32_t {
    CFileCall call(handle);
    if (!call.Ok()) return 0;
    if (attributes == nullptr || attributes->size < DATAFILE_ATTRIBUTES_SIZE) {
      RecordHandleError(handle, VMAPI_ERR_PARAMETER);
      return 0;
    }
    std::memset(reinterpret_cast<uint8_t*>(attributes) + 4, 0, DATAFILE_ATTRIBUTES_SIZE - 4);
    std::unique_ptr<CDataFile> file = OpenDataFile(call.Connection(), path, kDataFileRead);
    if (!file) return 0;
    call.EnterFileMode();
    return file->GetAttributes(attributes) ? 1 : 0;
  });
}

VMAPI_EXPORT int32_t VMAPI_CALL Velmora_GetFileItems(DEVICE_HANDLE* handle, const char* path,
                                                     FILE_ITEM* buffer, uint32_t* count,
                                                     uint32_t* size) {
  return GuardExport<int32_t>(0, [&]() -> int32_t {
    CFileCall call(handle);
    if (!call.Ok()) return 0;
    if (count == nullptr || size == nullptr) {
      RecordHandleError(handle, VMAPI_ERR_PARAMETER);
      return 0;
    }
    std::unique_ptr<CDataFile> file = OpenDataFile(call.Connection(), path, kDataFileRead);
    if (!file) return 0;
    if (!AuthorizeItems(call, *file, path)) return 0;
    call.EnterFileMode();
    const bool listed = file->GetItems(buffer, count, size);
    file->ReadCustomData(handle);
    return listed ? 1 : 0;
  });
}

VMAPI_EXPORT int32_t VMAPI_CALL Velmora_DeleteLogCycle(DEVICE_HANDLE* handle, const char* path,
                                                       const char* password, uint32_t logCycle) {
  return GuardExport<int32_t>(0, [&]() -> int32_t {
    CFileCall call(handle);
    if (!call.Ok()) return 0;
    std::unique_ptr<CDataFile> file = OpenDataFile(call.Connection(), path, kDataFileReadWrite);
    if (!file) return 0;
    if (!file->Authorize(password, VMAPI_FILE_LEVEL_CHANGE)) {
      return RefusePassword(call.Connection(), path);
    }
    call.EnterFileMode();
    if (!file->DeleteLogCycles(logCycle) || !file->Close()) return 0;
    return 1;
  });
}

VMAPI_EXPORT int32_t VMAPI_CALL Velmora_AddFileItem(DEVICE_HANDLE* handle, const char* path,
                                                    const char* item, uint32_t length) {
  return GuardExport<int32_t>(0, [&]() -> int32_t {
    CFileCall call(handle);
    if (!call.Ok()) return 0;
    // Two texts, each ended inside the given bytes.
    std::string signer;
    std::string meaning;
    bool wellFormed = false;
    if (item != nullptr && length > 0) {
      const void* nul = std::memchr(item, 0, length);
      if (nul != nullptr) {
        const size_t first = static_cast<size_t>(static_cast<const char*>(nul) - item);
        signer.assign(item, first);
        const size_t rest = length - first - 1;
        const void* nul2 = rest > 0 ? std::memchr(item + first + 1, 0, rest) : nullptr;
        if (nul2 != nullptr) {
          meaning.assign(item + first + 1, static_cast<const char*>(nul2) - (item + first + 1));
          wellFormed = true;
        }
      }
    }
    if (!wellFormed) {
      RecordHandleError(handle, VMAPI_ERR_PARAMETER);
      WriteSignatureAudit(signer, false);
      return 0;
    }
    // Only a user logged on through this library signs.
    bool added = false;
    if (GetUserDbForwarding().FindLoggedOnUserA(signer.c_str()) >= 0) {
      std::unique_ptr<CDataFile> file =
          OpenDataFile(call.Connection(), path, kDataFileReadWrite);
      if (file && AuthorizeItems(call, *file, path)) {
        call.EnterFileMode();
        added = file->AddItem(signer.c_str(), meaning.c_str()) && file->Close();
      }
    }
    WriteSignatureAudit(signer, added);
    return added ? 1 : 0;
  });
}

}  // extern "C"
