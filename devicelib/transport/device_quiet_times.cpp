/*
 * Keeps one end time per device key: HoldUntil adds or extends it, and QuietUntil drops expired
 * entries before it looks, so both change the list and need the mutex.
 */
#include "devicelib/transport/device_quiet_times.h"

#include <algorithm>

#include "devicelib/base/tick_timer.h"

CDeviceQuietTimes& CDeviceQuietTimes::Instance() {
  static CDeviceQuietTimes list;
  return list;
}

void CDeviceQuietTimes::HoldUntil(const std::string& key, int64_t untilMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (Entry& entry : entries_) {
    if (entry.key != key) continue;
    // A hold until 500 followed by one until 300 stays at 500.
    entry.untilMs = std::max(entry.untilMs, untilMs);
    return;
  }
  entries_.push_back(Entry{key, untilMs});
}

int64_t CDeviceQuietTimes::QuietUntil(const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  const int64_t now = TickNowMs();
  // The list holds only the devices that are busy now.
  std::erase_if(entries_, [now](const Entry& entry) { return entry.untilMs <= now; });
  for (const Entry& entry : entries_) {
    if (entry.key == key) return entry.untilMs;
  }
  return -1;
}
