// Who made and who supplied the program: the About box from the real libraries' version
// records and a distributor record; the tips file and the tip of the day; the splash
// window's picture.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/module.h"
#include "program/shell/about_dlg.h"
#include "program/shell/distributor_info.h"
#include "program/shell/splash_wnd.h"
#include "program/shell/tip_of_day.h"
#include "program/shell/version_info.h"
#include "shell_test_support.h"
#include "tests/program/offscreen_app.h"

namespace {

namespace fs = std::filesystem;

// Finds a label by its object name, which is the control's id in decimal. A label that is missing,
// hidden or empty gives the same empty string, so a comparison with "" cannot tell these apart.
// isVisibleTo asks whether the label would show together with the dialog, not whether the dialog
// is on screen.
QString Text(QWidget* dialog, int id) {
  auto* label = dialog->findChild<QLabel*>(QString::number(id));
  return label != nullptr && label->isVisibleTo(dialog) ? label->text() : QString();
}

class AboutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    progtest::OffscreenApp();
    ASSERT_TRUE(english_.Loaded());
  }
  // Opens the About box, reads its controls, closes it.
  std::map<int, QString> Show(const std::string& library, const DISTRIBUTOR_INFO* distributor) {
    CAboutDlg about(library, distributor);
    std::map<int, QString> texts;
    // DoModal blocks in its own event loop, so the reading is queued first and runs once that loop
    // starts. done() then ends the loop; without it DoModal would not return. The lambda may take
    // locals by reference because they outlive the loop.
    QTimer::singleShot(0, &about, [&] {
      for (int id = CAboutDlg::kIdDescription; id <= CAboutDlg::kIdFirstValue + 3; ++id) texts[id] = Text(&about, id);
      static_cast<QDialog&>(about).done(QDialog::Accepted);
    });
    about.DoModal();
    return texts;
  }
  shelltest::EnglishTexts english_;
  const std::string library_ = std::string(VELMORA_PROGRAM_DIR) + "/libVMAPI32A.so";
};

TEST_F(AboutTest, TheVersionsComeFromTheLibrariesVersionRecords) {
  CVersionInfo program;
  program.Load(std::string(VELMORA_PROGRAM_DIR) + "/libVelmora0409.so");
  ASSERT_FALSE(program.IsEmpty());
  EXPECT_EQ(program.GetString("FileVersion"), ProgramVersionText());
  EXPECT_EQ(program.GetString("FileDescription"), LoadDisplayString(62300));
  EXPECT_EQ(program.GetString("LegalCopyright"), LoadDisplayString(62301));
  EXPECT_EQ(program.GetString("NoSuchName"), "");

  std::map<int, QString> texts = Show(library_, nullptr);
  EXPECT_EQ(texts[CAboutDlg::kIdDescription], DisplayText(62300));
  EXPECT_EQ(texts[CAboutDlg::kIdCopyright], DisplayText(62301));
  // One line per library, the program first. The program's number is looked up, while the
  // library's is written out and has to be changed here when that library's version changes.
  EXPECT_EQ(texts[CAboutDlg::kIdVersions],
            DisplayText(62300) + ", Version " + ProgramVersionText() +
                "\nVelmora communications and data library, Version 2.5.68");
  // Without a distributor record nothing more is filled.
  for (int id = CAboutDlg::kIdFirm; id <= CAboutDlg::kIdFirstValue + 3; ++id) EXPECT_EQ(texts[id], "") << id;

  // Without the communications library: one version line.
  texts = Show(std::string(), nullptr);
  EXPECT_EQ(texts[CAboutDlg::kIdVersions], DisplayText(62300) + ", Version " + ProgramVersionText());
}

// The record gets a telephone number and a web site but no other contact text. The rows pair label
// 185 with value 189 and 186 with 190, so the web site moves up into the second row and the last
// two rows stay empty.
TEST_F(AboutTest, ContactLinesTakeTheFirstRowsWithoutGaps) {
  DISTRIBUTOR_INFO record;
  record.size = kDistributorInfoSize;
  std::strcpy(record.firm, "Cold Chain Supplies");
  std::strcpy(record.telephone, "+61 7 5555 0100");
  std::strcpy(record.web, "www.coldchain.example");
  std::map<int, QString> texts = Show(library_, &record);
  EXPECT_EQ(texts[CAboutDlg::kIdFirm], "Cold Chain Supplies");
  EXPECT_EQ(texts[CAboutDlg::kIdAddress], "");
  EXPECT_EQ(texts[185], "Phone:");
  EXPECT_EQ(texts[189], "+61 7 5555 0100");
  EXPECT_EQ(texts[186], "Internet:");
  EXPECT_EQ(texts[190], "www.coldchain.example");
  for (int id : {187, 188, 191, 192}) EXPECT_EQ(texts[id], "") << id;
}

class TipsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    progtest::OffscreenApp();
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    // Covers comment lines, an empty line, a line of spaces, a backslash and n inside a tip, a CR
    // LF ending and a last line with no line end. Binary mode keeps the CR as written.
    std::fputs("# tips for the test\n\nFirst tip.\n   \nSecond tip,\\non two lines.\r\n# more\nThird tip.", f);
    std::fclose(f);
  }
  const std::string path_ = (fs::temp_directory_path() / "tips.tod").string();
};

TEST_F(TipsTest, TheFileGivesOneTipALine) {
  EXPECT_EQ(ReadTipsFile(path_), (std::vector<QString>{"First tip.", "Second tip,\non two lines.", "Third tip."}));
  // A missing file counts as no tips, not as an error.
  EXPECT_TRUE(ReadTipsFile(path_ + ".missing").empty());
}

TEST_F(TipsTest, TheDialogShowsTheTipAskedForAndGoesRound) {
  struct Case {
    int number;
    QString first;
    // Numbers count from 1 and wrap at the three tips: 5 lands on tip 5 - 3 = 2, and Next goes on
    // to 3. From 3, Next returns to 1, and 0 is taken as 1.
    int afterNext;
  } cases[] = {{1, "First tip.", 2}, {3, "Third tip.", 1}, {5, "Second tip,\non two lines.", 3}, {0, "First tip.", 2}};
  for (const Case& c : cases) {
    CTipOfDay tips(path_, c.number, true);
    auto* tip = tips.findChild<QLabel*>(QString::number(CTipOfDay::kIdTip));
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->text(), c.first) << c.number;
    tips.findChild<QPushButton*>(QString::number(CTipOfDay::kIdNextTip))->click();
    EXPECT_EQ(tips.LastTipShown(), c.afterNext) << c.number;
  }
  CTipOfDay tips(path_, 1, true);
  EXPECT_TRUE(tips.ShowAtStartup());
  tips.findChild<QCheckBox*>(QString::number(CTipOfDay::kIdShowAtStartup))->setChecked(false);
  EXPECT_FALSE(tips.ShowAtStartup());
}

TEST(Splash, ThePictureFollowsTheScreensColours) {
  progtest::OffscreenApp();
  struct Case {
    int bits;
    // The change lies between 7 and 8 bits; a depth of 0 counts as few colours.
    uint32_t bitmap;
  } cases[] = {{0, 151}, {4, 151}, {7, 151}, {8, 152}, {24, 152}, {32, 152}};
  for (const Case& c : cases) EXPECT_EQ(CSplashWnd::BitmapFor(c.bits), c.bitmap) << c.bits;
  for (uint32_t bitmap : {151u, 152u}) EXPECT_FALSE(CSplashWnd::Picture(bitmap).isNull()) << bitmap;
}

}  // namespace
