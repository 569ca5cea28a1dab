// The option sheet as a whole: command 819 opens it, Cancel changes nothing, a "No" to a
// page's question keeps the sheet open, and what the pages apply is saved and reads back
// from the registry the next time the settings load.
#include "program/options/options_sheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "options_test_support.h"
#include "tests/program/document/document_test_support.h"
#include "platform/registry.h"
#include "program/document_ui/save_as_prompt.h"
#include "program/graph/graph_data.h"
#include "program/options/colour_well.h"
#include "program/options/colours_page.h"
#include "program/options/comms_pages.h"
#include "program/options/date_time_pages.h"
#include "program/options/general_pages.h"
#include "program/options/language_pages.h"
#include "program/options/save_file_dialog.h"
#include "program/reports/report_data.h"
#include "program/shell/brenic_app.h"
#include "program/controls/check_states.h"
#include "program/controls/command_ids.h"
#include "program/controls/list_ctrl.h"
#include "program/shell/main_frame.h"
#include "program/controls/tree_ctrl.h"
#include "program/wizards/download_wizard.h"

namespace {

namespace fs = std::filesystem;

// Drives the real modal option sheet from inside its own event loop and checks what it leaves in
// the settings object and in the test's registry. Each run queues an action on a zero timer, then
// opens the sheet, which blocks until that action clicks OK or Cancel. The action finds pages by
// type and controls by numeric id, and the checks follow once the sheet has closed. The settings
// under test are the fixture's own, which take the program's place while a test lives.
struct OptionSheetTest : ::testing::Test {
  OptionSheetTest() {
    // The members below are built before this body runs, so the settings are already loaded here.
    // The calls that follow drop data held outside the fixture, which would otherwise carry over
    // from one test to the next.
    opttest::App();
    ForgetSettingsReportData();
    ReloadDefaultGraphData2D();
    ForgetDownloadSettings();
    // Clears the changed bit left from loading. With the bit already set, a Cancel that wrongly
    // marked the settings as changed would go unnoticed when the flags are compared before and
    // after.
    settings->m_wFlags = static_cast<uint16_t>(settings->m_wFlags & ~CAppSettings::kChanged);
  }
  ~OptionSheetTest() override { ForgetDownloadSettings(); }

  template <typename Page>
  static Page* PageOf(CMyPropertySheet& sheet) {
    // The first page whose dynamic type fits is taken, so asking for a base class finds the
    // earliest page derived from it. The result is null when the sheet has none.
    for (int i = 0; i < sheet.GetPageCount(); ++i) {
      if (auto* page = dynamic_cast<Page*>(sheet.GetPage(i))) return page;
    }
    return nullptr;
  }
  template <typename Page>
  static Page* Show(CMyPropertySheet& sheet) {
    Page* page = PageOf<Page>(sheet);
    // A page's controls are made when it is first shown, so a page has to be activated here before
    // Item can find anything on it. The sheet must contain a page of this type.
    sheet.SetActivePage(sheet.GetPageIndex(page));
    return page;
  }
  template <typename W>
  static W* Item(QWidget* page, int id) {
    // Controls carry their id as object name in decimal, so id 1001 is looked up as "1001". The
    // result is null if the id is absent or the control is not a W.
    return page->findChild<W*>(QString::number(id));
  }
  // Runs the option sheet; `act` works on it once it is open.
  static int Run(std::function<void(CMyPropertySheet&)> act) {
    // Queued before the sheet opens because the next call does not return while the sheet is up;
    // the sheet's own event loop fires the timer. The action must close the sheet, or the run
    // never ends.
    QTimer::singleShot(0, [act] {
      auto* sheet = qobject_cast<CMyPropertySheet*>(QApplication::activeModalWidget());
      ASSERT_NE(sheet, nullptr);
      act(*sheet);
    });
    return RunOptionsSheet(nullptr);
  }

  doctest::EnglishTexts texts;
  opttest::SettingsZonesInUse zones;
  opttest::Settings settings;
};

TEST_F(OptionSheetTest, CommandOptionsOpensTheSheetOfAllPages) {
  // (Without a sheet the command stays greyed: the application's command tests.)
  InstallOptions();
  EXPECT_NE(dynamic_cast<CSaveFileDialogPrompt*>(&GetSaveAsPrompt()), nullptr);
  CBrenicApp app;
  fw::CCmdUI after(cmd::kOptions);
  ASSERT_TRUE(app.OnUpdateCmdMsg(after));
  EXPECT_TRUE(after.IsEnabled());
  QStringList captions;
  // Capturing the list by reference works because the command returns only after this action has
  // cancelled the sheet.
  QTimer::singleShot(0, [&captions] {
    auto* sheet = qobject_cast<CMyPropertySheet*>(QApplication::activeModalWidget());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Options"));
    for (int i = 0; i < sheet->GetPageCount(); ++i) captions << sheet->GetPage(i)->Caption();
    sheet->Button(fw::CPropertySheet::kIdCancel)->click();
  });
  EXPECT_TRUE(app.OnCmdMsg(cmd::kOptions));
  EXPECT_EQ(captions, (QStringList{"General", "File", "Date", "Time", "Time Zone", "2D Graphs", "Legend", "Products",
                                   "Communications", "Languages", "Colours", "Advanced"}));
  // Both hooks are static to the program, so they are taken out again for the tests that follow.
  CBrenicApp::SetOptionsSheet(nullptr);
  SetSaveAsPrompt(nullptr);
}

TEST_F(OptionSheetTest, CancelChangesNothing) {
  const uint16_t flags = settings->m_wFlags;
  const std::vector<uint32_t> products = settings->m_products;
  const int result = Run([](CMyPropertySheet& sheet) {
    Item<QCheckBox>(Show<COptionsGeneralPropPage>(sheet), COptionsGeneralPropPage::kTipBox)->click();
    auto* list = Item<CCheckListCtrl>(Show<COptionsProductsPropPage>(sheet), COptionsProductsPropPage::kList);
    list->Toggle(0);
    sheet.Button(fw::CPropertySheet::kIdCancel)->click();
  });
  EXPECT_EQ(result, QDialog::Rejected);
  EXPECT_EQ(settings->m_wFlags, flags);
  EXPECT_EQ(settings->m_products, products);
  // The test's registry starts empty, so even one stored name would mean that Cancel had saved
  // something.
  EXPECT_TRUE(opttest::StoredNames("Settings").empty());
}

TEST_F(OptionSheetTest, ANoToTheFolderQuestionKeepsTheSheetOpen) {
  const fs::path missing = fs::path(std::getenv("TMPDIR")) / "not" / "there";
  const std::string before = settings->m_fileLocation;
  // The first box is answered No; later ones get the fallback, OK. The two boxes counted below are
  // therefore one No and one OK.
  opttest::Messages messages({fw::kIdNo});
  bool openAfterOk = false;
  const int result = Run([&](CMyPropertySheet& sheet) {
    auto* page = Show<COptionsFilePropPage>(sheet);
    Item<QLineEdit>(page, COptionsFilePropPage::kFolderEdit)->setText(QString::fromStdString(missing.string()));
    sheet.Button(fw::CPropertySheet::kIdOk)->click();
    // Recorded while the sheet is still running, since after the Cancel below it is closed
    // whatever OK did.
    openAfterOk = sheet.isVisible() && sheet.GetActivePage() == page;
    sheet.Button(fw::CPropertySheet::kIdCancel)->click();
  });
  EXPECT_TRUE(openAfterOk);
  EXPECT_EQ(result, QDialog::Rejected);
  EXPECT_EQ(messages.shown.size(), 2u);
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_EQ(settings->m_fileLocation, before);
}

TEST_F(OptionSheetTest, WhatThePagesApplyReadsBackFromTheRegistry) {
  const fs::path folder = fs::path(std::getenv("TMPDIR")) / "trips";
  fs::create_directories(folder);
  const int result = Run([&folder](CMyPropertySheet& sheet) {
    auto* general = Show<COptionsGeneralPropPage>(sheet);
    auto* scale = Item<QComboBox>(general, COptionsGeneralPropPage::kScaleCombo);
    scale->setCurrentIndex(1);
    // Qt emits activated only for a user's choice, not for setCurrentIndex, so the test sends the
    // signal itself.
    emit scale->activated(1);
    Item<QCheckBox>(general, COptionsGeneralPropPage::kTipBox)->click();

    auto* file = Show<COptionsFilePropPage>(sheet);
    Item<QLineEdit>(file, COptionsFilePropPage::kCountEdit)->setText("4");
    Item<QLineEdit>(file, COptionsFilePropPage::kFolderEdit)->setText(QString::fromStdString(folder.string()));

    auto* date = Show<COptionsDatePropPage>(sheet);
    Item<QLineEdit>(date, COptionsDatePropPage::kPatternEdit)->setText("yyyy-MM-dd");
    Item<QRadioButton>(date, COptionsDatePropPage::kCustomRadio)->click();
    auto* time = Show<COptionsTimePropPage>(sheet);
    Item<QLineEdit>(time, COptionsTimePropPage::kPatternEdit)->setText("HH:mm");
    Item<QRadioButton>(time, COptionsTimePropPage::kCustomRadio)->click();

    auto* zone = Show<COptionsTimeZonePropPage>(sheet);
    Item<CCheckListCtrl>(zone, COptionsTimeZonePropPage::kZoneList)->Toggle(3);
    auto* daylight = Item<QCheckBox>(zone, COptionsTimeZonePropPage::kDaylightBox);
    // A click inverts the box, so it is clicked only when clear; the box ends up checked from
    // either state.
    if (!daylight->isChecked()) daylight->click();

    auto* products = Show<COptionsProductsPropPage>(sheet);
    Item<CCheckListCtrl>(products, COptionsProductsPropPage::kList)->Toggle(1);  // type 2 off
    auto* comms = Show<COptionsCommsPropPage>(sheet);
    Item<CCheckListCtrl>(comms, COptionsCommsPropPage::kList)->Toggle(2);  // COM4 preferred

    auto* colours = Show<COptionsColoursPropPage>(sheet);
    colours->Tree()->setCurrentItem(colours->Tree()->topLevelItem(0)->child(0));
    colours->ForegroundWell()->SetColour(0x00123456, true);

    auto* advanced = Show<COptionsAdvancedPropPage>(sheet);
    auto* tree = Item<CCheckTreeCtrl>(advanced, COptionsAdvancedPropPage::kTree);
    tree->Toggle(tree->topLevelItem(0));  // program reminder off
    // No page is applied before this point, so this one OK has to save the changes of every page
    // visited above.
    sheet.Button(fw::CPropertySheet::kIdOk)->click();
  });
  ASSERT_EQ(result, QDialog::Accepted);

  // The values as the registry holds them.
  plat::RegistryKey raw;
  ASSERT_EQ(plat::RegistryKey::Open(plat::RegHive::CurrentUser, "Software\\Ombrelo\\Velmora\\Settings", raw),
            plat::RegStatus::Ok);
  auto dword = [&raw](const char* name) {
    // The start value is one that no check expects. Starting from 0 would let a missing TipOfDay
    // or DateFormat pass as a stored 0.
    uint32_t value = 0xDEADBEEF;
    raw.QueryDWord(name, value);
    return value;
  };
  auto text = [&raw](const char* name) {
    std::string value = "(missing)";
    raw.QueryString(name, value);
    return value;
  };
  EXPECT_EQ(dword("TemperatureScale"), 2u);
  EXPECT_EQ(dword("TipOfDay"), 0u);
  EXPECT_EQ(dword("RecentFileCount"), 4u);
  EXPECT_EQ(text("FileLocation"), folder.string());
  // A custom pattern is stored as text beside a format number, and that number differs: 0 for the
  // date, 0x80000000 for the time.
  EXPECT_EQ(dword("DateFormat"), 0u);
  EXPECT_EQ(text("CustomDateFormat"), "yyyy-MM-dd");
  EXPECT_EQ(dword("TimeFormat"), 0x80000000u);
  EXPECT_EQ(text("CustomTimeFormat"), "HH:mm");
  // The registry holds an unsigned number, so -60 is stored as 0xFFFFFFC4 and must be cast back.
  // Zones east of Greenwich have a negative bias, in minutes.
  EXPECT_EQ(static_cast<int32_t>(dword("TimeZone.Bias")), -60);
  EXPECT_EQ(text("TimeZone.Name"), "(GMT+1:00) Amsterdam, Berlin, Bern, Rome, Stockholm, Vienna");
  EXPECT_EQ(text("UseDaylightTime"), "yes");
  // The low word is the product type and 0x10000 marks it enabled: 0x1000A is type 10 switched on,
  // a plain 2 is type 2 switched off. The names count from 1, so list row 1 is Product2.
  EXPECT_EQ(dword("Comm.Product2"), 2u);         // Brenic Dravik, disabled
  EXPECT_EQ(dword("Comm.Product1"), 0x1000Au);   // Velmora Orbis, enabled
  EXPECT_EQ(dword("Comm.Port"), 3u);
  EXPECT_EQ(dword("Comm.Port2"), 0x0103u);       // COM3, no longer preferred
  // The low byte is the port number and 0x10000 marks the preferred port. Choosing row 2 of ports
  // 1, 3 and 4 gives COM4 the mark and takes it from COM3.
  EXPECT_EQ(dword("Comm.Port3"), 0x10104u);      // COM4, preferred
  plat::RegistryKey program;
  ASSERT_EQ(plat::RegistryKey::Open(plat::RegHive::CurrentUser, "Software\\Ombrelo\\Velmora\\Program", program),
            plat::RegStatus::Ok);
  std::string prompt;
  program.QueryString("Prompt", prompt);
  EXPECT_EQ(prompt, "no");
  plat::RegistryKey report;
  ASSERT_EQ(plat::RegistryKey::Open(plat::RegHive::CurrentUser, "Software\\Ombrelo\\Velmora\\Report", report),
            plat::RegStatus::Ok);
  uint32_t colour = 0;
  report.QueryDWord("Color.AboveSpecification.TextColor", colour);
  EXPECT_EQ(colour, 0x00123456u);

  // The next start reads them back.
  CAppSettings again;
  // A second settings object stands for the next start. It gets the same ports and zones as the
  // fixture before Load, so that the stored choices meet the same lists.
  again.m_probePorts = [] { return std::vector<uint16_t>{1, 3, 4}; };
  again.m_timeZoneSource = opttest::SampleZoneSource();
  again.Load();
  EXPECT_EQ(again.m_wTempScale, 2);
  EXPECT_EQ(again.m_wFlags & CAppSettings::kTipOfDay, 0);
  EXPECT_NE(again.m_wFlags & CAppSettings::kUseDaylightTime, 0);
  EXPECT_EQ(again.m_wRecentFileCount, 4);
  EXPECT_EQ(again.m_fileLocation, folder.string());
  EXPECT_EQ(again.m_nTimeZoneIndex, 3);
  // Type 2 was switched off, so it drops out of the order while the other types remain.
  EXPECT_EQ(again.m_identifyOrder, (std::vector<uint32_t>{10, 5, 1, 11, 3, 14, 15}));
  ASSERT_EQ(again.m_ports.size(), 3u);
  EXPECT_TRUE(CAppSettings::IsPreferredPort(again.m_ports[2]));
  EXPECT_EQ(again.m_wProgramSettings & CAppSettings::kRecordPrompt, 0);
  // Drops the report data in memory, so that the colour checked next has to come from the registry
  // and not from what the sheet applied.
  ForgetSettingsReportData();
  EXPECT_EQ(GetSettingsReportData().items[CReportData::kAboveSpec].text, 0x00123456u);
}

}  // namespace
