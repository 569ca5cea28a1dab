/*
 * Runs the download wizard from the prompt and the search through the download to an optional
 * restart, and opens the downloaded loggers as documents. The wizard works on rearm_, a copy of
 * the remembered settings; its pages change that copy through pointers, and the destructor merges
 * it back and writes it to the registry. UpdateTabs derives the reachable pages and the state of
 * the Next button from the device list and rearm_. Asking CreatePage for page -1 ends the wizard:
 * Finish passes finished loggers to documents, and each new document may be offered for signing.
 */
#include "program/wizards/download_wizard.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>

#include <cstring>
#include <memory>

#include "platform/digest.h"
#include "program/document/brenic_doc.h"
#include "program/document/file_signatures.h"
#include "program/document_ui/digital_signatures.h"
#include "program/document_ui/document_classes.h"
#include "program/document/logger.h"
#include "program/document/signature_session.h"
#include "program/framework/message_box.h"
#include "program/binding/app_settings.h"
#include "program/controls/logon_dialogs.h"
#include "program/binding/registry_key.h"
#include "program/binding/resource_module.h"
#include "program/wizards/get_locate_page.h"
#include "program/wizards/get_progress_page.h"
#include "program/wizards/get_reset_page.h"
#include "program/tasks/download_task.h"
#include "program/wizards/remembered_settings.h"
#include "program/wizards/wizard_access.h"
#include "program/wizards/wizard_pages_common.h"
#include "program/wizards/wizard_text_ids.h"

// ---- REARM_SETTINGS -------------------------------------------------------------------

namespace {

// The registry value names of one settings section. The same settings are stored under different
// names depending on the section.
struct RearmNames {
  const char* prompt;
  const char* mode;
  const char* deleteBlock;
  const char* activate;
  const char* delay;
};

// Only the exact section "Rearm" uses the short names "Mode" and "Delay". Any other, such as
// "Download", stores them as "RearmMode" and "RearmDelay".
RearmNames NamesOf(const char* section) {
  if (std::strcmp(section, "Rearm") == 0) return {"Prompt", "Mode", "DeleteBlock", "ActivateDelay", "Delay"};
  return {"Prompt", "RearmMode", "DeleteBlock", "ActivateDelay", "RearmDelay"};
}

// One remembered copy for each section, each with its own loader, so the choices of the two do not
// mix.
CRememberedSettings<REARM_SETTINGS> g_download([](REARM_SETTINGS& r) { LoadDownloadSettings(r); });
CRememberedSettings<REARM_SETTINGS> g_rearm([](REARM_SETTINGS& r) { LoadDownloadSettings(r, "Rearm"); });

}  // namespace

void LoadDownloadSettings(REARM_SETTINGS& r, const char* section) {
  const RearmNames names = NamesOf(section);
  CRegistryKey key(section, CRegistryKey::kReadAccess);
  // Freshly read settings count as unchanged, so SaveDownloadSettings would not write them
  // straight back.
  r.flags = static_cast<uint16_t>(r.flags & ~(REARM_SETTINGS::kChanged | REARM_SETTINGS::kAgain));
  // This one is not stored in the registry: each load starts it at 1, and SaveDownloadSettings
  // leaves it out.
  r.setClock = 1;
  if (key.ReadYesNo(names.prompt, 1) != 0)
    r.flags |= REARM_SETTINGS::kPrompt;
  else
    r.flags = static_cast<uint16_t>(r.flags & ~REARM_SETTINGS::kPrompt);
  // Only the low three bits are taken, so a stored value out of range still gives a mode from 0 to
  // 7: 9 becomes 1.
  r.SetMode(static_cast<int>(key.ReadDword(names.mode, 0) & 7));
  if ((key.ReadDword(names.deleteBlock, 0) & 1) != 0)
    r.flags |= REARM_SETTINGS::kDeleteBlock;
  else
    r.flags = static_cast<uint16_t>(r.flags & ~REARM_SETTINGS::kDeleteBlock);
  r.activateDelay = key.ReadDword(names.activate, 0);
  r.startDelay = key.ReadDword(names.delay, 120);
}

// Does nothing unless kChanged is set, and clears it after writing, so a second call in a row
// leaves the registry alone.
void SaveDownloadSettings(REARM_SETTINGS& r, const char* section) {
  if ((r.flags & REARM_SETTINGS::kChanged) == 0) return;
  const RearmNames names = NamesOf(section);
  CRegistryKey key(section, CRegistryKey::kWriteAccess);
  key.WriteString(names.prompt, (r.flags & REARM_SETTINGS::kPrompt) != 0 ? "yes" : "no");
  key.WriteDword(names.mode, static_cast<uint32_t>(r.Mode()));
  key.WriteDword(names.deleteBlock, (r.flags & REARM_SETTINGS::kDeleteBlock) != 0 ? 1 : 0);
  key.WriteDword(names.activate, r.activateDelay);
  key.WriteDword(names.delay, r.startDelay);
  r.flags = static_cast<uint16_t>(r.flags & ~REARM_SETTINGS::kChanged);
}

// Returns 1 for a difference and 0 for none. Of the flags only bits 1 to 6 count: 0x0001 and
// 0x0000 are equal here, 0x0002 and 0x0000 are not. The setClock member is not compared.
int RearmSettingsDiffer(const REARM_SETTINGS& a, const REARM_SETTINGS& b) {
  constexpr uint16_t kCompared = 0x007E;
  return (a.flags & kCompared) != (b.flags & kCompared) || a.activateDelay != b.activateDelay ||
                 a.startDelay != b.startDelay || std::memcmp(&a.time, &b.time, sizeof a.time) != 0
             ? 1
             : 0;
}

REARM_SETTINGS& RememberedDownloadSettings() { return g_download.Get(); }

REARM_SETTINGS& RememberedRearmSettings() { return g_rearm.Get(); }

// Merges a wizard's working copy into the remembered settings. If nothing differs the remembered
// values stay as they are, and the save below writes only when an earlier change is still marked.
void KeepRearmChoices(const REARM_SETTINGS& copy, REARM_SETTINGS& remembered, const char* section) {
  if (RearmSettingsDiffer(copy, remembered) != 0) {
    const uint16_t keep = remembered.flags & REARM_SETTINGS::kAgain;
    // kAgain is the remembered copy's own and must not be overwritten by the working copy's, so it
    // is cut out of the one and put back from the other. kChanged is what lets the save go
    // through.
    remembered.flags = static_cast<uint16_t>((copy.flags & ~REARM_SETTINGS::kAgain) | keep | REARM_SETTINGS::kChanged);
    remembered.activateDelay = copy.activateDelay;
    remembered.startDelay = copy.startDelay;
    remembered.time = copy.time;
  }
  // Written at once: the remembered choices survive a program that ends abnormally.
  SaveDownloadSettings(remembered, section);
}

void ForgetDownloadSettings() {
  g_download.Forget();
  g_rearm.Forget();
}

// ---- CWizPage_GetPrompt ----------------------------------------------------------------

CWizPage_GetPrompt::CWizPage_GetPrompt(uint16_t* flags, QWidget* parent)
    : CWizPage_GetPrompt(flags, kTemplate, {wiztext::kPromptIntro, wiztext::kPromptConnect, wiztext::kPromptContinue},
                         parent) {}

CWizPage_GetPrompt::CWizPage_GetPrompt(uint16_t* flags, uint32_t templateId, std::initializer_list<int> paragraphs,
                                       QWidget* parent)
    : CWizardPage(templateId, parent), flags_(flags) {
  auto* layout = new QVBoxLayout(this);
  for (int id : paragraphs) {
    auto* label = new QLabel(DisplayText(static_cast<uint32_t>(id)), this);
    label->setWordWrap(true);
    layout->addWidget(label);
  }
  layout->addStretch(1);
  auto* box = new QCheckBox(DisplayText(wiztext::kPromptDontRemind), this);
  SetControlId(box, kIdDontRemind);
  // The box is the inverse of the flag: checked means that kPrompt is clear and the page is to be
  // skipped. Without flags it starts clear.
  box->setChecked(flags_ != nullptr && (*flags_ & REARM_SETTINGS::kPrompt) == 0);
  layout->addWidget(box);
}

// The flags belong to the caller, so a saved choice is visible to the wizard at once. With no
// flags or no box there is nothing to exchange, and the page does not object to being left.
bool CWizPage_GetPrompt::UpdateData(bool save) {
  auto* box = qobject_cast<QCheckBox*>(GetDlgItem(kIdDontRemind));
  if (flags_ == nullptr || box == nullptr) return true;
  ExchangeDontRemind(box, *flags_, REARM_SETTINGS::kPrompt, save);
  return true;
}

// ---- CDownloadWiz ---------------------------------------------------------------------

CDownloadWiz::CDownloadWiz(QWidget* parent)
    : CTaskWizard(kTemplate, parent),
      downloadText_(TextOr(133, "&Download >")),
      rearmText_(TextOr(136, "Re&arm >")) {
  // The pages edit a copy, so the remembered settings change only when the destructor merges the
  // choices back.
  const REARM_SETTINGS& remembered = RememberedDownloadSettings();
  rearm_.flags = remembered.flags;
  rearm_.activateDelay = remembered.activateDelay;
  rearm_.startDelay = remembered.startDelay;
  rearm_.time = remembered.time;
  // Page 0 is the prompt; a user who switched it off starts at page 1.
  SetFirstIndex((rearm_.flags & REARM_SETTINGS::kPrompt) != 0 ? 0 : 1);
  m_openDocument = [](CLogger* logger) { return OpenLoggerDocument(QString(), logger, 0); };
}

CDownloadWiz::~CDownloadWiz() {
  // The page goes first because pages hold pointers to list_ and rearm_; emptying the list under a
  // live page would leave it with items that are gone.
  DeleteCurrentPage();
  list_.RemoveAll();
  WipeAccess();
  // Runs however the wizard was ended, so options chosen before a cancel are remembered too.
  KeepRearmChoices(rearm_, RememberedDownloadSettings(), "Download");
}

void CDownloadWiz::InitTabs() { InitPromptAndSearchTabs(DisplayText(kCaption)); }

// Pages are given pointers to the wizard's own members, so they share one list and one set of
// options. An unknown index leaves the info untouched.
void CDownloadWiz::CreatePage(WIZ_PAGE_INFO& info, int16_t index) {
  switch (index) {
    case 0: info.page = new CWizPage_GetPrompt(&rearm_.flags, this); break;
    case 1: info.page = new CWizPage_GetLocate(&list_, &rearm_, this); break;
    case 2: info.page = new CWizPage_GetProgress(&list_, this); break;
    case 3: info.page = new CWizPage_GetReset(&list_, &rearm_, this); break;
    case 4: info.page = new CWizPage_GetFinish(&list_, &rearm_, this); break;
    case -1:
      Finish();
      return;
    default:
      return;
  }
  info.TakeDefaultTexts();
  // The search's heading says the ports are being checked, the download's text and the
  // restart's say to wait: not once the work is done.
  if (index == 1) info.ShowWhileBusy(0, info.subtitle);
  if (index == 2) info.ShowWhileBusy(0, wiztext::kDownloadDone);
  if (index == 4) info.ShowWhileBusy(0, wiztext::kRestartDone);
  // The options page ends the wizard when no restart is chosen: its text names the button.
  if (index == 3) info.subtitle = wiztext::kClickNextToGoOn;
  // Queued, so it runs from the event loop after this method has returned. With the wizard as
  // context object, the call is dropped if the wizard is destroyed first.
  if (index == 2) {
    // The page's own Next text is known only once it exists.
    QMetaObject::invokeMethod(this, [this] { UpdateNextButton(); }, Qt::QueuedConnection);
  }
}

// The prompt page may have changed kPrompt. Moving the first index to 1 makes the next UpdateTabs
// remove the prompt's tab.
void CDownloadWiz::OnLeavePage(CWizardPage* /*page*/, int16_t from) {
  if (from == 0) SetFirstIndex((rearm_.flags & REARM_SETTINGS::kPrompt) != 0 ? 0 : 1);
}

// The download page (2) is last when no restart is possible. Otherwise the options page (3) is
// last until a restart is chosen there, which adds page 4.
int16_t CDownloadWiz::GetLastPageIndex() const {
  if (!Restartable()) return 2;
  return rearm_.RestartChosen() ? 4 : 3;
}

// The order of the tests matters: the special texts for pages 1 and 3 come before the general rule
// that a page below the last one says Next. Page 3 without a restart is itself the last page,
// fails that rule and falls through to the finish text.
QString CDownloadWiz::GetNextButtonText(int16_t index) const {
  if (index == 1 && list_.GetFirstDeviceType() != 0) return downloadText_;
  if (index == 3 && Restartable() && rearm_.RestartChosen()) return rearmText_;
  if (index >= 0 && index < GetLastPageIndex()) return nextText_;
  if (index == 4) return (rearm_.flags & REARM_SETTINGS::kAgain) != 0 ? nextText_ : finishText_;
  if (index == 2) return Restartable() ? nextText_ : finishText_;
  return finishText_;
}

void CDownloadWiz::UpdateTabs() {
  if (FirstIndex() != 0 && TabCount() > 0 && GetTabPageIndex(0) == 0) DeleteTab(0);

  // Worked out afresh on each call: 1 as soon as one checked device is free of kTripCannotProgram,
  // otherwise 0.
  list_.m_taskFlag = 0;
  for (const CTaskCommWizDataItem& item : list_.Items()) {
    if (item.CheckState() == 1 && item.Device() != nullptr &&
        (item.Device()->TripState() & CLogger::kTripCannotProgram) == 0) {
      list_.m_taskFlag = 1;
      break;
    }
  }

  // The highest page that may have a tab now. It is 1 while no device is listed, 2 once no listed
  // device still needs access, and the last page as soon as one item is done, even if another is
  // still locked.
  int16_t reach = 1;
  const uint32_t firstType = list_.GetFirstDeviceType();
  const uint16_t mask = BaseAccessMask(firstType);
  const bool locked = list_.FindItemNeedingAccess(mask, 0) != -1;
  if (!list_.Items().empty() && firstType != 0) {
    if (list_.CountDone(true) != 0) {
      reach = GetLastPageIndex();
    } else if (!locked) {
      reach = 2;
    }
  }
  // Runs from the end because deleting a tab shifts the positions of those after it.
  for (int i = TabCount() - 1; i >= 0; --i) {
    if (GetTabPageIndex(i) > reach) DeleteTab(i);
  }
  UpdateNextButton();

  const int16_t cur = CurrentIndex();
  bool next = false;
  // Below the reach Next is free. At the reach, a restartable task must be on its last page: on
  // page 2 with nothing done, reach is 2 and the last page at least 3, so Next waits until the
  // first finished device raises the reach. Without a restart, page 2 waits until nothing is
  // pending.
  auto general = [&] {
    if (cur < reach) return true;
    if (Restartable()) return cur == GetLastPageIndex();
    return cur < GetLastPageIndex() || list_.AnyPending(true, true) == 0;
  };
  if (cur == 0) {
    next = true;
  } else if (cur == 1) {
    // The search page asks for more than the general rule: a device must be listed and none may
    // still need access.
    next = !list_.Items().empty() && firstType != 0 && !locked && general();
  } else {
    next = general();
  }
  if (QPushButton* b = Button(kIdNext)) b->setEnabled(next);

  const int16_t first = FirstIndex();
  const int16_t last = TabCount() > 0 ? GetTabPageIndex(TabCount() - 1) : -1;
  // A tab's position is its page index less the first index: with the prompt skipped, page 2 goes
  // to position 1. Missing tabs are added in ascending order so that each position already has its
  // predecessors.
  if (reach >= 2 && last < 2) InsertTab(2 - first, 6911, 2);
  if (reach >= 3 && Restartable()) {
    // Page 4 comes and goes with the restart choice while page 3 stays, so each is looked up
    // separately to avoid a duplicate tab.
    bool has3 = false, has4 = false;
    for (int i = 0; i < TabCount(); ++i) {
      has3 = has3 || GetTabPageIndex(i) == 3;
      has4 = has4 || GetTabPageIndex(i) == 4;
    }
    if (!has3) InsertTab(3 - first, 6912, 3);
    if (reach >= 4 && !has4) InsertTab(4 - first, 6913, 4);
  }
}

// The page is deleted before the list is emptied, for the same reason as in the destructor.
void CDownloadWiz::ResetTask() {
  DeleteCurrentPage();
  list_.RemoveAll();
}

// Always 0: devices of different types may be downloaded together.
int CDownloadWiz::KindsDiffer(uint32_t /*firstType*/, uint32_t /*candidateType*/) { return 0; }

int CDownloadWiz::OnRequestAccess(uint16_t wanted, CTaskCommWizDataItem* item) { return ExchangeAccess(wanted, item); }

// A logger without readings opens no document, and if opening fails the item keeps its device.
// After success the item gives the logger up to the document, so a second call for the same item
// finds no device and does nothing.
void CDownloadWiz::OpenDocumentFor(CTaskCommWizDataItem& item) {
  CLogger* logger = item.Device();
  if (logger == nullptr || logger->ReadingCount() == 0 || !m_openDocument) return;
  CBrenicDoc* document = m_openDocument(logger);
  if (document == nullptr) return;
  m_opened.push_back(document);
  HandOverDownload(*logger);
  item.SetDevice(nullptr);
  OfferAutoSignature(document, this);
}

// The wizard is disabled meanwhile, because the messages and dialogs of signing run while the loop
// is still going through the list. Any check state but 0 counts here, not just 1.
void CDownloadWiz::Finish() {
  setEnabled(false);
  for (CTaskCommWizDataItem& item : list_.Items()) {
    if (!item.IsDone() || item.CheckState() == 0 || item.Device() == nullptr) continue;
    // A reader opens no document itself: the loggers read through it are its children, and each is
    // tested on its own.
    if (item.Device()->IsReaderClass()) {
      if (item.Children() == nullptr) continue;
      for (CTaskCommWizDataItem& child : item.Children()->Items()) {
        if (child.IsDone() && child.CheckState() != 0 && child.Device() != nullptr) OpenDocumentFor(child);
      }
    } else {
      OpenDocumentFor(item);
    }
  }
  setEnabled(true);
}

// Goes on only with a bound session whose policy asks for the offer. A missing user name or group
// ends it with a message, before the user is asked to save.
void OfferAutoSignature(CBrenicDoc* document, QWidget* parent) {
  CSignatureSession* session = GetSignatureSession();
  if (document == nullptr || session == nullptr || !session->IsBound()) return;
  if ((session->PolicyFlags() & CSignatureSession::kOfferAfterDownload) == 0) return;
  if (session->UserName().empty()) {
    fw::ShowMessage(DisplayText(241), fw::MsgIcon::Stop, fw::kMbOk, parent);
    return;
  }
  if (session->GroupNames().empty()) {
    fw::ShowMessage(DisplayText(242), fw::MsgIcon::Stop, fw::kMbOk, parent);
    return;
  }
  fw::ShowMessage(DisplayText(243), fw::MsgIcon::Exclamation, fw::kMbOk, parent);
  document->OnFileSaveAs();
  // A document still modified after the save dialog was not saved, so it is not offered for
  // signing.
  if (document->IsModified()) return;
  CAutoDigitalSignatureDlg dialog(document, parent);
  // Accepting the dialog with an empty meaning counts as declining.
  if (dialog.DoModal() != QDialog::Accepted || dialog.Meaning().isEmpty()) return;
  if (CLogger* logger = document->Logger(0)) AddSignature(*logger, session->UserName(), dialog.Meaning().toStdString());
}

void RunDownloadWizard(QWidget* parent) { RunWhileAgain<CDownloadWiz>(parent); }
