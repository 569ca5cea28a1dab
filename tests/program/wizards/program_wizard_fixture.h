// The program-and-configure wizard driven as a user drives it, for the end-to-end tests:
// messages answered and kept, the start-up page filled in, the upload of one logger, and
// program again.
#pragma once

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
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
#include "tests/program/wizards/wizard_test_support.h"

namespace wiztest {

// The interval and the delayed start the tests choose where a logger takes them.
inline constexpr uint32_t kTargetInterval = 600;
inline constexpr uint32_t kStartDelay = 7200;

// What the start-up page was given.
struct StartupEdit {
  StartupLimits limits;
  uint32_t interval = 0;
  uint16_t startCode = 0;
  int readings = 0;
};

class ProgramFixture : public ProgramSettingsFixture {
 protected:
  void SetUp() override {
    ProgramSettingsFixture::SetUp();
    previous_ = fw::SetMessageHandler([this](const fw::MessageRequest& request) {
      messages_.push_back(request.text);
      return request.buttons == fw::kMbYesNo ? fw::kIdYes : fw::kIdOk;
    });
  }
  void TearDown() override {
    fw::SetMessageHandler(previous_);
    ProgramSettingsFixture::TearDown();
    rig_.reset();
  }
  // Searches `com` for the logger of `type` alone and checks it: its device, or null.
  CLogger* SearchFor(CProgramWiz& wizard, uint32_t type, unsigned com) {
    settings_->m_identifyOrder = {type};
    SetPorts({com});
    return SearchOne(wizard) ? wizard.List().Items()[0].Device() : nullptr;
  }
  // Start-up: an interval the loggers take, a delayed start when they have one (else
  // the trigger), a number of readings and the beeper off.
  static StartupEdit EditStartup(CWizPage_ProgLoggerStartup* startup) {
    // The page opens on a start the loggers offer, never on a disabled one.
    for (int id : {CWizPage_ProgLoggerStartup::kIdWait, CWizPage_ProgLoggerStartup::kIdIn, CWizPage_ProgLoggerStartup::kIdAt}) {
      const auto* start = qobject_cast<QRadioButton*>(startup->GetDlgItem(id));
      if (start != nullptr && start->isChecked()) {
        EXPECT_TRUE(start->isEnabled()) << "start " << id << " chosen but not offered";
      }
    }
    StartupEdit e;
    e.limits = startup->Limits();
    const StartupLimits& limits = e.limits;
    e.interval = std::clamp(kTargetInterval, limits.smallest, limits.largest);
    if (CheckInterval(limits, e.interval) != 0) e.interval = limits.smallest;
    startup->SetInterval(e.interval);
    auto radio = [startup](int id) { return qobject_cast<QRadioButton*>(startup->GetDlgItem(id)); };
    if ((limits.startModes & 0x10) != 0) {
      radio(CWizPage_ProgLoggerStartup::kIdIn)->setChecked(true);
      qobject_cast<CTimeSpanEdit*>(startup->GetDlgItem(CWizPage_ProgLoggerStartup::kIdDelay))->SetSeconds(kStartDelay);
      e.startCode = 0x10;
    } else if ((limits.startModes & 0x07) != 0) {
      radio(CWizPage_ProgLoggerStartup::kIdWait)->setChecked(true);
      e.startCode = 0x07;
    }
    radio(CWizPage_ProgLoggerStartup::kIdFinishReadings)->setChecked(true);
    e.readings = static_cast<int>(std::min<uint32_t>(limits.capacity, 500));
    qobject_cast<QSpinBox*>(startup->GetDlgItem(CWizPage_ProgLoggerStartup::kIdReadings))->setValue(e.readings);
    auto* beeper = qobject_cast<QCheckBox*>(startup->GetDlgItem(CWizPage_ProgLoggerStartup::kIdBeeper));
    if (beeper->isEnabled()) beeper->setChecked(false);
    return e;
  }
  // From the start-up page: the summary (its sentence into `sentence` when given) and the
  // upload of the one logger to its success; the upload page, or null when the wizard did
  // not get there.
  CWizPage_ProgLoggerUpload* UploadOne(CProgramWiz& wizard, const std::string& shot, CLogger* device,
                                       QString* sentence = nullptr) {
    Shot(wizard, shot + "-5-startup");
    auto* summary = Next<CWizPage_ProgLoggerSummary>(wizard);
    EXPECT_NE(summary, nullptr) << (messages_.empty() ? QString() : messages_.back()).toStdString();
    if (summary == nullptr) return nullptr;
    Shot(wizard, shot + "-6-summary");
    EXPECT_EQ(summary->Loggers()->GetItemCount(), 1);
    EXPECT_FALSE(summary->Sentence().isEmpty());
    if (sentence != nullptr) *sentence = summary->Sentence();
    EXPECT_EQ(wizard.Button(CTaskWizard::kIdNext)->text(), QStringLiteral("&Program >"));

    auto* upload = Next<CWizPage_ProgLoggerUpload>(wizard);
    EXPECT_NE(upload, nullptr);
    if (upload == nullptr) return nullptr;
    Shot(wizard, shot + "-7-uploading");
    wiztest::RunUntil([upload] { return !upload->Running(); });
    QCoreApplication::processEvents();
    Shot(wizard, shot + "-8-uploaded");
    EXPECT_EQ(upload->List()->GetItemCount(), 1);
    if (upload->List()->GetItemCount() != 1) return nullptr;
    EXPECT_EQ(upload->List()->GetItemText(0, 3), QStringLiteral("Success")) << std::hex << device->RecordedError();
    EXPECT_FALSE(upload->Warning()->isVisible());
    return upload;
  }
  // UploadOne, then Finish once every thread has ended.
  void UploadAndFinish(CProgramWiz& wizard, const std::string& shot, CLogger* device, QString* sentence = nullptr) {
    ASSERT_NE(UploadOne(wizard, shot, device, sentence), nullptr);
    wizard.Button(CTaskWizard::kIdNext)->click();
    EXPECT_EQ(wizard.result(), QDialog::Accepted);
    CWizardThreads::Instance().JoinAll();
    QCoreApplication::processEvents();
  }
  // "Same settings" on the upload page: only the Program tab is left; `swap` puts the next
  // logger on the port and Next searches for it. The upload page of the second logger once
  // its upload has ended, or null.
  static CWizPage_ProgLoggerUpload* ProgramAgain(CProgramWiz& wizard, CWizPage_ProgLoggerUpload* upload,
                                                 const std::function<void()>& swap) {
    upload->AgainBox()->click();
    QCoreApplication::processEvents();
    EXPECT_NE(wizard.Source(), nullptr);
    EXPECT_EQ(wizard.TabCount(), 1);
    EXPECT_EQ(wizard.Button(CTaskWizard::kIdNext)->text(), QStringLiteral("&Next >"));
    if (wizard.Source() == nullptr) return nullptr;
    swap();
    wizard.Button(CTaskWizard::kIdNext)->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(wizard.InAgainMode());
    // The second logger is found and goes straight to the upload.
    wiztest::RunUntil([&wizard] {
      auto* page = qobject_cast<CWizPage_ProgLoggerUpload*>(wizard.CurrentPage());
      return page != nullptr && !page->Running() && page->List()->GetItemCount() == 1 &&
             page->List()->GetItemText(0, 3) != QString();
    });
    return qobject_cast<CWizPage_ProgLoggerUpload*>(wizard.CurrentPage());
  }
  // The trip a fresh handle read back holds what the start-up page was given.
  static void ExpectTrip(const CLogger& check, const StartupEdit& e) {
    // The trip record is packed: its fields are copied before they are compared.
    const uint32_t readInterval = check.Trip().interval, readLimit = check.Trip().readingLimit;
    const uint16_t readOptions = check.Trip().optionsSelected, readStart = check.Trip().startMode;
    EXPECT_EQ(readInterval, e.interval);
    EXPECT_EQ(readLimit, static_cast<uint32_t>(e.readings));
    if (e.limits.beeper) {
      EXPECT_NE(readOptions & 0x0001, 0) << "beeper off";
    }
    if (e.startCode == 0x10 && readStart == 0x08) {
      CSysTime due(plat::LocalNow());
      due.AddSeconds(kStartDelay);
      EXPECT_LE(std::abs(check.GetProgrammedStartTime().DiffSeconds64(due)), 300);
    } else if (e.startCode != 0) {
      EXPECT_EQ(readStart, e.startCode & e.limits.startModes);
    }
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
    auto* upload = UploadOne(wizard, "again-first", wizard.List().Items()[0].Device());
    if (upload == nullptr) return false;
    upload->AgainBox()->click();
    QCoreApplication::processEvents();
    return wizard.Source() != nullptr;
  }

  std::unique_ptr<wiztest::Rig> rig_;
  std::vector<QString> messages_;
  fw::MessageHandler previous_;
};

}  // namespace wiztest
