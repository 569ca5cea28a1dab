/*
 * Runs the wizard on its own copy of the settings and keeps the remembered record in step with the
 * registry. The constructor copies flags and align from that record and takes the prompt bit from
 * the application settings; the pages then edit the copy. The type in it decides whether the
 * custom page and its tab exist, and how Finish adds the logger to the selection. The destructor
 * carries the choices back and saves them, whether the wizard was finished or cancelled.
 */
#include "program/wizards/sync_trip_wizard.h"

#include <QPushButton>

#include <cassert>
#include <cstdio>
#include <memory>

#include "program/binding/app_settings.h"
#include "program/binding/registry_key.h"
#include "program/binding/resource_module.h"
#include "program/document/logger.h"
#include "program/document/logger_selection.h"
#include "program/document_ui/document_dialogs.h"
#include "program/framework/gui_thread.h"
#include "program/wizards/remembered_settings.h"
#include "program/wizards/sync_trip_pages.h"

namespace {

constexpr char kSection[] = "SyncTrip";
constexpr uint32_t kTabReady = 7881;
constexpr uint32_t kTabSynchronise = 7882;
constexpr uint32_t kTabCustom = 7883;

CRememberedSettings<SYNCTRIP_SETTINGS> g_remembered(&LoadSyncTripSettings);

// The Prompt bit the option pages edit lives in the settings object.
uint16_t* SettingsPromptWord() {
  // Points into the live settings object, so a write through it changes the option itself. It is
  // null without application settings, and both users then skip the exchange.
  CAppSettings* settings = GetAppSettings();
  return settings != nullptr ? &settings->m_wSyncTripSettings : nullptr;
}

}  // namespace

void LoadSyncTripSettings(SYNCTRIP_SETTINGS& r) {
  CRegistryKey key(kSection, CRegistryKey::kReadAccess);
  r.flags = static_cast<uint16_t>(r.flags & ~(SYNCTRIP_SETTINGS::kChanged | SYNCTRIP_SETTINGS::kColumnWidths));
  if (key.ReadYesNo("Prompt", 1) != 0)
    r.flags |= SYNCTRIP_SETTINGS::kPrompt;
  else
    r.flags = static_cast<uint16_t>(r.flags & ~SYNCTRIP_SETTINGS::kPrompt);
  // The type sits in bits 2 to 5 of the flags: kElapsed, 2, is stored there as 0x0008.
  r.SetType(static_cast<int>(key.ReadDword("Type", 0) & 0xF));
  // The DWORD keeps the offset's bits: a trip moved earlier reads back negative.
  r.align = static_cast<int32_t>(key.ReadDword("Align", 0));
  char widths[64] = {};
  if (key.ReadString("Custom.ColWidth", widths, sizeof widths, "") > 1) {
    int w[4] = {};
    // Read into a local array first: unless all four numbers are there, the record's widths stay
    // untouched and their bit stays clear.
    if (std::sscanf(widths, "%i,%i,%i,%i", &w[0], &w[1], &w[2], &w[3]) == 4) {
      for (int i = 0; i < 4; ++i) r.widths[i] = w[i];
      r.flags |= SYNCTRIP_SETTINGS::kColumnWidths;
    }
  }
}

void SaveSyncTripSettings(SYNCTRIP_SETTINGS& r) {
  if ((r.flags & SYNCTRIP_SETTINGS::kChanged) == 0) return;
  CRegistryKey key(kSection, CRegistryKey::kWriteAccess);
  key.WriteString("Prompt", (r.flags & SYNCTRIP_SETTINGS::kPrompt) != 0 ? "yes" : "no");
  key.WriteDword("Type", static_cast<uint32_t>(r.Type()));
  // An offset of -3600 is written as 0xFFFFF1F0, which LoadSyncTripSettings casts back to -3600.
  key.WriteDword("Align", static_cast<uint32_t>(r.align));
  if ((r.flags & SYNCTRIP_SETTINGS::kColumnWidths) != 0) {
    // Four numbers of up to 11 characters, three commas and the end mark need 48 bytes at most.
    char widths[64];
    std::snprintf(widths, sizeof widths, "%i,%i,%i,%i", r.widths[0], r.widths[1], r.widths[2], r.widths[3]);
    key.WriteString("Custom.ColWidth", widths);
  }
  r.flags = static_cast<uint16_t>(r.flags & ~SYNCTRIP_SETTINGS::kChanged);
}

SYNCTRIP_SETTINGS& RememberedSyncTripSettings() { return g_remembered.Get(); }

void ForgetSyncTripSettings() { g_remembered.Forget(); }

// ---- CSyncTripWiz -----------------------------------------------------------------------

CSyncTripWiz::CSyncTripWiz(CLogger* logger, CLoggerSelection* selection, QWidget* parent)
    : CTaskWizard(kTemplate, parent), logger_(logger), selection_(selection) {
  // The widths are not copied, because the custom page reads and writes them in the remembered
  // record directly.
  const SYNCTRIP_SETTINGS& remembered = RememberedSyncTripSettings();
  settings_.flags = remembered.flags;
  settings_.align = remembered.align;
  if (const uint16_t* word = SettingsPromptWord()) {
    settings_.flags = static_cast<uint16_t>((settings_.flags & ~SYNCTRIP_SETTINGS::kPrompt) |
                                            (*word & SYNCTRIP_SETTINGS::kPrompt));
  }
  // A type the pages do not name is the user's own offset, as the type page shows it.
  const int type = settings_.Type();
  if (type != SYNCTRIP_SETTINGS::kActualTime && type != SYNCTRIP_SETTINGS::kElapsed) settings_.SetType(SYNCTRIP_SETTINGS::kCustom);
  SetFirstIndex((settings_.flags & SYNCTRIP_SETTINGS::kPrompt) != 0 ? 0 : 1);
  // Nothing here to start again.
  if (QPushButton* restart = Button(kIdRestart)) restart->hide();
}

CSyncTripWiz::~CSyncTripWiz() {
  // The page points to settings_, which is destroyed before the base class is, so the page has to
  // go first.
  DeleteCurrentPage();
  SYNCTRIP_SETTINGS& remembered = RememberedSyncTripSettings();
  constexpr uint16_t kCompared = SYNCTRIP_SETTINGS::kPrompt | SYNCTRIP_SETTINGS::kTypeMask;
  // The changed and width bits are left out of the comparison. If only the widths are new, the
  // custom page has already set kChanged in the remembered record, and the save below still writes
  // them.
  if ((settings_.flags & kCompared) != (remembered.flags & kCompared) || settings_.align != remembered.align) {
    // The custom page left the widths' bit in the remembered record.
    const uint16_t keep = remembered.flags & SYNCTRIP_SETTINGS::kColumnWidths;
    // With the prompt on, the type kCustom and known widths this gives 0x0002 + 0x0004 + 0x0040 +
    // 0x0001 = 0x0047.
    remembered.flags = static_cast<uint16_t>((settings_.flags & ~SYNCTRIP_SETTINGS::kColumnWidths) | keep |
                                             SYNCTRIP_SETTINGS::kChanged);
    remembered.align = settings_.align;
  }
  // Comes after the update above, so the option gets the prompt bit as it now stands; the word's
  // other bits are kept.
  if (uint16_t* word = SettingsPromptWord()) {
    *word = static_cast<uint16_t>((*word & ~SYNCTRIP_SETTINGS::kPrompt) | (remembered.flags & SYNCTRIP_SETTINGS::kPrompt));
  }
  // Written at once: the remembered choices survive a program that ends abnormally.
  SaveSyncTripSettings(remembered);
}

void CSyncTripWiz::InitTabs() {
  setWindowTitle(DisplayText(kCaption));
  if (FirstIndex() == 0) InsertTab(0, kTabReady, 0);
  // Goes to position 1 after the Ready tab, or to 0 without it. The custom tab is left to
  // UpdateTabs, as it depends on the type.
  InsertTab(TabCount(), kTabSynchronise, 1);
}

void CSyncTripWiz::UpdateTabs() {
  if (FirstIndex() == 1 && TabCount() > 0 && GetTabPageIndex(0) == 0) DeleteTab(0);
  // Goes from the back, so that deleting a tab does not shift those still to be checked.
  for (int i = TabCount() - 1; i >= 0; --i) {
    if (GetTabPageIndex(i) > GetLastPageIndex()) DeleteTab(i);
  }
  UpdateNextButton();
  if (QPushButton* next = Button(kIdNext)) next->setEnabled(true);
  // The check on the last tab's page keeps repeated calls from adding the custom tab twice.
  if (GetLastPageIndex() == 2 && TabCount() > 0 && GetTabPageIndex(TabCount() - 1) < 2) InsertTab(TabCount(), kTabCustom, 2);
}

// Worked out from the type at each call, so a click on the type page lengthens or shortens the
// wizard at once.
int16_t CSyncTripWiz::GetLastPageIndex() const { return settings_.Type() == SYNCTRIP_SETTINGS::kCustom ? 2 : 1; }

void CSyncTripWiz::OnLeavePage(CWizardPage* /*page*/, int16_t from) {
  // The prompt bit is edited on page 0, so the first page is settled anew on leaving it;
  // UpdateTabs then drops the Ready tab if the bit is off.
  if (from == 0) SetFirstIndex((settings_.flags & SYNCTRIP_SETTINGS::kPrompt) != 0 ? 0 : 1);
}

void CSyncTripWiz::CreatePage(WIZ_PAGE_INFO& info, int16_t index) {
  switch (index) {
    case 0: info.page = new CSyncTrip_Prompt(&settings_, this); break;
    case 1: info.page = new CSyncTrip_Type(&settings_, this); break;
    case 2: info.page = new CSyncTrip_Custom(logger_, selection_, &settings_, this); break;
    // -1 stands for no page but for the end of the wizard. `info` is left as it was, so the
    // default texts must not be taken.
    case -1:
      Finish();
      return;
    default:
      return;
  }
  info.TakeDefaultTexts();
}

void CSyncTripWiz::Finish() {
  // The selection is the document's: it changes on the GUI thread only.
  assert(fw::IsGuiThread());
  hide();
  if (selection_ == nullptr || logger_ == nullptr) return;
  CLoggerSelection::OffsetMode mode = CLoggerSelection::kNoOffset;
  // The actual time needs no case, as it keeps kNoOffset. Align is handed to Add with every mode,
  // not just with the given offset.
  switch (settings_.Type()) {
    case SYNCTRIP_SETTINGS::kCustom: mode = CLoggerSelection::kGivenOffset; break;
    case SYNCTRIP_SETTINGS::kElapsed: mode = CLoggerSelection::kAlignedOffset; break;
    default: break;
  }
  selection_->Add(logger_, mode, settings_.align);
}

void InstallSyncTripWizard() {
  SetTripSynchronisation([](CLogger& logger, CLoggerSelection& selection, QWidget* parent) {
    // The wizard lives on the stack, so its destructor has saved the choices before the document
    // gets the answer.
    CSyncTripWiz wizard(&logger, &selection, parent);
    return wizard.DoModal() == QDialog::Accepted;
  });
}
