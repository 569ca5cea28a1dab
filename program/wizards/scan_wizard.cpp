/*
 * Leads from an optional prompt over the search to the live display, and keeps the scan settings
 * between runs. The settings are read from the registry on first use; each wizard works on its own
 * copy in scan_, which its pages edit directly. The destructor carries differences back to the
 * remembered record, and SaveScanSettings writes that record only if it is marked as changed.
 * UpdateTabs decides from the first device's type and the access still needed whether the display
 * can be reached.
 */
#include "program/wizards/scan_wizard.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

#include "program/binding/registry_key.h"
#include "program/binding/resource_module.h"
#include "program/wizards/locate_page.h"
#include "program/wizards/remembered_settings.h"
#include "program/wizards/scan_display_page.h"
#include "program/wizards/wizard_pages_common.h"
#include "program/wizards/wizard_text_ids.h"

// ---- SCAN_SETTINGS --------------------------------------------------------------------

namespace {

// Only the loader is stored here; the registry is not read before the first Get.
CRememberedSettings<SCAN_SETTINGS> g_remembered(&LoadScanSettings);

// Product types whose loggers show current readings.
bool ShowsReadings(uint32_t type) {
  return (type >= 1 && type <= 5) || (type >= 9 && type <= 11) || type == 15;
}

}  // namespace

void LoadScanSettings(SCAN_SETTINGS& r) {
  CRegistryKey key("Scan", CRegistryKey::kReadAccess);
  // What has just been read equals the registry, so nothing is waiting to be saved.
  r.flags = static_cast<uint16_t>(r.flags & ~SCAN_SETTINGS::kChanged);
  if (key.ReadYesNo("Prompt", 1) != 0)
    r.flags |= SCAN_SETTINGS::kPrompt;
  else
    r.flags = static_cast<uint16_t>(r.flags & ~SCAN_SETTINGS::kPrompt);
  const uint32_t group = key.ReadDword("GroupBy", 4);
  // Limited before it is packed into the flags: a stored 9 becomes 7. Without an entry the mode is
  // 4, grouping by logger.
  r.SetGroupBy(static_cast<int>(group > 7 ? 7 : group));
  r.interval = key.ReadDword("Delay", 1000);
}

void SaveScanSettings(SCAN_SETTINGS& r) {
  // Unchanged settings leave the registry untouched.
  if ((r.flags & SCAN_SETTINGS::kChanged) == 0) return;
  CRegistryKey key("Scan", CRegistryKey::kWriteAccess);
  key.WriteString("Prompt", (r.flags & SCAN_SETTINGS::kPrompt) != 0 ? "yes" : "no");
  key.WriteDword("GroupBy", static_cast<uint32_t>(r.GroupBy()));
  key.WriteDword("Delay", r.interval);
  r.flags = static_cast<uint16_t>(r.flags & ~SCAN_SETTINGS::kChanged);
}

SCAN_SETTINGS& RememberedScanSettings() { return g_remembered.Get(); }

void ForgetScanSettings() { g_remembered.Forget(); }

// ---- CWizPage_ScanPrompt ---------------------------------------------------------------

CWizPage_ScanPrompt::CWizPage_ScanPrompt(uint16_t* flags, QWidget* parent)
    : CWizardPage(kTemplate, parent), flags_(flags) {
  auto* layout = new QVBoxLayout(this);
  for (int id : {wiztext::kScanPromptWarning, wiztext::kScanPromptConnect, 8614}) {
    auto* label = new QLabel(DisplayText(static_cast<uint32_t>(id)), this);
    label->setWordWrap(true);
    layout->addWidget(label);
  }
  layout->addStretch(1);
  auto* box = new QCheckBox(DisplayText(wiztext::kPromptDontRemind), this);
  SetControlId(box, kIdDontRemind);
  layout->addWidget(box);
  UpdateData(false);
}

bool CWizPage_ScanPrompt::UpdateData(bool save) {
  auto* box = qobject_cast<QCheckBox*>(GetDlgItem(kIdDontRemind));
  if (flags_ == nullptr || box == nullptr) return true;
  // flags_ points into the wizard's scan_, so the choice is seen by OnLeavePage without further
  // copying.
  ExchangeDontRemind(box, *flags_, SCAN_SETTINGS::kPrompt, save);
  return true;
}

// ---- CScanWiz ------------------------------------------------------------------------

CScanWiz::CScanWiz(QWidget* parent) : CDownloadWiz(parent), scan_(RememberedScanSettings()) {
  displayText_ = DisplayText(135);
  if (displayText_.isEmpty()) displayText_ = QStringLiteral("&Display >");
  SetFirstIndex((scan_.flags & SCAN_SETTINGS::kPrompt) != 0 ? 0 : 1);
}

CScanWiz::~CScanWiz() {
  // The display page abandons its scans while the devices are still listed.
  DeleteCurrentPage();
  SCAN_SETTINGS& remembered = RememberedScanSettings();
  // Only the prompt bit and the group mode count as a change, along with the interval; a
  // difference in other flags alone causes no write.
  constexpr uint16_t kCompared = SCAN_SETTINGS::kPrompt | SCAN_SETTINGS::kGroupMask;
  if ((scan_.flags & kCompared) != (remembered.flags & kCompared) || scan_.interval != remembered.interval) {
    // The mark is what makes the SaveScanSettings call below write the values.
    remembered.flags = static_cast<uint16_t>(scan_.flags | SCAN_SETTINGS::kChanged);
    remembered.interval = scan_.interval;
  }
  SaveScanSettings(remembered);
}

void CScanWiz::InitTabs() { InitPromptAndSearchTabs(DisplayText(kCaption)); }

void CScanWiz::CreatePage(WIZ_PAGE_INFO& info, int16_t index) {
  switch (index) {
    case 0: info.page = new CWizPage_ScanPrompt(&scan_.flags, this); break;
    case 1: info.page = new CWizPage_ScanLocate(&List(), this); break;
    case 2: info.page = new CWizPage_ScanDisplay(&List(), &scan_, this); break;
    default: return;
  }
  info.TakeDefaultTexts();
  if (index == 1) {
    info.title = 1654;
    info.subtitle = 1655;
  }
}

void CScanWiz::OnLeavePage(CWizardPage* /*page*/, int16_t from) {
  // The prompt page may have switched itself off; the search is then the first page and UpdateTabs
  // removes the prompt's tab.
  if (from == 0) SetFirstIndex((scan_.flags & SCAN_SETTINGS::kPrompt) != 0 ? 0 : 1);
}

QString CScanWiz::GetNextButtonText(int16_t index) const {
  // With a device found the button names the display; otherwise the position of the page decides
  // between next and finish.
  if (index == 1 && List().GetFirstDeviceType() != 0) return displayText_;
  return index < GetLastPageIndex() ? nextText_ : finishText_;
}

void CScanWiz::UpdateTabs() {
  if (FirstIndex() != 0 && TabCount() > 0 && GetTabPageIndex(0) == 0) DeleteTab(0);
  CTaskCommWizData& list = List();
  const uint32_t firstType = list.GetFirstDeviceType();
  int16_t last = GetLastPageIndex();
  // Without a usable first device, and for types 13 and 14, the wizard ends at the search page.
  if (list.Items().empty() || firstType == 0 || firstType == 13 || firstType == 14) last = 1;
  // Backwards, so that deleting a tab leaves the lower indices valid.
  for (int i = TabCount() - 1; i >= 0; --i) {
    if (GetTabPageIndex(i) > last) DeleteTab(i);
  }
  UpdateNextButton();
  const int16_t cur = CurrentIndex();
  if (cur == 1) {
    // Includes the same 0x0002 that OnRequestAccess adds, so the button waits for the very right
    // that is asked for.
    const uint16_t mask = static_cast<uint16_t>(BaseAccessMask(firstType) | 0x0002);
    if (list.Items().empty() || firstType == 0 || list.FindItemNeedingAccess(mask, 0) != -1) {
      if (QPushButton* b = Button(kIdNext)) b->setEnabled(false);
      return;
    }
  }
  if (cur != 0 && ShowsReadings(firstType) && last > 1) {
    bool has = false;
    // This method runs repeatedly, so the display tab is looked for first and not inserted twice.
    for (int i = 0; i < TabCount(); ++i) has = has || GetTabPageIndex(i) == 2;
    if (!has) InsertTab(TabCount(), 7107, 2);
  }
  if (QPushButton* b = Button(kIdNext)) b->setEnabled(true);
}

void CScanWiz::ResetTask() {
  // The display page refers to the list's items, so it must go before they are removed.
  DeleteCurrentPage();
  List().RemoveAll();
}

int CScanWiz::OnRequestAccess(uint16_t mask, CTaskCommWizDataItem* item) {
  // The current readings need their own right besides what the search asks for.
  return CDownloadWiz::OnRequestAccess(static_cast<uint16_t>(mask | 0x0002), item);
}

void RunScanWizard(QWidget* parent) {
  CScanWiz wizard(parent);
  wizard.DoModal();
}
