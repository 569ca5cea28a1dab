/*
 * Downloads the chosen devices on worker tasks and turns the results into row marks and done bits.
 * StartDownloads starts a task for a waiting top-level row and hands a reader's waiting loggers to
 * the reader's task. While tasks run, a timer polls them through OnProgressTimer, and OnTaskDone
 * settles one that has ended. The bar counts kShare per row: finishedBase_ holds the shares of
 * rows settled or skipped, and Progress supplies those still running. Leaving during a run needs
 * the user's consent; the tasks are then abandoned, and rows still waiting count as not done.
 */
#include "program/wizards/get_progress_page.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "program/binding/app_services.h"
#include "program/binding/app_settings.h"
#include "program/binding/resource_module.h"
#include "program/binding/user_session.h"
#include "program/controls/check_states.h"
#include "program/controls/progress_bar.h"
#include "program/controls/tree_ctrl.h"
#include "program/document/logger.h"
#include "program/document/sensor_units.h"
#include "program/document_ui/device_prop_dialogs.h"
#include "program/framework/idle_tracker.h"
#include "program/framework/message_box.h"
#include "program/wizards/get_reset_page.h"
#include "program/wizards/wizard_pages_common.h"
#include "program/wizards/wizard_text_ids.h"

namespace {

// Together these form the key ItemOf uses to find a row's item: the device's address and its
// position, kept in column 0.
constexpr int kDeviceRole = Qt::UserRole + 10;
constexpr int kPositionRole = Qt::UserRole + 11;

}  // namespace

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

// The tasks' m_onDone handlers hold the page as a plain pointer, so running tasks are abandoned
// before the page goes.
CWizPage_GetProgress::~CWizPage_GetProgress() { AbandonTasks(); }

// Emptying downloads_ matters as much as abandoning: a completion that still arrives finds no
// record in OnTaskDone and is ignored. Row marks, the timer and the wizard's busy state are left
// to the caller.
void CWizPage_GetProgress::AbandonTasks() {
  for (Download& download : downloads_) download.task->Abandon();
  downloads_.clear();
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
  // The lower limit of 1 keeps the range above zero for an empty list. The bar then stands below
  // its maximum, so StartDownloads still runs and, finding no rows, just enables the button.
  bar_->SetRange(0, kShare * std::max(items, 1));
  bar_->SetPos(0);
  BuildTree();
  // BuildTree has already stepped the bar for items that need no download. With three items, one
  // unchecked and one done, it stands at two of three shares and a run starts; at three of three,
  // the button waits for the user.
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
    // An unchecked or crossed item gets no row and has its share stepped at once. State 2, a
    // reader with mixed loggers, does get one, and its loggers are then judged one by one.
    if (state == 0 || state == 3) {
      bar_->StepBy(kShare);
      return nullptr;
    }
    QTreeWidgetItem* entry = MakeDeviceEntry(tree_, parent, item.Device(), item.m_position, false);
    entry->setText(3, QString());
    entry->setData(0, kDeviceRole, QVariant::fromValue(reinterpret_cast<quintptr>(item.Device())));
    entry->setData(0, kPositionRole, item.m_position);
    if (item.IsDone()) {
      tree_->SetCheckState(entry, kCheckSucceeded);
      bar_->StepBy(kShare);
      if (item.Device() != nullptr && !item.Device()->IsReaderClass()) entry->setText(3, DisplayText(5883));
    } else {
      tree_->SetCheckState(entry, kCheckWaiting);
    }
    return entry;
  };
  for (CTaskCommWizDataItem& item : list_->Items()) {
    QTreeWidgetItem* node = add(item, nullptr);
    if (item.Children() == nullptr) continue;
    for (CTaskCommWizDataItem& child : item.Children()->Items()) {
      // Loggers of a reader without a row get none either, but their shares must still be stepped;
      // the bar would otherwise stay short of its maximum and OnInitDialog would start a run with
      // nothing to do.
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
  if (id == kIdShowReason) {
    // A stored logger fails with its reader's download: the reader says why.
    const QTreeWidgetItem* failed = menuEntry_;
    if (failed != nullptr && failed->parent() != nullptr) failed = failed->parent();
    CTaskCommWizDataItem* item = ItemOf(failed);
    if (item != nullptr && item->Device() != nullptr) {
      CUploadResultsDlg dialog(item->Device(), 0, this);
      dialog.DoModal();
    }
    return true;
  }
  if (id == 1108) {
    // The busy test is needed here as well as in the context menu, because activating a row comes
    // straight to this command.
    CTaskCommWizDataItem* item = ItemOf(menuEntry_);
    // A device being downloaded changes under a dialog: its properties wait for the end.
    if (item != nullptr && item->Device() != nullptr && item->m_busy == 0) {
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
  AbandonTasks();
  // After a run that processed every device (each shows its result), all of them are
  // downloaded again; otherwise only those still waiting or never done. A reader's row
  // holds the result of its download: the loggers it stores that a failure left unread
  // still wait, and the failed reader is downloaded again whole.
  bool everything = tree_->topLevelItemCount() > 0;
  // One succeeded and one failed row give true and both are repeated. One succeeded and one
  // waiting give false, and the succeeded row keeps its result. An empty tree gives false.
  for (int i = 0; everything && i < tree_->topLevelItemCount(); ++i) {
    const int state = CCheckTreeCtrl::GetCheckState(tree_->topLevelItem(i));
    everything = state == kCheckSucceeded || state == kCheckFailed;
  }
  if (everything) {
    // The marks must go back to waiting, because the pending test below passes over rows that show
    // a result.
    tree_->ForEachItem([this](QTreeWidgetItem* entry) {
      if (CTaskCommWizDataItem* item = ItemOf(entry)) item->SetDone(false);
      tree_->SetCheckState(entry, kCheckWaiting);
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
  // The range is counted from the rows here, not from the list as in OnInitDialog: items without a
  // row have no part in a run.
  bar_->SetRange(0, kShare * std::max(entries, 1));
  bar_->SetPos(0);
  finishedBase_ = 0;
  PostTaskComplete();

  const uint16_t unit = GetAppSettings() != nullptr ? GetAppSettings()->m_wTempScale : kUnitCelsius;
  CUserSession* session = nullptr;
  if (CAppServices* app = GetAppServices()) session = &app->UserSession();
  auto pending = [](int state) { return state == 0 || state == 2 || state == kCheckWaiting; };
  CTaskWizard* wizard = Wizard();
  // A row's share goes to one of two places: finishedBase_ if the row is skipped or its task does
  // not start, or the 1 + held shares of its download. A reader with four loggers, one of them
  // already done, puts one share into finishedBase_ and leaves four to its task, which makes five
  // for five rows.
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
    auto task = std::make_shared<CDownloadTask>(this);
    task->SetDevice(item->Device(), false);
    task->m_unit = unit == kUnitFahrenheit || unit == kUnitKelvin ? unit : kUnitCelsius;
    task->m_access = item->m_granted;
    task->m_session = session;
    task->m_auditBits = session != nullptr ? session->Policy().auditBits : 0;
    // When the reader's stored count is unknown, the number of its rows stands in for it. That
    // includes loggers not wanted in this run, unlike held, which counts those handed over.
    task->m_stored = item->StoredCount() != kStoredUnknown ? item->StoredCount() : static_cast<uint32_t>(entry->childCount());
    int held = 0;
    for (int c = 0; c < entry->childCount(); ++c) {
      QTreeWidgetItem* childEntry = entry->child(c);
      CTaskCommWizDataItem* child = ItemOf(childEntry);
      // A stored logger handed to its reader's download is carried by that download's
      // progress; one not downloaded now has had its share.
      if (child == nullptr || !pending(CCheckTreeCtrl::GetCheckState(childEntry)) || (child->IsDone() && !everything)) {
        finishedBase_ += kShare;
        continue;
      }
      task->AddHeld(child->Device(), child->m_position);
      ++held;
    }
    task->m_onDone = [this](const std::shared_ptr<CWizPage_ThreadData>& t) { OnTaskDone(t); };
    // The shares of a task that does not start count as finished, so they do not hold the bar
    // back. They are 1 + held, since skipped loggers were counted in the loop above. The row keeps
    // its waiting mark, so the next run takes it up again.
    if (!task->Start()) {
      finishedBase_ += kShare * (1 + held);
      continue;
    }
    // The busy marks and the record are set after a successful start, because OnTaskDone, which
    // takes them back, acts on recorded downloads only.
    if (wizard != nullptr) wizard->SetBusy(true);
    ++item->m_busy;
    downloads_.push_back({std::move(task), entry, held, 0});
  }
  bar_->SetPos(std::min(finishedBase_, bar_->Read().maximum));
  // With nothing started, no OnTaskDone follows to enable the button, so it happens here.
  if (downloads_.empty()) {
    again_->setEnabled(true);
  } else {
    progressTimer_->start();
  }
}

// Gives the part of the bar a running download has earned. With four loggers handed over and one
// read, the limit is 2/4 of kShare: a task reporting 80 percent counts as half, and half times 1 +
// 4 rows is 2.5 shares. The 64-bit product keeps the multiplication from overflowing before the
// division.
int32_t CWizPage_GetProgress::Progress(const Download& download) {
  const int32_t position = std::clamp(download.task->m_position.load(), 0, kShare);
  if (download.held == 0) return position;
  // A reader steps through the stored loggers it reads, never past the one it reads now.
  const auto reading = static_cast<int32_t>(int64_t{kShare} * (download.read + 1) / download.held);
  return std::min({position, reading, kShare}) * (1 + download.held);
}

// Marks the loggers a failed reader download did not get to; rows that already show a result keep
// it. OnProgressTimer has to run first, or a logger that was read but not yet collected would be
// marked as failed.
void CWizPage_GetProgress::FailUnread(const Download& download) {
  for (int c = 0; download.entry != nullptr && c < download.entry->childCount(); ++c) {
    QTreeWidgetItem* childEntry = download.entry->child(c);
    if (CCheckTreeCtrl::GetCheckState(childEntry) != kCheckWaiting) continue;
    tree_->SetCheckState(childEntry, kCheckFailed);
    childEntry->setText(3, DisplayText(5882));
  }
}

// Besides the timer, OnTaskDone calls this, before settling a download to collect its last results
// and again afterwards to redraw the bar.
void CWizPage_GetProgress::OnProgressTimer() {
  int32_t running = 0;
  int32_t notices = 0;
  for (Download& download : downloads_) {
    notices += download.task->m_notices.load();
    // The task names finished loggers by their position in the reader, which is matched against
    // the items of the reader's rows. The read count raised here sets the limit in Progress and
    // the share a failed reader keeps.
    for (uint16_t position : download.task->TakeHeldDone()) {
      for (int c = 0; download.entry != nullptr && c < download.entry->childCount(); ++c) {
        QTreeWidgetItem* childEntry = download.entry->child(c);
        CTaskCommWizDataItem* child = ItemOf(childEntry);
        if (child == nullptr || child->m_position != position) continue;
        FillDeviceEntry(childEntry, child->Device(), false);
        tree_->SetCheckState(childEntry, kCheckSucceeded);
        childEntry->setText(3, DisplayText(5883));
        child->SetDone(true);
        ++download.read;
      }
    }
    running += Progress(download);
  }
  bar_->SetPos(std::min(finishedBase_ + running, bar_->Read().maximum));
  // A download that moves counts as the user's activity: the automatic logoff waits.
  if (notices != noticesSeen_) {
    // The test is for a difference, not for growth: a finished download takes its notices out of
    // the sum, which can then fall. While the sum stands still nothing is restarted, so a stalled
    // download does not hold off the logoff.
    noticesSeen_ = notices;
    if (CAppServices* app = GetAppServices(); app != nullptr && app->IdleTracker() != nullptr)
      app->IdleTracker()->Restart();
  }
}

// Settles one download: its done bit, its row, its share of the bar and then the page's controls.
// A task without a record, such as an abandoned one, is ignored.
void CWizPage_GetProgress::OnTaskDone(const std::shared_ptr<CWizPage_ThreadData>& task) {
  auto found = std::find_if(downloads_.begin(), downloads_.end(),
                            [&task](const Download& d) { return d.task == task; });
  if (found == downloads_.end()) return;
  // This has to come before the shares are worked out, as it brings found->read up to date. It
  // does not add or remove downloads, so the iterator stays valid.
  OnProgressTimer();  // the held loggers the task marked as read
  QTreeWidgetItem* entry = found->entry;
  CTaskCommWizDataItem* item = ItemOf(entry);
  const bool success = CDownloadTask::Succeeded(task->Code());
  if (item != nullptr) {
    item->SetDone(success);
    if (item->m_busy > 0) --item->m_busy;
  }
  if (entry != nullptr) {
    // The logger as it was read now: a new trip shows its own first reading.
    if (item != nullptr) FillDeviceEntry(entry, item->Device(), false);
    tree_->SetCheckState(entry, success ? kCheckSucceeded : kCheckFailed);
    entry->setText(3, DisplayText(success ? 5883 : 5882));
  }
  // A failed download keeps the bar where it got to: a reader's, at the stored loggers
  // it read, which the rows show; those it did not read are not downloaded, and wait
  // no more.
  const int32_t shares = kShare * (1 + found->held);
  if (success) {
    finishedBase_ += shares;
  } else if (found->held > 0) {
    // With four loggers handed over and one read, 5 * 1 / 4 gives 1.25 shares; with none read,
    // nothing is added. The test for held above also keeps this division from meeting a zero.
    finishedBase_ += static_cast<int32_t>(int64_t{shares} * found->read / found->held);
    FailUnread(*found);
  } else {
    finishedBase_ += Progress(*found);
  }
  // Erasing invalidates found, so it follows the last use. The button, the busy state and the
  // timer are then set from what remains, and the bar is redrawn with this download's part coming
  // from finishedBase_ instead of Progress.
  downloads_.erase(found);
  again_->setEnabled(downloads_.empty());
  if (CTaskWizard* wizard = Wizard()) wizard->SetBusy(!downloads_.empty());
  if (downloads_.empty()) progressTimer_->stop();
  OnProgressTimer();
  TakeDoneBits();
  PostTaskComplete();
}

// Makes the done bits follow the marks: a succeeded row without an error is done, while a failed
// or waiting one is not. Items without a row keep the bit they had.
void CWizPage_GetProgress::TakeDoneBits() {
  tree_->ForEachItem([this](QTreeWidgetItem* entry) {
    if (CTaskCommWizDataItem* item = ItemOf(entry))
      item->SetDone(!item->HasError() && CCheckTreeCtrl::GetCheckState(entry) == kCheckSucceeded);
    return true;
  });
}

// Returns false when the user declines to break off, with the downloads still running. After
// consent the marks are taken over as they stand: stored loggers already shown as read stay done,
// while their reader, still waiting, does not.
bool CWizPage_GetProgress::UpdateData(bool save) {
  if (!save) return true;
  if (!downloads_.empty()) {
    if (ShowMessage(DisplayText(6145), fw::MsgIcon::Exclamation, fw::kMbYesNo) != fw::kIdYes) return false;
    AbandonTasks();
    progressTimer_->stop();
    if (CTaskWizard* wizard = Wizard()) wizard->SetBusy(false);
  }
  TakeDoneBits();
  return true;
}

intptr_t CWizPage_GetProgress::OnNotify(NotifyRecord& record) {
  switch (record.code) {
    // The marks show results here, not choices, so the user's attempts to change them are refused.
    case kNotifyTreeChecking:
    case kNotifyTreeUnchecking:
      return 1;
    case kNotifyTreeActivate:
      // OnCommand takes its row from menuEntry_, so that has to be set before the call, or the row
      // of an earlier menu would be used.
      menuEntry_ = record.treeItem;
      OnCommand(1108);
      return 0;
    case kNotifyTreeContextMenu: {
      menuEntry_ = record.treeItem;
      if (record.menu == nullptr || record.treeItem == nullptr) return 0;
      if (CCheckTreeCtrl::GetCheckState(record.treeItem) == kCheckFailed)
        record.menu->addAction(DisplayText(5884), this, [this] { OnCommand(kIdShowReason); });
      // StartDownloads raises m_busy on the item of a top-level row and OnTaskDone lowers it, so
      // the properties return to the menu once the download has ended.
      CTaskCommWizDataItem* item = ItemOf(record.treeItem);
      if (item == nullptr || item->m_busy == 0)
        record.menu->addAction(DisplayText(14331), this, [this] { OnCommand(1108); });
      return 0;
    }
    default:
      return 0;
  }
}
