// The save-file dialog of Save As and export: the report languages the library offers,
// the added controls each type enables, the extension following the type, and what the
// document reads after OK; and the folder picker.
#include "program/options/save_file_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>

#include "options_test_support.h"
#include "tests/program/document/document_test_support.h"
#include "program/controls/combo_box.h"

namespace {

using Dialog = CSaveFileDialog;

// Exercises the save dialog in two ways. Two tests build it directly, hand it a language query,
// call InitControls and then change the type, reading the controls back without running the
// dialog. Another goes through the prompt, which runs the dialog modally while a timer plays the
// user. The filter list is shared by these tests, and its order fixes the filter numbers. The
// folder picker is also run modally and accepted from a timer.
struct FileDialogsTest : ::testing::Test {
  FileDialogsTest() {
    // Filter numbers count from 1 in this order, so the *.slk entry is 4. Two entries share *.txt,
    // so the extension alone cannot tell which type was chosen.
    opttest::App();
    filters = {{DisplayText(214), "*.lcf"}, {DisplayText(215), "*.csv"}, {DisplayText(218), "*.txt"},
               {DisplayText(216), "*.slk"}, {DisplayText(217), "*.txt"}};
  }
  // fileNameEdit is a child of Qt's own dialog widget. With a native dialog the lookup would
  // return null.
  static QString FileName(Dialog& dialog) { return dialog.findChild<QLineEdit*>("fileNameEdit")->text(); }
  template <typename W>
  static W* Item(Dialog& dialog, int id) {
    // Added controls carry their id in decimal as object name. The result is null if the name or
    // the widget type does not match.
    return dialog.findChild<W*>(QString::number(id));
  }
  // The enabled state of 371, 372, 373, 374 and 30167.
  static std::vector<bool> Enabled(Dialog& dialog) {
    // The order of the ids below must match the order of the expected values in the tests.
    std::vector<bool> states;
    for (int id : {Dialog::kLanguageLabel, Dialog::kLanguageCombo, Dialog::kElapsedTimeBox, Dialog::kDateTimeBox,
                   Dialog::kUnicodeBox})
      states.push_back(Item<QWidget>(dialog, id)->isEnabled());
    return states;
  }

  doctest::EnglishTexts texts;
  opttest::Settings settings;
  std::vector<SaveAsFilter> filters;
};

TEST_F(FileDialogsTest, TheTypeDecidesTheExtensionAndTheEnabledChoices) {
  Dialog dialog("Cold room 3.lcf", filters);
  // Two languages are reported because the language box is enabled from two upwards. With English
  // alone it would stay disabled for the text types as well.
  dialog.SetLanguageQuery([](uint32_t primary) { return primary == 9 || primary == 7 ? 1 : 0; });
  dialog.setDirectory(QDir::tempPath());
  dialog.InitControls();
  EXPECT_EQ(FileName(dialog), QStringLiteral("Cold room 3.lcf"));
  EXPECT_EQ(Enabled(dialog), (std::vector<bool>{false, false, false, false, false}));
  struct Case {
    int filter;
    const char* name;
    std::vector<bool> enabled;
  } cases[] = {
      {Dialog::kCommaDelimited, "Cold room 3.csv", {true, true, true, true, true}},
      {Dialog::kSylk, "Cold room 3.slk", {true, true, true, true, false}},
      {Dialog::kFormattedText, "Cold room 3.txt", {true, true, true, true, true}},
      {Dialog::kTabDelimited, "Cold room 3.txt", {true, true, false, false, true}},
      {Dialog::kCompactFile, "Cold room 3.lcf", {false, false, false, false, false}},
  };
  // One dialog goes through all the cases, so each starts from the state the last one left. Ending
  // on the compact type shows that enabled controls are disabled again.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    dialog.selectNameFilter(dialog.nameFilters().at(c.filter - 1));
    // Selecting a filter from code does not send the signal that a user's pick sends, so the test
    // emits it itself.
    emit dialog.filterSelected(dialog.nameFilters().at(c.filter - 1));
    EXPECT_EQ(dialog.FilterIndex(), c.filter);
    EXPECT_EQ(FileName(dialog), QString::fromUtf8(c.name));
    EXPECT_EQ(Enabled(dialog), c.enabled);
  }
}

TEST_F(FileDialogsTest, TheLibraryDecidesTheReportLanguages) {
  struct Case {
    const char* name;
    Dialog::LanguageQuery query;
    std::vector<QString> offered;
    QString selected;
  } cases[] = {
      {"a library without the export", nullptr, {}, {}},
      {"English only", [](uint32_t p) { return p == 9 ? 1 : 0; }, {"English"}, "English"},
      {"every language", [](uint32_t) { return 1; },
       {"Czech", "Dutch", "English", "French", "German", "Italian", "Japanese", "Polish", "Spanish (Castilian)"},
       "English"},
      // Without English the user's language (English here) is not there either: the first.
      {"German and French", [](uint32_t p) { return p == 7 || p == 12 ? 1 : 0; }, {"French", "German"}, "French"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dialog dialog("trip.lcf", filters);
    dialog.SetLanguageQuery(c.query);
    dialog.InitControls();
    // The type is changed first because the compact type disables the language box whatever the
    // library offers.
    dialog.OnTypeChange(Dialog::kCommaDelimited);
    auto* combo = Item<QComboBox>(dialog, Dialog::kLanguageCombo);
    std::vector<QString> offered;
    for (int i = 0; i < combo->count(); ++i) offered.push_back(combo->itemText(i));
    // The comparison includes the order, which goes by name and not by language number: French
    // (12) comes before German (7).
    EXPECT_EQ(offered, c.offered);
    EXPECT_EQ(combo->currentText(), c.selected);
    EXPECT_EQ(combo->isEnabled(), c.offered.size() >= 2);
  }
}

TEST_F(FileDialogsTest, OkHandsTheChoicesToTheDocument) {
  const QString folder = QDir::tempPath();
  SaveAsRequest request;
  request.filters = filters;
  request.filterIndex = 1;
  request.initialFolder = folder;
  request.initialName = "Dock B.lcf";
  CSaveFileDialogPrompt prompt;
  SaveAsChoice choice;
  // Ask does not return until the dialog closes. The timer is therefore set beforehand and fires
  // inside the dialog's own event loop.
  QTimer::singleShot(0, [] {
    auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    // The list counts from 0 and filter numbers from 1, so entry 3 is filter 4, kSylk.
    dialog->selectNameFilter(dialog->nameFilters().at(3));
    emit dialog->filterSelected(dialog->nameFilters().at(3));
    Item<QCheckBox>(*dialog, Dialog::kElapsedTimeBox)->setChecked(false);
    dialog->accept();
  });
  ASSERT_TRUE(prompt.Ask(request, choice, nullptr));
  // The name was offered as Dock B.lcf; the change of type replaced its extension.
  EXPECT_EQ(choice.path, folder + "/Dock B.slk");
  EXPECT_EQ(choice.filterIndex, Dialog::kSylk);
  EXPECT_FALSE(choice.elapsedTime);
  EXPECT_TRUE(choice.dateAndTime);
  EXPECT_FALSE(choice.unicode);
  EXPECT_EQ(choice.language, 9);  // no library: English
}

TEST_F(FileDialogsTest, TheFolderPickerReturnsTheFolderItWasOpenedIn) {
  namespace fs = std::filesystem;
  // The run needs TMPDIR in its environment: getenv returns null without it, and a path cannot be
  // built from null.
  const fs::path folder = fs::path(std::getenv("TMPDIR")) / "trips";
  fs::create_directories(folder);
  CPathDialog dialog;
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Browse for Directory"));
  // Invoking the slot by name works whatever its C++ access is.
  QTimer::singleShot(0, [&dialog] { QMetaObject::invokeMethod(&dialog, "accept"); });
  EXPECT_EQ(dialog.Run(QString::fromStdString(folder.string())), QString::fromStdString(folder.string()));
}

}  // namespace
