/*
 * Starts an upload task for each device taking part and shows how it ends. The constructor queues
 * StartUploads, which fills a row per device and keeps each running task with its row in uploads_.
 * A finished task reports to OnTaskDone, which marks the row; an empty uploads_ is the sign that
 * the work is over. From then on the page may be left, the wizard's buttons come back and the box
 * for programming more devices takes clicks. With source_ set, its settings are written instead of
 * the device's own.
 */
#include "program/wizards/prog_logger_upload_page.h"

#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "program/binding/app_services.h"
#include "program/binding/resource_module.h"
#include "program/binding/user_session.h"
#include "program/controls/check_states.h"
#include "program/controls/control_notify.h"
#include "program/controls/list_ctrl.h"
#include "program/controls/progress_bar.h"
#include "program/controls/static_text.h"
#include "program/document/lang_text.h"
#include "program/document/logger.h"
#include "program/tasks/device_list.h"
#include "program/wizards/get_reset_page.h"
#include "program/wizards/program_wizard.h"
#include "program/wizards/reader_program_again.h"
#include "program/wizards/wizard_pages_common.h"
#include "program/wizards/wizard_text_ids.h"

namespace {

// The low three start mode bits, the ones the reminder names. A timed start, bit 0x08, falls
// outside them: mode 0x08 adds nothing, mode 0x0A adds 0x02.
constexpr uint16_t kManualStarts = 0x0007;

}  // namespace

CWizPage_ProgLoggerUpload::CWizPage_ProgLoggerUpload(CTaskCommWizData* list, PROGRAM_SETTINGS* settings, QWidget* parent,
                                                     CLogger* source)
    : CWizardPage(kTemplate, parent), list_(list), settings_(settings), source_(source) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  rows_ = new CCheckListCtrl(this);
  SetControlId(rows_, kIdList);
  for (uint32_t id : {14301u, 14302u, 14303u, 14308u}) rows_->InsertColumn(rows_->columnCount(), DisplayText(id));
  layout->addWidget(rows_, 1);
  warning_ = new CFlashStatic(this);
  SetControlId(warning_, kIdWarning);
  warning_->setText(DisplayText(wiztext::kProgWarning));
  warning_->setWordWrap(true);
  layout->addWidget(warning_);
  again_ = new QCheckBox(DisplayText(wiztext::kProgAgain), this);
  SetControlId(again_, kIdAgain);
  layout->addWidget(again_);
  bar_ = new CMyProgressBar(this);
  SetControlId(bar_, kIdProgress);
  layout->addWidget(bar_);
  reminder_ = new QLabel(this);
  SetControlId(reminder_, kIdReminder);
  reminder_->setWordWrap(true);
  reminderTemplate_ = DisplayText(wiztext::kProgReminder).left(128);
  reminder_->hide();
  layout->addWidget(reminder_);
  // Ticked from the outset only when a source is held, that is from the second round on; in the
  // first round the user has yet to choose.
  again_->setChecked(settings_ != nullptr && (settings_->flags & PROGRAM_SETTINGS::kAgain) != 0 && source_ != nullptr);
  connect(again_, &QCheckBox::clicked, this, [this] { OnAgainClicked(); });
  progressTimer_ = new QTimer(this);
  progressTimer_->setInterval(kProgressTickMs);
  connect(progressTimer_, &QTimer::timeout, this, [this] { OnProgressTimer(); });
  warning_->StartFlashing();
  // The uploads start once the wizard shows the page, so that its buttons follow them.
  QMetaObject::invokeMethod(this, [this] { StartUploads(); }, Qt::QueuedConnection);
}

CWizPage_ProgLoggerUpload::~CWizPage_ProgLoggerUpload() { AbandonTasks(); }

void CWizPage_ProgLoggerUpload::AbandonTasks() {
  // A task is shared and its m_onDone holds a plain pointer to this page, so the page gives up its
  // tasks before it goes away.
  for (Upload& upload : uploads_) upload.task->Abandon();
  uploads_.clear();
}

// A row's item data is the device pointer that StartUploads stored there. A row outside the list,
// such as the initial -1 of menuRow_, gives null.
CLogger* CWizPage_ProgLoggerUpload::DeviceOfRow(int row) const {
  return row >= 0 && row < rows_->GetItemCount() ? reinterpret_cast<CLogger*>(rows_->GetItemData(row)) : nullptr;
}

void CWizPage_ProgLoggerUpload::StartUploads() {
  // From here on Running() depends on uploads_ alone.
  started_ = true;
  const int items = list_ != nullptr ? static_cast<int>(list_->Items().size()) : 0;
  // Each list entry is worth kShare, so three entries give a range of 3 * kShare. An empty list
  // counts as one entry, which keeps the range from being empty.
  bar_->SetRange(0, kShare * std::max(items, 1));
  bar_->SetPos(0);
  finishedBase_ = 0;
  startedModes_ = 0;
  CUserSession* session = nullptr;
  if (CAppServices* app = GetAppServices()) session = &app->UserSession();
  auto* wizard = qobject_cast<CProgramWiz*>(Wizard());
  for (CTaskCommWizDataItem& item : list_ != nullptr ? list_->Items() : std::deque<CTaskCommWizDataItem>{}) {
    CLogger* device = item.Device();
    // An entry that is passed over adds its whole share at once, so that the bar can still fill
    // up. With a source the check state is not looked at.
    if ((source_ == nullptr && item.CheckState() == 0) || device == nullptr) {
      finishedBase_ += kShare;
      continue;
    }
    const int row = rows_->InsertItem(rows_->GetItemCount(),
                                      QString::fromStdString(LibraryText(device->Info().description, sizeof device->Info().description)));
    rows_->SetItemText(row, 1, QString::fromStdString(device->GetSerialNumberText()));
    rows_->SetItemText(row, 2, QString::fromStdString(LibraryText(device->Info().modelCode, sizeof device->Info().modelCode)));
    rows_->SetItemData(row, reinterpret_cast<intptr_t>(device));
    rows_->SetCheckState(row, kCheckWaiting);
    // A reader's or station's settings lie in its extended record, which the upload
    // writes as the device holds it: programmed from another's, it takes them first.
    if (source_ != nullptr && device->IsReaderClass()) TakeReaderSettings(source_, device);
    auto task = std::make_shared<CProgramUploadTask>(this);
    if (!task->Prepare(device, source_)) continue;
    const CLogger* from = source_ != nullptr ? source_ : device;
    // The flag comes from the same logger as the settings: the source when there is one, otherwise
    // the device itself.
    task->m_newBattery = from->RemoteStartFlag();
    task->m_session = session;
    task->m_auditBits = session != nullptr ? session->Policy().auditBits : 0;
    task->m_onDone = [this](const std::shared_ptr<CWizPage_ThreadData>& t) { OnTaskDone(t); };
    ++item.m_busy;
    if (!task->Start()) {
      --item.m_busy;
      continue;
    }
    // The box stays off while tasks run; OnTaskDone enables it once uploads_ is empty again.
    again_->setEnabled(false);
    if (wizard != nullptr) wizard->OnUploadBusy(true, true);
    uploads_.push_back({std::move(task), row});
  }
  // The page has its width now: each column takes its share, and no less than its rows.
  ShareListColumns(rows_, {3, 2, 3, 2});
  bar_->SetPos(std::min(finishedBase_, bar_->Read().maximum));
  if (!uploads_.empty()) progressTimer_->start();
  // Needed here as well: if no task could be started, no OnTaskDone will come to stop the warning.
  RefreshReminder();
}

void CWizPage_ProgLoggerUpload::OnProgressTimer() {
  // Adds the parts of the running tasks to the shares already finished. A part is held to kShare:
  // with one device done and two halfway, the bar stands at two shares.
  int32_t running = 0;
  for (const Upload& upload : uploads_) running += std::min(upload.task->m_position.load(), kShare);
  bar_->SetPos(std::min(finishedBase_ + running, bar_->Read().maximum));
}

void CWizPage_ProgLoggerUpload::OnTaskDone(const std::shared_ptr<CWizPage_ThreadData>& record) {
  // A record that is no longer in uploads_, for instance after AbandonTasks has cleared it, is
  // ignored.
  auto found = std::find_if(uploads_.begin(), uploads_.end(), [&record](const Upload& u) { return u.task == record; });
  if (found == uploads_.end()) return;
  // Copied before the erase, which drops the page's own reference, because the task is still read
  // below.
  const std::shared_ptr<CProgramUploadTask> task = found->task;
  const int row = found->row;
  uploads_.erase(found);
  CLogger* device = task->Device();
  CTaskCommWizDataItem* item = list_ != nullptr ? list_->FindByDevice(device) : nullptr;
  if (item != nullptr && item->m_busy > 0) --item->m_busy;
  const bool success = task->Code() == 0;
  rows_->SetCheckState(row, success ? kCheckSucceeded : kCheckFailed);
  rows_->SetItemText(row, 3, DisplayText(success ? 5883 : 5882));
  if (success) {
    // Collected over the devices that succeeded: one waiting with 0x01 and another with 0x04 give
    // 0x05, and the reminder names both.
    startedModes_ = static_cast<uint16_t>(startedModes_ | (task->m_startMode & kManualStarts));
    if (item != nullptr) item->SetDone(true);
  }
  // Whether it succeeded or failed, the task now counts as a full share in place of its running
  // part, which went with the erase.
  finishedBase_ += kShare;
  OnProgressTimer();
  if (uploads_.empty()) {
    progressTimer_->stop();
    bar_->SetPos(bar_->Read().maximum);
  }
  auto* wizard = qobject_cast<CProgramWiz*>(Wizard());
  if (wizard != nullptr && uploads_.empty()) wizard->OnUploadBusy(false, false);
  RefreshReminder();
  again_->setEnabled(uploads_.empty());
  // In a later round the box is already ticked and no click need follow, so the choice is passed
  // on here. This has to come after the erase, because OnAgainClicked does nothing while uploads
  // run.
  if (uploads_.empty() && again_->isChecked() && source_ != nullptr) OnAgainClicked();
}

void CWizPage_ProgLoggerUpload::RefreshReminder() {
  if (uploads_.empty()) {
    warning_->StopFlashing();
    warning_->hide();
    // The reminder takes the progress bar's place only if a device that succeeded waits for a
    // manual start; otherwise the bar stays.
    if ((startedModes_ & kManualStarts) != 0 && !reminderTemplate_.isEmpty()) {
      reminder_->setText(FormatOneText(reminderTemplate_, QString::fromStdString(FormatTriggerMethods("%s", startedModes_, true))));
      bar_->hide();
      reminder_->show();
    }
  }
  PostTaskComplete();
}

void CWizPage_ProgLoggerUpload::OnAgainClicked() {
  if (!uploads_.empty() || settings_ == nullptr) return;
  const bool on = again_->isChecked();
  settings_->flags = static_cast<uint8_t>(on ? settings_->flags | PROGRAM_SETTINGS::kAgain
                                             : settings_->flags & ~PROGRAM_SETTINGS::kAgain);
  // The first row's device becomes the pattern for the next ones; null takes the choice back. The
  // flag is set beforehand because the wizard's Next text depends on it.
  if (auto* wizard = qobject_cast<CProgramWiz*>(Wizard())) wizard->OnReprogram(on ? DeviceOfRow(0) : nullptr);
  PostUpdateNextText();
}

bool CWizPage_ProgLoggerUpload::OnCommand(int id) {
  if (id == kCmdShowReason) {
    CLogger* device = DeviceOfRow(menuRow_);
    if (device != nullptr && device->RecordedError() != 0) {
      CUploadResultsDlg dialog(device, 1, this);
      dialog.DoModal();
    }
    return true;
  }
  return CWizardPage::OnCommand(id);
}

intptr_t CWizPage_ProgLoggerUpload::OnNotify(NotifyRecord& record) {
  switch (record.code) {
    case kNotifyListChecking:
    case kNotifyListUnchecking:
      // The marks show how an upload went and are not the user's choice, so an attempt to change
      // one is answered with 1.
      return 1;
    case kNotifyListContextMenu: {
      // Kept for OnCommand, which is given a command id but no row.
      menuRow_ = record.item;
      CLogger* device = DeviceOfRow(menuRow_);
      if (record.menu != nullptr && device != nullptr && device->RecordedError() != 0)
        record.menu->addAction(DisplayText(5884), this, [this] { OnCommand(kCmdShowReason); });
      return 0;
    }
    default:
      return 0;
  }
}

bool CWizPage_ProgLoggerUpload::UpdateData(bool save) {
  if (!save) return true;
  if (!uploads_.empty()) return false;
  // With further devices to follow, the page is left without AutoLogOff, which belongs to the end
  // of the last round.
  if (settings_ != nullptr && (settings_->flags & PROGRAM_SETTINGS::kAgain) != 0) return true;
  if (!IsUserActive()) AutoLogOff();
  return true;
}
