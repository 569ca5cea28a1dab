// Runs the download wizard against two simulated loggers paced at their line rate and
// saves a picture of each page as a user sees it, the download page while it downloads,
// so that people can look at them (run under Xvfb at QT_SCALE_FACTOR=1 and 2).
//
//   wizard_gallery <output folder> <program folder>
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "devicelib/context/comm_profile.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "program/document/logger.h"
#include "program/framework/profile.h"
#include "program/binding/app_settings.h"
#include "program/binding/locale_formats.h"
#include "program/controls/progress_bar.h"
#include "program/binding/resource_module.h"
#include "program/wizards/download_wizard.h"
#include "program/wizards/get_locate_page.h"
#include "program/wizards/get_progress_page.h"
#include "program/wizards/get_reset_page.h"
#include "program/wizards/locate_page.h"
#include "program/wizards/rearm_wizard.h"
#include "tests/devicelib/loggers/type12/type12_test_support.h"
#include "tests/devices/type13_logger.h"
#include "tests/program/document/bound_library.h"

namespace {

// Handles events on the calling thread between checks, so the pages' timers and slots run while
// the gallery waits. The condition is tested first, so one that already holds returns without
// handling any event. There is no time limit: a caller must wait for a state that is sure to come.
// The short sleep keeps the loop from spinning when no events are pending.
void RunUntil(const std::function<bool()>& done) {
  while (!done()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
}

// Handles events in several passes before the grab, because one pass can post further layout and
// paint events. A picture that cannot be saved is reported on stderr only; the run goes on and the
// exit code stays as it was.
void Save(QWidget& window, const QString& folder, const char* name) {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  const QString path = QDir(folder).filePath(QString::fromLatin1(name) + ".png");
  if (!window.grab().save(path)) std::fprintf(stderr, "cannot save %s\n", qPrintable(path));
}

// Builds a memory image, logs n readings into it and starts a simulator with it on port com. The
// caller owns the simulator and must keep it for as long as a wizard talks to that port.
std::unique_ptr<simdev::Type13Logger> Logger(unsigned com, uint8_t variant, const char* description, size_t n) {
  simdev::Type13Config config;
  config.variant = variant;
  config.description = description;
  // Gives the two loggers different serials: port 61 yields 0x30 + 13 = 0x3D, port 62 yields 0x3E.
  config.serial[0] = static_cast<uint8_t>(0x30 + com % 16);
  config.startMinutes = static_cast<uint32_t>(simdev::Type13Logger::SecondsSince2000(2024, 2, 1, 8, 0) / 60);
  std::vector<uint8_t> memory = simdev::Type13Logger::MakeMemory(config);
  std::vector<uint8_t> codes(n);
  // A sawtooth that stays within 80 to 139, so it fits a byte: 80, 87 and so on to 136 at i = 8,
  // then 83 at i = 9, since 63 % 60 is 3.
  for (size_t i = 0; i < n; ++i) codes[i] = static_cast<uint8_t>(80 + (i * 7) % 60);
  simdev::Type13Logger::LogReadings(memory, codes);
  auto sim = std::make_unique<simdev::Type13Logger>(com);
  sim->SetLineRate(simdev::Type13Logger::kBaudRate);
  sim->SetMemory(memory);
  sim->Start();
  return sim;
}

}  // namespace

// Returns 2 for missing arguments, and 1 when the text library does not load or a wizard does not
// reach its restart options.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: wizard_gallery <output folder> <program folder>\n");
    return 2;
  }
  namespace fs = std::filesystem;
  const std::string config = (fs::temp_directory_path() / "velmora-wizard-gallery").string();
  // Done ahead of the application and the registry calls, so that what they read from the
  // environment is already in place.
  fs::create_directories(config);
  ::setenv("OMBRELO_CONFIG_DIR", config.c_str(), 1);
  QApplication app(argc, argv);
  // Must follow the QApplication, whose constructor takes the user's locale on Unix; a decimal
  // comma would otherwise reach the C number functions.
  std::setlocale(LC_NUMERIC, "C");
  const QString out = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(out);

  plat::Module library;
  if (library.LoadFile(std::string(argv[2]) + "/libVelmora0409.so") != plat::ModuleStatus::kOk) return 1;
  CResourceModule texts(std::move(library));
  SetDisplayModule(&texts);
  SetPrintModule(&texts);
  fw::SetProfileCompanyName("Ombrelo");
  // Drops what an earlier run stored, so that each run starts from the same settings.
  plat::RegistryKey::DeleteKey(plat::RegHive::CurrentUser, "Software\\Ombrelo");
  CAppSettings settings;
  settings.m_localeInfo = LocaleInfoFromQLocale(QLocale(QLocale::English, QLocale::UnitedStates));
  settings.m_localeFormats = ReadLocaleFormats(settings.m_localeInfo);
  settings.m_wTempScale = 1;
  settings.m_nShelfLifeSelection = -1;
  settings.m_identifyOrder = {13, 14};
  // These ports must be the ones the simulators below are started on, or the search finds no
  // logger.
  settings.m_ports = {CAppSettings::MakePortEntry(CAppSettings::kPortSerial, 61, true),
                      CAppSettings::MakePortEntry(CAppSettings::kPortSerial, 62, true)};
  SetAppSettings(&settings);
  doctest::BoundLibrary bound;
  SetStoredProfile(type12test::QuickProfile(), 12, COMM_KIND_SERIAL);
  auto a = Logger(61, 0, "Cold room 3", 900);
  auto b = Logger(62, 1, "Dock B", 400);

  int code = 0;
  {
    // The block ends this wizard's life before the restart wizard searches the same ports.
    CDownloadWiz wizard;
    wizard.m_openDocument = [](CLogger*) { return nullptr; };
    wizard.show();
    Save(wizard, out, "1-ready");
    wizard.Button(CTaskWizard::kIdNext)->click();
    auto* search = qobject_cast<CWizPage_GetLocate*>(wizard.CurrentPage());
    // Waits for the search to begin, so that the picture shows it under way rather than the page
    // before it.
    RunUntil([&] { return search->Searching(); });
    Save(wizard, out, "2-searching");
    RunUntil([&] { return search->SearchDone(); });
    Save(wizard, out, "3-found");
    wizard.Button(CTaskWizard::kIdNext)->click();
    auto* progress = qobject_cast<CWizPage_GetProgress*>(wizard.CurrentPage());
    // Strictly more than a quarter: with a maximum of 100 the picture waits for 26, and a bar
    // still at 0 of 0 does not pass.
    RunUntil([&] { return progress->Bar()->GetPos() > progress->Bar()->Read().maximum / 4; });
    Save(wizard, out, "4-downloading");
    RunUntil([&] { return !progress->Running() && progress->AgainButton()->isEnabled(); });
    Save(wizard, out, "5-downloaded");
    wizard.Button(CTaskWizard::kIdNext)->click();
    auto* reset = qobject_cast<CWizPage_GetReset*>(wizard.CurrentPage());
    if (reset != nullptr) {
      if (auto* delay = qobject_cast<CTimeSpanEdit*>(reset->GetDlgItem(CWizPage_GetReset::kIdActivation)))
        delay->SetSeconds(900);
      // Choosing a start asks for a restart, so that Next leads on to the page that carries it
      // out.
      if (auto* wait = qobject_cast<QRadioButton*>(reset->GetDlgItem(CWizPage_GetReset::kIdWait))) wait->setChecked(true);
      Save(wizard, out, "6-restart-options");
      wizard.Button(CTaskWizard::kIdNext)->click();
      auto* finish = qobject_cast<CWizPage_GetFinish*>(wizard.CurrentPage());
      if (finish != nullptr) {
        // Taken before the wait below, as the restarts would be over after it.
        Save(wizard, out, "7-restarting");
        RunUntil([&] { return !finish->Running(); });
        Save(wizard, out, "8-restarted");
      }
    } else {
      code = 1;
    }
    wizard.Button(CTaskWizard::kIdCancel)->click();
  }
  {
    // The restart wizard over the same loggers.
    CRearmWiz wizard;
    wizard.show();
    Save(wizard, out, "9-restart-ready");
    wizard.Button(CTaskWizard::kIdNext)->click();
    auto* search = qobject_cast<CWizPage_RearmLocate*>(wizard.CurrentPage());
    RunUntil([&] { return search->SearchDone(); });
    Save(wizard, out, "10-restart-found");
    wizard.Button(CTaskWizard::kIdNext)->click();
    if (qobject_cast<CWizPage_RearmReset*>(wizard.CurrentPage()) != nullptr) {
      Save(wizard, out, "11-restart-startup");
      wizard.Button(CTaskWizard::kIdNext)->click();
      if (auto* upload = qobject_cast<CWizPage_RearmUpload*>(wizard.CurrentPage())) {
        RunUntil([&] { return !upload->Running(); });
        Save(wizard, out, "12-restart-program");
      }
    } else {
      code = 1;
    }
    wizard.Button(CTaskWizard::kIdCancel)->click();
  }
  // The wizards' threads must end before the settings and texts are withdrawn.
  CWizardThreads::Instance().JoinAll();
  // The program holds plain pointers to locals of main, so they are cleared while those objects
  // still exist.
  SetAppSettings(nullptr);
  SetDisplayModule(nullptr);
  SetPrintModule(nullptr);
  return code;
}
