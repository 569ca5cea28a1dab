/*
 * Carries a port search from start to end for the pages derived from it. A page calls BeginSearch,
 * lists its tasks through StartPortSearches or Track, then calls SearchStarted, which starts the
 * progress timer or ends the search at once when no task was listed. A finished task is handed to
 * TakeRecord, and ShowResult brings the display to rest. The list of running tasks is the shared
 * state from which the bar, the Search button and the wizard's busy flag are set.
 */
#include "program/wizards/search_page.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "program/binding/app_settings.h"
#include "program/controls/progress_bar.h"
#include "program/binding/resource_module.h"
#include "program/controls/static_text.h"
#include "program/wizards/wizard_pages_common.h"
#include "program/wizards/wizard_text_ids.h"

CSearchPage::CSearchPage(uint32_t templateId, const Ids& ids, QWidget* parent)
    : CWizardPage(templateId, parent), searchId_(ids.search) {
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  message_ = new CLocateMessageBtn(this);
  SetControlId(message_, ids.message);
  message_->SetMessageId(5025);
  message_->hide();
  connect(message_, &QAbstractButton::clicked, this, [this] { StartSearch(); });
  layout_->addWidget(message_, 1);

  auto* row = new QHBoxLayout;
  bar_ = new CMyProgressBar(this);
  SetControlId(bar_, ids.progress);
  search_ = new QPushButton(DisplayText(wiztext::kSearchButton), this);
  SetControlId(search_, ids.search);
  connect(search_, &QPushButton::clicked, this, [this] { StartSearch(); });
  row->addWidget(bar_, 1);
  row->addWidget(search_);
  layout_->addLayout(row);
  searching_ = new CFlashStatic(this);
  SetControlId(searching_, ids.searching);
  searching_->setText(DisplayText(wiztext::kSearching));
  searching_->hide();
  layout_->addWidget(searching_);

  progressTimer_ = new QTimer(this);
  progressTimer_->setInterval(kProgressTickMs);
  connect(progressTimer_, &QTimer::timeout, this, [this] { OnProgressTimer(); });
}

CSearchPage::~CSearchPage() { AbandonTasks(); }

void CSearchPage::SetView(QWidget* view) {
  view_ = view;
  layout_->insertWidget(0, view, 1);
}

bool CSearchPage::OnCommand(int id) {
  if (id == searchId_ || id == CTaskWizard::kCmdStartSearch) {
    StartSearch();
    return true;
  }
  if (id == CTaskWizard::kCmdStopSearch) {
    StopSearch();
    return true;
  }
  if (id == kIdCancel) {
    PostCommand(ParentWindow(), kIdCancel);
    return true;
  }
  return CWizardPage::OnCommand(id);
}

// Leaves the button, state_ and the wizard's busy flag as they are; a caller that goes on using
// the page has to set them, as StopSearch does.
void CSearchPage::AbandonTasks() {
  for (Running& running : running_) running.task->Abandon();
  running_.clear();
}

void CSearchPage::StopSearch() {
  if (running_.empty()) return;
  AbandonTasks();
  if (CTaskWizard* wizard = Wizard()) wizard->SetBusy(false);
  state_ |= 1;
  search_->setEnabled(true);
  ShowResult();
}

// The disabled Search button doubles as the lock against a second start. The reasons to refuse are
// tested before anything changes, so a null return leaves the page as it was.
const CAppSettings* CSearchPage::BeginSearch() {
  const CAppSettings* settings = GetAppSettings();
  if (!search_->isEnabled() || settings == nullptr || settings->m_ports.empty()) return nullptr;
  message_->hide();
  if (view_ != nullptr) view_->show();
  search_->setEnabled(false);
  AbandonTasks();
  state_ = 0;
  finishedBase_ = 0;
  return settings;
}

void CSearchPage::StartPortSearches(const CAppSettings& settings, int32_t share,
                                    const std::function<std::shared_ptr<CPortSearchTask>()>& make) {
  for (std::shared_ptr<CPortSearchTask>& task : ::StartPortSearches(settings, make)) Track(std::move(task), share);
}

void CSearchPage::Track(std::shared_ptr<CDeviceTask> task, int32_t share) {
  running_.push_back({std::move(task), share});
  if (CTaskWizard* wizard = Wizard()) wizard->SetBusy(true);
}

bool CSearchPage::Tracks(const CWizPage_ThreadData* task) const {
  return std::any_of(running_.begin(), running_.end(), [task](const Running& r) { return r.task.get() == task; });
}

void CSearchPage::SearchStarted(int32_t range) {
  bar_->SetRange(0, range);
  bar_->SetPos(0);
  if (running_.empty()) {
    state_ |= 1;
    search_->setEnabled(true);
    ShowResult();
    return;
  }
  searching_->show();
  searching_->StartFlashing();
  progressTimer_->start();
}

// A task's position is capped at its share, so one that overshoots cannot take room meant for
// another. With finishedBase_ 100 and two tasks of share 100 at positions 40 and 130, the bar goes
// to 100 + 40 + 100 = 240, or to its maximum if that is lower.
void CSearchPage::OnProgressTimer() {
  int32_t moved = 0;
  for (const Running& r : running_) moved += std::min(r.task->m_position.load(), r.share);
  bar_->SetPos(std::min(finishedBase_ + moved, bar_->Read().maximum));
}

// A record from a task abandoned earlier is no longer listed and gives false, so it cannot add to
// the bar of a newer search. ShowResult is not called here, even when the last task leaves.
bool CSearchPage::TakeRecord(const std::shared_ptr<CWizPage_ThreadData>& record) {
  auto found = std::find_if(running_.begin(), running_.end(),
                            [&record](const Running& r) { return r.task == record; });
  if (found == running_.end()) return false;
  // The share has to be read before the erase, which invalidates the iterator.
  finishedBase_ += found->share;
  running_.erase(found);
  state_ = static_cast<uint16_t>(running_.empty() ? state_ | 1 : state_ & ~1);
  search_->setEnabled(running_.empty());
  if (CTaskWizard* wizard = Wizard()) wizard->SetBusy(!running_.empty());
  return true;
}

void CSearchPage::ShowResult() {
  const bool any = HasFinds();
  progressTimer_->stop();
  bar_->SetPos(bar_->Read().maximum);
  searching_->StopFlashing();
  searching_->hide();
  if (view_ != nullptr) view_->setVisible(any);
  message_->setVisible(!any);
}
