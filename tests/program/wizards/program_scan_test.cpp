// The running program shows a simulated logger's current readings: Show Current
// Readings finds it on its port and its display page shows the logger's value, then
// Finish ends the scan. (One program start per process: the library is loaded once.)
#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "program/binding/app_settings.h"
#include "program/controls/tree_ctrl.h"
#include "program/document_ui/document_classes.h"
#include "program/shell/brenic_app.h"
#include "program/shell/main_frame.h"
#include "program/wizards/locate_page.h"
#include "program/wizards/scan_display_page.h"
#include "program/wizards/scan_wizard.h"
#include "program/wizards/wizard_commands.h"
#include "tests/devicelib/loggers/type10/type10_test_support.h"
#include "tests/program/wizards/wizard_test_support.h"

namespace {

namespace fs = std::filesystem;
constexpr unsigned kCom = 84;

TEST(ProgramScan, TheCommandShowsALoggersCurrentReading) {
  doctest::App();
  plat::RegistryKey::DeleteKey(plat::RegHive::CurrentUser, "Software\\Ombrelo");
  fw::SetProfileCompanyName("Ombrelo");
  doctest::TempFolder programFolder;
  doctest::TempFolder data;
  for (const char* name : {"libVMAPI32A.so", "libVelmoraAdmin.so", "libVelmora0409.so"})
    fs::copy_file(fs::path(VELMORA_PROGRAM_DIR) / name, fs::path(programFolder.Path()) / name);
  ::setenv("HOME", programFolder.Path().c_str(), 1);
  plat::RegistryKey settings;
  plat::RegistryKey::Create(plat::RegHive::CurrentUser, "Software\\Ombrelo\\Velmora\\Settings", settings);
  settings.SetDWord("DisplayLanguage", 0x0409);
  settings.SetDWord("FirstTime", 1);  // no first-run question
  settings.SetString("FileLocation", data.Path());
  {
    doctest::BoundLibrary library;
    ASSERT_EQ(SetStoredProfile(type10test::QuickProfile(10), 10, COMM_KIND_SERIAL), 1);
  }
  auto sim = std::make_unique<simdev::Type10Logger>(kCom);
  sim->SetLineRate(0);
  simdev::Type10Config config;
  config.newestTime = simdev::Type10Logger::Packed(2024, 5, 30, 23, 50, 0);
  sim->SetMemory(simdev::Type10Logger::MakeMemory(config));
  sim->SetCurrent(520, 0, 0, 0);
  sim->Start();

  InstallDocumentClasses();
  ForgetScanSettings();
  auto app = std::make_unique<CBrenicApp>();
  app->m_configureSettings = [](CAppSettings& s) { s.m_probePorts = [] { return std::vector<uint16_t>{1}; }; };
  app->SetProgramFolder(programFolder.Path());
  InstallWizardCommands(*app);
  doctest::CapturedMessages messages;
  ASSERT_TRUE(app->InitInstance());
  messages.shown.clear();
  app->Settings()->m_ports = {CAppSettings::MakePortEntry(CAppSettings::kPortSerial, kCom, true)};
  app->Settings()->m_identifyOrder = {10};
  app->Settings()->m_wTempScale = 1;
  CMainFrame* frame = app->MainFrame();
  ASSERT_NE(frame, nullptr);
  frame->UpdateCommandUI();
  ASSERT_TRUE(frame->CommandAction(824)->isEnabled());

  // The user's part, inside the wizard's own loop: Next through the prompt and the
  // search, then Finish once the display shows a reading.
  std::vector<int16_t> pages;
  QString shown;
  QTimer user;
  user.setInterval(5);
  QObject::connect(&user, &QTimer::timeout, [&] {
    auto* wizard = qobject_cast<CScanWiz*>(QApplication::activeModalWidget());
    if (wizard == nullptr || !wizard->isVisible()) return;
    const int16_t page = wizard->CurrentIndex();
    if (pages.empty() || pages.back() != page) pages.push_back(page);
    if (page == 1) {
      auto* search = qobject_cast<CWizPage_ScanLocate*>(wizard->CurrentPage());
      if (search == nullptr || !search->SearchDone()) return;
    }
    if (page == 2) {
      auto* display = qobject_cast<CWizPage_ScanDisplay*>(wizard->CurrentPage());
      if (display == nullptr) return;
      QTreeWidgetItem* root = display->Tree()->topLevelItem(0);
      if (root == nullptr || root->childCount() == 0 || root->child(0)->text(2).isEmpty()) return;
      shown = root->child(0)->text(2);
    }
    QPushButton* next = wizard->Button(CTaskWizard::kIdNext);
    if (next->isEnabled()) next->click();
  });
  user.start();
  frame->CommandAction(824)->trigger();
  user.stop();
  EXPECT_EQ(pages, (std::vector<int16_t>{0, 1, 2}));
  // The logger's tenths of a degree.
  EXPECT_EQ(shown, QString::number(type10test::Celsius(520, 10), 'f', 1) + QString::fromUtf8(" °C"));
  for (const auto& m : messages.shown) ADD_FAILURE() << m.text.toStdString();

  frame->close();
  CWizardThreads::Instance().JoinAll();
  // The scans let go of the logger last; it is deleted on the GUI thread.
  QCoreApplication::processEvents();
  app->ExitInstance();
  app.reset();
  sim->Stop();
  CBrenicApp::SetDocumentClasses({});
}

}  // namespace
