// Exports that set up or change the connection of a handle.
#include <new>
#include <vector>

#include "devicelib/base/connection.h"
#include "devicelib/device/device_handle.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/base/export_guard.h"
#include "devicelib/device/handle_checks.h"
#include "devicelib/base/message_pump.h"
#include "vmapi.h"

namespace {

// The handle's connection, made when missing; null (with the thread's last-error
// value set) when memory runs out.
CConnection* EnsureConnection(DEVICE_HANDLE* handle) {
  // An existing connection is returned as it is, so its callback, identify order and passwords
  // survive repeated calls.
  if (handle->connection == nullptr && !CreateConnection(handle)) {
    SetThreadLastError(VMAPI_ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  return handle->connection;
}

}  // namespace

// Works before a port has been chosen: the callback is then kept in a new connection, from which
// Velmora_InitSerialConnection later takes it over.
int32_t VMAPI_CALL Velmora_InitCallback(DEVICE_HANDLE* handle, VMAPI_PROGRESS_CALLBACK callback,
                                        intptr_t userData) {
  return GuardExport<int32_t>(0, [&] {
    CApiCall call(handle);
    if (CheckHandle(handle) == nullptr) return 0;
    CConnection* connection = EnsureConnection(handle);
    if (connection == nullptr) return 0;
    connection->SetCallback(callback, userData);
    return 1;
  });
}

// The callback and user data passed in count only while the handle has no connection; otherwise
// those of the existing connection replace them, even when its callback is null.
int32_t VMAPI_CALL Velmora_InitSerialConnection(DEVICE_HANDLE* handle, uint32_t port,
                                                VMAPI_PROGRESS_CALLBACK callback,
                                                intptr_t userData) {
  return GuardExport<int32_t>(0, [&] {
    CApiCall call(handle);
    if (CheckHandle(handle) == nullptr) return 0;
    if ((handle->flags & DEVICE_HANDLE_FLAG_TEMPLATE) != 0) {
      SetThreadLastError(VMAPI_ERR_TEMPLATE_CONNECTION);
      return 0;
    }
    // The device belongs to the connection about to be replaced, so it goes first, and the product
    // type returns to 0 because the next device has still to be identified.
    DropDevice(handle);
    handle->productType = 0;

    // An earlier connection's callback and identify order outlive it; its passwords
    // and errors do not.
    std::vector<uint32_t> order;
    if (CConnection* old = handle->connection) {
      callback = old->Callback();
      userData = old->UserData();
      // The list is taken before CreateConnection puts a new connection in place of the old one. A
      // swap needs no memory, so it cannot fail halfway.
      order.swap(old->Descriptor().order);
    }
    if (!CreateConnection(handle)) return 0;

    // The descriptor is fetched anew from the handle, since the one read above went with the old
    // connection.
    CONNECTION_DESCRIPTOR& descriptor = handle->connection->Descriptor();
    descriptor.order.swap(order);
    descriptor.kind = kConnectionSerial;
    // Only the low 16 bits name the port: 0x1003D becomes 0x3D, port 61.
    descriptor.port = port & 0xFFFF;
    descriptor.mode = kConnectionModeSerial;
    descriptor.portText.clear();
    handle->connection->SetCallback(callback, userData);
    // The port is not opened here: the identify loop opens it for each product type
    // it tries, when the first device function runs.
    return descriptor.IsUsable() ? 1 : 0;
  });
}

// The connection object stays with the handle, along with its identify order, which a later
// Velmora_InitSerialConnection picks up.
int32_t VMAPI_CALL Velmora_CloseConnection(DEVICE_HANDLE* handle) {
  return GuardExport<int32_t>(0, [&] {
    CApiCall call(handle);
    if (CheckHandle(handle) == nullptr) return 0;
    if ((handle->flags & DEVICE_HANDLE_FLAG_TEMPLATE) != 0) {
      SetThreadLastError(VMAPI_ERR_TEMPLATE_CONNECTION);
      return 0;
    }
    CConnection* connection = handle->connection;
    if (connection == nullptr) return 0;
    connection->SetCallback(nullptr, 0);
    connection->Descriptor().kind = kConnectionDetached;
    return 1;
  });
}

int32_t VMAPI_CALL Velmora_SetIdentifyOrder(DEVICE_HANDLE* handle, const uint32_t* list,
                                            uint32_t count) {
  return GuardExport<int32_t>(0, [&] {
    CApiCall call(handle);
    if (CheckHandle(handle) == nullptr) return 0;
    CConnection* connection = EnsureConnection(handle);
    if (connection == nullptr) return 0;
    std::vector<uint32_t>& order = connection->Descriptor().order;
    // Up to 65,535 entries are accepted. This test stands before the clear, so a refused call
    // leaves the former order in force.
    if (count > 0xFFFF) {
      RecordHandleError(handle, VMAPI_ERR_PARAMETER);
      return 0;
    }
    order.clear();
    if (list == nullptr || count == 0) return 1;
    try {
      // The entries are copied, so the caller may release the list after the call.
      order.assign(list, list + count);
    } catch (const std::bad_alloc&) {
      // Without memory for the copy the order stays empty: all product types are tried.
      order.clear();
    }
    return 1;
  });
}

// Acts on the connection's own password list, so no identified device is needed. A missing
// connection is an error here and is not made on the spot.
int32_t VMAPI_CALL Velmora_SetPasswordState(DEVICE_HANDLE* handle, uint16_t levels,
                                            int32_t state) {
  return GuardExport<int32_t>(0, [&] {
    CApiCall call(handle);
    if (CheckHandle(handle) == nullptr) return 0;
    CConnection* connection = handle->connection;
    if (IsBadConnection(connection)) {
      SetThreadLastError(VMAPI_ERR_PARAMETER);
      return 0;
    }
    if (state != 0) {
      connection->Passwords().Add(levels, "", 0);
      return 1;
    }
    // Removing reports what the list answers, whereas adding above reports 1 in each case.
    return connection->Passwords().Remove(levels, "", 0);
  });
}

void VMAPI_CALL Velmora_SetMessagePump(VMAPI_MESSAGE_PUMP pump) { SetMessagePumpHook(pump); }
