// The program wizard's tests share: the fixture that answers its messages (Yes to a
// question) and keeps their texts, and the first logger of a program-again run.
#pragma once

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "program/controls/list_ctrl.h"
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
#include "tests/program/wizards/wizard_test_support.h"

namespace wiztest {

// The delayed start the program wizard's tests choose where a logger has one.
inline constexpr uint32_t kStartDelay = 7200;

class ProgramFixture : public wiztest::WizardFixture {
 protected:
  void SetUp() override {
    WizardFixture::SetUp();
    ForgetProgramSettings();
    previous_ = fw::SetMessageHandler([this](const fw::MessageRequest& request) {
      messages_.push_back(request.text);
      return request.buttons == fw::kMbYesNo ? fw::kIdYes : fw::kIdOk;
    });
  }
  void TearDown() override {
    fw::SetMessageHandler(previous_);
    WizardFixture::TearDown();
    ForgetProgramSettings();
    rig_.reset();
  }
  // The first logger of a program-again run: a new description, the interval and (where
  // the logger has one) a delayed start, uploaded; then "same settings" is checked. False
  // when a step fails.
  bool ProgramFirstAndOfferAgain(CProgramWiz& wizard, uint32_t interval) {
    auto* details = Next<CWizPage_ProgLoggerInfo>(wizard);
    if (details == nullptr) return false;
    auto* description = qobject_cast<QLineEdit*>(details->GetDlgItem(CWizPage_ProgLoggerInfoPk::kIdDescription));
    if (description == nullptr) return false;
    description->setText(QStringLiteral("Line 4"));
    description->setModified(true);
    if (Next<CWizPage_ProgLoggerSensors>(wizard) == nullptr || Next<CWizPage_ProgLoggerClock>(wizard) == nullptr) return false;
    auto* startup = Next<CWizPage_ProgLoggerStartup>(wizard);
    if (startup == nullptr || CheckInterval(startup->Limits(), interval) != 0) return false;
    startup->SetInterval(interval);
    if ((startup->Limits().startModes & 0x10) != 0) {
      qobject_cast<QRadioButton*>(startup->GetDlgItem(CWizPage_ProgLoggerStartup::kIdIn))->setChecked(true);
      qobject_cast<CTimeSpanEdit*>(startup->GetDlgItem(CWizPage_ProgLoggerStartup::kIdDelay))->SetSeconds(kStartDelay);
    }
    if (Next<CWizPage_ProgLoggerSummary>(wizard) == nullptr) {
      ADD_FAILURE() << (messages_.empty() ? QString() : messages_.back()).toStdString();
      return false;
    }
    auto* upload = Next<CWizPage_ProgLoggerUpload>(wizard);
    if (upload == nullptr) return false;
    RunUntil([upload] { return !upload->Running(); });
    QCoreApplication::processEvents();
    EXPECT_EQ(upload->List()->GetItemText(0, 3), QStringLiteral("Success"));
    upload->AgainBox()->click();
    QCoreApplication::processEvents();
    return wizard.Source() != nullptr;
  }

  std::unique_ptr<wiztest::Rig> rig_;
  std::vector<QString> messages_;
  fw::MessageHandler previous_;
};

}  // namespace wiztest
