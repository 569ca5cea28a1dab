// Millisecond timing for the port layer: a stopwatch on the platform's 64-bit monotonic
// clock, waits measured on it, and a sleep that says how long it really took.
//
// Times are 64-bit so that a difference stays right however long the computer has been
// running; a 32-bit tick count would wrap after 49.7 days and make a port wait for a
// pause that has long passed, or skip one that has not.
#pragma once

#include <cstdint>

class CTickTimer {
 public:
  // Remembers the current time and runs.
  void Start();
  void Stop() { running_ = false; }
  bool IsRunning() const { return running_; }

  // Milliseconds since Start: 0 while stopped. Should the clock ever stand before the
  // start (a test clock set back), the distance counts.
  uint64_t Elapsed() const;

  // Starts the timer and returns once `ms` milliseconds have passed on it. Nothing is
  // pumped meanwhile.
  void Wait(uint32_t ms);

 private:
  int64_t start_ = 0;
  bool running_ = false;
};

// The current time of the clock the timers read, in milliseconds.
int64_t TickNowMs();

// Waits `ms` milliseconds on a timer of its own.
void WaitMilliseconds(uint32_t ms);

// Sleeps about `ms` milliseconds (0: gives up the rest of the time slice) and returns the
// milliseconds that passed on the timers' clock, which may be more.
uint64_t SleepMilliseconds(uint32_t ms);
