// Not a test: configures a simulated type-11 reader and a base station on the reader and
// station pages and saves a picture of each page and of both password dialogs, as a user
// sees them, for people to look at (run under Xvfb at QT_SCALE_FACTOR=1 and 2; see
// take_screenshots.sh).
//
//   reader_gallery <output folder> <program folder>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QPixmap>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "devicelib/context/comm_profile.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "program/binding/app_settings.h"
#include "program/binding/locale_formats.h"
#include "program/binding/resource_module.h"
#include "program/document/logger.h"
#include "program/framework/profile.h"
#include "program/wizards/device_password_dialogs.h"
#include "tests/devicelib/readers/type15/type15_test_support.h"
#include "tests/devicelib/readers/type5/reader_test_support.h"
#include "tests/program/document/bound_library.h"
#include "tests/program/wizards/reader_test_wizard.h"

namespace {

// Events are processed five times before the grab because handling one, such as a show or layout
// change, can post others. A picture that cannot be saved is only reported on stderr, and the run
// goes on.
void Save(QWidget& window, const QString& folder, const char* name) {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  const QString path = QDir(folder).filePath(QString::fromLatin1(name) + ".png");
  if (!window.grab().save(path)) std::fprintf(stderr, "cannot save %s\n", qPrintable(path));
}

// The device on a COM port, read as the search reads it.
CLogger* Read(unsigned com, uint32_t type) {
  auto* device = new CLogger();
  device->InitSerialConnection(com, nullptr, 0);
  // The order holds this one type, and it is the address of a parameter that ends with Read, so
  // ReadConfiguration has to run within this function.
  device->SetIdentifyOrder(&type, 1);
  device->SetPasswordState(0x1107, 1);
  // Zero means the read failed. The device is returned all the same, so the pages are still drawn.
  if (device->ReadConfiguration() == 0) std::fprintf(stderr, "cannot read the device on COM%u\n", com);
  return device;
}

}  // namespace

// Returns 2 for missing arguments and 1 when the text library cannot be loaded. Pictures or
// devices that failed still end in 0, so stderr has to be read as well.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: reader_gallery <output folder> <program folder>\n");
    return 2;
  }
  namespace fs = std::filesystem;
  const std::string config = (fs::temp_directory_path() / "velmora-reader-gallery").string();
  fs::create_directories(config);
  ::setenv("OMBRELO_CONFIG_DIR", config.c_str(), 1);
  QApplication app(argc, argv);
  // This has to follow the QApplication, whose constructor sets the C locale from the environment
  // on Unix and could bring back a decimal comma.
  std::setlocale(LC_NUMERIC, "C");
  const QString out = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(out);

  plat::Module library;
  if (library.LoadFile(std::string(argv[2]) + "/libVelmora0409.so") != plat::ModuleStatus::kOk) return 1;
  CResourceModule texts(std::move(library));
  SetDisplayModule(&texts);
  SetPrintModule(&texts);
  fw::SetProfileCompanyName("Ombrelo");
  // Values stored by an earlier run would otherwise show up in the pictures.
  plat::RegistryKey::DeleteKey(plat::RegHive::CurrentUser, "Software\\Ombrelo");
  CAppSettings settings;
  // A fixed locale keeps dates and numbers in the pictures independent of the machine.
  settings.m_localeInfo = LocaleInfoFromQLocale(QLocale(QLocale::English, QLocale::UnitedStates));
  settings.m_localeFormats = ReadLocaleFormats(settings.m_localeInfo);
  settings.m_wTempScale = 1;
  settings.m_nShelfLifeSelection = -1;
  SetAppSettings(&settings);
  doctest::BoundLibrary bound;
  readertest::UseQuickProfiles();
  SetStoredProfile(type15test::QuickProfile(15), 15, COMM_KIND_SERIAL);

  // Ports 71 and 72 are the ones Read is given below. Both devices must be started before that.
  simdev::SimulatedReader reader(71, simdev::ReaderLayoutOf(11, 4, 0));
  reader.SetLineRate(0);
  reader.SetSettings({});
  reader.Start();
  simdev::Type15Station station(72);
  station.SetPacing(false);
  station.SetCommSettings(0x88, 256);
  station.Start();

  {
    wiztest::CReaderTestWiz wizard(false);
    wizard.List().Append(CTaskCommWizDataItem(Read(71, 11), 1));
    wizard.show();
    const char* names[5] = {"reader-1-information", "reader-2-general", "reader-3-print", "reader-4-graph",
                            "reader-5-summary"};
    for (int16_t page = 0; page < 5; ++page) {
      if (page != 0) wizard.GoTo(page);
      Save(wizard, out, names[page]);
    }
    // The dialog is declared after its parent wizard and so destroyed before it; the other way
    // round Qt would delete an object that lives on the stack.
    CWizPage_ProgReaderPassword dialog(&wizard.List(), &wizard);
    dialog.show();
    Save(dialog, out, "reader-password");
  }
  {
    wiztest::CReaderTestWiz wizard(true);
    wizard.List().Append(CTaskCommWizDataItem(Read(72, 15), 1));
    wizard.show();
    Save(wizard, out, "station-1-general");
    wizard.GoTo(1);
    Save(wizard, out, "station-2-summary");
    CWizPage_ProgTeskPassword dialog(&wizard.List(), &wizard);
    dialog.show();
    Save(dialog, out, "station-password");
  }
  // The wizards went with their blocks, so the devices outlast the pages that used them.
  reader.Stop();
  station.Stop();
  return 0;
}
