// What the wizard tests share: the task tests' fixture with chosen ports to search, and
// the wizard's pages run to the end of their work.
#pragma once

#include <QCoreApplication>
#include <QPushButton>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "program/framework/profile.h"

#include "program/document/brenic_doc.h"
#include "program/document/logger.h"
#include "program/wizards/download_wizard.h"
#include "program/wizards/get_locate_page.h"
#include "program/wizards/get_progress_page.h"
#include "program/wizards/get_reset_page.h"
#include "tests/program/document/document_test_support.h"
#include "tests/program/tasks/task_test_support.h"
#include "tests/program/window_shot.h"

namespace wiztest {

// A Celsius value in Fahrenheit as the program shows it: converted, then rounded half
// away from zero to a tenth on the exact binary value of the result.
inline double FahrenheitTenths(double celsius) { return doctest::RoundExactToTenths(celsius * 1.8 + 32.0); }

using tasktest::OpenHandles;
using tasktest::RunUntil;
using tasktest::StartLogger;

// Before the program starts in a test: fresh settings, the libraries copied into
// `programFolder` (also the home folder), English texts, no first-run question, and data
// files in `dataFolder`.
inline void PrepareProgramStart(const std::string& programFolder, const std::string& dataFolder) {
  namespace fs = std::filesystem;
  doctest::App();
  plat::RegistryKey::DeleteKey(plat::RegHive::CurrentUser, "Software\\Ombrelo");
  fw::SetProfileCompanyName("Ombrelo");
  for (const char* name : {"libVMAPI32A.so", "libVelmoraAdmin.so", "libVelmora0409.so"})
    fs::copy_file(fs::path(VELMORA_PROGRAM_DIR) / name, fs::path(programFolder) / name);
  ::setenv("HOME", programFolder.c_str(), 1);
  plat::RegistryKey settings;
  plat::RegistryKey::Create(plat::RegHive::CurrentUser, "Software\\Ombrelo\\Velmora\\Settings", settings);
  settings.SetDWord("DisplayLanguage", 0x0409);
  settings.SetDWord("FirstTime", 1);  // no first-run question
  settings.SetString("FileLocation", dataFolder);
}

// With VELMORA_WIZARD_SHOTS naming a folder (a run under Xvfb for people to look at), a
// picture of the window as it is now.
inline void Shot(QWidget& window, const std::string& name) {
  progtest::SaveWindowShot(window, "VELMORA_WIZARD_SHOTS", QString::fromStdString(name));
}

// A fresh handle of its own on `com` reads the logger of `type` there; false when it
// cannot.
// Saves a downloaded logger at path as a document of its own, as Finish leaves it to be
// saved; false when the save fails.
inline bool SaveAsDocument(CLogger& logger, const QString& path) {
  CBrenicDoc document;
  SELECTION_ENTRY selected;
  selected.logger = &logger;
  selected.channelMask = -1;
  document.SelectLogger(selected, false);
  return document.OnNewDocument() && document.OnSaveDocument(path);
}

inline bool ReadBack(CLogger& check, unsigned com, uint32_t type) {
  if (check.InitSerialConnection(com, nullptr, 0) != 1) return false;
  uint32_t order[] = {type};
  check.SetIdentifyOrder(order, 1);
  check.ConfirmPassword("", 0, 3);
  return check.ReadConfiguration() == 1;
}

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
