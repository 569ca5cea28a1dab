/*
 * Extends Qt's own file dialog with the export choices and answers the document's Save As question
 * with it. Ask builds the dialog and preselects folder, type and name; the first show fills the
 * added controls from the public members, and accept copies them back for Ask to read. The type is
 * handled as a filter index counted from 1, which must match the order of the filter list
 * throughout. A separate small dialog picks folders.
 */
#include "program/options/save_file_dialog.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include "platform/module.h"
#include "program/framework/context_help.h"
#include "program/options/options_text_ids.h"
#include "program/binding/app_settings.h"
#include "program/binding/app_services.h"
#include "program/controls/combo_box.h"
#include "program/binding/language_table.h"
#include "program/binding/resource_module.h"

namespace {

// The report languages of the communications library, in the order they are offered.
struct ReportLanguage {
  // The number the library's query takes; it is also stored as the combo item's data and ends up
  // in m_reportLanguage.
  uint32_t primary;
  uint32_t nameId;
};
// The order matters beyond display: when neither the member's nor the user's language is offered,
// the first supported entry here is selected.
constexpr ReportLanguage kReportLanguages[] = {
    {5, 10050},  {19, 10052}, {9, 10010},  {12, 10031}, {7, 10040},
    {16, 10055}, {17, 10057}, {21, 10059}, {10, 10071},
};

// The low ten bits of a Windows language id hold the primary language; the rest is the
// sublanguage. 0x0407 & 0x3FF gives 7, which matches an entry of the table.
constexpr uint32_t kPrimaryMask = 0x3FF;

// "*.csv" -> "csv"; empty for a pattern that names no one extension ("*.*").
QString ExtensionOf(const QString& pattern) {
  // Drops the leading "*.". "*.*" leaves "*", and "*.a;*.b" leaves "a;*.b"; both are turned down
  // below because they cannot be appended to a name.
  QString extension = pattern.mid(2);
  if (extension.isEmpty() || extension.contains(QLatin1Char('*')) || extension.contains(QLatin1Char('?')) ||
      extension.contains(QLatin1Char(';')))
    return {};
  return extension;
}

// The constructor and Ask must build the same string, as Qt finds a filter by its whole text.
// "Text" with "*.txt" gives "Text (*.txt)", and Qt takes the pattern from the parentheses.
QString FilterText(const SaveAsFilter& filter) { return QStringLiteral("%1 (%2)").arg(filter.text, filter.pattern); }

}  // namespace

// ---- CSaveFileDialog ------------------------------------------------------------------

CSaveFileDialog::CSaveFileDialog(const QString& fileName, const std::vector<SaveAsFilter>& filters, QWidget* parent)
    : QFileDialog(parent),
      filters_(filters),
      languageQuery_(ProgramLanguageQuery()),
      languageLabel_(new QLabel(DisplayText(optstr::kLanguage), this)),
      languages_(new CMyComboBox(this)),
      elapsed_(new QCheckBox(DisplayText(optstr::kElapsedTime), this)),
      dateTime_(new QCheckBox(DisplayText(optstr::kDateAndTime), this)),
      unicode_(new QCheckBox(DisplayText(optstr::kUnicode), this)) {
  // The added controls need the widget dialog and its layout; a native dialog would not show them.
  // It has to be set before layout() is used below.
  setOption(QFileDialog::DontUseNativeDialog, true);
  fw::SetHelpId(this, kTemplate);
  setAcceptMode(QFileDialog::AcceptSave);
  setFileMode(QFileDialog::AnyFile);
  QStringList names;
  // Keeps the order of filters_, so a position in nameFilters() plus 1 is the filter index.
  for (const SaveAsFilter& filter : filters_) names << FilterText(filter);
  setNameFilters(names);
  if (!fileName.isEmpty()) selectFile(fileName);

  // Object names carry the control ids as decimal text, for example "372" for the language list.
  languageLabel_->setObjectName(QString::number(kLanguageLabel));
  languages_->setObjectName(QString::number(kLanguageCombo));
  languageLabel_->setBuddy(languages_);
  elapsed_->setObjectName(QString::number(kElapsedTimeBox));
  dateTime_->setObjectName(QString::number(kDateTimeBox));
  unicode_->setObjectName(QString::number(kUnicodeBox));

  // The added controls sit below the dialog's own, in its grid.
  auto* added = new QHBoxLayout;
  added->addWidget(languageLabel_);
  added->addWidget(languages_, 1);
  added->addSpacing(12);
  added->addWidget(elapsed_);
  added->addWidget(dateTime_);
  added->addWidget(unicode_);
  if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
    // rowCount() is the first row after the existing ones, and the span covers the full width.
    grid->addLayout(added, grid->rowCount(), 0, 1, grid->columnCount());
  } else if (QLayout* own = layout()) {
    own->addItem(added);
  }

  // The signal brings the filter's text, so its position is looked up. An unknown text gives -1 +
  // 1 = 0, which OnTypeChange treats as no type.
  connect(this, &QFileDialog::filterSelected, this,
          [this](const QString& filter) { OnTypeChange(static_cast<int>(nameFilters().indexOf(filter)) + 1); });
}

CSaveFileDialog::LanguageQuery CSaveFileDialog::ProgramLanguageQuery() {
  CAppServices* app = GetAppServices();
  plat::Module* library = app != nullptr ? app->CommLibrary() : nullptr;
  if (library == nullptr || !library->IsLoaded()) return {};
  // The cast must agree with the exported function's real signature. The returned query keeps the
  // bare address, so it may be called only while the library stays loaded.
  auto* query = reinterpret_cast<int32_t (*)(uint32_t)>(library->Symbol("IsLanguageSupported"));
  if (query == nullptr) return {};
  return [query](uint32_t primary) { return query(primary); };
}

void CSaveFileDialog::InitControls() {
  // Set first so that showEvent does not fill the controls again and undo the user's choices when
  // the dialog is shown another time.
  initialised_ = true;
  languages_->clear();
  if (languageQuery_) {
    for (const ReportLanguage& language : kReportLanguages) {
      if (languageQuery_(language.primary) == 0) continue;
      const QString name = DisplayText(language.nameId).left(127);
      if (!name.isEmpty()) languages_->AddString(name, static_cast<intptr_t>(language.primary));
    }
  }
  // The member's language, else the user's, else the first offered.
  const CAppSettings* settings = GetAppSettings();
  const uint32_t user =
      (settings != nullptr && settings->m_userLanguage ? settings->m_userLanguage() : UserDefaultLanguageId()) &
      kPrimaryMask;
  // For example, with m_reportLanguage 9 not offered and a user language of 0x0407, the search
  // goes on with 7. An empty list leaves the index at -1, so nothing is selected.
  int index = languages_->FindItemData(static_cast<intptr_t>(m_reportLanguage));
  if (index < 0) index = languages_->FindItemData(static_cast<intptr_t>(user));
  if (index < 0 && languages_->count() > 0) index = 0;
  languages_->setCurrentIndex(index);

  elapsed_->setChecked(m_elapsedTime);
  dateTime_->setChecked(m_dateAndTime);
  unicode_->setChecked(m_unicode);
  // Qt's signal reports a choice made by the user, so a type preselected in code is applied here.
  const int selected = static_cast<int>(nameFilters().indexOf(selectedNameFilter())) + 1;
  OnTypeChange(selected > 0 ? selected : 1);
}

void CSaveFileDialog::OnTypeChange(int filterIndex) {
  filterIndex_ = filterIndex;
  // The two groups overlap but differ: SYLK has time columns without the Unicode choice, tab
  // delimited has the Unicode choice without time columns.
  const bool timeColumns = filterIndex == kCommaDelimited || filterIndex == kFormattedText || filterIndex == kSylk;
  const bool text = filterIndex == kCommaDelimited || filterIndex == kFormattedText || filterIndex == kTabDelimited;
  elapsed_->setEnabled(timeColumns);
  dateTime_->setEnabled(timeColumns);
  unicode_->setEnabled(text);
  languageLabel_->setEnabled(filterIndex > kCompactFile);
  // Unlike its label, the list also needs at least two languages, since with fewer there is
  // nothing to choose.
  languages_->setEnabled(filterIndex >= kCommaDelimited && languages_->count() >= 2);

  if (filterIndex < 1 || filterIndex > static_cast<int>(filters_.size())) return;
  // Removes just the last suffix: "run.1.csv" becomes "run.1", and a "*.txt" type then makes it
  // "run.1.txt".
  const QString base = QFileInfo(CurrentFileName()).completeBaseName();
  if (base.isEmpty()) return;
  const QString extension = ExtensionOf(filters_[static_cast<size_t>(filterIndex - 1)].pattern);
  selectFile(extension.isEmpty() ? base : base + QLatin1Char('.') + extension);
}

QString CSaveFileDialog::CurrentFileName() const {
  // "fileNameEdit" is the object name of the edit field in Qt's widget dialog. Its text is what
  // the user typed; the selected files serve when the field is not found.
  if (auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) return edit->text();
  const QStringList chosen = selectedFiles();
  return chosen.isEmpty() ? QString() : chosen.front();
}

void CSaveFileDialog::accept() {
  // Falls back to 9, the member's initial value, when no language could be offered. The members
  // are set before the base accept, which may keep the dialog open; a later accept sets them
  // again.
  const intptr_t language = languages_->currentIndex() >= 0 ? languages_->GetSelData() : 9;
  m_reportLanguage = static_cast<uint32_t>(language);
  m_elapsedTime = elapsed_->isChecked();
  m_dateAndTime = dateTime_->isChecked();
  m_unicode = unicode_->isChecked();
  QFileDialog::accept();
}

void CSaveFileDialog::showEvent(QShowEvent* event) {
  // Filling waits until the first show so that members, query and type set after construction
  // still count.
  if (!initialised_) InitControls();
  QFileDialog::showEvent(event);
}

// ---- the document's question -------------------------------------------------------------

bool CSaveFileDialogPrompt::Ask(const SaveAsRequest& request, SaveAsChoice& choice, QWidget* parent) {
  CSaveFileDialog dialog(QString(), request.filters, parent);
  if (!request.initialFolder.isEmpty()) dialog.setDirectory(request.initialFolder);
  if (request.filterIndex >= 1 && request.filterIndex <= static_cast<int>(request.filters.size()))
    dialog.selectNameFilter(FilterText(request.filters[static_cast<size_t>(request.filterIndex - 1)]));
  // Follows the directory and type so that the name is placed in the requested folder. A filter
  // index outside the list leaves the dialog's initial type.
  if (!request.initialName.isEmpty()) dialog.selectFile(request.initialName);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  // Reset only after acceptance: on cancel the caller's choice stays untouched.
  choice = SaveAsChoice{};
  choice.path = dialog.selectedFiles().front();
  choice.filterIndex = dialog.FilterIndex();
  choice.language = static_cast<uint16_t>(dialog.m_reportLanguage);
  choice.elapsedTime = dialog.m_elapsedTime;
  choice.dateAndTime = dialog.m_dateAndTime;
  choice.unicode = dialog.m_unicode;
  return true;
}

// ---- CPathDialog ----------------------------------------------------------------------

CPathDialog::CPathDialog(QWidget* parent) : QFileDialog(parent) {
  setOption(QFileDialog::DontUseNativeDialog, true);
  // Qt honours this option only together with the Directory file mode set below.
  setOption(QFileDialog::ShowDirsOnly, true);
  setAcceptMode(QFileDialog::AcceptOpen);
  setFileMode(QFileDialog::Directory);
  setWindowTitle(DisplayText(optstr::kBrowseTitle));
}

QString CPathDialog::Run(const QString& initialFolder) {
  if (!initialFolder.isEmpty() && QFileInfo(initialFolder).isDir()) setDirectory(initialFolder);
  if (exec() != QDialog::Accepted || selectedFiles().isEmpty()) return {};
  return selectedFiles().front();
}
