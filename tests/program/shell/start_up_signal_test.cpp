// A request to end (SIGTERM, the end of the session) that comes while start-up asks its
// first-run questions ends the program; the question nobody answered comes again at the
// next start. (A process of its own: the request stays for the rest of the run.)
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdint>

#include "program/binding/library_api.h"
#include "program/framework/termination.h"
#include "program/shell/brenic_app.h"
#include "program/shell/product_support_dlg.h"
#include "shell_test_support.h"
#include "tests/program/offscreen_app.h"

namespace {

TEST(StartUpSignalTest, ASignalDuringTheFirstRunQuestionEndsTheProgram) {
  progtest::OffscreenApp();
  shelltest::ProgramFolder folder;
  shelltest::SettingsForProgramIn(folder);
  folder.AddLanguage("0409");
  folder.AddCommLibrary("good");
  ASSERT_TRUE(fw::InstallTerminationHandler());

  int asked = 0;
  int code = -1;
  {
    CBrenicApp app;
    app.m_configureSettings = [](CAppSettings& s) { s.m_probePorts = [] { return std::vector<uint16_t>{1}; }; };
    app.SetProgramFolder(folder.Path());
    shelltest::CapturedMessages messages;
    // The dialog will not take Cancel while nothing is checked; the signal ends it anyway.
    shelltest::WhenModal<CProductSupportDlg>([&](QWidget*) {
      ++asked;
      ::raise(SIGTERM);
    });
    // Were the program to stay up, this would end the test's wait with another code.
    QTimer::singleShot(30000, qApp, [] { QApplication::exit(7); });
    code = app.Run();
  }
  FreeLibraryApi();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(code, 0) << "the program ended by itself, not by the test's timeout";
  uint32_t firstTime = 0;
  shelltest::SettingsKey().QueryDWord("FirstTime", firstTime);
  EXPECT_EQ(firstTime, 0u) << "unanswered, the first-run question comes again next time";
}

}  // namespace
