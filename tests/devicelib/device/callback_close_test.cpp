// A progress callback may close the handle it is called for (or reset it, or give it
// a new connection) while the operation that called it still runs. The operation must
// end without touching freed memory, the closed handle must fail every check at once,
// and everything must be freed when the outermost call returns. Run under
// AddressSanitizer, which reports any use after free and any leak.
#include <gtest/gtest.h>

#include <functional>

#include "devicelib/base/connection.h"
#include "devicelib/device/device_handle.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/device/handle_checks.h"
#include "tests/devicelib/support/fake_device.h"
#include "vmapi.h"

namespace {

// What the callback does to its own handle, and what the interrupted check reports.
struct Case {
  const char* name;
  std::function<void(DEVICE_HANDLE*)> act;
  bool handleSurvives;
  bool connectionSurvives;
};

const Case kCases[] = {
    {"close", [](DEVICE_HANDLE* h) { Velmora_CloseDevice(h); }, false, false},
    {"reset", [](DEVICE_HANDLE* h) { EXPECT_EQ(Velmora_ResetDevice(h), 1); }, true, true},
    {"new serial connection",
     [](DEVICE_HANDLE* h) { EXPECT_EQ(Velmora_InitSerialConnection(h, 2, nullptr, 0), 1); }, true,
     false},
};

// A device export as the later device functions are built: hold the call, check the
// device, then work with it.
bool DeviceExport(DEVICE_HANDLE* handle) {
  CApiCall call(handle);
  return CheckDeviceHandle(handle) != nullptr;
}

TEST(CallbackClosesHandle, DuringIdentification) {
  for (const Case& c : kCases) {
    DEVICE_HANDLE* handle = Velmora_CreateDevice();
    CallbackAction action = [&](uint32_t code, intptr_t) {
      if (code == VMAPI_NOTIFY_START) c.act(handle);
      return 0;
    };
    ASSERT_EQ(Velmora_InitSerialConnection(handle, 1, ForwardingCallback, ActionData(action)), 1);
    SetThreadLastError(0);
    EXPECT_FALSE(DeviceExport(handle)) << c.name;
    if (!c.handleSurvives) {
      EXPECT_EQ(GetThreadLastError(), VMAPI_ERR_CANCELLED) << c.name;
      EXPECT_FALSE(IsLiveDeviceHandle(handle)) << c.name;
      continue;
    }
    EXPECT_NE(GetThreadLastError(), 0) << c.name;
    Velmora_CloseDevice(handle);
  }
}

TEST(CallbackClosesHandle, DuringTheProbeOfAnIdentifiedDevice) {
  for (const Case& c : kCases) {
    DEVICE_HANDLE* handle = Velmora_CreateDevice();
    int destroyed = 0;
    CallbackAction action = [&](uint32_t code, intptr_t) {
      if (code == VMAPI_NOTIFY_STEP) c.act(handle);
      return 0;
    };
    ASSERT_EQ(Velmora_InitSerialConnection(handle, 1, ForwardingCallback, ActionData(action)), 1);
    auto* device = new FakeDevice(handle->connection, &destroyed);
    handle->device = device;

    SetThreadLastError(0);
    {
      CApiCall call(handle);
      EXPECT_EQ(CheckDeviceHandle(handle), nullptr) << c.name;
      EXPECT_EQ(GetThreadLastError(), VMAPI_ERR_CANCELLED) << c.name;
      // Still inside the call: the device that was running is not freed yet.
      EXPECT_EQ(destroyed, 0) << c.name;
      EXPECT_EQ(IsLiveDeviceHandle(handle), c.handleSurvives) << c.name;
      if (!c.connectionSurvives) {
        // Its old connection told it to stop, and only reports errors to the thread.
        EXPECT_EQ(device->reads, 2) << c.name;
        EXPECT_TRUE(IsBadConnection(device->Connection())) << c.name;
        SetError(device->Connection(), VMAPI_ERR_NO_RESPONSE, 0, nullptr);
        EXPECT_EQ(GetThreadLastError(), VMAPI_ERR_NO_RESPONSE) << c.name;
      } else {
        EXPECT_FALSE(IsBadConnection(device->Connection())) << c.name;
      }
    }
    // The outermost call has returned: the dropped objects are gone.
    EXPECT_EQ(destroyed, 1) << c.name;
    EXPECT_EQ(IsLiveDeviceHandle(handle), c.handleSurvives) << c.name;
    if (c.handleSurvives) {
      EXPECT_EQ(handle->device, nullptr) << c.name;
      Velmora_CloseDevice(handle);
    }
  }
}

TEST(CallbackClosesHandle, ClosedHandleFailsEveryCheckInsideTheCallback) {
  DEVICE_HANDLE* handle = Velmora_CreateDevice();
  bool checked = false;
  CallbackAction action = [&](uint32_t code, intptr_t) {
    if (code != VMAPI_NOTIFY_STEP) return 0;
    Velmora_CloseDevice(handle);
    // Nested calls on the closed handle: refused at once.
    EXPECT_TRUE(IsInvalidHandle(handle));
    EXPECT_EQ(Velmora_GetLastError(handle), VMAPI_ERR_INVALID_HANDLE);
    EXPECT_EQ(Velmora_InitCallback(handle, nullptr, 0), 0);
    EXPECT_EQ(Velmora_ResetDevice(handle), 0);
    EXPECT_EQ(CheckDeviceHandle(handle), nullptr);
    Velmora_CloseDevice(handle);  // a second close is ignored
    checked = true;
    return 0;
  };
  ASSERT_EQ(Velmora_InitSerialConnection(handle, 1, ForwardingCallback, ActionData(action)), 1);
  handle->device = new FakeDevice(handle->connection);
  EXPECT_FALSE(DeviceExport(handle));
  EXPECT_TRUE(checked);
  EXPECT_FALSE(IsLiveDeviceHandle(handle));
}

TEST(CallbackClosesHandle, WhileTheExportWorksAfterASuccessfulCheck) {
  DEVICE_HANDLE* handle = Velmora_CreateDevice();
  bool closeNow = false;
  CallbackAction action = [&](uint32_t code, intptr_t) {
    if (code == VMAPI_NOTIFY_STEP && closeNow) Velmora_CloseDevice(handle);
    return 0;
  };
  ASSERT_EQ(Velmora_InitSerialConnection(handle, 1, ForwardingCallback, ActionData(action)), 1);
  auto* device = new FakeDevice(handle->connection);
  handle->device = device;
  {
    CApiCall call(handle);
    ASSERT_EQ(CheckDeviceHandle(handle), handle);
    // The export's own work reports progress; the callback closes the handle there.
    closeNow = true;
    CConnection* connection = device->Connection();
    EXPECT_EQ(connection->Notify(VMAPI_NOTIFY_STEP, 1), 1);  // stop: nothing left to work for
    // The export may still read its handle record and its objects.
    EXPECT_TRUE(IsInvalidHandle(handle));
    EXPECT_EQ(handle->device, nullptr);
    EXPECT_EQ(device->Connection(), connection);
    EXPECT_EQ(connection->Notify(VMAPI_NOTIFY_STEP, 1), 1);
  }
  EXPECT_FALSE(IsLiveDeviceHandle(handle));
}

TEST(CallbackClosesHandle, CloseOutsideAnyCallIsImmediate) {
  DEVICE_HANDLE* handle = Velmora_CreateDevice();
  ASSERT_EQ(Velmora_InitSerialConnection(handle, 1, nullptr, 0), 1);
  int destroyed = 0;
  handle->device = new FakeDevice(handle->connection, &destroyed);
  handle->itemBlockLength = 8;
  handle->itemBlock = static_cast<uint8_t*>(std::malloc(8));
  handle->itemTime = static_cast<SYSTEMTIME*>(std::calloc(1, sizeof(SYSTEMTIME)));
  Velmora_CloseDevice(handle);
  EXPECT_EQ(destroyed, 1);
  EXPECT_FALSE(IsLiveDeviceHandle(handle));
}

}  // namespace
