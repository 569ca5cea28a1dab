/*
 * Lets the user choose the languages and the yes/no options of the program. Both pages work on
 * copies, which LoadControls and SaveControls move to and from the controls; the settings
 * themselves change only in OnApply. The language page offers a language only if its library file
 * is found, and reloads the print library after storing the choice. The advanced page runs on
 * option numbers: HomeOf maps each to a bit in a settings word, and the same number indexes
 * options_ and marks the tree item.
 */
#include "program/options/language_pages.h"

#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

#include "program/options/options_text_ids.h"
#include "program/binding/app_settings.h"
#include "program/binding/app_services.h"
#include "program/controls/check_states.h"
#include "program/controls/combo_box.h"
#include "program/binding/language_table.h"
#include "program/binding/resource_module.h"
#include "program/controls/state_image_delegate.h"
#include "program/controls/tree_ctrl.h"
#include "program/wizards/download_wizard.h"

namespace {

constexpr int kMostNameCharacters = 259;
constexpr int kMostNoteCharacters = 255;
constexpr uint32_t kAppTitle = 57344;

// Where each option of the Advanced page lives: a bit of a record's word, and the mark in
// that word that says the record changed.
struct OptionHome {
  uint32_t stringId;
  // Points into the live record, so a write through it changes the setting at once.
  uint16_t* word;
  uint16_t bit;
  uint16_t mark;
};

// Options 0, 4 and 7 share one word, as do 5 and 6, so a caller may change only the option's own
// bit. Option 1 lives in the remembered download record instead of `s`. A number above 9 would
// fall into the default as well, so callers have to stay below kOptionCount.
OptionHome HomeOf(int option, CAppSettings& s) {
  REARM_SETTINGS& download = RememberedDownloadSettings();
  switch (option) {
    case 0: return {9221, &s.m_wProgramSettings, CAppSettings::kRecordPrompt, CAppSettings::kRecordChanged};
    case 1: return {9222, &download.flags, REARM_SETTINGS::kPrompt, REARM_SETTINGS::kChanged};
    case 2: return {9223, &s.m_wRearmSettings, CAppSettings::kRecordPrompt, CAppSettings::kRecordChanged};
    case 3: return {9224, &s.m_wScanSettings, CAppSettings::kRecordPrompt, CAppSettings::kRecordChanged};
    case 4: return {9225, &s.m_wProgramSettings, CAppSettings::kProgramUpgradeData, CAppSettings::kRecordChanged};
    case 5: return {9226, &s.m_wFlags, CAppSettings::kIndividualPasswords, CAppSettings::kChanged};
    case 6: return {9231, &s.m_wFlags, CAppSettings::kInterpolate, CAppSettings::kChanged};
    case 7: return {9232, &s.m_wProgramSettings, CAppSettings::kProgramAutoExpand, CAppSettings::kRecordChanged};
    case 8: return {9233, &s.m_wSyncTripSettings, CAppSettings::kRecordPrompt, CAppSettings::kRecordChanged};
    default: return {9234, &s.m_wSensorConfigSettings, CAppSettings::kMultibitInline, CAppSettings::kSensorConfigChanged};
  }
}

}  // namespace

// ---- Languages page -------------------------------------------------------------------

COptionsLanguagePropPage::COptionsLanguagePropPage()
    : COptionPage(kTemplate, optstr::kLanguagesCaption),
      displayCombo_(Named(new CMyComboBox(this), kDisplayCombo)),
      printCombo_(Named(new CMyComboBox(this), kPrintCombo)),
      note_(Named(new QLabel(this), kRestartNote)) {
  if (const CAppSettings* settings = GetAppSettings()) {
    // displayAtStart_ keeps the language that was set when the page was built, so that later
    // choices can be compared with it. Without settings the ids stay 0.
    displayAtStart_ = display_ = settings->m_wDisplayLanguage;
    print_ = settings->m_wPrintLanguage;
  }
  note_->setWordWrap(true);
  auto* form = new QFormLayout;
  form->addRow(DisplayText(optstr::kDisplayLanguage), displayCombo_);
  form->addRow(DisplayText(optstr::kPrintLanguage), printCombo_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addSpacing(8);
  layout->addWidget(note_);
  layout->addStretch(1);

  // Both steps are set here, and looked up only when used, so they can be replaced before the
  // dialog is initialised. An empty path makes FillLanguages leave the language out.
  m_libraryPath = [](uint16_t id) {
    CAppServices* app = GetAppServices();
    return app != nullptr ? app->GetLanguageLibraryPath(id) : std::string();
  };
  m_loadPrintLanguage = [] {
    if (CAppServices* app = GetAppServices()) app->LoadPrintLanguageLibrary();
  };
  connect(displayCombo_, &QComboBox::activated, this, [this] {
    MarkModified();
    // The note shows only while the choice differs from the language at the start; going back to
    // that language hides it again.
    note_->setVisible(static_cast<uint16_t>(displayCombo_->GetSelData()) != displayAtStart_);
  });
  connect(printCombo_, &QComboBox::activated, this, [this] { MarkModified(); });
}

bool COptionsLanguagePropPage::OnInitDialog() {
  note_->setVisible(false);
  // The cut to the maximum length comes after the title is filled in, so it limits the finished
  // text.
  note_->setText(FillPlaceholders(DisplayText(optstr::kRestartNote), {DisplayText(kAppTitle)}).left(kMostNoteCharacters));
  FillLanguages();
  return COptionPage::OnInitDialog();
}

// Fills both lists in step with the same languages, so a search in the display list is enough to
// find a repeated one.
void COptionsLanguagePropPage::FillLanguages() {
  displayCombo_->clear();
  printCombo_->clear();
  for (const LanguageRow& row : LanguageTable()) {
    // The table names one language twice; it is offered once.
    if (displayCombo_->FindItemData(row.languageId) >= 0) continue;
    const std::string path = m_libraryPath ? m_libraryPath(row.languageId) : std::string();
    if (path.empty()) continue;
    const QFileInfo file(QString::fromStdString(path));
    // A library that is missing or has no content is not offered, even though the application gave
    // a path for it.
    if (!file.isFile() || file.size() == 0) continue;
    const QString name = DisplayText(row.nameStringId).left(kMostNameCharacters);
    if (name.isEmpty()) continue;
    displayCombo_->AddString(name, row.languageId);
    printCombo_->AddString(name, row.languageId);
  }
  // Nothing is chosen until the exchange finds the working language.
  displayCombo_->setCurrentIndex(-1);
  printCombo_->setCurrentIndex(-1);
  // With fewer than two languages there is nothing to choose, so the list is disabled.
  displayCombo_->setEnabled(displayCombo_->count() > 1);
  printCombo_->setEnabled(printCombo_->count() > 1);
}

void COptionsLanguagePropPage::LoadControls() {
  // The first argument is the direction: false shows the member in the list, true in SaveControls
  // reads the choice back.
  displayCombo_->ExchangeData(false, display_);
  printCombo_->ExchangeData(false, print_);
}

bool COptionsLanguagePropPage::SaveControls() {
  displayCombo_->ExchangeData(true, display_);
  printCombo_->ExchangeData(true, print_);
  return true;
}

bool COptionsLanguagePropPage::OnApply() {
  if (CAppSettings* settings = GetAppSettings()) {
    settings->m_wDisplayLanguage = display_;
    settings->m_wPrintLanguage = print_;
    settings->m_wFlags |= CAppSettings::kChanged;
    // The loader takes no language and works from the settings, so it must run after
    // m_wPrintLanguage is stored.
    if (m_loadPrintLanguage) m_loadPrintLanguage();
  }
  return EndApply();
}

// ---- Advanced page --------------------------------------------------------------------

COptionsAdvancedPropPage::COptionsAdvancedPropPage()
    : COptionPage(kTemplate, optstr::kAdvancedCaption), tree_(Named(new CCheckTreeCtrl(this), kTree)) {
  tree_->setRootIsDecorated(false);
  auto* intro = new QLabel(DisplayText(optstr::kAdvancedIntro), this);
  intro->setWordWrap(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(intro);
  layout->addWidget(tree_, 1);
}

bool COptionsAdvancedPropPage::OnInitDialog() {
  CAppSettings* settings = GetAppSettings();
  tree_->clear();
  for (int option = 0; option < kOptionCount; ++option) {
    // HomeOf needs a settings object; without one the list stays empty.
    if (settings == nullptr) break;
    const OptionHome home = HomeOf(option, *settings);
    options_[option] = (*home.word & home.bit) != 0;
    const QString text = DisplayText(home.stringId);
    // An option without a text gets no item, but its value has been read already. SaveControls
    // then leaves it alone and OnApply finds it unchanged.
    if (text.isEmpty()) continue;
    auto* item = new QTreeWidgetItem(tree_, QStringList{text});
    // The item carries its option number, because its row differs from that number once an option
    // has been left out.
    item->setData(0, kItemDataRole, qlonglong{option});
    item->setData(0, kItemStateRole, 0u);
  }
  tree_->expandAll();
  return COptionPage::OnInitDialog();
}

void COptionsAdvancedPropPage::LoadControls() {
  tree_->ForEachItem([this](QTreeWidgetItem* item) {
    const int option = item->data(0, kItemDataRole).toInt();
    // The number is an index into options_, so it is checked before use.
    if (option >= 0 && option < kOptionCount) tree_->SetCheckState(item, options_[option] ? kCheckChecked : kCheckUnchecked);
    return false;
  });
}

bool COptionsAdvancedPropPage::SaveControls() {
  tree_->ForEachItem([this](QTreeWidgetItem* item) {
    const int option = item->data(0, kItemDataRole).toInt();
    if (option >= 0 && option < kOptionCount) options_[option] = CCheckTreeCtrl::GetCheckState(item) == kCheckChecked;
    return false;
  });
  return true;
}

intptr_t COptionsAdvancedPropPage::OnNotify(NotifyRecord& record) {
  // Check changes made while LoadControls fills the tree do not count, as MarkModified ignores
  // calls during a load.
  if (record.controlId == kTree && record.code == kNotifyTreeCheckChanged) MarkModified();
  return 0;
}

bool COptionsAdvancedPropPage::OnApply() {
  if (CAppSettings* settings = GetAppSettings()) {
    for (int option = 0; option < kOptionCount; ++option) {
      const OptionHome home = HomeOf(option, *settings);
      // Compares with the setting as it is now, so an unchanged option does not mark its record.
      // With a bit of 0x0004 and a word of 0x0005, switching the option off leaves 0x0001, to
      // which the record's mark is then added.
      if (((*home.word & home.bit) != 0) == options_[option]) continue;
      *home.word = static_cast<uint16_t>(options_[option] ? *home.word | home.bit : *home.word & ~home.bit);
      *home.word |= home.mark;
    }
  }
  return EndApply();
}
