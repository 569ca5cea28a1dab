/*
 * Connects the wizards to the application's commands and to its shutdown. Each handler looks up
 * the main window when the command runs, not when it is installed, so the window may be created
 * later; without an application object the wizard gets a null parent.
 */
#include "program/wizards/wizard_commands.h"

#include <QCoreApplication>

#include "program/binding/app_services.h"
#include "program/controls/command_ids.h"
#include "program/framework/frame_wnd.h"
#include "program/framework/win_app.h"
#include "program/tasks/wizard_threads.h"
#include "program/wizards/download_wizard.h"
#include "program/wizards/program_wizard.h"
#include "program/wizards/rearm_wizard.h"
#include "program/wizards/scan_wizard.h"
#include "program/wizards/sync_trip_wizard.h"

void InstallWizardCommands(CAppServices& app) {
  app.AddCommand(cmd::kDownload, [] {
    fw::CWinApp* running = fw::AfxGetApp();
    RunDownloadWizard(running != nullptr ? running->m_pMainWnd : nullptr);
  });
  app.AddCommand(cmd::kProgram, [] {
    fw::CWinApp* running = fw::AfxGetApp();
    RunProgramWizard(running != nullptr ? running->m_pMainWnd : nullptr);
  });
  app.AddCommand(cmd::kRestart, [] {
    fw::CWinApp* running = fw::AfxGetApp();
    RunRearmWizard(running != nullptr ? running->m_pMainWnd : nullptr);
  });
  app.AddCommand(cmd::kCurrentReadings, [] {
    fw::CWinApp* running = fw::AfxGetApp();
    RunScanWizard(running != nullptr ? running->m_pMainWnd : nullptr);
  });
  // A trip joining a document of other trips is lined up through the wizard.
  InstallSyncTripWizard();
  // The quit hook needs the Qt application object to exist already when this function is called.
  // It is connected once per call, so one call at startup is enough.
  if (QCoreApplication* qt = QCoreApplication::instance()) {
    QObject::connect(qt, &QCoreApplication::aboutToQuit, [] { CWizardThreads::Instance().AbandonAndJoinAll(); });
  }
}
