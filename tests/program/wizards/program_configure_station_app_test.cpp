// The running program configures a simulated base station: Program and Configure finds it
// on its port, the user goes through the station's pages with a new description and the
// summary's request to delete the loggers it holds, and the station reads them back.
// (One program start per process: the library is loaded once.)
#include <QCheckBox>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <vector>

#include "program/document/logger.h"
#include "program/wizards/reader_summary_page.h"
#include "program/wizards/tesk_general_page.h"
#include "tests/devicelib/readers/type15/type15_test_support.h"
#include "tests/program/wizards/running_program.h"

namespace {

constexpr unsigned kCom = 76;

TEST(ProgramConfigure, TheRunningProgramConfiguresAStation) {
  wiztest::RunningProgram program;
  simdev::Type15Station station(kCom);
  station.SetPacing(false);
  station.SetCommSettings(0x88, 256);
  station.AddRecord(simdev::Type15Station::LoggerRecord(type15test::LoggerMemory(type15test::Codes(6)), {}));
  station.Start();
  CMainFrame* frame = program.Start(kCom, 15);
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(frame->CommandAction(821)->isEnabled());

  const std::vector<int16_t> pages = wiztest::ProgramThroughEveryPage(*frame, [](CProgramWiz& wizard, int16_t page) {
    if (page == 2) {
      auto* description = qobject_cast<QLineEdit*>(wizard.CurrentPage()->GetDlgItem(CWizPage_ProgTeskGeneral::kIdDescription));
      description->setText("Dispatch bay");
      description->setModified(true);
    }
    if (page == 3) {
      auto* remove = qobject_cast<QCheckBox*>(wizard.CurrentPage()->GetDlgItem(CWizPage_ProgReaderSummary::kIdDeleteBlocks));
      ASSERT_NE(remove, nullptr);
      ASSERT_TRUE(remove->isVisible());
      remove->setChecked(true);
    }
  });
  // General, Summary and the upload.
  EXPECT_EQ(pages, (std::vector<int16_t>{0, 1, 2, 3, 4}));

  {
    // Closed before the program unloads the library.
    CLogger check;
    ASSERT_TRUE(wiztest::ReadBack(check, kCom, 15)) << std::hex << check.RecordedError();
    EXPECT_EQ(LibraryText(check.Info().description, sizeof check.Info().description), "Dispatch bay");
    check.CloseConnection();
  }
  EXPECT_EQ(station.RecordCount(), 0u);
  program.Stop();
}

}  // namespace
