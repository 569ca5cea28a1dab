#include "program/tasks/scan_task.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "program/document/logger.h"
#include "program/framework/gui_thread.h"

CScanTask::CScanTask(QObject* observer)
    : CDeviceTask(observer),
      m_now([] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
      }),
      m_sleep([](uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }) {}

void CScanTask::Run() {
  CLogger* logger = Device();
  if (logger == nullptr) {
    FinishWith(kCodeNothingDone);
    return;
  }
  if (!LeaseDevice(*logger)) {
    Finish();
    return;
  }
  logger->InitCallback(&WizardProgressCallback, CallbackData());
  Readings readings;
  while (Code() == 0) {
    const int64_t start = m_now();
    m_refresh.store(false);
    if (!SameLogger(*logger)) break;
    for (CURRENT_READING& entry : readings.entries) {
      entry = CURRENT_READING{};
      entry.size = sizeof(CURRENT_READING);
      entry.unit = m_scale;
    }
    readings.mask = 0xFFFFFFFF;
    if (logger->GetCurrentReadings(readings.entries.data(), &readings.mask) == 0) {
      SetCodeIfClear(ThreadFailureCode(*this, logger->GetLastError()));
      break;
    }
    // The observer gets its own copy: the next reading rewrites this one. A notice keeps
    // no task alive: one that finds its task gone has nobody to tell.
    std::weak_ptr<CWizPage_ThreadData> weak = weak_from_this();
    fw::PostToGuiThread(
        [weak, copy = readings] {
          std::shared_ptr<CWizPage_ThreadData> self = weak.lock();
          if (self == nullptr) return;
          auto& task = static_cast<CScanTask&>(*self);
          if (task.Observed() && task.m_onReadings) task.m_onReadings(copy);
        },
        fw::GuiWork::kNotice);
    Wait(start);
  }
  // The callback's user data is this task: it goes before the task can.
  logger->InitCallback(nullptr, 0);
  Finish();
}

bool CScanTask::SameLogger(CLogger& logger) {
  for (;;) {
    if (logger.VerifySameDevice() != 0) return true;
    if (logger.RecordedError() != static_cast<uint32_t>(VMAPI_ERR_DIFFERENT_DEVICE)) {
      SetCodeIfClear(ThreadFailureCode(*this, static_cast<int32_t>(logger.RecordedError())));
      return false;
    }
    if (Code() != 0) return false;
    if (!AskOtherLogger()) {
      SetCodeIfClear(kOtherLogger);
      return false;
    }
  }
}

bool CScanTask::AskOtherLogger() {
  struct Answer {
    std::mutex mutex;
    std::condition_variable given;
    bool done = false;
    bool again = false;
  };
  auto answer = std::make_shared<Answer>();
  // A question for the user: a notice, which keeps no task alive (this thread does, while
  // it waits for the answer).
  std::weak_ptr<CWizPage_ThreadData> weak = weak_from_this();
  const bool posted = fw::PostToGuiThread(
      [weak, answer] {
        std::shared_ptr<CWizPage_ThreadData> self = weak.lock();
        auto* task = static_cast<CScanTask*>(self.get());
        const bool again = task != nullptr && task->Observed() && task->m_onOtherLogger && task->m_onOtherLogger();
        std::lock_guard<std::mutex> lock(answer->mutex);
        answer->again = again;
        answer->done = true;
        answer->given.notify_all();
      },
      fw::GuiWork::kNotice);
  if (!posted) return false;
  std::unique_lock<std::mutex> lock(answer->mutex);
  // An observer that gives up, or an event loop that ends, leaves the question
  // unanswered: the task looks at its record again now and then.
  while (!answer->given.wait_for(lock, std::chrono::milliseconds(kStep), [&] { return answer->done; })) {
    if (IsAbandoned()) return false;
  }
  return answer->again && Code() == 0;
}

void CScanTask::Wait(int64_t start) {
  // What has passed is never less than what was slept: a clock that goes back cannot
  // lengthen the wait.
  int64_t elapsed = std::max<int64_t>(0, m_now() - start);
  while (m_interval.load() - elapsed >= static_cast<int64_t>(kStep)) {
    if (Code() != 0) return;
    m_sleep(kStep);
    elapsed = std::max(elapsed + static_cast<int64_t>(kStep), m_now() - start);
    if (Code() != 0 || m_refresh.load()) return;
  }
  const int64_t rest = static_cast<int64_t>(m_interval.load()) - elapsed;
  if (rest > 0 && rest < static_cast<int64_t>(kStep)) m_sleep(static_cast<uint32_t>(rest));
}
