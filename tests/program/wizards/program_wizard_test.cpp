// The program-and-configure wizard end to end against simulated loggers over
// pseudo-terminals: every page of the chain is edited, the settings are uploaded, and a
// fresh handle reads back from the logger everything the pages set.
#include <QCheckBox>
#include <QPixmap>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "program/controls/check_states.h"
#include "program/controls/list_ctrl.h"
#include "program/controls/static_text.h"
#include "program/framework/message_box.h"
#include "program/wizards/get_reset_page.h"
#include "program/wizards/locate_page.h"
#include "program/wizards/prog_logger_clock_page.h"
#include "program/wizards/prog_logger_info_page.h"
#include "program/wizards/prog_logger_sensors_page.h"
#include "program/wizards/prog_logger_startup_page.h"
#include "program/wizards/prog_logger_summary_page.h"
#include "program/wizards/prog_logger_upload_page.h"
#include "program/wizards/program_wizard.h"
#include "tests/program/wizards/logger_rigs.h"
#include "tests/program/wizards/program_wizard_driver.h"
#include "tests/program/wizards/program_wizard_fixture.h"
#include "tests/program/wizards/wizard_test_support.h"

namespace {

using wiztest::Next;
using wiztest::RunUntil;
using wiztest::SearchOne;
using wiztest::Shot;

constexpr unsigned kCom = 77;
using wiztest::kStartDelay;
using wiztest::StartupEdit;

struct ProgramCase {
  const char* name;
  std::function<std::unique_ptr<wiztest::Rig>()> make;
};

using wiztest::ProgramFixture;

class ProgramWizard : public ProgramFixture, public ::testing::WithParamInterface<ProgramCase> {
 protected:
  // The case's logger started on the port and found by the wizard's search: the logger
  // the wizard holds, or null.
  CLogger* StartAndSearch(CProgramWiz& wizard) {
    rig_ = GetParam().make();
    rig_->Start(kCom, 0);
    if (HasFatalFailure()) return nullptr;
    return SearchFor(wizard, rig_->Type(), kCom);
  }
};

TEST_P(ProgramWizard, EveryPageEditedUploadedAndReadBack) {
  CProgramWiz wizard;
  CLogger* device = StartAndSearch(wizard);
  ASSERT_NE(device, nullptr);
  const uint32_t type = rig_->Type();
  const std::string serial = device->GetSerialNumberText();

  // Details: a new description; type 2 also its shipping lines.
  const std::string shot = GetParam().name;
  Shot(wizard, shot + "-1-search");
  auto* details = Next<CWizPage_ProgLoggerInfo>(wizard);
  ASSERT_NE(details, nullptr);
  auto* description = qobject_cast<QLineEdit*>(details->GetDlgItem(type == 2 ? CWizPage_ProgLoggerInfoZq::kIdDescription
                                                                           : CWizPage_ProgLoggerInfoPk::kIdDescription));
  ASSERT_NE(description, nullptr);
  const QString wanted = QStringLiteral("Freezer 12 bay 3").left(description->maxLength());
  description->setText(wanted);
  description->setModified(true);
  std::vector<std::pair<int, QString>> lines;
  if (type == 2) {
    auto* zq = qobject_cast<CWizPage_ProgLoggerInfoZq*>(details);
    ASSERT_NE(zq, nullptr);
    for (int i : {0, 5}) {
      auto* edit = qobject_cast<QLineEdit*>(zq->GetDlgItem(CWizPage_ProgLoggerInfoZq::kIdFirstItem + i));
      ASSERT_NE(edit, nullptr);
      if (!edit->isEnabled()) continue;
      const QString text = (i == 0 ? QStringLiteral("Velmora Ltd") : QStringLiteral("Cold Store")).left(edit->maxLength());
      edit->setText(text);
      lines.emplace_back(i, text);
    }
    // The lines the logger offers (its extended record counts them) are edited; a logger
    // that offers none shows the fields disabled.
  }

  Shot(wizard, shot + "-2-details");
  ASSERT_NE(Next<CWizPage_ProgLoggerSensors>(wizard), nullptr);
  Shot(wizard, shot + "-3-sensors");
  ASSERT_NE(Next<CWizPage_ProgLoggerClock>(wizard), nullptr);
  Shot(wizard, shot + "-4-clock");

  auto* startup = Next<CWizPage_ProgLoggerStartup>(wizard);
  ASSERT_NE(startup, nullptr);
  const StartupEdit edit = EditStartup(startup);
  UploadAndFinish(wizard, shot, device);
  if (HasFatalFailure()) return;

  // A fresh handle reads back what the pages set.
  CLogger check;
  ASSERT_TRUE(wiztest::ReadBack(check, kCom, type)) << std::hex << check.RecordedError();
  EXPECT_EQ(check.GetSerialNumberText(), serial);
  EXPECT_EQ(QString::fromStdString(LibraryText(check.Info().description, sizeof check.Info().description)), wanted);
  ExpectTrip(check, edit);
  for (int s = 0; s < check.SensorCount(); ++s) EXPECT_EQ(check.Sensor(s).IsEnabled(), device->Sensor(s).IsEnabled()) << s;
  for (const auto& [i, text] : lines) {
    const size_t at = EXTENDED_INFO_TYPE2_LABELS_OFFSET + EXTENDED_INFO_TYPE2_LABEL_SIZE * static_cast<size_t>(i) +
                      EXTENDED_INFO_TYPE2_LABEL_TEXT_OFFSET;
    EXPECT_EQ(QString::fromStdString(check.ExtendedText(at, EXTENDED_INFO_TYPE2_LABEL_TEXT_LENGTH)), text) << i;
  }
  check.CloseConnection();
}

// Another program sets the logger to another interval after the search: the upload, with
// nothing changed on the pages, leaves the logger with the interval the user saw, as a
// fresh handle's upload would, and says it succeeded only then.
class AnotherProgramWizard : public ProgramWizard {};

TEST_P(AnotherProgramWizard, AnotherProgramsIntervalDoesNotOutliveTheUpload) {
  CProgramWiz wizard;
  CLogger* device = StartAndSearch(wizard);
  ASSERT_NE(device, nullptr);
  const uint32_t type = rig_->Type();
  const uint32_t seen = device->Trip().interval;
  {
    CLogger other;
    ASSERT_TRUE(wiztest::ReadBack(other, kCom, type)) << std::hex << other.RecordedError();
    LOGGER_INFO info = other.Info();
    TRIP_INFO trip = other.Trip();
    trip.interval = seen == 60 ? 120 : 60;
    ASSERT_EQ(other.SetInfo(&info, &trip, nullptr, 0, nullptr, nullptr, nullptr, 1), 1)
        << std::hex << other.GetLastError();
    other.CloseConnection();
    CLogger between;
    ASSERT_TRUE(wiztest::ReadBack(between, kCom, type));
    const uint32_t set = between.Trip().interval;
    ASSERT_NE(set, seen) << "the other program's interval did not take";
    between.CloseConnection();
  }

  const std::string shot = std::string(GetParam().name) + "-another";
  // Next through the pages of the type's chain, changing nothing, to the start-up page.
  CWizPage_ProgLoggerStartup* startup = nullptr;
  for (int page = 0; page < 8 && startup == nullptr; ++page) startup = Next<CWizPage_ProgLoggerStartup>(wizard);
  ASSERT_NE(startup, nullptr) << (messages_.empty() ? QString() : messages_.back()).toStdString();
  UploadAndFinish(wizard, shot, device);
  if (HasFatalFailure()) return;

  CLogger check;
  ASSERT_TRUE(wiztest::ReadBack(check, kCom, type)) << std::hex << check.RecordedError();
  const uint32_t held = check.Trip().interval;
  EXPECT_EQ(held, seen);
  check.CloseConnection();
}

// Program again: the settings of the first logger go into a second one swapped in on the
// same port, straight from the search to the upload; the second keeps its own serial
// number and description and takes everything else.
TEST_F(ProgramFixture, AgainProgramsASecondLoggerOnThePort) {
  auto rig = std::make_unique<wiztest::Type10Rig>();
  rig->Start(kCom, 0);
  if (HasFatalFailure()) return;
  settings_->m_identifyOrder = {10};
  SetPorts({kCom});

  CProgramWiz wizard;
  ASSERT_TRUE(SearchOne(wizard));
  const std::string first = wizard.List().Items()[0].Device()->GetSerialNumberText();
  const std::string ownDescription =
      LibraryText(wizard.List().Items()[0].Device()->Info().description, sizeof(GENERAL_INFO::description));

  auto* details = Next<CWizPage_ProgLoggerInfo>(wizard);
  ASSERT_NE(details, nullptr);
  auto* description = qobject_cast<QLineEdit*>(details->GetDlgItem(CWizPage_ProgLoggerInfoPk::kIdDescription));
  description->setText(QStringLiteral("Line 4"));
  description->setModified(true);
  ASSERT_NE(Next<CWizPage_ProgLoggerSensors>(wizard), nullptr);
  ASSERT_NE(Next<CWizPage_ProgLoggerClock>(wizard), nullptr);
  auto* startup = Next<CWizPage_ProgLoggerStartup>(wizard);
  ASSERT_NE(startup, nullptr);
  const uint32_t interval = 1200;
  ASSERT_EQ(CheckInterval(startup->Limits(), interval), 0u);
  startup->SetInterval(interval);
  if ((startup->Limits().startModes & 0x10) != 0) {
    qobject_cast<QRadioButton*>(startup->GetDlgItem(CWizPage_ProgLoggerStartup::kIdIn))->setChecked(true);
    qobject_cast<CTimeSpanEdit*>(startup->GetDlgItem(CWizPage_ProgLoggerStartup::kIdDelay))->SetSeconds(kStartDelay);
  }
  CWizPage_ProgLoggerUpload* upload = UploadOne(wizard, "Again", wizard.List().Items()[0].Device());
  ASSERT_NE(upload, nullptr);
  CWizPage_ProgLoggerUpload* second = ProgramAgain(wizard, upload, [&rig] { rig->Swap(1); });
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->List()->GetItemText(0, 3), QStringLiteral("Success"));
  EXPECT_NE(second->List()->GetItemText(0, 1).toStdString(), first);
  wizard.Button(CTaskWizard::kIdCancel)->click();
  CWizardThreads::Instance().JoinAll();
  QCoreApplication::processEvents();

  CLogger check;
  ASSERT_TRUE(wiztest::ReadBack(check, kCom, 10)) << std::hex << check.RecordedError();
  EXPECT_NE(check.GetSerialNumberText(), first);
  EXPECT_EQ(LibraryText(check.Info().description, sizeof check.Info().description), ownDescription);
  const uint32_t readInterval = check.Trip().interval;
  EXPECT_EQ(readInterval, interval);
  check.CloseConnection();
}

INSTANTIATE_TEST_SUITE_P(Types, ProgramWizard,
                         ::testing::Values(ProgramCase{"Type1", wiztest::MakeRig<wiztest::Type1Rig>()},
                                           ProgramCase{"Type2", wiztest::MakeRig<wiztest::Type2Rig>()},
                                           ProgramCase{"Type10", wiztest::MakeRig<wiztest::Type10Rig>()}),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Types, AnotherProgramWizard,
                         ::testing::Values(ProgramCase{"Type1", wiztest::MakeRig<wiztest::Type1Rig>()},
                                           ProgramCase{"Type2", wiztest::MakeRig<wiztest::Type2Rig>()},
                                           ProgramCase{"Type3", wiztest::MakeRig<wiztest::Type3Rig>()},
                                           ProgramCase{"Type4", wiztest::MakeRig<wiztest::Type4Rig>()},
                                           ProgramCase{"Type10", wiztest::MakeRig<wiztest::Type10Rig>()}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
