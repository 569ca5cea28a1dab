// Program again when the next device on the port will not take the settings: a logger too
// different from the first is refused with a question, and Yes searches again, so that the
// right logger put on the port next is programmed; a logger whose password the user does
// not know is left alone, Next disabled, with no question.
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "program/binding/resource_module.h"
#include "program/controls/list_ctrl.h"
#include "program/framework/message_box.h"
#include "program/wizards/locate_page.h"
#include "program/wizards/prog_logger_upload_page.h"
#include "program/wizards/program_wizard.h"
#include "tests/program/wizards/logger_rigs.h"
#include "tests/program/wizards/program_wizard_fixture.h"
#include "tests/program/wizards/wizard_test_support.h"

namespace {

using wiztest::RunUntil;
using wiztest::SearchOne;

constexpr unsigned kCom = 76;
constexpr uint32_t kInterval = 1200;

// The program-again fixture: one port whose device the test replaces, the first logger a
// type-10 one programmed with kInterval and "same settings" checked.
class ProgramAgain : public wiztest::ProgramFixture {
 protected:
  void TearDown() override {
    ProgramFixture::TearDown();
    onPort_.reset();
  }
  // Takes the device off the port and puts unit n of `rig` there.
  void PutOnPort(std::unique_ptr<wiztest::Rig> rig, int n) {
    onPort_.reset();
    onPort_ = std::move(rig);
    onPort_->Start(kCom, n);
  }
  // Programs the first logger and offers the next; false when that fails.
  bool FirstProgrammed(CProgramWiz& wizard) {
    PutOnPort(std::make_unique<wiztest::Type10Rig>(), 0);
    if (HasFatalFailure()) return false;
    settings_->m_identifyOrder = {10, 2};
    SetPorts({kCom});
    if (!SearchOne(wizard)) return false;
    firstSerial_ = wizard.List().Items()[0].Device()->GetSerialNumberText();
    return ProgramFirstAndOfferAgain(wizard, kInterval);
  }
  // The upload page once the device it programs has its result.
  static CWizPage_ProgLoggerUpload* UploadDone(CProgramWiz& wizard) {
    RunUntil([&wizard] {
      auto* page = qobject_cast<CWizPage_ProgLoggerUpload*>(wizard.CurrentPage());
      return page != nullptr && !page->Running() && page->List()->GetItemCount() == 1 &&
             page->List()->GetItemText(0, 3) != QString();
    });
    return qobject_cast<CWizPage_ProgLoggerUpload*>(wizard.CurrentPage());
  }
  // The interval the logger on the port holds, read through a handle of its own.
  static uint32_t IntervalOnPort(const char* password = "") {
    CLogger check;
    if (check.InitSerialConnection(kCom, nullptr, 0) != 1) return 0;
    uint32_t order[] = {10};
    check.SetIdentifyOrder(order, 1);
    check.ConfirmPassword(password, static_cast<uint32_t>(std::strlen(password)), 3);
    const uint32_t interval = check.ReadConfiguration() == 1 ? static_cast<uint32_t>(check.Trip().interval) : 0;
    check.CloseConnection();
    return interval;
  }

  std::unique_ptr<wiztest::Rig> onPort_;
  std::string firstSerial_;
};

// A logger that CLogger::CheckProgramCompatible refuses: of another product type, or a
// type-10 one with a second channel.
struct Misfit {
  const char* name;
  std::function<std::unique_ptr<wiztest::Rig>()> make;
};
void PrintTo(const Misfit& c, std::ostream* os) { *os << c.name; }

class AgainMisfit : public ProgramAgain, public ::testing::WithParamInterface<Misfit> {};

TEST_P(AgainMisfit, IsRefusedAndYesSearchesAgain) {
  CProgramWiz wizard;
  ASSERT_TRUE(FirstProgrammed(wizard));
  PutOnPort(GetParam().make(), 1);
  if (HasFatalFailure()) return;

  // At the question the user puts the right logger on the port and answers Yes.
  const QString tooDifferent = DisplayText(20153);
  ASSERT_FALSE(tooDifferent.isEmpty());
  int refusals = 0;
  fw::SetMessageHandler([&](const fw::MessageRequest& request) {
    messages_.push_back(request.text);
    if (request.text == tooDifferent && ++refusals == 1) PutOnPort(std::make_unique<wiztest::Type10Rig>(), 2);
    return request.buttons == fw::kMbYesNo ? fw::kIdYes : fw::kIdOk;
  });
  wizard.Button(CTaskWizard::kIdNext)->click();
  QCoreApplication::processEvents();
  EXPECT_TRUE(wizard.InAgainMode());
  CWizPage_ProgLoggerUpload* upload = UploadDone(wizard);
  ASSERT_NE(upload, nullptr);
  EXPECT_EQ(refusals, 1);
  EXPECT_EQ(upload->List()->GetItemText(0, 3), QStringLiteral("Success"));
  const std::string programmed = upload->List()->GetItemText(0, 1).toStdString();
  EXPECT_NE(programmed, firstSerial_);
  wizard.Button(CTaskWizard::kIdCancel)->click();
  CWizardThreads::Instance().JoinAll();
  QCoreApplication::processEvents();
  EXPECT_EQ(IntervalOnPort(), kInterval);
}

INSTANTIATE_TEST_SUITE_P(Loggers, AgainMisfit,
                         ::testing::Values(Misfit{"AnotherType", [] { return std::make_unique<wiztest::Type2Rig>(); }},
                                           Misfit{"SecondChannel",
                                                  [] {
                                                    return std::make_unique<wiztest::Type10Rig>([](simdev::Type10Config& c) {
                                                      c.fitted = 0x03;
                                                      c.enable = 0x06;
                                                      c.sensor[1] = 9;
                                                    });
                                                  }}),
                         [](const auto& info) { return std::string(info.param.name); });

// The next logger's programming is protected and the user cannot give its password:
// three wrong ones, or Cancel at once.
struct Refusal {
  const char* name;
  bool cancel;
  int asked;
};
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

class AgainRefused : public ProgramAgain, public ::testing::WithParamInterface<Refusal> {};

TEST_P(AgainRefused, LeavesNextDisabledWithoutAQuestion) {
  const Refusal& c = GetParam();
  CProgramWiz wizard;
  ASSERT_TRUE(FirstProgrammed(wizard));
  PutOnPort(std::make_unique<wiztest::Type10Rig>([](simdev::Type10Config& config) {
              config.levels = 0xC0;
              config.password = "4711";
            }),
            1);
  if (HasFatalFailure()) return;
  int asked = 0;
  wizard.m_askPassword = [&](CLogger*, int, char* buffer, size_t size, QWidget*) {
    ++asked;
    if (c.cancel) return false;
    std::memset(buffer, 0, size);
    std::strncpy(buffer, "0000", size - 1);
    return true;
  };
  const size_t shown = messages_.size();
  wizard.Button(CTaskWizard::kIdNext)->click();
  QCoreApplication::processEvents();
  EXPECT_TRUE(wizard.InAgainMode());
  RunUntil([&] {
    auto* search = qobject_cast<CWizPage_ProgramLocate*>(wizard.CurrentPage());
    return search != nullptr && search->SearchDone() && asked >= c.asked;
  });
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_NE(qobject_cast<CWizPage_ProgramLocate*>(wizard.CurrentPage()), nullptr);
  EXPECT_EQ(asked, c.asked);
  EXPECT_FALSE(wizard.Button(CTaskWizard::kIdNext)->isEnabled());
  for (size_t i = shown; i < messages_.size(); ++i) ADD_FAILURE() << messages_[i].toStdString();
  wizard.Button(CTaskWizard::kIdCancel)->click();
  CWizardThreads::Instance().JoinAll();
  QCoreApplication::processEvents();
  // The logger keeps its own settings.
  const uint32_t kept = IntervalOnPort("4711");
  EXPECT_NE(kept, 0u);
  EXPECT_NE(kept, kInterval);
}

INSTANTIATE_TEST_SUITE_P(Passwords, AgainRefused,
                         ::testing::Values(Refusal{"ThreeWrong", false, 3}, Refusal{"Cancel", true, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
