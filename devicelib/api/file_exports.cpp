// The library's data-file exports. Each makes one file object for the call, drives it and
// drops it before it returns; changes reach the disk only through the object's Close.
//
// Passwords: a file protected for opening answers its items (list and add) only on a
// handle that opened or saved it with its password. The handle's connection remembers
// that grant as levels in its password cache (never the text), keyed by the file itself:
// its device and inode and its stored password fields. Another file put at the same
// path, or the same file with other passwords, is not covered; a change this handle
// makes to the file (adding an item publishes a new file) carries the grant over.
//
// Changing a file (saving over it, removing a log cycle, setting a password) takes its
// change password as well as that of any level named: the change password guards field
// B, which every password change rewrites. A file saved anew over a protected one keeps
// the old file's passwords.
//
// Item blocks: a handle carries the item block (the signatures) of the file it last
// loaded or listed, and writes it into the next file it saves. Loading or listing a file
// replaces the block, or clears it when the file has none; adding an item updates it.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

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
#include "devicelib/templates/template_device.h"
#include "platform/text_codec.h"
#include "vmapi_files.h"

namespace {

constexpr uint32_t kLevelOpen = VMAPI_FILE_LEVEL_OPEN;
constexpr uint32_t kLevelChange = VMAPI_FILE_LEVEL_CHANGE;
constexpr uint32_t kLevelsSave = VMAPI_FILE_LEVEL_OPEN | VMAPI_FILE_LEVEL_CHANGE;
// The password-cache entries of file grants carry this product type, which no device has.
constexpr int32_t kFileGrantProductType = 0x46494C45;
constexpr uint32_t kAuditAdded = 0x02000011;
constexpr uint32_t kAuditNotAdded = 0x02000012;
constexpr int kTextSignatureAdded = 125;
constexpr int kTextSignatureFailed = 126;

// The cache key of a file: a hash of its identity and its password fields in 15 hex digits.
using GrantKey = std::array<char, CPasswordCache::kSerialSize>;

GrantKey KeyOf(const plat::FileIdentity& identity, const std::vector<uint8_t>& guard) {
  uint64_t hash = 1469598103934665603ull;
  const auto mix = [&hash](const uint8_t* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
  };
  uint8_t words[16];
  for (int i = 0; i < 8; ++i) {
    words[i] = static_cast<uint8_t>(identity.device >> (8 * i));
    words[8 + i] = static_cast<uint8_t>(identity.inode >> (8 * i));
  }
  mix(words, sizeof words);
  mix(guard.data(), guard.size());
  GrantKey key{};
  std::snprintf(key.data(), key.size(), "%015llx",
                static_cast<unsigned long long>(hash & 0x0FFFFFFFFFFFFFFFull));
  return key;
}

// The key of an open file; false when its password fields cannot be read.
bool KeyOfFile(CDataFile& file, GrantKey& key) {
  std::vector<uint8_t> guard;
  if (!file.ReadGuards(guard)) return false;
  key = KeyOf(file.Identity(), guard);
  return true;
}

void GrantFile(CConnection* connection, const GrantKey& key, uint32_t levels) {
  connection->Passwords().Add(levels, key.data(), kFileGrantProductType);
}

bool HasFileGrant(CConnection* connection, const GrantKey& key, uint32_t levels) {
  for (const CPasswordCache::Entry& entry : connection->Passwords().Entries()) {
    if (entry.productType == kFileGrantProductType &&
        std::strncmp(entry.serial.data(), key.data(), key.size()) == 0) {
      return (entry.levels & levels) == levels;
    }
  }
  return false;
}

// The handle's item block (and, with time, its time stamp) goes: what it held belonged to
// another file.
void ClearItemFields(DEVICE_HANDLE* handle, bool time) {
  std::free(handle->itemBlock);
  handle->itemBlock = nullptr;
  handle->itemBlockLength = 0;
  if (time) {
    std::free(handle->itemTime);
    handle->itemTime = nullptr;
    handle->itemTimeBias = 0;
    handle->itemTimeDaylight = 0;
  }
}

// Moves the item fields of from into to (to's time stamp only when it has none yet, as
// reading a file's block does).
void TakeItemFields(DEVICE_HANDLE* to, DEVICE_HANDLE& from) {
  ClearItemFields(to, false);
  to->itemBlock = from.itemBlock;
  to->itemBlockLength = from.itemBlockLength;
  from.itemBlock = nullptr;
  from.itemBlockLength = 0;
  if (to->itemTime == nullptr) {
    to->itemTime = from.itemTime;
    to->itemTimeBias = from.itemTimeBias;
    to->itemTimeDaylight = from.itemTimeDaylight;
    from.itemTime = nullptr;
  }
  ClearItemFields(&from, true);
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

// A change to the file: the password must open the levels named and the change level.
bool AuthorizeChange(CDataFile& file, const char* password, uint32_t levels) {
  return file.Authorize(password, levels) && file.Authorize(password, kLevelChange);
}

bool PathExists(const char* path) {
  struct stat st{};
  return ::lstat(path, &st) == 0;
}

int32_t ErrorCodeOf(CConnection* connection) {
  return IsBadConnection(connection) ? GetThreadLastError() : connection->Error().Code();
}

bool IsTemplateCode(uint32_t code) {
  return FileTypeKind(code) == FileTypeKind(kFileTypeTemplate) &&
         FileTypeVersion(code) == FileTypeVersion(kFileTypeTemplate);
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

// The file's items answer only what its opening password allows: an unprotected file,
// or one this handle holds a grant for (then key is set).
bool AuthorizeItems(CFileCall& call, CDataFile& file, const char* path, GrantKey* key) {
  if (file.Authorize(nullptr, kLevelOpen)) return true;
  GrantKey held{};
  if (KeyOfFile(file, held) && HasFileGrant(call.Connection(), held, kLevelOpen)) {
    SetError(call.Connection(), 0, 0, nullptr);
    if (key != nullptr) *key = held;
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
    GrantKey key{};
    const bool keyed = KeyOfFile(*file, key);
    call.EnterFileMode();
    DropDevice(handle);
    CDevice* device = nullptr;
    const bool loaded = file->LoadDevice(&device, logCycle);
    handle->device = device;
    // The handle is what it loaded: a template handle only with the template device.
    if (loaded && file->GetTypeCode() == kFileTypeTemplate) {
      handle->flags |= DEVICE_HANDLE_FLAG_TEMPLATE;
    } else if (loaded) {
      handle->flags &= static_cast<uint16_t>(~DEVICE_HANDLE_FLAG_TEMPLATE);
    }
    ClearItemFields(handle, true);
    file->ReadCustomData(handle);
    file.reset();
    if (!loaded) {
      DropDevice(handle);
      return 0;
    }
    // Opening with the password lets this handle read and sign the file's items.
    if (keyed && password != nullptr && password[0] != '\0') {
      GrantFile(call.Connection(), key, kLevelOpen);
    }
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
    // A template file holds the template device and nothing else.
    if (IsTemplateCode(code) && dynamic_cast<CTemplateDevice*>(handle->device) == nullptr) {
      SetError(connection, VMAPI_ERR_FILE_FORMAT, 0, path);
      return 0;
    }

    // An existing file is replaced (or appended to, when its format can) only when its
    // passwords allow, and only the very file whose passwords were checked: one that
    // cannot be opened, for whatever reason, is left as it is and the save refused. A
    // file that is no data file at all (an older export) holds no password and is
    // replaced. A file of the same format written anew keeps the old one's passwords.
    // The new content reaches the path only once it is whole.
    std::unique_ptr<CDataFile> file;
    uint32_t mode = kDataFileReadWrite;
    plat::FileIdentity expected;  // zero: no file may be at the path
    std::vector<uint8_t> guards;
    if (PathExists(path)) {
      uint32_t existingCode = 0;
      if (ProbeDataFile(connection, path, kDataFileRead, existingCode, &expected)) {
        std::unique_ptr<CDataFile> existing =
            CreateFileObject(connection, existingCode, path, kDataFileRead, nullptr);
        if (!existing) return 0;
        if (!AuthorizeChange(*existing, password, kLevelsSave)) {
          return RefusePassword(connection, path);
        }
        if (existing->GetTypeCode() == code && !existing->ReadGuards(guards)) return 0;
        expected = existing->Identity();
        const bool append = existing->CanAppend(0, 0) && existing->GetTypeCode() == code;
        existing.reset();
        if (append) {
          file = OpenDataFile(connection, path, kDataFileReadWrite);
          if (!file) return 0;
        }
      } else if (ErrorCodeOf(connection) != VMAPI_ERR_FILE_FORMAT) {
        return 0;
      }
      if (!file) mode |= kDataFileNewContent;
    }
    SetError(connection, 0, 0, nullptr);
    if (!file) {
      file = CreateFileObject(connection, code, path, mode, settings);
      if (!file) return 0;
    }
    if (!(file->Identity() == expected)) {
      // Another file took the path after it was looked at: not this save's to replace.
      SetError(connection, expected == plat::FileIdentity{} ? kOsErrorFileExists
                                                              : kOsErrorSharingViolation,
               0, path);
      return 0;
    }
    if (!AuthorizeChange(*file, password, kLevelsSave)) return RefusePassword(connection, path);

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
    bool saved = file->SaveDevice(device, records);
    if (saved) file->WriteCustomData(handle);
    saved = saved && file->WriteGuards(guards);
    std::vector<uint8_t> guard;
    const bool guarded = saved && file->ReadGuards(guard) && !guard.empty();
    if (!saved || !file->Close()) return 0;
    if (guarded && password != nullptr && password[0] != '\0') {
      GrantFile(connection, KeyOf(file->Identity(), guard), kLevelOpen);
    }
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
    // Whatever levels are named, a change rewrites the change password too: the current
    // one must be given for it as well as for the levels named.
    if (!AuthorizeChange(*file, oldPassword, levels)) return RefusePassword(call.Connection(), path);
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
    if (!AuthorizeItems(call, *file, path, nullptr)) return 0;
    call.EnterFileMode();
    const bool listed = file->GetItems(buffer, count, size);
    ClearItemFields(handle, false);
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
    if (!AuthorizeChange(*file, password, kLevelChange)) {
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
      GrantKey granted{};
      if (file && AuthorizeItems(call, *file, path, &granted)) {
        call.EnterFileMode();
        // The handle takes the file's new block with the item, so that its next save
        // keeps the signature; only once the file holds it.
        DEVICE_HANDLE block{};
        std::vector<uint8_t> guard;
        added = file->AddItem(signer.c_str(), meaning.c_str()) && file->ReadGuards(guard);
        if (added) file->ReadCustomData(&block);
        added = added && file->Close();
        if (added) {
          TakeItemFields(handle, block);
          // The file with the item is a new file at the path: the grant goes with it.
          if (granted != GrantKey{}) {
            call.Connection()->Passwords().Remove(kLevelOpen, granted.data(),
                                                  kFileGrantProductType);
            GrantFile(call.Connection(), KeyOf(file->Identity(), guard), kLevelOpen);
          }
        }
        ClearItemFields(&block, true);
      }
    }
    WriteSignatureAudit(signer, added);
    return added ? 1 : 0;
  });
}

}  // extern "C"
