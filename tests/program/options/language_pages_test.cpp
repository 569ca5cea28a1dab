// The Languages and Advanced pages: which installed libraries are offered, the restart
// note, the print language taking effect at once; which settings and records each of
// the ten advanced options changes, and which marks an apply sets.
#include "program/options/language_pages.h"

#include <QComboBox>
#include <QLabel>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "options_test_support.h"
#include "tests/program/document/document_test_support.h"
#include "program/controls/check_states.h"
#include "program/binding/language_table.h"
#include "program/controls/tree_ctrl.h"
#include "program/wizards/download_wizard.h"

namespace {

namespace fs = std::filesystem;
using Languages = COptionsLanguagePropPage;
using Advanced = COptionsAdvancedPropPage;

// Each test starts with an empty library folder, English texts and its own settings. The Languages
// tests put placeholder files in the folder, because which files exist there decides which
// languages the page offers; the Advanced tests use only the settings.
struct LanguagePagesTest : ::testing::Test {
  LanguagePagesTest() {
    opttest::App();
    folder = fs::path(std::getenv("TMPDIR")) / "program";
    // Every test uses the same folder, so files left by the one before would add languages to the
    // lists.
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  // The download settings are reached through a free function and are no member of this fixture,
  // so flags a test sets there are dropped here.
  ~LanguagePagesTest() override { ForgetDownloadSettings(); }

  // A library file of `size` bytes for the library id (0409, 0809 ...).
  void AddLibrary(const char* id, size_t size = 64) {
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the page looks for it.
    std::ofstream(folder / (std::string("libVelmora") + id + ".so")) << std::string(size, 'x');
  }
  // Points the page at the test folder; the tests call it before Show. The path is built whether
  // or not the file exists, which leaves that check to the page. Several languages can share one
  // library: 0x0407 is found through libVelmora0007.so.
  void UseFolder(Languages& page) {
    const std::string base = folder.string();
    page.m_libraryPath = [base](uint16_t languageId) {
      char name[32];
      // Four upper-case hex digits, to match the names given to AddLibrary: 0x040A gives
      // /libVelmora040A.so.
      std::snprintf(name, sizeof name, "/libVelmora%04hX.so", LibraryLanguageOf(languageId));
      return base + name;
    };
  }
  // Keeps the list's order and any duplicates, so comparing the result checks both.
  static std::vector<QString> Entries(QComboBox* combo) {
    std::vector<QString> entries;
    for (int i = 0; i < combo->count(); ++i) entries.push_back(combo->itemText(i));
    return entries;
  }

  fs::path folder;
  doctest::EnglishTexts texts;
  opttest::Settings settings;
};

TEST_F(LanguagePagesTest, OffersTheLanguagesOfTheInstalledLibrariesOnce) {
  AddLibrary("0409");
  AddLibrary("040A");
  AddLibrary("0007", 0);  // an empty file is no library
  opttest::OnePageSheet<Languages> sheet;
  UseFolder(sheet.page());
  sheet.Show();
  auto* display = sheet.Item<QComboBox>(Languages::kDisplayCombo);
  auto* print = sheet.Item<QComboBox>(Languages::kPrintCombo);
  // The two English entries come first, then the names served by library 040A in table order. A
  // name that is empty or already listed is skipped, so rows sharing a name count once. Nothing is
  // expected from the empty 0007 file.
  std::vector<QString> expected = {"English (US)", "English (Canadian)"};
  for (const LanguageRow& row : LanguageTable()) {
    if (row.libraryId != 0x040A) continue;
    const QString name = DisplayText(row.nameStringId);
    if (!name.isEmpty() && std::find(expected.begin(), expected.end(), name) == expected.end()) expected.push_back(name);
  }
  EXPECT_EQ(Entries(display), expected);
  EXPECT_EQ(Entries(print), expected);
  EXPECT_EQ(display->currentText(), QStringLiteral("English (US)"));
  EXPECT_TRUE(display->isEnabled());
}

TEST_F(LanguagePagesTest, ASingleLanguageLeavesBothListsDisabled) {
  AddLibrary("0809");
  opttest::OnePageSheet<Languages> sheet;
  const std::string base = folder.string();
  // Answers for the one id only and gives an empty path for the rest. UseFolder would also map
  // other languages, such as English (Australian), to library 0809 and so offer more than one.
  sheet->m_libraryPath = [base](uint16_t id) { return id == 0x0809 ? base + "/libVelmora0809.so" : std::string(); };
  sheet.Show();
  EXPECT_EQ(sheet.Item<QComboBox>(Languages::kDisplayCombo)->count(), 1);
  EXPECT_FALSE(sheet.Item<QComboBox>(Languages::kDisplayCombo)->isEnabled());
  EXPECT_FALSE(sheet.Item<QComboBox>(Languages::kPrintCombo)->isEnabled());
}

TEST_F(LanguagePagesTest, TheRestartNoteAndThePrintLanguageTakingEffect) {
  AddLibrary("0409");
  AddLibrary("0007");
  opttest::OnePageSheet<Languages> sheet;
  UseFolder(sheet.page());
  int printLoads = 0;
  sheet->m_loadPrintLanguage = [&printLoads] { ++printLoads; };
  sheet.Show();
  auto* display = sheet.Item<QComboBox>(Languages::kDisplayCombo);
  auto* print = sheet.Item<QComboBox>(Languages::kPrintCombo);
  auto* note = sheet.Item<QLabel>(Languages::kRestartNote);
  // isVisibleTo asks whether the note would show if the page did, so the result does not depend on
  // the window being on screen.
  EXPECT_FALSE(note->isVisibleTo(&sheet.page()));
  EXPECT_EQ(note->text(), QStringLiteral("The new display language is used the next time Velmora starts."));
  const int german = display->findData(0x0407);
  ASSERT_GE(german, 0);
  display->setCurrentIndex(german);
  // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the test
  // emits it itself.
  emit display->activated(german);
  EXPECT_TRUE(note->isVisibleTo(&sheet.page()));
  const int english = display->findData(0x0409);
  display->setCurrentIndex(english);
  emit display->activated(english);
  EXPECT_FALSE(note->isVisibleTo(&sheet.page()));

  // The index found in the display list serves here too, because both lists hold the same entries
  // in the same order.
  print->setCurrentIndex(german);
  emit print->activated(german);
  EXPECT_TRUE(sheet->IsModified());
  ASSERT_TRUE(sheet.sheet().Apply());
  EXPECT_EQ(settings->m_wPrintLanguage, 0x0407);
  EXPECT_EQ(settings->m_wDisplayLanguage, 0x0409);
  // Only the print language differs at Apply, and it is loaded exactly once.
  EXPECT_EQ(printLoads, 1);
}

TEST_F(LanguagePagesTest, ALanguageWithoutLibraryIsKeptUntilTheUserChoosesAnother) {
  settings->m_wDisplayLanguage = 0x0C09;  // English (Australian): served by the British library
  settings->m_wPrintLanguage = 0x0C09;
  AddLibrary("0409");
  opttest::OnePageSheet<Languages> sheet;
  UseFolder(sheet.page());
  sheet->m_loadPrintLanguage = [] {};
  sheet.Show();
  // No entry stands for 0x0C09, since only library 0409 is there, so nothing is selected. Apply
  // must then leave both stored ids alone.
  EXPECT_EQ(sheet.Item<QComboBox>(Languages::kDisplayCombo)->currentIndex(), -1)
      << ::testing::PrintToString(Entries(sheet.Item<QComboBox>(Languages::kDisplayCombo)));
  ASSERT_TRUE(sheet.sheet().Apply());
  EXPECT_EQ(settings->m_wDisplayLanguage, 0x0C09);
  EXPECT_EQ(settings->m_wPrintLanguage, 0x0C09);
}

// Each advanced option, unchecked: the one setting it names changes and the one mark of
// its record is set.
TEST_F(LanguagePagesTest, EachAdvancedOptionChangesItsOwnSettingAndMark) {
  // One row per option: the number its tree item carries, the settings word it lives in, the bit
  // that unchecking clears and the mark that Apply sets in the same word.
  struct Case {
    int option;
    uint16_t* word;
    uint16_t bit;
    uint16_t mark;
  };
  REARM_SETTINGS& download = RememberedDownloadSettings();
  CAppSettings& s = settings.Get();
  // Options 7 and 9 are absent because they start unchecked here; the next test covers them.
  const Case cases[] = {
      {0, &s.m_wProgramSettings, CAppSettings::kRecordPrompt, CAppSettings::kRecordChanged},
      {1, &download.flags, REARM_SETTINGS::kPrompt, REARM_SETTINGS::kChanged},
      {2, &s.m_wRearmSettings, CAppSettings::kRecordPrompt, CAppSettings::kRecordChanged},
      {3, &s.m_wScanSettings, CAppSettings::kRecordPrompt, CAppSettings::kRecordChanged},
      {4, &s.m_wProgramSettings, CAppSettings::kProgramUpgradeData, CAppSettings::kRecordChanged},
      {5, &s.m_wFlags, CAppSettings::kIndividualPasswords, CAppSettings::kChanged},
      {6, &s.m_wFlags, CAppSettings::kInterpolate, CAppSettings::kChanged},
      {8, &s.m_wSyncTripSettings, CAppSettings::kRecordPrompt, CAppSettings::kRecordChanged},
  };
  // Every word is watched in every case, so a change that lands in the wrong record is noticed.
  uint16_t* words[] = {&s.m_wProgramSettings, &download.flags, &s.m_wRearmSettings, &s.m_wScanSettings,
                       &s.m_wFlags, &s.m_wSyncTripSettings, &s.m_wSensorConfigSettings};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    // Set again for each case, since the previous Apply cleared a bit and left a mark.
    s.m_wProgramSettings = CAppSettings::kRecordPrompt | CAppSettings::kProgramUpgradeData;
    download.flags = REARM_SETTINGS::kPrompt;
    s.m_wRearmSettings = s.m_wScanSettings = s.m_wSyncTripSettings = CAppSettings::kRecordPrompt;
    s.m_wSensorConfigSettings = 0;
    // No case clears kStatusBar, so it shows that unrelated bits of the word survive.
    s.m_wFlags = CAppSettings::kIndividualPasswords | CAppSettings::kInterpolate | CAppSettings::kStatusBar;
    uint16_t before[std::size(words)];
    for (size_t i = 0; i < std::size(words); ++i) before[i] = *words[i];

    opttest::OnePageSheet<Advanced> sheet;
    sheet.Show();
    QTreeWidgetItem* item = nullptr;
    auto* tree = sheet.Item<CCheckTreeCtrl>(Advanced::kTree);
    tree->ForEachItem([&](QTreeWidgetItem* i) {
      if (i->data(0, Qt::UserRole).toInt() == c.option) item = i;
      // Returning false lets the walk go on to the remaining items.
      return false;
    });
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(CCheckTreeCtrl::GetCheckState(item), kCheckChecked);
    tree->Toggle(item);
    EXPECT_TRUE(sheet->IsModified());
    ASSERT_TRUE(sheet.sheet().Apply());
    for (size_t i = 0; i < std::size(words); ++i) {
      // For option 4 the word goes from kRecordPrompt | kProgramUpgradeData to kRecordPrompt |
      // kRecordChanged; the other six words must equal their snapshot.
      const uint16_t expected = words[i] == c.word ? static_cast<uint16_t>((before[i] & ~c.bit) | c.mark) : before[i];
      EXPECT_EQ(*words[i], expected) << "word " << i;
    }
  }
}

TEST_F(LanguagePagesTest, CheckingTheOptionsThatStartOffAndApplyingNothing) {
  CAppSettings& s = settings.Get();
  s.m_wProgramSettings = 0;
  s.m_wSensorConfigSettings = 0;
  // A change mark already set would make the AnyChangeMark check below fail without any Apply.
  s.m_wFlags = static_cast<uint16_t>(s.m_wFlags & ~CAppSettings::kChanged);
  {
    opttest::OnePageSheet<Advanced> sheet;
    sheet.Show();
    ASSERT_TRUE(sheet.sheet().Apply());  // nothing changed: no mark
    EXPECT_FALSE(s.AnyChangeMark());
  }
  opttest::OnePageSheet<Advanced> sheet;
  sheet.Show();
  auto* tree = sheet.Item<CCheckTreeCtrl>(Advanced::kTree);
  tree->ForEachItem([tree](QTreeWidgetItem* i) {
    const int option = i->data(0, Qt::UserRole).toInt();
    if (option == 7 || option == 9) tree->Toggle(i);
    return false;
  });
  ASSERT_TRUE(sheet.sheet().Apply());
  // The word started at 0, so full equality proves that only the option's bit and its mark were
  // added.
  EXPECT_EQ(s.m_wProgramSettings, CAppSettings::kProgramAutoExpand | CAppSettings::kRecordChanged);
  EXPECT_EQ(s.m_wSensorConfigSettings, CAppSettings::kMultibitInline | CAppSettings::kSensorConfigChanged);
  // Neither option lives in m_wFlags, so its mark stays clear.
  EXPECT_EQ(s.m_wFlags & CAppSettings::kChanged, 0);
}

}  // namespace
