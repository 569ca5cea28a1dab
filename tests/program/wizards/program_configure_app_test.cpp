// The running program programs a simulated logger: Program and Configure finds it on its
// port, the user goes through every page, and the logger reads back the new interval and
// start. (One program start per process: the library is loaded once.)
#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "platform/clock.h"
#include "program/binding/app_settings.h"
#include "program/document/logger.h"
#include "program/document_ui/document_classes.h"
#include "program/shell/brenic_app.h"
#include "program/shell/main_frame.h"
#include "program/wizards/get_reset_page.h"
#include "program/wizards/locate_page.h"
#include "program/wizards/prog_logger_startup_page.h"
#include "program/wizards/prog_logger_upload_page.h"
#include "program/wizards/program_wizard.h"
#include "program/wizards/wizard_commands.h"
#include "tests/program/wizards/logger_rigs.h"
#include "tests/program/wizards/wizard_test_support.h"

namespace {

constexpr unsigned kCom = 74;
constexpr uint32_t kInterval = 1200;
constexpr uint32_t kDelay = 7200;

TEST(ProgramConfigure, TheRunningProgramProgramsALogger) {
  doctest::TempFolder programFolder;
  doctest::TempFolder data;
  wiztest::PrepareProgramStart(programFolder.Path(), data.Path());
  wiztest::Type10Rig rig;
  {
    doctest::BoundLibrary library;
    rig.Start(kCom, 0);
  }
  if (::testing::Test::HasFatalFailure()) return;

  InstallDocumentClasses();
  ForgetProgramSettings();
  auto app = std::make_unique<CBrenicApp>();
  app->m_configureSettings = [](CAppSettings& s) { s.m_probePorts = [] { return std::vector<uint16_t>{1}; }; };
  app->SetProgramFolder(programFolder.Path());
  InstallWizardCommands(*app);
  doctest::CapturedMessages messages;
  ASSERT_TRUE(app->InitInstance());
  for (const auto& m : messages.shown) ADD_FAILURE() << m.text.toStdString();
  messages.shown.clear();
  app->Settings()->m_ports = {CAppSettings::MakePortEntry(CAppSettings::kPortSerial, kCom, true)};
  app->Settings()->m_identifyOrder = {10};
  CMainFrame* frame = app->MainFrame();
  ASSERT_NE(frame, nullptr);
  frame->UpdateCommandUI();
  ASSERT_TRUE(frame->CommandAction(821)->isEnabled());

  // The user's part, inside the wizard's own loop: Next through every page; on the
  // start-up page a new interval and a start two hours on.
  std::vector<int16_t> pages;
  QTimer user;
  user.setInterval(5);
  QObject::connect(&user, &QTimer::timeout, [&] {
    auto* wizard = qobject_cast<CProgramWiz*>(QApplication::activeModalWidget());
    if (wizard == nullptr || !wizard->isVisible()) return;
    const int16_t page = wizard->CurrentIndex();
    const bool first = pages.empty() || pages.back() != page;
    if (first) pages.push_back(page);
    if (page == 1) {
      auto* search = qobject_cast<CWizPage_ProgramLocate*>(wizard->CurrentPage());
      if (search == nullptr || !search->SearchDone()) return;
    }
    if (page == CProgramWiz::kPageStartup && first) {
      auto* startup = qobject_cast<CWizPage_ProgLoggerStartup*>(wizard->CurrentPage());
      startup->SetInterval(kInterval);
      qobject_cast<QRadioButton*>(startup->GetDlgItem(CWizPage_ProgLoggerStartup::kIdIn))->setChecked(true);
      qobject_cast<CTimeSpanEdit*>(startup->GetDlgItem(CWizPage_ProgLoggerStartup::kIdDelay))->SetSeconds(kDelay);
    }
    if (page == CProgramWiz::kPageUpload) {
      auto* upload = qobject_cast<CWizPage_ProgLoggerUpload*>(wizard->CurrentPage());
      if (upload == nullptr || upload->Running()) return;
    }
    QPushButton* next = wizard->Button(CTaskWizard::kIdNext);
    if (next->isEnabled()) next->click();
  });
  user.start();
  frame->CommandAction(821)->trigger();
  user.stop();
  EXPECT_EQ(pages, (std::vector<int16_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  for (const auto& m : messages.shown) ADD_FAILURE() << m.text.toStdString();
  CWizardThreads::Instance().JoinAll();

  {
    CLogger check;
    ASSERT_TRUE(wiztest::ReadBack(check, kCom, 10)) << std::hex << check.RecordedError();
    const uint32_t interval = check.Trip().interval;  // the record is packed
    EXPECT_EQ(interval, kInterval);
    CSysTime due(plat::LocalNow());
    due.AddSeconds(kDelay);
    EXPECT_LE(std::abs(check.GetProgrammedStartTime().DiffSeconds64(due)), 300);
    check.CloseConnection();
  }
  frame->close();
  app->ExitInstance();
  app.reset();
  CBrenicApp::SetDocumentClasses({});
}

}  // namespace
