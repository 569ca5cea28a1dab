#include "program/wizards/get_locate_page.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "devicelib/include/vmapi.h"
#include "program/document_ui/device_prop_dialogs.h"
#include "program/document/lang_text.h"
#include "program/document/logger.h"
#include "program/framework/gui_thread.h"
#include "program/binding/app_settings.h"
#include "program/controls/check_states.h"
#include "program/controls/progress_bar.h"
#include "program/binding/resource_module.h"
#include "program/controls/static_text.h"
#include "program/controls/tree_ctrl.h"
#include "program/wizards/download_wizard.h"
#include "program/wizards/wizard_pages_common.h"
#include "program/wizards/wizard_text_ids.h"

namespace {

constexpr int kDeviceRole = Qt::UserRole + 10;
constexpr int kPositionRole = Qt::UserRole + 11;
// A reader counts its stored loggers in 16 bits.
constexpr uint32_t kMostStoredLoggers = 0xFFFF;

}  // namespace

CWizPage_GetLocate::CWizPage_GetLocate(CTaskCommWizData* list, REARM_SETTINGS* rearm, QWidget* parent)
    : CSearchPage(kTemplate, {kIdMessage, kIdProgress, kIdSearch, kIdSearching}, parent), list_(list), rearm_(rearm) {
  tree_ = new CCheckTreeCtrl(this);
  SetControlId(tree_, kIdTree);
  tree_->setHeaderLabels({DisplayText(14301), DisplayText(14302), DisplayText(14306), DisplayText(14307)});
  tree_->setHeaderHidden(false);
  tree_->setRootIsDecorated(true);
  SetView(tree_);
}

bool CWizPage_GetLocate::HasFinds() const { return tree_->topLevelItemCount() > 0; }

int CWizPage_GetLocate::InitialState(const CLogger* device, bool /*held*/) {
  if (device == nullptr) return 0;
  if (IsReaderClass(device->DeviceClass())) return ReportedStoredCount(*device) == 0 ? 3 : 0;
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
  if (id == kCmdProperties) {
    OnProperties(menuEntry_);
    return true;
  }
  return CSearchPage::OnCommand(id);
}

void CWizPage_GetLocate::StartSearch() {
  const CAppSettings* settings = BeginSearch();
  if (settings == nullptr) return;
  tree_->clear();
  firstType_ = 0;
  if (list_ != nullptr) list_->RemoveAll();
  if (rearm_ != nullptr) {
    // The restart pages are offered only when the search finds something they apply to.
    savedRestart_ = static_cast<uint16_t>(rearm_->flags & (REARM_SETTINGS::kModeMask | REARM_SETTINGS::kDeleteBlock));
    rearm_->flags = static_cast<uint16_t>(rearm_->flags & ~(REARM_SETTINGS::kModeMask | REARM_SETTINGS::kDeleteBlock));
  }
  unit_ = (static_cast<int32_t>(settings->m_identifyOrder.size()) + 50) * 20;
  PostTaskComplete();
  threads_ = StartPortSearches(*settings, Wizard(), [this] {
    auto record = std::make_shared<CWizPage_GetLocate_Data>(this);
    record->m_share = 2 * unit_;
    record->m_onDone = [this](const std::shared_ptr<CWizPage_ThreadData>& r) { OnThreadDone(r); };
    return record;
  });
  SearchStarted(2 * unit_ * (InactivePorts(*settings) + 1));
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
  // Readers that do not report their count end the walk by refusing the group beyond it.
  const uint32_t reported = ReportedStoredCount(*reader);
  const uint32_t held = reported != kStoredUnknown ? reported : kMostStoredLoggers;
  const uint32_t steps = reported != kStoredUnknown ? reported : 1;
  record.m_step.store(steps > 1000 ? 1 : static_cast<int32_t>(1000 / (18 * std::max<uint32_t>(steps, 1))));
  for (uint32_t i = 0; i < held && record.Code() == 0; ++i) {
    DEVICE_HANDLE* handle = nullptr;
    if (reader->GetDataGroup(&handle, i, 0, 0) == 0) {
      if (reader->GetLastError() == static_cast<int32_t>(VMAPI_ERR_UNSUPPORTED)) break;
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
    const bool posted = fw::PostToGuiThread([base, child, position] {
      auto* page = qobject_cast<CWizPage_GetLocate*>(base->Page());
      if (page != nullptr && !base->IsAbandoned()) page->AddHeldLogger(base, child, position);
      child->CloseWhenUnused();
      child->Release();
    });
    if (!posted) {
      child->CloseWhenUnused();
      child->Release();
    }
  }
  reader->SetPasswordState(0x1107, 0);
  reader->InitCallback(nullptr, 0);
  record.Finish();
}

void CWizPage_GetLocate::OnThreadDone(const std::shared_ptr<CWizPage_ThreadData>& base) {
  if (std::find(threads_.begin(), threads_.end(), base) == threads_.end()) return;
  auto& record = static_cast<CWizPage_GetLocate_Data&>(*base);
  CTaskWizard* wizard = Wizard();
  CLogger* device = record.Device();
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
      auto walkRecord = std::make_shared<CWizPage_GetLocate_Data>(this);
      walkRecord->m_node = node;
      walkRecord->m_portIndex = record.m_portIndex;
      walkRecord->m_port = record.m_port;
      walkRecord->m_share = unit_;
      walkRecord->SetDevice(device, true);
      walkRecord->m_onDone = [this](const std::shared_ptr<CWizPage_ThreadData>& r) { OnThreadDone(r); };
      if (walkRecord->Start(&ReadHeldLoggersThreadProc)) {
        threads_.push_back(walkRecord);
        // The walk carries half of the port's share.
        finishedBase_ -= unit_;
      }
    }
  } else if (record.Code() == 0 && walk && list_ != nullptr) {
    // The walk went through every logger the reader stores: now their number is known.
    if (CTaskCommWizDataItem* reader = list_->FindByDevice(device); reader != nullptr) {
      reader->m_stored = static_cast<uint32_t>(record.m_processed);
      if (reader->m_stored == 0) {
        reader->SetCheckState(3);
        tree_->SetCheckState(record.m_node, 3);
      } else if (rearm_ != nullptr) {
        rearm_->flags = static_cast<uint16_t>(rearm_->flags | (savedRestart_ & REARM_SETTINGS::kDeleteBlock));
      }
    }
  }
  // The record lets go of its device; the item holds its own reference.
  TakeRecord(base);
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
      if (reader ? item->StoredCount() == 0 : device->ReadingCount() == 0) return 1;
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
      if (IsReaderClass(device->DeviceClass())) return item->StoredCount() == 0 ? 1 : 0;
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
  state_ |= 1;
  search_->setEnabled(true);
  ShowResult();
  firstType_ = list_->GetFirstDeviceType();
  if (firstType_ != 0) PostTaskComplete();
}
