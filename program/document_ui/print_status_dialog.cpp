/*
 * Shows a print job's progress and carries a cancel request back to it through one static flag.
 * The constructor clears the flag, OnCancel or RequestAbort sets it, and the job polls it with
 * AbortRequested. As the flag belongs to the class and not to a dialog, creating another dialog
 * also clears a request made through the first.
 */
#include "program/document_ui/print_status_dialog.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>

#include "program/document_ui/document_text_ids.h"
#include "program/framework/win_app.h"
#include "program/binding/resource_module.h"

std::atomic<bool> CPrintStatusDialog::s_abort{false};

CPrintStatusDialog::CPrintStatusDialog(QWidget* parent)
    : fw::CDialogBase(kTemplateId, parent),
      document_(new QLabel(this)),
      printer_(new QLabel(this)),
      port_(new QLabel(this)),
      page_(new QLabel(this)) {
  // A request left from an earlier job would otherwise stop this one at its first check.
  s_abort.store(false);
  setModal(false);
  setWindowTitle(fw::AfxGetApp() != nullptr ? fw::AfxGetApp()->m_appName : QString());
  SetControlId(document_, 201);
  SetControlId(printer_, 202);
  SetControlId(port_, 203);
  SetControlId(page_, 204);
  auto* layout = new QVBoxLayout(this);
  for (QLabel* label : {document_, printer_, port_, page_}) {
    label->setAlignment(Qt::AlignHCenter);
    layout->addWidget(label);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Cancel)->setText(DisplayText(doctext::kCancel));
  SetControlId(buttons->button(QDialogButtonBox::Cancel), 2);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

void CPrintStatusDialog::SetDocumentName(const QString& name) { document_->setText(name); }

void CPrintStatusDialog::SetPrinter(const QString& printer, const QString& port) {
  printer_->setText(printer);
  const QString pattern = DisplayText(403);
  port_->setText(pattern.isEmpty() ? port : QString(pattern).replace(QStringLiteral("%s"), port));
}

void CPrintStatusDialog::SetPage(unsigned page) {
  char text[64];
  // The pattern must take exactly one unsigned value, as the fallback does; page 3 then shows as
  // "3".
  const std::string pattern = LoadDisplayString(61507);
  std::snprintf(text, sizeof text, pattern.empty() ? "%u" : pattern.c_str(), page);
  page_->setText(QString::fromUtf8(text));
}

// Only notes the request and does not call the base class, so closing the dialog is left to the
// job once it has seen the flag.
void CPrintStatusDialog::OnCancel() { s_abort.store(true); }

bool CPrintStatusDialog::AbortRequested() {
  // Events run before the flag is read, so a Cancel click still waiting in the queue counts in
  // this very call.
  if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents();
  return s_abort.load();
}
