// The devices a device wizard finds and works on (CTaskCommWizData, a list of
// CTaskCommWizDataItem, each holding a counted reference to its CLogger and the state of
// that device in the task), and what the tasks ask of a reader.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

class CLogger;

// How many loggers a reader stores, as its information record tells before they are
// walked; kStoredUnknown from a reader that tells it only by refusing the first data
// group beyond the last.
inline constexpr uint32_t kStoredUnknown = 0xFFFFFFFF;
uint32_t ReportedStoredCount(const CLogger& reader);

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
  // A device that logs its own users on is granted only by a logon.
  bool ConfirmAccess(const char* password, int length, uint16_t mask);
  // Sets `password` (length -1: its own length) in the device for the levels `mask`; on
  // success the granted access becomes `mask` and the device's protection entry and
  // remembered password follow. False with the library's code in the device's last error.
  bool ChangePassword(const char* password, int length, uint16_t mask, uint32_t flags);
  // Whether the device keeps its own users, whom LogOn names.
  bool LogsUsersOn() const;
  // Logs the device's user `name` on with `password`; true (and `mask` granted) once
  // the device took them. What the user may then do is the device's to decide.
  bool LogOn(const char* name, const char* password, uint16_t mask);
  // Takes any progress callback off the device, so that an exchange the wizard makes
  // itself reports to no task that has ended.
  void DropCallback();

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
// The access programming a device needs: readers and the base station guard more than
// their program (0x1107), every other device its program (1).
uint16_t ProgramAccessMask(uint32_t productType);
