// A library table of the test's own for the wizards' password exchanges. Every device
// handle it makes keeps a password ("secret" until one is set) and its protected levels;
// it confirms the handle's own password, gives it back, and records each password change
// (a handle told to fail refuses it with a code). Calls are counted.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "program/binding/library_api.h"

struct FakeLibrary {
  static constexpr int32_t kRefused = 0x20000017;

  struct Device {
    std::string password = "secret";
    uint32_t levels = 0;
    bool fails = false;       // refuses a new password
    bool unreadable = false;  // cannot give its password back
    int32_t lastError = 0;
  };
  struct Change {
    Device* device;
    std::string text;
    uint32_t levels;
    uint32_t flags;
  };

  static inline int confirmCalls = 0;
  static inline FakeLibrary* self = nullptr;

  static Device* Of(DEVICE_HANDLE* handle) { return reinterpret_cast<Device*>(handle); }
  static DEVICE_HANDLE* VMAPI_CALL Create(intptr_t) {
    return reinterpret_cast<DEVICE_HANDLE*>(&self->devices.emplace_back());
  }
  static void VMAPI_CALL Close(DEVICE_HANDLE*) {}
  static int32_t VMAPI_CALL Confirm(DEVICE_HANDLE* handle, const char* text, uint32_t length, uint32_t) {
    ++confirmCalls;
    const std::string& wanted = Of(handle)->password;
    return length == wanted.size() && std::strncmp(text, wanted.c_str(), length) == 0 ? 1 : 0;
  }
  static int32_t VMAPI_CALL Get(DEVICE_HANDLE* handle, char* buffer, uint32_t size, uint32_t) {
    const std::string& text = Of(handle)->password;
    if (Of(handle)->unreadable || buffer == nullptr || (size & 0xFFFF) <= text.size()) return 0;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return 1;
  }
  static int32_t VMAPI_CALL Set(DEVICE_HANDLE* handle, const char* text, uint32_t length, uint32_t levels,
                                uint32_t flags) {
    Device* device = Of(handle);
    self->changes.push_back({device, std::string(text, length & 0xFFFF), levels, flags});
    if (device->fails) {
      device->lastError = kRefused;
      return 0;
    }
    device->password.assign(text, length & 0xFFFF);
    device->levels = levels;
    return 1;
  }
  static int32_t VMAPI_CALL LastError(DEVICE_HANDLE* handle) { return Of(handle)->lastError; }

  FakeLibrary() {
    self = this;
    confirmCalls = 0;
    table.CreateDeviceEx = &Create;
    table.CloseDevice = &Close;
    table.ConfirmPassword = &Confirm;
    table.GetPassword = &Get;
    table.SetPassword = &Set;
    table.GetLastError = &LastError;
    g_pLibraryApi = &table;
  }
  ~FakeLibrary() {
    g_pLibraryApi = nullptr;
    self = nullptr;
  }
  FakeLibrary(const FakeLibrary&) = delete;
  FakeLibrary& operator=(const FakeLibrary&) = delete;

  VMAPI_TABLE table{};
  // Stable addresses: the handles point into it.
  std::deque<Device> devices;
  std::vector<Change> changes;
};
