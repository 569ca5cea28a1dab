// The running program programs a simulated logger: Program and Configure finds it on its
// port, the user goes through every page, and the logger reads back the new interval and
// start. (One program start per process: the library is loaded once.)
#include <QRadioButton>

#include <gtest/gtest.h>

#include <vector>

#include "platform/clock.h"
#include "program/document/logger.h"
#include "program/wizards/get_reset_page.h"
#include "program/wizards/prog_logger_startup_page.h"
#include "tests/program/wizards/logger_rigs.h"
#include "tests/program/wizards/running_program.h"

namespace {

constexpr unsigned kCom = 74;
constexpr uint32_t kInterval = 1200;
constexpr uint32_t kDelay = 7200;

TEST(ProgramConfigure, TheRunningProgramProgramsALogger) {
  wiztest::RunningProgram program;
  wiztest::Type10Rig rig;
  CMainFrame* frame = program.StartWith(rig, kCom);
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(frame->CommandAction(821)->isEnabled());

  // The user's part: Next through every page; on the start-up page a new interval and a
  // start two hours on.
  const std::vector<int16_t> pages = wiztest::ProgramThroughEveryPage(*frame, [](CProgramWiz& wizard, int16_t page) {
    if (page != CProgramWiz::kPageStartup) return;
    auto* startup = qobject_cast<CWizPage_ProgLoggerStartup*>(wizard.CurrentPage());
    startup->SetInterval(kInterval);
    qobject_cast<QRadioButton*>(startup->GetDlgItem(CWizPage_ProgLoggerStartup::kIdIn))->setChecked(true);
    qobject_cast<CTimeSpanEdit*>(startup->GetDlgItem(CWizPage_ProgLoggerStartup::kIdDelay))->SetSeconds(kDelay);
  });
  EXPECT_EQ(pages, (std::vector<int16_t>{0, 1, 2, 3, 4, 5, 6, 7}));

  {
    // Closed before the program unloads the library.
    CLogger check;
    ASSERT_TRUE(wiztest::ReadBack(check, kCom, 10)) << std::hex << check.RecordedError();
    const uint32_t interval = check.Trip().interval;  // the record is packed
    EXPECT_EQ(interval, kInterval);
    CSysTime due(plat::LocalNow());
    due.AddSeconds(kDelay);
    EXPECT_LE(std::abs(check.GetProgrammedStartTime().DiffSeconds64(due)), 300);
    check.CloseConnection();
  }
  program.Stop();
}

}  // namespace
