// The Date, Time and Time Zone pages: live samples under a pinned locale and clock, the
// radio buttons and the pattern edits, and which zone and daylight choice the Time Zone
// page applies.
#include "program/options/date_time_pages.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <cstring>

#include "options_test_support.h"
#include "tests/program/document/document_test_support.h"
#include "platform/clock.h"
#include "program/controls/check_states.h"
#include "program/controls/list_ctrl.h"

namespace {

using Date = COptionsDatePropPage;
using Time = COptionsTimePropPage;
using Zone = COptionsTimeZonePropPage;

// Drives the date, time and time zone pages through a one-page sheet and compares what they show
// and store with exact strings and numbers. The fixture pins the clock and the locale data before
// a test body runs, so a sample text can be spelled out in full. A test first writes the settings,
// then builds and shows the sheet, works its controls and applies, and last reads the settings
// back. The settings have to be written before the sheet is shown, because the controls are
// checked against them from then on. The time zone tests build on the same fixture and add a set
// of installed zones.
struct DateTimePagesTest : ::testing::Test {
  DateTimePagesTest() {
    opttest::App();
    // Tuesday 5 March 2024, 09:07:03 local time.
    plat::SYSTEMTIME now{};
    // Day, month, hour, minute and second are all single digits, so padding shows: dd gives 05
    // where d gives 5. Day and month differ, so swapping them would show too.
    now.wYear = 2024;
    now.wMonth = 3;
    now.wDay = 5;
    now.wHour = 9;
    now.wMinute = 7;
    now.wSecond = 3;
    clock.SetNow(now);
    plat::SetClockForTesting(&clock);
    LocaleInfo& locale = settings->m_localeInfo;
    locale.names = plat::EnglishUsLocaleData();
    // Day-first order is paired with English names on purpose to be visible: 5 March reads
    // 05/03/2024, where month-first order would read 03/05/2024.
    locale.shortDateFormat = "dd/MM/yyyy";
    locale.longDateFormat = "dddd d MMMM yyyy";
    locale.timeFormat = "h:mm:ss tt";
    locale.timeSeparator = ":";
  }
  // The clock is a member of this fixture and is installed by address. Members are destroyed after
  // this body runs, so the pointer is withdrawn while the clock still exists and no later test
  // reads through it.
  ~DateTimePagesTest() override { plat::SetClockForTesting(nullptr); }

  plat::FakeClock clock;
  doctest::EnglishTexts texts;
  opttest::Settings settings;
};

TEST_F(DateTimePagesTest, DateSampleFollowsTheChosenFormat) {
  struct Case {
    uint32_t choice;
    const char* pattern;
    const char* sample;
    int radio;
  } cases[] = {
      {kDateChoiceShort, "", "05/03/2024", Date::kShortRadio},
      {kDateChoiceLong, "", "Tuesday 5 March 2024", Date::kLongRadio},
      {kDateChoiceCustom, "yyyy-MM-dd", "2024-03-05", Date::kCustomRadio},
      // An empty custom picture writes the locale's short date, as the settings then do.
      {kDateChoiceCustom, "", "05/03/2024", Date::kCustomRadio},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sample);
    settings->m_dwDateFormat = c.choice;
    // The copy also has to run for an empty pattern: the fourth case overwrites the yyyy-MM-dd
    // left by the third, or its sample would stay 2024-03-05.
    std::strcpy(settings->m_szCustomDateFormat, c.pattern);
    opttest::OnePageSheet<Date> sheet;
    sheet.Show();
    EXPECT_TRUE(sheet.Item<QRadioButton>(c.radio)->isChecked());
    EXPECT_EQ(sheet.Item<QLabel>(Date::kSample)->text(), QString::fromLatin1(c.sample));
  }
}

TEST_F(DateTimePagesTest, TypingADatePatternChoosesCustomAndTheApplyStoresIt) {
  settings->m_dwDateFormat = kDateChoiceShort;
  opttest::OnePageSheet<Date> sheet;
  sheet.Show();
  auto* edit = sheet.Item<QLineEdit>(Date::kPatternEdit);
  edit->setFocus();
  // Nothing clicks the Custom button here. The edit alone has to move the choice from short to
  // custom and redraw the sample.
  edit->insert("d MMM yy");
  EXPECT_TRUE(sheet.Item<QRadioButton>(Date::kCustomRadio)->isChecked());
  EXPECT_EQ(sheet.Item<QLabel>(Date::kSample)->text(), QStringLiteral("5 Mar 24"));
  EXPECT_TRUE(sheet->IsModified());
  ASSERT_TRUE(sheet.sheet().Apply());
  EXPECT_EQ(settings->m_dwDateFormat, kDateChoiceCustom);
  EXPECT_STREQ(settings->m_szCustomDateFormat, "d MMM yy");
  EXPECT_NE(settings->m_wFlags & CAppSettings::kChanged, 0);
  // This is not the sample on the page, which reads 5 Mar 24. The stored text has 88 for the day
  // and 8888 for the year.
  EXPECT_EQ(settings->m_dateSample, "88 Jan 8888");  // the widest date sample follows

  // The typed pattern is still the stored one at this point, but with the long format chosen the
  // sample must come from the locale's long picture instead.
  sheet.Item<QRadioButton>(Date::kLongRadio)->click();
  EXPECT_EQ(sheet.Item<QLabel>(Date::kSample)->text(), QStringLiteral("Tuesday 5 March 2024"));
  ASSERT_TRUE(sheet.sheet().Apply());
  EXPECT_EQ(settings->m_dwDateFormat, kDateChoiceLong);
}

// A stored choice of 0 selects the default button, whose sample uses the locale's h:mm:ss tt and
// so gives 9:07:03 AM. The typed HH.mm pads the hour and drops the seconds, giving 09.07.
TEST_F(DateTimePagesTest, TimeSampleAndTypingWhileDefaultIsChecked) {
  settings->m_dwTimeFormat = 0;
  opttest::OnePageSheet<Time> sheet;
  sheet.Show();
  EXPECT_TRUE(sheet.Item<QRadioButton>(Time::kDefaultRadio)->isChecked());
  EXPECT_EQ(sheet.Item<QLabel>(Time::kSample)->text(), QStringLiteral("9:07:03 AM"));
  auto* edit = sheet.Item<QLineEdit>(Time::kPatternEdit);
  edit->insert("HH.mm");
  EXPECT_TRUE(sheet.Item<QRadioButton>(Time::kCustomRadio)->isChecked());
  EXPECT_EQ(sheet.Item<QLabel>(Time::kSample)->text(), QStringLiteral("09.07"));
  ASSERT_TRUE(sheet.sheet().Apply());
  EXPECT_EQ(settings->m_dwTimeFormat, kTimeChoiceCustom);
  EXPECT_STREQ(settings->m_szCustomTimeFormat, "HH.mm");
  // The stored sample follows the applied pattern: HH.mm leaves two pairs of digits and no
  // seconds.
  EXPECT_EQ(settings->m_timeSample, "88.88");
}

// The Time Zone page over the sample zones (Amsterdam keeps daylight time, Chennai not).
struct TimeZonePageTest : DateTimePagesTest {
  opttest::InstalledZones zones;
  // These numbers serve both as list rows and as values of m_nTimeZoneIndex, so the tests rely on
  // the list showing the zones in index order.
  static constexpr int kAmsterdam = 3;
  static constexpr int kChennai = 4;
};

TEST_F(TimeZonePageTest, ListsTheZonesAndChecksTheSettingsZoneOnly) {
  settings->m_nTimeZoneIndex = kAmsterdam;
  opttest::OnePageSheet<Zone> sheet;
  sheet.Show();
  auto* list = sheet.Item<CCheckListCtrl>(Zone::kZoneList);
  ASSERT_EQ(list->GetItemCount(), 6);
  EXPECT_EQ(list->GetItemText(kAmsterdam, 0), QStringLiteral("(GMT+1:00) Amsterdam, Berlin, Bern, Rome, Stockholm, Vienna"));
  for (int row = 0; row < 6; ++row) EXPECT_EQ(list->GetCheckState(row), row == kAmsterdam ? kCheckChecked : kCheckUnchecked);
  // The option sheet has no "set as default" choice: every applied zone is the settings'.
  EXPECT_FALSE(sheet.Item<QCheckBox>(Zone::kSetAsDefaultBox)->isVisibleTo(&sheet.page()));
  // isVisibleTo asks whether the box would show if the page did, so the answer does not depend on
  // the window really being on screen.
  EXPECT_FALSE(sheet.Item<QCheckBox>(Zone::kUpdateAllBox)->isVisibleTo(&sheet.page()));
  EXPECT_TRUE(sheet.Item<QCheckBox>(Zone::kDaylightBox)->isEnabled());
  // Filling the list and checking the stored zone must not count as a change by the user.
  EXPECT_FALSE(sheet->IsModified());
}

TEST_F(TimeZonePageTest, ApplyingWithoutAChangeDoesNothing) {
  settings->m_nTimeZoneIndex = kAmsterdam;
  // The bit is cleared first so that finding it set later could only come from this page. The cast
  // is needed because the bitwise operators widen to int.
  settings->m_wFlags = static_cast<uint16_t>(settings->m_wFlags & ~CAppSettings::kChanged);
  opttest::OnePageSheet<Zone> sheet;
  sheet.Show();
  auto* list = sheet.Item<CCheckListCtrl>(Zone::kZoneList);
  // Clicking the check box of the checked zone changes nothing.
  list->Toggle(kAmsterdam);
  EXPECT_EQ(list->GetCheckState(kAmsterdam), kCheckChecked);
  // The page is applied directly, so the result does not hang on how the sheet treats an
  // unmodified page.
  ASSERT_TRUE(sheet.page().OnApply());
  EXPECT_EQ(settings->m_wFlags & CAppSettings::kChanged, 0);
  EXPECT_EQ(settings->m_nTimeZoneIndex, kAmsterdam);
}

TEST_F(TimeZonePageTest, CheckingAZoneChoosesItAndOnlyIt) {
  settings->m_nTimeZoneIndex = kAmsterdam;
  settings->m_wFlags |= CAppSettings::kUseDaylightTime;
  opttest::OnePageSheet<Zone> sheet;
  sheet.Show();
  auto* list = sheet.Item<CCheckListCtrl>(Zone::kZoneList);
  auto* daylight = sheet.Item<QCheckBox>(Zone::kDaylightBox);
  EXPECT_TRUE(daylight->isChecked());
  list->Toggle(kChennai);
  for (int row = 0; row < 6; ++row) EXPECT_EQ(list->GetCheckState(row), row == kChennai ? kCheckChecked : kCheckUnchecked);
  // Checking a zone also makes its row the current one, so highlight and check mark agree.
  EXPECT_EQ(list->indexOfTopLevelItem(list->currentItem()), kChennai);
  // Chennai keeps no daylight time: the box is disabled and daylight is stored as off,
  // though the box still shows the earlier choice.
  EXPECT_FALSE(daylight->isEnabled());
  EXPECT_TRUE(daylight->isChecked());
  EXPECT_TRUE(sheet->IsModified());
  ASSERT_TRUE(sheet.sheet().Apply());
  EXPECT_EQ(settings->m_nTimeZoneIndex, kChennai);
  EXPECT_EQ(settings->m_wFlags & CAppSettings::kUseDaylightTime, 0);
  EXPECT_NE(settings->m_wFlags & CAppSettings::kChanged, 0);
  // Daylight() gives the effective choice, false here, although the box itself is still checked.
  EXPECT_FALSE(sheet->Daylight());
}

TEST_F(TimeZonePageTest, ASheetOfOneDocumentChangesTheSettingsOnlyAsDefault) {
  settings->m_nTimeZoneIndex = kAmsterdam;
  QWidget owner;
  // The order of the passes matters, as the settings are not reset between them. The first leaves
  // the index at 3, which it expects; if the pass with the default ran first, the index would
  // already be 0 and the other pass would fail.
  for (bool asDefault : {false, true}) {
    SCOPED_TRACE(asDefault);
    opttest::OnePageSheet<Zone> sheet(&owner, nullptr);
    sheet->SetZone(kAmsterdam, true);
    sheet.Show();
    auto* box = sheet.Item<QCheckBox>(Zone::kSetAsDefaultBox);
    EXPECT_TRUE(box->isVisibleTo(&sheet.page()));
    if (asDefault) box->click();
    // Making row 0 current is enough to choose it; its check box is not toggled.
    sheet.Item<CCheckListCtrl>(Zone::kZoneList)->setCurrentItem(sheet.Item<CCheckListCtrl>(Zone::kZoneList)->GetItem(0));
    ASSERT_TRUE(sheet.sheet().Apply());
    EXPECT_EQ(sheet->ZoneIndex(), 0);
    // The daylight choice given to SetZone survives this change of zone, unlike the switch to
    // Chennai in the test above.
    EXPECT_TRUE(sheet->Daylight());
    EXPECT_EQ(settings->m_nTimeZoneIndex, asDefault ? 0 : kAmsterdam);
  }
}

}  // namespace
