#include "program/tasks/wizard_threads.h"

#include <algorithm>
#include <string>

#include "devicelib/include/vmapi.h"
#include "program/document/logger.h"
#include "program/framework/gui_thread.h"
#include "program/framework/message_box.h"
#include "program/binding/app_settings.h"

// ---- CWizPage_ThreadData -------------------------------------------------------------

CWizPage_ThreadData::CWizPage_ThreadData(QObject* observer) : m_settings(GetAppSettings()), observer_(observer) {}

CWizPage_ThreadData::~CWizPage_ThreadData() {
  CWizardThreads::Instance().Untrack(this);
  for (const auto& lease : leases_) CDeviceLease::Instance().Release(lease.first, lease.second);
  if (device_ == nullptr) return;
  CLogger* device = device_;
  device_ = nullptr;
  const bool kept = (m_deviceFlags & kDeviceKept) != 0;
  // The release may delete the device; a device that lives on is asked to close once
  // nobody uses it, unless the record only borrowed it.
  if (device->Release() != 0 && !kept) device->CloseWhenUnused();
}

bool CWizPage_ThreadData::Start(void (*entry)(const std::shared_ptr<CWizPage_ThreadData>&)) {
  std::shared_ptr<CWizPage_ThreadData> self = shared_from_this();
  CWizardThreads::Instance().Track(self);
  started_ = CWizardThreads::Instance().Start([self, entry] { entry(self); });
  if (!started_) CWizardThreads::Instance().Untrack(this);
  return started_;
}

void CWizPage_ThreadData::SetDevice(CLogger* device, bool closeOnRelease) {
  m_deviceFlags = static_cast<uint16_t>(closeOnRelease ? m_deviceFlags & ~kDeviceKept : m_deviceFlags | kDeviceKept);
  if (device == device_) return;
  if (device != nullptr) device->AddRef();
  CLogger* old = device_;
  device_ = device;
  if (old != nullptr) old->Release();
  std::string warning;
  if (device == nullptr || device->GetOverheatText(warning, true) == 0 || warning.empty()) return;
  // A worker cannot own a message box, and the GUI thread may be the caller in the
  // middle of its own work: the box comes up when the event loop runs next.
  fw::PostToGuiThread([warning] { fw::ShowMessage(QString::fromStdString(warning), fw::MsgIcon::Exclamation); },
                      fw::GuiWork::kNotice);
}

void CWizPage_ThreadData::Abandon() {
  observer_.clear();
  code_.store(kCodeAbandoned);
  CDeviceLease::Instance().WakeAll();
}

void CWizPage_ThreadData::SetCode(int32_t code) {
  int32_t current = code_.load();
  while (current != kCodeAbandoned && !code_.compare_exchange_weak(current, code)) {
  }
}

void CWizPage_ThreadData::SetCodeIfClear(int32_t code) {
  int32_t expected = 0;
  code_.compare_exchange_strong(expected, code);
}

void CWizPage_ThreadData::HoldLease(int kind, uintptr_t key) { leases_.emplace_back(kind, key); }

int32_t CWizPage_ThreadData::NoticeStep() {
  const int32_t step = m_step.load();
  const int32_t end = m_partEnd.load();
  if (end == 0) return step;
  return std::clamp((end - m_position.load()) / kPartApproach, 0, std::max(step, 0));
}

void CWizPage_ThreadData::BeginPart(int32_t from, int32_t to, int32_t exchanges) {
  if (m_position.load() < from) m_position.store(from);
  m_partEnd.store(to);
  m_step.store(std::max<int32_t>(1, (to - from) / std::max<int32_t>(exchanges, 1)));
}

void CWizPage_ThreadData::Finish() {
  // The leases go first: the observer may start the next thread on the device as soon as
  // it has the record.
  for (const auto& lease : leases_) CDeviceLease::Instance().Release(lease.first, lease.second);
  leases_.clear();
  if (IsAbandoned()) return;
  std::shared_ptr<CWizPage_ThreadData> self = shared_from_this();
  fw::PostToGuiThread([self] {
    // The observer may have gone or given the record up while the call waited.
    if (!self->Observed()) return;
    self->Deliver();
    if (self->m_onDone) self->m_onDone(self);
  });
}

int32_t WizardProgressCallback(uint32_t code, intptr_t value, intptr_t userData) {
  auto* record = reinterpret_cast<CWizPage_ThreadData*>(userData);
  if (record == nullptr) return 0;
  if (record->Code() != 0) return 1;
  if (code == VMAPI_NOTIFY_STEP) {
    if (!record->InPart()) record->m_position.fetch_add(record->NoticeStep());
    record->m_notices.fetch_add(1);
  } else if (code == VMAPI_NOTIFY_SENDING) {
    if (record->InPart()) record->m_position.fetch_add(record->NoticeStep());
  } else if (code == VMAPI_NOTIFY_RETRY && value != 0) {
    // Every attempt of a round went unanswered: the device is silent or gone.
    record->m_gaveUp.store(true);
    return 1;
  }
  return record->Code() != 0 ? 1 : 0;
}

int32_t ThreadFailureCode(const CWizPage_ThreadData& record, int32_t libraryCode) {
  if (libraryCode == kCodeAbandoned && record.m_gaveUp.load() && !record.IsAbandoned())
    return static_cast<int32_t>(VMAPI_ERR_NO_RESPONSE);
  return libraryCode;
}

// ---- CDeviceLease --------------------------------------------------------------------

CDeviceLease& CDeviceLease::Instance() {
  static CDeviceLease lease;
  return lease;
}

bool CDeviceLease::Acquire(int kind, uintptr_t key, const CWizPage_ThreadData& record) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return record.IsAbandoned() || held_.count({kind, key}) == 0; });
  if (record.IsAbandoned()) return false;
  held_.insert({kind, key});
  return true;
}

void CDeviceLease::Release(int kind, uintptr_t key) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    held_.erase({kind, key});
  }
  changed_.notify_all();
}

bool CDeviceLease::IsHeld(int kind, uintptr_t key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return held_.count({kind, key}) != 0;
}

void CDeviceLease::WakeAll() {
  { std::lock_guard<std::mutex> lock(mutex_); }
  changed_.notify_all();
}

// ---- CWizardThreads ------------------------------------------------------------------

CWizardThreads& CWizardThreads::Instance() {
  static CWizardThreads threads;
  return threads;
}

void CWizardThreads::ReapFinished() {
  // Called with the mutex held: finished workers are joined (at once: they are done).
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (it->done->load()) {
      it->thread.join();
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
}

bool CWizardThreads::Start(std::function<void()> body) {
  std::lock_guard<std::mutex> lock(mutex_);
  ReapFinished();
  auto done = std::make_shared<std::atomic<bool>>(false);
  try {
    std::thread thread([body = std::move(body), done] {
      body();
      done->store(true);
    });
    workers_.push_back(Worker{std::move(thread), done});
  } catch (...) {
    return false;
  }
  return true;
}

void CWizardThreads::Track(const std::shared_ptr<CWizPage_ThreadData>& record) {
  std::lock_guard<std::mutex> lock(mutex_);
  records_.erase(std::remove_if(records_.begin(), records_.end(), [](const auto& w) { return w.expired(); }),
                 records_.end());
  records_.push_back(record);
}

void CWizardThreads::Untrack(const CWizPage_ThreadData* record) {
  std::lock_guard<std::mutex> lock(mutex_);
  records_.erase(std::remove_if(records_.begin(), records_.end(),
                                [record](const auto& w) {
                                  auto locked = w.lock();
                                  return !locked || locked.get() == record;
                                }),
                 records_.end());
}

int CWizardThreads::RunningCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(std::count_if(workers_.begin(), workers_.end(), [](const Worker& w) { return !w.done->load(); }));
}

void CWizardThreads::JoinAll() {
  std::vector<Worker> workers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    workers.swap(workers_);
  }
  for (Worker& w : workers) w.thread.join();
  // What the joined workers handed over is done now: a logger a worker let go of last is
  // deleted, and a task whose hand-over waited is freed, even if no event loop turns again.
  // What they had to say (a warning, fresh values) waits for the event loop.
  fw::RunHandOvers();
}

void CWizardThreads::AbandonAndJoinAll() {
  std::vector<std::shared_ptr<CWizPage_ThreadData>> records;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& w : records_) {
      if (auto r = w.lock()) records.push_back(std::move(r));
    }
  }
  // Abandon only cuts atomics and the observer pointer; the observer pointer is a
  // GUI-thread value, and this runs on the GUI thread at the end of the program.
  for (auto& r : records) r->Abandon();
  records.clear();
  JoinAll();
}
