// The worker threads of the task wizards and the device list they build.
//
// A page hands each thread a record (CWizPage_ThreadData or a subclass). The record is
// shared between the page and its thread: the thread writes the result and the device,
// and reports progress through atomics that a timer of the page reads; it never touches
// a widget. When the thread ends, it posts its record to the GUI thread, where the page
// takes it only while it still lists the record. A page that goes away (or restarts its
// work) abandons its records: their code becomes kCodeAbandoned and their page link is
// cut; the thread's progress callback then answers "stop", the library ends the current
// exchange, and the thread ends without reporting.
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
#include <deque>
#include <vector>

#include "devicelib/include/vmapi_errors.h"

class CLogger;
class CAppSettings;
class QObject;

// The code of a record whose page gave it up.
inline constexpr int32_t kCodeAbandoned = static_cast<int32_t>(VMAPI_ERR_CANCELLED);
// Nothing could be done: no device object, a port of an unusable kind.
inline constexpr int32_t kCodeNothingDone = -1;

// Device classes.
bool IsReaderClass(uint32_t deviceClass);  // 5, 9, 11, 15
bool IsProgrammableLoggerClass(uint32_t deviceClass);  // 1-4, 10, 13, 14

// How many loggers a reader stores, as its information record tells before they are
// walked: only the base station (type 15) reports the count there. The readers of types
// 5, 9 and 11 keep their asset number in that field; they tell their count only by
// refusing the first data group beyond it.
inline constexpr uint32_t kStoredUnknown = 0xFFFFFFFF;
uint32_t ReportedStoredCount(const CLogger& reader);
// Whether a reader deletes its stored loggers when its information record is written
// with the delete flag and a count of 0. The readers of types 5, 9 and 11 take that flag
// as an order to write their asset number from the count field, and delete nothing.
bool DeletesStoredLoggers(uint32_t productType);

class CWizPage_ThreadData : public std::enable_shared_from_this<CWizPage_ThreadData> {
 public:
  // Record flags.
  static constexpr uint16_t kKeep = 0x0001;
  // Device flags: releasing the device does not ask it to close.
  static constexpr uint16_t kDeviceKept = 0x0001;

  // `page` receives the finished record (OnThreadDone) while it lists it.
  explicit CWizPage_ThreadData(QObject* page);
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

  // The page's side: cut the link and mark the record abandoned (GUI thread).
  void Abandon();
  bool IsAbandoned() const { return code_.load() == kCodeAbandoned; }
  // The page that still waits for this record; null once abandoned (GUI thread only).
  QObject* Page() const { return page_.data(); }

  int32_t Code() const { return code_.load(); }
  // Sets the code unless the record was abandoned.
  void SetCode(int32_t code);
  // Sets the code only while it is 0.
  void SetCodeIfClear(int32_t code);

  // The step one progress notice adds (worker thread, from the callback). The base
  // answers m_step; a page whose steps follow the device class computes them here.
  virtual int32_t NoticeStep() { return m_step.load(); }

  // Progress, summed by the thread and read by the page's timer.
  std::atomic<int32_t> m_position{0};
  std::atomic<int32_t> m_step{0};
  std::atomic<int32_t> m_notices{0};
  // Set by the callback when the library ran out of attempts: the device is silent.
  std::atomic<bool> m_gaveUp{false};

  // The thread's last call: releases its leases and hands the record to the page on the
  // GUI thread, unless it was abandoned.
  void Finish();

  // What the page runs with the finished record (GUI thread, page alive, record listed
  // or not: the page decides).
  std::function<void(const std::shared_ptr<CWizPage_ThreadData>&)> m_onDone;

  // Leases held by the thread (released by Finish).
  void HoldLease(int kind, uintptr_t key);

  uint16_t m_recordFlags = 0;
  uint16_t m_deviceFlags = 0;
  CAppSettings* m_settings = nullptr;

 private:
  QPointer<QObject> page_;
  std::atomic<int32_t> code_{0};
  CLogger* device_ = nullptr;
  bool started_ = false;
  std::vector<std::pair<int, uintptr_t>> leases_;
};

// The progress callback convention of every wizard thread: user data is the record.
// A step (code 3) adds the record's step to its position. An exhausted round of
// attempts (code 2 with a non-zero count) ends the exchange: the wizard never retries a
// silent device for ever. Any other code goes on while the record is not abandoned.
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
  // Waits until no worker runs (tests).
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

// The found devices of a wizard.
class CTaskCommWizData;

class CTaskCommWizDataItem {
 public:
  static constexpr uint16_t kError = 0x0002;
  static constexpr uint16_t kDone = 0x0040;
  static constexpr uint16_t kStateShift = 2;
  static constexpr uint16_t kStateMask = 0x003C;

  explicit CTaskCommWizDataItem(CLogger* device = nullptr, int initialState = 0);
  CTaskCommWizDataItem(const CTaskCommWizDataItem& other);
  CTaskCommWizDataItem& operator=(const CTaskCommWizDataItem& other);
  ~CTaskCommWizDataItem();

  int CheckState() const { return (m_flags & kStateMask) >> kStateShift; }
  void SetCheckState(int state) {
    m_flags = static_cast<uint16_t>((m_flags & ~kStateMask) | ((state & 0xF) << kStateShift));
  }
  bool IsDone() const { return (m_flags & kDone) != 0; }
  void SetDone(bool done) { m_flags = static_cast<uint16_t>(done ? m_flags | kDone : m_flags & ~kDone); }
  bool HasError() const { return (m_flags & kError) != 0; }

  void SetDevice(CLogger* device);
  CLogger* Device() const { return device_; }
  uint32_t GetProductType() const;
  // The part of `mask` still locked on this device.
  uint16_t NeedsAccess(uint16_t mask) const;
  // Confirms `password` (length -1: its own length) for `mask`; true once granted.
  bool ConfirmAccess(const char* password, int length, uint16_t mask);

  CTaskCommWizData* Children() const { return children_.get(); }
  CTaskCommWizData& EnsureChildren();
  // A reader's count of stored loggers: what the walk through them found, else what the
  // reader reports, else kStoredUnknown.
  uint32_t StoredCount() const;

  uint16_t m_position = 0;
  uint16_t m_flags = 0;
  uint16_t m_busy = 0;
  uint16_t m_granted = 0;
  uint32_t m_stored = kStoredUnknown;  // readers: the loggers the walk went through

 private:
  std::unique_ptr<CTaskCommWizData> children_;
  CLogger* device_ = nullptr;
};

class CTaskCommWizData {
 public:
  // Count filter bits.
  static constexpr uint16_t kRecurse = 0x01;
  static constexpr uint16_t kDoneValue = 0x02;
  static constexpr uint16_t kFirstOnly = 0x04;
  static constexpr uint16_t kBusyOnly = 0x08;
  static constexpr uint16_t kByDone = 0x10;
  static constexpr uint16_t kCheckedOnly = 0x20;

  CTaskCommWizData() = default;
  CTaskCommWizData(const CTaskCommWizData& other);
  ~CTaskCommWizData();
  CTaskCommWizData& operator=(const CTaskCommWizData&) = delete;

  std::deque<CTaskCommWizDataItem>& Items() { return items_; }
  const std::deque<CTaskCommWizDataItem>& Items() const { return items_; }
  CTaskCommWizDataItem& Append(const CTaskCommWizDataItem& item);
  // Asks every device to close once unused, from the last item to the first.
  void RemoveAll();

  int CountDone(bool recurse);
  int CountAll(bool recurse);
  int AnyPending(bool recurse, bool checkedOnly);
  uint32_t GetFirstDeviceType() const;
  int FindItemNeedingAccess(uint16_t mask, int start) const;
  // The item (top level or child) holding `device`; null when none.
  CTaskCommWizDataItem* FindByDevice(const CLogger* device);
  CTaskCommWizDataItem* FindByDevice(const CLogger* device, uint16_t position);

  uint8_t m_taskFlag = 0;
  uint16_t m_filter = 0;
  int32_t m_count = 0;

 private:
  void CountItems(const CTaskCommWizData& list);

  std::deque<CTaskCommWizDataItem> items_;
};

// The access mask a device class needs before the wizard uses it: readers (the base
// station too) 0x1107, every other device 2.
uint16_t BaseAccessMask(uint32_t productType);
