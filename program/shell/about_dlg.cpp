/*
 * Lays out the About box in the constructor and fills it in OnInitDialog, which finds the controls
 * by their ids. The texts come from the version record of the display language library, from that
 * of the communications library when there is one, and from the distributor's record. The contact
 * controls are hidden, then shown as they are filled, and the box is sized last so that hidden
 * ones take no room.
 */
#include "program/shell/about_dlg.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "program/framework/message_box.h"
#include "program/shell/distributor_info.h"
#include "program/shell/program_icon.h"
#include "program/binding/resource_module.h"
#include "program/shell/version_info.h"

namespace {

constexpr uint32_t kStrVersionLine = 171;  // "%s, Version %s"
// Four ids in a row, 172 to 175, in the order of `values` in OnInitDialog, which adds its index to
// this one.
constexpr uint32_t kStrFirstContactLabel = 172;  // Phone, Fax, E-Mail, Internet
constexpr uint32_t kStrCaption = 62310;          // "About %s"

QLabel* AddLabel(QWidget* dialog, QLayout* layout, int id, const QString& text) {
  auto* label = new QLabel(text, dialog);
  fw::CDialogBase::SetControlId(label, id);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setWordWrap(true);
  layout->addWidget(label);
  return label;
}

QString VersionLine(const CVersionInfo& info) {
  return QString::fromStdString(FormatString(LoadDisplayString(kStrVersionLine).c_str(),
                                             info.GetString("FileDescription").c_str(),
                                             info.GetString("FileVersion").c_str()));
}

}  // namespace

// The distributor is held by pointer, not copied, so it must stay alive until OnInitDialog has
// read it.
CAboutDlg::CAboutDlg(const std::string& libraryPath, const DISTRIBUTOR_INFO* distributor, QWidget* parent)
    : CDialogEx(kTemplateId, parent), libraryPath_(libraryPath), distributor_(distributor) {
  setWindowTitle(FormatOneText(DisplayText(kStrCaption), fw::MessageTitle()));
  auto* outer = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  auto* icon = new QLabel(this);
  icon->setPixmap(ProgramPixmap(64));
  icon->setAlignment(Qt::AlignTop);
  top->addWidget(icon);
  auto* texts = new QVBoxLayout;
  // The "%s" holds the place of the text that OnInitDialog puts in with FormatItemText.
  QLabel* description = AddLabel(this, texts, kIdDescription, QStringLiteral("%s"));
  QFont bold = description->font();
  bold.setBold(true);
  description->setFont(bold);
  AddLabel(this, texts, kIdCopyright, QStringLiteral("%s"));
  AddLabel(this, texts, kIdVersions, QStringLiteral("%s"));
  top->addLayout(texts, 1);
  outer->addLayout(top);

  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  outer->addWidget(line);
  AddLabel(this, outer, kIdFirm, QString())->setFont(bold);
  AddLabel(this, outer, kIdAddress, QString());
  auto* contacts = new QGridLayout;
  contacts->setColumnStretch(1, 1);
  for (int i = 0; i < kContactLines; ++i) {
    auto* label = new QLabel(this);
    // Row i pairs label 185 + i with value 189 + i; more than four rows would run the label ids
    // into the value ids.
    SetControlId(label, kIdFirstLabel + i);
    auto* value = new QLabel(this);
    SetControlId(value, kIdFirstValue + i);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    contacts->addWidget(label, i, 0);
    contacts->addWidget(value, i, 1);
  }
  outer->addLayout(contacts);
  outer->addLayout(MakeButtonRow({kIdOk}));
  // Gives the word-wrapped labels a width of about 72 characters, so that the box does not come
  // out narrow and tall.
  setMinimumWidth(fontMetrics().averageCharWidth() * 72);
}

bool CAboutDlg::OnInitDialog() {
  CDialogEx::OnInitDialog();
  // The language library carries the program's version record.
  CVersionInfo program;
  if (CResourceModule* display = GetDisplayModule()) program.Load(display->Path());
  FormatItemText(QString::fromStdString(program.GetString("FileDescription")), kIdDescription);
  FormatItemText(QString::fromStdString(program.GetString("LegalCopyright")), kIdCopyright);
  QString versions = VersionLine(program);
  if (!libraryPath_.empty()) {
    CVersionInfo library;
    library.Load(libraryPath_);
    versions += QLatin1Char('\n') + VersionLine(library);
  }
  FormatItemText(versions, kIdVersions);

  // These are hidden first; `fill` shows an item along with its text, so what the distributor
  // leaves empty stays hidden.
  for (int id : {kIdFirm, kIdAddress}) GetDlgItem(id)->setVisible(false);
  for (int i = 0; i < kContactLines; ++i) {
    GetDlgItem(kIdFirstLabel + i)->setVisible(false);
    GetDlgItem(kIdFirstValue + i)->setVisible(false);
  }
  if (distributor_ == nullptr) {
    adjustSize();
    return true;
  }
  auto fill = [this](int id, const char* text) {
    SetItemText(id, QString::fromUtf8(text));
    GetDlgItem(id)->setVisible(true);
  };
  if (distributor_->firm[0] != '\0') fill(kIdFirm, distributor_->firm);
  if (distributor_->address[0] != '\0') fill(kIdAddress, distributor_->address);
  // The entries there are take the first rows, so that empty ones leave no gaps.
  const char* values[kContactLines] = {distributor_->telephone, distributor_->fax, distributor_->email,
                                       distributor_->web};
  int row = 0;
  // `i` picks the caption and the value, `row` the controls. With a telephone but no fax, the
  // e-mail (i = 2) takes caption 174 and goes into label 186 and value 190, right below the
  // telephone.
  for (int i = 0; i < kContactLines; ++i) {
    if (values[i][0] == '\0') continue;
    fill(kIdFirstLabel + row, LoadDisplayString(kStrFirstContactLabel + static_cast<uint32_t>(i)).c_str());
    fill(kIdFirstValue + row, values[i]);
    ++row;
  }
  // Only the lines that are filled take room.
  adjustSize();
  return true;
}
