// The running program configures a simulated reader: Program and Configure finds it on its
// port, the user goes through the reader's pages with a new description and asset number,
// and the reader reads them back. (One program start per process: the library is loaded
// once.)
#include <QLineEdit>

#include <gtest/gtest.h>

#include <vector>

#include "program/document/logger.h"
#include "program/wizards/reader_info_page.h"
#include "tests/devices/reader_device.h"
#include "tests/program/wizards/running_program.h"

namespace {

constexpr unsigned kCom = 75;

TEST(ProgramConfigure, TheRunningProgramConfiguresAReader) {
  wiztest::RunningProgram program;
  simdev::SimulatedReader reader(kCom, simdev::ReaderLayoutOf(11, 4, 0));
  reader.SetLineRate(0);
  reader.Start();
  CMainFrame* frame = program.Start(kCom, 11);
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(frame->CommandAction(821)->isEnabled());

  const std::vector<int16_t> pages = wiztest::ProgramThroughEveryPage(*frame, [](CProgramWiz& wizard, int16_t page) {
    if (page != 2) return;
    auto edit = [&wizard](int id) { return qobject_cast<QLineEdit*>(wizard.CurrentPage()->GetDlgItem(id)); };
    edit(CWizPage_ProgReaderInfo::kIdDescription)->setText("Dock 3 reader");
    edit(CWizPage_ProgReaderInfo::kIdAsset)->setText("AST-301");
  });
  EXPECT_EQ(pages, (std::vector<int16_t>{0, 1, 2, 3, 4, 5, 6, 7}));

  {
    // Closed before the program unloads the library.
    CLogger check;
    ASSERT_TRUE(wiztest::ReadBack(check, kCom, 11)) << std::hex << check.RecordedError();
    EXPECT_EQ(LibraryText(check.Info().description, sizeof check.Info().description), "Dock 3 reader");
    EXPECT_EQ(check.ExtendedText(88, 34), "AST-301");
    check.CloseConnection();
  }
  program.Stop();
}

}  // namespace
