/*
 * Runs two option pages that edit the application settings through working copies: OnInitDialog
 * fills the fields from the settings, LoadControls shows them, SaveControls reads them back and
 * OnApply writes them out. On the first page a new temperature scale also makes the loggers load
 * their readings again before the documents are told. The second page keeps a check box, a
 * one-digit edit and an up-down control in step through count_, with busy_ stopping the handlers
 * from answering each other. A folder that is not empty must exist, or be created, before
 * SaveControls accepts it.
 */
#include "program/options/general_pages.h"

#include <QCheckBox>
#include <QCompleter>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/module.h"
#include "program/document/brenic_doc.h"
#include "program/document/logger.h"
#include "program/document/logger_list.h"
#include "program/framework/frame_wnd.h"
#include "program/framework/win_app.h"
#include "program/options/options_text_ids.h"
#include "program/options/save_file_dialog.h"
#include "program/controls/up_down_ctrl.h"
#include "program/binding/app_settings.h"
#include "program/binding/app_services.h"
#include "program/controls/combo_box.h"
#include "program/binding/resource_module.h"

namespace {

// One row of the scale list: two text ids that fill the display format, and the code that becomes
// the item data and is kept in m_wTempScale.
struct ScaleEntry {
  uint32_t nameId;
  uint32_t symbolId;
  uint16_t scale;
};
// The codes are not consecutive, so a row's position must not be used in their place.
constexpr ScaleEntry kScales[] = {{14010, 14020, 1}, {14011, 14021, 2}, {14012, 14022, 8}};

// Sets or clears one bit and keeps the others: 0x0006 with bit 0x0002 off gives 0x0004.
void SetFlag(uint16_t& flags, uint16_t bit, bool on) {
  flags = static_cast<uint16_t>(on ? flags | bit : flags & ~bit);
}

// Every live logger reads its configuration and readings again, so that its values are
// in the scale now chosen.
void ReloadLiveLoggers() {
  CLoggerList& list = GetLoggerList();
  for (int i = 0; i < list.Size(); ++i) {
    if (CLogger* logger = list.At(i)) logger->LoadReadings();
  }
}

// Null without an application object or before it has a main window, so callers test the result.
QWidget* MainWindow() {
  fw::CWinApp* app = fw::AfxGetApp();
  return app != nullptr ? app->m_pMainWnd : nullptr;
}

}  // namespace

// ---- General page ---------------------------------------------------------------------

COptionsGeneralPropPage::COptionsGeneralPropPage(QWidget* frame)
    : COptionPage(kTemplate, optstr::kGeneralCaption),
      frame_(frame),
      scaleCombo_(Named(new CMyComboBox(this), kScaleCombo)),
      textureCombo_(Named(new CMyComboBox(this), kTextureCombo)),
      statusBarBox_(Named(new QCheckBox(DisplayText(optstr::kShowStatusBar), this), kStatusBarBox)),
      viewManagerBox_(Named(new QCheckBox(DisplayText(optstr::kShowViewManager), this), kViewManagerBox)),
      tipBox_(Named(new QCheckBox(DisplayText(optstr::kShowTipOfDay), this), kTipBox)) {
  auto* form = new QFormLayout;
  form->addRow(DisplayText(optstr::kScaleLabel), scaleCombo_);
  form->addRow(DisplayText(optstr::kTextureLabel), textureCombo_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addSpacing(8);
  layout->addWidget(statusBarBox_);
  layout->addWidget(viewManagerBox_);
  layout->addWidget(tipBox_);
  layout->addStretch(1);

  // activated and clicked come only from the user, so LoadControls can set the controls without
  // marking the page through these connections.
  connect(scaleCombo_, &QComboBox::activated, this, [this] { MarkModified(); });
  connect(textureCombo_, &QComboBox::activated, this, [this] { OnTextureChosen(); });
  for (QCheckBox* box : {statusBarBox_, viewManagerBox_, tipBox_})
    connect(box, &QCheckBox::clicked, this, [this] { MarkModified(); });
}

// A bar is found by its object name, the id in decimal: kViewManagerId looks for a child named
// "8000", at any depth. No pointer is kept, so each use sees the bars that exist at that moment;
// null means no frame or no such bar.
QWidget* COptionsGeneralPropPage::Bar(int id) const {
  QWidget* frame = frame_ != nullptr ? frame_ : MainWindow();
  return frame != nullptr ? frame->findChild<QWidget*>(QString::number(id)) : nullptr;
}

bool COptionsGeneralPropPage::OnInitDialog() {
  // Without settings the fields keep their initial values: scale 1, background 0 and the tip flags
  // off.
  if (const CAppSettings* settings = GetAppSettings()) {
    texture_ = settings->m_dwDialogTexture;
    scale_ = settings->m_wTempScale;
    tip_ = (settings->m_wFlags & CAppSettings::kTipOfDay) != 0;
    noTipThisStart_ = (settings->m_wFlags & CAppSettings::kNoTipThisStart) != 0;
  }
  QWidget* frame = frame_ != nullptr ? frame_ : MainWindow();
  QWidget* statusBar = Bar(kStatusBarId);
  QWidget* viewManager = Bar(kViewManagerId);
  // isVisibleTo leaves out whether the frame itself is showing, so a bar that is switched on still
  // counts while the main window is hidden.
  statusBar_ = statusBar != nullptr && statusBar->isVisibleTo(frame);
  viewManager_ = viewManager != nullptr && viewManager->isVisibleTo(frame);
  // A bar that was not found cannot be switched, so its box is greyed.
  statusBarBox_->setEnabled(statusBar != nullptr);
  viewManagerBox_->setEnabled(viewManager != nullptr);

  scaleCombo_->clear();
  const QString format = DisplayText(optstr::kScaleFormat);
  for (const ScaleEntry& entry : kScales)
    scaleCombo_->AddString(FillPlaceholders(format, {DisplayText(entry.nameId), DisplayText(entry.symbolId)}),
                           entry.scale);
  textureCombo_->clear();
  const QString standard = DisplayText(optstr::kTextureStandard);
  if (!standard.isEmpty()) textureCombo_->AddString(standard, 0);
  textureCombo_->setEnabled(false);
  return COptionPage::OnInitDialog();
}

void COptionsGeneralPropPage::LoadControls() {
  scaleCombo_->ExchangeData(false, scale_);
  intptr_t texture = texture_;
  textureCombo_->ExchangeData(false, texture);
  statusBarBox_->setChecked(statusBar_);
  viewManagerBox_->setChecked(viewManager_);
  tipBox_->setChecked(tip_);
}

// The background is not read here, since OnTextureChosen has already stored it in texture_.
bool COptionsGeneralPropPage::SaveControls() {
  scaleCombo_->ExchangeData(true, scale_);
  statusBar_ = statusBarBox_->isChecked();
  viewManager_ = viewManagerBox_->isChecked();
  tip_ = tipBox_->isChecked();
  return true;
}

// Unlike the other choices, a background shows at once on the sheet and this page; the settings
// are not touched until OnApply.
void COptionsGeneralPropPage::OnTextureChosen() {
  texture_ = static_cast<uint32_t>(textureCombo_->GetSelData());
  MarkModified();
  if (auto* sheet = qobject_cast<CMyPropertySheet*>(GetParentSheet())) sheet->SetBackground(texture_);
  SetBackground(texture_);
}

bool COptionsGeneralPropPage::OnApply() {
  CAppSettings* settings = GetAppSettings();
  if (settings == nullptr) return EndApply();
  // Only the plain background exists, so the settings keep none.
  settings->m_dwDialogTexture = 0;
  settings->m_dwDialogTextColour = CAppSettings::GetTextureTextColour(0);
  // The cast gives null when there is no sheet or it is of another class, and the backgrounds then
  // stay as they are. The page takes its id back from the sheet, so that both show the same one.
  if (auto* sheet = qobject_cast<CMyPropertySheet*>(GetParentSheet())) {
    sheet->SetBackground(texture_);
    SetBackground(sheet->TextureId());
  }
  update();

  uint16_t& flags = settings->m_wFlags;
  SetFlag(flags, CAppSettings::kStatusBar, statusBar_);
  SetFlag(flags, CAppSettings::kViewManager, viewManager_);
  SetFlag(flags, CAppSettings::kTipOfDay, tip_);
  // No control shows this flag; it goes back as OnInitDialog read it.
  SetFlag(flags, CAppSettings::kNoTipThisStart, noTipThisStart_);
  flags |= CAppSettings::kChanged;

  // Compared before the new scale is stored, or the difference would be lost.
  const bool scaleChanged = settings->m_wTempScale != scale_;
  settings->m_wTempScale = scale_;

  if (QWidget* bar = Bar(kStatusBarId)) bar->setVisible(statusBar_);
  if (QWidget* bar = Bar(kViewManagerId)) bar->setVisible(viewManager_);

  // The loggers come first, so that documents answering the hint find readings already in the new
  // scale. With the scale unchanged, neither step runs.
  if (scaleChanged) {
    ReloadLiveLoggers();
    NotifyAllDocuments(nullptr, hint::kSettings, nullptr);
  }
  return EndApply();
}

// ---- File page ------------------------------------------------------------------------

COptionsFilePropPage::COptionsFilePropPage()
    : COptionPage(kTemplate, optstr::kFileCaption),
      recentBox_(Named(new QCheckBox(DisplayText(optstr::kRecentFiles), this), kRecentBox)),
      countEdit_(Named(new QLineEdit(this), kCountEdit)),
      upDown_(Named(new CUpDownCtrl(this), kCountUpDown)),
      folderEdit_(Named(new QLineEdit(this), kFolderEdit)) {
  // The validator and the length limit bind typing to one digit. The validator does not check text
  // set by code, so OnCountStep clamps its own result.
  countEdit_->setValidator(new QIntValidator(0, kMostRecentFiles, countEdit_));
  countEdit_->setMaxLength(1);
  countEdit_->setFixedWidth(countEdit_->fontMetrics().horizontalAdvance(QStringLiteral("888")) + 12);
  upDown_->SetBuddy(countEdit_);
  upDown_->setFixedHeight(countEdit_->sizeHint().height());
  folderEdit_->setMaxLength(kFolderLength);
  auto* completer = new QCompleter(this);
  // The model lists folders only, so the completer never offers a file. It reads nothing until a
  // root path is set; the empty path starts above all drives.
  auto* model = new QFileSystemModel(completer);
  model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
  model->setRootPath(QString());
  completer->setModel(model);
  folderEdit_->setCompleter(completer);
  auto* browse = Named(new QToolButton(this), kBrowseButton);
  browse->setText(DisplayText(optstr::kBrowse));

  auto* recent = new QHBoxLayout;
  recent->addWidget(recentBox_);
  recent->addWidget(countEdit_);
  recent->addWidget(upDown_);
  recent->addWidget(new QLabel(DisplayText(optstr::kEntries), this));
  recent->addStretch(1);
  auto* folderLabel = new QLabel(DisplayText(optstr::kDefaultFolder), this);
  folderLabel->setBuddy(folderEdit_);
  auto* folder = new QHBoxLayout;
  folder->addWidget(folderEdit_, 1);
  folder->addWidget(browse);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(recent);
  layout->addSpacing(8);
  layout->addWidget(folderLabel);
  layout->addLayout(folder);
  layout->addStretch(1);

  m_browseFolder = [](QWidget* parent, const QString& initial) {
    CPathDialog dialog(parent);
    return dialog.Run(initial);
  };
  connect(recentBox_, &QCheckBox::clicked, this, [this] { OnRecentBox(); });
  // textChanged also fires when code sets the text, which is why the count handlers need busy_.
  // textEdited, used for the folder, fires only for typing.
  connect(countEdit_, &QLineEdit::textChanged, this, [this] { OnCountEdited(); });
  upDown_->m_onStep = [this](int delta) { OnCountStep(delta); };
  connect(folderEdit_, &QLineEdit::textEdited, this, [this] { MarkModified(); });
  connect(browse, &QToolButton::clicked, this, [this] { OnBrowse(); });
}

bool COptionsFilePropPage::OnInitDialog() {
  if (const CAppSettings* settings = GetAppSettings()) {
    count_ = settings->m_wRecentFileCount;
    folder_ = QString::fromStdString(settings->m_fileLocation).left(kFolderLength - 1);
  }
  return COptionPage::OnInitDialog();
}

// Empty or unreadable text gives 0, which the handlers treat as no count.
int COptionsFilePropPage::EditNumber() const { return countEdit_->text().trimmed().toInt(); }

void COptionsFilePropPage::LoadControls() {
  // With count_ at 0 the "0" set here does not stay: the edit ends up empty and the box clear.
  // With 4 the digit stays and the box is ticked.
  countEdit_->setText(QString::number(count_));
  folderEdit_->setText(folder_);
  recentBox_->setChecked(count_ != 0);
  OnRecentBox();
}

// Returning false leaves folder_ and count_ as they were and puts the focus on the folder edit. An
// empty folder is accepted without a question.
bool COptionsFilePropPage::SaveControls() {
  QString folder = folderEdit_->text().left(kFolderLength);
  if (!folder.isEmpty() && !QFileInfo(folder).isDir()) {
    const int answer = ShowMessage(FillPlaceholders(DisplayText(optstr::kFolderMissingAsk), {folder}),
                                   fw::MsgIcon::Question, fw::kMbYesNoCancel);
    if (answer == fw::kIdCancel) {
      folderEdit_->setFocus(Qt::OtherFocusReason);
      return false;
    }
    // The result of mkpath is not needed: the test below decides, and it also catches the answer
    // No, so a missing folder is never stored.
    if (answer == fw::kIdYes) QDir().mkpath(folder);
    if (!QFileInfo(folder).isDir()) {
      ShowMessage(FillPlaceholders(DisplayText(optstr::kFolderMissing), {folder}), fw::MsgIcon::Stop);
      folderEdit_->setFocus(Qt::OtherFocusReason);
      return false;
    }
  }
  folder_ = folder;
  // A clear box gives 0 even if count_ still remembers a number from OnRecentBox.
  count_ = static_cast<uint16_t>(recentBox_->isChecked() && !countEdit_->text().isEmpty() ? EditNumber() : 0);
  return true;
}

// Clearing the box empties the edit but keeps its number in count_, so ticking it again brings the
// number back: with 4 shown, clear leaves count_ at 4, and tick shows 4 again. With nothing
// remembered it starts at 1.
void COptionsFilePropPage::OnRecentBox() {
  if (busy_) return;
  busy_ = true;
  if (recentBox_->isChecked()) {
    if (count_ == 0) count_ = 1;
    countEdit_->setText(QString::number(count_));
  } else {
    count_ = static_cast<uint16_t>(EditNumber());
    countEdit_->clear();
  }
  busy_ = false;
  MarkModified();
}

// Zero is shown as an empty edit with the box clear, so a typed "0" is wiped. busy_ keeps that
// clear() from calling this handler again.
void COptionsFilePropPage::OnCountEdited() {
  if (busy_) return;
  busy_ = true;
  count_ = static_cast<uint16_t>(EditNumber());
  if (count_ == 0) {
    if (!countEdit_->text().isEmpty()) countEdit_->clear();
    recentBox_->setChecked(false);
  }
  busy_ = false;
  MarkModified();
}

// Steps from the number shown, held between none and kMostRecentFiles. From an empty edit a step
// of 1 gives 0 + 1 = 1 and ticks the box; from 9 it gives 10, cut back to 9; from 1 a step of -1
// gives 0, which empties the edit and clears the box.
void COptionsFilePropPage::OnCountStep(int delta) {
  if (busy_) return;
  const int position = std::min(EditNumber(), kMostRecentFiles) + delta;
  if (position <= 0) {
    busy_ = true;
    count_ = 0;
    countEdit_->clear();
    recentBox_->setChecked(false);
    busy_ = false;
  } else {
    busy_ = true;
    recentBox_->setChecked(true);
    busy_ = false;
    // Set with busy_ off, so that OnCountEdited takes the new number into count_. If the text does
    // not change, no signal comes and count_ already holds it.
    countEdit_->setText(QString::number(std::min(position, kMostRecentFiles)));
  }
  MarkModified();
}

void COptionsFilePropPage::OnBrowse() {
  QString start = folderEdit_->text();
  if (start.isEmpty()) {
    CAppServices* app = GetAppServices();
    start = QString::fromStdString(app != nullptr ? app->ProgramFolder() : plat::ExecutableFolder());
  }
  // A start that is not a folder is passed as empty, which lets the picker open anywhere. A
  // missing picker counts as Cancel.
  const QString chosen = m_browseFolder ? m_browseFolder(this, QFileInfo(start).isDir() ? start : QString()) : QString();
  if (chosen.isEmpty()) return;
  QString folder = QDir::cleanPath(chosen);
  // A trailing separator stays only on the root itself.
  while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) folder.chop(1);
  folderEdit_->setText(folder);
  // setText does not raise textEdited, so the change has to be marked here.
  MarkModified();
}

bool COptionsFilePropPage::OnApply() {
  if (CAppSettings* settings = GetAppSettings()) {
    settings->m_wRecentFileCount = count_;
    settings->m_fileLocation = folder_.toStdString();
    settings->m_wFlags |= CAppSettings::kChanged;
  }
  return EndApply();
}
