/*
 * Gives the program's dialogs their common behaviour: background texture, access to items by
 * control id, wizard keys and commands to the window above. The texture is taken from the settings
 * in the constructor, handed to the controls in OnInitDialog and painted beneath everything else;
 * a posted kResetBackgroundEvent repeats all three steps. The free functions at the top work on
 * any widget, and the members mostly look up an item by id and pass it to them. Commands can close
 * or destroy a dialog, so code that sends several checks after each one that its dialog still
 * exists.
 */
#include "program/controls/dialog_ex.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>

#include "platform/digest.h"
#include "program/binding/app_services.h"
#include "program/binding/app_settings.h"
#include "program/controls/combo_box.h"
#include "program/controls/dialog_string_ids.h"
#include "program/binding/resource_module.h"

// Qt hands out the suggested number only if it is still free and otherwise picks another, so
// compare with this constant and never with the number itself.
const QEvent::Type CDialogEx::kResetBackgroundEvent =
    static_cast<QEvent::Type>(QEvent::registerEventType(QEvent::User + 0x414));

// An item's object name is its control id in decimal, so id 1005 is looked up as "1005". Items
// nested in a container widget are not found.
QWidget* DirectItem(const QWidget* window, int id) {
  if (window == nullptr) return nullptr;
  return window->findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

void ClearSecretEdit(QLineEdit* edit) {
  if (edit == nullptr) return;
  QString text = edit->text();
  // setText, unlike clear, also drops the edit's undo history, which holds the typing.
  edit->setText(QString());
  // Now this copy holds the edit's old buffer alone, and wiping it wipes that buffer.
  if (!text.isEmpty() && text.isDetached()) {
    // On a shared buffer data() would first make a private copy and only that copy would be wiped,
    // hence the isDetached test above. The size is in bytes: 8 characters are 16 bytes.
    plat::SecureWipe(text.data(), static_cast<size_t>(text.size()) * sizeof(QChar));
  }
}

// A null item fails every cast and ends as an empty string, so callers may pass the result of a
// failed lookup.
QString ItemText(const QWidget* item) {
  if (auto* label = qobject_cast<const QLabel*>(item)) return label->text();
  if (auto* edit = qobject_cast<const QLineEdit*>(item)) return edit->text();
  if (auto* button = qobject_cast<const QAbstractButton*>(item)) return button->text();
  if (auto* combo = qobject_cast<const QComboBox*>(item)) return combo->currentText();
  if (auto* group = qobject_cast<const QGroupBox*>(item)) return group->title();
  if (auto* text = qobject_cast<const QTextEdit*>(item)) return text->toPlainText();
  return item != nullptr ? item->windowTitle() : QString();
}

void SetItemTextOf(QWidget* item, const QString& text) {
  if (auto* label = qobject_cast<QLabel*>(item)) {
    label->setText(text);
  } else if (auto* edit = qobject_cast<QLineEdit*>(item)) {
    edit->setText(text);
  } else if (auto* button = qobject_cast<QAbstractButton*>(item)) {
    button->setText(text);
  } else if (auto* combo = qobject_cast<QComboBox*>(item)) {
    // A combo box with a fixed list has no free text: it keeps its selection and the call changes
    // nothing.
    if (combo->isEditable()) combo->setEditText(text);
  } else if (auto* group = qobject_cast<QGroupBox*>(item)) {
    group->setTitle(text);
  } else if (auto* textEdit = qobject_cast<QTextEdit*>(item)) {
    textEdit->setPlainText(text);
  } else if (item != nullptr) {
    item->setWindowTitle(text);
  }
}

// The texture is only loaded here. The controls of a derived dialog do not exist yet, so they get
// their colours in OnInitDialog.
CDialogEx::CDialogEx(uint32_t templateId, QWidget* parent)
    : fw::CDialogBase(templateId, parent), helpId_(templateId) {
  uint32_t texture = CDialogTexture::SettingsTexture();
  if (texture != 0) texture_.Set(texture);
}

// Reaches only the labels and sliders that exist at this moment, so an override creates its
// controls before it calls this one.
bool CDialogEx::OnInitDialog() {
  texture_.ApplyToControls(this);
  return true;
}

// Any id other than kIdOk becomes a Cancel button. The buttons belong to the dialog, but the row
// has no owner until the caller puts it into a layout.
QHBoxLayout* CDialogEx::MakeButtonRow(std::initializer_list<int> ids) {
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  for (int id : ids) {
    auto* button = new QPushButton(DisplayText(id == kIdOk ? dlgstr::kOk : dlgstr::kCancel), this);
    SetControlId(button, id);
    if (id == kIdOk) {
      button->setDefault(true);
      connect(button, &QPushButton::clicked, this, &CDialogEx::accept);
    } else {
      connect(button, &QPushButton::clicked, this, &CDialogEx::reject);
    }
    row->addWidget(button);
  }
  return row;
}

// Unlike the constructor this calls Set for 0 too, which drops the old picture, and
// ApplyToControls then gives the labels their default palette back.
void CDialogEx::OnResetBackground() {
  texture_.Set(CDialogTexture::SettingsTexture());
  texture_.ApplyToControls(this);
  update();
}

bool CDialogEx::event(QEvent* event) {
  if (event->type() == kResetBackgroundEvent) {
    OnResetBackground();
    return true;
  }
  return fw::CDialogBase::event(event);
}

// Runs for every result, OK included, so a password must be read before the dialog ends. The
// search goes through nested widgets as well, and edits with normal echo keep their text.
void CDialogEx::done(int result) {
  for (QLineEdit* edit : findChildren<QLineEdit*>()) {
    if (edit->echoMode() != QLineEdit::Normal) ClearSecretEdit(edit);
  }
  fw::CDialogBase::done(result);
}

void CDialogEx::paintEvent(QPaintEvent* event) {
  if (texture_.HasImage()) {
    QPainter painter(this);
    texture_.Paint(painter, rect());
  }
  fw::CDialogBase::paintEvent(event);
}

// click() runs the connected slots before it returns and one of them may end the dialog, so no
// member is touched after it.
bool CDialogEx::OnCommand(int id) {
  auto* button = qobject_cast<QAbstractButton*>(GetDlgItem(id));
  if (button == nullptr || !button->isEnabled()) return false;
  button->click();
  return true;
}

// Works on `window`, which may be this dialog, its parent or a child, so the buttons are looked up
// there and not through GetDlgItem. Back and Next need an enabled direct child: kWizardKeyNext
// sends 1004 only if item 1004 is enabled. Commands 1008 and 1009 go out without that test.
void CDialogEx::ApplyWizardKey(QWidget* window, int message) {
  auto enabledItem = [window](int id) {
    QWidget* item = DirectItem(window, id);
    return item != nullptr && item->isEnabled();
  };
  switch (message) {
    case kWizardKeyBack:
      if (enabledItem(1005)) SendCommand(window, 1005);
      break;
    case kWizardKeyNext:
      if (enabledItem(1004)) SendCommand(window, 1004);
      break;
    case kWizardKey1008:
      SendCommand(window, 1008);
      break;
    case kWizardKey1009:
      SendCommand(window, 1009);
      break;
    default:
      break;
  }
}

// The order is this dialog, the window above, then the dialogs inside. Each command may destroy
// this object, so `self` is tested before a member is used again.
void CDialogEx::RouteWizardKey(int message) {
  if (!wizardKeys_) return;
  QPointer<CDialogEx> self(this);
  ApplyWizardKey(this, message);
  if (self.isNull()) return;
  if (QWidget* parent = ParentWindow()) ApplyWizardKey(parent, message);
  if (self.isNull()) return;
  const QList<QPointer<CDialogEx>> children = [this] {
    // The dialogs directly inside this one, wherever its layout puts them (a wizard's page
    // sits in its scrolling page area), not the dialogs inside those.
    QList<QPointer<CDialogEx>> list;
    for (CDialogEx* child : findChildren<CDialogEx*>()) {
      // Climbs to the nearest dialog above the child. With a dialog D inside page P of this
      // wizard, the climb from D stops at P, so D is left out, while P itself reaches this wizard
      // and is kept. Every child found lies below this dialog, so the climb cannot run past the
      // top.
      const QWidget* up = child->parentWidget();
      while (up != this && qobject_cast<const CDialogEx*>(up) == nullptr) up = up->parentWidget();
      if (up == this) list.append(child);
    }
    return list;
  }();
  // The list is complete before the first command goes out, and a child destroyed by an earlier
  // command is skipped through its null QPointer.
  for (const QPointer<CDialogEx>& child : children) {
    if (self.isNull()) return;
    if (!child.isNull()) ApplyWizardKey(child, message);
  }
}

int CDialogEx::ShowMessage(const QString& text, fw::MsgIcon icon, int buttons, bool beep) {
  if (beep) QApplication::beep();
  return fw::ShowMessage(text, icon, buttons, this);
}

void CDialogEx::EnableItem(int id, bool enable) {
  if (QWidget* item = GetDlgItem(id)) item->setEnabled(enable);
}

// Only an editable combo box has a line edit, so one with a fixed list is left alone. Text already
// longer than the limit is cut.
void CDialogEx::LimitItemText(int id, int characters) {
  QWidget* item = GetDlgItem(id);
  if (auto* edit = qobject_cast<QLineEdit*>(item)) {
    edit->setMaxLength(characters);
  } else if (auto* combo = qobject_cast<QComboBox*>(item); combo != nullptr && combo->lineEdit() != nullptr) {
    combo->lineEdit()->setMaxLength(characters);
  }
}

intptr_t CDialogEx::GetComboSelData(int id) const {
  auto* combo = qobject_cast<QComboBox*>(GetDlgItem(id));
  if (combo == nullptr) return 0;
  if (combo->currentIndex() < 0) return -1;
  return ComboDataAt(combo, combo->currentIndex());
}

void CDialogEx::SelectComboData(int id, intptr_t value) {
  if (auto* combo = qobject_cast<QComboBox*>(GetDlgItem(id))) combo->setCurrentIndex(FindComboData(combo, value));
}

void CDialogEx::SetItemNumber(int id, double value, int decimals) {
  const CAppSettings* settings = GetAppSettings();
  if (settings == nullptr) return;
  SetItemText(id, QString::fromStdString(settings->FormatNumber(value, decimals, true)));
}

QString CDialogEx::GetItemText(int id) const { return ItemText(GetDlgItem(id)); }

void CDialogEx::SetItemText(int id, const QString& text) { SetItemTextOf(GetDlgItem(id), text); }

// The item's own text is the pattern and the result overwrites it, so a pattern serves once: "File
// %s" with "a" becomes "File a", and no "%s" is left for a second call.
void CDialogEx::FormatItemText(const QString& text, int id) {
  QString pattern = GetItemText(id).left(256);
  if (pattern.isEmpty()) pattern = QStringLiteral("%s");
  SetItemText(id, FormatOneText(pattern, text));
}

void CDialogEx::FormatItemTextById(uint32_t stringId, int id) {
  FormatItemText(DisplayText(stringId).left(128), id);
}

// Goes up to the top-level window, so a page gets its wizard however deeply the layout nests it.
QWidget* CDialogEx::ParentWindow() const {
  QWidget* parent = parentWidget();
  return parent != nullptr ? parent->window() : nullptr;
}

void CDialogEx::PostUpdateNextText() { PostCommand(ParentWindow(), kCmdUpdateNextText); }

void CDialogEx::PostTaskComplete() { PostCommand(ParentWindow(), kCmdTaskComplete); }

bool CDialogEx::IsUserActive() {
  const CAppServices* app = GetAppServices();
  return app != nullptr && app->IsUserActive();
}

void CDialogEx::AutoLogOff() {
  if (CAppServices* app = GetAppServices()) app->AutoLogOff();
}
