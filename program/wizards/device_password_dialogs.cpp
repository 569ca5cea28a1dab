#include "program/wizards/device_password_dialogs.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <functional>

#include "program/binding/resource_module.h"
#include "program/controls/mask_edit.h"
#include "program/document/logger.h"
#include "program/tasks/device_list.h"
#include "program/wizards/reader_text_ids.h"

namespace {

constexpr uint16_t kMask = CWizPage_ProgReaderPassword::kAccessMask;
// The character classes of a device whose passwords take letters and signs: all but the
// blank; else digits only.
constexpr uint16_t kAnyButBlank = 0x1EF3;
constexpr uint16_t kLettersAllowed = 0x0001;
constexpr uint16_t kCaseSensitive = 0x0002;
// The library sends a password change to the device at once, not with the next upload.
constexpr uint32_t kToDevice = 1;

// A check box whose next state the dialog decides.
class CStateCheckBox : public QCheckBox {
 public:
  using QCheckBox::QCheckBox;
  std::function<void()> m_next;

 protected:
  void nextCheckState() override {
    if (m_next) m_next();
  }
};

// The device's protection entry for the reader levels; null when it has none.
const PASSWORD_ENTRY* EntryOf(const CTaskCommWizDataItem& item) {
  CLogger* device = item.Device();
  if (item.CheckState() != 1 || device == nullptr) return nullptr;
  const int level = device->FindPasswordLevel(kMask);
  return level >= 0 ? &device->PasswordEntry(level) : nullptr;
}

// The password the device remembers for the reader levels; empty when none.
std::string Remembered(CLogger* device) {
  char buffer[65] = {};
  std::string text;
  if (device->GetPassword(buffer, sizeof buffer, kMask) != 0) text = buffer;
  std::memset(buffer, 0, sizeof buffer);
  return text;
}

void Wipe(std::string& text) {
  std::fill(text.begin(), text.end(), '\0');
  text.clear();
}

}  // namespace

CWizPage_ProgReaderPassword::CWizPage_ProgReaderPassword(CTaskCommWizData* list, QWidget* parent)
    : CWizPage_ProgReaderPassword(kTemplate, {5541, 5542, 5543, 5544, 5545, 64}, list, parent) {}

CWizPage_ProgReaderPassword::CWizPage_ProgReaderPassword(uint32_t templateId, const Ids& ids, CTaskCommWizData* list,
                                                         QWidget* parent)
    : CDialogEx(templateId, parent), list_(list), ids_(ids) {
  setWindowTitle(DisplayText(readertext::kPasswordTitle));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  password_ = new CMaskEdit(this);
  confirm_ = new CMaskEdit(this);
  for (CMaskEdit* edit : {password_, confirm_}) {
    edit->setEchoMode(QLineEdit::Password);
    edit->setMaxLength(ids.longest);
  }
  SetControlId(password_, ids.password);
  SetControlId(confirm_, ids.confirm);
  passwordLabel_ = new QLabel(DisplayText(readertext::kPassword), this);
  confirmLabel_ = new QLabel(DisplayText(readertext::kConfirmation), this);
  SetControlId(passwordLabel_, ids.passwordLabel);
  SetControlId(confirmLabel_, ids.confirmLabel);
  passwordLabel_->setBuddy(password_);
  confirmLabel_->setBuddy(confirm_);
  auto* box = new CStateCheckBox(DisplayText(readertext::kRestrictAccess), this);
  box->m_next = [this] { OnRestrictClicked(); };
  restrict_ = box;
  restrict_->setTristate(true);
  SetControlId(restrict_, ids.restrict);
  layout->addWidget(restrict_);
  form->addRow(passwordLabel_, password_);
  form->addRow(confirmLabel_, confirm_);
  layout->addLayout(form);
  layout->addStretch(1);
  layout->addLayout(MakeButtonRow({kIdOk, kIdCancel}));
}

CWizPage_ProgReaderPassword::~CWizPage_ProgReaderPassword() { Wipe(initial_); }

bool CWizPage_ProgReaderPassword::OnInitDialog() {
  CDialogEx::OnInitDialog();
  Load();
  return true;
}

int CWizPage_ProgReaderPassword::State() const {
  switch (restrict_->checkState()) {
    case Qt::Checked: return 1;
    case Qt::PartiallyChecked: return 2;
    default: return 0;
  }
}

void CWizPage_ProgReaderPassword::ShowState(int state) {
  restrict_->setCheckState(state == 1 ? Qt::Checked : state == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
}

void CWizPage_ProgReaderPassword::EnableEdits(bool enable) {
  for (QWidget* w : std::initializer_list<QWidget*>{passwordLabel_, confirmLabel_, password_, confirm_}) w->setEnabled(enable);
}

void CWizPage_ProgReaderPassword::Load() {
  if (list_ == nullptr) {
    ShowState(2);
    restrict_->setEnabled(false);
    EnableEdits(false);
    password_->clear();
    confirm_->clear();
    return;
  }
  int state = 0;
  bool first = true, firstText = true, anySettable = false;
  uint16_t classes = 0;
  for (CTaskCommWizDataItem& item : list_->Items()) {
    const PASSWORD_ENTRY* entry = EntryOf(item);
    if (entry == nullptr) continue;
    if ((entry->capability & kMask) != 0) {
      const int on = (entry->levelsSet & kMask) != 0 ? 1 : 0;
      if (!anySettable) {
        if (first || state != 2) state = on;
      } else if (state != on) {
        state = 2;
      }
      anySettable = true;
    } else {
      state = 2;
      alternate_ = 2;
      fixed_ = static_cast<int16_t>((entry->levelsCovered & kMask) != 0 ? 1 : 0);
    }
    caseSensitive_ = static_cast<uint16_t>(caseSensitive_ | (entry->flags & kCaseSensitive));
    const uint16_t own = (entry->flags & kLettersAllowed) != 0 ? kAnyButBlank : CMaskEdit::kDigit;
    classes = first ? own : static_cast<uint16_t>(classes & own);
    std::string text = Remembered(item.Device());
    if (firstText) {
      initial_ = text;
      firstText = false;
    } else if (text != initial_) {
      Wipe(initial_);
    }
    Wipe(text);
    first = false;
  }
  ShowState(state);
  for (CMaskEdit* edit : {password_, confirm_}) {
    edit->SetAllowedClasses(static_cast<uint16_t>(classes | CMaskEdit::kControl));
    edit->setText(state != 0 ? QString::fromStdString(initial_) : QString());
    edit->setModified(false);
  }
  if (!first && !anySettable) fixed_ = alternate_;
  restrict_->setEnabled(fixed_ != alternate_);
  EnableEdits(state != 0);
}

void CWizPage_ProgReaderPassword::OnRestrictClicked() {
  const int next = State() == fixed_ ? alternate_ : fixed_;
  ShowState(next);
  EnableEdits(next != 0);
}

void CWizPage_ProgReaderPassword::ResetEdits() {
  for (CMaskEdit* edit : {password_, confirm_}) {
    edit->setText(QString::fromStdString(initial_));
    edit->setModified(false);
  }
  password_->setFocus();
}

void CWizPage_ProgReaderPassword::OnOK() {
  const int state = State();
  std::string password = password_->text().left(ids_.longest).toStdString();
  std::string confirmation = confirm_->text().left(ids_.longest).toStdString();
  const bool typed = password_->isModified();
  if (state != 0) {
    if (Refuses(password)) {
      Wipe(password);
      Wipe(confirmation);
      ResetEdits();
      ShowMessage(DisplayText(20152), fw::MsgIcon::Stop);
      return;
    }
    const bool same = caseSensitive_ != 0
                          ? password == confirmation
                          : QString::fromStdString(password).compare(QString::fromStdString(confirmation),
                                                                     Qt::CaseInsensitive) == 0 &&
                                password.size() == confirmation.size();
    if (!same) {
      Wipe(password);
      Wipe(confirmation);
      ResetEdits();
      ShowMessage(DisplayText(5991), fw::MsgIcon::Stop);
      return;
    }
  }
  Wipe(confirmation);
  if (list_ != nullptr) {
    for (CTaskCommWizDataItem& item : list_->Items()) {
      const PASSWORD_ENTRY* entry = EntryOf(item);
      if (entry == nullptr) continue;
      uint16_t levels = 0;
      if (state == 1) levels = (entry->capability & kMask) != 0 ? kMask : 0;
      if (state == 2) levels = static_cast<uint16_t>(entry->levelsSet & kMask);
      std::string text = !typed && entry->levelsSet != 0 ? Remembered(item.Device()) : password;
      item.DropCallback();
      const bool ok = item.ChangePassword(text.c_str(), static_cast<int>(text.size()), levels, kToDevice);
      Wipe(text);
      if (!ok) {
        Wipe(password);
        ShowMessage(DisplayText(5992), fw::MsgIcon::Stop);
        return;
      }
    }
  }
  Wipe(password);
  CDialogEx::OnOK();
}

// ---- CWizPage_ProgTeskPassword ---------------------------------------------------------

CWizPage_ProgTeskPassword::CWizPage_ProgTeskPassword(CTaskCommWizData* list, QWidget* parent)
    : CWizPage_ProgReaderPassword(kTemplate, {30183, 30185, 30184, 30186, 30195, 8}, list, parent) {}

bool CWizPage_ProgTeskPassword::Refuses(const std::string& password) {
  // The station keeps exactly four digits: a length test alone would let letters through
  // to a device that cannot hold them.
  return password.size() != 4 ||
         !std::all_of(password.begin(), password.end(), [](char c) { return c >= '0' && c <= '9'; });
}
