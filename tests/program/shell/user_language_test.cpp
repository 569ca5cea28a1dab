// The program started with the libraries the build puts beside it, by a user whose
// language the program learns from the locale: a British user gets the UK English library
// at once, a German user (no German library is built) falls back to the first language of
// the table, UK English; nothing fails to load, and the Languages page offers every English
// the two English libraries serve. (The locale is read once a process: one test a process,
// as CTest runs them.)
#include <QComboBox>
#include <QLocale>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "program/binding/app_settings.h"
#include "program/binding/language_table.h"
#include "program/binding/library_api.h"
#include "program/binding/resource_module.h"
#include "program/controls/property_sheet_ex.h"
#include "program/options/language_pages.h"
#include "program/shell/brenic_app.h"
#include "program/shell/main_frame.h"
#include "shell_test_support.h"
#include "tests/program/offscreen_app.h"

namespace {

namespace fs = std::filesystem;

class UserLanguage : public ::testing::Test {
 protected:
  void TearDown() override {
    Stop();
    FreeLibraryApi();
  }
  // Closes the program, which saves its settings.
  void Stop() {
    if (app_ == nullptr) return;
    if (CMainFrame* frame = app_->MainFrame()) frame->close();
    app_->ExitInstance();
    app_.reset();
  }

  // The program, in a folder holding what the build puts beside it, started by a user of
  // `locale` (whose language the program takes to be `language`) who has chosen none. No
  // message is shown.
  void StartAs(const char* locale, uint16_t language) {
    ::setenv("LC_ALL", locale, 1);
    ::setenv("LANG", locale, 1);
    ::unsetenv("LANGUAGE");
    progtest::OffscreenApp();
    ASSERT_EQ(UserDefaultLanguageId(), language) << QLocale::system().name().toStdString();
    shelltest::ResetProgramRegistry();
    ::setenv("HOME", folder_.Path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", folder_.Path().c_str(), 1);
    shelltest::SettingsKey().SetString("FileLocation", folder_.Path() + "/data");
    shelltest::SettingsKey().SetDWord("TipOfDay", 0);  // its window would wait for the user
    for (const fs::directory_entry& e : fs::directory_iterator(VELMORA_PROGRAM_DIR)) {
      const std::string name = e.path().filename().string();
      if (name == "libVMAPI32A.so" || name == "libVelmoraAdmin.so" || name.rfind("libVelmora", 0) == 0) {
        fs::copy_file(e.path(), fs::path(folder_.Path()) / name, fs::copy_options::overwrite_existing);
      }
    }
    app_ = std::make_unique<CBrenicApp>();
    shelltest::AfterTheFirstRun(*app_);
    app_->SetProgramFolder(folder_.Path());
    shelltest::CapturedMessages messages;
    ASSERT_TRUE(app_->InitInstance());
    for (const fw::MessageRequest& m : messages.shown) ADD_FAILURE() << m.text.toStdString();
  }

  // The UK English library for the screen and for printouts, with its help and tips.
  void ExpectUkEnglish() {
    const std::string library = folder_.Path() + "/libVelmora0809.so";
    EXPECT_EQ(app_->Settings()->m_wDisplayLanguage, 0x0809);
    EXPECT_EQ(app_->Settings()->m_wPrintLanguage, 0x0809);
    EXPECT_EQ(app_->DisplayModule()->Path(), library);
    EXPECT_EQ(app_->PrintModule()->Path(), library);
    EXPECT_EQ(fs::path(app_->HelpFile()).filename(), "libVelmora0809.hlp");
    EXPECT_EQ(fs::path(app_->TipFile()).filename(), "libVelmora0809.tod");
    EXPECT_EQ(DisplayText(10012), QStringLiteral("English (UK)"));
  }

  // The names the Languages page offers for the display language.
  std::vector<QString> OfferedLanguages() {
    CMyPropertySheet sheet(9001);
    auto* page = new COptionsLanguagePropPage;
    sheet.AddPage(page);
    sheet.show();
    auto* combo = page->findChild<QComboBox*>(QString::number(COptionsLanguagePropPage::kDisplayCombo));
    std::vector<QString> names;
    for (int i = 0; combo != nullptr && i < combo->count(); ++i) names.push_back(combo->itemText(i));
    return names;
  }

  shelltest::ProgramFolder folder_;
  std::unique_ptr<CBrenicApp> app_;
};

TEST_F(UserLanguage, ABritishUserGetsUkEnglishAndEveryEnglishIsOffered) {
  StartAs("en_GB.UTF-8", 0x0809);
  if (HasFatalFailure()) return;
  ExpectUkEnglish();

  std::vector<QString> expected;
  for (const LanguageRow& row : LanguageTable()) {
    if (row.libraryId == 0x0809 || row.libraryId == 0x0409) expected.push_back(DisplayText(row.nameStringId));
  }
  EXPECT_EQ(OfferedLanguages(), expected);
}

TEST_F(UserLanguage, AGermanUserFallsBackToUkEnglish) {
  StartAs("de_DE.UTF-8", 0x0407);
  if (HasFatalFailure()) return;
  ExpectUkEnglish();
  // The language that loaded is kept for the next start.
  Stop();
  uint32_t kept = 0;
  EXPECT_EQ(shelltest::SettingsKey().QueryDWord("DisplayLanguage", kept), plat::RegStatus::Ok);
  EXPECT_EQ(kept, 0x0809u);
}

}  // namespace
