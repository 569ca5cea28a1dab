#include "program/framework/dialog_base.h"

#include "program/framework/context_help.h"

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
  }
  QDialog::showEvent(event);
}

}  // namespace fw
