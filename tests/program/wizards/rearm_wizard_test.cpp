// The restart wizard against simulated loggers on pseudo-terminals: each start mode, with
// and without the computer's clock, is written and read back from the logger through a
// handle of its own; the start delays it accepts; the box that empties the readers, and
// where it is offered.
#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>

#include "devicelib/include/vmapi_errors.h"
#include "platform/clock.h"
#include "program/controls/control_notify.h"
#include "program/controls/date_time_ctrl.h"
#include "program/controls/month_cal_ctrl.h"
#include "program/controls/list_ctrl.h"
#include "program/wizards/locate_page.h"
#include "program/wizards/rearm_wizard.h"
#include "tests/devicelib/readers/type15/type15_test_support.h"
#include "tests/devicelib/readers/type5/reader_test_support.h"
#include "tests/devices/reader_device.h"
#include "tests/devices/reader_records.h"
#include "tests/program/wizards/logger_rigs.h"
#include "tests/program/wizards/wizard_test_support.h"

namespace {

using wiztest::RunUntil;

// Drives the wizards that restart loggers from the search page to the results page, against
// simulated loggers and readers on ports of the test's own. A test starts its simulators first,
// then sets the identify order and the ports, because the search that follows depends on both. It
// then clicks Next to reach the page with the start conditions, sets that page's controls and lets
// Qt process events before the restart writes anything. Outcomes are judged in the results list
// and, where it matters, from the device side: by a second connection to the logger or by what the
// simulated reader still holds.
constexpr unsigned kCom = 77;

// Tries both sides of each limit: 120 seconds is 2 * 60 and 31536000 is 365 * 86400. A refusal of
// 0 means the delay is accepted, 20101 that it is too short and 20102 that it is too long. The -5
// case keeps the seconds signed: read as unsigned it would be a huge delay and come back as 20102.
TEST(StartDelayRefusal, AcceptsFromTwoMinutesToAYear) {
  struct Case {
    int64_t seconds;
    uint32_t refusal;
  };
  for (const Case& c : {Case{119, 20101}, Case{120, 0}, Case{31536000, 0}, Case{31536001, 20102}, Case{-5, 20101}})
    EXPECT_EQ(StartDelayRefusal(c.seconds), c.refusal) << c.seconds;
}

// A type 13 logger of the task fixture as a rig.
class Type13Rig : public wiztest::Rig {
 public:
  // The rig takes a callback because adding a logger is the fixture's job. The rig builds the
  // trip, and the simulated logger stays with the fixture.
  explicit Type13Rig(std::function<void(unsigned, const doctest::Type13File&)> add) : add_(std::move(add)) {}
  uint32_t Type() const override { return 13; }
  void Start(unsigned com, int n) override { add_(com, doctest::ColdRoomTrip(0, static_cast<int>(Count(n)))); }
  // Empty because the tests here use this rig only for its type, its start and its count, and
  // compare no readings with it.
  std::vector<std::vector<double>> Expected(int) const override { return {}; }
  bool IsTemperature(int) const override { return true; }

 private:
  // The callback given in StartRig captures the fixture's this pointer, so the rig must not
  // outlive the fixture. Holding the rig in the fixture's own rig_ member keeps that so.
  std::function<void(unsigned, const doctest::Type13File&)> add_;
};

struct RearmCase {
  const char* name;
  int type;  // 2, 10 or 13
  // Used as an index into the radio button table of the test: 1 waits for a trigger, 2 starts
  // after a delay, 3 starts at a set time.
  int mode;
  bool setClock;
};

// Serves the parameterized test and also a plain TEST_F, which has no parameter and so must not
// call GetParam. StartRig therefore takes the type as an argument instead of reading it from the
// case.
class RearmWizard : public wiztest::WizardFixture, public ::testing::WithParamInterface<RearmCase> {
 protected:
  // The base teardown runs while the rig still exists, and the rig goes only afterwards.
  void TearDown() override {
    WizardFixture::TearDown();
    rig_.reset();
  }
  // The type must be 2, 10 or 13: no other value sets rig_, which is dereferenced right after the
  // choice. Identification is then narrowed to the rig's own type and the search to its single
  // port, which is why the tests can count on exactly one item in the list.
  void StartRig(int type) {
    if (type == 2) rig_ = std::make_unique<wiztest::Type2Rig>();
    if (type == 10) rig_ = std::make_unique<wiztest::Type10Rig>();
    if (type == 13)
      rig_ = std::make_unique<Type13Rig>(
          [this](unsigned com, const doctest::Type13File& trip) { AddLogger(com, trip.config, trip.codes); });
    rig_->Start(kCom, 0);
    settings_->m_identifyOrder = {rig_->Type()};
    SetPorts({kCom});
  }
  std::unique_ptr<wiztest::Rig> rig_;
};

TEST_P(RearmWizard, WritesTheStartConditionsThatReadBack) {
  const RearmCase& c = GetParam();
  StartRig(c.type);
  // A fatal assertion inside StartRig leaves only StartRig, so the test has to look for it and
  // stop here itself.
  if (HasFatalFailure()) return;

  CRearmWiz wizard;
  // Answers the password question without a dialog: the zeroed buffer reads as an empty string,
  // and true reports that a password was given.
  wizard.m_askPassword = [](CLogger*, int, char* buffer, size_t size, QWidget*) {
    std::memset(buffer, 0, size);
    return true;
  };
  auto* search = Search<CWizPage_RearmLocate>(wizard);
  ASSERT_NE(search, nullptr);
  ASSERT_EQ(wizard.List().Items().size(), 1u);
  // A logger whose programming is protected waits for the user's check (and password).
  if (search->List()->GetCheckState(0) == 0) search->List()->Toggle(0);
  // Lets queued events run, so that the check state read next reflects a toggle made just before.
  QCoreApplication::processEvents();
  ASSERT_EQ(wizard.List().Items()[0].CheckState(), 1);
  EXPECT_TRUE(wizard.Restartable());
  // Copied by value before the restart, so the later decision whether the mode should succeed
  // rests on what the logger offered at the search.
  const uint16_t supported = wizard.List().Items()[0].Device()->Trip().startModesSupported;

  wizard.Button(CTaskWizard::kIdNext)->click();
  auto* reset = qobject_cast<CWizPage_RearmReset*>(wizard.CurrentPage());
  ASSERT_NE(reset, nullptr);
  EXPECT_EQ(wizard.Button(CTaskWizard::kIdNext)->text(), QString("Re&arm >"));
  // No reader was found: nothing to empty.
  EXPECT_FALSE(reset->GetDlgItem(CWizPage_GetReset::kIdDeleteBlocks)->isVisible());
  // Indexed by the mode, which starts at 1; slot 0 is only a filler.
  const int radios[] = {0, CWizPage_GetReset::kIdWait, CWizPage_GetReset::kIdStartIn, CWizPage_GetReset::kIdStartAt};
  auto* radio = qobject_cast<QRadioButton*>(reset->GetDlgItem(radios[c.mode]));
  ASSERT_NE(radio, nullptr);
  // A mode the page does not offer for this type is skipped, not failed. GTEST_SKIP returns from
  // the test body, so nothing is written in that case.
  if (!radio->isEnabled()) GTEST_SKIP() << "type " << c.type << " offers no mode " << c.mode;
  // The start lies two hours ahead, on a whole minute: at 10:15:42, adding 7200 seconds gives
  // 12:15:42, and clearing the seconds gives 12:15:00.
  CSysTime startAt(plat::LocalNow());
  startAt.AddSeconds(7200);
  startAt.wSecond = 0;
  // Only the control that belongs to the mode is filled in. The 3600 seconds lie well inside the
  // accepted delays of 120 to 31536000.
  if (c.mode == 2) qobject_cast<CTimeSpanEdit*>(reset->GetDlgItem(CWizPage_GetReset::kIdStartDelay))->SetSeconds(3600);
  if (c.mode == 3) qobject_cast<SECDateTimeCtrl*>(reset->GetDlgItem(CWizPage_GetReset::kIdStartTime))->SetDateTime(startAt);
  radio->setChecked(true);
  auto* clock = qobject_cast<QCheckBox*>(reset->GetDlgItem(CWizPage_GetReset::kIdSetClock));
  ASSERT_NE(clock, nullptr);
  EXPECT_TRUE(clock->isChecked());  // a new trip offers the computer's clock
  clock->setChecked(c.setClock);
  QCoreApplication::processEvents();
  // Checks that the page's choices reached the wizard's settings before the restart uses them, so
  // a wrong result further down can be told from a choice that was never stored.
  EXPECT_EQ(wizard.Rearm().Mode(), c.mode);
  EXPECT_EQ(wizard.Rearm().setClock, c.setClock ? 1u : 0u);

  // Translates the mode into start mode bits. Waiting for a trigger has three possible bits, 0x07,
  // and any one of them is enough; the delay is 0x10 and the set time 0x08. With a supported mask
  // of 0x09, for example, modes 1 and 3 overlap it, while mode 2 gives 0x09 & 0x10 = 0 and is
  // expected to fail.
  const uint16_t wanted = c.mode == 1 ? 0x07 : c.mode == 2 ? 0x10 : 0x08;
  const bool takes = (supported & wanted) != 0;
  auto* upload = Restart<CWizPage_RearmUpload>(wizard);
  ASSERT_NE(upload, nullptr);
  ASSERT_EQ(upload->List()->GetItemCount(), 1);
  CLogger* device = wizard.List().Items()[0].Device();
  EXPECT_EQ(qobject_cast<QCheckBox*>(upload->GetDlgItem(CWizPage_GetFinish::kIdAgain))->text(),
            QString("Restart additional loggers and/or Quillors"));
  if (!takes) {
    // A mode the logger does not have ends in a clear failure, and Finish stays off.
    EXPECT_EQ(upload->List()->GetItemText(0, 2), QString("Failure"));
    EXPECT_FALSE(wizard.Button(CTaskWizard::kIdNext)->isEnabled());
    return;
  }
  ASSERT_EQ(upload->List()->GetItemText(0, 2), QString("Success")) << std::hex << device->RecordedError();
  EXPECT_TRUE(wizard.Button(CTaskWizard::kIdNext)->isEnabled());

  // A separate CLogger opens the same port, so the values checked below are read from the logger
  // and not from what the wizard's own object remembers. The identify order and the password are
  // set before the configuration is read.
  CLogger check;
  ASSERT_EQ(check.InitSerialConnection(kCom, nullptr, 0), 1);
  uint32_t order[] = {rig_->Type()};
  check.SetIdentifyOrder(order, 1);
  check.ConfirmPassword("", 0, 3);
  ASSERT_EQ(check.ReadConfiguration(), 1) << std::hex << check.RecordedError();
  EXPECT_NE(check.Trip().flags & CLogger::kTripProgrammed, 0);
  const CSysTime programmed = check.GetProgrammedStartTime();
  // Any of the three trigger bits will do here, while the set time further down must read back as
  // exactly 0x08.
  if (c.mode == 1) {
    EXPECT_NE(check.Trip().startMode & 0x07, 0) << check.Trip().startMode;
  } else if (c.mode == 2) {
    // A logger that keeps only a start time has the end of the delay as its start, in
    // its own clock's reckoning.
    EXPECT_TRUE(check.Trip().startMode == 0x10 || check.Trip().startMode == 0x08) << check.Trip().startMode;
    // The due time is reckoned from now, somewhat later than the logger was given its delay, so
    // the two differ by the time spent in between. If 40 seconds have passed, the difference is
    // -40, well within the 300 allowed. Without the clock set, the logger's time may have nothing
    // to do with the computer's, so there is nothing to compare.
    if (check.Trip().startMode == 0x08 && c.setClock) {
      CSysTime due(plat::LocalNow());
      due.AddSeconds(3600);
      EXPECT_LE(std::abs(programmed.DiffSeconds64(due)), 300);
    }
  } else {
    EXPECT_EQ(check.Trip().startMode, 0x08);
    // Within the few minutes a logger's own start reckoning may take; a logger whose
    // clock was left alone may count the year from its own.
    if (c.setClock) {
      EXPECT_LE(std::abs(programmed.DiffSeconds64(startAt)), 300);
    } else {
      // Only the year is replaced, so month, day and time must still agree. A start of 12:15:00 on
      // 1 June that the logger places in another year differs by 0 seconds once the year is
      // aligned.
      CSysTime sameYear = programmed;
      sameYear.wYear = startAt.wYear;
      EXPECT_LE(std::abs(sameYear.DiffSeconds64(startAt)), 300);
    }
  }
  // On the last page the Next button acts as Finish, so the click must close the wizard as
  // accepted.
  wizard.Button(CTaskWizard::kIdNext)->click();
  EXPECT_EQ(wizard.result(), QDialog::Accepted);
}

// Three logger types by three modes, each with and without the clock, make 18 cases. The names
// become part of the test names, so they must be unique and contain only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Modes, RearmWizard,
                         ::testing::Values(RearmCase{"Type2TriggerClock", 2, 1, true},
                                           RearmCase{"Type2TriggerNoClock", 2, 1, false},
                                           RearmCase{"Type2DelayClock", 2, 2, true},
                                           RearmCase{"Type2DelayNoClock", 2, 2, false},
                                           RearmCase{"Type2AtClock", 2, 3, true},
                                           RearmCase{"Type2AtNoClock", 2, 3, false},
                                           RearmCase{"Type10TriggerClock", 10, 1, true},
                                           RearmCase{"Type10TriggerNoClock", 10, 1, false},
                                           RearmCase{"Type10DelayClock", 10, 2, true},
                                           RearmCase{"Type10DelayNoClock", 10, 2, false},
                                           RearmCase{"Type10AtClock", 10, 3, true},
                                           RearmCase{"Type10AtNoClock", 10, 3, false},
                                           RearmCase{"Type13TriggerClock", 13, 1, true},
                                           RearmCase{"Type13TriggerNoClock", 13, 1, false},
                                           RearmCase{"Type13DelayClock", 13, 2, true},
                                           RearmCase{"Type13DelayNoClock", 13, 2, false},
                                           RearmCase{"Type13AtClock", 13, 3, true},
                                           RearmCase{"Type13AtNoClock", 13, 3, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// "Wait" with the activation delay the page opens on (none): the logger starts on its
// trigger alone, whatever limits it sets a delay between. Both wizards that restart
// loggers take it without a word.
enum class Restarter { kRestartWizard, kDownloadWizard };

class WaitWithoutDelay : public wiztest::WizardFixture, public ::testing::WithParamInterface<Restarter> {};

// Runs the same steps on both wizards through a CTaskWizard pointer; only building the wizard and
// reaching the page with the start conditions differ. The download wizard has to pass its download
// step first.
TEST_P(WaitWithoutDelay, IsTakenAsThePageOpened) {
  wiztest::Type4Rig rig;
  rig.Start(kCom, 0);
  if (HasFatalFailure()) return;
  settings_->m_identifyOrder = {4};
  SetPorts({kCom});
  // Collects the messages shown from here on, so the test can later prove that the zero delay
  // raised none.
  doctest::CapturedMessages messages;
  std::unique_ptr<CTaskWizard> wizard;
  CTaskCommWizData* list = nullptr;
  if (GetParam() == Restarter::kRestartWizard) {
    auto rearm = std::make_unique<CRearmWiz>();
    // The list is fetched while the concrete type is still at hand. Moving the unique_ptr changes
    // only the owner and not the object's address, so this pointer stays valid as long as the
    // wizard lives.
    list = &rearm->List();
    wizard = std::move(rearm);
  } else {
    auto download = std::make_unique<CDownloadWiz>();
    list = &download->List();
    wizard = std::move(download);
  }
  // A logger whose restart level is protected is unlocked with its (empty) password.
  wizard->m_askPassword = [](CLogger*, int, char* buffer, size_t size, QWidget*) {
    std::memset(buffer, 0, size);
    return true;
  };
  if (GetParam() == Restarter::kRestartWizard) {
    ASSERT_NE(Search<CWizPage_RearmLocate>(*wizard), nullptr);
  } else {
    // The cast is sound because the same parameter chose the concrete class above.
    auto& download = static_cast<CDownloadWiz&>(*wizard);
    ASSERT_NE(Search(download), nullptr);
    ASSERT_NE(Download(download), nullptr);
  }
  ASSERT_EQ(list->Items().size(), 1u);
  ASSERT_EQ(list->Items()[0].CheckState(), 1);
  // The logger sets limits to an activation delay: at least a minute when there is one.
  const CLogger& logger = *list->Items()[0].Device();
  // The test depends on these limits: with a lower limit above zero, a delay of 0 lies outside the
  // range, and a plain range check would refuse it. Were the lower limit 0, the test would pass
  // without showing anything.
  ASSERT_GT(logger.Trip().productValue1, 0u);
  ASSERT_GT(logger.Trip().productValue2, logger.Trip().productValue1);

  wizard->Button(CTaskWizard::kIdNext)->click();
  // Cast to the base page class, which the pages of both wizards share.
  auto* reset = qobject_cast<CWizPage_GetReset*>(wizard->CurrentPage());
  ASSERT_NE(reset, nullptr);
  auto* wait = qobject_cast<QRadioButton*>(reset->GetDlgItem(CWizPage_GetReset::kIdWait));
  ASSERT_TRUE(wait->isEnabled());
  wait->setChecked(true);
  QCoreApplication::processEvents();
  // The delay is only read, never set, since the value the page opens with is the very thing under
  // test.
  ASSERT_EQ(qobject_cast<CTimeSpanEdit*>(reset->GetDlgItem(CWizPage_GetReset::kIdActivation))->Seconds(), 0u);

  auto* finish = Restart(*wizard);
  // The first message is looked up only when the expectation fails, so an empty list is not
  // indexed.
  EXPECT_TRUE(messages.shown.empty()) << messages.shown[0].text.toStdString();
  ASSERT_NE(finish, nullptr);
  ASSERT_EQ(finish->List()->GetItemCount(), 1);
  EXPECT_EQ(finish->List()->GetItemText(0, 2), QString("Success"));
  EXPECT_NE(list->Items()[0].Device()->Trip().startModesSupported & 0x07, 0);
}

INSTANTIATE_TEST_SUITE_P(Wizards, WaitWithoutDelay,
                         ::testing::Values(Restarter::kRestartWizard, Restarter::kDownloadWizard),
                         [](const auto& info) {
                           return std::string(info.param == Restarter::kRestartWizard ? "Restart" : "Download");
                         });

// A restart that failed says why in the results of a program task, not of a download.
TEST_F(RearmWizard, AFailedRestartShowsItsReasonAsAProgramResult) {
  // By the time the logger is swapped further down, the wizard has already identified the first
  // one and taken its start mode. The failure therefore arises while writing, not in the search.
  StartRig(13);
  CRearmWiz wizard;
  ASSERT_NE(Search<CWizPage_RearmLocate>(wizard), nullptr);
  ASSERT_EQ(wizard.List().Items().size(), 1u);
  ASSERT_EQ(wizard.List().Items()[0].CheckState(), 1);
  wizard.Button(CTaskWizard::kIdNext)->click();
  auto* reset = qobject_cast<CWizPage_RearmReset*>(wizard.CurrentPage());
  ASSERT_NE(reset, nullptr);
  qobject_cast<QRadioButton*>(reset->GetDlgItem(CWizPage_GetReset::kIdWait))->setChecked(true);
  QCoreApplication::processEvents();
  // Another logger of the type takes its place before the new start conditions go out.
  tasktest::SwapLogger(*sims_.front(), doctest::ColdRoomTrip(0, static_cast<int>(rig_->Count(0))), 0x35);
  auto* upload = Restart<CWizPage_RearmUpload>(wizard);
  ASSERT_NE(upload, nullptr);
  ASSERT_EQ(upload->List()->GetItemText(0, 2), QString("Failure"));

  // The context menu notification is sent to the page by hand, with a menu owned by the test, so
  // no popup opens that would wait for a user.
  QMenu menu;
  NotifyRecord record;
  record.code = kNotifyListContextMenu;
  record.item = 0;
  record.menu = &menu;
  upload->OnNotify(record);
  ASSERT_EQ(menu.actions().size(), 1);
  EXPECT_EQ(menu.actions()[0]->text(), QString("&Show reason for failure"));
  QString title;
  // Queued before the menu action is triggered, because the dialog is modal and the trigger does
  // not return until it closes. The dialog's own event loop runs this timer, which notes the title
  // and closes the dialog. If no dialog is active, the title stays empty and the comparison below
  // fails.
  QTimer::singleShot(0, [&title] {
    QWidget* dialog = QApplication::activeModalWidget();
    if (dialog == nullptr) return;
    title = dialog->windowTitle();
    static_cast<QDialog*>(dialog)->accept();
  });
  menu.actions()[0]->trigger();
  EXPECT_EQ(title, QString("Program and Configure Results"));
}

// A base station found beside a logger is crossed; its stored trips go only when the user
// checks the box in this run, whatever an earlier run chose.
class StationBeside : public wiztest::WizardFixture, public ::testing::WithParamInterface<bool> {};

// Runs once with the box checked and once with it left alone, and counts the station's stored
// records afterwards to see whether they were deleted.
TEST_P(StationBeside, KeepsItsStoredTripsUnlessTheBoxIsChecked) {
  const bool empty = GetParam();
  constexpr unsigned kStationCom = 78;
  doctest::Type13File trip = doctest::ColdRoomTrip(0, 20);
  AddLogger(kCom, trip.config, trip.codes);
  ASSERT_EQ(SetStoredProfile(type15test::QuickProfile(15), 15, COMM_KIND_SERIAL), 1);
  simdev::Type15Station station(kStationCom);
  station.SetPacing(false);
  station.SetCommSettings(0x88, 256);
  simdev::Type15Station::LoggerState state;
  // Sets the clock 40 intervals past the start, matching the 40 readings stored below. The minutes
  // are widened to 64 bits before they are multiplied by 60.
  state.clockSeconds = int64_t{type15test::Minutes(2024, 2, 1, 8, 0)} * 60 + 40 * type15test::kIntervalSeconds;
  station.AddRecord(simdev::Type15Station::LoggerRecord(type15test::LoggerMemory(type15test::Codes(40), "Radio 1"), state));
  station.Start();
  // The starting point for the final count: one stored trip, which must be gone with the box
  // checked and still there without it.
  ASSERT_EQ(station.RecordCount(), 1u);
  settings_->m_identifyOrder = {13, 15};
  SetPorts({kCom, kStationCom});
  // An earlier run chose to empty the readers.
  RememberedRearmSettings().flags |= REARM_SETTINGS::kDeleteBlock;

  // Built after the remembered flag was set, so a box that followed the earlier run would show up
  // as checked below.
  CRearmWiz wizard;
  ASSERT_NE(Search<CWizPage_RearmLocate>(wizard), nullptr);
  ASSERT_EQ(wizard.List().Items().size(), 2u);
  // State 1 is a checked item and state 3 a crossed one, so the logger is to be restarted and the
  // station is not.
  for (const CTaskCommWizDataItem& item : wizard.List().Items())
    EXPECT_EQ(item.CheckState(), item.GetProductType() == 15 ? 3 : 1) << item.GetProductType();
  wizard.Button(CTaskWizard::kIdNext)->click();
  auto* reset = qobject_cast<CWizPage_RearmReset*>(wizard.CurrentPage());
  ASSERT_NE(reset, nullptr);
  auto* box = qobject_cast<QCheckBox*>(reset->GetDlgItem(CWizPage_GetReset::kIdDeleteBlocks));
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->isVisible());
  EXPECT_TRUE(box->isEnabled());
  EXPECT_FALSE(box->isChecked());
  qobject_cast<QRadioButton*>(reset->GetDlgItem(CWizPage_GetReset::kIdWait))->setChecked(true);
  // Set in both runs; for false this leaves the box as the page opened it.
  box->setChecked(empty);
  QCoreApplication::processEvents();

  auto* upload = Restart<CWizPage_RearmUpload>(wizard);
  ASSERT_NE(upload, nullptr);
  // The logger, and the station only when it is to be emptied.
  ASSERT_EQ(upload->List()->GetItemCount(), empty ? 2 : 1);
  for (int row = 0; row < upload->List()->GetItemCount(); ++row)
    EXPECT_EQ(upload->List()->GetItemText(row, 2), QString("Success")) << row;
  // Asked of the simulator itself, since a row reading Success does not prove that the trip was
  // deleted.
  EXPECT_EQ(station.RecordCount(), empty ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Box, StationBeside, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Checked" : "LeftAlone"); });

// The box that empties the readers is offered only for a device that can delete its
// stored trips: a reader of type 5, 9 or 11 holding a trip beside a logger hides it, a
// base station shows it.
struct StoringCase {
  const char* name;
  uint8_t type;
  // Goes into the reader layout for types 5, 9 and 11; the type 15 case does not use it.
  uint8_t major;
  bool offered;
};
// GoogleTest finds this by argument lookup and prints the case by its name. Otherwise it would
// dump the raw bytes of the struct, including a pointer value.
void PrintTo(const StoringCase& c, std::ostream* os) { *os << c.name; }

class StoringBeside : public wiztest::WizardFixture, public ::testing::WithParamInterface<StoringCase> {};

// Places either a base station or a reader with one stored trip beside the logger, and compares
// the box with the case's expectation. Both kinds of device are crossed in the list, so the check
// state alone cannot decide whether the box is offered.
TEST_P(StoringBeside, OffersTheBoxOnlyWhereTheTripsCanGo) {
  const StoringCase& c = GetParam();
  constexpr unsigned kStoringCom = 79;
  doctest::Type13File trip = doctest::ColdRoomTrip(0, 20);
  AddLogger(kCom, trip.config, trip.codes);
  // Just one of these two is set, and the end of the test tells the cases apart by it. Both are
  // declared before the wizard and so are destroyed after it, which keeps the device present for
  // as long as the wizard may use it.
  std::unique_ptr<simdev::SimulatedReader> reader;
  std::unique_ptr<simdev::Type15Station> station;
  if (c.type == 15) {
    ASSERT_EQ(SetStoredProfile(type15test::QuickProfile(15), 15, COMM_KIND_SERIAL), 1);
    station = std::make_unique<simdev::Type15Station>(kStoringCom);
    station->SetPacing(false);
    station->SetCommSettings(0x88, 256);
    simdev::Type15Station::LoggerState state;
    state.clockSeconds = int64_t{type15test::Minutes(2024, 2, 1, 8, 0)} * 60 + 40 * type15test::kIntervalSeconds;
    station->AddRecord(simdev::Type15Station::LoggerRecord(type15test::LoggerMemory(type15test::Codes(40), "Radio 1"), state));
    station->Start();
  } else {
    ASSERT_TRUE(readertest::UseQuickProfiles());
    // This logger is never started. It only supplies the memory from which the reader's stored
    // record is built, so its memory must be filled before the record is made.
    simdev::A5Logger held(0, simdev::A5Type1Layout(1, 1));
    held.SetMemory(readertest::Type1SmallMemory(held, 30, 60));
    reader = std::make_unique<simdev::SimulatedReader>(kStoringCom, simdev::ReaderLayoutOf(c.type, c.major, 0));
    reader->SetLineRate(0);
    reader->SetDataArea(simdev::JoinRecords({simdev::A5LoggerRecord(1, held, readertest::Type1SmallShape())}));
    reader->Start();
  }
  settings_->m_identifyOrder = {13, c.type};
  SetPorts({kCom, kStoringCom});

  CRearmWiz wizard;
  ASSERT_NE(Search<CWizPage_RearmLocate>(wizard), nullptr);
  ASSERT_EQ(wizard.List().Items().size(), 2u);
  for (const CTaskCommWizDataItem& item : wizard.List().Items())
    EXPECT_EQ(item.CheckState(), item.GetProductType() == c.type ? 3 : 1) << item.GetProductType();
  wizard.Button(CTaskWizard::kIdNext)->click();
  auto* reset = qobject_cast<CWizPage_RearmReset*>(wizard.CurrentPage());
  ASSERT_NE(reset, nullptr);
  auto* box = qobject_cast<QCheckBox*>(reset->GetDlgItem(CWizPage_GetReset::kIdDeleteBlocks));
  ASSERT_NE(box, nullptr);
  // Visibility and enabling are checked separately, so a box that is hidden but still enabled
  // would fail for the readers.
  EXPECT_EQ(box->isVisible(), c.offered);
  EXPECT_EQ(box->isEnabled(), c.offered);
  EXPECT_FALSE(box->isChecked());
  // Only the reader cases go on to a restart; the base station case ends with the state of the
  // box.
  if (reader != nullptr) {
    // The restart leaves the reader alone: nothing is written to it.
    qobject_cast<QRadioButton*>(reset->GetDlgItem(CWizPage_GetReset::kIdWait))->setChecked(true);
    QCoreApplication::processEvents();
    auto* upload = Restart<CWizPage_RearmUpload>(wizard);
    ASSERT_NE(upload, nullptr);
    // One row, for the logger: the reader must not be listed as a device to be written.
    ASSERT_EQ(upload->List()->GetItemCount(), 1);
    EXPECT_EQ(upload->List()->GetItemText(0, 2), QString("Success"));
    // The reader's side of the same claim: it saw no write, and its stored trip is still in its
    // data area.
    EXPECT_TRUE(reader->Writes().empty());
    EXPECT_FALSE(reader->DataArea().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Devices, StoringBeside,
                         ::testing::Values(StoringCase{"Type5", 5, 3, false}, StoringCase{"Type9", 9, 2, false},
                                           StoringCase{"Type11", 11, 4, false}, StoringCase{"Type15", 15, 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
