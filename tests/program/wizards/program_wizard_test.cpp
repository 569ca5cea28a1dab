// The program-and-configure wizard end to end against simulated loggers over
// pseudo-terminals: every page of the chain is edited, the settings are uploaded, and a
// fresh handle reads back from the logger everything the pages set.
#include <QCheckBox>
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

using wiztest::kStartDelay;
using wiztest::Next;
using wiztest::ProgramFixture;
using wiztest::RunUntil;
using wiztest::SearchOne;
using wiztest::Shot;

constexpr unsigned kCom = 77;
constexpr uint32_t kTargetInterval = 600;

struct ProgramCase {
  const char* name;
  std::function<std::unique_ptr<wiztest::Rig>()> make;
};

class ProgramWizard : public ProgramFixture, public ::testing::WithParamInterface<ProgramCase> {};

TEST_P(ProgramWizard, EveryPageEditedUploadedAndReadBack) {
  rig_ = GetParam().make();
  rig_->Start(kCom, 0);
  if (HasFatalFailure()) return;
  const uint32_t type = rig_->Type();
  settings_->m_identifyOrder = {type};
  SetPorts({kCom});

  CProgramWiz wizard;
  ASSERT_TRUE(SearchOne(wizard));
  CLogger* device = wizard.List().Items()[0].Device();
  ASSERT_NE(device, nullptr);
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

  // Start-up: an interval the loggers take, a delayed start when they have one (else
  // the trigger), a number of readings and the beeper off.
  auto* startup = Next<CWizPage_ProgLoggerStartup>(wizard);
  ASSERT_NE(startup, nullptr);
  const StartupLimits limits = startup->Limits();
  uint32_t interval = std::clamp(kTargetInterval, limits.smallest, limits.largest);
  if (CheckInterval(limits, interval) != 0) interval = limits.smallest;
  startup->SetInterval(interval);
  uint16_t startCode = 0;
  auto radio = [startup](int id) { return qobject_cast<QRadioButton*>(startup->GetDlgItem(id)); };
  if ((limits.startModes & 0x10) != 0) {
    radio(CWizPage_ProgLoggerStartup::kIdIn)->setChecked(true);
    qobject_cast<CTimeSpanEdit*>(startup->GetDlgItem(CWizPage_ProgLoggerStartup::kIdDelay))->SetSeconds(kStartDelay);
    startCode = 0x10;
  } else if ((limits.startModes & 0x07) != 0) {
    radio(CWizPage_ProgLoggerStartup::kIdWait)->setChecked(true);
    startCode = 0x07;
  }
  radio(CWizPage_ProgLoggerStartup::kIdFinishReadings)->setChecked(true);
  const auto readings = static_cast<int>(std::min<uint32_t>(limits.capacity, 500));
  qobject_cast<QSpinBox*>(startup->GetDlgItem(CWizPage_ProgLoggerStartup::kIdReadings))->setValue(readings);
  auto* beeper = qobject_cast<QCheckBox*>(startup->GetDlgItem(CWizPage_ProgLoggerStartup::kIdBeeper));
  if (beeper->isEnabled()) beeper->setChecked(false);

  Shot(wizard, shot + "-5-startup");
  auto* summary = Next<CWizPage_ProgLoggerSummary>(wizard);
  ASSERT_NE(summary, nullptr) << (messages_.empty() ? QString() : messages_.back()).toStdString();
  Shot(wizard, shot + "-6-summary");
  EXPECT_EQ(summary->Loggers()->GetItemCount(), 1);
  EXPECT_FALSE(summary->Sentence().isEmpty());
  EXPECT_EQ(wizard.Button(CTaskWizard::kIdNext)->text(), QStringLiteral("&Program >"));

  auto* upload = Next<CWizPage_ProgLoggerUpload>(wizard);
  ASSERT_NE(upload, nullptr);
  Shot(wizard, shot + "-7-uploading");
  RunUntil([upload] { return !upload->Running(); });
  QCoreApplication::processEvents();
  Shot(wizard, shot + "-8-uploaded");
  ASSERT_EQ(upload->List()->GetItemCount(), 1);
  EXPECT_EQ(upload->List()->GetItemText(0, 3), QStringLiteral("Success")) << std::hex << device->RecordedError();
  EXPECT_FALSE(upload->Warning()->isVisible());
  wizard.Button(CTaskWizard::kIdNext)->click();
  EXPECT_EQ(wizard.result(), QDialog::Accepted);
  CWizardThreads::Instance().JoinAll();
  QCoreApplication::processEvents();

  // A fresh handle reads back what the pages set.
  CLogger check;
  ASSERT_TRUE(wiztest::ReadBack(check, kCom, type)) << std::hex << check.RecordedError();
  EXPECT_EQ(check.GetSerialNumberText(), serial);
  EXPECT_EQ(QString::fromStdString(LibraryText(check.Info().description, sizeof check.Info().description)), wanted);
  // The trip record is packed: its fields are copied before they are compared.
  const uint32_t readInterval = check.Trip().interval, readLimit = check.Trip().readingLimit;
  const uint16_t readOptions = check.Trip().optionsSelected, readStart = check.Trip().startMode;
  EXPECT_EQ(readInterval, interval);
  EXPECT_EQ(readLimit, static_cast<uint32_t>(readings));
  if (limits.beeper) {
    EXPECT_NE(readOptions & 0x0001, 0) << "beeper off";
  }
  if (startCode == 0x10 && readStart == 0x08) {
    CSysTime due(plat::LocalNow());
    due.AddSeconds(kStartDelay);
    EXPECT_LE(std::abs(check.GetProgrammedStartTime().DiffSeconds64(due)), 300);
  } else if (startCode != 0) {
    EXPECT_EQ(readStart, startCode & limits.startModes);
  }
  for (int s = 0; s < check.SensorCount(); ++s) EXPECT_EQ(check.Sensor(s).IsEnabled(), device->Sensor(s).IsEnabled()) << s;
  for (const auto& [i, text] : lines) {
    const size_t at = EXTENDED_INFO_TYPE2_LABELS_OFFSET + EXTENDED_INFO_TYPE2_LABEL_SIZE * static_cast<size_t>(i) +
                      EXTENDED_INFO_TYPE2_LABEL_TEXT_OFFSET;
    EXPECT_EQ(QString::fromStdString(check.ExtendedText(at, EXTENDED_INFO_TYPE2_LABEL_TEXT_LENGTH)), text) << i;
  }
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
  const uint32_t interval = 1200;
  ASSERT_TRUE(ProgramFirstAndOfferAgain(wizard, interval));

  // "Same settings": only the Program tab is left, and Next searches for the next one.
  EXPECT_EQ(wizard.TabCount(), 1);
  EXPECT_EQ(wizard.Button(CTaskWizard::kIdNext)->text(), QStringLiteral("&Next >"));
  rig->Swap(1);
  wizard.Button(CTaskWizard::kIdNext)->click();
  QCoreApplication::processEvents();
  EXPECT_TRUE(wizard.InAgainMode());
  // The second logger is found and goes straight to the upload.
  RunUntil([&wizard] {
    auto* page = qobject_cast<CWizPage_ProgLoggerUpload*>(wizard.CurrentPage());
    return page != nullptr && !page->Running() && page->List()->GetItemCount() == 1 &&
           page->List()->GetItemText(0, 3) != QString();
  });
  auto* second = qobject_cast<CWizPage_ProgLoggerUpload*>(wizard.CurrentPage());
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

}  // namespace
