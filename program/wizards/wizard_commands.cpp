#include "program/wizards/wizard_commands.h"

#include <QCoreApplication>

#include "program/framework/frame_wnd.h"
#include "program/shell/brenic_app.h"
#include "program/controls/command_ids.h"
#include "program/wizards/download_wizard.h"
#include "program/wizards/sync_trip_wizard.h"
#include "program/wizards/wizard_threads.h"

void InstallWizardCommands(CBrenicApp& app) {
  app.AddCommand(cmd::kDownload, [&app] { RunDownloadWizard(app.m_pMainWnd); });
  // A trip joining a document of other trips is lined up through the wizard.
  InstallSyncTripWizard();
  if (QCoreApplication* qt = QCoreApplication::instance()) {
    QObject::connect(qt, &QCoreApplication::aboutToQuit, [] { CWizardThreads::Instance().AbandonAndJoinAll(); });
  }
}
