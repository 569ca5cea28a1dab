// A library table of the test's own that answers for readers and the loggers stored in
// them, so that the download wizard's reader paths (the walk through a reader's stored
// loggers, their download on the reader's thread, emptying the reader) run with the
// test's own timing, failures and counts of calls.
//
// Each port holds one device: a reader with the loggers it stores, or nothing. It answers
// as the base station (product type 15) does: it reports how many loggers it stores,
// refuses a data group beyond them as unsupported, and deletes them when its information
// record is written with the delete flag and a count of 0. A stored logger has a temperature channel and a humidity channel whose
// values the test chooses. The table answers from several threads at once; each call
// on a handle reports one progress step to the handle's callback (a stored logger's
// calls to its reader's), and a callback that answers "stop" ends the call with the
// library's code for an abandoned operation.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "program/binding/library_api.h"
#include "vmapi.h"

namespace fakelib {

struct StoredLogger {
  std::string serial;
  std::string description;
  std::vector<double> celsius;   // channel 0
  std::vector<double> humidity;  // channel 1, same count
  bool opens = true;             // false: the reader cannot open this block
};

struct Reader {
  std::string serial = "R-100";
  std::string description = "Quillor 1";
  std::vector<StoredLogger> stored;
  // What reached the reader.
  int blockDeletes = 0;
  int writes = 0;
};

inline StoredLogger Stored(const std::string& serial, size_t n, double first) {
  StoredLogger logger;
  logger.serial = serial;
  logger.description = "Stored " + serial;
  for (size_t i = 0; i < n; ++i) {
    logger.celsius.push_back(first + 0.25 * static_cast<double>(i % 17));
    logger.humidity.push_back(40.0 + static_cast<double>(i % 9));
  }
  return logger;
}

class FakeReaderLibrary {
 public:
  static constexpr uint32_t kReaderType = 15;
  static constexpr uint32_t kStoredType = 13;

  FakeReaderLibrary() {
    instance_ = this;
    table_.CreateDeviceEx = &CreateDeviceEx;
    table_.CloseDevice = &CloseDevice;
    table_.InitSerialConnection = &InitSerialConnection;
    table_.InitCallback = &InitCallback;
    table_.SetIdentifyOrder = &SetIdentifyOrder;
    table_.SetPasswordState = &SetPasswordState;
    table_.ConfirmPassword = &ConfirmPassword;
    table_.CloseConnection = &CloseConnection;
    table_.GetVersionInfo = &GetVersionInfo;
    table_.GetInfo = &GetInfo;
    table_.SetInfo = &SetInfo;
    table_.PasswordCount = &PasswordCount;
    table_.GetAboutInfo = &GetAboutInfo;
    table_.GetDataGroup = &GetDataGroup;
    table_.GetReadingsEx = &GetReadingsEx;
    table_.GetLastError = &GetLastError;
    g_pLibraryApi = &table_;
  }
  ~FakeReaderLibrary() {
    g_pLibraryApi = nullptr;
    instance_ = nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    for (Handle* h : handles_) delete h;
  }
  FakeReaderLibrary(const FakeReaderLibrary&) = delete;
  FakeReaderLibrary& operator=(const FakeReaderLibrary&) = delete;

  void Plug(uint32_t port, const Reader& reader) {
    std::lock_guard<std::mutex> lock(mutex_);
    readers_[port] = reader;
  }
  Reader At(uint32_t port) {
    std::lock_guard<std::mutex> lock(mutex_);
    return readers_[port];
  }
  // Each call waits this long before it answers (a slow line).
  void SetCallDelay(int ms) { delayMs_ = ms; }
  int OpenHandles() {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(handles_.size());
  }

 private:
  struct Handle {
    uint32_t port = 0;
    int stored = -1;           // the block of a stored logger, -1 for the reader itself
    Handle* reader = nullptr;  // a stored logger's reader handle (its callback)
    VMAPI_PROGRESS_CALLBACK callback = nullptr;
    intptr_t user = 0;
    std::atomic<int32_t> lastError{0};
  };

  static FakeReaderLibrary& Self() { return *instance_; }

  static Handle* Live(DEVICE_HANDLE* h) {
    auto* handle = reinterpret_cast<Handle*>(h);
    std::lock_guard<std::mutex> lock(Self().mutex_);
    return Self().handles_.count(handle) != 0 ? handle : nullptr;
  }

  // One progress step; false (the call failing as abandoned) when the callback says stop.
  static bool Step(Handle* handle) {
    if (const int ms = Self().delayMs_.load(); ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    VMAPI_PROGRESS_CALLBACK callback = nullptr;
    intptr_t user = 0;
    {
      std::lock_guard<std::mutex> lock(Self().mutex_);
      Handle* owner = handle->reader != nullptr && Self().handles_.count(handle->reader) != 0 ? handle->reader : handle;
      callback = owner->callback;
      user = owner->user;
    }
    if (callback != nullptr && callback(VMAPI_NOTIFY_STEP, 1, user) != 0) {
      handle->lastError = static_cast<int32_t>(VMAPI_ERR_CANCELLED);
      return false;
    }
    return true;
  }

  // A copy of the reader on the handle's port, and of the handle's stored logger, or a
  // failure: nothing answers there (any more).
  static bool Find(Handle* handle, Reader& reader, StoredLogger* stored) {
    std::lock_guard<std::mutex> lock(Self().mutex_);
    auto found = Self().readers_.find(handle->port);
    if (found == Self().readers_.end() ||
        (handle->stored >= 0 && static_cast<size_t>(handle->stored) >= found->second.stored.size())) {
      handle->lastError = static_cast<int32_t>(VMAPI_ERR_NO_RESPONSE);
      return false;
    }
    reader = found->second;
    if (stored != nullptr && handle->stored >= 0) *stored = reader.stored[static_cast<size_t>(handle->stored)];
    handle->lastError = 0;
    return true;
  }

  static void Copy(char* field, size_t size, const std::string& text) {
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(text.size(), size - 1));
  }

  static DEVICE_HANDLE* VMAPI_CALL CreateDeviceEx(intptr_t) {
    auto* handle = new Handle;
    std::lock_guard<std::mutex> lock(Self().mutex_);
    Self().handles_.insert(handle);
    return reinterpret_cast<DEVICE_HANDLE*>(handle);
  }
  static void VMAPI_CALL CloseDevice(DEVICE_HANDLE* h) {
    auto* handle = reinterpret_cast<Handle*>(h);
    std::lock_guard<std::mutex> lock(Self().mutex_);
    if (Self().handles_.erase(handle) != 0) delete handle;
  }
  static int32_t VMAPI_CALL InitSerialConnection(DEVICE_HANDLE* h, uint32_t port, VMAPI_PROGRESS_CALLBACK callback,
                                                 intptr_t user) {
    Handle* handle = Live(h);
    if (handle == nullptr) return 0;
    std::lock_guard<std::mutex> lock(Self().mutex_);
    handle->port = port;
    handle->callback = callback;
    handle->user = user;
    return 1;
  }
  static int32_t VMAPI_CALL InitCallback(DEVICE_HANDLE* h, VMAPI_PROGRESS_CALLBACK callback, intptr_t user) {
    Handle* handle = Live(h);
    if (handle == nullptr) return 0;
    std::lock_guard<std::mutex> lock(Self().mutex_);
    handle->callback = callback;
    handle->user = user;
    return 1;
  }
  static int32_t VMAPI_CALL SetIdentifyOrder(DEVICE_HANDLE* h, const uint32_t*, uint32_t) { return Live(h) ? 1 : 0; }
  static int32_t VMAPI_CALL SetPasswordState(DEVICE_HANDLE* h, uint16_t, int32_t) { return Live(h) ? 1 : 0; }
  static int32_t VMAPI_CALL ConfirmPassword(DEVICE_HANDLE* h, const char*, uint32_t, uint32_t) {
    return Live(h) ? 1 : 0;
  }
  static int32_t VMAPI_CALL CloseConnection(DEVICE_HANDLE* h) { return Live(h) ? 1 : 0; }
  static int32_t VMAPI_CALL PasswordCount(DEVICE_HANDLE*) { return 0; }
  static int32_t VMAPI_CALL GetLastError(DEVICE_HANDLE* h) {
    Handle* handle = Live(h);
    return handle != nullptr ? handle->lastError.load() : static_cast<int32_t>(VMAPI_ERR_INVALID_HANDLE);
  }

  static int32_t VMAPI_CALL GetVersionInfo(DEVICE_HANDLE* h, VERSION_INFO* record) {
    Handle* handle = Live(h);
    Reader reader;
    if (handle == nullptr || !Step(handle) || !Find(handle, reader, nullptr)) return 0;
    if (record != nullptr) {
      record->productType = handle->stored >= 0 ? kStoredType : kReaderType;
      record->firmwareMajor = 2;
    }
    return 1;
  }

  static int32_t VMAPI_CALL GetAboutInfo(DEVICE_HANDLE* h, ABOUT_INFO* record, uint32_t) {
    Handle* handle = Live(h);
    Reader reader;
    StoredLogger stored;
    if (handle == nullptr || !Step(handle) || !Find(handle, reader, &stored)) return 0;
    const bool held = handle->stored >= 0;
    record->productType = held ? kStoredType : kReaderType;
    Copy(record->serial, sizeof record->serial, held ? stored.serial : reader.serial);
    return 1;
  }

  static int32_t VMAPI_CALL GetInfo(DEVICE_HANDLE* h, GENERAL_INFO* general, LOGGING_INFO* logging,
                                    READINGS_INFO* readings, uint32_t channelCount, CHANNEL_RECORD* channels,
                                    DISPLAY_INFO*, EXTENDED_INFO*, uint32_t) {
    Handle* handle = Live(h);
    Reader reader;
    StoredLogger stored;
    if (handle == nullptr || !Step(handle) || !Find(handle, reader, &stored)) return 0;
    const bool held = handle->stored >= 0;
    if (general != nullptr) {
      general->productType = held ? kStoredType : kReaderType;
      general->channelCount = held ? 2 : 0;
      general->flags = 1;  // battery good
      Copy(general->serial, sizeof general->serial, held ? stored.serial : reader.serial);
      Copy(general->description, sizeof general->description, held ? stored.description : reader.description);
      Copy(general->modelCode, sizeof general->modelCode, held ? "S-13" : "Q-5");
      general->limit = held ? 0 : static_cast<uint32_t>(reader.stored.size());
    }
    if (logging != nullptr) {
      logging->interval = 600;
      logging->readingLimit = logging->limitCapacity = 4000;
      logging->memoryCapacity = 4000;
    }
    if (readings != nullptr) {
      readings->readingCount = held ? static_cast<uint32_t>(stored.celsius.size()) : 0;
      readings->channelMask = held ? 3 : 0;
      readings->enabledChannels = held ? 2 : 0;
      readings->interval = 600;
      readings->firstReadingTime = SYSTEMTIME{2024, 3, 0, 4, 8, 0, 0, 0};
    }
    if (channels != nullptr && held && channelCount >= 2) {
      const uint16_t kinds[2] = {0x08, 0x02};  // temperature, humidity
      for (int i = 0; i < 2; ++i) {
        auto* record = reinterpret_cast<CHANNEL_RECORD*>(reinterpret_cast<uint8_t*>(channels) + i * CHANNEL_RECORD_SIZE);
        record->kindsSupported = kinds[i];
        record->kindSelected = kinds[i];
        record->flags = CHANNEL_FLAG_ENABLED;
      }
    }
    return 1;
  }

  static int32_t VMAPI_CALL SetInfo(DEVICE_HANDLE* h, GENERAL_INFO* general, LOGGING_INFO* logging, READINGS_INFO*,
                                    uint32_t, CHANNEL_RECORD*, DISPLAY_INFO*, EXTENDED_INFO*, uint32_t) {
    Handle* handle = Live(h);
    Reader reader;
    if (handle == nullptr || !Step(handle) || !Find(handle, reader, nullptr)) return 0;
    std::lock_guard<std::mutex> lock(Self().mutex_);
    Reader& target = Self().readers_[handle->port];
    ++target.writes;
    if (general != nullptr && (general->flags & 0x2000) != 0 && general->limit == 0) {
      ++target.blockDeletes;
      target.stored.clear();
    }
    (void)logging;
    return 1;
  }

  static int32_t VMAPI_CALL GetDataGroup(DEVICE_HANDLE* h, DEVICE_HANDLE** out, uint32_t group, intptr_t, intptr_t) {
    Handle* handle = Live(h);
    Reader reader;
    if (handle == nullptr || !Step(handle) || !Find(handle, reader, nullptr)) return 0;
    if (group >= reader.stored.size()) {
      handle->lastError = static_cast<int32_t>(VMAPI_ERR_UNSUPPORTED);
      return 0;
    }
    if (!reader.stored[group].opens) {
      handle->lastError = static_cast<int32_t>(VMAPI_ERR_DATA_BLOCK_CORRUPT);
      return 0;
    }
    auto* child = new Handle;
    child->port = handle->port;
    child->stored = static_cast<int>(group);
    child->reader = handle;
    std::lock_guard<std::mutex> lock(Self().mutex_);
    Self().handles_.insert(child);
    *out = reinterpret_cast<DEVICE_HANDLE*>(child);
    return 1;
  }

  static int32_t VMAPI_CALL GetReadingsEx(DEVICE_HANDLE* h, uint32_t, void* request, uint32_t channel, uint32_t first,
                                          uint32_t last, uint32_t) {
    Handle* handle = Live(h);
    Reader reader;
    StoredLogger stored;
    if (handle == nullptr || !Step(handle) || !Find(handle, reader, &stored)) return 0;
    if (handle->stored < 0 || channel > 1) {
      handle->lastError = static_cast<int32_t>(VMAPI_ERR_PARAMETER);
      return 0;
    }
    auto* data = static_cast<READINGS_REQUEST_KIND2*>(request);
    const std::vector<double>& values = channel == 0 ? stored.celsius : stored.humidity;
    const uint32_t end = std::min<uint32_t>(last, static_cast<uint32_t>(values.size()));
    auto* entries = static_cast<READING_ENTRY*>(data->entries);
    data->count = 0;
    for (uint32_t i = first; i < end; ++i) {
      entries[data->count] = READING_ENTRY{};
      entries[data->count].value = values[i];
      ++data->count;
    }
    data->unit = 1;
    return 1;
  }

  static inline FakeReaderLibrary* instance_ = nullptr;
  std::atomic<int> delayMs_{0};
  std::mutex mutex_;
  std::set<Handle*> handles_;
  std::map<uint32_t, Reader> readers_;
  VMAPI_TABLE table_{};
};

}  // namespace fakelib
