// What the wizard tests share: the task tests' fixture with chosen ports to search, and
// the wizard's pages run to the end of their work.
#pragma once

#include <QCoreApplication>
#include <QPushButton>

#include <vector>

#include "program/document/logger.h"
#include "program/wizards/download_wizard.h"
#include "program/wizards/get_locate_page.h"
#include "program/wizards/get_progress_page.h"
#include "program/wizards/get_reset_page.h"
#include "tests/program/document/document_test_support.h"
#include "tests/program/tasks/task_test_support.h"

namespace wiztest {

// A Celsius value in Fahrenheit as the program shows it: converted, then rounded half
// away from zero to a tenth on the exact binary value of the result.
inline double FahrenheitTenths(double celsius) { return doctest::RoundExactToTenths(celsius * 1.8 + 32.0); }

using tasktest::OpenHandles;
using tasktest::RunUntil;
using tasktest::StartLogger;

// The task fixture with the wizard's remembered settings forgotten, and the ports to
// search (all active).
class WizardFixture : public tasktest::TaskFixture {
 protected:
  void SetUp() override {
    TaskFixture::SetUp();
    ForgetDownloadSettings();
  }
  void TearDown() override {
    TaskFixture::TearDown();
    ForgetDownloadSettings();
  }
  void SetPorts(std::initializer_list<unsigned> ports) {
    settings_->m_ports.clear();
    for (unsigned port : ports)
      settings_->m_ports.push_back(CAppSettings::MakePortEntry(CAppSettings::kPortSerial, static_cast<uint16_t>(port), true));
  }
  // Shows the wizard and lets its search run to the end.
  template <typename Page = CWizPage_GetLocate>
  static Page* Search(CTaskWizard& wizard) {
    wizard.show();
    if (wizard.CurrentIndex() == 0) wizard.Button(CTaskWizard::kIdNext)->click();
    auto* page = qobject_cast<Page*>(wizard.CurrentPage());
    if (page == nullptr) return nullptr;
    RunUntil([page] { return page->SearchDone(); });
    QCoreApplication::processEvents();
    return page;
  }
  // Next from the search page, then every download to its end.
  static CWizPage_GetProgress* Download(CDownloadWiz& wizard) {
    wizard.Button(CTaskWizard::kIdNext)->click();
    auto* page = qobject_cast<CWizPage_GetProgress*>(wizard.CurrentPage());
    if (page == nullptr) return nullptr;
    RunUntil([page] { return !page->Running() && page->AgainButton()->isEnabled(); });
    QCoreApplication::processEvents();
    return page;
  }
  // Next from the restart options, then every restart to its end.
  template <typename Page = CWizPage_GetFinish>
  static Page* Restart(CTaskWizard& wizard) {
    wizard.Button(CTaskWizard::kIdNext)->click();
    auto* page = qobject_cast<Page*>(wizard.CurrentPage());
    if (page == nullptr) return nullptr;
    RunUntil([page] { return !page->Running(); });
    QCoreApplication::processEvents();
    return page;
  }
};

// The loggers Finish hands over, each with a reference of the test's.
class KeptLoggers {
 public:
  explicit KeptLoggers(CDownloadWiz& wizard) {
    wizard.m_openDocument = [this](CLogger* logger) -> CBrenicDoc* {
      logger->AddRef();
      loggers.push_back(logger);
      return nullptr;
    };
  }
  ~KeptLoggers() {
    for (CLogger* logger : loggers) {
      logger->CloseWhenUnused();
      logger->Release();
    }
  }
  std::vector<CLogger*> loggers;
};

}  // namespace wiztest
