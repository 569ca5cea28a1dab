// The running program programs a logger and then, with "the same settings" checked, a
// second one put on the same port: the second goes from the search straight to the
// upload, keeps its own serial number and takes the first one's interval. (One program
// start per process: the library is loaded once.)
#include <QCheckBox>

#include <gtest/gtest.h>

#include <vector>

#include "program/controls/list_ctrl.h"
#include "program/document/logger.h"
#include "program/wizards/prog_logger_startup_page.h"
#include "program/wizards/prog_logger_upload_page.h"
#include "tests/program/wizards/logger_rigs.h"
#include "tests/program/wizards/running_program.h"

namespace {

constexpr unsigned kCom = 75;
constexpr uint32_t kInterval = 1800;

TEST(ProgramConfigure, TheRunningProgramProgramsASecondLoggerWithTheSameSettings) {
  wiztest::RunningProgram program;
  wiztest::Type10Rig rig;
  CMainFrame* frame = program.StartWith(rig, kCom);
  ASSERT_NE(frame, nullptr);

  // The user: a new interval on the start-up page; after the first upload "the same
  // settings" is checked and the next logger put on the port; after the second upload it
  // is cleared again, so that Next finishes.
  std::vector<QString> programmed;  // the serial numbers uploaded, in order
  const auto onPage = [](CProgramWiz& wizard, int16_t page) {
    if (page == CProgramWiz::kPageStartup)
      qobject_cast<CWizPage_ProgLoggerStartup*>(wizard.CurrentPage())->SetInterval(kInterval);
  };
  const auto beforeNext = [&](CProgramWiz& wizard) {
    auto* upload = qobject_cast<CWizPage_ProgLoggerUpload*>(wizard.CurrentPage());
    if (upload == nullptr || upload->List()->GetItemCount() != 1) return;
    if (upload->List()->GetItemText(0, 3) != QStringLiteral("Success")) return;
    const QString serial = upload->List()->GetItemText(0, 1);
    if (!programmed.empty() && programmed.back() == serial) return;
    programmed.push_back(serial);
    upload->AgainBox()->click();
    if (programmed.size() == 1) rig.Swap(1);
  };
  const std::vector<int16_t> pages = wiztest::ProgramThroughEveryPage(*frame, onPage, beforeNext);

  // Every page for the first logger; for the second, the search and then the upload.
  EXPECT_EQ(pages, (std::vector<int16_t>{0, 1, 2, 3, 4, 5, 6, 7, 1, 7}));
  ASSERT_EQ(programmed.size(), 2u);
  EXPECT_NE(programmed[0], programmed[1]);
  {
    // Closed before the program unloads the library.
    CLogger check;
    ASSERT_TRUE(wiztest::ReadBack(check, kCom, 10)) << std::hex << check.RecordedError();
    EXPECT_EQ(QString::fromStdString(check.GetSerialNumberText()), programmed[1]);
    const uint32_t interval = check.Trip().interval;  // the record is packed
    EXPECT_EQ(interval, kInterval);
    check.CloseConnection();
  }
  program.Stop();
}

}  // namespace
