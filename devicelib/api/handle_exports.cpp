// Exports of handle lifetime and error reporting.
#include "devicelib/base/connection.h"
#include "devicelib/device/device_handle.h"
#include "devicelib/base/error_record.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/base/export_guard.h"
#include "devicelib/device/handle_checks.h"
#include "vmapi.h"

DEVICE_HANDLE* VMAPI_CALL Velmora_CreateDeviceEx(intptr_t owner) {
  return GuardExport<DEVICE_HANDLE*>(nullptr, [&] { return CreateDeviceHandle(owner); });
}

DEVICE_HANDLE* VMAPI_CALL Velmora_CreateDevice(void) { return Velmora_CreateDeviceEx(0); }

void VMAPI_CALL Velmora_CloseDevice(DEVICE_HANDLE* handle) {
  GuardExport([&] {
    // The pin keeps the handle's memory while it is checked, even when another thread
    // closes it at the same moment.
    CApiCall pin(handle, CApiCall::Kind::kPin);
    if (CheckHandle(handle) == nullptr) return;
    CloseDeviceHandle(handle);
  });
}

int32_t VMAPI_CALL Velmora_ResetDevice(DEVICE_HANDLE* handle) {
  return GuardExport<int32_t>(0, [&] {
    CApiCall call(handle);
    if (CheckHandle(handle) == nullptr) return 0;
    handle->productType = 0;
    DropDevice(handle);
    return 1;
  });
}

// The error read-backs only pin the handle: they answer at once, even while a long call
// of another thread runs on it, and never read a connection that is being freed.

int32_t VMAPI_CALL Velmora_GetLastError(DEVICE_HANDLE* handle) {
  return GuardExport<int32_t>(VMAPI_ERR_INVALID_HANDLE, [&] {
    CApiCall pin(handle, CApiCall::Kind::kPin);
    if (CheckHandle(handle) != nullptr) {
      if (CConnection* connection = ConnectionOf(handle)) return connection->Error().ReadCode();
    }
    int32_t code = GetThreadLastError();
    return code != 0 ? code : VMAPI_ERR_INVALID_HANDLE;
  });
}

uint32_t VMAPI_CALL Velmora_GetLastErrorEx(DEVICE_HANDLE* handle) {
  return GuardExport<uint32_t>(0, [&]() -> uint32_t {
    CApiCall pin(handle, CApiCall::Kind::kPin);
    if (CheckHandle(handle) == nullptr) return 0;
    CConnection* connection = ConnectionOf(handle);
    return connection != nullptr ? connection->Error().ReadExtended() : 0;
  });
}

void VMAPI_CALL Velmora_GetLastErrorContext(DEVICE_HANDLE* handle, char* buffer, uint32_t size) {
  GuardExport([&] {
    if (size == 0 || buffer == nullptr) return;
    CApiCall pin(handle, CApiCall::Kind::kPin);
    CConnection* connection = CheckHandle(handle) != nullptr ? ConnectionOf(handle) : nullptr;
    if (connection != nullptr) {
      connection->Error().ReadContext(buffer, size);
    } else {
      CopyGlobalErrorContext(buffer, size);
    }
  });
}
