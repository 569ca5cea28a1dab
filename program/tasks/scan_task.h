// The live readings of one logger on a worker thread: at each interval the task checks
// that the logger on the port is still the one found, reads its current readings and
// hands a copy of them to the observer. While another logger answers, the observer is
// asked (on the GUI thread, the task waiting) whether to look again.
//
// The interval and the refresh request are changed by the observer while the task
// waits, so they are atomics. The wait is measured on a monotonic clock and cut into
// steps of half a second, so that abandonment, a new interval or a refresh is seen
// within one step and a clock set back never lengthens it; tests inject the clock and
// the sleep.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

#include "devicelib/include/vmapi_records.h"
#include "program/tasks/device_task.h"

class CScanTask : public CDeviceTask {
 public:
  static constexpr int kEntries = 16;
  // The longest sleep of a wait, in milliseconds.
  static constexpr uint32_t kStep = 500;
  // The task's code when the user gave up waiting for the logger found.
  static constexpr int32_t kOtherLogger = static_cast<int32_t>(VMAPI_ERR_DIFFERENT_DEVICE);

  // One reading of every channel: the entries and the mask of the channels read.
  struct Readings {
    std::array<CURRENT_READING, kEntries> entries{};
    uint32_t mask = 0;
  };

  explicit CScanTask(QObject* observer);

  // Milliseconds between the starts of two readings (0xFFFFFFFF: practically never).
  std::atomic<uint32_t> m_interval{1000};
  // Ends the current wait; cleared when a new reading starts.
  std::atomic<bool> m_refresh{false};
  // The display temperature scale the readings are asked in (1 C, 2 F, 8 K).
  uint16_t m_scale = 1;

  // A new reading (GUI thread, observer waiting); the values are the task's copy.
  std::function<void(const Readings&)> m_onReadings;
  // Another logger answers (GUI thread, observer waiting, the task waits for the
  // answer): true looks again, false gives up.
  std::function<bool()> m_onOtherLogger;

  // A monotonic clock in milliseconds and a sleep (worker thread); tests replace them
  // before Start.
  std::function<int64_t()> m_now;
  std::function<void(uint32_t)> m_sleep;

 protected:
  void Run() override;

 private:
  // Whether the logger found answers; asks the observer while another one does.
  bool SameLogger(CLogger& logger);
  bool AskOtherLogger();
  void Wait(int64_t start);
};
