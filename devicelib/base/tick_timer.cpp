#include "devicelib/base/tick_timer.h"

#include <chrono>
#include <thread>

#include "platform/clock.h"

int64_t TickNowMs() { return plat::MonotonicMs(); }

void CTickTimer::Start() {
  start_ = TickNowMs();
  running_ = true;
}

uint64_t CTickTimer::Elapsed() const {
  if (!running_) return 0;
  const int64_t now = TickNowMs();
  return now >= start_ ? static_cast<uint64_t>(now - start_) : static_cast<uint64_t>(start_ - now);
}

void CTickTimer::Wait(uint32_t ms) {
  Start();
  // Sleep for what is left rather than spin: the clock the timer reads is the one the
  // sleep runs on, so this mostly takes one pass.
  for (uint64_t done = Elapsed(); done < ms; done = Elapsed()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms - done));
  }
}

void WaitMilliseconds(uint32_t ms) {
  CTickTimer timer;
  timer.Wait(ms);
}

uint64_t SleepMilliseconds(uint32_t ms) {
  CTickTimer timer;
  timer.Start();
  if (ms == 0) {
    std::this_thread::yield();
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
  return timer.Elapsed();
}
