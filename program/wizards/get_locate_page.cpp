#include "program/wizards/get_locate_page.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "devicelib/include/vmapi.h"
#include "program/document/device_prop_dialogs.h"
#include "program/document/lang_text.h"
#include "program/document/logger.h"
#include "program/shell/app_settings.h"
#include "program/shell/check_states.h"
#include "program/shell/progress_bar.h"
#include "program/shell/resource_module.h"
#include "program/shell/static_text.h"
#include "program/shell/tree_ctrl.h"
#include "program/wizards/download_wizard.h"
#include "program/wizards/wizard_pages_common.h"
#include "program/wizards/wizard_text_ids.h"

namespace {

constexpr int kDeviceRole = Qt::UserRole + 10;
constexpr int kPositionRole = Qt::UserRole + 11;
constexpr int kProgressTickMs = 100;

}  // namespace

CWizPage_GetLocate::CWizPage_GetLocate(CTaskCommWizData* list, REARM_SETTINGS* rearm, QWidget* parent)
    : CWizardPage(kTemplate, parent), list_(list), rearm_(rearm) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  message_ = new CLocateMessageBtn(this);
  SetControlId(message_, kIdMessage);
  message_->SetMessageId(5025);
  message_->hide();
  connect(message_, &QAbstractButton::clicked, this, [this] { StartSearch(); });
  tree_ = new CCheckTreeCtrl(this);
  SetControlId(tree_, kIdTree);
  tree_->setHeaderLabels({DisplayText(14301), DisplayText(14302), DisplayText(14306), DisplayText(14307)});
  tree_->setHeaderHidden(false);
  tree_->setRootIsDecorated(true);
  layout->addWidget(tree_, 1);
  layout->addWidget(message_, 1);

  auto* row = new QHBoxLayout;
  bar_ = new CMyProgressBar(this);
  SetControlId(bar_, kIdProgress);
  search_ = new QPushButton(DisplayText(wiztext::kSearchButton), this);
  SetControlId(search_, kIdSearch);
  connect(search_, &QPushButton::clicked, this, [this] { StartSearch(); });
  row->addWidget(bar_, 1);
  row->addWidget(search_);
  layout->addLayout(row);
  searching_ = new CFlashStatic(this);
  SetControlId(searching_, kIdSearching);
  searching_->setText(DisplayText(wiztext::kSearching));
  searching_->hide();
  layout->addWidget(searching_);

  progressTimer_ = new QTimer(this);
  progressTimer_->setInterval(kProgressTickMs);
  connect(progressTimer_, &QTimer::timeout, this, [this] { OnProgressTimer(); });
}

CWizPage_GetLocate::~CWizPage_GetLocate() { AbandonThreads(); }

int CWizPage_GetLocate::InitialState(const CLogger* device, bool /*held*/) {
  if (device == nullptr) return 0;
  if (IsReaderClass(device->DeviceClass())) return device->m_info.limit == 0 ? 3 : 0;
  return device->ReadingCount() == 0 ? 3 : 0;
}

uint16_t CWizPage_GetLocate::AccessMask(uint32_t productType) { return BaseAccessMask(productType); }

bool CWizPage_GetLocate::OnInitDialog() {
  CWizardPage::OnInitDialog();
  QTimer::singleShot(0, tree_, [tree = tree_] { SizeDeviceColumns(tree, 4); });
  if (list_ == nullptr || list_->Items().empty()) {
    PostCommand(this, CTaskWizard::kCmdStartSearch);
  } else {
    RebuildFromList();
  }
  return true;
}

bool CWizPage_GetLocate::OnCommand(int id) {
  switch (id) {
    case kIdSearch:
    case CTaskWizard::kCmdStartSearch:
      StartSearch();
      return true;
    case CTaskWizard::kCmdStopSearch:
      StopSearch();
      return true;
    case kCmdProperties:
      OnProperties(menuEntry_);
      return true;
    case kIdCancel:
      PostCommand(ParentWindow(), kIdCancel);
      return true;
    default:
      return CWizardPage::OnCommand(id);
  }
}

void CWizPage_GetLocate::AbandonThreads() {
  for (auto& record : threads_) record->Abandon();
  threads_.clear();
}

void CWizPage_GetLocate::StopSearch() {
  if (threads_.empty()) return;
  AbandonThreads();
  if (CTaskWizard* wizard = Wizard()) wizard->SetBusy(false);
  state_ |= 1;
  ShowResult();
}

void CWizPage_GetLocate::StartSearch() {
  CAppSettings* settings = GetAppSettings();
  if (!search_->isEnabled() || settings == nullptr || settings->m_ports.empty()) return;
  message_->hide();
  tree_->show();
  search_->setEnabled(false);
  tree_->clear();
  AbandonThreads();
  state_ = 0;
  firstType_ = 0;
  if (list_ != nullptr) list_->RemoveAll();
  if (rearm_ != nullptr) {
    // The restart pages are offered only when the search finds something they apply to.
    savedRestart_ = static_cast<uint16_t>(rearm_->flags & (REARM_SETTINGS::kModeMask | REARM_SETTINGS::kDeleteBlock));
    rearm_->flags = static_cast<uint16_t>(rearm_->flags & ~(REARM_SETTINGS::kModeMask | REARM_SETTINGS::kDeleteBlock));
  }
  int inactive = 0;
  for (uint32_t port : settings->m_ports) inactive += CAppSettings::IsPreferredPort(port) ? 0 : 1;
  unit_ = (static_cast<int32_t>(settings->m_identifyOrder.size()) + 50) * 20;
  bar_->SetRange(0, 2 * unit_ * (inactive + 1));
  bar_->SetPos(0);
  finishedBase_ = 0;
  searching_->StartFlashing();
  PostTaskComplete();

  for (size_t i = 0; i < settings->m_ports.size(); ++i) {
    const uint32_t entry = settings->m_ports[i];
    if (!CAppSettings::IsPreferredPort(entry)) continue;
    auto record = std::make_shared<CWizPage_GetLocate_Data>(this);
    record->m_portIndex = static_cast<int32_t>(i);
    record->m_port = CAppSettings::PortNumberOf(entry);
    record->m_portKind = CAppSettings::PortKindOf(entry);
    record->m_order = settings->m_identifyOrder;
    record->m_share = 2 * unit_;
    record->m_onDone = [this](const std::shared_ptr<CWizPage_ThreadData>& r) { OnThreadDone(r); };
    if (!record->Start(&SearchPortThreadProc)) continue;
    if (CTaskWizard* wizard = Wizard()) wizard->SetBusy(true);
    threads_.push_back(record);
  }
  if (threads_.empty()) {
    state_ |= 1;
    search_->setEnabled(true);
    ShowResult();
  } else {
    progressTimer_->start();
  }
}

int32_t CWizPage_GetLocate_Data::NoticeStep() {
  if (m_node != nullptr) return m_step.load();
  const CLogger* device = Device();
  const uint32_t deviceClass = device != nullptr ? device->DeviceClass() : 0;
  switch (deviceClass) {
    case 0: return 20;
    case 1: case 3: case 4: return 117;
    case 2: return 57;
    case 5: case 9: case 11: case 15: return 55;
    case 10: return 68;
    case 13: case 14: return 40;
    default: return 1;
  }
}

void SearchPortThreadProc(const std::shared_ptr<CWizPage_ThreadData>& base) {
  auto& record = static_cast<CWizPage_GetLocate_Data&>(*base);
  // An earlier, abandoned search may still hold the port: one thread at a time.
  if (!CDeviceLease::Instance().Acquire(CDeviceLease::kPort, record.m_port, record)) {
    record.Finish();
    return;
  }
  record.HoldLease(CDeviceLease::kPort, record.m_port);
  auto* device = new CLogger();
  record.SetDevice(device, true);
  if (device->Handle() == nullptr) {
    record.SetCode(kCodeNothingDone);
    record.Finish();
    return;
  }
  const auto userData = reinterpret_cast<intptr_t>(&record);
  if (record.m_portKind == CAppSettings::kPortSerial) {
    device->InitSerialConnection(record.m_port, &WizardProgressCallback, userData);
  } else {
    // No infrared connection exists on this system: any other kind does nothing.
    record.SetCode(kCodeNothingDone);
  }
  if (record.Code() == 0) {
    device->SetIdentifyOrder(record.m_order.data(), static_cast<uint32_t>(record.m_order.size()));
    device->SetPasswordState(3, 1);
    if (device->ReadConfiguration() == 0 && record.Code() == 0)
      record.SetCode(ThreadFailureCode(record, static_cast<int32_t>(device->m_lastError)));
    device->SetPasswordState(3, 0);
  }
  // The callback's user data is this record: it goes before the record can.
  device->InitCallback(nullptr, 0);
  record.Finish();
}

void ReadHeldLoggersThreadProc(const std::shared_ptr<CWizPage_ThreadData>& base) {
  auto& record = static_cast<CWizPage_GetLocate_Data&>(*base);
  CLogger* reader = record.Device();
  if (reader == nullptr || !IsReaderClass(reader->DeviceClass())) {
    record.SetDevice(nullptr, false);
    record.SetCode(kCodeNothingDone);
    record.Finish();
    return;
  }
  if (record.Code() != 0 ||
      !CDeviceLease::Instance().Acquire(CDeviceLease::kLogger, reinterpret_cast<uintptr_t>(reader), record)) {
    record.Finish();
    return;
  }
  record.HoldLease(CDeviceLease::kLogger, reinterpret_cast<uintptr_t>(reader));
  reader->InitCallback(&WizardProgressCallback, reinterpret_cast<intptr_t>(&record));
  reader->SetPasswordState(0x1107, 1);
  const uint32_t held = reader->m_info.limit;
  record.m_step.store(held > 1000 ? 1 : static_cast<int32_t>(1000 / (18 * std::max<uint32_t>(held, 1))));
  for (uint32_t i = 0; i < held; ++i) {
    DEVICE_HANDLE* handle = nullptr;
    if (reader->GetDataGroup(&handle, i, 0, 0) == 0) {
      ++record.m_processed;
      continue;
    }
    if (record.Code() != 0) {
      LibCloseDevice(handle);
      record.SetCode(reader->GetLastError());
      break;
    }
    auto* child = new CLogger();
    child->AdoptHandle(handle);
    child->AddRef();
    if (child->ReadConfiguration() == 0 || record.Code() != 0) {
      const bool stop = record.Code() != 0;
      child->CloseWhenUnused();
      child->Release();
      if (stop) {
        record.SetCode(reader->GetLastError());
        break;
      }
      continue;
    }
    const auto position = static_cast<uint16_t>(record.m_processed);
    ++record.m_processed;
    // The page takes the logger on the GUI thread; without a page it is closed there.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [base, child, position] {
          auto* page = qobject_cast<CWizPage_GetLocate*>(base->Page());
          if (page != nullptr && !base->IsAbandoned()) page->AddHeldLogger(base, child, position);
          child->CloseWhenUnused();
          child->Release();
        },
        Qt::QueuedConnection);
  }
  reader->SetPasswordState(0x1107, 0);
  reader->InitCallback(nullptr, 0);
  record.Finish();
}

void CWizPage_GetLocate::OnProgressTimer() {
  int32_t running = 0;
  for (const auto& r : threads_) {
    const auto& record = static_cast<const CWizPage_GetLocate_Data&>(*r);
    running += std::min(record.m_position.load(), record.m_share);
  }
  bar_->SetPos(std::min(finishedBase_ + running, bar_->Read().maximum));
}

void CWizPage_GetLocate::OnThreadDone(const std::shared_ptr<CWizPage_ThreadData>& base) {
  auto found = std::find(threads_.begin(), threads_.end(), base);
  if (found == threads_.end()) return;
  auto& record = static_cast<CWizPage_GetLocate_Data&>(*base);
  CTaskWizard* wizard = Wizard();
  CLogger* device = record.Device();
  finishedBase_ += record.m_share;
  const bool walk = record.m_node != nullptr;

  if (record.Code() == 0 && device != nullptr && list_ != nullptr && !walk) {
    const uint32_t type = device->ProductType();
    const uint32_t firstType = list_->GetFirstDeviceType();
    if (!IsReaderClass(device->DeviceClass())) {
      const int initial = wizard == nullptr || wizard->KindsDiffer(firstType, type) == 0 ? InitialState(device, false) : 2;
      CTaskCommWizDataItem& item = list_->Append(CTaskCommWizDataItem(device, initial));
      const uint16_t mask = AccessMask(type);
      if (initial == 0 && item.NeedsAccess(mask) == 0 && item.ConfirmAccess(nullptr, 0, mask))
        item.SetCheckState(device->ReadingCount() == 0 ? 3 : 1);
      AddEntry(item, nullptr);
      if (rearm_ != nullptr)
        rearm_->flags = static_cast<uint16_t>(rearm_->flags | (savedRestart_ & REARM_SETTINGS::kModeMask));
    } else {
      CTaskCommWizDataItem& item = list_->Append(CTaskCommWizDataItem(device, InitialState(device, false)));
      QTreeWidgetItem* node = AddEntry(item, nullptr);
      if (device->m_info.limit != 0 && rearm_ != nullptr)
        rearm_->flags = static_cast<uint16_t>(rearm_->flags | (savedRestart_ & REARM_SETTINGS::kDeleteBlock));
      auto walkRecord = std::make_shared<CWizPage_GetLocate_Data>(this);
      walkRecord->m_node = node;
      walkRecord->m_portIndex = record.m_portIndex;
      walkRecord->m_port = record.m_port;
      walkRecord->m_share = unit_;
      walkRecord->SetDevice(device, true);
      walkRecord->m_onDone = [this](const std::shared_ptr<CWizPage_ThreadData>& r) { OnThreadDone(r); };
      if (walkRecord->Start(&ReadHeldLoggersThreadProc)) {
        if (wizard != nullptr) wizard->SetBusy(true);
        threads_.push_back(walkRecord);
        finishedBase_ -= unit_;
      }
    }
  }
  // The record lets go of its device; the item holds its own reference.
  threads_.erase(std::find(threads_.begin(), threads_.end(), base));
  state_ = static_cast<uint16_t>(threads_.empty() ? state_ | 1 : state_ & ~1);
  search_->setEnabled(threads_.empty());
  if (wizard != nullptr) wizard->SetBusy(!threads_.empty());
  UpdateCheckStates();
  PostTaskComplete();
  if (threads_.empty()) ShowResult();
}

void CWizPage_GetLocate::AddHeldLogger(const std::shared_ptr<CWizPage_ThreadData>& base, CLogger* logger,
                                       uint16_t position) {
  if (std::find(threads_.begin(), threads_.end(), base) == threads_.end() || list_ == nullptr) return;
  auto& record = static_cast<CWizPage_GetLocate_Data&>(*base);
  CTaskCommWizDataItem* reader = list_->FindByDevice(record.Device());
  if (reader == nullptr) return;
  CTaskCommWizDataItem child(logger, InitialState(logger, true));
  child.m_position = position;
  CTaskCommWizDataItem& added = reader->EnsureChildren().Append(child);
  AddEntry(added, record.m_node);
  UpdateCheckStates();
  PostTaskComplete();
}

void CWizPage_GetLocate::ShowResult() {
  progressTimer_->stop();
  bar_->SetPos(bar_->Read().maximum);
  searching_->StopFlashing();
  searching_->hide();
  const bool any = tree_->topLevelItemCount() > 0;
  tree_->setVisible(any);
  message_->setVisible(!any);
}

QTreeWidgetItem* CWizPage_GetLocate::AddEntry(CTaskCommWizDataItem& item, QTreeWidgetItem* parent) {
  QTreeWidgetItem* entry = MakeDeviceEntry(tree_, parent, item.Device(), item.m_position, true);
  entry->setData(0, kDeviceRole, QVariant::fromValue(reinterpret_cast<quintptr>(item.Device())));
  entry->setData(0, kPositionRole, item.m_position);
  tree_->SetCheckState(entry, item.HasError() ? kCheckFixed : item.CheckState());
  if (parent != nullptr) {
    parent->setExpanded(true);
    RecomputeParent(parent);
  }
  return entry;
}

CTaskCommWizDataItem* CWizPage_GetLocate::ItemOf(const QTreeWidgetItem* entry) const {
  if (entry == nullptr || list_ == nullptr) return nullptr;
  auto* device = reinterpret_cast<CLogger*>(entry->data(0, kDeviceRole).value<quintptr>());
  return list_->FindByDevice(device, static_cast<uint16_t>(entry->data(0, kPositionRole).toUInt()));
}

void CWizPage_GetLocate::UpdateCheckStates() {
  tree_->ForEachItem([this](QTreeWidgetItem* entry) {
    if (CTaskCommWizDataItem* item = ItemOf(entry))
      item->SetCheckState(item->HasError() ? 0 : CCheckTreeCtrl::GetCheckState(entry));
    return true;
  });
}

void CWizPage_GetLocate::RecomputeParent(QTreeWidgetItem* parent) {
  int common = -1;
  bool differ = false, any = false;
  for (int i = 0; i < parent->childCount(); ++i) {
    const int state = CCheckTreeCtrl::GetCheckState(parent->child(i));
    if (state == 3) continue;
    any = true;
    if (common < 0) common = state;
    else if (common != state) differ = true;
  }
  if (!any) {
    CMyTreeCtrl::SetItemStateBits(parent, 0);
    return;
  }
  tree_->SetCheckState(parent, differ ? 2 : common);
}

bool CWizPage_GetLocate::UpdateData(bool save) {
  if (save) UpdateCheckStates();
  return true;
}

intptr_t CWizPage_GetLocate::OnNotify(NotifyRecord& record) {
  QTreeWidgetItem* entry = record.treeItem;
  CTaskWizard* wizard = Wizard();
  switch (record.code) {
    case kNotifyTreeChecking: {
      if (!threads_.empty()) return 1;
      CTaskCommWizDataItem* item = ItemOf(entry);
      if (item == nullptr || item->HasError() || item->Device() == nullptr) return 1;
      CLogger* device = item->Device();
      const bool reader = IsReaderClass(device->DeviceClass());
      if (reader ? device->m_info.limit == 0 : device->ReadingCount() == 0) return 1;
      if (wizard != nullptr && wizard->KindsDiffer(list_->GetFirstDeviceType(), item->GetProductType()) != 0) return 1;
      if (entry->parent() != nullptr) {
        if (CTaskCommWizDataItem* owner = ItemOf(entry->parent());
            owner != nullptr && wizard != nullptr && wizard->OnRequestAccess(0, owner) != 0)
          return 1;
      } else if (reader && entry->childCount() == 0) {
        return 1;
      }
      return wizard != nullptr && wizard->OnRequestAccess(0, item) != 0 ? 1 : 0;
    }
    case kNotifyTreeUnchecking: {
      if (!threads_.empty()) return 1;
      CTaskCommWizDataItem* item = ItemOf(entry);
      if (item == nullptr || item->IsDone()) return 1;
      if (entry->parent() != nullptr) return 0;
      CLogger* device = item->Device();
      if (item->HasError() || device == nullptr) return 1;
      if (IsReaderClass(device->DeviceClass())) return device->m_info.limit == 0 ? 1 : 0;
      return device->ReadingCount() == 0 ? 1 : 0;
    }
    case kNotifyTreeCheckChanged: {
      if (entry != nullptr && entry->childCount() > 0) {
        const bool checked = CCheckTreeCtrl::GetCheckState(entry) == 1;
        int checkedChildren = 0;
        bool someCrossed = false;
        for (int i = 0; i < entry->childCount(); ++i) {
          QTreeWidgetItem* child = entry->child(i);
          const int state = CCheckTreeCtrl::GetCheckState(child);
          if (state == 3) {
            someCrossed = true;
            continue;
          }
          tree_->SetCheckState(child, checked ? 1 : 0);
          checkedChildren += checked ? 1 : 0;
        }
        if (checked && checkedChildren == 0 && !someCrossed) tree_->SetCheckState(entry, 0);
      }
      if (entry != nullptr && entry->parent() != nullptr) RecomputeParent(entry->parent());
      UpdateCheckStates();
      PostTaskComplete();
      return 0;
    }
    case kNotifyTreeActivate:
      OnProperties(entry);
      return 0;
    case kNotifyTreeContextMenu:
      menuEntry_ = entry;
      if (record.menu != nullptr && entry != nullptr)
        record.menu->addAction(DisplayText(14331), this, [this] { OnCommand(kCmdProperties); });
      return 0;
    default:
      return 0;
  }
}

void CWizPage_GetLocate::OnProperties(QTreeWidgetItem* entry) {
  CTaskCommWizDataItem* item = ItemOf(entry);
  if (item == nullptr || item->Device() == nullptr) return;
  std::unique_ptr<CDevicePropDlg> dialog(MakeDevicePropDlg(item->Device(), this));
  if (dialog) dialog->DoModal();
}

void CWizPage_GetLocate::RebuildFromList() {
  tree_->clear();
  for (CTaskCommWizDataItem& item : list_->Items()) {
    QTreeWidgetItem* node = AddEntry(item, nullptr);
    if (item.Children() == nullptr) continue;
    for (CTaskCommWizDataItem& child : item.Children()->Items()) AddEntry(child, node);
  }
  bar_->SetRange(0, 1);
  bar_->SetPos(1);
  state_ |= 1;
  search_->setEnabled(true);
  message_->setVisible(tree_->topLevelItemCount() == 0);
  tree_->setVisible(tree_->topLevelItemCount() != 0);
  firstType_ = list_->GetFirstDeviceType();
  if (firstType_ != 0) PostTaskComplete();
}
