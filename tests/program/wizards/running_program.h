// The running program in a test, and the user's way through Program and Configure in it:
// the program starts with the libraries in a folder of its own, searches one port for one
// product type, and the user clicks Next through the wizard inside its own loop. (One
// program start per process: the library is loaded once.)
#pragma once

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "program/binding/app_settings.h"
#include "program/document_ui/document_classes.h"
#include "program/shell/brenic_app.h"
#include "program/shell/main_frame.h"
#include "program/wizards/locate_page.h"
#include "program/wizards/prog_logger_upload_page.h"
#include "program/wizards/program_wizard.h"
#include "program/wizards/wizard_commands.h"
#include "tests/program/wizards/logger_rigs.h"
#include "tests/program/wizards/wizard_test_support.h"

namespace wiztest {

class RunningProgram {
 public:
  // The settings and the libraries are in place; the devices may start now.
  RunningProgram() { PrepareProgramStart(programFolder_.Path(), data_.Path()); }
  ~RunningProgram() { Stop(); }

  // Closes the program (before the simulated devices go).
  void Stop() {
    if (app_ == nullptr) return;
    if (CMainFrame* frame = app_->MainFrame()) frame->close();
    app_->ExitInstance();
    app_.reset();
    CBrenicApp::SetDocumentClasses({});
  }

  // Puts unit 0 of `rig` on serial port `com`, then starts the program searching that
  // port for the rig's product type: the main frame, or null (with failures added).
  CMainFrame* StartWith(Rig& rig, unsigned com) {
    {
      doctest::BoundLibrary library;
      rig.Start(com, 0);
    }
    if (::testing::Test::HasFatalFailure()) return nullptr;
    return Start(com, rig.Type());
  }

  // Starts the program searching serial port `com` for devices of `type`; the main frame,
  // or null (with failures added) when the program does not start.
  CMainFrame* Start(unsigned com, uint32_t type) {
    InstallDocumentClasses();
    ForgetProgramSettings();
    app_ = std::make_unique<CBrenicApp>();
    app_->m_configureSettings = [](CAppSettings& s) { s.m_probePorts = [] { return std::vector<uint16_t>{1}; }; };
    app_->SetProgramFolder(programFolder_.Path());
    InstallWizardCommands(*app_);
    doctest::CapturedMessages messages;
    if (!app_->InitInstance()) {
      ADD_FAILURE() << "the program did not start";
      return nullptr;
    }
    for (const auto& m : messages.shown) ADD_FAILURE() << m.text.toStdString();
    app_->Settings()->m_ports = {CAppSettings::MakePortEntry(CAppSettings::kPortSerial, static_cast<uint16_t>(com), true)};
    app_->Settings()->m_identifyOrder = {type};
    CMainFrame* frame = app_->MainFrame();
    if (frame != nullptr) frame->UpdateCommandUI();
    return frame;
  }

 private:
  doctest::TempFolder programFolder_;
  doctest::TempFolder data_;
  std::unique_ptr<CBrenicApp> app_;
};

// Program and Configure (command 821) from the main frame, the user clicking Next on
// every page once the search and the uploads are done, with `onPage` on each page when
// it first shows and `beforeNext` on the page ready for Next; the page indexes shown, in
// order. Messages fail the test.
inline std::vector<int16_t> ProgramThroughEveryPage(CMainFrame& frame,
                                                    const std::function<void(CProgramWiz&, int16_t)>& onPage,
                                                    const std::function<void(CProgramWiz&)>& beforeNext = {}) {
  doctest::CapturedMessages messages;
  std::vector<int16_t> pages;
  QTimer user;
  user.setInterval(5);
  QObject::connect(&user, &QTimer::timeout, [&] {
    auto* wizard = qobject_cast<CProgramWiz*>(QApplication::activeModalWidget());
    if (wizard == nullptr || !wizard->isVisible()) return;
    const int16_t page = wizard->CurrentIndex();
    if (pages.empty() || pages.back() != page) {
      pages.push_back(page);
      onPage(*wizard, page);
    }
    if (auto* search = qobject_cast<CWizPage_ProgramLocate*>(wizard->CurrentPage()); search != nullptr && !search->SearchDone())
      return;
    if (auto* upload = qobject_cast<CWizPage_ProgLoggerUpload*>(wizard->CurrentPage()); upload != nullptr && upload->Running())
      return;
    if (beforeNext) beforeNext(*wizard);
    QPushButton* next = wizard->Button(CTaskWizard::kIdNext);
    if (next->isEnabled()) next->click();
  });
  user.start();
  frame.CommandAction(821)->trigger();
  user.stop();
  for (const auto& m : messages.shown) ADD_FAILURE() << m.text.toStdString();
  CWizardThreads::Instance().JoinAll();
  return pages;
}

}  // namespace wiztest
