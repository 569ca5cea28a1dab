/*
 * Runs the wizards' device work on worker threads and keeps their lists of devices. A page's
 * record is started on a worker, which shares ownership of it; leases keep two workers from using
 * the same device at once, the progress callback feeds the record's counters, and Finish posts the
 * record back to the GUI thread. Abandoning a record cuts it off from its page and ends its waits.
 * The list classes hold counted references to the devices, the access granted so far, and nested
 * lists of children.
 */
#include "program/wizards/wizard_threads.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "devicelib/include/vmapi.h"
#include "program/document/logger.h"
#include "program/framework/gui_thread.h"
#include "program/framework/message_box.h"
#include "program/binding/app_settings.h"

bool IsReaderClass(uint32_t deviceClass) {
  return deviceClass == 5 || deviceClass == 9 || deviceClass == 11 || deviceClass == 15;
}

// Not the opposite of IsReaderClass: 6, 7, 8 and 12, for example, belong to neither group.
bool IsProgrammableLoggerClass(uint32_t deviceClass) {
  return (deviceClass >= 1 && deviceClass <= 4) || deviceClass == 10 || deviceClass == 13 || deviceClass == 14;
}

uint32_t ReportedStoredCount(const CLogger& reader) {
  return reader.ProductType() == 15 ? reader.m_info.limit : kStoredUnknown;
}

bool DeletesStoredLoggers(uint32_t productType) { return productType == 15; }

uint16_t BaseAccessMask(uint32_t productType) {
  // The base station's one password guards the same levels as a reader's: without them
  // asked for, its stored loggers would be downloaded and deleted unchecked.
  if (IsReaderClass(productType)) return 0x1107;
  return 2;
}

// ---- CWizPage_ThreadData -------------------------------------------------------------

CWizPage_ThreadData::CWizPage_ThreadData(QObject* page) : m_settings(GetAppSettings()), page_(page) {}

CWizPage_ThreadData::~CWizPage_ThreadData() {
  CWizardThreads::Instance().Untrack(this);
  for (const auto& lease : leases_) CDeviceLease::Instance().Release(lease.first, lease.second);
  if (device_ == nullptr) return;
  CLogger* device = device_;
  device_ = nullptr;
  // Release has to stay on the left of the test below: with the operands swapped, a kept device
  // would never lose this record's reference.
  const bool kept = (m_deviceFlags & kDeviceKept) != 0;
  // The release may delete the device; a device that lives on is asked to close once
  // nobody uses it, unless the record only borrowed it.
  if (device->Release() != 0 && !kept) device->CloseWhenUnused();
}

// The record must already be owned by a shared_ptr, or shared_from_this throws. It is tracked
// before the thread starts, so a shutdown can find it from the worker's first moment, and the
// lambda's copy keeps it alive while the worker runs.
bool CWizPage_ThreadData::Start(void (*entry)(const std::shared_ptr<CWizPage_ThreadData>&)) {
  std::shared_ptr<CWizPage_ThreadData> self = shared_from_this();
  CWizardThreads::Instance().Track(self);
  started_ = CWizardThreads::Instance().Start([self, entry] { entry(self); });
  if (!started_) CWizardThreads::Instance().Untrack(this);
  return started_;
}

void CWizPage_ThreadData::SetDevice(CLogger* device, bool closeOnRelease) {
  // The flag is set before the early return, so passing the same device again can still change
  // whether it is closed at the end.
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
  fw::PostToGuiThread([warning] { fw::ShowMessage(QString::fromStdString(warning), fw::MsgIcon::Exclamation); });
}

void CWizPage_ThreadData::Abandon() {
  page_.clear();
  // The code is stored before the wake-up, because a woken waiter tests at once whether its record
  // is abandoned.
  code_.store(kCodeAbandoned);
  CDeviceLease::Instance().WakeAll();
}

// Abandonment is final: a result arriving after it is dropped. A failed exchange reloads the
// current code, so the loop tests again whether the record was abandoned in the meantime.
void CWizPage_ThreadData::SetCode(int32_t code) {
  int32_t current = code_.load();
  while (current != kCodeAbandoned && !code_.compare_exchange_weak(current, code)) {
  }
}

// The first code wins: with 5 stored, a later 7 changes nothing. Zero means that no code is set.
void CWizPage_ThreadData::SetCodeIfClear(int32_t code) {
  int32_t expected = 0;
  code_.compare_exchange_strong(expected, code);
}

// Acquire does not note the lease in the record. Only pairs entered here are released by Finish or
// the destructor.
void CWizPage_ThreadData::HoldLease(int kind, uintptr_t key) { leases_.emplace_back(kind, key); }

void CWizPage_ThreadData::Finish() {
  // The leases go first: the page may start the next thread on the device as soon as it
  // has the record.
  for (const auto& lease : leases_) CDeviceLease::Instance().Release(lease.first, lease.second);
  // Cleared so that the destructor does not release the same pairs again, when another worker may
  // already hold them.
  leases_.clear();
  if (IsAbandoned()) return;
  std::shared_ptr<CWizPage_ThreadData> self = shared_from_this();
  fw::PostToGuiThread([self] {
    // The page may have gone or given the record up while the call waited.
    if (self->IsAbandoned() || self->Page() == nullptr || !self->m_onDone) return;
    self->m_onDone(self);
  });
}

// The record arrives as a bare pointer, so the caller must keep it alive for the whole library
// call. Any code in the record, not just abandonment, makes the callback return 1.
int32_t WizardProgressCallback(uint32_t code, intptr_t value, intptr_t userData) {
  auto* record = reinterpret_cast<CWizPage_ThreadData*>(userData);
  if (record == nullptr) return 0;
  if (record->Code() != 0) return 1;
  if (code == VMAPI_NOTIFY_STEP) {
    record->m_position.fetch_add(record->NoticeStep());
    record->m_notices.fetch_add(1);
  } else if (code == VMAPI_NOTIFY_RETRY && value != 0) {
    // Every attempt of a round went unanswered: the device is silent or gone.
    record->m_gaveUp.store(true);
    return 1;
  }
  // The code is read again because another thread may have set it while the notice was handled.
  return record->Code() != 0 ? 1 : 0;
}

// The library reports the same code whether the user gave up or the callback stopped a silent
// device. Only the second case, with m_gaveUp set and the record not abandoned, becomes a missing
// response.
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

// Waits until the pair is free or the record is abandoned. Abandonment wins even when the pair is
// free, and then nothing is held. A lease is not tied to its thread, so asking twice for the same
// pair without a release in between waits on itself.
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
  // All waiters are woken because they may be waiting for different pairs; waking a single one
  // could pick one that still cannot go on.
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
  // The flag lives on the heap because the worker entry moves within its vector while the thread
  // keeps writing to the same flag.
  auto done = std::make_shared<std::atomic<bool>>(false);
  try {
    std::thread thread([body = std::move(body), done] {
      body();
      done->store(true);
    });
    workers_.push_back(Worker{std::move(thread), done});
  } catch (...) {
    // A thread that cannot be created ends here as false, and the record's Start then takes the
    // record off the list again.
    return false;
  }
  return true;
}

// The list holds weak pointers, so tracking does not keep a record alive; expired entries are
// swept out on each call.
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

// Workers that have finished but are not yet joined are left out.
int CWizardThreads::RunningCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(std::count_if(workers_.begin(), workers_.end(), [](const Worker& w) { return !w.done->load(); }));
}

void CWizardThreads::JoinAll() {
  std::vector<Worker> workers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The workers are swapped out so that the joins run without the mutex, which an ending worker
    // may need when its record's destructor calls Untrack.
    workers.swap(workers_);
  }
  for (Worker& w : workers) w.thread.join();
}

// Abandoning comes before joining, otherwise a worker waiting for a lease could hold up the join.
// The records are collected under the mutex but released outside it, since their destructor takes
// the same mutex.
void CWizardThreads::AbandonAndJoinAll() {
  std::vector<std::shared_ptr<CWizPage_ThreadData>> records;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& w : records_) {
      if (auto r = w.lock()) records.push_back(std::move(r));
    }
  }
  // Abandon only cuts atomics and the page pointer; the page pointer is a GUI-thread
  // value, and this runs on the GUI thread at the end of the program.
  for (auto& r : records) r->Abandon();
  records.clear();
  JoinAll();
}

// ---- CTaskCommWizDataItem ------------------------------------------------------------

CTaskCommWizDataItem::CTaskCommWizDataItem(CLogger* device, int initialState) {
  // Only the low four bits count: 0x19 gives state 9.
  SetCheckState(initialState & 0xF);
  SetDevice(device);
}

CTaskCommWizDataItem::CTaskCommWizDataItem(const CTaskCommWizDataItem& other) { *this = other; }

// The copy takes its own reference to the device and a deep copy of the children. An empty list of
// children is not copied but becomes none.
CTaskCommWizDataItem& CTaskCommWizDataItem::operator=(const CTaskCommWizDataItem& other) {
  if (this == &other) return *this;
  SetDevice(other.device_);
  m_position = other.m_position;
  m_flags = other.m_flags;
  m_busy = other.m_busy;
  m_granted = other.m_granted;
  m_stored = other.m_stored;
  children_.reset();
  if (other.children_ && !other.children_->Items().empty())
    children_ = std::make_unique<CTaskCommWizData>(*other.children_);
  return *this;
}

CTaskCommWizDataItem::~CTaskCommWizDataItem() {
  children_.reset();
  SetDevice(nullptr);
}

void CTaskCommWizDataItem::SetDevice(CLogger* device) {
  if (device == device_) return;
  // The new device is referenced before the old one is released, as that release may delete an
  // object.
  if (device != nullptr) device->AddRef();
  CLogger* old = device_;
  device_ = device;
  if (old != nullptr) old->Release();
}

uint32_t CTaskCommWizDataItem::GetProductType() const { return device_ != nullptr ? device_->ProductType() : 0; }

// Returns the bits of the mask that the matching entry protects, or 0 when there is nothing to
// ask: mask 0x0006 against levelsSet 0x0002 gives 2. Access counts as granted only when it covers
// the whole mask.
uint16_t CTaskCommWizDataItem::NeedsAccess(uint16_t mask) const {
  if ((m_granted & mask) == mask) return 0;
  if (device_ == nullptr) return 0;
  const int level = device_->FindPasswordLevel(mask);
  if (level < 0) return 0;
  return static_cast<uint16_t>(mask & device_->m_passwords[level].levelsSet);
}

// A negative length has the password measured, but only if a protection entry matches the mask;
// otherwise it becomes 0. Granted bits add up over calls: 0x0002 and then 0x0008 leave 0x000A.
bool CTaskCommWizDataItem::ConfirmAccess(const char* password, int length, uint16_t mask) {
  if (device_ == nullptr) return false;
  if (device_->FindPasswordLevel(mask) >= 0) {
    if ((m_granted & mask) == mask) return true;
    if (length < 0) length = password != nullptr ? static_cast<int>(std::strlen(password)) : 0;
  }
  if (length < 0) length = 0;
  if (device_->ConfirmPassword(password != nullptr ? password : "", static_cast<uint32_t>(length), mask) == 0)
    return false;
  m_granted = static_cast<uint16_t>(m_granted | mask);
  return true;
}

CTaskCommWizData& CTaskCommWizDataItem::EnsureChildren() {
  if (!children_) children_ = std::make_unique<CTaskCommWizData>();
  return *children_;
}

// A count stored in the item takes precedence over what the device reports.
uint32_t CTaskCommWizDataItem::StoredCount() const {
  if (m_stored != kStoredUnknown) return m_stored;
  return device_ != nullptr ? ReportedStoredCount(*device_) : kStoredUnknown;
}

// ---- CTaskCommWizData ----------------------------------------------------------------

CTaskCommWizData::CTaskCommWizData(const CTaskCommWizData& other)
    : m_taskFlag(other.m_taskFlag), m_filter(other.m_filter), m_count(other.m_count), items_(other.items_) {}

CTaskCommWizData::~CTaskCommWizData() { RemoveAll(); }

CTaskCommWizDataItem& CTaskCommWizData::Append(const CTaskCommWizDataItem& item) {
  items_.push_back(item);
  return items_.back();
}

// Popping an item also destroys its children, whose lists pass through here in turn. Destroying a
// copy of a list does the same, so it too asks the devices to close.
void CTaskCommWizData::RemoveAll() {
  while (!items_.empty()) {
    CLogger* device = items_.back().Device();
    if (device != nullptr) {
      // The item's own reference keeps the device until the item goes; the close
      // request makes the last user delete it.
      device->AddRef();
      items_.pop_back();
      device->CloseWhenUnused();
      device->Release();
    } else {
      items_.pop_back();
    }
  }
}

// The filter and the counter belong to this object while the list walked may be a child's, so one
// total runs through the recursion. The caller sets m_filter and zeroes m_count first.
void CTaskCommWizData::CountItems(const CTaskCommWizData& list) {
  if (list.items_.empty()) return;
  if ((m_filter & kFirstOnly) != 0 && m_count != 0) return;
  for (const CTaskCommWizDataItem& item : list.items_) {
    // An item skipped here takes its children with it, whatever their own state.
    if ((m_filter & kCheckedOnly) != 0 && (item.CheckState() == 0 || item.CheckState() == 3)) continue;
    if ((m_filter & kByDone) != 0) {
      if (item.IsDone() == ((m_filter & kDoneValue) != 0)) {
        ++m_count;
        if ((m_filter & kFirstOnly) != 0) return;
      }
    } else if ((m_filter & kBusyOnly) != 0) {
      if (item.m_busy != 0) {
        ++m_count;
        if ((m_filter & kFirstOnly) != 0) return;
      }
    } else {
      ++m_count;
    }
    if ((m_filter & kRecurse) != 0 && item.Children() != nullptr) {
      CountItems(*item.Children());
      if ((m_filter & kFirstOnly) != 0 && m_count != 0) return;
    }
  }
}

int CTaskCommWizData::CountDone(bool recurse) {
  m_filter = static_cast<uint16_t>((recurse ? kRecurse : 0) | kDoneValue | kByDone);
  m_count = 0;
  CountItems(*this);
  return m_count;
}

int CTaskCommWizData::CountAll(bool recurse) {
  // With neither kByDone nor kBusyOnly set, CountItems takes its last branch and counts items
  // regardless of their state.
  m_filter = static_cast<uint16_t>((recurse ? kRecurse : 0) | kDoneValue);
  m_count = 0;
  CountItems(*this);
  return m_count;
}

int CTaskCommWizData::AnyPending(bool recurse, bool checkedOnly) {
  // Leaving out kDoneValue makes the search match items that are not done, and kFirstOnly ends it
  // at the first one.
  m_filter = static_cast<uint16_t>((recurse ? kRecurse : 0) | kFirstOnly | kByDone | (checkedOnly ? kCheckedOnly : 0));
  m_count = 0;
  CountItems(*this);
  return m_count != 0 ? 1 : 0;
}

// A result of 0 can mean that no item is in state 1, 2 or 9, or that the first such item has no
// device.
uint32_t CTaskCommWizData::GetFirstDeviceType() const {
  for (const CTaskCommWizDataItem& item : items_) {
    const int state = item.CheckState();
    if (state == 1 || state == 2 || state == 9) return item.GetProductType();
  }
  return 0;
}

// Returns an index, so a caller can go on from the one after it; a negative start counts as 0. The
// entry must protect the whole mask: levelsSet 0x0002 against mask 0x0006 is passed over.
int CTaskCommWizData::FindItemNeedingAccess(uint16_t mask, int start) const {
  for (int i = std::max(start, 0); i < static_cast<int>(items_.size()); ++i) {
    const CTaskCommWizDataItem& item = items_[static_cast<size_t>(i)];
    CLogger* device = item.Device();
    if (device == nullptr || item.CheckState() != 1) continue;
    const int level = device->FindPasswordLevel(mask);
    if (level < 0) continue;
    if ((device->m_passwords[level].levelsSet & mask) != mask) continue;
    if ((item.m_granted & mask) == mask) continue;
    return i;
  }
  return -1;
}

// Searches depth first: an item, then its children, then the next item. The result points into the
// list, which keeps ownership.
CTaskCommWizDataItem* CTaskCommWizData::FindByDevice(const CLogger* device) {
  for (CTaskCommWizDataItem& item : items_) {
    if (item.Device() == device) return &item;
    if (item.Children() != nullptr) {
      if (CTaskCommWizDataItem* found = item.Children()->FindByDevice(device)) return found;
    }
  }
  return nullptr;
}

// The position tells apart entries that share one device.
CTaskCommWizDataItem* CTaskCommWizData::FindByDevice(const CLogger* device, uint16_t position) {
  for (CTaskCommWizDataItem& item : items_) {
    if (item.Device() == device && item.m_position == position) return &item;
    if (item.Children() != nullptr) {
      if (CTaskCommWizDataItem* found = item.Children()->FindByDevice(device, position)) return found;
    }
  }
  return nullptr;
}
