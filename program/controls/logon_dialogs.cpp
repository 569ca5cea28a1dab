/*
 * Builds three password forms and carries what is typed to its receiver. The constructors lay out
 * the fields with the shared helpers of the unnamed namespace, and the outcome is settled in each
 * OnOK. Two dialogs pass UTF-16 copies to the CUserSession they hold by reference and branch on
 * the sign and range of its result. The third writes code-page bytes into buffers its caller owns,
 * so session and buffers must outlive the dialogs. The password copies held in OnOK are wiped
 * before a result is shown or the dialog closes.
 */
#include "program/controls/logon_dialogs.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/digest.h"
#include "platform/text_codec.h"
#include "program/binding/app_settings.h"
#include "program/binding/brenic.h"
#include "program/controls/dialog_string_ids.h"
#include "program/binding/resource_module.h"
#include "program/binding/sealed_password.h"
#include "program/binding/user_session.h"

namespace {

constexpr char kCommLibraryName[] = "VMAPI32A.DLL";
// Bounds the three edits of CUserPasswordDlg. Inside CLogonDlg the class's own constant of the
// same name hides this one, so a change to the length has to be made in both places.
constexpr int kMaxPasswordChars = 31;

// A `maxChars` of 0 or less leaves QLineEdit's own default limit in place. The label is made the
// edit's buddy, so a mnemonic in the label text moves the focus to the edit.
QLineEdit* AddEdit(QWidget* dialog, QFormLayout* form, int labelId, int id, bool secret, int maxChars) {
  auto* edit = new QLineEdit(dialog);
  fw::CDialogBase::SetControlId(edit, id);
  if (secret) edit->setEchoMode(QLineEdit::Password);
  if (maxChars > 0) edit->setMaxLength(maxChars);
  auto* label = new QLabel(DisplayText(labelId), dialog);
  label->setBuddy(edit);
  form->addRow(label, edit);
  return edit;
}

QLabel* AddText(QWidget* dialog, QFormLayout* form, int labelId, int id, const QString& text) {
  auto* value = new QLabel(text, dialog);
  fw::CDialogBase::SetControlId(value, id);
  value->setTextInteractionFlags(Qt::TextSelectableByMouse);
  form->addRow(new QLabel(DisplayText(labelId), dialog), value);
  return value;
}

// The form is nested in a vertical layout that goes back through `outer`, because callers add the
// button row beneath the form once the fields are in.
QFormLayout* MakeForm(QDialog* dialog, QVBoxLayout*& outer) {
  outer = new QVBoxLayout(dialog);
  auto* form = new QFormLayout;
  form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
  outer->addLayout(form);
  return form;
}

QString LibraryMessage() {
  return QString::fromStdString(FormatString(LoadDisplayString(793).c_str(), kCommLibraryName));
}

}  // namespace

// Looks up the effective user id, so a program running under another identity reports that
// identity's name. A failed lookup, an unknown id and a missing name all give an empty string.
QString OsUserName() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when the system states no size; 16384 bytes are used then.
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_name == nullptr) {
    return {};
  }
  // The name points into `buffer`, so it has to be copied into a QString before the function
  // returns.
  return QString::fromLocal8Bit(found->pw_name);
}

// A null edit gives an empty string. The length is passed explicitly, so the copy does not depend
// on a terminator.
std::u16string SecretText(const QLineEdit* edit) {
  if (edit == nullptr) return {};
  const QString text = edit->text();
  return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
}

// The text has to be read before the edit is cleared.
std::u16string TakeSecretText(QLineEdit* edit) {
  std::u16string out = SecretText(edit);
  ClearSecretEdit(edit);
  return out;
}

// ---- CLogonDlg ----------------------------------------------------------------------

CLogonDlg::CLogonDlg(CUserSession& session, QWidget* parent)
    : CDialogEx(kTemplateId, parent),
      session_(session),
      limit_(session.Policy().maxFailedLogons != 0 ? session.Policy().maxFailedLogons : kDefaultAttempts) {
  setWindowTitle(DisplayText(dlgstr::kLogonCaption));
  QVBoxLayout* outer = nullptr;
  QFormLayout* form = MakeForm(this, outer);
  name_ = AddEdit(this, form, dlgstr::kLogonUserName, kIdUserName, false, kMaxNameChars);
  password_ = AddEdit(this, form, dlgstr::kLogonPassword, kIdPassword, true, kMaxPasswordChars);
  outer->addLayout(MakeButtonRow({kIdOk, kIdCancel}));
  setMinimumWidth(fontMetrics().averageCharWidth() * 48);
}

bool CLogonDlg::OnInitDialog() {
  CDialogEx::OnInitDialog();
  const CAppSettings* settings = GetAppSettings();
  // The name is filled in unless the settings exist and have the flag set; without settings it is
  // filled in too. The focus then goes to the first field still empty: the password after a
  // prefilled name, otherwise the name.
  const bool prefill = settings == nullptr || (settings->m_wFlags & CAppSettings::kLogonDialogFlag) == 0;
  name_->setText(prefill ? OsUserName().left(kMaxNameChars) : QString());
  password_->setText(QString());
  (name_->text().isEmpty() ? name_ : password_)->setFocus(Qt::OtherFocusReason);
  return false;
}

// A result of 0 accepts the dialog, a negative one ends it at once, and a positive one costs an
// attempt. With the default limit of 3, the first two refusals return to the name field and the
// third raises attempts_ to 3 and cancels. The password edit is emptied before each try, so it
// must be typed again.
void CLogonDlg::OnOK() {
  const std::u16string name = name_->text().toStdU16String();
  std::u16string password = TakeSecretText(password_);
  const int32_t result = session_.LogOn(name, password);
  WipeText(password);
  if (result == 0) {
    CDialogEx::OnOK();
    return;
  }
  if (result < 0) {
    ShowMessage(LibraryMessage(), fw::MsgIcon::Stop);
    // Makes Attempts() equal AttemptLimit(), so this failure looks to the caller like running out
    // of attempts.
    attempts_ = limit_;
    OnCancel();
    return;
  }
  ++attempts_;
  ShowMessage(DisplayText(794), fw::MsgIcon::Stop);
  if (attempts_ >= limit_) {
    OnCancel();
    return;
  }
  name_->setFocus(Qt::OtherFocusReason);
  name_->selectAll();
}

// ---- CUserPasswordDlg ---------------------------------------------------------------

CUserPasswordDlg::CUserPasswordDlg(CUserSession& session, QWidget* parent)
    : CDialogEx(kTemplateId, parent), session_(session) {
  setWindowTitle(DisplayText(dlgstr::kPasswordCaption));
  QVBoxLayout* outer = nullptr;
  QFormLayout* form = MakeForm(this, outer);
  // The name is only displayed, so it gets no length limit that could cut a long one.
  QLineEdit* name = AddEdit(this, form, dlgstr::kPasswordUserName, kIdUserName, false, 0);
  name->setText(QString::fromStdU16String(session.UserName()));
  name->setEnabled(false);
  current_ = AddEdit(this, form, dlgstr::kPasswordCurrent, kIdCurrent, true, kMaxPasswordChars);
  new_ = AddEdit(this, form, dlgstr::kPasswordNew, kIdNew, true, kMaxPasswordChars);
  confirm_ = AddEdit(this, form, dlgstr::kPasswordConfirm, kIdConfirm, true, kMaxPasswordChars);
  outer->addLayout(MakeButtonRow({kIdOk, kIdCancel}));
  setMinimumWidth(fontMetrics().averageCharWidth() * 52);
  current_->setFocus(Qt::OtherFocusReason);
}

// The two new passwords are compared first, so the session is never asked to store one that was
// not confirmed. A mismatch leaves all fields filled.
void CUserPasswordDlg::OnOK() {
  if (new_->text() != confirm_->text()) {
    ShowMessage(DisplayText(796), fw::MsgIcon::Exclamation);
    new_->setFocus(Qt::OtherFocusReason);
    return;
  }
  // Read without emptying the edits, because the branch for refused new passwords below selects
  // the text of new_ for correction.
  std::u16string current = SecretText(current_);
  std::u16string fresh = SecretText(new_);
  const int32_t result = session_.SetPassword(current, fresh);
  WipeText(current);
  WipeText(fresh);

  if (result == 0) {
    CDialogEx::OnOK();
    return;
  }
  // Tested ahead of the range below, so that this code gets its own message and a fresh start in
  // all three fields.
  if (result == USERDB_ERR_PASSWORD) {
    for (QLineEdit* edit : {current_, new_, confirm_}) ClearSecretEdit(edit);
    ShowMessage(DisplayText(795), fw::MsgIcon::Exclamation);
    current_->setFocus(Qt::OtherFocusReason);
    return;
  }
  // Results from 1 to 65535 are put into the message as a number, and the dialog stays open.
  if (result > 0 && result <= 0xFFFF) {
    ShowMessage(QString::fromStdString(FormatString(LoadDisplayString(20149).c_str(), static_cast<int>(result))),
                fw::MsgIcon::Exclamation);
    new_->setFocus(Qt::OtherFocusReason);
    new_->selectAll();
    return;
  }
  if (result < 0) {
    ShowMessage(LibraryMessage(), fw::MsgIcon::Stop);
    OnCancel();
    return;
  }
  // Only results above 65535 get this far; the message is shown and the dialog closes through the
  // base OnOK.
  ShowMessage(DisplayText(797), fw::MsgIcon::Stop);
  CDialogEx::OnOK();
}

// ---- CConfirmPassword ---------------------------------------------------------------

CConfirmPassword::CConfirmPassword(CBrenic* device, const LoggerIdentity& identity, char* buffer, size_t bufferSize,
                                   uint32_t index, QWidget* parent, char* userName, size_t userNameSize)
    : CDialogEx(kTemplateId, parent),
      buffer_(device != nullptr ? buffer : nullptr),
      bufferSize_(bufferSize),
      userName_(userNameSize > 0 ? userName : nullptr),
      userNameSize_(userNameSize) {
  if (device != nullptr) {
    PASSWORD_INFO info{};
    info.size = PASSWORD_INFO_SIZE;
    // A nonzero return means the record was filled in. With limits of 8 and 16 the edit takes 16
    // characters; if both are 0, the buffer decides below.
    if (device->PasswordProtection(&info, index) != 0) limit_ = std::max(info.maxLength, info.maxLength2);
  }
  // Without the device's word, the buffer bounds the password.
  if (limit_ == 0 && bufferSize_ > 0) limit_ = static_cast<int>(std::min<size_t>(bufferSize_ - 1, 0xFFFF));

  setWindowTitle(DisplayText(userName_ != nullptr ? dlgstr::kConfirmLogOnCaption : dlgstr::kConfirmCaption));
  QVBoxLayout* outer = nullptr;
  QFormLayout* form = MakeForm(this, outer);
  AddText(this, form, dlgstr::kConfirmDescription, kIdDescription, identity.description);
  AddText(this, form, dlgstr::kConfirmSerialNumber, kIdSerialNumber, identity.serialNumber);
  AddText(this, form, dlgstr::kConfirmProductCode, kIdProductCode, identity.productCode);
  // userName_ is set only when its size is above 0, so the subtraction here and in OnOK cannot
  // wrap. A 64-byte buffer allows 63 characters.
  if (userName_ != nullptr) {
    name_ = AddEdit(this, form, dlgstr::kConfirmUserName, kIdUserName, false,
                    static_cast<int>(std::min<size_t>(userNameSize_ - 1, 0xFFFF)));
  }
  password_ = AddEdit(this, form, dlgstr::kConfirmPassword, kIdPassword, true, limit_);
  outer->addLayout(MakeButtonRow({kIdOk, kIdCancel}));
  setMinimumWidth(fontMetrics().averageCharWidth() * 48);
  (name_ != nullptr ? name_ : password_)->setFocus(Qt::OtherFocusReason);
}

// Fills the caller's buffers and then accepts. Text that cannot be converted to the code page is
// written as an empty string.
void CConfirmPassword::OnOK() {
  if (name_ != nullptr) {
    std::string bytes = plat::Utf16ToCodePage(0, name_->text().toStdU16String()).value_or(std::string());
    // The edit limits characters but the buffer holds bytes, and one character may take several,
    // so the length is checked again after conversion.
    const size_t n = std::min(bytes.size(), userNameSize_ - 1);
    std::memcpy(userName_, bytes.data(), n);
    userName_[n] = '\0';
  }
  // Taken even when there is no buffer to fill, so that the edit is emptied either way.
  std::u16string typed = TakeSecretText(password_);
  if (buffer_ != nullptr && bufferSize_ > 0) {
    std::string bytes = plat::Utf16ToCodePage(0, typed).value_or(std::string());
    // The smallest bound wins: 20 converted bytes with a limit of 16 and a 12-byte buffer copy 11
    // bytes, and the terminator goes to index 11.
    const size_t n = std::min({bytes.size(), static_cast<size_t>(std::max(limit_, 0)), bufferSize_ - 1});
    std::memcpy(buffer_, bytes.data(), n);
    buffer_[n] = '\0';
    plat::SecureWipe(bytes);
  }
  WipeText(typed);
  CDialogEx::OnOK();
}
