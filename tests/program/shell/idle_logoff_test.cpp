// The program with a user database configured: it asks for a logon at start-up (ending
// only when the policy requires a logon that was not made), makes the user change a
// password that is due, and logs an idle user off, counting only the user's own input,
// also while a modal dialog runs; the audit log shows each event.
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "program/framework/idle_tracker.h"
#include "program/framework/document.h"
#include "program/shell/brenic_app.h"
#include "program/controls/command_ids.h"
#include "program/controls/logon_dialogs.h"
#include "program/controls/property_sheet_ex.h"
#include "program/shell/main_frame.h"
#include "program/controls/static_text.h"
#include "tests/program/binding/session_test_support.h"
#include "shell_test_support.h"

namespace {

using sessiontest::AuditLines;

using shelltest::WhenModal;

void Type(QWidget* dialog, int id, const QString& text) {
  auto* edit = dialog->findChild<QLineEdit*>(QString::number(id));
  ASSERT_NE(edit, nullptr) << id;
  edit->setText(text);
}
void Press(QWidget* dialog, int id) { dialog->findChild<QPushButton*>(QString::number(id))->click(); }

void LogOnAs(const QString& name, const QString& password) {
  WhenModal<CLogonDlg>([name, password](QWidget* logon) {
    Type(logon, CLogonDlg::kIdUserName, name);
    Type(logon, CLogonDlg::kIdPassword, password);
    Press(logon, CDialogEx::kIdOk);
  });
}

// Runs the event loop until `done` says so (the idle check runs every second).
bool WaitFor(const std::function<bool()>& done) {
  const int64_t start = plat::SystemClock().MonotonicMs();
  while (!done()) {
    if (plat::SystemClock().MonotonicMs() - start > 20000) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  return true;
}

class UserDatabaseStartUp : public ::testing::Test {
 protected:
  void SetUp() override {
    progtest::OffscreenApp();
    clock.SetNow(sessiontest::Today());
    clock.SetMonotonicMs(1000000);
    plat::SetClockForTesting(&clock);
  }
  void TearDown() override { plat::SetClockForTesting(nullptr); }

  // A fresh program folder and database each time: a library file the process has
  // loaded is never written over.
  void Start(const userdb_test::TestDatabase& db, const std::vector<userdb_test::TestProfile>& profiles) {
    app.reset();
    libraries = std::make_unique<sessiontest::RealLibraries>();
    sessiontest::RealLibraries& libs = *libraries;
    ::setenv("HOME", libs.program.Path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", libs.program.Path().c_str(), 1);
    shelltest::ResetProgramRegistry();
    libs.database.Write(db, &profiles);
    sessiontest::StoreUserDatabasePath(libs.database.DatabasePath().string());
    libs.program.AddRealLibraries();
    // The program unloads its library at the end; a second hold keeps it for the process.
    sessiontest::PinLibrary(libs.program.Path() + "/libVMAPI32A.so");
    shelltest::SettingsKey().SetDWord("DisplayLanguage", 0x0409);
    shelltest::SettingsKey().SetString("FileLocation", libs.program.Path() + "/data");
    app = std::make_unique<CBrenicApp>();
    shelltest::AfterTheFirstRun(*app);
    app->SetProgramFolder(libs.program.Path());
  }
  void End() {
    if (app->MainFrame() != nullptr) app->MainFrame()->close();
    app->ExitInstance();
  }

  std::vector<std::string> Audit() const { return AuditLines(libraries->database); }
  userdb_test::UserDbFolder& Database() { return libraries->database; }

  // Its folders only: the program binds the library itself.
  std::unique_ptr<sessiontest::RealLibraries> libraries;
  plat::FakeClock clock;
  shelltest::CapturedMessages messages;
  std::unique_ptr<CBrenicApp> app;
};

userdb_test::TestDatabase Policy(uint16_t logonFlags, uint16_t idleMinutes) {
  userdb_test::TestDatabase db = sessiontest::StandardDatabase();
  db.logonFlags = logonFlags;
  db.idleMinutes = idleMinutes;
  return db;
}

// Where the user is when the idle time runs out: with the main window alone, or a
// property sheet on top, the user is logged off at once; a plain dialog (a wizard among
// them) keeps the user logged on, so that its work is not abandoned, and only clears the
// user-active mark that its next step acts on.
enum class IdleIn { kMainWindow, kPlainDialog, kPropertySheet };

struct IdleCase {
  const char* name;
  IdleIn where;
  bool loggedOffInside;
};

class IdleLogoff : public UserDatabaseStartUp, public ::testing::WithParamInterface<IdleCase> {};

TEST_P(IdleLogoff, WhereTheIdleTimeRunsOutDecides) {
  const IdleCase& c = GetParam();
  Start(Policy(1, 5), sessiontest::StandardProfiles());
  LogOnAs("alice", "a-pass");
  ASSERT_TRUE(app->InitInstance());
  ASSERT_EQ(app->UserSession().UserName(), u"alice");
  EXPECT_EQ(app->m_bUserActive, 1u);

  std::unique_ptr<QDialog> modal;
  CFlashStatic* flash = nullptr;
  if (c.where == IdleIn::kPlainDialog) {
    auto dialog = std::make_unique<CDialogEx>(100, app->MainFrame());
    // Its text flashes: a timer is no input of the user's.
    flash = new CFlashStatic(dialog.get());
    flash->setText("Searching COM port ...");
    modal = std::move(dialog);
  } else if (c.where == IdleIn::kPropertySheet) {
    modal = std::make_unique<CMyPropertySheet>(QString("Options"), app->MainFrame());
  }
  bool loggedOnInside = true;
  uint32_t activeInside = 1;
  auto idle = [&] {
    if (flash != nullptr) flash->StartFlashing();
    clock.Advance(4 * 60000);
    // A key pressed now starts the idle time again.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
    QApplication::sendEvent(modal != nullptr ? static_cast<QWidget*>(modal.get()) : app->MainFrame(), &key);
    clock.Advance(4 * 60000);
    app->CheckIdleLogoff();
    EXPECT_TRUE(app->UserSession().IsLoggedOn());  // 4 minutes since the key
    EXPECT_EQ(app->m_bUserActive, 1u);
    // Then nothing but timers for more than 5 minutes.
    if (flash != nullptr) {
      const int ticks = flash->TickCount();
      WaitFor([&] { return flash->TickCount() != ticks; });
    }
    clock.Advance(60000 + 1);
    // The idle check runs on its own timer, inside whatever loop runs; the mark goes
    // first, and a logoff in the same check.
    EXPECT_TRUE(WaitFor([&] { return app->m_bUserActive == 0; }));
    loggedOnInside = app->UserSession().IsLoggedOn();
    activeInside = app->m_bUserActive;
    if (modal != nullptr) modal->reject();
  };
  if (modal != nullptr) {
    QTimer::singleShot(0, idle);
    modal->exec();
  } else {
    idle();
  }
  EXPECT_EQ(loggedOnInside, !c.loggedOffInside);
  EXPECT_EQ(activeInside, 0u);
  if (c.where == IdleIn::kPlainDialog) {
    // The dialog's work is over: its step acts on the cleared mark.
    ASSERT_FALSE(CDialogEx::IsUserActive());
    CDialogEx::AutoLogOff();
  }
  EXPECT_FALSE(app->UserSession().IsLoggedOn());
  EXPECT_EQ(Audit(), (std::vector<std::string>{"02000001 alice", "02000003 alice"}));
  modal.reset();
  End();
}

INSTANTIATE_TEST_SUITE_P(Where, IdleLogoff,
                         ::testing::Values(IdleCase{"MainWindow", IdleIn::kMainWindow, true},
                                           IdleCase{"PlainDialog", IdleIn::kPlainDialog, false},
                                           IdleCase{"PropertySheet", IdleIn::kPropertySheet, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UserDatabaseStartUp, ACancelledLogonEndsTheProgramOnlyWhenOneIsRequired) {
  for (uint16_t flags : {1, 0}) {
    Start(Policy(flags, 0), sessiontest::StandardProfiles());
    WhenModal<CLogonDlg>([](QWidget* logon) { Press(logon, CDialogEx::kIdCancel); });
    EXPECT_EQ(app->InitInstance(), flags == 0) << flags;
    EXPECT_FALSE(app->UserSession().IsLoggedOn());
    EXPECT_TRUE(messages.shown.empty());
    End();
  }
}

TEST_F(UserDatabaseStartUp, ADuePasswordIsChangedBeforeTheUserGoesOn) {
  userdb_test::TestDatabase db = Policy(1, 0);
  db.lifetimeDays = 30;
  db.users[2].flags = 0;  // carol may not change her password
  std::vector<userdb_test::TestProfile> profiles = sessiontest::StandardProfiles();
  for (auto& p : profiles) p.lastChange = plat::SYSTEMTIME{2001, 1, 1, 1, 0, 0, 0, 0};
  profiles[2].password = u"c-pass";

  Start(db, profiles);
  LogOnAs("alice", "a-pass");
  WhenModal<CUserPasswordDlg>([](QWidget* change) {
    Type(change, CUserPasswordDlg::kIdCurrent, "a-pass");
    Type(change, CUserPasswordDlg::kIdNew, "fresh-one");
    Type(change, CUserPasswordDlg::kIdConfirm, "fresh-one");
    Press(change, CDialogEx::kIdOk);
  });
  ASSERT_TRUE(app->InitInstance());
  EXPECT_EQ(app->UserSession().UserName(), u"alice");
  EXPECT_TRUE(userdb_test::ProfileHasPassword(Database().Profiles()[0], u"fresh-one"));
  End();

  // Carol's password is due but she may not change it: she is not left logged on.
  Start(db, profiles);
  LogOnAs("carol", "c-pass");
  EXPECT_FALSE(app->InitInstance());
  EXPECT_FALSE(app->UserSession().IsLoggedOn());
  const std::vector<std::string> lines = Audit();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "02000001 carol");
  EXPECT_EQ(lines.back(), "02000003 carol");
  End();
}

TEST_F(UserDatabaseStartUp, WithLogonRequiredTheWorkWaitsForAUser) {
  Start(Policy(1, 0), sessiontest::StandardProfiles());
  const std::vector<int> work = {cmd::kFileOpen, cmd::kOptions, cmd::kProgram, cmd::kRestart, cmd::kDownload,
                                 cmd::kCurrentReadings};
  for (int id : {cmd::kOptions, cmd::kProgram, cmd::kRestart, cmd::kDownload, cmd::kCurrentReadings})
    app->AddCommand(id, [] {});
  CBrenicApp::DocumentClasses classes;
  classes.newDocument = [] { return std::unique_ptr<fw::CDocument>(); };
  CBrenicApp::SetDocumentClasses(classes);
  LogOnAs("alice", "a-pass");
  ASSERT_TRUE(app->InitInstance());
  CMainFrame* frame = app->MainFrame();
  auto enabled = [frame](int id) {
    QAction* action = frame->CommandAction(id);
    frame->UpdateCommandUI();
    return action->isEnabled();
  };
  for (int id : work) EXPECT_TRUE(enabled(id)) << id;
  EXPECT_FALSE(enabled(cmd::kLogOn));
  EXPECT_TRUE(enabled(cmd::kLogOff));
  EXPECT_TRUE(enabled(cmd::kChangeDetails));

  frame->CommandAction(cmd::kLogOff)->trigger();
  EXPECT_FALSE(app->UserSession().IsLoggedOn());
  for (int id : work) EXPECT_FALSE(enabled(id)) << id;
  EXPECT_TRUE(enabled(cmd::kLogOn));
  EXPECT_FALSE(enabled(cmd::kLogOff));
  EXPECT_FALSE(enabled(cmd::kChangeDetails));

  LogOnAs("bob", "b-pass");
  frame->CommandAction(cmd::kLogOn)->trigger();
  EXPECT_EQ(app->UserSession().UserName(), u"bob");
  for (int id : work) EXPECT_TRUE(enabled(id)) << id;
  EXPECT_TRUE(messages.shown.empty());
  CBrenicApp::SetDocumentClasses({});
  End();
}

TEST_F(UserDatabaseStartUp, ADatabaseThatCannotBeUsedEndsTheStartWithWhy) {
  Start(Policy(1, 0), sessiontest::StandardProfiles());
  std::filesystem::remove(Database().ProfilesPath());
  EXPECT_FALSE(app->InitInstance());
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].icon, fw::MsgIcon::Stop);
  EXPECT_EQ(messages.shown[0].text, "The Velmora User Database profiles  file is corrupted.");
  End();
}

}  // namespace
