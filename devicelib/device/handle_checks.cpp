#include "devicelib/device/handle_checks.h"

#include "devicelib/base/connection.h"
#include "devicelib/device/device.h"
#include "devicelib/device/device_handle.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/device/identify_loop.h"

bool IsInvalidHandle(const DEVICE_HANDLE* handle) {
  // The registry lookup comes first: the fields of a pointer that is not a live
  // handle must not be read.
  if (!IsLiveDeviceHandle(handle)) return true;
  return handle->size != DEVICE_HANDLE_SIZE64 || handle->version != DEVICE_HANDLE_VERSION ||
         (handle->flags & ~DEVICE_HANDLE_FLAGS_ALLOWED) != 0;
}

DEVICE_HANDLE* CheckHandle(DEVICE_HANDLE* handle) {
  if (IsInvalidHandle(handle)) {
    SetThreadLastError(VMAPI_ERR_INVALID_HANDLE);
    return nullptr;
  }
  return handle;
}

namespace {

// Runs the identify loop for a device connection without a device. False with the
// reason in the thread's last-error value.
bool Identify(DEVICE_HANDLE* handle, CConnection* connection) {
  handle->flags &= static_cast<uint16_t>(~DEVICE_HANDLE_FLAG_FROM_FILE);
  DropDevice(handle);
  CDevice* device = IdentifyDevice(connection);
  handle->device = device;
  if (IsInvalidHandle(handle)) {
    // A progress callback closed the handle; the found device went into the handle
    // and is freed with it.
    SetThreadLastError(VMAPI_ERR_CANCELLED);
    return false;
  }
  if (device == nullptr) {
    // The loop may end without a code (no search pass ran); a failure must still
    // tell the caller something, on the thread and on the connection.
    CConnection* current = ConnectionOf(handle);
    int32_t code = IsBadConnection(current) ? 0 : current->Error().Code();
    if (code == 0) {
      code = VMAPI_ERR_NO_DEVICE;
      if (!IsBadConnection(current)) current->Error().Set(code, 0, nullptr);
    }
    SetThreadLastError(code);
    return false;
  }
  VERSION_INFO version{};
  version.size = VERSION_INFO_SIZE;
  if (device->GetVersionInfo(&version, 0) == 0 || IsInvalidHandle(handle) ||
      handle->device != device) {
    SetThreadLastError(VMAPI_ERR_CANCELLED);
    return false;
  }
  handle->productType = static_cast<uint16_t>(version.productType & 0xFFFF);
  return true;
}

}  // namespace

DEVICE_HANDLE* CheckDeviceHandle(DEVICE_HANDLE* handle, bool programming) {
  if (IsInvalidHandle(handle)) {
    SetThreadLastError(VMAPI_OS_ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Callbacks run below; keep the handle's memory for the length of the check even
  // when the export forgot to hold a call itself.
  CApiCall call(handle);
  CConnection* connection = ConnectionOf(handle);
  if (IsBadConnection(connection)) return nullptr;
  if (!connection->Descriptor().IsUsable()) {
    SetThreadLastError(VMAPI_ERR_INVALID_HANDLE);
    return nullptr;
  }
  if (!connection->Descriptor().IsDeviceConnection()) {
    // Data from a file, a template or a data group: no identification.
    if (handle->device == nullptr) return nullptr;
  } else if (handle->device == nullptr) {
    if (!Identify(handle, connection)) return nullptr;
  }
  if (IsInvalidHandle(handle)) return nullptr;
  // Every device function first makes sure the device still answers: a connected device
  // is asked on the wire (a logger unplugged or swapped since the last call must not be
  // answered for from the image); data from a file answers from its image.
  const int32_t onTheWire = connection->Descriptor().IsDeviceConnection() ? 1 : 0;
  // A line lost before this call was the last call's trouble; one lost from here on
  // is this call's, and the device must prove itself before the call goes on.
  handle->device->BeginOperation(programming);
  bool answered = handle->device->GetVersionInfo(nullptr, onTheWire) != 0;
  if (IsInvalidHandle(handle) || handle->device == nullptr) {
    // Closed or reset from a callback during the probe.
    SetThreadLastError(VMAPI_ERR_CANCELLED);
    return nullptr;
  }
  // A device that no longer answers has left its reason in the connection's record.
  return answered ? handle : nullptr;
}
