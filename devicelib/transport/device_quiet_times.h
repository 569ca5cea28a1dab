// When the device behind a line may hear its next request: a device that is busy after a
// reply (its post-message time, a logger that restarts) is busy for whoever talks to it
// next, the port object that got the reply or another one opened on the same line by
// another handle, under whatever name (CPort::DeviceKey). One list for the whole process,
// shared by every thread and guarded by a mutex.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "devicelib/base/lib_object.h"

class CDeviceQuietTimes : public CLibObject {
 public:
  // The process's list.
  static CDeviceQuietTimes& Instance();

  // Nothing goes to the device named by key before untilMs (TickNowMs). Every port waits
  // for the time held before it sends, so a reply, and the time it sets, comes after it. A
  // hold never ends an earlier one that lasts longer: the device is busy until both end.
  void HoldUntil(const std::string& key, int64_t untilMs);
  // The time before which nothing goes to the device named by key; -1 when it may hear a
  // request now. A time that has passed is forgotten.
  int64_t QuietUntil(const std::string& key);

 private:
  struct Entry {
    std::string key;
    int64_t untilMs;
  };

  std::mutex mutex_;
  std::vector<Entry> entries_;
};
