#include "program/framework/dialog_base.h"

#include "program/framework/context_help.h"
#include "program/framework/screen_fit.h"

namespace fw {

CDialogBase::CDialogBase(uint32_t templateId, QWidget* parent)
    : QDialog(parent), templateId_(templateId) {
  setObjectName(QString::number(templateId));
  // A dialog's help topic is its template's unless it is given another.
  SetHelpId(this, templateId);
}

int CDialogBase::DoModal() { return exec(); }

QWidget* CDialogBase::GetDlgItem(int id) const { return findChild<QWidget*>(QString::number(id)); }

void CDialogBase::SetControlId(QWidget* control, int id) {
  if (control != nullptr) control->setObjectName(QString::number(id));
}

void CDialogBase::showEvent(QShowEvent* event) {
  if (!initialised_) {
    initialised_ = true;
    OnInitDialog();
    // Filled, it takes its size (a text that arrived now, a longer one than the template's,
    // gets the room it needs), but never more than the screen has room for.
    if (!testAttribute(Qt::WA_Resized)) {
      adjustSize();
      setAttribute(Qt::WA_Resized, false);
    }
    FitToScreen(this);
  }
  QDialog::showEvent(event);
}

}  // namespace fw
