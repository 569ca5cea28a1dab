// The specification and alarm pages of the single-sensor loggers, offscreen on loggers made
// in memory: the checks on leaving as a table (message and focused control), what the page
// shows for loggers that differ, and what leaving writes into each logger (undecided checks
// and modes kept per sensor, the display unit by page, the counts of a logger that keeps
// no consecutive count).
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "program/controls/mask_edit.h"
#include "program/controls/up_down_ctrl.h"
#include "program/document/logger.h"
#include "program/framework/message_box.h"
#include "program/tasks/device_list.h"
#include "program/wizards/prog_logger_password_dialog.h"
#include "program/wizards/prog_logger_spec_page.h"
#include "tests/program/document/document_test_support.h"
#include "tests/program/wizards/sensor_items.h"

namespace {

using QG = CWizPage_ProgLoggerInfoQG;
using Pb = CWizPage_ProgLoggerInfoPb;

// ---- the checks without the page ------------------------------------------------------

class SpecChecks : public ::testing::Test {
 protected:
  doctest::EnglishTexts texts_;
};

// Calls CheckSpecEntry directly, with no widgets. Each row differs from a valid entry, so the
// focus tells which check refused it; the last two rows are valid and mark the edges that must
// still pass.
TEST_F(SpecChecks, MessagesAndFocusInTheirOrder) {
  const SpecWords words{"maximum", "minimum", "increment"};
  SpecLimits limits;
  // With one decimal the range reads "-30.0 to 70.0" in the messages and the smallest accepted
  // step is 0.1.
  limits.decimals = 1;
  limits.low = -30;
  limits.high = 70;
  limits.unit = QString::fromUtf8("°C");
  limits.maxConsecutive = 16;
  limits.maxTotal = 16;
  struct Case {
    const char* name;
    std::optional<double> upper, lower, step;
    const char* consecutive;
    const char* total;
    bool alarm;
    SpecField focus;
    const char* message;  // null: not compared
  };
  // Two rows also pin how checks rank. With counts 17 and 20 both are over 16, yet the focus is
  // the consecutive count, so that one is tested first. With 5 and 3 neither is over 16, and the
  // total is refused for being below the consecutive count. A lower limit of 25 over an upper of
  // 20 sends the focus to the upper field.
  const Case cases[] = {
      {"upper not a number", std::nullopt, 0.0, 1.0, "", "", false, SpecField::kUpper,
       "Unable to determine what the maximum specification value is. Please check the value provided to ensure it "
       "has been entered correctly."},
      {"upper beyond the range", 70.5, 0.0, 1.0, "", "", false, SpecField::kUpper,
       "The maximum specification must be in the range -30.0 to 70.0 °C. Please change it to value within this range "
       "to continue."},
      {"lower beyond the range", 20.0, -30.1, 1.0, "", "", false, SpecField::kLower, nullptr},
      {"lower not a number", 20.0, std::nullopt, 1.0, "", "", false, SpecField::kLower, nullptr},
      {"lower above upper", 20.0, 25.0, 1.0, "", "", false, SpecField::kUpper,
       "The maximum specification must be greater than the minimum specification. Please correct your specification "
       "values to continue."},
      {"step below a tenth", 20.0, 10.0, 0.01, "", "", false, SpecField::kStep,
       "The increment must be greater than, or equal to 0.1 °C. Please increase the value specified to a valid value "
       "to continue."},
      {"step not a number", 20.0, 10.0, std::nullopt, "", "", false, SpecField::kStep, nullptr},
      {"no count with an alarm", 20.0, 10.0, 1.0, "", "0", true, SpecField::kTotal,
       "Alarm conditions are currently enabled, therefore the total number of non-consecutive, or the number of "
       "consecutive out of specification readings before an alarm is activated must be greater than zero."},
      {"total below consecutive", 20.0, 10.0, 1.0, "5", "3", true, SpecField::kTotal, nullptr},
      {"consecutive too high", 20.0, 10.0, 1.0, "17", "20", true, SpecField::kConsecutive,
       "The number of consecutive readings before the alarm will be raised is too high. Please specify a smaller "
       "number, which does not exceed 16."},
      {"total too high", 20.0, 10.0, 1.0, "2", "17", true, SpecField::kTotal,
       "The total number of (non) consecutive out of specification readings before an alarm is activated must be "
       "less than, or equal to, 16."},
      {"limits at the range's ends", 70.0, -30.0, 0.1, "3 readings", "None", true, SpecField::kNone, nullptr},
      {"equal limits", 5.0, 5.0, 100.0, "", "", false, SpecField::kNone, nullptr},
  };
  for (const Case& c : cases) {
    // An empty optional stands for a field whose text is no number. The counts stay text, since "3
    // readings" and "None" are accepted entries, read as 3 and 0.
    SpecEntry e{c.upper, c.lower, c.step, QString::fromUtf8(c.consecutive), QString::fromUtf8(c.total), c.alarm};
    const SpecVerdict v = CheckSpecEntry(e, limits, words);
    EXPECT_EQ(v.focus, c.focus) << c.name;
    if (c.message != nullptr) {
      EXPECT_EQ(v.message.toStdString(), c.message) << c.name;
    }
    // Also covers the rows whose text is not compared: a refusal must carry some message, and an
    // accepted entry must carry none.
    EXPECT_EQ(v.message.isEmpty(), c.focus == SpecField::kNone) << c.name;
  }
}

TEST_F(SpecChecks, CountsWrittenByWhatTheLoggersKeep) {
  const SpecWords words{"upper", "lower", "summary step"};
  struct Case {
    uint16_t maxConsecutive, maxTotal;
    const char* consecutive;
    const char* total;
    bool alarm;
    uint16_t c, t;
  };
  // A maximum of 0 means the logger does not keep that count. The entered 9 in the third row is
  // then dropped rather than refused as too high, and the fifth row passes with an alarm and no
  // counts at all, although the same entry is refused where a count is kept.
  const Case cases[] = {
      {16, 16, "3", "7", true, 3, 7},
      {16, 16, "4", "", true, 4, 0},  // no total: the consecutive count alone
      {16, 0, "4", "9", true, 4, 0},  // a logger without a total keeps it 0
      {0, 16, "", "5", true, 0, 5},   // nor does one without a consecutive count need one
      {0, 0, "", "", true, 0, 0},
      {16, 16, "3", "7", false, 0, 0},  // no alarm: no counts
  };
  for (const Case& c : cases) {
    SpecLimits limits;
    limits.low = -40;
    limits.high = 85;
    limits.maxConsecutive = c.maxConsecutive;
    limits.maxTotal = c.maxTotal;
    // Limits 10 and 0 with step 1 fit the range -40 to 85, so the counts alone decide what each
    // row gives.
    const SpecVerdict v = CheckSpecEntry({10.0, 0.0, 1.0, c.consecutive, c.total, c.alarm}, limits, words);
    EXPECT_EQ(v.focus, SpecField::kNone) << v.message.toStdString();
    EXPECT_EQ(v.consecutive, c.c) << c.maxConsecutive << "/" << c.maxTotal;
    EXPECT_EQ(v.total, c.t) << c.maxConsecutive << "/" << c.maxTotal;
  }
  // Only digits at the start of the text count; the words after them are ignored, and text without
  // leading digits gives 0. That makes "None" and an empty field equal to zero.
  EXPECT_EQ(LeadingCount("12 readings"), 12u);
  EXPECT_EQ(LeadingCount("None"), 0u);
  EXPECT_EQ(LeadingCount(""), 0u);
}

// ---- the pages ---------------------------------------------------------------------------

// A temperature sensor from `low` to `high` °C with one decimal, alarm options 0x1E and
// counts of at most 16.
SENSOR_RECORD Sensor(double low, double high) {
  // The degree sign and the C are separate literals because a hex escape takes every hex digit
  // that follows: written together, \xB0C would be read as one escape.
  SENSOR_RECORD r = sensortest::Sensor(kSensorTemperature, 1, 1, low, high, "\xC2\xB0" "C");
  // Allows all four alarm bits used below: 0x08 above, 0x04 below, 0x02 for an alarm that does not
  // end when readings are back in specification, 0x10 by hand.
  r.AlarmOptions = 0x1E;
  r.AlarmDelayMax1 = 16;
  r.AlarmDelayMax2 = 16;
  // Three supported locations, which give the mode box its three entries.
  r.LocationsSupported = 0x07;
  r.Location = 1;
  SENSOR_UNIT_BLOCK& b = *r.UnitBlock();
  // Specification and alarm limits start out equal; the page has one field for each pair and
  // writes both values from it.
  b.SpecLow = b.AlarmLow = 2;
  b.SpecHigh = b.AlarmHigh = 8;
  b.Increment = 0.5;
  return r;
}

// Each test puts loggers into list_ with Add, builds a page on the list, works its controls and
// calls UpdateData(true), which checks the entries and writes them to the loggers or returns
// false. Add has to come before the page, because the controls are filled when the page is
// constructed.
class SpecPages : public ::testing::Test {
 protected:
  void SetUp() override {
    doctest::App();
    // Message boxes are answered OK at once and their texts kept, so a refusal neither blocks the
    // test nor goes unnoticed.
    previous_ = fw::SetMessageHandler([this](const fw::MessageRequest& request) {
      messages_.push_back(request.text);
      return fw::kIdOk;
    });
  }
  // The handler captures this fixture, so the previous one is put back before the fixture goes.
  // The list is emptied before the loggers are released, so that it no longer refers to them.
  void TearDown() override {
    fw::SetMessageHandler(previous_);
    list_.RemoveAll();
    for (CLogger* logger : loggers_) {
      // Gives back the reference taken in Add. If others still remain, the logger is left to close
      // once they are gone.
      if (logger->Release() != 0) logger->CloseWhenUnused();
    }
  }
  // A checked logger of `type` with one sensor and the display options and units given.
  CLogger* Add(uint32_t type, const SENSOR_RECORD& sensor, uint16_t displayOptions = 0, uint16_t units = 0,
               const char* description = "Bay 4", uint16_t limit = 16, uint16_t status = 0) {
    auto* logger = new CLogger();
    logger->AddRef();
    doctest::EditInfo(*logger, [&](LOGGER_INFO& info) {
      info.productType = type;
      info.channelCount = 1;
      info.maxDescriptionLength = limit;
      info.flags = status;
      // Copies at most one byte less than the field, leaving its last byte as it was, so a long
      // description cannot overwrite the terminator.
      std::strncpy(info.description, description, sizeof info.description - 1);
    });
    // The product type is held in two records, and both must name the same type.
    doctest::EditVersion(*logger, [&](VERSION_INFO& v) { v.productType = type; });
    logger->TakeSensor(0, sensor);
    DISPLAY_INFO display = logger->Display();
    display.channelOptionMask = displayOptions;
    display.unitMask = units;
    logger->TakeDisplay(display);
    // Remembered apart from list_, because tests that loop over cases empty the list while the
    // earlier loggers still have to be released at the end.
    loggers_.push_back(logger);
    list_.Append(CTaskCommWizDataItem(logger, 1));
    return logger;
  }
  // Controls carry their id in decimal as object name. The result is null when the page has no
  // such control or it is of another class.
  static QCheckBox* Box(QWidget& page, int id) { return page.findChild<QCheckBox*>(QString::number(id)); }
  static QLineEdit* Edit(QWidget& page, int id) { return page.findChild<QLineEdit*>(QString::number(id)); }
  static QComboBox* Combo(QWidget& page, int id) { return page.findChild<QComboBox*>(QString::number(id)); }
  static int FocusId(QWidget& page) {
    // Asks the page rather than the application, so the answer does not depend on the window being
    // active, which offscreen it need not be.
    QWidget* focus = page.focusWidget();
    return focus != nullptr ? focus->objectName().toInt() : 0;
  }

  doctest::EnglishTexts texts_;
  doctest::TestSettings settings_;
  CTaskCommWizData list_;
  std::vector<CLogger*> loggers_;
  std::vector<QString> messages_;
  fw::MessageHandler previous_;
};

TEST_F(SpecPages, RangesNarrowedToWhatBothLoggersTake) {
  Add(13, Sensor(-40, 85));
  Add(14, Sensor(-30, 70));
  Pb page(&list_);
  // The common range runs from the higher of the lows, -30 over -40, to the lower of the highs, 70
  // under 85.
  EXPECT_DOUBLE_EQ(page.Limits().low, -30);
  EXPECT_DOUBLE_EQ(page.Limits().high, 70);
  EXPECT_TRUE(page.GetItemText(Pb::kIdRange).isEmpty());
  // Equal limits are shown; a value outside the common range is refused on leaving.
  EXPECT_EQ(Edit(page, Pb::kIdUpper)->text(), QStringLiteral("8.0"));
  // 80 would suit the first logger, which goes up to 85, but not the second, which ends at 70.
  Edit(page, Pb::kIdUpper)->setText(QStringLiteral("80"));
  page.show();
  EXPECT_FALSE(page.UpdateData(true));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_TRUE(messages_[0].contains(QStringLiteral("-30.0 to 70.0"))) << messages_[0].toStdString();
  EXPECT_EQ(FocusId(page), Pb::kIdUpper);
}

TEST_F(SpecPages, RefusalsFocusTheirControl) {
  struct Case {
    const char* upper;
    const char* lower;
    const char* step;
    bool above;
    const char* consecutive;
    const char* total;
    int focus;
  };
  // The same kinds of fault as in the table without the page, now typed as text: an empty lower
  // field is no number, and 99 is over the sensor's 16.
  const Case cases[] = {
      {"20.0", "25.0", "1", false, "", "", QG::kIdUpper},
      {"20.0", "", "1", false, "", "", QG::kIdLower},
      {"20.0", "10.0", "0.01", false, "", "", QG::kIdStep},
      {"20.0", "10.0", "1", true, "", "0", QG::kIdTotal},
      {"20.0", "10.0", "1", true, "5", "3", QG::kIdTotal},
      {"20.0", "10.0", "1", true, "99", "", QG::kIdConsecutive},
  };
  for (const Case& c : cases) {
    messages_.clear();
    // Each row starts from one new logger and a new page, so nothing entered for the previous row
    // is left.
    list_.RemoveAll();
    Add(4, Sensor(-40, 85));
    QG page(&list_);
    page.show();
    Edit(page, QG::kIdUpper)->setText(c.upper);
    Edit(page, QG::kIdLower)->setText(c.lower);
    Edit(page, QG::kIdStep)->setText(c.step);
    if (c.above) Box(page, QG::kIdAbove)->click();
    Edit(page, QG::kIdConsecutive)->setText(c.consecutive);
    Edit(page, QG::kIdTotal)->setText(c.total);
    EXPECT_FALSE(page.UpdateData(true)) << c.focus;
    // Exactly one message: checking stops at the first fault.
    EXPECT_EQ(messages_.size(), 1u) << c.focus;
    EXPECT_EQ(FocusId(page), c.focus);
  }
}

TEST_F(SpecPages, UndecidedChecksAndModesKeptPerSensor) {
  SENSOR_RECORD a = Sensor(-40, 85);
  // The two sensors disagree on every bit tested: the first has above and 0x02, the second only
  // below. Each box is therefore undecided, and locations 1 and 2 leave the mode without a
  // selection.
  a.AlarmFlags = 0x08 | 0x02;
  a.Location = 1;
  a.AlarmDelay1 = 3;
  SENSOR_RECORD b = Sensor(-40, 85);
  b.AlarmFlags = 0x04;
  b.Location = 2;
  b.AlarmDelay1 = 3;
  CLogger* first = Add(13, a);
  CLogger* second = Add(13, b);
  Pb page(&list_);
  EXPECT_EQ(Box(page, Pb::kIdAbove)->checkState(), Qt::PartiallyChecked);
  EXPECT_EQ(Box(page, Pb::kIdBelow)->checkState(), Qt::PartiallyChecked);
  EXPECT_EQ(Box(page, Pb::kIdBack)->checkState(), Qt::PartiallyChecked);
  EXPECT_EQ(Combo(page, Pb::kIdMode)->currentIndex(), -1);
  EXPECT_EQ(Combo(page, Pb::kIdMode)->count(), 3);
  EXPECT_EQ(Edit(page, Pb::kIdConsecutive)->text(), QStringLiteral("3"));
  EXPECT_EQ(Edit(page, Pb::kIdTotal)->text(), QStringLiteral("None"));  // 0 of both
  // The only control changed. All else must come back as each sensor had it, which the checks
  // after UpdateData confirm for flags, locations, lower limit and counts.
  Edit(page, Pb::kIdUpper)->setText(QStringLiteral("12.5"));
  ASSERT_TRUE(page.UpdateData(true)) << (messages_.empty() ? "" : messages_[0].toStdString());
  EXPECT_EQ(first->Sensor(0).AlarmFlags, 0x08 | 0x02);
  EXPECT_EQ(second->Sensor(0).AlarmFlags, 0x04);
  EXPECT_EQ(first->Sensor(0).Location, 1);
  EXPECT_EQ(second->Sensor(0).Location, 2);
  for (CLogger* logger : {first, second}) {
    EXPECT_DOUBLE_EQ(logger->Sensor(0).UnitBlock()->SpecHigh, 12.5);
    // The one upper field sets the alarm limit along with the specification limit.
    EXPECT_DOUBLE_EQ(logger->Sensor(0).UnitBlock()->AlarmHigh, 12.5);
    EXPECT_DOUBLE_EQ(logger->Sensor(0).UnitBlock()->SpecLow, 2);
    EXPECT_EQ(logger->Sensor(0).AlarmDelay1, 3);
  }
}

TEST_F(SpecPages, DecidedChecksWrittenWithinTheAlarmOptions) {
  SENSOR_RECORD s = Sensor(-40, 85);
  s.AlarmOptions = 0x0E;  // nothing by hand
  s.AlarmFlags = 0x02;
  CLogger* logger = Add(4, s);
  QG page(&list_);
  EXPECT_FALSE(Box(page, QG::kIdBack)->isEnabled());  // no alarm yet
  Box(page, QG::kIdBelow)->click();
  EXPECT_TRUE(Box(page, QG::kIdBack)->isEnabled());
  EXPECT_FALSE(Box(page, QG::kIdByHand)->isEnabled());
  // setChecked works on a disabled box too, so the by-hand box ends up checked although the sensor
  // does not offer it. The flags written must still lack 0x10.
  Box(page, QG::kIdBack)->setChecked(true);
  Box(page, QG::kIdByHand)->setChecked(true);
  // Needed because an alarm without any count above zero is refused.
  Edit(page, QG::kIdConsecutive)->setText(QStringLiteral("2"));
  ASSERT_TRUE(page.UpdateData(true)) << (messages_.empty() ? "" : messages_[0].toStdString());
  // Below on, back in specification ends the alarm (0x02 cleared), by hand not offered.
  EXPECT_EQ(logger->Sensor(0).AlarmFlags, 0x04);
  EXPECT_EQ(logger->Sensor(0).AlarmDelay1, 2);
}

TEST_F(SpecPages, NoConsecutiveCountLeavesItZero) {
  SENSOR_RECORD s = Sensor(-40, 85);
  s.AlarmDelayMax1 = 0;
  // The alarm is on, so a count is required; with no consecutive count kept, the total of 6 alone
  // has to satisfy the check.
  s.AlarmFlags = 0x08;
  CLogger* logger = Add(4, s);
  QG page(&list_);
  EXPECT_FALSE(Edit(page, QG::kIdConsecutive)->isEnabled());
  EXPECT_TRUE(Edit(page, QG::kIdTotal)->isEnabled());
  Edit(page, QG::kIdTotal)->setText(QStringLiteral("6"));
  ASSERT_TRUE(page.UpdateData(true)) << (messages_.empty() ? "" : messages_[0].toStdString());
  EXPECT_EQ(logger->Sensor(0).AlarmDelay1, 0);
  EXPECT_EQ(logger->Sensor(0).AlarmDelay2, 6);
}

TEST_F(SpecPages, DisplayUnitByPage) {
  struct Case {
    bool kestrel;
    uint16_t displayOptions;
    uint16_t written;  // the sensor's display unit after choosing Fahrenheit
  };
  // Choosing Fahrenheit, value 2, is written by the first page whatever the display options are.
  // The other page writes it only with option 0x04 here; without options the sensor keeps unit 1,
  // even though the box can be used.
  const Case cases[] = {{true, 0, 2}, {false, 0, 1}, {false, 0x04, 2}};
  for (const Case& c : cases) {
    list_.RemoveAll();
    SENSOR_RECORD s = Sensor(-40, 85);
    s.DisplayUnit = 1;
    // Two unit bits, hence two entries in the box, whose data are the values 1 and 2.
    CLogger* logger = Add(c.kestrel ? 13 : 4, s, c.displayOptions, 0x01 | 0x02);
    std::unique_ptr<CWizPage_ProgLoggerSpec> page;
    if (c.kestrel) page = std::make_unique<Pb>(&list_);
    else page = std::make_unique<QG>(&list_);
    const int unit = c.kestrel ? Pb::kIdUnit : QG::kIdUnit;
    QComboBox* combo = Combo(*page, unit);
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0), QString::fromUtf8("Celsius (°C)"));
    EXPECT_EQ(combo->currentData().toInt(), 1);
    EXPECT_TRUE(combo->isEnabled());
    EXPECT_EQ(Box(*page, c.kestrel ? Pb::kIdShowOut : QG::kIdShowOut)->isEnabled(), c.displayOptions != 0);
    combo->setCurrentIndex(1);
    ASSERT_TRUE(page->UpdateData(true)) << (messages_.empty() ? "" : messages_[0].toStdString());
    EXPECT_EQ(logger->Sensor(0).DisplayUnit, c.written) << c.kestrel << " " << c.displayOptions;
  }
}

TEST_F(SpecPages, WithoutDisplayUnitsTheDisplayControlsAreHidden) {
  Add(3, Sensor(-40, 85));
  Pb page(&list_);
  // A widget counts as invisible until its window is shown, so without this the checks below would
  // pass for any control.
  page.show();
  for (int id : {Pb::kIdUnit, Pb::kIdUnitLabel, Pb::kIdShowOut}) EXPECT_FALSE(page.GetDlgItem(id)->isVisible()) << id;
  EXPECT_TRUE(page.GetDlgItem(Pb::kIdMode)->isEnabled());
}

TEST_F(SpecPages, ChangePasswordOpensThePasswordSettingsOfTheCheckedLoggers) {
  Add(4, Sensor(-40, 85));
  for (bool kestrel : {false, true}) {
    std::unique_ptr<CWizardPage> page;
    if (kestrel) page = std::make_unique<Pb>(&list_);
    else page = std::make_unique<QG>(&list_);
    page->show();
    auto* button = qobject_cast<QPushButton*>(page->GetDlgItem(kestrel ? Pb::kIdPassword : QG::kIdPassword));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    bool opened = false;
    // Set up before the click, since the dialog runs inside click() and nothing after that line
    // executes until it closes.
    doctest::ModalAnswers answer([&opened](QWidget* modal) {
      auto* dialog = qobject_cast<CWizPage_ProgLoggerPassword*>(modal);
      if (dialog == nullptr) return;
      // Stays false unless the password dialog itself came up, and with an empty password field.
      opened = dialog->PasswordEdit()->text().isEmpty();
      // Closes the dialog so that click() returns.
      dialog->OnCommand(CDialogEx::kIdCancel);
    });
    button->click();
    EXPECT_TRUE(opened) << (kestrel ? "types 3, 13, 14" : "type 4");
  }
}

TEST_F(SpecPages, DescriptionSharedAndBoundedByItsField) {
  // The first two descriptions differ only in case and count as the same, shown in the first
  // logger's spelling. The third logger, with status 0x0100, neither makes the field blank nor
  // takes the new text.
  CLogger* a = Add(13, Sensor(-40, 85), 0, 0, "Truck 7", 400);
  CLogger* b = Add(13, Sensor(-40, 85), 0, 0, "TRUCK 7", 400);
  CLogger* fixed = Add(13, Sensor(-40, 85), 0, 0, "Fixed", 400, 0x0100);
  Pb page(&list_);
  QLineEdit* description = Edit(page, Pb::kIdDescription);
  EXPECT_EQ(description->text(), QStringLiteral("Truck 7"));
  // The loggers claim 400 characters, but the field in the record sets the bound.
  EXPECT_EQ(description->maxLength(), 127);
  // QLineEdit cuts text set this way to its maximum length, so 127 of the 200 characters remain to
  // be written.
  description->setText(QString(200, u'x'));
  ASSERT_TRUE(page.UpdateData(true)) << (messages_.empty() ? "" : messages_[0].toStdString());
  for (CLogger* logger : {a, b}) EXPECT_EQ(LibraryText(logger->Info().description, sizeof logger->Info().description), std::string(127, 'x'));
  EXPECT_EQ(LibraryText(fixed->Info().description, sizeof fixed->Info().description), "Fixed");
}

TEST_F(SpecPages, DifferentDescriptionsLeftAloneAreKept) {
  CLogger* a = Add(4, Sensor(-40, 85), 0, 0, "Freezer 1");
  CLogger* b = Add(4, Sensor(-40, 85), 0, 0, "Freezer 2");
  QG page(&list_);
  // An empty field here means that the loggers differ. Left untouched it must not be written, or
  // both names would be erased.
  EXPECT_TRUE(Edit(page, QG::kIdDescription)->text().isEmpty());
  ASSERT_TRUE(page.UpdateData(true)) << (messages_.empty() ? "" : messages_[0].toStdString());
  EXPECT_EQ(LibraryText(a->Info().description, sizeof a->Info().description), "Freezer 1");
  EXPECT_EQ(LibraryText(b->Info().description, sizeof b->Info().description), "Freezer 2");
}

TEST_F(SpecPages, CountSpinsStepWithinTheirRange) {
  SENSOR_RECORD s = Sensor(-40, 85);
  s.AlarmFlags = 0x08;
  s.AlarmDelay1 = 1;
  s.AlarmDelayMax1 = 2;
  Add(13, s);
  Pb kestrel(&list_);
  // A spin control has the id of its edit field plus one.
  auto* spin = kestrel.findChild<CUpDownCtrl*>(QString::number(Pb::kIdConsecutive + 1));
  ASSERT_NE(spin, nullptr);
  // From 1 down to 0, which the field shows as "None".
  spin->Step(-1);
  EXPECT_EQ(Edit(kestrel, Pb::kIdConsecutive)->text(), QStringLiteral("None"));
  // Four steps up from 0 reach the maximum of 2 after two; the other two must change nothing.
  for (int i = 0; i < 4; ++i) spin->Step(1);
  EXPECT_EQ(Edit(kestrel, Pb::kIdConsecutive)->text(), QStringLiteral("2"));
  // The values step by a fifth of their decimal on this page, by a half on the other.
  auto* valueSpin = kestrel.findChild<CUpDownCtrl*>(QString::number(Pb::kIdUpper + 1));
  valueSpin->Step(1);
  EXPECT_EQ(Edit(kestrel, Pb::kIdUpper)->text(), QStringLiteral("8.2"));
  QG fennick(&list_);
  // Starts again from 8.0, not 8.2: the first page never had UpdateData called, so its change did
  // not reach the logger. Half a unit down gives 7.5.
  fennick.findChild<CUpDownCtrl*>(QString::number(QG::kIdUpper + 1))->Step(-1);
  EXPECT_EQ(Edit(fennick, QG::kIdUpper)->text(), QStringLiteral("7.5"));
}

}  // namespace
