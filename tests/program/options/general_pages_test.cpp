// The General and File pages: what they show, how their controls answer the user, and
// what their apply step writes to the settings.
#include "program/options/general_pages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QLineEdit>
#include <QMainWindow>
#include <QStatusBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>

#include "options_test_support.h"
#include "tests/program/document/document_test_support.h"
#include "program/options/up_down_ctrl.h"

namespace {

using General = COptionsGeneralPropPage;
using File = COptionsFilePropPage;

// Checks that the general and file pages show the stored settings, react to the user and write
// back on Apply. The general page is given a main window, whose status bar and dock it shows or
// hides when applied. The file page is tested for its recent-file count, where check box, edit and
// up-down control must agree, and for its folder. Questions about a missing folder are answered
// from a prepared list, and browsing goes through a replaceable callback, so no test waits for a
// person.
struct GeneralFilePagesTest : ::testing::Test {
  GeneralFilePagesTest() { opttest::App(); }
  doctest::EnglishTexts texts;
  opttest::Settings settings;
};

// A main window with the two bars the General page shows and hides.
struct Frame {
  Frame() {
    // statusBar() creates the bar on its first call. The object names set here and on the dock
    // carry the ids that tie the bars to the page.
    window.statusBar()->setObjectName(QString::number(General::kStatusBarId));
    dock = new QDockWidget(&window);
    dock->setObjectName(QString::number(General::kViewManagerId));
    window.addDockWidget(Qt::LeftDockWidgetArea, dock);
  }
  QMainWindow window;
  // Owned by the window, which is its parent, so the pointer is valid for as long as the window is
  // and must not be deleted here.
  QDockWidget* dock;
};

TEST_F(GeneralFilePagesTest, GeneralPageOffersTheThreeScalesAndOnlyThePlainBackground) {
  Frame frame;
  opttest::OnePageSheet<General> sheet(&frame.window);
  sheet.Show();
  auto* scales = sheet.Item<QComboBox>(General::kScaleCombo);
  ASSERT_EQ(scales->count(), 3);
  EXPECT_EQ(scales->itemText(0), QString::fromUtf8("Celsius (°C)"));
  EXPECT_EQ(scales->itemText(1), QString::fromUtf8("Fahrenheit (°F)"));
  EXPECT_EQ(scales->itemText(2), QStringLiteral("Kelvin (K)"));
  EXPECT_EQ(scales->currentText(), QString::fromUtf8("Celsius (°C)"));
  auto* texture = sheet.Item<QComboBox>(General::kTextureCombo);
  // With a single entry there is nothing to choose, so the box is disabled but still names the
  // background.
  EXPECT_FALSE(texture->isEnabled());
  ASSERT_EQ(texture->count(), 1);
  EXPECT_EQ(texture->itemText(0), QStringLiteral("Standard"));
}

TEST_F(GeneralFilePagesTest, GeneralPageShowsAndHidesTheBarsAtOnceAndKeepsTheScale) {
  Frame frame;
  // A child widget counts as visible only while its window is shown. Without this the dock check
  // below would fail, and the status bar check would pass for the wrong reason.
  frame.window.show();
  // Cleared so that the bit found set after Apply must come from this page.
  settings->m_wFlags = static_cast<uint16_t>(settings->m_wFlags & ~CAppSettings::kChanged);
  opttest::OnePageSheet<General> sheet(&frame.window);
  sheet.Show();
  auto* statusBox = sheet.Item<QCheckBox>(General::kStatusBarBox);
  auto* managerBox = sheet.Item<QCheckBox>(General::kViewManagerBox);
  EXPECT_TRUE(statusBox->isChecked());
  EXPECT_TRUE(managerBox->isChecked());
  statusBox->click();
  EXPECT_TRUE(sheet->IsModified());
  ASSERT_TRUE(sheet.sheet().Apply());
  EXPECT_FALSE(frame.window.statusBar()->isVisible());
  EXPECT_TRUE(frame.dock->isVisible());
  EXPECT_EQ(settings->m_wFlags & CAppSettings::kStatusBar, 0);
  EXPECT_NE(settings->m_wFlags & CAppSettings::kViewManager, 0);
  EXPECT_NE(settings->m_wFlags & CAppSettings::kChanged, 0);
  // Apply leaves the temperature scale at 1, since its combo box was not touched.
  EXPECT_EQ(settings->m_wTempScale, 1);
}

TEST_F(GeneralFilePagesTest, GeneralPageDisablesTheBoxOfABarTheWindowLacks) {
  // Asking this window for its status bar would create one, so the test leaves the window
  // untouched.
  QMainWindow bare;
  opttest::OnePageSheet<General> sheet(&bare);
  sheet.Show();
  EXPECT_FALSE(sheet.Item<QCheckBox>(General::kStatusBarBox)->isEnabled());
  EXPECT_FALSE(sheet.Item<QCheckBox>(General::kViewManagerBox)->isEnabled());
}

// The recent-file count as the user edits it.
struct FileCase {
  const char* name;
  // The count in the settings before the sheet is built; 0 means that the box starts unchecked and
  // the edit empty.
  uint16_t stored;
  std::function<void(QCheckBox*, QLineEdit*, CUpDownCtrl*)> act;
  bool checked;
  QString edit;
  // The count in the settings after Apply. It is 0 whenever the box ends unchecked, even if the
  // page still remembers a number.
  uint16_t applied;
};

TEST_F(GeneralFilePagesTest, FilePageKeepsTheCountBoxAndEditInStep) {
  const FileCase cases[] = {
      {"unchecking keeps the number", 4, [](QCheckBox* box, QLineEdit*, CUpDownCtrl*) { box->click(); }, false, "", 0},
      {"checking again shows it", 4,
       [](QCheckBox* box, QLineEdit*, CUpDownCtrl*) {
         // The first click empties the edit and the second brings the 4 back, so the number has to
         // be kept while the box is unchecked. Starting from 0 there is nothing to bring back, and
         // the page gives 1.
         box->click();
         box->click();
       },
       true, "4", 4},
      {"checking from 0 gives 1", 0, [](QCheckBox* box, QLineEdit*, CUpDownCtrl*) { box->click(); }, true, "1", 1},
      {"typing 0 clears and unchecks", 4,
       [](QCheckBox*, QLineEdit* edit, CUpDownCtrl*) {
         // Selecting first makes the insert replace the 4; otherwise the edit would hold both
         // digits.
         edit->selectAll();
         edit->insert("0");
       },
       false, "", 0},
      {"stepping down from 1", 1, [](QCheckBox*, QLineEdit*, CUpDownCtrl* upDown) { upDown->Step(-1); }, false, "", 0},
      {"stepping up from 0", 0, [](QCheckBox*, QLineEdit*, CUpDownCtrl* upDown) { upDown->Step(1); }, true, "1", 1},
      {"stepping stops at 9", 9, [](QCheckBox*, QLineEdit*, CUpDownCtrl* upDown) { upDown->Step(1); }, true, "9", 9},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    settings->m_wRecentFileCount = c.stored;
    // Built anew for each case, after the stored count is set, so no remembered number or modified
    // state carries over.
    opttest::OnePageSheet<File> sheet;
    sheet.Show();
    auto* box = sheet.Item<QCheckBox>(File::kRecentBox);
    auto* edit = sheet.Item<QLineEdit>(File::kCountEdit);
    EXPECT_EQ(box->isChecked(), c.stored != 0);
    EXPECT_EQ(edit->text(), c.stored != 0 ? QString::number(c.stored) : QString());
    c.act(box, edit, sheet.Item<CUpDownCtrl>(File::kCountUpDown));
    EXPECT_EQ(box->isChecked(), c.checked);
    EXPECT_EQ(edit->text(), c.edit);
    // Holds even where the count ends as it began, as in stepping up from 9 or clicking the box
    // twice: the page marks the action, not a difference in value.
    EXPECT_TRUE(sheet->IsModified());
    ASSERT_TRUE(sheet.sheet().Apply());
    EXPECT_EQ(settings->m_wRecentFileCount, c.applied);
  }
}

TEST_F(GeneralFilePagesTest, FilePageAsksBeforeMakingAMissingFolder) {
  namespace fs = std::filesystem;
  // TMPDIR must be set, and its data folder must not hold folders from an earlier run: an existing
  // 1/trips would bring no question and the first case would fail.
  const fs::path root = fs::path(std::getenv("TMPDIR")) / "data";
  struct Case {
    const char* name;
    // Replies to the questions in the order they are shown. Refusing with No brings a second
    // message, a stop message for which no reply is listed.
    std::vector<int> answers;
    bool accepted;
    bool created;
    size_t messages;
  } cases[] = {
      {"yes makes it", {fw::kIdYes}, true, true, 1},
      {"no keeps the user on the page", {fw::kIdNo}, false, false, 2},
      {"cancel keeps the user on the page", {fw::kIdCancel}, false, false, 1},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The number keeps the cases apart, so the folder made by the first does not exist for the
    // second. Both the numbered folder and trips are missing, so creating it takes more than one
    // level.
    const fs::path folder = root / std::to_string(++n) / "trips";
    opttest::OnePageSheet<File> sheet;
    sheet.Show();
    auto* edit = sheet.Item<QLineEdit>(File::kFolderEdit);
    edit->setText(QString::fromStdString(folder.string()));
    // Has to exist before Apply, because it supplies the answers and records what was shown.
    opttest::Messages messages(c.answers);
    EXPECT_EQ(sheet.sheet().Apply(), c.accepted);
    EXPECT_EQ(fs::is_directory(folder), c.created);
    // Stops the test here on a mismatch, since the lines below index into the recorded messages.
    ASSERT_EQ(messages.shown.size(), c.messages);
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("The folder \"%1\" does not exist. Would you like the software to try to create the folder for you?")
                                          .arg(QString::fromStdString(folder.string())));
    EXPECT_EQ(messages.shown[0].buttons, fw::kMbYesNoCancel);
    if (c.messages == 2) {
      EXPECT_EQ(messages.shown[1].icon, fw::MsgIcon::Stop);
    }
    if (c.accepted) {
      EXPECT_EQ(settings->m_fileLocation, folder.string());
    } else {
      EXPECT_NE(settings->m_fileLocation, folder.string());
      // focusWidget() names the page's own focus child even when the window is not active, so this
      // does not depend on the desktop.
      EXPECT_EQ(sheet.page().focusWidget(), edit);
    }
  }
}

// An empty folder is a valid choice: it is stored as it is, and nothing is asked or created.
TEST_F(GeneralFilePagesTest, FilePageTakesAnEmptyFolderWithoutAQuestion) {
  opttest::OnePageSheet<File> sheet;
  sheet.Show();
  sheet.Item<QLineEdit>(File::kFolderEdit)->clear();
  opttest::Messages messages;
  ASSERT_TRUE(sheet.sheet().Apply());
  EXPECT_TRUE(messages.shown.empty());
  EXPECT_EQ(settings->m_fileLocation, "");
}

TEST_F(GeneralFilePagesTest, FilePageBrowsesFromTheTypedFolderAndTakesTheChosenOne) {
  const std::string start = std::getenv("TMPDIR");
  opttest::OnePageSheet<File> sheet;
  QString askedFrom;
  // Stands in for the folder picker. It records the folder that browsing starts from and returns
  // the same one with a separator added, to show that the page strips it.
  sheet->m_browseFolder = [&askedFrom, &start](QWidget*, const QString& initial) {
    askedFrom = initial;
    return QString::fromStdString(start) + "/";
  };
  sheet.Show();
  auto* edit = sheet.Item<QLineEdit>(File::kFolderEdit);
  edit->setText(QString::fromStdString(start));
  sheet.Item<QToolButton>(File::kBrowseButton)->click();
  EXPECT_EQ(askedFrom, QString::fromStdString(start));
  // TMPDIR itself must not end in a separator, or the stripped text would differ from it.
  EXPECT_EQ(edit->text(), QString::fromStdString(start));  // without the trailing separator
  EXPECT_TRUE(sheet->IsModified());
}

}  // namespace
