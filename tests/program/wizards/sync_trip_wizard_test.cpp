// The trip synchronisation wizard: its pages and tabs by the remembered choices, Finish
// adding the joining logger with the chosen offset (Cancel adding nothing), the custom
// page's reading time and offset with its preview of the offset, and the choices kept
// under "SyncTrip", a trip moved earlier included.
#include <QApplication>
#include <QCoreApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "program/binding/registry_key.h"
#include "program/controls/date_time_ctrl.h"
#include "program/controls/mask_edit.h"
#include "program/controls/month_cal_ctrl.h"
#include "program/document/brenic_doc.h"
#include "program/document/logger.h"
#include "program/document/logger_selection.h"
#include "program/document_ui/document_dialogs.h"
#include "program/document_ui/reading_time_link.h"
#include "program/wizards/sync_trip_pages.h"
#include "program/wizards/sync_trip_wizard.h"
#include "tests/program/document/document_test_support.h"
#include "tests/program/document/logger_edit.h"

namespace {

const CSysTime kShownFirst(2024, 3, 5, 8, 0, 0);
const CSysTime kJoiningFirst(2024, 4, 20, 14, 30, 0);

class SyncTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    doctest::App();
    plat::RegistryKey::DeleteKey(plat::RegHive::CurrentUser, "Software\\Ombrelo");
    ForgetSyncTripSettings();
    settings_->m_wSyncTripSettings = CAppSettings::kRecordPrompt;
    shown_ = doctest::TripLogger(kShownFirst, 900, 20);
    joining_ = doctest::TripLogger(kJoiningFirst, 60, 100);
    SELECTION_ENTRY entry;
    entry.logger = shown_;
    entry.channelMask = -1;
    selection_.AddEntry(entry);
  }
  void TearDown() override {
    selection_.ReleaseAll();
    for (CLogger* logger : {shown_, joining_}) {
      if (logger->Release() != 0) logger->CloseWhenUnused();
    }
  }
  // The remembered choices as a previous run left them in the registry.
  static void Remember(bool prompt, int type, int32_t align) {
    SYNCTRIP_SETTINGS record;
    record.flags = static_cast<uint16_t>((prompt ? SYNCTRIP_SETTINGS::kPrompt : 0) | SYNCTRIP_SETTINGS::kChanged);
    record.SetType(type);
    record.align = align;
    SaveSyncTripSettings(record);
    ForgetSyncTripSettings();
  }
  std::unique_ptr<CSyncTripWiz> Open(bool prompt = true) {
    if (prompt)
      settings_->m_wSyncTripSettings |= CAppSettings::kRecordPrompt;
    else
      settings_->m_wSyncTripSettings &= static_cast<uint16_t>(~CAppSettings::kRecordPrompt);
    auto wizard = std::make_unique<CSyncTripWiz>(joining_, &selection_);
    wizard->show();
    return wizard;
  }
  static void Press(CSyncTripWiz& wizard, int id) {
    wizard.Button(id)->click();
    QCoreApplication::processEvents();
  }
  static void Choose(CSyncTripWiz& wizard, int radio) {
    qobject_cast<QRadioButton*>(wizard.CurrentPage()->GetDlgItem(radio))->click();
    QCoreApplication::processEvents();  // the wizard's tabs follow after the click
  }
  static std::vector<int16_t> TabPages(const CSyncTripWiz& wizard) {
    std::vector<int16_t> pages;
    for (int i = 0; i < wizard.TabCount(); ++i) pages.push_back(wizard.GetTabPageIndex(i));
    return pages;
  }
  static CSyncTrip_Custom* Custom(CSyncTripWiz& wizard) { return qobject_cast<CSyncTrip_Custom*>(wizard.CurrentPage()); }
  static void TypeInto(QWidget* edit, const char* text) {
    auto* line = qobject_cast<QLineEdit*>(edit);
    line->selectAll();
    QTest::keyClick(line, Qt::Key_Backspace);
    QTest::keyClicks(line, QString::fromLatin1(text));
  }
  const SELECTION_ENTRY* Joined() { return selection_.Find(joining_); }

  doctest::EnglishTexts texts_;
  doctest::TestSettings settings_;
  CLoggerSelection selection_;
  CLogger* shown_ = nullptr;
  CLogger* joining_ = nullptr;
};

TEST_F(SyncTrip, TheOffsetKeepsItsSignThroughTheRegistry) {
  // A trip moved earlier has a negative offset, kept in the DWORD by its bits.
  struct Case {
    int32_t align;
    uint32_t stored;
  } cases[] = {
      {0, 0u}, {90, 90u}, {-3600, 0xFFFFF1F0u}, {INT32_MIN, 0x80000000u}, {INT32_MAX, 0x7FFFFFFFu},
  };
  for (const Case& c : cases) {
    Remember(false, SYNCTRIP_SETTINGS::kCustom, c.align);
    CRegistryKey key("SyncTrip", CRegistryKey::kReadAccess);
    EXPECT_EQ(key.ReadDword("Align", 1), c.stored) << c.align;
    EXPECT_EQ(RememberedSyncTripSettings().align, c.align);
    EXPECT_EQ(RememberedSyncTripSettings().Type(), SYNCTRIP_SETTINGS::kCustom);
  }
  // The custom page shows the remembered offset from the trip's first reading.
  Remember(false, SYNCTRIP_SETTINGS::kCustom, -3600);
  auto wizard = Open(false);
  Press(*wizard, CTaskWizard::kIdNext);
  ASSERT_NE(Custom(*wizard), nullptr);
  EXPECT_EQ(Custom(*wizard)->Link()->Offset(), -3600);
  Press(*wizard, CTaskWizard::kIdNext);
  ASSERT_NE(Joined(), nullptr);
  // Offsets are kept relative to the smallest: the trip already shown moves instead.
  EXPECT_EQ(Joined()->offset, 0);
  EXPECT_EQ(selection_.Find(shown_)->offset, 3600);
}

TEST_F(SyncTrip, ThePagesAndTabsFollowTheChoices) {
  // With the prompt: Ready, then Synchronise; the custom page only for an own offset.
  auto wizard = Open(true);
  EXPECT_EQ(wizard->CurrentIndex(), 0);
  EXPECT_EQ(TabPages(*wizard), (std::vector<int16_t>{0, 1}));
  EXPECT_EQ(wizard->windowTitle(), "Multiple Trip Synchronisation");
  // "Do not remind me" takes the Ready tab away at once.
  qobject_cast<QCheckBox*>(wizard->CurrentPage()->GetDlgItem(CSyncTrip_Prompt::kIdDontRemind))->setChecked(true);
  Press(*wizard, CTaskWizard::kIdNext);
  EXPECT_EQ(wizard->CurrentIndex(), 1);
  EXPECT_EQ(TabPages(*wizard), (std::vector<int16_t>{1}));
  Choose(*wizard, CSyncTrip_Type::kIdCustom);
  EXPECT_EQ(TabPages(*wizard), (std::vector<int16_t>{1, 2}));
  EXPECT_EQ(wizard->Button(CTaskWizard::kIdNext)->text(), "&Next >");
  Choose(*wizard, CSyncTrip_Type::kIdActualTime);
  EXPECT_EQ(TabPages(*wizard), (std::vector<int16_t>{1}));
  EXPECT_EQ(wizard->Button(CTaskWizard::kIdNext)->text(), "&Finish");
  // Cancel adds nothing, but what the user chose is remembered.
  Press(*wizard, CTaskWizard::kIdCancel);
  EXPECT_EQ(wizard->result(), QDialog::Rejected);
  wizard.reset();
  EXPECT_EQ(Joined(), nullptr);
  EXPECT_EQ(settings_->m_wSyncTripSettings & CAppSettings::kRecordPrompt, 0);
  CRegistryKey key("SyncTrip", CRegistryKey::kReadAccess);
  char prompt[8] = {};
  key.ReadString("Prompt", prompt, sizeof prompt, "");
  EXPECT_STREQ(prompt, "no");

  // The next run opens on the type page, as chosen.
  auto again = Open(false);
  EXPECT_EQ(again->CurrentIndex(), 1);
  EXPECT_TRUE(qobject_cast<QRadioButton*>(again->CurrentPage()->GetDlgItem(CSyncTrip_Type::kIdActualTime))->isChecked());
}

TEST_F(SyncTrip, FinishOnTheTypePageAddsTheTripByTimeOrLinedUp) {
  // Lined up, the trip moves back to the shown one's start (keeping what its interval
  // allows of its time of day); offsets are then kept relative to the smallest.
  int32_t lined = 0;
  selection_.AlignStartTimes(lined, joining_);
  ASSERT_LT(lined, 0);
  struct Case {
    const char* name;
    int radio;
    int32_t shownOffset;
  } cases[] = {
      {"actual times", CSyncTrip_Type::kIdActualTime, 0},
      {"start times lined up", CSyncTrip_Type::kIdElapsed, -lined},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto wizard = Open(false);
    Choose(*wizard, c.radio);
    Press(*wizard, CTaskWizard::kIdNext);
    EXPECT_EQ(wizard->result(), QDialog::Accepted);
    ASSERT_NE(Joined(), nullptr);
    EXPECT_EQ(Joined()->channelMask, 0);  // the caller shows its sensors
    EXPECT_EQ(Joined()->offset, 0);
    EXPECT_EQ(selection_.Find(shown_)->offset, c.shownOffset);
    selection_.Remove(selection_.Find(joining_));
  }
}

TEST_F(SyncTrip, TheCustomPagePutsAReadingAtADateAndTimeAndAddsTheOffset) {
  auto wizard = Open(false);
  Choose(*wizard, CSyncTrip_Type::kIdCustom);
  Press(*wizard, CTaskWizard::kIdNext);
  CSyncTrip_Custom* page = Custom(*wizard);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(wizard->Button(CTaskWizard::kIdNext)->text(), "&Finish");
  // The trips already shown are listed.
  auto* list = qobject_cast<QTreeWidget*>(page->GetDlgItem(CSyncTrip_Custom::kIdList));
  ASSERT_EQ(list->topLevelItemCount(), 1);
  EXPECT_EQ(list->topLevelItem(0)->text(2), "2024-03-05  08:00:00");
  EXPECT_EQ(list->topLevelItem(0)->text(3), "15 Minutes");

  // Reading 1.5 of a trip a reading a minute lies 90 s after its first.
  TypeInto(page->GetDlgItem(CSyncTrip_Custom::kIdReading), "1.5");
  EXPECT_EQ(page->Link()->Offset(), 90);
  // "Suggest" lines the start up with the shown trip's and clears the offset.
  TypeInto(page->GetDlgItem(CSyncTrip_Custom::kIdDays), "3");
  page->OnSuggest();
  int32_t suggested = 0;
  selection_.AlignStartTimes(suggested, joining_);
  EXPECT_EQ(page->Link()->Offset(), suggested);
  int64_t further = -1;
  ASSERT_TRUE(page->OffsetSeconds(further));
  EXPECT_EQ(further, 0);

  // The stored offset is the reading's move plus days and time of day.
  TypeInto(page->GetDlgItem(CSyncTrip_Custom::kIdReading), "1.5");
  TypeInto(page->GetDlgItem(CSyncTrip_Custom::kIdDays), "-2");
  Press(*wizard, CTaskWizard::kIdNext);
  EXPECT_EQ(wizard->result(), QDialog::Accepted);
  wizard.reset();
  // The shown trip, now the later one, is the reference.
  ASSERT_NE(Joined(), nullptr);
  EXPECT_EQ(Joined()->offset, 0);
  EXPECT_EQ(selection_.Find(shown_)->offset, 2 * 86400 - 90);
  EXPECT_EQ(RememberedSyncTripSettings().align, 90 - 2 * 86400);
  CRegistryKey key("SyncTrip", CRegistryKey::kReadAccess);
  EXPECT_EQ(static_cast<int32_t>(key.ReadDword("Align", 0)), 90 - 2 * 86400);
  EXPECT_EQ(key.ReadDword("Type", 9), 1u);
  char widths[64] = {};
  key.ReadString("Custom.ColWidth", widths, sizeof widths, "");
  EXPECT_STRNE(widths, "");
}

TEST_F(SyncTrip, AnOffsetBeyondThirtyTwoBitsKeepsTheUserOnTheCustomPage) {
  auto wizard = Open(false);
  Choose(*wizard, CSyncTrip_Type::kIdCustom);
  Press(*wizard, CTaskWizard::kIdNext);
  CSyncTrip_Custom* page = Custom(*wizard);
  ASSERT_NE(page, nullptr);
  doctest::CapturedMessages messages;
  // Reading 30,000,000 is almost 57 years on; 32,767 days more is too far.
  TypeInto(page->GetDlgItem(CSyncTrip_Custom::kIdReading), "30000000");
  TypeInto(page->GetDlgItem(CSyncTrip_Custom::kIdDays), "32767");
  Press(*wizard, CTaskWizard::kIdNext);
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_TRUE(messages.shown[0].text.startsWith("A trip can be moved by at most 68 years"));
  EXPECT_EQ(wizard->CurrentIndex(), 2);
  EXPECT_EQ(Joined(), nullptr);
  // Back within reach, it goes.
  TypeInto(page->GetDlgItem(CSyncTrip_Custom::kIdDays), "-32768");
  Press(*wizard, CTaskWizard::kIdNext);
  EXPECT_EQ(wizard->result(), QDialog::Accepted);
  EXPECT_NE(Joined(), nullptr);
}

TEST_F(SyncTrip, ATripWithoutReadingsIsPlacedByItsTimeAlone) {
  doctest::EditReadings(*joining_, [](READINGS_INFO& readings) {
    readings.readingCount = 0;
    readings.interval = 0;
  });
  auto wizard = Open(false);
  Choose(*wizard, CSyncTrip_Type::kIdCustom);
  Press(*wizard, CTaskWizard::kIdNext);
  CSyncTrip_Custom* page = Custom(*wizard);
  ASSERT_NE(page, nullptr);
  EXPECT_FALSE(page->GetDlgItem(CSyncTrip_Custom::kIdReading)->isEnabled());
  EXPECT_TRUE(page->GetDlgItem(CSyncTrip_Custom::kIdReadingTime)->isEnabled());
  Press(*wizard, CTaskWizard::kIdNext);
  EXPECT_EQ(wizard->result(), QDialog::Accepted);
}

// The custom page reached as a user reaches it: a document showing two trips, a third
// linked to it (as a tick in the Links pane links it). Typing days or a time of day moves
// every row's first reading by the offset at once; Suggest, which clears the offset,
// shows the first readings unmoved again.
TEST_F(SyncTrip, TheCustomPagePreviewsTheOffsetInEveryRow) {
  CLogger* later = doctest::TripLogger(CSysTime(2024, 3, 9, 17, 45, 0), 300, 10);
  InstallDocumentDialogs();
  InstallSyncTripWizard();
  settings_->m_wSyncTripSettings &= static_cast<uint16_t>(~CAppSettings::kRecordPrompt);
  struct Step {
    const char* days;  // typed into the days, or null
    const char* time;  // typed into the time of day, or null
    const char* rows;  // the First Reading column then, row by row
  } steps[] = {
      {"2", nullptr, "2024-03-07  08:00:00 | 2024-03-11  17:45:00"},
      {nullptr, "0630", "2024-03-07  14:30:00 | 2024-03-12  00:15:00"},
      {"-1", nullptr, "2024-03-04  14:30:00 | 2024-03-09  00:15:00"},
      {"", nullptr, "2024-03-05  08:00:00 | 2024-03-09  17:45:00"},
  };
  bool walked = false;
  {
    CBrenicDoc document;
    for (CLogger* logger : {shown_, later}) {
      SELECTION_ENTRY entry;
      entry.logger = logger;
      entry.channelMask = -1;
      document.SelectLogger(entry, false);
    }
    QTimer user;
    user.setInterval(5);
    QObject::connect(&user, &QTimer::timeout, [&] {
      auto* wizard = qobject_cast<CSyncTripWiz*>(QApplication::activeModalWidget());
      if (wizard == nullptr || !wizard->isVisible()) return;
      user.stop();
      Choose(*wizard, CSyncTrip_Type::kIdCustom);
      Press(*wizard, CTaskWizard::kIdNext);
      CSyncTrip_Custom* page = Custom(*wizard);
      if (page != nullptr) {
        auto* list = qobject_cast<QTreeWidget*>(page->GetDlgItem(CSyncTrip_Custom::kIdList));
        const auto column = [list] {
          QStringList rows;
          for (int i = 0; i < list->topLevelItemCount(); ++i) rows << list->topLevelItem(i)->text(2);
          return rows.join(" | ").toStdString();
        };
        const std::string unmoved = steps[3].rows;
        EXPECT_EQ(column(), unmoved);
        for (const Step& step : steps) {
          if (step.days != nullptr) TypeInto(page->GetDlgItem(CSyncTrip_Custom::kIdDays), step.days);
          if (step.time != nullptr) {
            QWidget* time = page->GetDlgItem(CSyncTrip_Custom::kIdTimeOfDay);
            time->setFocus();
            QTest::keyClicks(time, QString::fromLatin1(step.time));
          }
          EXPECT_EQ(column(), step.rows) << (step.days != nullptr ? step.days : step.time);
        }
        TypeInto(page->GetDlgItem(CSyncTrip_Custom::kIdDays), "3");
        EXPECT_NE(column(), unmoved);
        qobject_cast<QPushButton*>(page->GetDlgItem(CSyncTrip_Custom::kIdSuggest))->click();
        EXPECT_EQ(column(), unmoved);
        walked = true;
      }
      Press(*wizard, CTaskWizard::kIdCancel);
    });
    user.start();
    EXPECT_EQ(document.LinkLogger(joining_), 0);
  }
  EXPECT_TRUE(walked);
  if (later->Release() != 0) later->CloseWhenUnused();
}

}  // namespace
