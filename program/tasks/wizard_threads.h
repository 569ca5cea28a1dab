// The worker threads of the device tasks.
//
// Whoever starts a thread (its observer: a wizard page, or a test) hands it a record
// (CWizPage_ThreadData or a subclass). The record is shared between the observer and
// the thread: the thread writes the result and the device, and reports progress through
// atomics that the observer reads; it never touches a widget. When the thread ends, it
// posts its record to the GUI thread, where the observer takes it only while it still
// lists the record. An observer that goes away (or restarts its work) abandons its
// records: their code becomes kCodeAbandoned and their link to it is cut; the thread's
// progress callback then answers "stop", the library ends the current exchange, and the
// thread ends without reporting.
//
// Every worker runs under the application-wide registry (CWizardThreads), which can
// abandon and join them all before the communications library goes away. One thread at
// a time drives a device or a port: a thread takes the lease of its port and logger
// first (CDeviceLease) and waits while an earlier, abandoned thread still holds it.
#pragma once

#include <QPointer>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "devicelib/include/vmapi_errors.h"

class CLogger;
class CAppSettings;
class QObject;

// The code of a record whose observer gave it up.
inline constexpr int32_t kCodeAbandoned = static_cast<int32_t>(VMAPI_ERR_CANCELLED);
// Nothing could be done: no device object, a port of an unusable kind.
inline constexpr int32_t kCodeNothingDone = -1;

class CWizPage_ThreadData : public std::enable_shared_from_this<CWizPage_ThreadData> {
 public:
  // Record flags.
  static constexpr uint16_t kKeep = 0x0001;
  // Device flags: releasing the device does not ask it to close.
  static constexpr uint16_t kDeviceKept = 0x0001;
  // Within a part of the progress a notice takes at most 1 / kPartApproach of what is
  // left of it.
  static constexpr int32_t kPartApproach = 4;
  // The exchanges expected of a part of the progress that no type's table counts.
  static constexpr int32_t kUncountedExchanges = 16;
  // Where the parts of a task's `share` of the progress end: the last hundredth is the
  // end of the task, so that the share is whole only once every exchange was answered.
  static constexpr int32_t PartsEnd(int32_t share) { return share / 100 * 99; }

  // `observer` receives the finished record (m_onDone) while it lists it.
  explicit CWizPage_ThreadData(QObject* observer);
  virtual ~CWizPage_ThreadData();
  CWizPage_ThreadData(const CWizPage_ThreadData&) = delete;
  CWizPage_ThreadData& operator=(const CWizPage_ThreadData&) = delete;

  // Starts `entry` on a worker of the registry; false when no thread could start.
  bool Start(void (*entry)(const std::shared_ptr<CWizPage_ThreadData>&));
  bool Started() const { return started_; }

  // Takes a reference to `device`, lets go of the old one; `closeOnRelease` decides
  // whether the record's release asks the device to close once unused. A new device
  // whose electronics overheated has its warning shown (on the GUI thread, once the
  // caller is back in the event loop, so that no caller waits on the user).
  void SetDevice(CLogger* device, bool closeOnRelease);
  CLogger* Device() const { return device_; }

  // The observer's side: cut the link and mark the record abandoned (GUI thread).
  void Abandon();
  bool IsAbandoned() const { return code_.load() == kCodeAbandoned; }
  // The observer that still waits for this record; null once abandoned (GUI thread only).
  QObject* Observer() const { return observer_.data(); }
  // Whether the observer still waits for this record (GUI thread only).
  bool Observed() const { return !IsAbandoned() && Observer() != nullptr; }

  int32_t Code() const { return code_.load(); }
  // Sets the code unless the record was abandoned.
  void SetCode(int32_t code);
  // Sets the code only while it is 0.
  void SetCodeIfClear(int32_t code);

  // The step one progress notice adds (worker thread, from the callback). The base
  // answers m_step, and within a part of the progress (BeginPart) never reaches the
  // part's end; a task whose steps follow the device class computes them here.
  virtual int32_t NoticeStep();

  // Worker thread: the progress goes on from `from` (or from where it stands, when that
  // is further) towards `to`, over `exchanges` exchanges with the device expected.
  // Within a part every request sent to the device is a notice, rather than each step
  // the library reports (a step of a block it answers from what it holds takes no time).
  // Only the next part or the end of the task reaches `to`: a notice takes at most a
  // quarter of what is left of the part, so that a device that needs more exchanges
  // than expected still shows each of them, and the end is not shown while any remains.
  void BeginPart(int32_t from, int32_t to, int32_t exchanges);
  // Whether the progress is in a part (its notices are the exchanges).
  bool InPart() const { return m_partEnd.load() != 0; }

  // Progress, summed by the thread and read by the observer.
  std::atomic<int32_t> m_position{0};
  std::atomic<int32_t> m_step{0};
  // The end of the part the progress is in (BeginPart); 0 while it is in none.
  std::atomic<int32_t> m_partEnd{0};
  std::atomic<int32_t> m_notices{0};
  // Set by the callback when the library ran out of attempts: the device is silent.
  std::atomic<bool> m_gaveUp{false};

  // The thread's last call: releases its leases and hands the record to the observer on
  // the GUI thread, unless it was abandoned: Deliver, then m_onDone.
  void Finish();

  // What the finished task gives to objects the GUI thread shares (GUI thread, observer
  // alive, before m_onDone). An abandoned task gives nothing.
  virtual void Deliver() {}

  // What the observer runs with the finished record (GUI thread, observer alive, record
  // listed or not: the observer decides).
  std::function<void(const std::shared_ptr<CWizPage_ThreadData>&)> m_onDone;

  // Leases held by the thread (released by Finish).
  void HoldLease(int kind, uintptr_t key);

  uint16_t m_recordFlags = 0;
  uint16_t m_deviceFlags = 0;
  CAppSettings* m_settings = nullptr;

 private:
  QPointer<QObject> observer_;
  std::atomic<int32_t> code_{0};
  CLogger* device_ = nullptr;
  bool started_ = false;
  std::vector<std::pair<int, uintptr_t>> leases_;
};

// The progress callback convention of every wizard thread: user data is the record.
// A step (code 3) adds the record's step to its position; within a part of the progress
// a request sent (code 1) does instead. An exhausted round of attempts (code 2 with a
// non-zero count) ends the exchange: the wizard never retries a silent device for ever.
// Any other code goes on while the record is not abandoned.
int32_t WizardProgressCallback(uint32_t code, intptr_t value, intptr_t userData);
// The library's code for a failed exchange, with a silent device named as such.
int32_t ThreadFailureCode(const CWizPage_ThreadData& record, int32_t libraryCode);

// One device or port driven by one thread at a time.
class CDeviceLease {
 public:
  static constexpr int kPort = 1;
  static constexpr int kLogger = 2;

  static CDeviceLease& Instance();
  // Waits until the key is free, then holds it; false (nothing held) when `record` is
  // abandoned meanwhile.
  bool Acquire(int kind, uintptr_t key, const CWizPage_ThreadData& record);
  void Release(int kind, uintptr_t key);
  bool IsHeld(int kind, uintptr_t key) const;
  // Wakes every waiter so that it looks at its record again.
  void WakeAll();

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::set<std::pair<int, uintptr_t>> held_;
};

// The application-wide registry of wizard workers.
class CWizardThreads {
 public:
  static CWizardThreads& Instance();
  // Runs `body` on a new worker; false when the thread could not start.
  bool Start(std::function<void()> body);
  // Abandons the records of every running worker, then waits for them all.
  void AbandonAndJoinAll();
  // Records of running workers, so that the end of the program can abandon them.
  void Track(const std::shared_ptr<CWizPage_ThreadData>& record);
  void Untrack(const CWizPage_ThreadData* record);
  int RunningCount() const;
  // Waits until no worker runs, then (on the GUI thread) completes what they handed over;
  // their notices wait for the event loop.
  void JoinAll();

 private:
  void ReapFinished();
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  mutable std::mutex mutex_;
  std::vector<Worker> workers_;
  std::vector<std::weak_ptr<CWizPage_ThreadData>> records_;
};
