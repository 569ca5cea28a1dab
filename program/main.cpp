// The desktop program: Qt first, then the application object, which runs the start-up,
// the message loop and the end of the run.
#include <QApplication>

#include <clocale>
#include <cstdio>
#include <string>

#include "program/document_ui/document_classes.h"
#include "program/framework/display_check.h"
#include "program/framework/termination.h"
#include "program/reports/report_views.h"
#include "program/graph/graph_view.h"
#include "program/options/options_sheet.h"
#include "program/shell/brenic_app.h"
#include "program/binding/resource_module.h"
#include "program/wizards/wizard_commands.h"

#ifdef VELMORA_PROGRAM_STRINGS
// The English table built into the program, for the texts it shows before (or without)
// a language library.
extern "C" const char* VelmoraGetString(uint32_t id) noexcept;
#endif

namespace {

enum : int { kExitUsage = 2, kExitNoDisplay = 3 };

std::string Text(uint32_t id) {
#ifdef VELMORA_PROGRAM_STRINGS
  if (const char* text = VelmoraGetString(id)) return text;
#endif
  (void)id;
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  const char* self = argc > 0 ? argv[0] : "velmora";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") break;
    if (arg == "--help" || arg == "-h") {
      std::printf(Text(60900).c_str(), self);
      return 0;
    }
    if (arg == "--version") {
      std::printf(Text(60901).c_str(), VELMORA_VERSION_MAJOR, VELMORA_VERSION_MINOR, VELMORA_VERSION_BUILD);
      return 0;
    }
    if (arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, Text(60903).c_str(), self, arg.c_str());
      return kExitUsage;
    }
  }
  // Qt's own message for a missing display ends in an abort; say plainly what is wrong.
  if (!fw::DisplayAvailable()) {
    std::fprintf(stderr, Text(60902).c_str(), self);
    return kExitNoDisplay;
  }
  QApplication qtApp(argc, argv);
  QStringList files;
  {
    const QStringList args = QApplication::arguments();
    bool options = true;
    for (int i = 1; i < args.size(); ++i) {
      if (options && args[i] == QLatin1String("--")) {
        options = false;
        continue;
      }
      files.append(args[i]);
    }
  }
  // A program that already runs for this user opens the files; this start ends here.
  if (!files.isEmpty() && CBrenicApp::HandOverToRunningProgram(files)) return 0;
  fw::InstallTerminationHandler();
  // Numbers in files, exports and the registry never follow the user's locale.
  std::setlocale(LC_NUMERIC, "C");
#ifdef VELMORA_PROGRAM_STRINGS
  CResourceModule::SetProgramLookup(&VelmoraGetString);
#endif

  InstallReportViews();
  InstallDocumentClasses();
  InstallGraphViews();
  InstallOptions();
  CBrenicApp app;
  InstallWizardCommands(app);
  app.m_commandLineFiles = files;
  return app.Run();
}
