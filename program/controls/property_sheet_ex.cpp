/*
 * Gives property pages and sheets a shared background texture, item helpers that work by control
 * id, and the sheet's button texts and help. Pages and sheets both start with the settings
 * texture. A sheet only stores a later choice; each page fetches the sheet's texture id when it is
 * activated, applies it to its controls and paints it beneath the framework's own drawing. The
 * Help button reports a context that depends on whether SetGraphHelp was called.
 */
#include "program/controls/property_sheet_ex.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>

#include "program/controls/combo_box.h"
#include "program/framework/context_help.h"
#include "program/framework/win_app.h"
#include "program/controls/dialog_string_ids.h"
#include "program/binding/resource_module.h"

// ---- CMyPropertyPageEx --------------------------------------------------------------

CMyPropertyPageEx::CMyPropertyPageEx(uint32_t templateId, uint32_t captionId)
    : fw::CPropertyPage(templateId, captionId != 0 ? DisplayText(captionId) : QString()) {
  // Only recorded here; the controls receive it in OnInitDialog.
  texture_.Set(CDialogTexture::SettingsTexture());
}

void CMyPropertyPageEx::SetBackground(uint32_t texture, int mode) {
  texture_.Set(texture, mode);
  texture_.ApplyToControls(this);
  update();
}

bool CMyPropertyPageEx::OnInitDialog() {
  texture_.ApplyToControls(this);
  return fw::CPropertyPage::OnInitDialog();
}

bool CMyPropertyPageEx::OnSetActive() {
  // A page whose parent is another kind of sheet keeps its own texture. Only the id is taken over,
  // not the sheet's mode: the page tiles it.
  if (auto* sheet = qobject_cast<CMyPropertySheet*>(GetParentSheet())) {
    SetBackground(sheet->TextureId(), CDialogTexture::kTiled);
  }
  return fw::CPropertyPage::OnSetActive();
}

void CMyPropertyPageEx::paintEvent(QPaintEvent* event) {
  if (texture_.HasImage()) {
    // The inner scope ends this painter before the base class paints, since Qt allows only one
    // active painter on a widget at a time.
    QPainter painter(this);
    texture_.Paint(painter, rect());
  }
  fw::CPropertyPage::paintEvent(event);
}

void CMyPropertyPageEx::EnableItem(int id, bool enable) {
  // An id without a control is passed over silently, here and in the other item functions that
  // test the pointer.
  if (QWidget* item = GetDlgItem(id)) item->setEnabled(enable);
}

void CMyPropertyPageEx::SetItemFocus(int id) {
  if (QWidget* item = GetDlgItem(id)) item->setFocus(Qt::OtherFocusReason);
}

void CMyPropertyPageEx::ShowItem(int id, bool show) {
  if (QWidget* item = GetDlgItem(id)) item->setVisible(show);
}

int CMyPropertyPageEx::FindComboData(int id, intptr_t value) const {
  // The :: is needed because the member of the same name hides the free function. An item that is
  // no combo box reaches that function as a null pointer.
  return ::FindComboData(qobject_cast<QComboBox*>(GetDlgItem(id)), value);
}

int CMyPropertyPageEx::ExchangeComboData(bool saving, int id, intptr_t& value) {
  return ::ExchangeComboData(qobject_cast<QComboBox*>(GetDlgItem(id)), saving, value);
}

void CMyPropertyPageEx::LimitItemText(int id, int characters) {
  // Works on line edits only; the cast turns other controls into null, and they are left alone.
  if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(id))) edit->setMaxLength(characters);
}

void CMyPropertyPageEx::RedrawItem(int id) {
  // repaint() draws before it returns, where update() would wait for the event loop.
  if (QWidget* item = GetDlgItem(id)) item->repaint();
}

void CMyPropertyPageEx::DrawEtchedLine(QPainter& painter, const QRect& rect, bool horizontal) {
  // A static function has no widget to ask, so the colours come from a default palette and not
  // from the one of the widget being painted.
  const QPalette palette;
  const QColor shadow = palette.color(QPalette::Dark);
  const QColor light = palette.color(QPalette::Light);
  painter.save();
  if (horizontal) {
    painter.setPen(shadow);
    painter.drawLine(rect.left(), rect.top(), rect.right(), rect.top());
    // On a white button face the light line would vanish; it takes the shadow colour.
    painter.setPen(palette.color(QPalette::Button) == QColor(Qt::white) ? shadow : QColor(Qt::white));
    painter.drawLine(rect.left(), rect.top() + 1, rect.right(), rect.top() + 1);
  } else {
    painter.setPen(shadow);
    // The dark lines take the left and top sides, the light ones the bottom and right, starting
    // one pixel in so as not to overwrite the dark corners. In a 10 by 10 rectangle at 0,0 the
    // light row is y = 9 from x = 1 to 9.
    painter.drawLine(rect.left(), rect.bottom(), rect.left(), rect.top());
    painter.drawLine(rect.left(), rect.top(), rect.right(), rect.top());
    painter.setPen(light);
    painter.drawLine(rect.left() + 1, rect.bottom(), rect.right(), rect.bottom());
    painter.drawLine(rect.right(), rect.bottom(), rect.right(), rect.top() + 1);
  }
  painter.restore();
}

// ---- CMyPropertySheet ---------------------------------------------------------------

CMyPropertySheet::CMyPropertySheet(uint32_t captionId, QWidget* parent)
    : fw::CPropertySheet(DisplayText(captionId), parent) {
  Init();
}

CMyPropertySheet::CMyPropertySheet(const QString& caption, QWidget* parent)
    : fw::CPropertySheet(caption, parent) {
  Init();
}

void CMyPropertySheet::Init() {
  SetButtonText(kIdOk, DisplayText(dlgstr::kOk));
  SetButtonText(kIdCancel, DisplayText(dlgstr::kCancel));
  SetButtonText(kIdApply, DisplayText(dlgstr::kApply));
  SetButtonText(kIdHelp, DisplayText(dlgstr::kHelp));
  texture_.Set(CDialogTexture::SettingsTexture());
  ShowHelpButton(true);
}

void CMyPropertySheet::SetBackground(uint32_t texture, int mode) {
  // Pages see the change at their next OnSetActive; one already showing keeps its old texture
  // until then.
  texture_.Set(texture, mode);
  update();
}

void CMyPropertySheet::SetGraphHelp() {
  graphHelp_ = true;
  fw::SetHelpIdOfAll(this, kHelpContextGraph);
}

void CMyPropertySheet::OnHelp() {
  // The signal goes out whether or not an application object exists; with one, its WinHelp is
  // called as well, with the same context.
  emit helpRequested(HelpContext());
  if (fw::CWinApp* app = fw::AfxGetApp()) app->WinHelp(HelpContext());
}
