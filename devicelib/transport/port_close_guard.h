// Keeps a COM port from being opened again right after it was closed: some adapters and
// drivers are not ready for a new open at once. One list of recently closed ports for
// the whole process, shared by every thread and guarded by a mutex.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "devicelib/base/lib_object.h"
#include "devicelib/base/tick_timer.h"

// The pause between closing a port and opening it again.
inline constexpr uint32_t kPortReopenPauseMs = 10;

class CPortCloseGuard : public CLibObject {
 public:
  // The process's guard.
  static CPortCloseGuard& Instance();

  // The milliseconds still to wait before port `port` may open, given a pause of `ms`
  // after its last close; 0 when it was never closed. A port seen for the first time
  // is listed from now on (with no close time yet).
  uint32_t PauseBeforeOpen(uint32_t port, uint32_t ms);
  // PauseBeforeOpen, then that wait, outside the lock so other ports are not held up.
  void WaitBeforeOpen(uint32_t port, uint32_t ms);
  // Notes that the port was closed now. A port that was never opened is not listed.
  void MarkClosed(uint32_t port);

 private:
  struct Entry {
    uint32_t port;
    CTickTimer closeTimer;  // stopped until the port is first closed
  };

  std::mutex mutex_;
  std::vector<Entry> entries_;
};
