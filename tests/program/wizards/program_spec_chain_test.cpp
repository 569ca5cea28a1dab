// The program-and-configure wizard end to end for the single-sensor loggers (types 3, 4,
// 13 and 14) over pseudo-terminals: the specification and alarm page, the start-up page,
// the summary and the upload, then a fresh handle reads back from the logger everything
// the pages set.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>

#include "program/controls/combo_box.h"
#include "program/wizards/prog_logger_spec_page.h"
#include "program/wizards/startup_rules.h"
#include "program/wizards/program_wizard.h"
#include "tests/program/document/logger_edit.h"
#include "tests/program/wizards/program_wizard_fixture.h"

namespace {

using QG = CWizPage_ProgLoggerInfoQG;
using Pb = CWizPage_ProgLoggerInfoPb;
using wiztest::Next;
using wiztest::SearchOne;
using wiztest::Shot;
using wiztest::StartupEdit;

constexpr unsigned kCom = 78;

struct ChainCase {
  const char* name;
  uint32_t type;
  std::function<void(wiztest::ProgramFixture&)> start;
};
void PrintTo(const ChainCase& c, std::ostream* os) { *os << c.name; }

class SpecChain : public wiztest::ProgramFixture, public ::testing::WithParamInterface<ChainCase> {
 public:
  template <typename R>
  void StartRig() {
    rig_ = std::make_unique<R>();
    rig_->Start(kCom, 0);
  }
  void StartType13(uint8_t variant) {
    simdev::Type13Config config;
    config.variant = variant;
    config.startMinutes = static_cast<uint32_t>(simdev::Type13Logger::SecondsSince2000(2024, 2, 1, 8, 0) / 60);
    config.upperAlarm = 120;
    config.lowerAlarm = 90;
    AddLogger(kCom, config, std::vector<uint8_t>(40, 100));
  }
};

// The page's control `qg` on the type 4 page, `pb` on the other.
int Id(bool kestrel, int qg, int pb) { return kestrel ? pb : qg; }

// What the details page was given: description, limits inside the range, an alarm above
// with its counts, the other display unit where there is a choice.
struct SpecEdit {
  QString description;  // empty: the loggers take none
  uint16_t consecutive = 0, total = 0, displayUnit = 0;
};

SpecEdit EditSpecPage(CWizPage_ProgLoggerSpec* page, bool kestrel) {
  SpecEdit e;
  auto edit = [page](int id) { return qobject_cast<QLineEdit*>(page->GetDlgItem(id)); };
  QLineEdit* description = edit(Id(kestrel, QG::kIdDescription, Pb::kIdDescription));
  if (description->isEnabled()) {
    e.description = QStringLiteral("Dock 5 freezer").left(description->maxLength());
    description->setText(e.description);
  }
  const SpecLimits limits = page->Limits();
  EXPECT_LT(limits.low, 0);
  EXPECT_GT(limits.high, 12);
  edit(Id(kestrel, QG::kIdUpper, Pb::kIdUpper))->setText(QStringLiteral("12"));
  edit(Id(kestrel, QG::kIdLower, Pb::kIdLower))->setText(QStringLiteral("-4"));
  edit(Id(kestrel, QG::kIdStep, Pb::kIdStep))->setText(QStringLiteral("2"));
  auto* above = qobject_cast<QCheckBox*>(page->GetDlgItem(Id(kestrel, QG::kIdAbove, Pb::kIdAbove)));
  auto* below = qobject_cast<QCheckBox*>(page->GetDlgItem(Id(kestrel, QG::kIdBelow, Pb::kIdBelow)));
  if (above->checkState() != Qt::Checked) above->click();
  if (below->checkState() != Qt::Unchecked) below->click();
  EXPECT_TRUE(above->isEnabled());
  e.consecutive = limits.maxConsecutive > 1 ? 3 : 0;
  e.total = limits.maxTotal > 1 ? 5 : 0;
  edit(Id(kestrel, QG::kIdConsecutive, Pb::kIdConsecutive))->setText(QString::number(e.consecutive));
  edit(Id(kestrel, QG::kIdTotal, Pb::kIdTotal))->setText(QString::number(e.total));
  auto* unit = qobject_cast<QComboBox*>(page->GetDlgItem(Id(kestrel, QG::kIdUnit, Pb::kIdUnit)));
  if (unit->count() > 1) {
    unit->setCurrentIndex(unit->currentIndex() == 0 ? 1 : 0);
    e.displayUnit = static_cast<uint16_t>(unit->currentData().toInt());
  }
  return e;
}

// The sensor a fresh handle read back holds what the details page was given.
void ExpectSpec(const CLogger& check, const SpecEdit& e) {
  const SENSOR_RECORD& s = check.Sensor(0);
  ASSERT_NE(s.UnitBlock(), nullptr);
  // The limits come back in the unit the program reads them in (Celsius here), to the
  // logger's own step: whole degrees of its display unit, Fahrenheit for types 13 and 14.
  const SENSOR_UNIT_BLOCK& b = *s.UnitBlock();
  const double high = b.SpecHigh, low = b.SpecLow, step = b.Increment;
  const double oneStep = e.displayUnit == 2 ? 5.0 / 9.0 : 0.1;
  EXPECT_NEAR(high, 12, oneStep);
  EXPECT_NEAR(low, -4, oneStep);
  EXPECT_NEAR(step, 2, oneStep);
  EXPECT_EQ(s.AlarmFlags & 0x0C, 0x08);
  EXPECT_EQ(s.AlarmDelay1, e.consecutive);
  EXPECT_EQ(s.AlarmDelay2, e.total);
  if (e.displayUnit != 0) {
    EXPECT_EQ(s.DisplayUnit, e.displayUnit);
  }
}

TEST_P(SpecChain, EveryPageEditedUploadedAndReadBack) {
  GetParam().start(*this);
  if (HasFatalFailure()) return;
  const uint32_t type = GetParam().type;
  CProgramWiz wizard;
  CLogger* device = SearchFor(wizard, type, kCom);
  ASSERT_NE(device, nullptr);
  const std::string serial = device->GetSerialNumberText();
  const std::string shot = GetParam().name;
  Shot(wizard, shot + "-1-search");

  auto* page = Next<CWizPage_ProgLoggerSpec>(wizard);
  ASSERT_NE(page, nullptr) << wizard.CurrentIndex();
  const SpecEdit spec = EditSpecPage(page, type != 4);
  Shot(wizard, shot + "-2-details");
  auto* startup = Next<CWizPage_ProgLoggerStartup>(wizard);
  ASSERT_NE(startup, nullptr) << (messages_.empty() ? QString() : messages_.back()).toStdString();
  const StartupEdit trip = EditStartup(startup);
  UploadAndFinish(wizard, shot, device);
  if (HasFatalFailure()) return;

  CLogger check;
  ASSERT_TRUE(wiztest::ReadBack(check, kCom, type)) << std::hex << check.RecordedError();
  EXPECT_EQ(check.GetSerialNumberText(), serial);
  if (!spec.description.isEmpty()) {
    EXPECT_EQ(QString::fromStdString(LibraryText(check.Info().description, sizeof check.Info().description)),
              spec.description);
  }
  ExpectTrip(check, trip);
  ExpectSpec(check, spec);
  check.CloseConnection();
}

// Program again with type 14 loggers: a second one swapped in on the port takes the first
// one's settings, keeps its own serial number and description, and its battery count grows
// from its own count, not from the first logger's.
TEST_F(SpecChain, AgainProgramsASecondType14Logger) {
  doctest::Type13File trip = doctest::ColdRoomTrip(1, 40);
  trip.config.statusWord = 100;
  simdev::Type13Logger* sim = AddLogger(kCom, trip.config, trip.codes);
  CProgramWiz wizard;
  CLogger* device = SearchFor(wizard, 14, kCom);
  ASSERT_NE(device, nullptr);
  const std::string first = device->GetSerialNumberText();

  auto* page = Next<CWizPage_ProgLoggerSpec>(wizard);
  ASSERT_NE(page, nullptr);
  const SpecEdit spec = EditSpecPage(page, true);
  auto* startup = Next<CWizPage_ProgLoggerStartup>(wizard);
  ASSERT_NE(startup, nullptr) << (messages_.empty() ? QString() : messages_.back()).toStdString();
  const StartupEdit edit = EditStartup(startup);
  CWizPage_ProgLoggerUpload* upload = UploadOne(wizard, "Again14", device);
  ASSERT_NE(upload, nullptr);

  simdev::Type13Config other = trip.config;
  other.serial[0] = 0x77;
  other.description = "Dock C";
  other.statusWord = 5000;
  CWizPage_ProgLoggerUpload* second = ProgramAgain(wizard, upload, [&] {
    std::vector<uint8_t> memory = simdev::Type13Logger::MakeMemory(other);
    simdev::Type13Logger::LogReadings(memory, trip.codes);
    sim->SetMemory(memory);
  });
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->List()->GetItemText(0, 3), QStringLiteral("Success"));
  wizard.Button(CTaskWizard::kIdCancel)->click();
  CWizardThreads::Instance().JoinAll();
  QCoreApplication::processEvents();

  CLogger check;
  ASSERT_TRUE(wiztest::ReadBack(check, kCom, 14)) << std::hex << check.RecordedError();
  EXPECT_NE(check.GetSerialNumberText(), first);
  EXPECT_EQ(LibraryText(check.Info().description, sizeof check.Info().description), "Dock C");
  ExpectTrip(check, edit);
  ExpectSpec(check, spec);
  // The hours since its trip began were added to its own count (the first reading of the
  // trip to the hour; the test's clock zone may move it by a day at most).
  const int64_t hours = CSysTime(plat::LocalNow()).MinutesSince64(2000) / 60 -
                        static_cast<int64_t>(trip.config.startMinutes) / 60;
  EXPECT_NEAR(static_cast<double>(check.Info().readyPercent), static_cast<double>(5000 + hours), 30);
  check.CloseConnection();
}

// The trip duration the start-up page names ("at least 20 Days") is one the finish beside
// it lasts, from the first reading to the last, at the interval the page shows: as the
// page opens, after each offered duration is chosen, and after the readings are typed.
TEST_F(SpecChain, TheTripDurationNamedIsOneTheFinishLasts) {
  StartType13(1);
  CProgramWiz wizard;
  ASSERT_NE(SearchFor(wizard, 14, kCom), nullptr);
  ASSERT_NE(Next<CWizPage_ProgLoggerSpec>(wizard), nullptr);
  auto* startup = Next<CWizPage_ProgLoggerStartup>(wizard);
  ASSERT_NE(startup, nullptr);
  auto* named = qobject_cast<CMyComboBox*>(startup->GetDlgItem(CWizPage_ProgLoggerStartup::kIdTripDuration));
  auto* days = qobject_cast<QSpinBox*>(startup->GetDlgItem(CWizPage_ProgLoggerStartup::kIdDurationDays));
  auto* rest = qobject_cast<CTimeSpanEdit*>(startup->GetDlgItem(CWizPage_ProgLoggerStartup::kIdDuration));
  auto* readings = qobject_cast<QSpinBox*>(startup->GetDlgItem(CWizPage_ProgLoggerStartup::kIdReadings));
  ASSERT_TRUE(named != nullptr && days != nullptr && rest != nullptr && readings != nullptr);
  ASSERT_GT(named->count(), 1);
  const auto agrees = [&](const char* when) {
    const int index = named->currentIndex();
    if (index == 0) return;  // the user's own
    const auto seconds = static_cast<uint32_t>(named->GetItemDataAt(index));
    const uint64_t lasts = uint64_t{86400} * static_cast<uint32_t>(days->value()) + rest->Seconds();
    EXPECT_GE(lasts, seconds) << when << ": " << named->currentText().toStdString() << " beside "
                              << days->value() << " days and " << rest->Seconds() << " s";
    EXPECT_EQ(IntervalForDuration(startup->Limits(), seconds), startup->Interval())
        << when << ": " << named->currentText().toStdString();
  };
  agrees("as opened");
  for (int i = 1; i < named->count(); ++i) {
    named->setCurrentIndex(i);
    EXPECT_EQ(named->currentIndex(), i) << named->itemText(i).toStdString();
    agrees("chosen");
  }
  const uint32_t capacity = startup->Limits().capacity;
  for (uint32_t n : {capacity, capacity - 1, 1868u, 1921u, 2u}) {
    startup->SetInterval(900);
    readings->setValue(static_cast<int>(std::min(n, capacity)));
    agrees("typed");
  }
  wizard.Button(CTaskWizard::kIdCancel)->click();
}

// The upload's list gives each column its share of the list's width (description and
// product code 3/10, serial number and result 1/5), and none less than its entries.
TEST_F(SpecChain, TheUploadListGivesEachColumnItsShare) {
  StartType13(1);
  CProgramWiz wizard;
  CLogger* device = SearchFor(wizard, 14, kCom);
  ASSERT_NE(device, nullptr);
  ASSERT_NE(Next<CWizPage_ProgLoggerSpec>(wizard), nullptr);
  ASSERT_NE(Next<CWizPage_ProgLoggerStartup>(wizard), nullptr);
  CWizPage_ProgLoggerUpload* upload = UploadOne(wizard, "Shares14", device);
  ASSERT_NE(upload, nullptr);
  QTreeWidget* list = upload->List();
  const int width = list->viewport()->width() - list->verticalScrollBar()->sizeHint().width();
  const int shares[] = {3, 2, 3, 2};
  for (int column = 0; column < 4; ++column) {
    EXPECT_GE(list->columnWidth(column), width * shares[column] / 10) << "column " << column << " of " << width;
    EXPECT_GE(list->columnWidth(column), static_cast<const QAbstractItemView*>(list)->sizeHintForColumn(column))
        << "column " << column;
  }
  wizard.Button(CTaskWizard::kIdCancel)->click();
}

// A type-4 logger told to wait 30 minutes after its switch start: the summary says so in
// the words the logger's properties say it once programmed, read back by a fresh handle.
TEST_F(SpecChain, Type4SummarySaysWhatItsPropertiesThenSay) {
  StartRig<wiztest::Type4Rig>();
  if (HasFatalFailure()) return;
  CProgramWiz wizard;
  CLogger* device = SearchFor(wizard, 4, kCom);
  ASSERT_NE(device, nullptr);
  ASSERT_NE(Next<CWizPage_ProgLoggerSpec>(wizard), nullptr);
  auto* startup = Next<CWizPage_ProgLoggerStartup>(wizard);
  ASSERT_NE(startup, nullptr);
  const StartupLimits limits = startup->Limits();
  ASSERT_EQ(limits.startModes & 0x27, 0x24) << "a switch, with an activation delay";
  startup->SetInterval(900);
  qobject_cast<QRadioButton*>(startup->GetDlgItem(CWizPage_ProgLoggerStartup::kIdWait))->setChecked(true);
  qobject_cast<CTimeSpanEdit*>(startup->GetDlgItem(CWizPage_ProgLoggerStartup::kIdActivation))->SetSeconds(1800);
  qobject_cast<QRadioButton*>(startup->GetDlgItem(CWizPage_ProgLoggerStartup::kIdFinishReadings))->setChecked(true);
  const int readings = static_cast<int>(std::min<uint32_t>(limits.capacity, 1988));
  qobject_cast<QSpinBox*>(startup->GetDlgItem(CWizPage_ProgLoggerStartup::kIdReadings))->setValue(readings);
  EXPECT_EQ(qobject_cast<QLabel*>(startup->GetDlgItem(CWizPage_ProgLoggerStartup::kIdAfterText))->text(),
            QStringLiteral("after a switch start"));

  QString sentence;
  UploadAndFinish(wizard, "Type4Wait", device, &sentence);
  if (HasFatalFailure()) return;
  const std::string said = sentence.toStdString();
  EXPECT_NE(said.find("in 30 minutes after a switch start has been detected"), std::string::npos) << said;

  // The logger holds what the summary said.
  CLogger check;
  ASSERT_TRUE(wiztest::ReadBack(check, kCom, 4)) << std::hex << check.RecordedError();
  // The trip record is packed: its fields are copied before they are compared.
  const uint16_t mode = check.Trip().startMode;
  const plat::SYSTEMTIME delay = check.Trip().startTime;
  const uint32_t interval = check.Trip().interval, limit = check.Trip().readingLimit;
  EXPECT_EQ(mode, 0x20);
  EXPECT_EQ(ProgrammedDelaySeconds(delay), 1800u);
  EXPECT_EQ(interval, 900u);
  EXPECT_EQ(limit, static_cast<uint32_t>(readings));
  // Its properties say it in the same words until its switch starts it (the simulated
  // logger goes on flagging the trip it logged before as running).
  doctest::EditTrip(check, [](TRIP_INFO& t) { t.flags = static_cast<uint16_t>(t.flags & ~CLogger::kTripStarted); });
  EXPECT_EQ(check.GetDescriptionText(true), said);
  check.CloseConnection();
}

INSTANTIATE_TEST_SUITE_P(
    Types, SpecChain,
    ::testing::Values(ChainCase{"Type3", 3, [](auto& f) { static_cast<SpecChain&>(f).StartRig<wiztest::Type3Rig>(); }},
                      ChainCase{"Type4", 4, [](auto& f) { static_cast<SpecChain&>(f).StartRig<wiztest::Type4Rig>(); }},
                      ChainCase{"Type13", 13, [](auto& f) { static_cast<SpecChain&>(f).StartType13(0); }},
                      ChainCase{"Type14", 14, [](auto& f) { static_cast<SpecChain&>(f).StartType13(1); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
