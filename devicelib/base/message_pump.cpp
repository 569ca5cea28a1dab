#include "devicelib/base/message_pump.h"

#include <atomic>
#include <thread>

namespace {

std::atomic<VMAPI_MESSAGE_PUMP> g_pump{nullptr};

}  // namespace

void SetMessagePumpHook(VMAPI_MESSAGE_PUMP pump) { g_pump.store(pump); }

void PumpMessages() {
  std::this_thread::yield();
  if (VMAPI_MESSAGE_PUMP pump = g_pump.load()) pump();
}
