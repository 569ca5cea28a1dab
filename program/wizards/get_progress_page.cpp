#include "program/wizards/get_progress_page.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "program/document_ui/device_prop_dialogs.h"
#include "program/document/logger.h"
#include "program/document/sensor_units.h"
#include "program/framework/idle_tracker.h"
#include "program/framework/message_box.h"
#include "program/binding/app_settings.h"
#include "program/shell/brenic_app.h"
#include "program/controls/check_states.h"
#include "program/controls/progress_bar.h"
#include "program/binding/resource_module.h"
#include "program/controls/tree_ctrl.h"
#include "program/binding/user_session.h"
#include "program/wizards/wizard_pages_common.h"
#include "program/wizards/wizard_text_ids.h"

namespace {

constexpr int kDeviceRole = Qt::UserRole + 10;
constexpr int kPositionRole = Qt::UserRole + 11;
constexpr int kProgressTickMs = 100;
constexpr uint32_t kAuditDeviceDownloads = 0x10;
constexpr int kStateWaiting = 8;
constexpr int kStateSucceeded = 9;
constexpr int kStateFailed = 10;

// The step of one progress notice of a download, by device class; `stored`: a reader's
// count of stored loggers.
int32_t DownloadStep(const CLogger& device, uint32_t stored) {
  const uint32_t n = device.ReadingCount();
  const uint32_t e = device.m_readings.enabledChannels;
  const uint32_t h = std::min<uint32_t>(stored, 0xFFFF);
  uint32_t divisor = 0;
  switch (device.DeviceClass()) {
    case 1: case 3: case 4: divisor = static_cast<uint32_t>(uint64_t{e} * n / 128 + 22); break;
    case 2: divisor = n / 64 + 170; break;
    case 5: case 9: case 11: case 15: divisor = h + 2; break;
    case 10: divisor = static_cast<uint32_t>(uint64_t{e} * n / 64 + 30); break;
    case 13: case 14: divisor = n / 6 + 10; break;
    default: return 1;
  }
  return static_cast<int32_t>(std::max<uint32_t>(1, CWizPage_GetProgress::kShare / std::max<uint32_t>(divisor, 1)));
}

void Audit(const CWizPage_GetProgress_Data& record, bool success) {
  if ((record.m_auditBits & kAuditDeviceDownloads) == 0) return;
  CBrenicApp* app = GetBrenicApp();
  if (app == nullptr) return;
  if (success)
    app->UserSession().AppendAuditEvent(kAuditDownloaded, kStrAuditDownloaded);
  else
    app->UserSession().AppendAuditEvent(kAuditDownloadFailed, kStrAuditDownloadFailed);
}

// Reads one logger's channels for a record; false (the record's code set) on failure.
bool ReadLogger(CWizPage_GetProgress_Data& record, CLogger& logger) {
  if (logger.ReadingCount() == 0) {
    record.SetCodeIfClear(static_cast<int32_t>(kErrNoReadings));
    return false;
  }
  if (logger.DownloadReadings(record.m_unit) == 0) {
    // A silent logger is named as such, not as a download the user cancelled.
    logger.m_lastError = static_cast<uint32_t>(ThreadFailureCode(record, static_cast<int32_t>(logger.m_lastError)));
    record.SetCodeIfClear(static_cast<int32_t>(logger.m_lastError));
    return false;
  }
  return true;
}

}  // namespace

CWizPage_GetProgress_Data::~CWizPage_GetProgress_Data() {
  for (auto& held : m_held) held.first->Release();
  m_held.clear();
}

void CWizPage_GetProgress_Data::AddHeld(CLogger* logger, uint16_t position) {
  if (logger == nullptr) return;
  logger->AddRef();
  m_held.emplace_back(logger, position);
}

void DownloadThreadProc(const std::shared_ptr<CWizPage_ThreadData>& base) {
  auto& record = static_cast<CWizPage_GetProgress_Data&>(*base);
  CLogger* device = record.Device();
  if (device == nullptr) {
    record.SetCode(kCodeNothingDone);
    record.Finish();
    return;
  }
  // One thread drives a device and its port at a time: a thread of an earlier visit of
  // the page that still works on it is waited for.
  const auto deviceKey = reinterpret_cast<uintptr_t>(device);
  if (!CDeviceLease::Instance().Acquire(CDeviceLease::kLogger, deviceKey, record)) {
    record.Finish();
    return;
  }
  record.HoldLease(CDeviceLease::kLogger, deviceKey);
  if (device->Port() != 0) {
    if (!CDeviceLease::Instance().Acquire(CDeviceLease::kPort, device->Port(), record)) {
      record.Finish();
      return;
    }
    record.HoldLease(CDeviceLease::kPort, device->Port());
  }
  record.m_step.store(DownloadStep(*device, record.m_stored));
  device->InitCallback(&WizardProgressCallback, reinterpret_cast<intptr_t>(&record));
  auto finish = [&] {
    // The callback's user data is this record: it goes before the record can.
    device->InitCallback(nullptr, 0);
    record.Finish();
  };

  if (device->VerifySameDevice() == 0) {
    record.SetCodeIfClear(ThreadFailureCode(record, static_cast<int32_t>(device->m_lastError)));
    finish();
    return;
  }
  if (record.Code() != 0) {
    finish();
    return;
  }

  if (IsReaderClass(device->DeviceClass())) {
    if (!record.m_held.empty())
      record.m_step.store(static_cast<int32_t>(CWizPage_GetProgress::kShare / record.m_held.size()));
    bool ok = true;
    for (const auto& [held, position] : record.m_held) {
      if (!ReadLogger(record, *held)) {
        ok = false;
        break;
      }
      if (record.Code() != 0) {
        record.SetCode(ThreadFailureCode(record, static_cast<int32_t>(held->m_lastError)));
        ok = false;
        break;
      }
      std::lock_guard<std::mutex> lock(record.m_heldMutex);
      record.m_heldDone.push_back(position);
    }
    if (ok && record.Code() == 0) record.SetCodeIfClear(device->GetLastError());
    Audit(record, record.Code() == 0);
    finish();
    return;
  }

  const bool read = ReadLogger(record, *device);
  if (read && record.Code() == 0) {
    if (device->VerifySameDevice() == 0)
      record.SetCodeIfClear(ThreadFailureCode(record, static_cast<int32_t>(device->m_lastError)));
  }
  Audit(record, record.Code() == 0);
  finish();
}

// ---- the page ------------------------------------------------------------------------

CWizPage_GetProgress::CWizPage_GetProgress(CTaskCommWizData* list, QWidget* parent)
    : CWizardPage(kTemplate, parent), list_(list) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  tree_ = new CCheckTreeCtrl(this);
  SetControlId(tree_, kIdTree);
  tree_->setHeaderLabels({DisplayText(14301), DisplayText(14302), DisplayText(14306), DisplayText(14308)});
  tree_->setHeaderHidden(false);
  layout->addWidget(tree_, 1);
  auto* row = new QHBoxLayout;
  bar_ = new CMyProgressBar(this);
  SetControlId(bar_, kIdProgress);
  again_ = new QPushButton(DisplayText(wiztext::kDownloadAgain), this);
  SetControlId(again_, kIdAgain);
  again_->setEnabled(false);
  connect(again_, &QPushButton::clicked, this, [this] { StartDownloads(); });
  row->addWidget(bar_, 1);
  row->addWidget(again_);
  layout->addLayout(row);
  progressTimer_ = new QTimer(this);
  progressTimer_->setInterval(kProgressTickMs);
  connect(progressTimer_, &QTimer::timeout, this, [this] { OnProgressTimer(); });
}

CWizPage_GetProgress::~CWizPage_GetProgress() { AbandonThreads(); }

void CWizPage_GetProgress::AbandonThreads() {
  for (auto& record : threads_) record->Abandon();
  threads_.clear();
}

CTaskCommWizDataItem* CWizPage_GetProgress::ItemOf(const QTreeWidgetItem* entry) const {
  if (entry == nullptr || list_ == nullptr) return nullptr;
  auto* device = reinterpret_cast<CLogger*>(entry->data(0, kDeviceRole).value<quintptr>());
  return list_->FindByDevice(device, static_cast<uint16_t>(entry->data(0, kPositionRole).toUInt()));
}

bool CWizPage_GetProgress::OnInitDialog() {
  CWizardPage::OnInitDialog();
  QTimer::singleShot(0, tree_, [tree = tree_] { SizeDeviceColumns(tree, 4); });
  const int items = list_ != nullptr ? list_->CountAll(true) : 0;
  bar_->SetRange(0, kShare * std::max(items, 1));
  bar_->SetPos(0);
  BuildTree();
  if (bar_->GetPos() < bar_->Read().maximum) {
    PostCommand(this, kIdAgain);
  } else {
    again_->setEnabled(true);
  }
  PostTaskComplete();
  return true;
}

void CWizPage_GetProgress::BuildTree() {
  tree_->clear();
  if (list_ == nullptr) return;
  auto add = [this](CTaskCommWizDataItem& item, QTreeWidgetItem* parent) -> QTreeWidgetItem* {
    const int state = item.CheckState();
    if (state == 0 || state == 3) {
      bar_->StepBy(kShare);
      return nullptr;
    }
    QTreeWidgetItem* entry = MakeDeviceEntry(tree_, parent, item.Device(), item.m_position, false);
    entry->setText(3, QString());
    entry->setData(0, kDeviceRole, QVariant::fromValue(reinterpret_cast<quintptr>(item.Device())));
    entry->setData(0, kPositionRole, item.m_position);
    if (item.IsDone()) {
      tree_->SetCheckState(entry, kStateSucceeded);
      bar_->StepBy(kShare);
      if (item.Device() != nullptr && !IsReaderClass(item.Device()->DeviceClass())) entry->setText(3, DisplayText(5883));
    } else {
      tree_->SetCheckState(entry, kStateWaiting);
    }
    return entry;
  };
  for (CTaskCommWizDataItem& item : list_->Items()) {
    QTreeWidgetItem* node = add(item, nullptr);
    if (item.Children() == nullptr) continue;
    for (CTaskCommWizDataItem& child : item.Children()->Items()) {
      if (node != nullptr) add(child, node);
      else bar_->StepBy(kShare);
    }
    if (node != nullptr) node->setExpanded(true);
  }
}

bool CWizPage_GetProgress::OnCommand(int id) {
  if (id == kIdAgain) {
    StartDownloads();
    return true;
  }
  if (id == 1108) {
    CTaskCommWizDataItem* item = ItemOf(menuEntry_);
    if (item != nullptr && item->Device() != nullptr) {
      std::unique_ptr<CDevicePropDlg> dialog(MakeDevicePropDlg(item->Device(), this));
      if (dialog) dialog->DoModal();
    }
    return true;
  }
  if (id == kIdCancel) {
    PostCommand(ParentWindow(), kIdCancel);
    return true;
  }
  return CWizardPage::OnCommand(id);
}

void CWizPage_GetProgress::StartDownloads() {
  again_->setEnabled(false);
  AbandonThreads();
  const bool everything = bar_->GetPos() >= bar_->Read().maximum;
  if (everything) {
    tree_->ForEachItem([this](QTreeWidgetItem* entry) {
      if (CTaskCommWizDataItem* item = ItemOf(entry)) item->SetDone(false);
      tree_->SetCheckState(entry, kStateWaiting);
      entry->setText(3, QString());
      return true;
    });
    PostTaskComplete();
  }
  int entries = 0;
  tree_->ForEachItem([&entries](QTreeWidgetItem*) {
    ++entries;
    return true;
  });
  bar_->SetRange(0, kShare * std::max(entries, 1));
  bar_->SetPos(0);
  finishedBase_ = 0;
  PostTaskComplete();

  const uint16_t unit = GetAppSettings() != nullptr ? GetAppSettings()->m_wTempScale : kUnitCelsius;
  uint32_t auditBits = 0;
  if (CBrenicApp* app = GetBrenicApp()) auditBits = app->UserSession().Policy().auditBits;
  auto pending = [](int state) { return state == 0 || state == 2 || state == kStateWaiting; };
  CTaskWizard* wizard = Wizard();
  for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* entry = tree_->topLevelItem(i);
    const int state = CCheckTreeCtrl::GetCheckState(entry);
    if (!pending(state)) {
      finishedBase_ += kShare * (1 + entry->childCount());
      continue;
    }
    CTaskCommWizDataItem* item = ItemOf(entry);
    if (item == nullptr || (item->IsDone() && !everything)) {
      finishedBase_ += kShare * (1 + entry->childCount());
      continue;
    }
    auto record = std::make_shared<CWizPage_GetProgress_Data>(this);
    record->SetDevice(item->Device(), false);
    record->m_entry = entry;
    record->m_unit = unit == kUnitFahrenheit || unit == kUnitKelvin ? unit : kUnitCelsius;
    record->m_auditBits = auditBits;
    record->m_stored = item->StoredCount() != kStoredUnknown ? item->StoredCount() : static_cast<uint32_t>(entry->childCount());
    for (int c = 0; c < entry->childCount(); ++c) {
      QTreeWidgetItem* childEntry = entry->child(c);
      CTaskCommWizDataItem* child = ItemOf(childEntry);
      // A held logger's share is carried by its reader's steps.
      finishedBase_ += kShare;
      if (child == nullptr || !pending(CCheckTreeCtrl::GetCheckState(childEntry)) || (child->IsDone() && !everything))
        continue;
      record->AddHeld(child->Device(), child->m_position);
    }
    record->m_onDone = [this](const std::shared_ptr<CWizPage_ThreadData>& r) { OnThreadDone(r); };
    if (!record->Start(&DownloadThreadProc)) {
      finishedBase_ += kShare;
      continue;
    }
    if (wizard != nullptr) wizard->SetBusy(true);
    ++item->m_busy;
    threads_.push_back(record);
  }
  bar_->SetPos(std::min(finishedBase_, bar_->Read().maximum));
  if (threads_.empty()) {
    again_->setEnabled(true);
  } else {
    progressTimer_->start();
  }
}

void CWizPage_GetProgress::OnProgressTimer() {
  int32_t running = 0;
  int32_t notices = 0;
  for (const auto& r : threads_) {
    auto& record = static_cast<CWizPage_GetProgress_Data&>(*r);
    running += std::min(record.m_position.load(), kShare);
    notices += record.m_notices.load();
    std::vector<uint16_t> done;
    {
      std::lock_guard<std::mutex> lock(record.m_heldMutex);
      done.swap(record.m_heldDone);
    }
    for (uint16_t position : done) {
      for (int c = 0; record.m_entry != nullptr && c < record.m_entry->childCount(); ++c) {
        QTreeWidgetItem* childEntry = record.m_entry->child(c);
        CTaskCommWizDataItem* child = ItemOf(childEntry);
        if (child == nullptr || child->m_position != position) continue;
        tree_->SetCheckState(childEntry, kStateSucceeded);
        child->SetDone(true);
      }
    }
  }
  bar_->SetPos(std::min(finishedBase_ + running, bar_->Read().maximum));
  // A download that moves counts as the user's activity: the automatic logoff waits.
  if (notices != noticesSeen_) {
    noticesSeen_ = notices;
    if (CBrenicApp* app = GetBrenicApp(); app != nullptr && app->IdleTracker() != nullptr)
      app->IdleTracker()->Restart();
  }
}

void CWizPage_GetProgress::OnThreadDone(const std::shared_ptr<CWizPage_ThreadData>& base) {
  auto found = std::find(threads_.begin(), threads_.end(), base);
  if (found == threads_.end()) return;
  OnProgressTimer();  // the held loggers the thread marked as read
  auto& record = static_cast<CWizPage_GetProgress_Data&>(*base);
  CTaskCommWizDataItem* item = ItemOf(record.m_entry);
  const int32_t code = record.Code();
  const bool success = code == 0 || code == static_cast<int32_t>(VMAPI_ERR_READINGS_LOST) ||
                       code == static_cast<int32_t>(kErrNoReadings);
  if (item != nullptr) {
    item->SetDone(success);
    if (item->m_busy > 0) --item->m_busy;
  }
  if (record.m_entry != nullptr) {
    tree_->SetCheckState(record.m_entry, success ? kStateSucceeded : kStateFailed);
    record.m_entry->setText(3, DisplayText(success ? 5883 : 5882));
  }
  finishedBase_ += kShare;
  threads_.erase(std::find(threads_.begin(), threads_.end(), base));
  again_->setEnabled(threads_.empty());
  if (CTaskWizard* wizard = Wizard()) wizard->SetBusy(!threads_.empty());
  if (threads_.empty()) progressTimer_->stop();
  OnProgressTimer();
  TakeDoneBits();
  PostTaskComplete();
}

void CWizPage_GetProgress::TakeDoneBits() {
  tree_->ForEachItem([this](QTreeWidgetItem* entry) {
    if (CTaskCommWizDataItem* item = ItemOf(entry))
      item->SetDone(!item->HasError() && CCheckTreeCtrl::GetCheckState(entry) == kStateSucceeded);
    return true;
  });
}

bool CWizPage_GetProgress::UpdateData(bool save) {
  if (!save) return true;
  if (!threads_.empty()) {
    if (ShowMessage(DisplayText(6145), fw::MsgIcon::Exclamation, fw::kMbYesNo) != fw::kIdYes) return false;
    AbandonThreads();
    progressTimer_->stop();
    if (CTaskWizard* wizard = Wizard()) wizard->SetBusy(false);
  }
  TakeDoneBits();
  return true;
}

intptr_t CWizPage_GetProgress::OnNotify(NotifyRecord& record) {
  switch (record.code) {
    case kNotifyTreeChecking:
    case kNotifyTreeUnchecking:
      return 1;
    case kNotifyTreeActivate:
      menuEntry_ = record.treeItem;
      OnCommand(1108);
      return 0;
    case kNotifyTreeContextMenu:
      menuEntry_ = record.treeItem;
      if (record.menu != nullptr && record.treeItem != nullptr)
        record.menu->addAction(DisplayText(14331), this, [this] { OnCommand(1108); });
      return 0;
    default:
      return 0;
  }
}
