/*
 * Keeps the line's frames in a vector under one mutex, hands out copies that later logging cannot
 * change, and lets Add wake those who wait in WaitFor.
 */
#include "tests/devices/frame_log.h"

#include <chrono>
#include <ctime>

namespace simdev {

int64_t MonotonicNowMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  // 5 s and 250,000,000 ns give 5250.
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void FrameLog::Add(LoggedFrame frame) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    frames_.push_back(std::move(frame));
  }
  // Notified after the lock is released, so a woken waiter can take the mutex at once.
  changed_.notify_all();
}

std::vector<LoggedFrame> FrameLog::Frames() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return frames_;
}

std::vector<LoggedFrame> FrameLog::Frames(Direction direction) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<LoggedFrame> out;
  for (const LoggedFrame& f : frames_) {
    if (f.direction == direction) out.push_back(f);
  }
  return out;
}

size_t FrameLog::Size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return frames_.size();
}

void FrameLog::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  frames_.clear();
}

size_t FrameLog::CountLocked(Direction direction) const {
  size_t n = 0;
  for (const LoggedFrame& f : frames_) n += f.direction == direction ? 1 : 0;
  return n;
}

bool FrameLog::WaitFor(Direction direction, size_t count, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // The count is tested before the first wait, so frames already logged satisfy it at once, and
  // again with the mutex held after each wake-up.
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return CountLocked(direction) >= count; });
}

}  // namespace simdev
