/*
 * Builds a dialog of tabs above a button row, and the button row itself, which other dialogs can
 * use too. The caller creates the sheet, adds its pages and then runs it modally.
 */
#include "program/document_ui/document_sheet.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "program/document_ui/document_text_ids.h"
#include "program/framework/context_help.h"
#include "program/binding/resource_module.h"

QDialogButtonBox* MakeDialogButtons(fw::CDialogBase* dialog, bool withCancel, bool withHelp) {
  QDialogButtonBox::StandardButtons which = QDialogButtonBox::Ok;
  if (withCancel) which |= QDialogButtonBox::Cancel;
  if (withHelp) which |= QDialogButtonBox::Help;
  auto* buttons = new QDialogButtonBox(which, dialog);
  buttons->button(QDialogButtonBox::Ok)->setText(DisplayText(doctext::kOk));
  fw::CDialogBase::SetControlId(buttons->button(QDialogButtonBox::Ok), 1);
  // QDialogButtonBox::button gives null for a button that was not asked for, so Cancel and Help
  // are touched only under their flags.
  if (withCancel) {
    buttons->button(QDialogButtonBox::Cancel)->setText(DisplayText(doctext::kCancel));
    fw::CDialogBase::SetControlId(buttons->button(QDialogButtonBox::Cancel), 2);
  }
  if (withHelp) {
    buttons->button(QDialogButtonBox::Help)->setText(DisplayText(doctext::kHelp));
    fw::CDialogBase::SetControlId(buttons->button(QDialogButtonBox::Help), 57670);
  }
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return buttons;
}

CDocumentSheet::CDocumentSheet(const QString& caption, uint32_t helpId, QWidget* parent)
    : fw::CDialogBase(0, parent), tabs_(new QTabWidget(this)) {
  setWindowTitle(caption);
  fw::SetHelpIdOfAll(this, helpId);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_, 1);
  layout->addWidget(MakeDialogButtons(this, true));
}

// A null page is ignored. addTab makes the page a child of the tab widget, so it is deleted with
// the sheet and the caller must not delete it.
void CDocumentSheet::AddPage(QWidget* page, const QString& title) {
  if (page != nullptr) tabs_->addTab(page, title);
}
