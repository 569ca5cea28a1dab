/*
 * Checks how the program chooses its language libraries at start-up and what it does when one is
 * missing or of another version. Most tests put settings in the registry and fake libraries in a
 * temporary folder, run InitInstance, and then look at the languages left in the settings and the
 * messages shown. The folders hold no communications library, so each of these starts fails, but
 * only after the languages, help and tips have been settled. The registry is reset before each
 * test because the settings steer the choice.
 */
#include <gtest/gtest.h>

#include "program/binding/app_settings.h"
#include "program/shell/brenic_app.h"
#include "program/binding/language_table.h"
#include "program/binding/library_api.h"
#include "program/binding/resource_module.h"
#include "shell_test_support.h"

namespace {

class LanguageLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override { shelltest::ResetProgramRegistry(); }
  void TearDown() override {
    // The bound library and the program's lookup are process-wide, so both are cleared for the
    // next test.
    FreeLibraryApi();
    CResourceModule::SetProgramLookup(nullptr);
  }
};

// Several languages share one library: 0x0C09 leads to 0809 and 0x1009 to 0409. A language without
// a row, such as 0x0411, gives its own four hex digits to the file name. No library needs to exist
// here, as only the path is made.
TEST_F(LanguageLibraryTest, TableRowsMapToTheirLibraries) {
  EXPECT_EQ(LanguageTable().size(), 48u);
  CBrenicApp app;
  app.SetProgramFolder("/opt/velmora");
  struct Case {
    uint16_t language;
    const char* file;
  } cases[] = {
      {0x0C09, "/opt/velmora/libVelmora0809.so"},  // English (Australian)
      {0x0409, "/opt/velmora/libVelmora0409.so"},
      {0x1009, "/opt/velmora/libVelmora0409.so"},  // English (Canadian)
      {0x100C, "/opt/velmora/libVelmora000C.so"},  // French (Swiss)
      {0x0C07, "/opt/velmora/libVelmora0007.so"},
      {0x0810, "/opt/velmora/libVelmora0410.so"},
      {0x500A, "/opt/velmora/libVelmora040A.so"},
      {0x0411, "/opt/velmora/libVelmora0411.so"},  // not in the table: used as it is
  };
  for (const Case& c : cases) EXPECT_EQ(app.GetLanguageLibraryPath(c.language), c.file);
  // The repeated row: the first one answers.
  EXPECT_EQ(FindLanguageRow(0x440A), &LanguageTable()[43]);
}

// Starts the program in a folder without a communications library: start-up stops there,
// after the language libraries were chosen.
struct StartResult {
  bool started;
  uint16_t display;
  uint16_t print;
  std::vector<fw::MessageRequest> messages;
};

// Runs one start and takes its results before ExitInstance. The messages are copied into the
// result because the object that captures them ends with this function.
StartResult StartIn(const shelltest::ProgramFolder& folder) {
  CBrenicApp app;
  shelltest::AfterTheFirstRun(app);
  app.SetProgramFolder(folder.Path());
  shelltest::CapturedMessages messages;
  bool started = app.InitInstance();
  StartResult r{started, app.Settings()->m_wDisplayLanguage, app.Settings()->m_wPrintLanguage,
                messages.shown};
  app.ExitInstance();
  return r;
}

// The chosen language's own library, 000C, is there but refused for its version, so the search
// goes through the table from its first row. It ends at 0409 and does not reach 0007, although
// that library is also present.
TEST_F(LanguageLibraryTest, DisplayLanguageWithoutALibraryFallsBackAlongTheTable) {
  shelltest::SettingsKey().SetDWord("DisplayLanguage", 0x100C);  // French (Swiss)
  shelltest::ProgramFolder folder;
  folder.AddLanguage("000C");  // built for another program version
  folder.AddLanguage("0409");
  folder.AddLanguage("0007");
  StartResult r = StartIn(folder);
  EXPECT_FALSE(r.started);
  // Row 1 (0x0809) has no library; row 2 (0x0409) has.
  EXPECT_EQ(r.display, 0x0409);
  EXPECT_EQ(r.print, 0x0409);  // followed the display language: 000C is refused
  // The only message is the missing communications library, in the fallback's words,
  // naming the file that was looked for.
  ASSERT_EQ(r.messages.size(), 1u);
  EXPECT_EQ(r.messages[0].text.toStdString(), "Unable to locate library (" + folder.Path() + "/libVMAPI32A.so)");
  // The fake library makes this title from its own language id, which proves that the 0409 library
  // is the one supplying the texts.
  EXPECT_EQ(r.messages[0].title, "Velmora 0409");
}

// The print language falls back to the display language and not along the table: 0x0410 has no
// library here and becomes 0x0407, which libVelmora0007.so serves.
TEST_F(LanguageLibraryTest, PrintLanguageWithoutALibraryBecomesTheDisplayLanguage) {
  plat::RegistryKey raw = shelltest::SettingsKey();
  raw.SetDWord("DisplayLanguage", 0x0407);
  raw.SetDWord("PrintLanguage", 0x0410);
  shelltest::ProgramFolder folder;
  folder.AddLanguage("0007");
  StartResult r = StartIn(folder);
  EXPECT_EQ(r.display, 0x0407);
  EXPECT_EQ(r.print, 0x0407);

  raw.SetDWord("PrintLanguage", 0x0409);
  // With its library in the folder, print language 0x0409 stands although the display language was
  // set to 0x0407.
  folder.AddLanguage("0409");
  r = StartIn(folder);
  EXPECT_EQ(r.print, 0x0409);
}

// Stands in for the program's own string table, the one source of texts left when no language
// library can be loaded.
const char* ProgramTexts(uint32_t id) {
  return id == 105 ? "Invalid library %s. %s requires version %s of this library." : nullptr;
}

TEST_F(LanguageLibraryTest, WithoutAnyLibraryTheLoaderExplainsAndTheProgramEnds) {
  CResourceModule::SetProgramLookup(&ProgramTexts);
  shelltest::SettingsKey().SetDWord("DisplayLanguage", 0x080C);  // French (Belgian)
  shelltest::ProgramFolder folder;
  folder.AddLanguage("000C");  // another program version
  StartResult r = StartIn(folder);
  EXPECT_FALSE(r.started);
  // No row of the table has a usable library, so the setting keeps the language it had.
  EXPECT_EQ(r.display, 0x080C);
  ASSERT_EQ(r.messages.size(), 1u);
  EXPECT_EQ(r.messages[0].icon, fw::MsgIcon::Stop);
  EXPECT_EQ(r.messages[0].text,
            "Invalid library " + QString::fromStdString(folder.Path()) +
                "/libVelmora000C.so. velmora requires version 2.5." +
                QString::number(VELMORA_VERSION_BUILD) + " of this library.");
}

// The limits are 30000 bytes for help and 8 for tips, each tested at the limit and one byte below.
// The third row has no help file at all and shows that the tips do not depend on it.
TEST_F(LanguageLibraryTest, HelpAndTipsFilesCountOnlyFromTheirMinimumSize) {
  struct Case {
    size_t help, tips;
    bool helpUsed, tipsUsed;
  } cases[] = {{29999, 7, false, false}, {30000, 8, true, true}, {0, 100, false, true}};
  for (const Case& c : cases) {
    // A new folder for each row, so that no help file from the row before is found.
    shelltest::ProgramFolder folder;
    folder.AddLanguage("0409");
    if (c.help) folder.AddFile("libVelmora0409.hlp", c.help);
    folder.AddFile("libVelmora0409.tod", c.tips);
    shelltest::SettingsKey().SetDWord("DisplayLanguage", 0x0409);
    CBrenicApp app;
    shelltest::AfterTheFirstRun(app);
    app.SetProgramFolder(folder.Path());
    shelltest::CapturedMessages messages;
    // The result is not checked: the start fails for want of the communications library, but the
    // two paths are already set by then.
    app.InitInstance();
    EXPECT_EQ(!app.HelpFile().empty(), c.helpUsed) << c.help;
    EXPECT_EQ(!app.TipFile().empty(), c.tipsUsed) << c.tips;
    app.ExitInstance();
  }
}

}  // namespace
