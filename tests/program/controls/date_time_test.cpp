// The date-time control: its fields under Windows pictures, typing and stepping held to
// the range and the lock mask, the change check, the partial-date mode, and the
// drop-down calendar's picks and dismissals.
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "controls_test_support.h"
#include "platform/clock.h"
#include "program/controls/date_time_ctrl.h"
#include "program/controls/month_cal_ctrl.h"

namespace {

// Drives the date-time control through a fixture that fixes all it depends on: US formats, a clock
// standing at 20 May 2026 and a start value of 3 January 2026, 10:30. The tests type keys or emit
// the calendar's signals, then compare the value as text, the number of change reports and the
// modified flag. A calendar test has to go through Open, a signal and Deliver in that order,
// because the pick reaches the control only when events are processed. NoJune adds a change check
// with one easily provoked refusal.
plat::SYSTEMTIME Time(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return CSysTime(y, mo, d, h, mi, s);
}

// Turns the value into sortable text so that a failed comparison prints both dates readably. Only
// the six printed parts are compared.
std::string Text(const plat::SYSTEMTIME& t) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                t.wSecond);
  return buffer;
}

// A control whose change check refuses every value in June.
class NoJune : public SECDateTimeCtrlEx {
 public:
  using SECDateTimeCtrlEx::SECDateTimeCtrlEx;

 protected:
  // The candidate is the whole new value, not the edited field, so June is refused whether it
  // comes from typing or from a calendar pick.
  bool OnChanging(const CSysTime& candidate) override { return candidate.wMonth != 6; }
};

struct DateTimeFixture : ::testing::Test {
  DateTimeFixture() : settings("en_US"), clock(0) {
    // The clock is set and installed before the control is made, so the control never sees the
    // real date.
    clock.SetNow(Time(2026, 5, 20, 9, 0, 0));
    plat::SetClockForTesting(&clock);
    ctrl = new NoJune(&parent);
    ctrl->setObjectName("9488");
    auto* layout = new QVBoxLayout(&parent);
    layout->addWidget(ctrl);
    layout->addStretch(1);
    ctrl->SetFormat("dd/MM/yyyy HH:mm:ss");
    ctrl->SetDateTime(Time(2026, 1, 3, 10, 30, 0));
    parent.resize(320, 240);
    parent.show();
    // Lets the window be shown and laid out before a test sends keys or drops the calendar.
    QApplication::processEvents();
  }
  ~DateTimeFixture() override {
    // Deleting the control here, before the clock is taken away, also removes it from the parent's
    // children, so the parent does not delete it again.
    delete ctrl;
    plat::SetClockForTesting(nullptr);
  }
  // Opens the calendar and returns it.
  CMonthCalCtrlEx* Open() {
    ctrl->DropDown();
    CMonthCalCtrlEx* calendar = ctrl->Calendar();
    // The ASSERT macros work only in functions that return void, so this one records the failure
    // and still returns the pointer.
    EXPECT_NE(calendar, nullptr);
    return calendar;
  }
  // Lets the calendar's queued report reach the control.
  void Deliver() { QApplication::processEvents(); }

  // The order of the members matters: the settings start Qt and install the formats before the
  // parent widget is built, and are destroyed after it.
  ctltest::LocaleSettings settings;
  plat::FakeClock clock;
  ctltest::RecordingParent parent;
  NoJune* ctrl;
};

TEST(DateTimeFields, PicturesSplitIntoFieldsAndLiterals) {
  const std::vector<DtToken> tokens = ParseDateTimePicture("dddd d 'of' MMMM yyyy h:mm tt");
  std::vector<DtField> fields;
  for (const DtToken& t : tokens) fields.push_back(t.field);
  EXPECT_EQ(fields, (std::vector<DtField>{DtField::kDayName, DtField::kLiteral, DtField::kDay, DtField::kLiteral,
                                          DtField::kMonth, DtField::kLiteral, DtField::kYear, DtField::kLiteral,
                                          DtField::kHour12, DtField::kLiteral, DtField::kMinute, DtField::kLiteral,
                                          DtField::kAmPm}));
  // The spaces around the quoted word join it in a single literal, and the quotes are dropped.
  EXPECT_EQ(tokens[3].picture, " of ");
}

TEST_F(DateTimeFixture, ShowsTheValueThroughThePicture) {
  struct Case {
    const char* picture;
    const char* shown;
  } cases[] = {
      {"dd/MM/yyyy HH:mm:ss", "03/01/2026 10:30:00"},
      {"M/d/yy h:mm tt", "1/3/26 10:30 AM"},
      {"dddd, MMMM d, yyyy", "Saturday, January 3, 2026"},
      {"'Day' d", "Day 3"},
  };
  for (const Case& c : cases) {
    // Only the picture changes from case to case; the value stays at the fixture's, which falls on
    // a Saturday. Quotes keep the letters of "Day" from being read as fields.
    ctrl->SetFormat(c.picture);
    EXPECT_EQ(ctrl->DisplayText().toStdString(), c.shown) << c.picture;
  }
}

// Field numbers count the literals too. In dd/MM/yyyy HH:mm:ss the day is 0, the month 2, the year
// 4 and the hour 6, with the separators at the odd numbers between them.
TEST_F(DateTimeFixture, TypingAndSteppingChangeTheCurrentField) {
  QSignalSpy changed(ctrl, &SECDateTimeCtrl::changed);
  ctrl->setFocus();
  ctrl->SelectField(0);  // the day
  QTest::keyClicks(ctrl, "15");
  EXPECT_EQ(Text(ctrl->GetDateTime()), "2026-01-15 10:30:00");
  // The field was full: typing goes on in the month.
  QTest::keyClicks(ctrl, "3");
  EXPECT_EQ(Text(ctrl->GetDateTime()), "2026-03-15 10:30:00");
  // No month starts with a 3 and goes on with another digit, so the single key has already filled
  // the field and moved on.
  QTest::keyClick(ctrl, Qt::Key_Up);  // the year now
  EXPECT_EQ(Text(ctrl->GetDateTime()), "2027-03-15 10:30:00");
  QTest::keyClick(ctrl, Qt::Key_Right);
  QTest::keyClick(ctrl, Qt::Key_Down);  // the hour
  EXPECT_EQ(Text(ctrl->GetDateTime()), "2027-03-15 09:30:00");
  EXPECT_TRUE(ctrl->IsModified());
  // The two keys of "15" count as one change; the 3, Up and Down add one each, and Right adds
  // none.
  EXPECT_EQ(changed.count(), 4);

  // The month wraps and the day stays inside it.
  ctrl->SetDateTime(Time(2026, 1, 31, 8, 0, 0));
  ctrl->SelectField(2);
  QTest::keyClick(ctrl, Qt::Key_Up);
  // 2026 is not a leap year, so the 31st is cut to the 28th.
  EXPECT_EQ(Text(ctrl->GetDateTime()), "2026-02-28 08:00:00");
}

TEST_F(DateTimeFixture, TheRangeTheLockMaskAndTheChangeCheckHoldTheValue) {
  ctrl->SetRange(Time(2026, 1, 1), Time(2026, 12, 31, 23, 59, 59));
  ctrl->setFocus();
  ctrl->SelectField(4);  // the year
  // Up would give 3 January 2027, past the end of the range. The step is dropped, not cut to the
  // last allowed day, which would show 31 December 2026.
  QTest::keyClick(ctrl, Qt::Key_Up);
  EXPECT_EQ(Text(ctrl->GetDateTime()), "2026-01-03 10:30:00");

  ctrl->SelectField(2);  // the month: June is refused by the change check
  QTest::keyClicks(ctrl, "6");
  EXPECT_EQ(Text(ctrl->GetDateTime()), "2026-01-03 10:30:00");
  EXPECT_FALSE(ctrl->IsModified());

  ctrl->SetNoEditFields(kDtLockYear | kDtLockMonth | kDtLockDay);
  EXPECT_EQ(ctrl->CurrentField(), 6);  // the hour is the first field left
  EXPECT_FALSE(ctrl->SelectField(0));
  // The day, month and year are locked, so there is nothing to go to on the left, and the key does
  // not wrap round to the seconds.
  QTest::keyClick(ctrl, Qt::Key_Left);
  EXPECT_EQ(ctrl->CurrentField(), 6);
}

TEST_F(DateTimeFixture, APickReplacesOnlyTheUnlockedPartsOfTheDate) {
  QSignalSpy changed(ctrl, &SECDateTimeCtrl::changed);
  ctrl->SetNoEditFields(kDtLockDay);
  CMonthCalCtrlEx* calendar = Open();
  ASSERT_NE(calendar, nullptr);
  EXPECT_EQ(calendar->selectedDate(), QDate(2026, 1, 3));
  calendar->setSelectedDate(QDate(2026, 3, 15));
  // setSelectedDate does not emit clicked, so the test emits it as a mouse click would.
  emit calendar->clicked(QDate(2026, 3, 15));
  Deliver();
  // Year and month come from the pick; the locked day stays at 3 and the time is untouched.
  EXPECT_EQ(Text(ctrl->GetDateTime()), "2026-03-03 10:30:00");
  EXPECT_EQ(changed.count(), 1);
  EXPECT_TRUE(ctrl->IsModified());
  EXPECT_EQ(ctrl->Calendar(), nullptr);
}

TEST_F(DateTimeFixture, PickingTheShownDateOrARefusedOneChangesNothing) {
  QSignalSpy changed(ctrl, &SECDateTimeCtrl::changed);
  CMonthCalCtrlEx* calendar = Open();
  emit calendar->clicked(QDate(2026, 1, 3));
  Deliver();
  // Each pick closes the calendar, a refused one too, so it is opened afresh for each case.
  calendar = Open();
  emit calendar->clicked(QDate(2026, 6, 10));  // June: the change check says no
  Deliver();
  ctrl->SetRange(Time(2025, 1, 1), Time(2026, 12, 31));
  calendar = Open();
  emit calendar->clicked(QDate(2027, 2, 1));  // outside the range
  Deliver();
  EXPECT_EQ(Text(ctrl->GetDateTime()), "2026-01-03 10:30:00");
  EXPECT_EQ(changed.count(), 0);
  EXPECT_FALSE(ctrl->IsModified());
}

TEST_F(DateTimeFixture, EscapeAClickElsewhereOrEnterCloseTheCalendar) {
  QSignalSpy changed(ctrl, &SECDateTimeCtrl::changed);
  CMonthCalCtrlEx* calendar = Open();
  QTest::keyClick(calendar, Qt::Key_Escape);
  Deliver();
  EXPECT_EQ(ctrl->Calendar(), nullptr);

  calendar = Open();
  calendar->close();  // what a click outside the pop-up does
  Deliver();
  EXPECT_EQ(ctrl->Calendar(), nullptr);
  // Neither way of dismissing the calendar counts as a change.
  EXPECT_EQ(changed.count(), 0);

  calendar = Open();
  calendar->setSelectedDate(QDate(2026, 2, 7));
  emit calendar->activated(QDate(2026, 2, 7));  // Enter on the highlighted date
  Deliver();
  EXPECT_EQ(Text(ctrl->GetDateTime()), "2026-02-07 10:30:00");
  EXPECT_EQ(changed.count(), 1);
}

TEST_F(DateTimeFixture, PartialDatesHoldTheirPartsApart) {
  QSignalSpy changed(ctrl, &SECDateTimeCtrl::changed);
  ctrl->SetFormat("dd/MM/yyyy");
  ctrl->SetPartialDateMode(true);
  ctrl->SetPartialDate({0, 4, 0});
  // An unset part shows one dash for each letter of its field.
  EXPECT_EQ(ctrl->DisplayText(), "--/04/----");

  // The calendar opens on today's date with the parts that are set.
  CMonthCalCtrlEx* calendar = Open();
  // The 20 and the year come from the fake clock, the 4 from the partial date.
  EXPECT_EQ(calendar->selectedDate(), QDate(2026, 4, 20));
  emit calendar->clicked(QDate(2026, 4, 9));
  Deliver();
  EXPECT_EQ(ctrl->GetPartialDate(), (SECDateTimeCtrl::PartialDate{2026, 4, 9}));
  EXPECT_EQ(ctrl->DisplayText(), "09/04/2026");
  EXPECT_EQ(changed.count(), 1);

  ctrl->setFocus();
  ctrl->SelectField(0);
  // Delete empties the current field alone; the month and year stay set.
  QTest::keyClick(ctrl, Qt::Key_Delete);
  EXPECT_EQ(ctrl->GetPartialDate(), (SECDateTimeCtrl::PartialDate{2026, 4, 0}));
  EXPECT_EQ(ctrl->DisplayText(), "--/04/2026");
}

}  // namespace
