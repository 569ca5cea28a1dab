// The logon, password-change and logger-password dialogs, driven as a user would (typing
// into their edits and pressing OK) against the real libraries and a user database made
// by the tests' own writer; message boxes are captured.
#include "program/controls/logon_dialogs.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <functional>

#include "program/binding/app_settings.h"
#include "program/binding/brenic.h"
#include "program/binding/user_session.h"
#include "tests/program/binding/session_test_support.h"

namespace {

using sessiontest::AuditLines;

// Opens each dialog modally and acts on it from a callback that runs inside the dialog's event
// loop. The callback finds widgets by their numeric object names, fills them in and presses OK.
// The tests then judge the dialog's result, the captured message boxes, the session and what the
// database has stored. The logon and password-change tests bind a session to a database built for
// them, while the logger-password tests load a library and check the caller's buffers byte by
// byte.
QLineEdit* Edit(QWidget* dialog, int id) { return dialog->findChild<QLineEdit*>(QString::number(id)); }
// A failed ASSERT leaves only this helper, so the caller goes on with its next step. ASSERT also
// needs a function that returns void.
void Type(QWidget* dialog, int id, const QString& text) {
  QLineEdit* edit = Edit(dialog, id);
  ASSERT_NE(edit, nullptr) << id;
  edit->setText(text);
}
// The OK button has the object name "1". click() runs the dialog's handler before it returns, so
// its effects can be read on the next line.
void PressOk(QWidget* dialog) { dialog->findChild<QPushButton*>("1")->click(); }
void Cancel(QDialog& dialog) { dialog.reject(); }

// Runs the dialog modally; `user` acts once it is up, as the user would.
int RunModal(CDialogEx& dialog, const std::function<void()>& user) {
  // The timer is queued first because DoModal returns only when the dialog has closed. The
  // callback has to end with the dialog closed, or DoModal keeps waiting.
  QTimer::singleShot(0, user);
  return dialog.DoModal();
}

QString Message(int id) { return DisplayText(id); }

// Each test starts its libraries itself, because the limit of failed logons is part of the
// database and must be in it before the session binds.
class LogonDialogTest : public ::testing::Test {
 protected:
  void Start(uint16_t maxFailed) {
    libs.Start(sessiontest::StandardDatabase(maxFailed), sessiontest::StandardProfiles());
    uint32_t needed = 0;
    ASSERT_EQ(session.Bind(0, &needed), 0);
  }
  // Texts of the captured boxes.
  std::vector<QString> Shown() const {
    std::vector<QString> texts;
    for (const fw::MessageRequest& m : messages.shown) texts.push_back(m.text);
    return texts;
  }

  // Declared before the session, so the libraries are started first and destroyed last.
  sessiontest::RealLibraries libs;
  CUserSession session;
  bindtest::CapturedMessages messages;
};

TEST_F(LogonDialogTest, TheRightPasswordLogsOn) {
  Start(0);
  CLogonDlg dialog(session);
  int result = RunModal(dialog, [&dialog] {
    Type(&dialog, CLogonDlg::kIdUserName, "alice");
    Type(&dialog, CLogonDlg::kIdPassword, "a-pass");
    PressOk(&dialog);
  });
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(session.UserName(), u"alice");
  EXPECT_TRUE(messages.shown.empty());
  // Nothing typed stays in the password edit.
  EXPECT_TRUE(Edit(&dialog, CLogonDlg::kIdPassword)->text().isEmpty());
}

// A limit in the database is also the number of attempts in the dialog, so 5 gives 5. A limit of 0
// gives 3 attempts.
TEST_F(LogonDialogTest, ThePolicyDecidesHowManyAttemptsThereAre) {
  struct Case {
    uint16_t maxFailed;
    int attempts;
  } cases[] = {{5, 5}, {0, 3}};
  for (const Case& c : cases) {
    // Each case has its own libraries and session, since the limit is stored in the database they
    // are started with.
    sessiontest::RealLibraries fresh;
    fresh.Start(sessiontest::StandardDatabase(c.maxFailed), sessiontest::StandardProfiles());
    CUserSession user;
    ASSERT_EQ(user.Bind(0, nullptr), 0);
    // The captured boxes belong to the fixture and would otherwise carry over from the case
    // before.
    messages.shown.clear();
    CLogonDlg dialog(user);
    int tries = 0;
    int result = RunModal(dialog, [&] {
      // The dialog closes itself on the last attempt allowed, which ends the loop; `tries` then
      // holds the number of attempts made.
      while (dialog.isVisible() && tries < 10) {
        Type(&dialog, CLogonDlg::kIdUserName, "bob");
        Type(&dialog, CLogonDlg::kIdPassword, "guess");
        PressOk(&dialog);
        ++tries;
        if (dialog.isVisible()) {
          // Another try: the password is gone and the name has the focus.
          EXPECT_TRUE(Edit(&dialog, CLogonDlg::kIdPassword)->text().isEmpty());
        }
      }
    });
    EXPECT_EQ(result, QDialog::Rejected) << c.maxFailed;
    EXPECT_EQ(tries, c.attempts) << c.maxFailed;
    EXPECT_EQ(dialog.Attempts(), c.attempts);
    // Every failed attempt shows a box, the last one included.
    ASSERT_EQ(messages.shown.size(), static_cast<size_t>(c.attempts));
    EXPECT_EQ(messages.shown[0].text, Message(794));
    EXPECT_EQ(messages.shown[0].icon, fw::MsgIcon::Stop);
    EXPECT_FALSE(user.IsLoggedOn());
  }
}

TEST_F(LogonDialogTest, AUserOverTheLimitIsLockedOut) {
  Start(3);
  // Barred once the count is over the limit.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(session.LogOn(u"bob", u"guess"), USERDB_ERR_PASSWORD);
  CLogonDlg dialog(session);
  RunModal(dialog, [&dialog] {
    Type(&dialog, CLogonDlg::kIdUserName, "bob");
    // This is the right password. It is refused with the same message as a wrong one, so the user
    // isn't told about the lockout.
    Type(&dialog, CLogonDlg::kIdPassword, "b-pass");
    PressOk(&dialog);
    // One refusal doesn't use up the dialog's attempts, so it is still open and has to be
    // cancelled for DoModal to return.
    Cancel(dialog);
  });
  EXPECT_FALSE(session.IsLoggedOn());
  EXPECT_EQ(Shown(), (std::vector<QString>{Message(794)}));
  EXPECT_EQ(AuditLines(libs.database).back(), "02000002 bob");
}

TEST_F(LogonDialogTest, AnUnreachableLibraryEndsTheDialogAtOnce) {
  Start(5);
  // The library goes away after the session was bound and before the dialog is made. The dialog
  // still reports 5 attempts, but the first press of OK ends it with a single box.
  FreeLibraryApi();
  CLogonDlg dialog(session);
  int result = RunModal(dialog, [&dialog] {
    Type(&dialog, CLogonDlg::kIdUserName, "alice");
    Type(&dialog, CLogonDlg::kIdPassword, "a-pass");
    PressOk(&dialog);
  });
  EXPECT_EQ(result, QDialog::Rejected);
  EXPECT_EQ(dialog.Attempts(), 5);
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].text.toStdString(),
            "The library \"VMAPI32A.DLL\" is unable to find required installation information and the software "
            "cannot therefore continue. Please try reinstalling the software to correct this problem.");
}

TEST_F(LogonDialogTest, TheNameIsPrefilledFromTheSystemUnlessTheSettingsSayNot) {
  Start(0);
  struct passwd* entry = ::getpwuid(::geteuid());
  ASSERT_NE(entry, nullptr);
  // The environment is no source of the name.
  ::setenv("USER", "mallory-not-me", 1);
  ::setenv("LOGNAME", "mallory-not-me", 1);
  EXPECT_EQ(OsUserName(), QString::fromLocal8Bit(entry->pw_name));

  CAppSettings settings;
  SetAppSettings(&settings);
  for (bool prefill : {true, false}) {
    // With the flag clear the name is filled in and the focus goes to the password. With the flag
    // set the name is empty and has the focus.
    settings.m_wFlags = prefill ? 0 : CAppSettings::kLogonDialogFlag;
    CLogonDlg dialog(session);
    QWidget* focused = nullptr;
    QString name;
    RunModal(dialog, [&] {
      // Focus and text are read while the dialog is up, before Cancel closes it.
      focused = dialog.focusWidget();
      name = Edit(&dialog, CLogonDlg::kIdUserName)->text();
      Cancel(dialog);
    });
    EXPECT_EQ(name, prefill ? OsUserName() : QString()) << prefill;
    EXPECT_EQ(focused, Edit(&dialog, prefill ? CLogonDlg::kIdPassword : CLogonDlg::kIdUserName)) << prefill;
  }
  // `settings` is a local variable, so the global pointer must be cleared before it goes out of
  // scope.
  SetAppSettings(nullptr);
}

// Adds a logged-on user and one pass through the password-change dialog. LogOn, or an equivalent
// start of the libraries and session, has to come before Change.
class PasswordDialogTest : public LogonDialogTest {
 protected:
  void LogOn(const char16_t* name, const char16_t* password) {
    Start(0);
    ASSERT_EQ(session.LogOn(name, password), 0);
  }
  // Returns the dialog's result. Rejected can come from the Cancel below when the dialog stayed
  // open after OK, whereas Accepted means that OK itself closed it.
  int Change(const QString& current, const QString& fresh, const QString& confirm) {
    dialog = std::make_unique<CUserPasswordDlg>(session);
    return RunModal(*dialog, [this, current, fresh, confirm] {
      Type(dialog.get(), CUserPasswordDlg::kIdCurrent, current);
      Type(dialog.get(), CUserPasswordDlg::kIdNew, fresh);
      Type(dialog.get(), CUserPasswordDlg::kIdConfirm, confirm);
      PressOk(dialog.get());
      // Taken right after OK, so these show what the dialog did to its fields and focus before it
      // is cancelled.
      seenAfterOk = {Edit(dialog.get(), CUserPasswordDlg::kIdCurrent)->text(),
                     Edit(dialog.get(), CUserPasswordDlg::kIdNew)->text(),
                     Edit(dialog.get(), CUserPasswordDlg::kIdConfirm)->text()};
      focusAfterOk = dialog->focusWidget();
      if (dialog->isVisible()) Cancel(*dialog);
    });
  }
  // A member, so tests can look at the widgets after the dialog has closed and `focusAfterOk`
  // still points to a living widget. It is destroyed before the session, which belongs to the base
  // class.
  std::unique_ptr<CUserPasswordDlg> dialog;
  QStringList seenAfterOk;
  QWidget* focusAfterOk = nullptr;
};

TEST_F(PasswordDialogTest, ShowsTheUserAndChangesThePassword) {
  LogOn(u"alice", u"a-pass");
  EXPECT_EQ(Change("a-pass", "new-secret", "new-secret"), QDialog::Accepted);
  QLineEdit* name = Edit(dialog.get(), CUserPasswordDlg::kIdUserName);
  EXPECT_EQ(name->text(), "alice");
  EXPECT_FALSE(name->isEnabled());
  EXPECT_TRUE(messages.shown.empty());
  // Looks at the stored profile itself, not just at the dialog's result.
  EXPECT_TRUE(userdb_test::ProfileHasPassword(libs.database.Profiles()[0], u"new-secret"));
}

TEST_F(PasswordDialogTest, AWrongCurrentPasswordEmptiesEveryField) {
  LogOn(u"alice", u"a-pass");
  // Differs from the right password in case only, which is enough to be refused.
  EXPECT_EQ(Change("A-PASS", "new-secret", "new-secret"), QDialog::Rejected);
  EXPECT_EQ(Shown(), (std::vector<QString>{Message(795)}));
  EXPECT_EQ(seenAfterOk, (QStringList{"", "", ""}));
  EXPECT_EQ(focusAfterOk, Edit(dialog.get(), CUserPasswordDlg::kIdCurrent));
  EXPECT_TRUE(userdb_test::ProfileHasPassword(libs.database.Profiles()[0], u"a-pass"));
}

TEST_F(PasswordDialogTest, TheConfirmationMustMatch) {
  LogOn(u"alice", u"a-pass");
  // Only the last letter differs, and only in case. The focus goes to the new password, not to the
  // current one.
  EXPECT_EQ(Change("a-pass", "new-secret", "new-secreT"), QDialog::Rejected);
  EXPECT_EQ(Shown(), (std::vector<QString>{Message(796)}));
  EXPECT_EQ(focusAfterOk, Edit(dialog.get(), CUserPasswordDlg::kIdNew));
}

TEST_F(PasswordDialogTest, ATooShortPasswordNamesTheMinimum) {
  LogOn(u"alice", u"a-pass");
  // Four characters against a minimum of six; the message names the minimum.
  EXPECT_EQ(Change("a-pass", "four", "four"), QDialog::Rejected);
  EXPECT_EQ(Shown(), (std::vector<QString>{"The new password you have supplied is too short. Password must be at "
                                           "least 6 characters long."}));
  EXPECT_EQ(focusAfterOk, Edit(dialog.get(), CUserPasswordDlg::kIdNew));
}

TEST_F(PasswordDialogTest, OtherFailuresAreToldAsSuch) {
  // A user who may not change the password: the database refuses to store it.
  sessiontest::RealLibraries& l = libs;
  userdb_test::TestDatabase db = sessiontest::StandardDatabase();
  // Entry 1 is bob, who logs on below. Start() isn't used here because it builds the standard
  // database without this change.
  db.users[1].flags = 0;
  l.Start(db, sessiontest::StandardProfiles());
  ASSERT_EQ(session.Bind(0, nullptr), 0);
  ASSERT_EQ(session.LogOn(u"bob", u"b-pass"), 0);
  // Accepted doesn't mean that the password was changed: on these failures the dialog shows its
  // message and closes through OK all the same.
  EXPECT_EQ(Change("b-pass", "new-secret", "new-secret"), QDialog::Accepted);
  EXPECT_EQ(Shown(), (std::vector<QString>{Message(797)}));

  // Nobody logged on through the library: no "at least 536870913 characters".
  messages.shown.clear();
  ASSERT_EQ(session.LogOff(), 0);
  EXPECT_EQ(Change("b-pass", "new-secret", "new-secret"), QDialog::Accepted);
  EXPECT_EQ(Shown(), (std::vector<QString>{Message(797)}));

  // No library at all.
  messages.shown.clear();
  FreeLibraryApi();
  EXPECT_EQ(Change("b-pass", "new-secret", "new-secret"), QDialog::Rejected);
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].icon, fw::MsgIcon::Stop);
  EXPECT_TRUE(messages.shown[0].text.startsWith("The library \"VMAPI32A.DLL\""));
}

class ConfirmPasswordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Qt needs an application object before any widget is made.
    progtest::OffscreenApp();
    folder.AddCommLibrary("good");
    ASSERT_EQ(module.Load("VMAPI32A.DLL", folder.Path()), plat::ModuleStatus::kOk);
    ASSERT_EQ(BindLibraryApi(&module), 1);
  }
  // Runs before the members are destroyed, so the API is released while the module is still
  // loaded. The module in turn goes before the folder it was loaded from.
  void TearDown() override { FreeLibraryApi(); }
  // The dialog for password 0 with `typed` typed; the buffer as OK left it.
  std::string Confirm(CBrenic* device, size_t bufferSize, const QString& typed, int* limit = nullptr) {
    // One byte more than the dialog is told about, all filled with '#', so a write past the end
    // shows up in the last byte.
    std::vector<char> buffer(bufferSize + 1, '#');
    CConfirmPassword dialog(device, {"Cold room 3", "S/N 1234567", "VL-TH"}, buffer.data(), bufferSize, 0);
    RunModal(dialog, [&dialog, &typed] {
      QLineEdit* edit = Edit(&dialog, CConfirmPassword::kIdPassword);
      edit->setFocus();
      // Typed key by key, so the edit's own limit applies as it does for a user.
      QTest::keyClicks(edit, typed);
      PressOk(&dialog);
    });
    if (limit != nullptr) *limit = dialog.PasswordLimit();
    EXPECT_EQ(dialog.findChild<QLabel*>("7901")->text(), "Cold room 3");
    EXPECT_EQ(buffer[bufferSize], '#');  // nothing past the buffer
    // Built with an explicit length, so it keeps the terminating zero and whatever follows it.
    return std::string(buffer.data(), bufferSize);
  }

  bindtest::ProgramFolder folder;
  plat::Module module;
};

TEST_F(ConfirmPasswordTest, TakesAtMostTheDevicesLongerLimit) {
  CBrenic logger(12);
  int limit = 0;
  // Ten characters are typed and the first eight are kept. The buffer of 32 has room for more, so
  // the limit of 8 decides. c_str() cuts the result at the terminating zero.
  EXPECT_EQ(std::string(Confirm(&logger, 32, "0123456789", &limit).c_str()), "01234567");
  EXPECT_EQ(limit, 8);
}

TEST_F(ConfirmPasswordTest, NeverWritesPastTheCallersBuffer) {
  CBrenic logger(12);
  // Five bytes hold four characters and the terminating zero, so the buffer is the tighter limit
  // here.
  EXPECT_EQ(Confirm(&logger, 5, "0123456789"), std::string("0123\0", 5));
  EXPECT_EQ(Confirm(nullptr, 5, "0123"), "#####");  // no logger: the buffer is left alone
}

TEST_F(ConfirmPasswordTest, AnInstrumentsUserGivesNameAndPasswordEachWithinItsBuffer) {
  CBrenic instrument(7);
  std::vector<char> name(9, '#');
  std::vector<char> password(18, '#');
  // Both sizes passed are one less than the vectors, which leaves name[8] and password[17] as
  // guard bytes.
  CConfirmPassword dialog(&instrument, {"Kitchen A", "0001", ""}, password.data(), 17, 0, nullptr, name.data(), 8);
  RunModal(dialog, [&dialog] {
    QLineEdit* user = Edit(&dialog, CConfirmPassword::kIdUserName);
    ASSERT_NE(user, nullptr);
    user->setFocus();
    QTest::keyClicks(user, "Annabelle Lee");
    QLineEdit* secret = Edit(&dialog, CConfirmPassword::kIdPassword);
    secret->setFocus();
    QTest::keyClicks(secret, "Secret1");
    PressOk(&dialog);
  });
  // A size of 8 leaves seven characters and the terminating zero, so "Annabelle Lee" is cut to
  // "Annabel". The seven characters of the password fit into 17 bytes uncut.
  EXPECT_EQ(std::string(name.data()), "Annabel");
  EXPECT_EQ(name[8], '#');
  EXPECT_EQ(std::string(password.data()), "Secret1");
  EXPECT_EQ(password[17], '#');
}

}  // namespace
