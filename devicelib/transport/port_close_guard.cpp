/*
 * Works out how long a port must still rest from the time since its last close. The first query
 * lists a port and a close restarts its timer, so a close counts only for a port queried before.
 */
#include "devicelib/transport/port_close_guard.h"

CPortCloseGuard& CPortCloseGuard::Instance() {
  static CPortCloseGuard guard;
  return guard;
}

uint32_t CPortCloseGuard::PauseBeforeOpen(uint32_t port, uint32_t ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (Entry& entry : entries_) {
    if (entry.port != port) continue;
    // Closed 4 ms ago with a pause of 10 leaves 6.
    const uint64_t since = entry.closeTimer.Elapsed();
    // A port opened before but not closed since counts as closed just now.
    return since < ms ? static_cast<uint32_t>(ms - since) : 0;
  }
  entries_.push_back(Entry{port, CTickTimer{}});
  return 0;
}

void CPortCloseGuard::WaitBeforeOpen(uint32_t port, uint32_t ms) {
  const uint32_t pause = PauseBeforeOpen(port, ms);
  if (pause != 0) WaitMilliseconds(pause);
}

void CPortCloseGuard::MarkClosed(uint32_t port) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (Entry& entry : entries_) {
    if (entry.port == port) {
      entry.closeTimer.Start();
      return;
    }
  }
}
