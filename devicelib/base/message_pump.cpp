#include "devicelib/base/message_pump.h"

#include <mutex>
#include <thread>

namespace {

// The hook and the thread that registered it: a host's message pump belongs to its GUI
// thread, and the library's waits on worker threads must not run it there.
struct PumpHook {
  std::mutex mutex;
  VMAPI_MESSAGE_PUMP pump = nullptr;
  std::thread::id thread;
};

PumpHook& Hook() {
  static PumpHook hook;
  return hook;
}

}  // namespace

void SetMessagePumpHook(VMAPI_MESSAGE_PUMP pump) {
  PumpHook& hook = Hook();
  std::lock_guard<std::mutex> lock(hook.mutex);
  hook.pump = pump;
  hook.thread = std::this_thread::get_id();
}

void PumpMessages() {
  std::this_thread::yield();
  VMAPI_MESSAGE_PUMP pump = nullptr;
  {
    PumpHook& hook = Hook();
    std::lock_guard<std::mutex> lock(hook.mutex);
    if (hook.thread == std::this_thread::get_id()) pump = hook.pump;
  }
  if (pump != nullptr) pump();
}
