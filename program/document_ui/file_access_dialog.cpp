/*
 * Asks for a password and hands it back through a buffer of the caller's, which must outlive the
 * dialog. OnInitDialog fills the prompt with the path and empties the field; OnOK copies the text
 * out, then lets the base class finish. Without OK the buffer keeps what the caller had put there.
 */
#include "program/document_ui/file_access_dialog.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

#include "platform/digest.h"
#include "program/document_ui/document_sheet.h"
#include "program/document_ui/document_text_ids.h"
#include "program/binding/resource_module.h"

CFileAccessDialog::CFileAccessDialog(const QString& path, char* buffer, size_t passwordLength, QWidget* parent)
    : fw::CDialogBase(kTemplateId, parent),
      path_(path),
      buffer_(buffer),
      length_(passwordLength),
      text_(new QLabel(this)),
      password_(new QLineEdit(this)) {
  setWindowTitle(DisplayText(doctext::kFileAccessCaption));
  SetControlId(text_, kTextId);
  SetControlId(password_, kPasswordId);
  text_->setWordWrap(true);
  text_->setMinimumWidth(360);
  password_->setEchoMode(QLineEdit::Password);
  if (length_ > 0) password_->setMaxLength(static_cast<int>(length_));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text_);
  auto* form = new QFormLayout();
  form->addRow(DisplayText(doctext::kPasswordLabel), password_);
  layout->addLayout(form);
  layout->addWidget(MakeDialogButtons(this, true));
}

CFileAccessDialog::~CFileAccessDialog() { password_->clear(); }

bool CFileAccessDialog::OnInitDialog() {
  const std::string pattern = LoadDisplayString(doctext::kFileAccessText);
  // Without a text resource the prompt is the bare path.
  text_->setText(pattern.empty() ? path_ : QString::fromStdString(pattern).replace(QStringLiteral("%s"), path_));
  password_->clear();
  password_->setFocus();
  return true;
}

void CFileAccessDialog::OnOK() {
  if (buffer_ != nullptr) {
    QByteArray typed = password_->text().toUtf8();
    // The cut counts UTF-8 bytes, not characters: with a length of 8, five typed "é" make 10
    // bytes, of which 8 are copied. The terminator then goes to index 8, hence the extra byte.
    const size_t n = std::min<size_t>(static_cast<size_t>(typed.size()), length_);
    std::memcpy(buffer_, typed.constData(), n);
    buffer_[n] = '\0';
    // Comes after the copy, since it destroys the bytes memcpy reads.
    plat::SecureWipe(typed.data(), static_cast<size_t>(typed.size()));
  }
  password_->clear();
  fw::CDialogBase::OnOK();
}
