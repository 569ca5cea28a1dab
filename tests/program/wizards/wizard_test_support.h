// What the wizard tests share: settings with chosen ports, simulated type 13 and 14
// loggers on pseudo-terminals, and a way to let the wizard's threads work while the test
// waits for a state (never for a time).
#pragma once

#include <QCoreApplication>
#include <QPushButton>
#include <QThread>

#include <atomic>
#include <functional>
#include <string>
#include <memory>
#include <vector>

#include "platform/registry.h"
#include "program/document/logger.h"
#include "program/wizards/download_wizard.h"
#include "program/wizards/get_locate_page.h"
#include "program/wizards/get_progress_page.h"
#include "program/wizards/get_reset_page.h"
#include "tests/program/document/document_test_support.h"

namespace wiztest {

// A Celsius value in Fahrenheit as the program shows it: converted, then rounded half
// away from zero to a tenth on the exact binary value of the result.
inline double FahrenheitTenths(double celsius) { return doctest::RoundExactToTenths(celsius * 1.8 + 32.0); }

// Runs the event loop until `done` holds.
inline void RunUntil(const std::function<bool()>& done) {
  while (!done()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(1);
  }
}

// A type 13 (variant 0) or 14 (variant 1) logger on `com` holding `codes`.
inline std::unique_ptr<simdev::Type13Logger> StartLogger(unsigned com, const simdev::Type13Config& config,
                                                         const std::vector<uint8_t>& codes) {
  std::vector<uint8_t> memory = simdev::Type13Logger::MakeMemory(config);
  simdev::Type13Logger::LogReadings(memory, codes);
  auto sim = std::make_unique<simdev::Type13Logger>(com);
  sim->SetLineRate(0);
  sim->SetMemory(memory);
  sim->Start();
  return sim;
}

// The library linked into the test, English texts, settings with the ports to search
// (all active) and the identify order of the type 13 and 14 loggers.
class WizardFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    doctest::App();
    plat::RegistryKey::DeleteKey(plat::RegHive::CurrentUser, "Software\\Ombrelo");
    ForgetDownloadSettings();
    ASSERT_EQ(SetStoredProfile(type12test::QuickProfile(), 12, COMM_KIND_SERIAL), 1);
    settings_->m_identifyOrder = {13, 14};
  }
  void TearDown() override {
    CWizardThreads::Instance().JoinAll();
    sims_.clear();
    ForgetDownloadSettings();
  }
  void SetPorts(std::initializer_list<unsigned> ports) {
    settings_->m_ports.clear();
    for (unsigned port : ports)
      settings_->m_ports.push_back(CAppSettings::MakePortEntry(CAppSettings::kPortSerial, static_cast<uint16_t>(port), true));
  }
  simdev::Type13Logger* AddLogger(unsigned com, const simdev::Type13Config& config, const std::vector<uint8_t>& codes) {
    sims_.push_back(StartLogger(com, config, codes));
    return sims_.back().get();
  }

  // Shows the wizard and lets its search run to the end.
  static CWizPage_GetLocate* Search(CDownloadWiz& wizard) {
    wizard.show();
    if (wizard.CurrentIndex() == 0) wizard.Button(CTaskWizard::kIdNext)->click();
    auto* page = qobject_cast<CWizPage_GetLocate*>(wizard.CurrentPage());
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
  static CWizPage_GetFinish* Restart(CDownloadWiz& wizard) {
    wizard.Button(CTaskWizard::kIdNext)->click();
    auto* page = qobject_cast<CWizPage_GetFinish*>(wizard.CurrentPage());
    if (page == nullptr) return nullptr;
    RunUntil([page] { return !page->Running(); });
    QCoreApplication::processEvents();
    return page;
  }

  doctest::BoundLibrary library_;
  doctest::EnglishTexts texts_;
  doctest::TestSettings settings_;
  std::vector<std::unique_ptr<simdev::Type13Logger>> sims_;
};

// Counts the device handles the program holds open in the bound library: those it
// creates and those a reader opens for its stored loggers, less those it closes.
class OpenHandles {
 public:
  OpenHandles() {
    count_ = 0;
    table_ = g_pLibraryApi;
    create_ = table_->CreateDeviceEx;
    close_ = table_->CloseDevice;
    group_ = table_->GetDataGroup;
    table_->CreateDeviceEx = [](intptr_t owner) {
      DEVICE_HANDLE* h = create_(owner);
      if (h != nullptr) ++count_;
      return h;
    };
    table_->CloseDevice = [](DEVICE_HANDLE* h) {
      if (h != nullptr) --count_;
      close_(h);
    };
    table_->GetDataGroup = [](DEVICE_HANDLE* h, DEVICE_HANDLE** out, uint32_t group, intptr_t a, intptr_t b) {
      const int32_t ok = group_(h, out, group, a, b);
      if (ok != 0) ++count_;
      return ok;
    };
  }
  ~OpenHandles() {
    table_->CreateDeviceEx = create_;
    table_->CloseDevice = close_;
    table_->GetDataGroup = group_;
  }
  OpenHandles(const OpenHandles&) = delete;
  OpenHandles& operator=(const OpenHandles&) = delete;
  int Count() const { return count_.load(); }

 private:
  static inline std::atomic<int> count_{0};
  static inline decltype(VMAPI_TABLE::CreateDeviceEx) create_ = nullptr;
  static inline decltype(VMAPI_TABLE::CloseDevice) close_ = nullptr;
  static inline decltype(VMAPI_TABLE::GetDataGroup) group_ = nullptr;
  VMAPI_TABLE* table_ = nullptr;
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
