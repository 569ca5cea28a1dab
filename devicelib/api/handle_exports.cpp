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

int32_t VMAPI_CALL Velmora_GetLastError(DEVICE_HANDLE* handle) {
  return GuardExport<int32_t>(VMAPI_ERR_INVALID_HANDLE, [&] {
    if (CheckHandle(handle) != nullptr && handle->connection != nullptr) {
      return handle->connection->Error().Code();
    }
    int32_t code = GetThreadLastError();
    return code != 0 ? code : VMAPI_ERR_INVALID_HANDLE;
  });
}

uint32_t VMAPI_CALL Velmora_GetLastErrorEx(DEVICE_HANDLE* handle) {
  return GuardExport<uint32_t>(0, [&]() -> uint32_t {
    if (CheckHandle(handle) == nullptr || handle->connection == nullptr) return 0;
    return handle->connection->Error().Extended();
  });
}

void VMAPI_CALL Velmora_GetLastErrorContext(DEVICE_HANDLE* handle, char* buffer, uint32_t size) {
  GuardExport([&] {
    if (size == 0 || buffer == nullptr) return;
    if (CheckHandle(handle) != nullptr && handle->connection != nullptr) {
      CopyContextText(buffer, size, handle->connection->Error().Context());
    } else {
      CopyGlobalErrorContext(buffer, size);
    }
  });
}
