/*
 * Runs a device search from task callbacks and keeps a check tree in step with the wizard's device
 * list. StartSearch empties both and starts the port tasks; OnSearchDone appends an item with its
 * entry and, for a reader, starts a second task whose loggers arrive through AddHeldLogger until
 * OnWalkDone settles their count. Entries refer to items by device address and position, so an
 * item must be in the list before its entry is of use. After that the tree leads: OnNotify vets
 * the user's changes and UpdateCheckStates copies the outcome into the list. Callbacks from tasks
 * the page no longer tracks are dropped.
 */
#include "program/wizards/get_locate_page.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "program/document_ui/device_prop_dialogs.h"
#include "program/document/lang_text.h"
#include "program/document/logger.h"
#include "program/binding/app_settings.h"
#include "program/controls/check_states.h"
#include "program/controls/progress_bar.h"
#include "program/binding/resource_module.h"
#include "program/controls/static_text.h"
#include "program/controls/tree_ctrl.h"
#include "program/tasks/held_loggers_task.h"
#include "program/wizards/download_wizard.h"
#include "program/wizards/wizard_pages_common.h"
#include "program/wizards/wizard_text_ids.h"

namespace {

// Both roles sit in column 0 of an entry and form the key that ItemOf looks up: the device's
// address and its position in a reader. The address is a plain number that holds no reference to
// the device.
constexpr int kDeviceRole = Qt::UserRole + 10;
constexpr int kPositionRole = Qt::UserRole + 11;

}  // namespace

CWizPage_GetLocate::CWizPage_GetLocate(CTaskCommWizData* list, REARM_SETTINGS* rearm, QWidget* parent)
    : CSearchPage(kTemplate, {kIdMessage, kIdProgress, kIdSearch, kIdSearching}, parent), list_(list), rearm_(rearm) {
  tree_ = new CCheckTreeCtrl(this);
  SetControlId(tree_, kIdTree);
  tree_->setHeaderLabels({DisplayText(14301), DisplayText(14302), DisplayText(14306), DisplayText(14307)});
  tree_->setHeaderHidden(false);
  // The branch room before the check boxes is left empty until a reader shows loggers.
  tree_->setRootIsDecorated(false);
  SetView(tree_);
}

bool CWizPage_GetLocate::HasFinds() const { return tree_->topLevelItemCount() > 0; }

// State 3 marks a device with nothing to download, 0 one that may be checked: a logger with 0
// readings gives 3, one with 250 gives 0. A reader goes by the stored count it reports, which
// OnWalkDone later replaces with the number actually walked.
int CWizPage_GetLocate::InitialState(const CLogger* device, bool /*held*/) {
  if (device == nullptr) return 0;
  if (device->IsReaderClass()) return ReportedStoredCount(*device) == 0 ? 3 : 0;
  return device->ReadingCount() == 0 ? 3 : 0;
}

uint16_t CWizPage_GetLocate::AccessMask(uint32_t productType) { return BaseAccessMask(productType); }

bool CWizPage_GetLocate::OnInitDialog() {
  CWizardPage::OnInitDialog();
  // Column sizing waits for the event loop, after the entries added below exist. With the tree as
  // context object, Qt drops the call if the tree is destroyed first.
  QTimer::singleShot(0, tree_, [tree = tree_] { SizeDeviceColumns(tree, 4); });
  // A list that already has items is shown as it stands; a search would lose it, since StartSearch
  // begins by emptying the list.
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
  // Without settings the method ends before the tree and the list are cleared, so earlier finds
  // stay in place.
  if (settings == nullptr) return;
  tree_->clear();
  firstType_ = 0;
  if (list_ != nullptr) list_->RemoveAll();
  if (rearm_ != nullptr) {
    // The restart pages are offered only when the search finds something they apply to.
    savedRestart_ = static_cast<uint16_t>(rearm_->flags & (REARM_SETTINGS::kModeMask | REARM_SETTINGS::kDeleteBlock));
    // The two groups of bits come back separately from savedRestart_: OnSearchDone returns the
    // mode for a logger, OnWalkDone the delete bit for a reader that holds loggers. With 0x0024
    // saved, a logger alone brings back 0x0004 (mode 1) and such a reader 0x0020. Saving has to
    // come before this clearing.
    rearm_->flags = static_cast<uint16_t>(rearm_->flags & ~(REARM_SETTINGS::kModeMask | REARM_SETTINGS::kDeleteBlock));
  }
  // Progress units grow with the identify order. Ten entries give (10 + 50) * 20 = 1200; a port
  // gets twice that, 2400, so that a reader's walk can take 1200 of it.
  unit_ = (static_cast<int32_t>(settings->m_identifyOrder.size()) + 50) * 20;
  PostTaskComplete();
  StartPortSearches(*settings, 2 * unit_, [this] {
    auto task = std::make_shared<CPortSearchTask>(this, CPortSearchTask::Pace::kDownloadSearch);
    // The finished task arrives as the argument; capturing the shared pointer here would make the
    // task own itself.
    task->m_onDone = [this](const std::shared_ptr<CWizPage_ThreadData>& t) { OnSearchDone(t); };
    return task;
  });
  SearchStarted(2 * unit_ * (InactivePorts(*settings) + 1));
}

// Handles the end of a port search, with or without a device. Once past the tracking test, every
// path reaches TakeTask, so a port where nothing was found also gives up its record and lets the
// search end.
void CWizPage_GetLocate::OnSearchDone(const std::shared_ptr<CWizPage_ThreadData>& task) {
  if (!Tracks(task.get())) return;
  CTaskWizard* wizard = Wizard();
  CLogger* device = task->Device();
  if (task->Code() == 0 && device != nullptr && list_ != nullptr) {
    const uint32_t type = device->ProductType();
    // Asked before the append, so that the new device is compared with what the list held until
    // now.
    const uint32_t firstType = list_->GetFirstDeviceType();
    if (!device->IsReaderClass()) {
      // A kind that differs starts in state 2, which also keeps it out of the access test below,
      // as that wants 0. Without a wizard the kinds are not compared.
      const int initial = wizard == nullptr || wizard->KindsDiffer(firstType, type) == 0 ? InitialState(device, false) : 2;
      CTaskCommWizDataItem& item = list_->Append(CTaskCommWizDataItem(device, initial));
      const uint16_t mask = AccessMask(type);
      // A logger with readings starts checked when both access tests pass; otherwise it stays at
      // 0, and access is requested when the user checks it. This has to precede AddEntry, which
      // copies the item's state into the tree.
      if (initial == 0 && item.NeedsAccess(mask) == 0 && item.ConfirmAccess(nullptr, 0, mask))
        item.SetCheckState(device->ReadingCount() == 0 ? 3 : 1);
      AddEntry(item, nullptr);
      if (rearm_ != nullptr)
        rearm_->flags = static_cast<uint16_t>(rearm_->flags | (savedRestart_ & REARM_SETTINGS::kModeMask));
    } else {
      CTaskCommWizDataItem& item = list_->Append(CTaskCommWizDataItem(device, InitialState(device, false)));
      QTreeWidgetItem* node = AddEntry(item, nullptr);
      auto walk = std::make_shared<CHeldLoggersTask>(this);
      walk->SetDevice(device, true);
      // The handler lives in the walk: a plain pointer to the walk, which a shared one
      // would keep alive for ever.
      walk->m_onHeld = [this, held = walk.get(), node](CLogger* logger, uint16_t position) {
        AddHeldLogger(*held, node, logger, position);
      };
      walk->m_onDone = [this, node](const std::shared_ptr<CWizPage_ThreadData>& t) { OnWalkDone(t, node); };
      // The walk is tracked before TakeTask takes the search's record, so the two overlap and the
      // result is not shown too early. If the walk does not start, the reader has no entries
      // beneath it and OnNotify refuses to check it.
      if (walk->Start()) {
        // The walk carries half of the port's share.
        Track(walk, unit_);
        // The search's record stands for the whole port, 2 * unit_. Half is taken back because the
        // walk brings in its own unit_ when it ends; the port would otherwise count 3 * unit_.
        finishedBase_ -= unit_;
      }
    }
  }
  // The task lets go of its device; the item holds its own reference.
  TakeTask(task);
}

// A walk that failed leaves the reader's count and state as they were, and the loggers it had
// already delivered stay in the list.
void CWizPage_GetLocate::OnWalkDone(const std::shared_ptr<CWizPage_ThreadData>& task, QTreeWidgetItem* node) {
  if (!Tracks(task.get())) return;
  if (task->Code() == 0 && list_ != nullptr) {
    // The walk went through every logger the reader stores: now their number is known.
    if (CTaskCommWizDataItem* reader = list_->FindByDevice(task->Device()); reader != nullptr) {
      reader->m_stored = static_cast<uint32_t>(static_cast<const CHeldLoggersTask&>(*task).m_processed);
      // An empty reader is crossed in the item and in the entry: TakeTask copies the tree's states
      // into the list, so a state set on the item alone would be undone.
      if (reader->m_stored == 0) {
        reader->SetCheckState(3);
        tree_->SetCheckState(node, 3);
      } else if (rearm_ != nullptr) {
        rearm_->flags = static_cast<uint16_t>(rearm_->flags | (savedRestart_ & REARM_SETTINGS::kDeleteBlock));
      }
    }
  }
  TakeTask(task);
}

// The record goes first, because Searching() is asked afterwards whether other tasks remain. The
// list receives the tree's states before PostTaskComplete, so whoever reacts to it reads current
// ones.
void CWizPage_GetLocate::TakeTask(const std::shared_ptr<CWizPage_ThreadData>& task) {
  TakeRecord(task);
  UpdateCheckStates();
  PostTaskComplete();
  if (!Searching()) ShowResult();
}

// Runs while the walk is still going. The reader is looked up by its device for each logger, so no
// reference to its item has to outlive the appends made for other ports.
void CWizPage_GetLocate::AddHeldLogger(const CWizPage_ThreadData& walk, QTreeWidgetItem* node, CLogger* logger,
                                       uint16_t position) {
  if (!Tracks(&walk) || list_ == nullptr) return;
  CTaskCommWizDataItem* reader = list_->FindByDevice(walk.Device());
  if (reader == nullptr) return;
  CTaskCommWizDataItem child(logger, InitialState(logger, true));
  child.m_position = position;
  CTaskCommWizDataItem& added = reader->EnsureChildren().Append(child);
  AddEntry(added, node);
  UpdateCheckStates();
  PostTaskComplete();
}

// An item with an error shows the fixed mark in place of its check state. A child entry also
// changes its parent, whose state depends on the loggers beneath it.
QTreeWidgetItem* CWizPage_GetLocate::AddEntry(CTaskCommWizDataItem& item, QTreeWidgetItem* parent) {
  QTreeWidgetItem* entry = MakeDeviceEntry(tree_, parent, item.Device(), item.m_position, true);
  entry->setData(0, kDeviceRole, QVariant::fromValue(reinterpret_cast<quintptr>(item.Device())));
  entry->setData(0, kPositionRole, item.m_position);
  tree_->SetCheckState(entry, item.HasError() ? kCheckFixed : item.CheckState());
  if (parent != nullptr) {
    tree_->setRootIsDecorated(true);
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

// The tree is the source and the list the copy. An item with an error is written as 0 whatever its
// entry shows, which keeps it from getting a row on the progress page.
void CWizPage_GetLocate::UpdateCheckStates() {
  tree_->ForEachItem([this](QTreeWidgetItem* entry) {
    if (CTaskCommWizDataItem* item = ItemOf(entry))
      item->SetCheckState(item->HasError() ? 0 : CCheckTreeCtrl::GetCheckState(entry));
    return true;
  });
}

// Loggers in state 3 have no say: children 1, 3, 1 give the reader 1, while 1, 0, 3 give 2. If
// there are no others, the reader's state bits are cleared.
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

// For the two notifications sent before a change, 1 refuses it and 0 lets it happen. When
// checking, access is requested last, so the user is not asked about a device that would be
// refused anyway.
intptr_t CWizPage_GetLocate::OnNotify(NotifyRecord& record) {
  QTreeWidgetItem* entry = record.treeItem;
  CTaskWizard* wizard = Wizard();
  switch (record.code) {
    case kNotifyTreeChecking: {
      if (Searching()) return 1;
      CTaskCommWizDataItem* item = ItemOf(entry);
      if (item == nullptr || item->HasError() || item->Device() == nullptr) return 1;
      CLogger* device = item->Device();
      const bool reader = device->IsReaderClass();
      if (reader ? item->StoredCount() == 0 : device->ReadingCount() == 0) return 1;
      if (wizard != nullptr && wizard->KindsDiffer(list_->GetFirstDeviceType(), item->GetProductType()) != 0) return 1;
      // A stored logger is reached through its reader, so the reader's access is settled before
      // the logger's own.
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
      if (Searching()) return 1;
      CTaskCommWizDataItem* item = ItemOf(entry);
      if (item == nullptr || item->IsDone()) return 1;
      if (entry->parent() != nullptr) return 0;
      CLogger* device = item->Device();
      if (item->HasError() || device == nullptr) return 1;
      if (device->IsReaderClass()) return item->StoredCount() == 0 ? 1 : 0;
      return device->ReadingCount() == 0 ? 1 : 0;
    }
    case kNotifyTreeCheckChanged: {
      // A change on a reader goes down to its loggers, except crossed ones: 0, 3, 1 under a reader
      // that became checked turns into 1, 3, 1. A reader state other than 1 clears them.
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
      // A change on a stored logger goes up to its reader instead. Both directions come before
      // UpdateCheckStates, which records the finished tree in the list.
      if (entry != nullptr && entry->parent() != nullptr) RecomputeParent(entry->parent());
      UpdateCheckStates();
      PostTaskComplete();
      return 0;
    }
    case kNotifyTreeActivate:
      OnProperties(entry);
      return 0;
    case kNotifyTreeContextMenu:
      // Kept for the menu's handler, which runs later and goes through OnCommand, where no entry
      // is passed.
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

// Needs a list, which OnInitDialog has checked. AddEntry takes the states from the items, so the
// earlier choices reappear, and a reader's state is worked out again as its loggers are added.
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
