// A device object for the handle and connection tests: every version read reports one
// progress step through its connection (so a test callback can act in the middle of
// it), then keeps working on its own members and its connection, as a real device
// does after a notification.
#pragma once

#include <cstdint>
#include <functional>

#include "devicelib/base/connection.h"
#include "devicelib/device/device.h"
#include "devicelib/base/error_reporting.h"
#include "vmapi.h"

class FakeDevice : public CDevice {
 public:
  explicit FakeDevice(CConnection* connection, int* destroyed = nullptr)
      : CDevice(connection), destroyed_(destroyed) {}
  ~FakeDevice() override {
    if (destroyed_ != nullptr) ++*destroyed_;
  }

  int32_t GetVersionInfo(VERSION_INFO* record, int32_t) override {
    ++reads;
    if (connection_->Notify(VMAPI_NOTIFY_STEP, 1) != 0) {
      SetError(connection_, VMAPI_ERR_CANCELLED, 0, "cancelled");
      ++reads;  // still touching its own memory after the callback returned
      return 0;
    }
    if (!answers) {
      SetError(connection_, VMAPI_ERR_NO_RESPONSE, 0, "COM1");
      return 0;
    }
    if (record != nullptr) record->productType = 4;
    return 1;
  }

  int reads = 0;
  bool answers = true;

 private:
  int* destroyed_;
};

// A progress callback that forwards to a std::function held by the test; user data is
// the address of that function.
using CallbackAction = std::function<int32_t(uint32_t code, intptr_t value)>;

inline int32_t VMAPI_CALL ForwardingCallback(uint32_t code, intptr_t value, intptr_t userData) {
  return (*reinterpret_cast<CallbackAction*>(userData))(code, value);
}

inline intptr_t ActionData(CallbackAction& action) { return reinterpret_cast<intptr_t>(&action); }
