// Shows velmora-properties' window for a signed data file the real library wrote, page by
// page, and saves what the display shows as PNGs for people to look at (run under Xvfb at
// QT_SCALE_FACTOR=1 and 2 by take_screenshots.sh).
//
//   properties_gallery <output folder> <program folder>
#include <QApplication>
#include <QLocale>
#include <QTabWidget>

#include <filesystem>
#include <string>

#include "platform/clock.h"
#include "properties/data_file_properties.h"
#include "properties/properties_dialog.h"
#include "tests/program/gallery_support.h"
#include "tests/properties/properties_test_support.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  gallery::Gallery g(argc, argv, "properties_gallery", false);
  if (g.ExitCode() != 0) return g.ExitCode();
  const std::filesystem::path folder = std::filesystem::path(g.Out().toStdString()) / "files";
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "Cold store 4.lcf").string();
  std::filesystem::remove(path);
  {
    userdb_test::UserDbFolder users;
    proptest::Type4Files files(97);
    if (!files.Save(path) || !files.Sign(users, path, {"Reviewed", "Approved for release", "Released"})) {
      std::fprintf(stderr, "the data file could not be written\n");
      return 1;
    }
  }
  CDataFileProperties properties;
  if (properties.Read(path) != CDataFileProperties::kShown) return 1;
  CPropertiesDialog dialog(QString::fromStdString(path), properties);
  dialog.show();
  const char* names[] = {"properties_summary", "properties_signatures"};
  for (int i = 0; i < dialog.Pages()->count() && i < 2; ++i) {
    dialog.Pages()->setCurrentIndex(i);
    g.Shoot(&dialog, names[i]);
  }
  std::filesystem::remove_all(folder);
  return 0;
}
