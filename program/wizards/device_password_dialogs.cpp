/*
 * Sets, keeps or removes one password on the checked devices of a wizard's list. As a dialog
 * opens, Load walks the list, passes each device's entry to the derived dialog and works out the
 * character filter and the common current password; the derived dialog then shows the gathered
 * state in its check. On OK the same walk runs again and writes to the devices one by one,
 * stopping at the first failure. The base class owns the edits and both walks, while the derived
 * classes decide which entry counts, whether protection is asked for and which levels result.
 * Plain-text copies of passwords are wiped as soon as they have served.
 */
#include "program/wizards/device_password_dialogs.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/digest.h"
#include "platform/text_codec.h"
#include "program/binding/resource_module.h"
#include "program/binding/sealed_password.h"
#include "program/controls/logon_dialogs.h"
#include "program/controls/mask_edit.h"
#include "program/document/logger.h"
#include "program/tasks/device_list.h"
#include "program/wizards/reader_text_ids.h"

namespace {

// The character classes of a device whose passwords take letters and signs: all but the
// blank; else digits only.
constexpr uint16_t kAnyButBlank = 0x1EF3;
// The bit in an entry's flags by which Load chooses between kAnyButBlank and digits.
constexpr uint16_t kLettersAllowed = 0x0001;
constexpr uint16_t kCaseSensitive = PASSWORD_FLAG_CASE_SENSITIVE;
// The library sends a password change to the device at once, not with the next upload.
constexpr uint32_t kToDevice = 1;

// The password the device remembers for `mask` into `text`; false (and `text` empty)
// when the device cannot tell it.
bool Remembered(CLogger* device, uint16_t mask, std::string& text) {
  // Room for 64 bytes and the closing zero.
  char buffer[65] = {};
  const bool known = device->GetPassword(buffer, sizeof buffer, mask) != 0;
  text = known ? buffer : "";
  // The text has its own copy by now, so the one on the stack must not outlive the call.
  plat::SecureWipe(buffer, sizeof buffer);
  return known;
}

// Texts of different length never match. The case of letters counts only on request: "Abcd"
// confirms "abcd" when none of the devices is case sensitive.
bool SameCharacters(const std::u16string& a, const std::u16string& b, bool caseSensitive) {
  if (a.size() != b.size()) return false;
  if (caseSensitive) return a == b;
  return QStringView(a).compare(QStringView(b), Qt::CaseInsensitive) == 0;
}

// At most `longest` characters of an edit, as the user typed them.
std::u16string Typed(const QLineEdit* edit, int longest) {
  std::u16string text = SecretText(edit);
  if (text.size() > static_cast<size_t>(longest)) {
    // Shortening a string leaves the old characters in its storage, so the tail is overwritten
    // first. With a limit of 8 and 10 characters typed, the last two are zeroed before the size
    // drops to 8.
    std::fill(text.begin() + longest, text.end(), u'\0');
    text.resize(static_cast<size_t>(longest));
  }
  return text;
}

// A password goes to the library in its code page, as every other password question of
// the program sends it: a device then confirms what it was given.
std::string ToLibrary(const std::u16string& text) { return plat::Utf16ToCodePage(0, text).value_or(std::string()); }

// Goes by way of UTF-8 and wipes that intermediate copy. Bytes that cannot be converted give an
// empty text.
QString FromLibrary(const std::string& bytes) {
  std::string utf8 = plat::CodePageToUtf8(0, bytes).value_or(std::string());
  QString text = QString::fromStdString(utf8);
  plat::SecureWipe(utf8);
  return text;
}

}  // namespace

// ---- CProtectionCheck ---------------------------------------------------------------------

CProtectionCheck::CProtectionCheck(const QString& text, QWidget* parent) : QCheckBox(text, parent) {
  setTristate(true);
}

// Merges one device into the common state. Switchable devices that agree keep their state, and the
// first that differs makes it undetermined for good: on, on, off ends as kMixed. A device with
// fixed protection also forces kMixed and narrows the click pair to its own state and kMixed. The
// tallies are never reset, so a check serves a single gathering.
void CProtectionCheck::Add(const PASSWORD_ENTRY& entry, uint16_t bits) {
  if ((entry.capability & bits) != 0) {
    const int on = (entry.levelsSet & bits) != 0 ? kOn : kOff;
    gathered_ = entries_ == 0 || gathered_ == on ? on : kMixed;
    anySettable_ = true;
  } else {
    // Fixed on this device: the state it keeps, or undetermined.
    gathered_ = kMixed;
    first_ = (entry.levelsCovered & bits) != 0 ? kOn : kOff;
    second_ = kMixed;
  }
  ++entries_;
}

// Making both states of the pair equal is what disables the check, since a click would have
// nowhere to go. It then stays at kMixed, which is what fixed devices gathered.
void CProtectionCheck::Show() {
  // Fixed on every device: nothing to switch.
  if (entries_ > 0 && !anySettable_) first_ = second_;
  SetState(gathered_);
  setEnabled(first_ != second_);
}

int CProtectionCheck::State() const {
  switch (checkState()) {
    case Qt::Checked: return kOn;
    case Qt::PartiallyChecked: return kMixed;
    default: return kOff;
  }
}

void CProtectionCheck::SetState(int state) {
  setCheckState(state == kOn ? Qt::Checked : state == kMixed ? Qt::PartiallyChecked : Qt::Unchecked);
}

// Qt calls this for a click, not for setCheckState, so m_moved stays silent when the program sets
// the state. From a state outside the pair the click goes to first_: with the pair off and on, an
// undetermined check becomes clear.
void CProtectionCheck::nextCheckState() {
  SetState(State() == first_ ? second_ : first_);
  if (m_moved) m_moved();
}

// ---- CDevicePasswordDialog ----------------------------------------------------------------

CDevicePasswordDialog::CDevicePasswordDialog(uint32_t templateId, const Ids& ids, uint16_t mask, CTaskCommWizData* list,
                                             QWidget* parent)
    : CDialogEx(templateId, parent), list_(list), ids_(ids), mask_(mask) {
  setWindowTitle(DisplayText(readertext::kPasswordTitle));
  auto* layout = new QVBoxLayout(this);
  checks_ = new QVBoxLayout;
  layout->addLayout(checks_);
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
  form->addRow(passwordLabel_, password_);
  form->addRow(confirmLabel_, confirm_);
  layout->addLayout(form);
  layout->addStretch(1);
  buttons_ = MakeButtonRow({kIdOk, kIdCancel});
  layout->addLayout(buttons_);
}

CDevicePasswordDialog::~CDevicePasswordDialog() { plat::SecureWipe(initial_); }

// Load calls pure virtual methods of the derived dialog, so it has to wait until construction is
// over and cannot run in the base constructor.
bool CDevicePasswordDialog::OnInitDialog() {
  CDialogEx::OnInitDialog();
  Load();
  return true;
}

void CDevicePasswordDialog::EnableEdits(bool enable) {
  for (QWidget* w : std::initializer_list<QWidget*>{passwordLabel_, confirmLabel_, password_, confirm_}) w->setEnabled(enable);
}

// Without a list the dialog opens with its edits empty and disabled. Otherwise a single pass
// gathers the check state, the case rule, the character filter and the common password.
void CDevicePasswordDialog::Load() {
  plat::SecureWipe(initial_);
  caseSensitive_ = false;
  if (list_ == nullptr) {
    ShowEntries(-1);
    EnableEdits(false);
    password_->clear();
    confirm_->clear();
    return;
  }
  int count = 0;
  uint16_t classes = 0;
  for (CTaskCommWizDataItem& item : list_->Items()) {
    const PASSWORD_ENTRY* entry = EntryOf(item);
    if (entry == nullptr) continue;
    TakeEntry(*entry);
    // One case-sensitive device is enough to make the confirmation compare strictly for the whole
    // group.
    caseSensitive_ = caseSensitive_ || (entry->flags & kCaseSensitive) != 0;
    const uint16_t own = (entry->flags & kLettersAllowed) != 0 ? kAnyButBlank : CMaskEdit::kDigit;
    // A class survives only if every device accepts it, because the same password goes to them
    // all. The first entry has to seed the value: an AND starting from 0 would stay 0.
    classes = count == 0 ? own : static_cast<uint16_t>(classes & own);
    if (ids_.showCurrent) {
      // The common password: the first device's, while every other device has the same.
      std::string text;
      Remembered(item.Device(), mask_, text);
      // Only the first device assigns initial_, so once a later one has caused it to be wiped no
      // other password takes its place. With "1234", "1234", "9999" the third device wipes it. A
      // password that cannot be read counts as empty here.
      if (count == 0) initial_ = text;
      else if (text != initial_) plat::SecureWipe(initial_);
      plat::SecureWipe(text);
    }
    ++count;
  }
  // Must come before Protects(), which reads the check state that this call puts on screen.
  ShowEntries(count);
  const bool protects = count > 0 && Protects();
  for (CMaskEdit* edit : {password_, confirm_}) {
    edit->SetAllowedClasses(static_cast<uint16_t>(classes | CMaskEdit::kControl));
    edit->setText(protects ? FromLibrary(initial_) : QString());
    // OnOK takes a modified password edit as newly typed, so the text filled in here must not
    // count as the user's input.
    edit->setModified(false);
  }
  EnableEdits(protects);
}

// After a refused attempt the edits look as they did on opening and count as unmodified, so
// pressing OK again without typing means "unchanged".
void CDevicePasswordDialog::ResetEdits() {
  for (CMaskEdit* edit : {password_, confirm_}) {
    ClearSecretEdit(edit);
    edit->setText(FromLibrary(initial_));
    edit->setModified(false);
  }
  password_->setFocus();
}

// Checks first, then writes. The password rule and the confirmation matter only while protection
// is asked for; removing it needs neither. A failed check or write returns before CDialogEx::OnOK.
void CDevicePasswordDialog::OnOK() {
  std::u16string entered = Typed(password_, ids_.longest);
  std::u16string confirmation = Typed(confirm_, ids_.longest);
  std::string password = ToLibrary(entered);
  // Compared before the two wide copies are wiped, and as typed rather than as converted for the
  // library.
  const bool same = SameCharacters(entered, confirmation, caseSensitive_);
  WipeText(entered);
  WipeText(confirmation);
  // An edit left as it opened means "unchanged": a protected device keeps its password.
  const bool typed = password_->isModified();
  if (Protects()) {
    const bool refused = Refuses(password);
    if (refused || !same) {
      plat::SecureWipe(password);
      ResetEdits();
      // The refusal by rule takes precedence: if the password is both refused and wrongly
      // confirmed, message 20152 appears, not 5991.
      ShowMessage(DisplayText(refused ? 20152 : 5991), fw::MsgIcon::Stop);
      return;
    }
  }
  if (list_ != nullptr) {
    for (CTaskCommWizDataItem& item : list_->Items()) {
      const PASSWORD_ENTRY* entry = EntryOf(item);
      if (entry == nullptr) continue;
      // Both come from the entry before the change replaces it.
      const uint16_t levels = NewLevels(*entry);
      // Each device starts from the edit's text. That stands if the user typed it or if the device
      // has no level set; otherwise Remembered replaces it with the device's own password, so an
      // unchanged edit can keep different passwords on different devices.
      std::string text = password;
      // A protected device whose password cannot be read is not given an empty one.
      const bool known = typed || entry->levelsSet == 0 || Remembered(item.Device(), mask_, text);
      if (known) item.DropCallback();
      const bool ok = known && item.ChangePassword(text.c_str(), static_cast<int>(text.size()), levels, kToDevice);
      plat::SecureWipe(text);
      if (!ok) {
        // The devices before this one keep their new password.
        plat::SecureWipe(password);
        ShowMessage(DisplayText(5992), fw::MsgIcon::Stop);
        return;
      }
    }
  }
  plat::SecureWipe(password);
  CDialogEx::OnOK();
}

// ---- CWizPage_ProgReaderPassword --------------------------------------------------------

CWizPage_ProgReaderPassword::CWizPage_ProgReaderPassword(CTaskCommWizData* list, QWidget* parent)
    : CWizPage_ProgReaderPassword(kTemplate, {5541, 5542, 5543, 5544, 64, true}, 5545, list, parent) {}

CWizPage_ProgReaderPassword::CWizPage_ProgReaderPassword(uint32_t templateId, const Ids& ids, int restrictId,
                                                         CTaskCommWizData* list, QWidget* parent)
    : CDevicePasswordDialog(templateId, ids, kAccessMask, list, parent) {
  restrict_ = new CProtectionCheck(DisplayText(readertext::kRestrictAccess), this);
  // An undetermined check enables the edits as well: anything but kOff counts as protection, just
  // as in Protects().
  restrict_->m_moved = [this] { EnableEdits(restrict_->State() != CProtectionCheck::kOff); };
  SetControlId(restrict_, restrictId);
  CheckArea()->addWidget(restrict_);
}

// Load and OnOK both skip a device for which this is null: one whose check state is not exactly 1,
// an item without a device, or a device with no password level for the mask.
const PASSWORD_ENTRY* CWizPage_ProgReaderPassword::EntryOf(const CTaskCommWizDataItem& item) const {
  CLogger* device = item.Device();
  if (item.CheckState() != 1 || device == nullptr) return nullptr;
  const int level = device->FindPasswordLevel(kAccessMask);
  return level >= 0 ? &device->PasswordEntry(level) : nullptr;
}

void CWizPage_ProgReaderPassword::TakeEntry(const PASSWORD_ENTRY& entry) {
  restrict_->Add(entry, kAccessMask);
}

void CWizPage_ProgReaderPassword::ShowEntries(int count) {
  if (count < 0) {
    restrict_->SetState(CProtectionCheck::kMixed);
    restrict_->setEnabled(false);
    return;
  }
  restrict_->Show();
}

bool CWizPage_ProgReaderPassword::Protects() const { return restrict_->State() != CProtectionCheck::kOff; }

// Checked gives the full mask to a device that can switch at least one of its bits, and 0 to one
// that can switch none. Undetermined keeps what is set within the mask: levelsSet 0x1300 gives
// 0x1100. Clear gives 0.
uint16_t CWizPage_ProgReaderPassword::NewLevels(const PASSWORD_ENTRY& entry) const {
  switch (restrict_->State()) {
    case CProtectionCheck::kOn: return (entry.capability & kAccessMask) != 0 ? kAccessMask : 0;
    case CProtectionCheck::kMixed: return static_cast<uint16_t>(entry.levelsSet & kAccessMask);
    default: return 0;
  }
}

// ---- CWizPage_ProgTeskPassword ---------------------------------------------------------

CWizPage_ProgTeskPassword::CWizPage_ProgTeskPassword(CTaskCommWizData* list, QWidget* parent)
    : CWizPage_ProgReaderPassword(kTemplate, {30183, 30185, 30184, 30186, 8, true}, 30195, list, parent) {}

// Up to 8 characters are read from the edit, so an entry that is too long is seen and refused
// instead of being cut to fit: "12345" arrives with size 5. "12a4" passes the length test and
// fails on the letter.
bool CWizPage_ProgTeskPassword::Refuses(const std::string& password) {
  // The station keeps exactly four digits: a length test alone would let letters through
  // to a device that cannot hold them.
  return password.size() != 4 ||
         !std::all_of(password.begin(), password.end(), [](char c) { return c >= '0' && c <= '9'; });
}
