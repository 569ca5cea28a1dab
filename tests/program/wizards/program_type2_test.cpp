// The program-and-configure wizard with a simulated type-2 logger over a pseudo-terminal:
// checking the logger asks for its password only where the logger protects something, and
// sensors put through Configure Sensor(s) without a change reach the logger unchanged, as
// the logger's own record of the bytes it received shows.
#include <QCoreApplication>
#include <QDialog>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "program/controls/list_ctrl.h"
#include "program/controls/tree_ctrl.h"
#include "program/framework/message_box.h"
#include "program/wizards/prog_logger_clock_page.h"
#include "program/wizards/prog_logger_info_page.h"
#include "program/wizards/prog_logger_sensors_page.h"
#include "program/wizards/prog_logger_startup_page.h"
#include "program/wizards/prog_logger_summary_page.h"
#include "program/wizards/prog_logger_upload_page.h"
#include "program/wizards/program_wizard.h"
#include "tests/devicelib/loggers/type2/type2_test_support.h"
#include "tests/program/wizards/program_wizard_driver.h"
#include "tests/program/wizards/sensor_wizard_driver.h"
#include "tests/program/wizards/type2_inputs.h"
#include "tests/program/wizards/wizard_test_support.h"

namespace {

using wiztest::Next;

constexpr unsigned kCom = 79;
// Where a type-2 logger of initialisation 3 keeps its protection bit (page 0).
constexpr uint32_t kProtectionByte = 30081;

class Type2Programming : public wiztest::ProgramSettingsFixture {
 protected:
  void TearDown() override {
    ProgramSettingsFixture::TearDown();
    sim_.reset();
  }
  // A logger with a thermistor whose unit it spells "C" and a flow input, holding the
  // password "Key 42", its protection on or off.
  void Start(bool protection) {
    ASSERT_EQ(SetStoredProfile(type2test::QuickProfile(3), 2, COMM_KIND_SERIAL), 1);
    sim_ = std::make_unique<simdev::Type2Logger>(kCom);
    sim_->SetLineRate(0);
    sim_->Reset(simdev::Type2Logger::kF302L301);
    const type2test::Channel thermistor = wiztest::OvenThermistor();
    type2test::Channel flow = type2test::Linear("Flow", "l/m");
    flow.resolution = 12;
    sim_->SetChannels({thermistor, flow});
    sim_->SetResolution(12);
    sim_->SetRecord(11, type2test::ClockBytes(2024, 3, 1, 11, 0, 0));
    sim_->SetRecord(10, type2test::ClockBytes(2024, 1, 1, 0, 0, 0));
    sim_->SetPassword("Key 42");
    sim_->Write(kProtectionByte, {static_cast<uint8_t>(protection ? 1 : 0)});
    sim_->Start();
    settings_->m_identifyOrder = {2};
    SetPorts({kCom});
  }

  std::unique_ptr<simdev::Type2Logger> sim_;
};

// Checking the logger for Program and Configure asks for its password only where the
// logger protects something: without protection it is checked at once, with protection
// once its password is typed.
TEST_F(Type2Programming, ThePasswordIsAskedOnlyWhereTheLoggerProtects) {
  struct Case {
    const char* name;
    bool protection;
    const char* typed;
    int asked;  // password questions
  };
  const Case cases[] = {{"unprotected", false, "", 0}, {"protected", true, "Key 42", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(c.protection);
    if (HasFatalFailure()) return;
    int asked = 0;
    {
      CProgramWiz wizard;
      EXPECT_TRUE(wiztest::SearchOne(wizard, c.typed, &asked));
      EXPECT_EQ(asked, c.asked);
      EXPECT_TRUE(wizard.Button(CTaskWizard::kIdNext)->isEnabled());
      EXPECT_NE(Next<CWizPage_ProgLoggerInfo>(wizard), nullptr);
      wizard.Button(CTaskWizard::kIdCancel)->click();
      CWizardThreads::Instance().JoinAll();
      QCoreApplication::processEvents();
    }
    sim_.reset();
  }
}

// The unit text of a channel record of the logger (after its fixed part of 26 bytes, the
// name and the unit, each a count byte and its characters).
std::string UnitOf(const std::vector<uint8_t>& record) {
  size_t at = 26;
  if (at >= record.size()) return {};
  at += 1 + record[at];
  if (at >= record.size()) return {};
  const size_t n = record[at];
  if (at + 1 + n > record.size()) return {};
  return std::string(record.begin() + static_cast<std::ptrdiff_t>(at + 1), record.begin() + static_cast<std::ptrdiff_t>(at + 1 + n));
}

// Programs the logger on the port through every page of the wizard, with Configure
// Sensor(s) run on each sensor in turn (the user pressing Next on every page of the
// sensor wizard without typing or choosing anything) when `configure` is set; false when
// a step fails.
bool ProgramOnce(bool configure) {
  doctest::CapturedMessages messages(fw::kIdYes);
  CProgramWiz wizard;
  if (!wiztest::SearchOne(wizard, "Key 42") || Next<CWizPage_ProgLoggerInfo>(wizard) == nullptr) return false;
  auto* sensors = Next<CWizPage_ProgLoggerSensors>(wizard);
  if (sensors == nullptr || sensors->Tree()->topLevelItemCount() != 2) return false;
  auto* button = qobject_cast<QPushButton*>(sensors->GetDlgItem(CWizPage_ProgLoggerSensors::kIdConfigure));
  // One sensor at a time: sensors of two kinds are not configured together.
  for (int i = 0; configure && i < 2; ++i) {
    sensors->Tree()->clearSelection();
    sensors->Tree()->topLevelItem(i)->setSelected(true);
    if (button == nullptr || !button->isEnabled()) return false;
    bool finished = false;
    {
      doctest::ModalAnswers answers([&finished](QWidget* modal) {
        DriveSensorWizard(modal, SensorWalk::kNextOnly);
        finished = qobject_cast<QDialog*>(modal)->result() == QDialog::Accepted;
      });
      button->click();
    }
    EXPECT_TRUE(finished) << "sensor " << i << ": "
                          << (messages.shown.empty() ? std::string() : messages.shown.back().text.toStdString());
    if (!finished) return false;
  }
  if (Next<CWizPage_ProgLoggerClock>(wizard) == nullptr || Next<CWizPage_ProgLoggerStartup>(wizard) == nullptr ||
      Next<CWizPage_ProgLoggerSummary>(wizard) == nullptr)
    return false;
  auto* upload = Next<CWizPage_ProgLoggerUpload>(wizard);
  if (upload == nullptr) return false;
  wiztest::RunUntil([upload] { return !upload->Running(); });
  QCoreApplication::processEvents();
  const bool uploaded = upload->List()->GetItemCount() == 1 && upload->List()->GetItemText(0, 3) == QStringLiteral("Success");
  wizard.Button(CTaskWizard::kIdNext)->click();
  CWizardThreads::Instance().JoinAll();
  QCoreApplication::processEvents();
  for (const fw::MessageRequest& m : messages.shown) ADD_FAILURE() << m.text.toStdString();
  return uploaded;
}

// The Summary page reads each sensor's measuring range as the logger describes its input
// (the thermistor's by its curve, the flow's 0 to 100.0 over its codes), beside the
// specifications it holds (10.0 to 90.0).
TEST_F(Type2Programming, TheSummaryReadsEachSensorsRange) {
  Start(false);
  if (HasFatalFailure()) return;
  CProgramWiz wizard;
  ASSERT_TRUE(wiztest::SearchOne(wizard));
  ASSERT_NE(Next<CWizPage_ProgLoggerInfo>(wizard), nullptr);
  ASSERT_NE(Next<CWizPage_ProgLoggerSensors>(wizard), nullptr);
  ASSERT_NE(Next<CWizPage_ProgLoggerClock>(wizard), nullptr);
  ASSERT_NE(Next<CWizPage_ProgLoggerStartup>(wizard), nullptr);
  auto* summary = Next<CWizPage_ProgLoggerSummary>(wizard);
  ASSERT_NE(summary, nullptr);
  struct Row {
    const char* range;
    const char* specifications;
  };
  const Row rows[] = {{"9.6 to 90.7 \u00B0C", "10 to 90 \u00B0C"}, {"0 to 100 l/m", "10 to 90 l/m"}};
  ASSERT_EQ(summary->Sensors()->GetItemCount(), 2);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(summary->Sensors()->GetItemText(i, 1).toStdString());
    EXPECT_EQ(summary->Sensors()->GetItemText(i, 2).toStdString(), rows[i].range);
    EXPECT_EQ(summary->Sensors()->GetItemText(i, 3).toStdString(), rows[i].specifications);
  }
  wizard.Button(CTaskWizard::kIdCancel)->click();
  CWizardThreads::Instance().JoinAll();
  QCoreApplication::processEvents();
}

// Configure Sensor(s) on each sensor left untouched, then the upload: the logger receives
// for its sensors just what it receives when nobody opens Configure Sensor(s), as its own
// record of the bytes it took shows, and its thermistor keeps the unit text it spells "C".
TEST_F(Type2Programming, SensorsConfiguredUntouchedReceiveNoChange) {
  Start(false);
  if (HasFatalFailure()) return;
  ASSERT_EQ(UnitOf(sim_->Record(81)), "C");
  ASSERT_TRUE(ProgramOnce(false));
  const std::vector<uint8_t> thermistor = sim_->Record(81), flow = sim_->Record(82);
  EXPECT_EQ(UnitOf(thermistor), "C");
  sim_.reset();

  Start(false);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(ProgramOnce(true));
  EXPECT_EQ(UnitOf(sim_->Record(81)), "C");
  EXPECT_EQ(sim_->Record(81), thermistor);
  EXPECT_EQ(sim_->Record(82), flow);
}

}  // namespace
