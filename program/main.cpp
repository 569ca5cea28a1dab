// The desktop program: Qt first, then the application object, which runs the start-up,
// the message loop and the end of the run.
#include <QApplication>

#include <clocale>

#include "program/document/document_classes.h"
#include "program/graph/graph_view.h"
#include "program/shell/brenic_app.h"
#include "program/shell/resource_module.h"

#ifdef VELMORA_PROGRAM_STRINGS
// The English table built into the program, for the texts it shows before (or without)
// a language library.
extern "C" const char* VelmoraGetString(uint32_t id) noexcept;
#endif

int main(int argc, char** argv) {
  QApplication qtApp(argc, argv);
  // Numbers in files, exports and the registry never follow the user's locale.
  std::setlocale(LC_NUMERIC, "C");
#ifdef VELMORA_PROGRAM_STRINGS
  CResourceModule::SetProgramLookup(&VelmoraGetString);
#endif

  InstallDocumentClasses();
  InstallGraphViews();
  CBrenicApp app;
  QStringList args = QApplication::arguments();
  for (int i = 1; i < args.size(); ++i) app.m_commandLineFiles.append(args[i]);
  return app.Run();
}
