// The logger password dialog against a library table of the test's own: what the two
// protection checks show for loggers that differ or cannot switch a protection, the
// confirmation, and what OK writes to each logger (through the fake's record of password
// changes). The edits open empty, and an untouched edit keeps each logger's password.
#include <gtest/gtest.h>

#include <QApplication>

#include <ostream>
#include <string>
#include <vector>

#include "platform/text_codec.h"
#include "program/controls/mask_edit.h"
#include "program/document/logger.h"
#include "program/tasks/device_list.h"
#include "program/wizards/prog_logger_password_dialog.h"
#include "tests/program/document/document_test_support.h"
#include "tests/program/document/logger_edit.h"
#include "tests/program/wizards/fake_library.h"

namespace {

constexpr int kOff = CProtectionCheck::kOff;
constexpr int kOn = CProtectionCheck::kOn;
constexpr int kMixed = CProtectionCheck::kMixed;

struct Entry {
  uint16_t canChange = 3;  // the bits the user may switch
  uint16_t set = 0;        // protected now
  uint16_t covered = 3;    // the access mask
  uint16_t flags = 1;      // letters allowed
};

class LoggerPasswordDialog : public ::testing::Test {
 protected:
  void SetUp() override { doctest::App(); }

  // A checked type 13 logger with one password entry; its password is `password`.
  FakeLibrary::Device& Add(const Entry& e, const std::string& password = "secret") {
    auto* logger = new CLogger();
    doctest::EditInfo(*logger, [](LOGGER_INFO& i) { i.productType = 13; });
    doctest::EditVersion(*logger, [](VERSION_INFO& v) { v.productType = 13; });
    PASSWORD_ENTRY entry{};
    entry.size = PASSWORD_INFO_SIZE;
    entry.capability = e.canChange;
    entry.levelsSet = e.set;
    entry.levelsCovered = e.covered;
    entry.flags = e.flags;
    entry.maxLength = entry.maxLength2 = 8;
    logger->TakePasswordEntries(&entry, 1);
    list_.Append(CTaskCommWizDataItem(logger, 1));
    FakeLibrary::Device& device = library_.devices.back();
    device.password = password;
    device.levels = e.set;
    return device;
  }
  // The dialog opened over the list.
  std::unique_ptr<CWizPage_ProgLoggerPassword> Open() {
    auto dialog = std::make_unique<CWizPage_ProgLoggerPassword>(&list_, nullptr);
    dialog->show();
    QCoreApplication::processEvents();
    return dialog;
  }
  static void Type(CWizPage_ProgLoggerPassword& dialog, const QString& password, const QString& confirmation) {
    dialog.PasswordEdit()->setText(password);
    dialog.PasswordEdit()->setModified(true);
    dialog.ConfirmEdit()->setText(confirmation);
    dialog.ConfirmEdit()->setModified(true);
  }
  static void ClickTo(CProtectionCheck* check, int state) {
    for (int i = 0; i < 3 && check->State() != state; ++i) check->click();
    ASSERT_EQ(check->State(), state);
  }

  doctest::EnglishTexts texts_;
  FakeLibrary library_;
  CTaskCommWizData list_;
};

TEST_F(LoggerPasswordDialog, EditsOpenEmptyAndAnUntouchedEditKeepsEachLoggersPassword) {
  Add({.set = 1}, "Alpha1");
  Add({.set = 1}, "Beta22");
  auto dialog = Open();
  EXPECT_EQ(dialog->ProgramCheck()->State(), kOn);
  EXPECT_EQ(dialog->ReadingsCheck()->State(), kOff);
  for (CMaskEdit* edit : {dialog->PasswordEdit(), dialog->ConfirmEdit()}) {
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    EXPECT_EQ(edit->maxLength(), 64);
    EXPECT_TRUE(edit->isEnabled());
  }
  // Retrieval protected too, the password left as it is.
  ClickTo(dialog->ReadingsCheck(), kOn);
  doctest::CapturedMessages messages;
  dialog->OnCommand(CDialogEx::kIdOk);
  EXPECT_TRUE(messages.shown.empty());
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  ASSERT_EQ(library_.changes.size(), 2u);
  EXPECT_EQ(library_.changes[0].text, "Alpha1");
  EXPECT_EQ(library_.changes[1].text, "Beta22");
  for (const FakeLibrary::Change& change : library_.changes) {
    EXPECT_EQ(change.levels, 3u);
    EXPECT_EQ(change.flags, 1u);  // to the logger at once
  }
}

struct CompareCase {
  const char* name;
  uint16_t flags;
  const char* password;
  const char* confirmation;
  bool accepted;
};
void PrintTo(const CompareCase& c, std::ostream* os) { *os << c.name; }

class LoggerPasswordCompare : public LoggerPasswordDialog, public ::testing::WithParamInterface<CompareCase> {};

// A mismatch writes nothing, shows 5991 and leaves both edits empty and untouched again.
TEST_P(LoggerPasswordCompare, ConfirmationMustMatch) {
  const CompareCase& c = GetParam();
  Add({.set = 1, .flags = c.flags}, "old");
  Add({.set = 0, .flags = 1}, "other");
  auto dialog = Open();
  Type(*dialog, c.password, c.confirmation);
  doctest::CapturedMessages messages;
  dialog->OnCommand(CDialogEx::kIdOk);
  if (c.accepted) {
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(library_.changes.size(), 2u);
    EXPECT_EQ(library_.devices[0].password, plat::Utf8ToCodePage(1252, c.password).value());
    return;
  }
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].text, QStringLiteral("The confirmation password does not match the password. "
                                                   "Please try setting the password again."));
  EXPECT_EQ(messages.shown[0].icon, fw::MsgIcon::Stop);
  EXPECT_TRUE(library_.changes.empty());
  EXPECT_NE(dialog->result(), QDialog::Accepted);
  for (CMaskEdit* edit : {dialog->PasswordEdit(), dialog->ConfirmEdit()}) {
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_FALSE(edit->isModified());
  }
  // OK again with the edits as they were reset: the protected logger keeps its password.
  dialog->OnCommand(CDialogEx::kIdOk);
  EXPECT_EQ(messages.shown.size(), 1u);
  ASSERT_EQ(library_.changes.size(), 2u);
  EXPECT_EQ(library_.changes[0].text, "old");
}

// Option bit 1 of any logger makes the compare case-sensitive.
INSTANTIATE_TEST_SUITE_P(Cases, LoggerPasswordCompare,
                         ::testing::Values(CompareCase{"Same", 1, "Frost9", "Frost9", true},
                                           CompareCase{"OtherCase", 1, "Frost9", "FROST9", true},
                                           CompareCase{"OtherCaseSensitive", 3, "Frost9", "FROST9", false},
                                           CompareCase{"OtherCaseBeyondAscii", 1, "Kühl9", "KÜHL9", true},
                                           CompareCase{"OtherCaseBeyondAsciiSensitive", 2, "Kühl9", "KÜHL9", false},
                                           CompareCase{"Shorter", 1, "Frost9", "Frost", false},
                                           CompareCase{"Empty", 1, "Frost9", "", false}),
                         [](const ::testing::TestParamInfo<CompareCase>& info) { return std::string(info.param.name); });

// The download wizard's question sends a typed password in the library's code page; the
// logger must hold the same bytes, or a password with an accent could never be given.
TEST_F(LoggerPasswordDialog, ATypedPasswordReachesTheLibraryInItsCodePage) {
  FakeLibrary::Device& logger = Add({.set = 1}, "Alpha1");
  auto dialog = Open();
  Type(*dialog, QStringLiteral("Kühl9"), QStringLiteral("Kühl9"));
  dialog->OnCommand(CDialogEx::kIdOk);
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(logger.password, std::string("K\xFChl9"));
}

TEST_F(LoggerPasswordDialog, LoggersThatDifferOpenUndeterminedAndKeepTheirOwnProtection) {
  FakeLibrary::Device& guarded = Add({.set = 1}, "Alpha1");
  FakeLibrary::Device& open = Add({.set = 0}, "");
  auto dialog = Open();
  EXPECT_EQ(dialog->ProgramCheck()->State(), kMixed);
  EXPECT_EQ(dialog->ReadingsCheck()->State(), kOff);
  EXPECT_TRUE(dialog->ProgramCheck()->isEnabled());
  EXPECT_TRUE(dialog->PasswordEdit()->isEnabled());
  Type(*dialog, "Frost9", "Frost9");
  dialog->OnCommand(CDialogEx::kIdOk);
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(guarded.password, "Frost9");
  EXPECT_EQ(guarded.levels, 1u);
  EXPECT_EQ(open.password, "Frost9");
  EXPECT_EQ(open.levels, 0u);
  // A click moves undetermined to the first state of the pair: unchecked, then checked.
  auto again = Open();
  EXPECT_EQ(again->ProgramCheck()->State(), kMixed);
  again->ProgramCheck()->click();
  EXPECT_EQ(again->ProgramCheck()->State(), kOff);
  EXPECT_FALSE(again->PasswordEdit()->isEnabled());
  again->ProgramCheck()->click();
  EXPECT_EQ(again->ProgramCheck()->State(), kOn);
  EXPECT_TRUE(again->PasswordEdit()->isEnabled());
}

TEST_F(LoggerPasswordDialog, BothChecksClearedRemoveTheProtectionWithoutConfirmation) {
  FakeLibrary::Device& first = Add({.set = 3}, "Alpha1");
  FakeLibrary::Device& second = Add({.set = 1}, "Alpha1");
  auto dialog = Open();
  ClickTo(dialog->ProgramCheck(), kOff);
  ClickTo(dialog->ReadingsCheck(), kOff);
  EXPECT_FALSE(dialog->PasswordEdit()->isEnabled());
  EXPECT_FALSE(dialog->ConfirmEdit()->isEnabled());
  dialog->ConfirmEdit()->setText("left over");
  doctest::CapturedMessages messages;
  dialog->OnCommand(CDialogEx::kIdOk);
  EXPECT_TRUE(messages.shown.empty());
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(first.levels, 0u);
  EXPECT_EQ(second.levels, 0u);
  EXPECT_EQ(library_.changes.size(), 2u);
}

struct FixedCase {
  const char* name;
  std::vector<Entry> loggers;
  int opens;     // the program check's state when the dialog opens
  int first;     // the pair a click moves between
  int second;
  bool enabled;
};
void PrintTo(const FixedCase& c, std::ostream* os) { *os << c.name; }

class LoggerPasswordFixed : public LoggerPasswordDialog, public ::testing::WithParamInterface<FixedCase> {};

TEST_P(LoggerPasswordFixed, AFixedProtectionTogglesBetweenItsValueAndUndetermined) {
  const FixedCase& c = GetParam();
  for (const Entry& e : c.loggers) Add(e);
  auto dialog = Open();
  CProtectionCheck* check = dialog->ProgramCheck();
  EXPECT_EQ(check->State(), c.opens);
  EXPECT_EQ(check->First(), c.first);
  EXPECT_EQ(check->Second(), c.second);
  EXPECT_EQ(check->isEnabled(), c.enabled);
  if (!c.enabled) return;
  check->click();
  EXPECT_EQ(check->State(), c.first);
  check->click();
  EXPECT_EQ(check->State(), c.second);
  check->click();
  EXPECT_EQ(check->State(), c.first);
}

// canChange 2: program protection fixed, at the value of the access mask's bit 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoggerPasswordFixed,
    ::testing::Values(FixedCase{"FixedOnBesideASwitchable", {{.canChange = 2, .set = 1, .covered = 3}, {.set = 0}}, kMixed, kOn, kMixed, true},
                      FixedCase{"FixedOffBesideASwitchable", {{.canChange = 2, .set = 0, .covered = 2}, {.set = 1}}, kMixed, kOff, kMixed, true},
                      FixedCase{"FixedOnEveryLogger", {{.canChange = 2, .set = 1}, {.canChange = 2, .set = 1}}, kMixed, kMixed, kMixed, false},
                      FixedCase{"SwitchableEverywhere", {{.set = 1}, {.set = 1}}, kOn, kOff, kOn, true}),
    [](const ::testing::TestParamInfo<FixedCase>& info) { return std::string(info.param.name); });

TEST_F(LoggerPasswordDialog, AFixedProtectionKeepsItsValueWhateverTheCheckSays) {
  FakeLibrary::Device& fixed = Add({.canChange = 2, .set = 1, .covered = 3}, "Alpha1");
  FakeLibrary::Device& free = Add({.set = 1}, "Alpha1");
  auto dialog = Open();
  ClickTo(dialog->ProgramCheck(), kOn);
  ClickTo(dialog->ReadingsCheck(), kOn);
  Type(*dialog, "Frost9", "Frost9");
  dialog->OnCommand(CDialogEx::kIdOk);
  EXPECT_EQ(fixed.levels, 3u);
  EXPECT_EQ(free.levels, 3u);
  // Now with the readings unprotected: the fixed bit stays, the switchable one follows.
  library_.changes.clear();
  auto again = Open();
  ClickTo(again->ReadingsCheck(), kOff);
  again->OnCommand(CDialogEx::kIdOk);
  EXPECT_EQ(fixed.levels, 1u);
  EXPECT_EQ(free.levels, 1u);
  EXPECT_EQ(fixed.password, "Frost9");
}

TEST_F(LoggerPasswordDialog, AFailingLoggerStopsTheRunAndTheOnesBeforeKeepTheNewPassword) {
  FakeLibrary::Device& first = Add({.set = 1}, "Alpha1");
  FakeLibrary::Device& second = Add({.set = 1}, "Alpha1");
  FakeLibrary::Device& third = Add({.set = 1}, "Alpha1");
  second.fails = true;
  auto dialog = Open();
  Type(*dialog, "Frost9", "Frost9");
  doctest::CapturedMessages messages;
  dialog->OnCommand(CDialogEx::kIdOk);
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_TRUE(messages.shown[0].text.startsWith(QStringLiteral("The new password failed to be stored in the logger.")));
  EXPECT_EQ(messages.shown[0].icon, fw::MsgIcon::Stop);
  EXPECT_NE(dialog->result(), QDialog::Accepted);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(first.password, "Frost9");
  EXPECT_EQ(second.password, "Alpha1");
  EXPECT_EQ(third.password, "Alpha1");
  EXPECT_EQ(library_.changes.size(), 2u);
  EXPECT_EQ(list_.Items()[1].Device()->RecordedError(), static_cast<uint32_t>(FakeLibrary::kRefused));
  // The refused password is not remembered either, so no later upload sets it behind the
  // user's back: the logger still answers with its own.
  char kept[16] = {};
  ASSERT_NE(list_.Items()[1].Device()->GetPassword(kept, sizeof kept, 1), 0);
  EXPECT_STREQ(kept, "Alpha1");
}

// An untouched edit asks each protected logger for its password; one that cannot tell it
// keeps what it has rather than being given an empty password.
TEST_F(LoggerPasswordDialog, ALoggerWhosePasswordCannotBeReadIsNotGivenAnEmptyOne) {
  FakeLibrary::Device& first = Add({.set = 1}, "Alpha1");
  FakeLibrary::Device& unknown = Add({.set = 1}, "Beta22");
  unknown.unreadable = true;
  auto dialog = Open();
  ClickTo(dialog->ReadingsCheck(), kOn);
  doctest::CapturedMessages messages;
  dialog->OnCommand(CDialogEx::kIdOk);
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_TRUE(messages.shown[0].text.startsWith(QStringLiteral("The new password failed to be stored")));
  EXPECT_NE(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(first.levels, 3u);
  EXPECT_EQ(unknown.password, "Beta22");
  EXPECT_EQ(unknown.levels, 1u);
  ASSERT_EQ(library_.changes.size(), 1u);
}

TEST_F(LoggerPasswordDialog, WithoutLoggersEveryControlIsDisabled) {
  // An unchecked logger does not count.
  Add({.set = 1});
  list_.Items()[0].SetCheckState(0);
  auto dialog = Open();
  for (CProtectionCheck* check : {dialog->ProgramCheck(), dialog->ReadingsCheck()}) {
    EXPECT_EQ(check->State(), kMixed);
    EXPECT_FALSE(check->isEnabled());
  }
  for (int id : {CWizPage_ProgLoggerPassword::kIdPasswordLabel, CWizPage_ProgLoggerPassword::kIdPassword,
                 CWizPage_ProgLoggerPassword::kIdConfirmLabel, CWizPage_ProgLoggerPassword::kIdConfirm})
    EXPECT_FALSE(dialog->GetDlgItem(id)->isEnabled()) << id;
  dialog->OnCommand(CDialogEx::kIdOk);
  EXPECT_TRUE(library_.changes.empty());
}

struct FilterCase {
  const char* name;
  std::vector<uint16_t> flags;
  uint16_t classes;
};
void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }

class LoggerPasswordFilter : public LoggerPasswordDialog, public ::testing::WithParamInterface<FilterCase> {};

// Letters only when every logger takes them; control keys always.
TEST_P(LoggerPasswordFilter, TheEditsTakeWhatEveryLoggerKeeps) {
  for (uint16_t flags : GetParam().flags) Add({.set = 1, .flags = flags});
  auto dialog = Open();
  EXPECT_EQ(dialog->PasswordEdit()->AllowedClasses(), GetParam().classes);
  EXPECT_EQ(dialog->ConfirmEdit()->AllowedClasses(), GetParam().classes);
}

INSTANTIATE_TEST_SUITE_P(Cases, LoggerPasswordFilter,
                         ::testing::Values(FilterCase{"Letters", {1, 3}, 0x1EF3}, FilterCase{"OneDigitsOnly", {1, 0}, 0x0201},
                                           FilterCase{"DigitsOnly", {0}, 0x0201}),
                         [](const ::testing::TestParamInfo<FilterCase>& info) { return std::string(info.param.name); });

}  // namespace
