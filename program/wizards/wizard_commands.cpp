#include "program/wizards/wizard_commands.h"

#include <QCoreApplication>

#include "program/binding/app_services.h"
#include "program/controls/command_ids.h"
#include "program/framework/frame_wnd.h"
#include "program/framework/win_app.h"
#include "program/tasks/wizard_threads.h"
#include "program/wizards/download_wizard.h"

void InstallWizardCommands(CAppServices& app) {
  app.AddCommand(cmd::kDownload, [] {
    fw::CWinApp* running = fw::AfxGetApp();
    RunDownloadWizard(running != nullptr ? running->m_pMainWnd : nullptr);
  });
  if (QCoreApplication* qt = QCoreApplication::instance()) {
    QObject::connect(qt, &QCoreApplication::aboutToQuit, [] { CWizardThreads::Instance().AbandonAndJoinAll(); });
  }
}
