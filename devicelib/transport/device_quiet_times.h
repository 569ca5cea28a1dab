// When the device behind a line may hear its next request: a device that is busy after a
// reply (its post-message time, a logger that restarts) is busy for whoever talks to it
// next, the port object that got the reply or another one opened on the same line by
// another handle. One list for the whole process, by the line's device path, shared by
// every thread and guarded by a mutex.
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

  // Nothing goes to the device at path before untilMs (TickNowMs). Every port waits for
  // the time held before it sends, so a reply, and the time it sets, comes after it.
  void HoldUntil(const std::string& path, int64_t untilMs);
  // The time before which nothing goes to the device at path; -1 when it may hear a
  // request now. A time that has passed is forgotten.
  int64_t QuietUntil(const std::string& path);

 private:
  struct Entry {
    std::string path;
    int64_t untilMs;
  };

  std::mutex mutex_;
  std::vector<Entry> entries_;
};
