// What went over the line of a simulated device, with monotonic times in milliseconds.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace simdev {

enum class Direction {
  ToDevice,    // a complete request frame
  FromDevice,  // the bytes of a reply as they were sent (faults included)
  Discarded,   // bytes the device skipped while looking for a frame
};

struct LoggedFrame {
  Direction direction = Direction::ToDevice;
  int64_t startMs = 0;  // first byte received / sent
  int64_t endMs = 0;    // frame complete / last byte sent
  std::vector<uint8_t> bytes;
  // ToDevice: the line rate the port was set to when the frame's first byte arrived;
  // FromDevice: the rate the device sent at, when it says (0: not known).
  uint32_t lineRate = 0;
};

// Milliseconds of CLOCK_MONOTONIC.
int64_t MonotonicNowMs();

// Safe to use from the device thread and the test at once.
class FrameLog {
 public:
  void Add(LoggedFrame frame);
  std::vector<LoggedFrame> Frames() const;
  std::vector<LoggedFrame> Frames(Direction direction) const;
  size_t Size() const;
  void Clear();
  // Waits until the log holds at least `count` frames of that direction; false on timeout.
  bool WaitFor(Direction direction, size_t count, int timeoutMs) const;

 private:
  size_t CountLocked(Direction direction) const;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<LoggedFrame> frames_;
};

}  // namespace simdev
