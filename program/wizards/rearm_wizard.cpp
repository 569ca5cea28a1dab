/*
 * Runs the restart of programmed loggers through up to four pages: prompt, search, start settings
 * and upload. The pages work directly on the wizard's list_ and rearm_, and UpdateTabs derives
 * from the list which tabs exist and whether the next button is enabled. Its result is kept in the
 * list's m_taskFlag, which Restartable reads and through it GetLastPageIndex and the button texts.
 * The settings start as a copy of the remembered ones and go back to them in the destructor.
 */
#include "program/wizards/rearm_wizard.h"

#include <QCheckBox>
#include <QPushButton>

#include "program/binding/resource_module.h"
#include "program/document/logger.h"
#include "program/wizards/locate_page.h"
#include "program/wizards/wizard_text_ids.h"

namespace {

constexpr uint32_t kTabStartup = 5937;
constexpr uint32_t kTabProgram = 5940;

bool Programmable(const CTaskCommWizDataItem& item) {
  const CLogger* device = item.Device();
  return device != nullptr && device->IsLoggerClass() && (device->TripState() & CLogger::kTripCannotProgram) == 0;
}

}  // namespace

CWizPage_RearmUpload::CWizPage_RearmUpload(CTaskCommWizData* list, REARM_SETTINGS* rearm, QWidget* parent)
    : CWizPage_GetFinish(kTemplate, list, rearm, parent) {
  if (auto* again = qobject_cast<QCheckBox*>(GetDlgItem(kIdAgain))) again->setText(DisplayText(kAgainText));
}

CRearmWiz::CRearmWiz(QWidget* parent) : CTaskWizard(kTemplate, parent), rearmText_(TextOr(136, "Re&arm >")) {
  const REARM_SETTINGS& remembered = RememberedRearmSettings();
  // The "again" choice is dropped, so it holds for one run only.
  rearm_.flags = static_cast<uint16_t>(remembered.flags & ~REARM_SETTINGS::kAgain);
  rearm_.activateDelay = remembered.activateDelay;
  rearm_.startDelay = remembered.startDelay;
  rearm_.time = remembered.time;
  SetFirstIndex((rearm_.flags & REARM_SETTINGS::kPrompt) != 0 ? 0 : 1);
}

CRearmWiz::~CRearmWiz() {
  // The page holds pointers to list_ and rearm_, so it goes before either is emptied or destroyed.
  DeleteCurrentPage();
  list_.RemoveAll();
  WipeAccess();
  KeepRearmChoices(rearm_, RememberedRearmSettings(), "Rearm");
}

void CRearmWiz::InitTabs() { InitPromptAndSearchTabs(TextOr(kCaption, "Restart")); }

void CRearmWiz::CreatePage(WIZ_PAGE_INFO& info, int16_t index) {
  switch (index) {
    case 0: info.page = new CWizPage_GetPrompt(&rearm_.flags, kTemplatePrompt, {}, this); break;
    case 1: info.page = new CWizPage_RearmLocate(&list_, this); break;
    case 2: info.page = new CWizPage_RearmReset(&list_, &rearm_, this); break;
    case 3: info.page = new CWizPage_RearmUpload(&list_, &rearm_, this); break;
    default: return;
  }
  info.TakeDefaultTexts();
  if (index == 1) {
    info.title = 1512;
    info.subtitle = 1840;
  }
  // "... are now being checked" and "Please wait ..." only while that is so.
  if (index == 1) info.ShowWhileBusy(0, info.subtitle);
  if (index == 3) info.ShowWhileBusy(0, wiztext::kRestartDone);
}

void CRearmWiz::OnLeavePage(CWizardPage* /*page*/, int16_t from) {
  // The prompt page edits rearm_.flags directly; a prompt just switched off makes the search the
  // first page.
  if (from == 0) SetFirstIndex((rearm_.flags & REARM_SETTINGS::kPrompt) != 0 ? 0 : 1);
}

int16_t CRearmWiz::GetLastPageIndex() const { return Restartable() ? 3 : 1; }

QString CRearmWiz::GetNextButtonText(int16_t index) const {
  if (index == 2 && Restartable()) return rearmText_;
  if (index == 3 && (rearm_.flags & REARM_SETTINGS::kAgain) != 0) return nextText_;
  if (index >= 0 && index < GetLastPageIndex()) return nextText_;
  return finishText_;
}

void CRearmWiz::UpdateTabs() {
  if (FirstIndex() != 0 && TabCount() > 0 && GetTabPageIndex(0) == 0) DeleteTab(0);

  const uint32_t type = list_.GetFirstDeviceType();
  bool allDone = true;
  // Worked out afresh at each call. With two programmable loggers checked and one done, the flag
  // is 1 and allDone false; with none programmable the flag is 0 and allDone stays true.
  list_.m_taskFlag = 0;
  for (const CTaskCommWizDataItem& item : list_.Items()) {
    if (item.CheckState() != 1 || !Programmable(item)) continue;
    list_.m_taskFlag = 1;
    if (!item.IsDone()) allDone = false;
  }
  const bool none = list_.Items().empty() || type == 0;
  const int16_t last = none ? 1 : GetLastPageIndex();
  // From the last tab down, so a deletion does not shift the tabs still to be looked at.
  for (int i = TabCount() - 1; i >= 0; --i) {
    if (GetTabPageIndex(i) > last) DeleteTab(i);
  }
  UpdateNextButton();

  QPushButton* next = Button(kIdNext);
  const int16_t cur = CurrentIndex();
  if (cur == 0) {
    if (next != nullptr) next->setEnabled(true);
    return;
  }
  // The search page cannot be left while a device still lacks access; -1 means that none does.
  if (cur == 1 && (none || list_.FindItemNeedingAccess(1, 0) != -1)) {
    if (next != nullptr) next->setEnabled(false);
    return;
  }
  if (Restartable() && last >= 2) {
    // The page of the last tab, or -1 without tabs. With only the search tab (1) both tabs are
    // added; with the settings tab (2) only the last one is.
    const int16_t shown = TabCount() > 0 ? GetTabPageIndex(TabCount() - 1) : -1;
    if (shown < 2) InsertTab(TabCount(), kTabStartup, 2);
    if (last >= 3 && shown < 3) InsertTab(TabCount(), kTabProgram, 3);
  }
  // Finish only once every checked logger has been restarted.
  if (next != nullptr) next->setEnabled(cur < GetLastPageIndex() || allDone);
}

void CRearmWiz::ResetTask() {
  DeleteCurrentPage();
  list_.RemoveAll();
}

int CRearmWiz::OnRequestAccess(uint16_t mask, CTaskCommWizDataItem* item) {
  // Bit 1 is the right UpdateTabs checks for on the search page, so it is always asked for too.
  return ExchangeAccess(static_cast<uint16_t>(mask | 1), item);
}

void RunRearmWizard(QWidget* parent) { RunWhileAgain<CRearmWiz>(parent); }
