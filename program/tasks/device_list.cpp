/*
 * Keeps the list of devices a task works on, together with each device's check state, progress and
 * granted access. An item holds a counted reference to its device and may own a child list of the
 * same type, so copying, counting and searching by device run down a tree. Access moves through
 * m_granted: NeedsAccess and FindItemNeedingAccess tell what is still locked, and ConfirmAccess,
 * LogOn or ChangePassword record what was opened. Counting goes through CountItems, which takes
 * its filter and result from members of the list it is called on, so one list cannot run two
 * counts at once.
 */
#include "program/tasks/device_list.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "program/binding/product_type_facts.h"
#include "program/document/logger.h"

uint32_t ReportedStoredCount(const CLogger& reader) {
  return ProductTypeFacts::Of(reader.ProductType()).reportsStoredCount ? reader.Info().limit : kStoredUnknown;
}

uint16_t BaseAccessMask(uint32_t productType) {
  // The base station's one password guards the same levels as a reader's: without them
  // asked for, its stored loggers would be downloaded and deleted unchecked.
  if (ProductTypeFacts::Of(productType).kind == DeviceKind::kReader) return 0x1107;
  return 2;
}

uint16_t ProgramAccessMask(uint32_t productType) {
  return ProductTypeFacts::Of(productType).kind == DeviceKind::kReader ? 0x1107 : 0x0001;
}

// ---- CTaskCommWizDataItem ------------------------------------------------------------

CTaskCommWizDataItem::CTaskCommWizDataItem(CLogger* device, int initialState) {
  // The state occupies bits 2 to 5 of m_flags, between the error and done bits: state 9 is stored
  // as 0x24.
  SetCheckState(initialState & 0xF);
  SetDevice(device);
}

// The member initializers run first, so the assignment finds a null device and no children to give
// up.
CTaskCommWizDataItem::CTaskCommWizDataItem(const CTaskCommWizDataItem& other) { *this = other; }

CTaskCommWizDataItem& CTaskCommWizDataItem::operator=(const CTaskCommWizDataItem& other) {
  if (this == &other) return *this;
  SetDevice(other.device_);
  m_position = other.m_position;
  m_flags = other.m_flags;
  m_busy = other.m_busy;
  m_granted = other.m_granted;
  m_stored = other.m_stored;
  // Children are copied deeply, and each copied item takes its own device reference. An empty
  // child list becomes no list at all.
  children_.reset();
  if (other.children_ && !other.children_->Items().empty())
    children_ = std::make_unique<CTaskCommWizData>(*other.children_);
  return *this;
}

CTaskCommWizDataItem::~CTaskCommWizDataItem() {
  // The child devices are let go before the device they belong to.
  children_.reset();
  SetDevice(nullptr);
}

void CTaskCommWizDataItem::SetDevice(CLogger* device) {
  if (device == device_) return;
  // The new reference is taken before the old one is given up. A null `device` simply drops the
  // reference held.
  if (device != nullptr) device->AddRef();
  CLogger* old = device_;
  device_ = device;
  if (old != nullptr) old->Release();
}

uint32_t CTaskCommWizDataItem::GetProductType() const { return device_ != nullptr ? device_->ProductType() : 0; }

uint16_t CTaskCommWizDataItem::NeedsAccess(uint16_t mask) const {
  if ((m_granted & mask) == mask) return 0;
  if (device_ == nullptr) return 0;
  // Without password entries to consult, each bit not yet granted counts as locked: mask 0x1107
  // with 0x0007 granted leaves 0x1100.
  if (LogsUsersOn()) return static_cast<uint16_t>(mask & ~m_granted);
  const int level = device_->FindPasswordLevel(mask);
  if (level < 0) return 0;
  // Bits of `mask` that the entry does not mark as set need no password and are left out.
  return static_cast<uint16_t>(mask & device_->PasswordEntry(level).levelsSet);
}

bool CTaskCommWizDataItem::ConfirmAccess(const char* password, int length, uint16_t mask) {
  if (device_ == nullptr) return false;
  // Such a device has no password of its own: confirming one would grant its levels
  // to nobody in particular.
  if (LogsUsersOn()) return (m_granted & mask) == mask;
  // When no password level matches `mask`, a length of -1 becomes 0 below instead of the length of
  // the text, and the device is still asked to confirm.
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

bool CTaskCommWizDataItem::ChangePassword(const char* password, int length, uint16_t mask, uint32_t flags) {
  if (device_ == nullptr) return false;
  if (password == nullptr) password = "";
  if (length < 0) length = static_cast<int>(std::strlen(password));
  if (device_->SetPassword(password, static_cast<uint32_t>(length), mask, flags) == 0) {
    device_->RecordError(static_cast<uint32_t>(device_->GetLastError()));
    return false;
  }
  // Replaces the granted levels, where ConfirmAccess and LogOn add to them.
  m_granted = mask;
  const int level = device_->FindPasswordLevel(static_cast<uint16_t>(mask | BaseAccessMask(GetProductType())));
  if (level >= 0) {
    std::vector<PASSWORD_ENTRY> entries(device_->PasswordEntryCount());
    // The entries are copied out because they are handed back as a whole set, with one of them
    // changed.
    for (size_t i = 0; i < entries.size(); ++i) entries[i] = device_->PasswordEntry(static_cast<int>(i));
    PASSWORD_ENTRY& entry = entries[static_cast<size_t>(level)];
    // Covered levels outside the capability stay set; those inside it follow `mask`. With covered
    // 0x1107, capability 0x0107 and mask 0x0003 this gives 0x1000 | 0x0003 = 0x1003.
    entry.levelsSet = static_cast<uint16_t>((entry.levelsCovered & ~entry.capability) | (entry.capability & mask));
    device_->TakePasswordEntries(entries.data(), static_cast<uint16_t>(entries.size()));
  }
  return true;
}

bool CTaskCommWizDataItem::LogsUsersOn() const {
  return device_ != nullptr && ProductTypeFacts::Of(device_->ProductType()).logsUsersOn;
}

bool CTaskCommWizDataItem::LogOn(const char* name, const char* password, uint16_t mask) {
  if (device_ == nullptr || name == nullptr || password == nullptr) return false;
  if (CBrenic::Call(&VMAPI_TABLE::LogOn, 0, device_->Handle(), reinterpret_cast<intptr_t>(name),
                    reinterpret_cast<intptr_t>(password)) == 0)
    return false;
  m_granted = static_cast<uint16_t>(m_granted | mask);
  return true;
}

void CTaskCommWizDataItem::DropCallback() {
  if (device_ != nullptr) device_->InitCallback(nullptr, 0);
}

CTaskCommWizData& CTaskCommWizDataItem::EnsureChildren() {
  if (!children_) children_ = std::make_unique<CTaskCommWizData>();
  return *children_;
}

uint32_t CTaskCommWizDataItem::StoredCount() const {
  // A walk that found 0 loggers is a real answer and wins over the reader's own report.
  if (m_stored != kStoredUnknown) return m_stored;
  return device_ != nullptr ? ReportedStoredCount(*device_) : kStoredUnknown;
}

// ---- CTaskCommWizData ----------------------------------------------------------------

CTaskCommWizData::CTaskCommWizData(const CTaskCommWizData& other)
    : m_taskFlag(other.m_taskFlag), m_filter(other.m_filter), m_count(other.m_count), items_(other.items_) {}

// Destroying a list, a copy included, therefore also asks its devices to close.
CTaskCommWizData::~CTaskCommWizData() { RemoveAll(); }

CTaskCommWizDataItem& CTaskCommWizData::Append(const CTaskCommWizDataItem& item) {
  // A deque keeps references to its elements valid when it grows at the end, so the returned item
  // survives later calls of Append.
  items_.push_back(item);
  return items_.back();
}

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

// Walks `list` but counts into this object, so the recursion into child lists adds to one total.
// kByDone takes precedence over kBusyOnly.
void CTaskCommWizData::CountItems(const CTaskCommWizData& list) {
  if (list.items_.empty()) return;
  if ((m_filter & kFirstOnly) != 0 && m_count != 0) return;
  for (const CTaskCommWizDataItem& item : list.items_) {
    // An unchecked item is skipped together with its children.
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
    // Children are counted whether or not their parent matched: a done parent with three done
    // children gives 4 with recursion and 1 without.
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
  // kDoneValue has no effect without kByDone, so each item counts.
  m_filter = static_cast<uint16_t>((recurse ? kRecurse : 0) | kDoneValue);
  m_count = 0;
  CountItems(*this);
  return m_count;
}

int CTaskCommWizData::AnyPending(bool recurse, bool checkedOnly) {
  // Leaving out kDoneValue makes the filter match items that are not done, and kFirstOnly ends the
  // walk at the first of them.
  m_filter = static_cast<uint16_t>((recurse ? kRecurse : 0) | kFirstOnly | kByDone | (checkedOnly ? kCheckedOnly : 0));
  // The reset matters twice: CountItems adds to m_count, and under kFirstOnly it returns at once
  // when the count is not 0.
  m_count = 0;
  CountItems(*this);
  return m_count != 0 ? 1 : 0;
}

uint32_t CTaskCommWizData::GetFirstDeviceType() const {
  for (const CTaskCommWizDataItem& item : items_) {
    const int state = item.CheckState();
    // The first item in one of these states decides, even if it holds no device and so reports
    // type 0.
    if (state == 1 || state == 2 || state == 9) return item.GetProductType();
  }
  return 0;
}

int CTaskCommWizData::FindItemNeedingAccess(uint16_t mask, int start) const {
  // Looks at top-level items alone. A caller can pass the last result plus 1 to go on, and a
  // negative start begins at 0.
  for (int i = std::max(start, 0); i < static_cast<int>(items_.size()); ++i) {
    const CTaskCommWizDataItem& item = items_[static_cast<size_t>(i)];
    CLogger* device = item.Device();
    if (device == nullptr || item.CheckState() != 1) continue;
    if (item.LogsUsersOn()) {
      if ((item.m_granted & mask) != mask) return i;
      continue;
    }
    const int level = device->FindPasswordLevel(mask);
    if (level < 0) continue;
    // The entry must have every bit of `mask` set. With mask 0x1107 and levelsSet 0x0007 the item
    // is passed over here, while NeedsAccess would report 0x0007.
    if ((device->PasswordEntry(level).levelsSet & mask) != mask) continue;
    if ((item.m_granted & mask) == mask) continue;
    return i;
  }
  return -1;
}

CTaskCommWizDataItem* CTaskCommWizData::FindByDevice(const CLogger* device) {
  for (CTaskCommWizDataItem& item : items_) {
    // The search goes depth first, so a child of an earlier item is found before a later top-level
    // item.
    if (item.Device() == device) return &item;
    if (item.Children() != nullptr) {
      if (CTaskCommWizDataItem* found = item.Children()->FindByDevice(device)) return found;
    }
  }
  return nullptr;
}

CTaskCommWizDataItem* CTaskCommWizData::FindByDevice(const CLogger* device, uint16_t position) {
  for (CTaskCommWizDataItem& item : items_) {
    // Both must match in the same item, which tells apart several items that hold one device.
    if (item.Device() == device && item.m_position == position) return &item;
    if (item.Children() != nullptr) {
      if (CTaskCommWizDataItem* found = item.Children()->FindByDevice(device, position)) return found;
    }
  }
  return nullptr;
}
