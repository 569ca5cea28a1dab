// One device or data-file handle of the communications library, with thin wrappers over
// the bound entry points (see library_api.h). Without a bound table every wrapper returns
// a fixed value instead of calling. The document subsystem's logger object derives from
// this class.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "program/binding/library_api.h"

// The program's own block stored in data files through the custom-data calls.
struct CUSTOM_DATA {
  uint32_t size;      // 520
  uint16_t version;   // 2
  char text0[256];
  char text1[258];
};
static_assert(sizeof(CUSTOM_DATA) == 520);
static_assert(offsetof(CUSTOM_DATA, text0) == 6);
static_assert(offsetof(CUSTOM_DATA, text1) == 262);

class CBrenic {
 public:
  // The one way into the library's table: calls `entry` with `args` when it is bound;
  // otherwise (no table yet, or an optional entry the library lacks) answers `fallback`.
  // The answer has the common type of the entry's result and the fallback: a fallback of
  // -1 next to an unsigned result is given as int64_t{-1} to stay -1. An entry without a
  // result answers true once called, with false as its fallback.
  template <typename Entry, typename Fallback, typename... Args>
  static auto Call(Entry VMAPI_TABLE::*entry, Fallback fallback, Args&&... args);

  // A template handle when `isTemplate`, else a device handle; the product type is the
  // handle's owner value.
  explicit CBrenic(uint32_t productType = 0, bool isTemplate = false);
  // Calls go through `owner`'s handle and port, which stay `owner`'s: this object never
  // closes them, and must not outlive them.
  struct Borrow {};
  CBrenic(const CBrenic& owner, Borrow);
  virtual ~CBrenic();
  CBrenic(const CBrenic&) = delete;
  CBrenic& operator=(const CBrenic&) = delete;

  DEVICE_HANDLE* Handle() const { return handle_; }
  // Closes the object's own handle and takes `handle` (a logger a reader holds) instead;
  // `group`: the index the reader holds it at (-1: not a reader's logger).
  void AdoptHandle(DEVICE_HANDLE* handle, int32_t group = -1);
  // Gives up the object's own handle to the caller, who closes it; null for a borrowed one.
  DEVICE_HANDLE* ReleaseHandle();
  // The index of the logger in the reader it was opened from; -1 for any other.
  int32_t DataGroup() const { return dataGroup_; }
  const char* FilePath() const { return filePath_; }
  // Replaces the file path (null: none), as a copy of a logger or a new document names it.
  void SetFilePath(const char* path);
  const char* FilePassword() const { return filePassword_; }
  bool IsModified() const { return modified_ != 0; }
  void SetModified(bool modified) { modified_ = modified ? 1 : 0; }
  CUSTOM_DATA& CustomData() { return custom_; }
  uint16_t Port() const { return port_; }
  // A buffer the owner attaches (malloc'd); the object frees it.
  void AttachExtraBuffer(void* buffer);

  // The record Velmora_GetInfo fills for a product type, with its size and type set
  // (free it with free()). 1 with a null record for a type without one; 0 without memory.
  static int AllocInfoRecord(void** record, uint32_t productType);

  int AddFileItem(const char* item, uint32_t size);
  int ConfirmPassword(const char* text, uint32_t length, uint32_t levels);
  int GetAboutInfo(ABOUT_INFO* record, uint32_t flags);
  int GetCurrentReadings(CURRENT_READING* records, uint32_t* channelMask);
  int GetDataGroup(DEVICE_HANDLE** out, uint32_t group, intptr_t a, intptr_t b);
  int GetFileAttributes(const char* path, DATAFILE_ATTRIBUTES* record);
  int GetFileItems(FILE_ITEM* buffer, uint32_t* count, uint32_t* size);
  int32_t GetLastError();
  void GetLastErrorContext(char* text, uint32_t size);
  int64_t GetLastErrorEx();
  int GetInfo(GENERAL_INFO* general, LOGGING_INFO* logging, READINGS_INFO* readings,
              uint32_t channelCount, CHANNEL_RECORD* channels, DISPLAY_INFO* display,
              EXTENDED_INFO* extended, uint32_t flags);
  // Answers from the cached password when its levels share a bit with `levels`.
  int GetPassword(char* buffer, uint32_t size, uint32_t levels);
  uint16_t PasswordCount();
  int PasswordProtection(PASSWORD_INFO* record, uint32_t index);
  int GetReadingsEx(uint32_t kind, void* request, uint32_t channel, uint32_t first,
                    uint32_t last, uint32_t flags);
  int GetVersionInfo(VERSION_INFO* record);
  int CloseConnection();
  int InitCallback(VMAPI_PROGRESS_CALLBACK callback, intptr_t userData);
  int InitIrDAConnection(VMAPI_PROGRESS_CALLBACK callback, intptr_t userData);
  int InitSerialConnection(uint32_t port, VMAPI_PROGRESS_CALLBACK callback, intptr_t userData);
  // Loads a data file; keeps copies of its path and password and reads the custom block.
  int LoadFile(const char* path, const char* password, uint32_t flags);
  int SetIdentifyOrder(const uint32_t* list, uint32_t count);
  // Gives the cached password to the library first, then programs the device.
  int SetInfo(GENERAL_INFO* general, LOGGING_INFO* logging, READINGS_INFO* readings,
              uint32_t channelCount, CHANNEL_RECORD* channels, DISPLAY_INFO* display,
              EXTENDED_INFO* extended, uint32_t flags);
  // Caches the password and its levels, then sets it in the library.
  int SetPassword(const char* text, uint32_t length, uint32_t levels, uint32_t flags);
  int SetPasswordState(uint16_t levels, int32_t state);
  // Saves in the native format (file type 1) or exports; see the .cpp. `tempScale` is the
  // program's temperature scale, which an export through an older library is written in;
  // 0 leaves the library's scale as it is.
  int SaveFile(const char* path, const char* password, const FILE_SAVE_INFO* info, bool keepPath,
               uint16_t tempScale);

 private:
  // The entry when it is bound; null otherwise.
  template <typename Entry>
  static Entry Bound(Entry VMAPI_TABLE::*entry) {
    return g_pLibraryApi != nullptr ? g_pLibraryApi->*entry : nullptr;
  }
  void ResetCustomData();
  static void FreeText(char*& text);  // wipes and frees
  static char* CopyText(const char* text);

  char* filePassword_ = nullptr;
  void* extra_ = nullptr;
  char* filePath_ = nullptr;
  DEVICE_HANDLE* handle_ = nullptr;
  uint8_t modified_ = 0;
  char* cachedPassword_ = nullptr;
  uint16_t cachedLevels_ = 0;
  CUSTOM_DATA custom_{};
  uint16_t port_ = 0;
  bool borrowed_ = false;
  int32_t dataGroup_ = -1;
};

template <typename Entry, typename Fallback, typename... Args>
auto CBrenic::Call(Entry VMAPI_TABLE::*entry, Fallback fallback, Args&&... args) {
  using Result = std::invoke_result_t<Entry, Args...>;
  Entry function = Bound(entry);
  if constexpr (std::is_void_v<Result>) {
    static_assert(std::is_same_v<Fallback, bool>, "an entry without a result answers a bool");
    if (function == nullptr) return fallback;
    function(std::forward<Args>(args)...);
    return true;
  } else {
    using Answer = std::common_type_t<Result, Fallback>;
    if (function == nullptr) return static_cast<Answer>(fallback);
    return static_cast<Answer>(function(std::forward<Args>(args)...));
  }
}

// The calls that need no handle of the program's; without a bound table (or entry) the
// user calls answer -1.
void LibCloseDevice(DEVICE_HANDLE* handle);
int32_t LibRequireLogon(intptr_t reserved, uint32_t* logonNeeded);
int32_t LibGetUserDatabasePath(intptr_t reserved, char* buffer, uint32_t* size);
int32_t LibGetUserProfile(intptr_t reserved, USER_POLICY* profile);
int32_t LibLogAppend(intptr_t reserved, const AUDIT_EVENT* event);
int32_t LibUserLogon(intptr_t reserved, LOGON_INFO* info);
int32_t LibUserLogoff(intptr_t reserved, LOGON_INFO* info);
int32_t LibUserVerify(intptr_t reserved, LOGON_INFO* info);
int32_t LibUserSetPassword(intptr_t reserved, LOGON_INFO* info, const char16_t* password);
