// velmora-properties FILE: the summary and the digital signatures of a data file, for a
// file manager's "Open With" on a data file. Nothing is written. A file that cannot be
// shown (several files or none, one the library cannot read, one guarded by a password
// for opening) gets one line on the standard error and an exit status instead.
#include <QApplication>

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "program/framework/display_check.h"
#include "properties/data_file_properties.h"
#include "properties/properties_dialog.h"
#include "properties/property_texts.h"

namespace {

constexpr uint32_t kUsage = 62750;
constexpr uint32_t kNotOneFile = 62751;
constexpr uint32_t kUnreadable = 62752;
constexpr uint32_t kGuarded = 62753;
constexpr uint32_t kNoDisplay = 62754;
constexpr uint32_t kUnknownOption = 60903;
enum : int { kExitUsage = 2, kExitNoDisplay = 3 };

void Say(FILE* stream, uint32_t id, const char* a, const char* b = "") {
  std::fprintf(stream, TableText(id).toStdString().c_str(), a, b);
}

}  // namespace

int main(int argc, char** argv) {
  const char* self = argc > 0 ? argv[0] : "velmora-properties";
  std::vector<std::string> files;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (options && arg == "--") {
      options = false;
      continue;
    }
    if (options && (arg == "--help" || arg == "-h")) {
      Say(stdout, kUsage, self);
      return 0;
    }
    if (options && arg.size() > 1 && arg[0] == '-') {
      Say(stderr, kUnknownOption, self, arg.c_str());
      return kExitUsage;
    }
    files.push_back(arg);
  }
  if (files.size() != 1) {
    Say(stderr, kNotOneFile, self);
    return CDataFileProperties::kNotOneFile;
  }
  // Numbers in the library's files never follow the user's locale.
  std::setlocale(LC_NUMERIC, "C");
  CDataFileProperties properties;
  const CDataFileProperties::Result result = properties.Read(files[0]);
  if (result == CDataFileProperties::kUnreadable) Say(stderr, kUnreadable, self, files[0].c_str());
  if (result == CDataFileProperties::kGuarded) Say(stderr, kGuarded, self, files[0].c_str());
  if (result != CDataFileProperties::kShown) return result;
  if (!fw::DisplayAvailable()) {
    Say(stderr, kNoDisplay, self);
    return kExitNoDisplay;
  }
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  CPropertiesDialog dialog(QString::fromStdString(files[0]), properties);
  dialog.show();
  return app.exec() == 0 ? CDataFileProperties::kShown : 1;
}
