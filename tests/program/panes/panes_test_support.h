// What the view manager's tests share: the real program in a folder of its own with the
// libraries the build puts beside it, put together as main.cpp puts it together, data
// files that the real library wrote from simulated downloads, and ways to act on the
// bar's panes as a user does.
#pragma once

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "program/binding/app_settings.h"
#include "program/document/brenic_doc.h"
#include "program/document/logger_list.h"
#include "program/document_ui/document_classes.h"
#include "program/framework/doc_template.h"
#include "program/graph/graph_view.h"
#include "program/options/options_sheet.h"
#include "program/panes/link_wnd.h"
#include "program/panes/view_manager.h"
#include "program/panes/view_wnd.h"
#include "program/reports/report_views.h"
#include "program/shell/brenic_app.h"
#include "program/shell/main_frame.h"
#include "program/wizards/sync_trip_wizard.h"
#include "program/wizards/wizard_commands.h"
#include "tests/program/document/document_test_support.h"

namespace panetest {

namespace fs = std::filesystem;

class ProgramFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    doctest::App();
    plat::RegistryKey::DeleteKey(plat::RegHive::CurrentUser, "Software\\Ombrelo");
    fw::SetProfileCompanyName("Ombrelo");
    ForgetSyncTripSettings();
    for (const char* name : {"libVMAPI32A.so", "libVelmoraAdmin.so", "libVelmora0409.so"})
      fs::copy_file(fs::path(VELMORA_PROGRAM_DIR) / name, fs::path(programFolder_.Path()) / name);
    ::setenv("HOME", programFolder_.Path().c_str(), 1);
    plat::RegistryKey settings;
    plat::RegistryKey::Create(plat::RegHive::CurrentUser, "Software\\Ombrelo\\Velmora\\Settings", settings);
    settings.SetDWord("DisplayLanguage", 0x0409);
    settings.SetDWord("FirstTime", 1);  // no first-run question
    settings.SetString("FileLocation", data_.Path());
    // As main.cpp does before it makes the application.
    InstallReportViews();
    InstallDocumentClasses();
    InstallGraphViews();
    InstallOptions();
  }
  void TearDown() override { CBrenicApp::SetDocumentClasses({}); }

  // Writes the files of `trips` into the data folder with the library linked into the
  // test, before the program binds its own copy.
  void WriteFiles(std::vector<std::pair<std::string, doctest::Type13File>> trips) {
    doctest::BoundLibrary library;
    for (auto& [name, trip] : trips) doctest::WriteType13File(trip, kCom, data_.File(name));
  }
  // A setting of the program's before it starts.
  static void SetSetting(const char* name, uint32_t value) {
    plat::RegistryKey settings;
    plat::RegistryKey::Create(plat::RegHive::CurrentUser, "Software\\Ombrelo\\Velmora\\Settings", settings);
    settings.SetDWord(name, value);
  }

  // The program, started as main.cpp starts it, with `files` on its command line.
  std::unique_ptr<CBrenicApp> Start(const std::vector<std::string>& files = {}) {
    auto app = std::make_unique<CBrenicApp>();
    app->m_configureSettings = [](CAppSettings& s) { s.m_probePorts = [] { return std::vector<uint16_t>{1}; }; };
    app->SetProgramFolder(programFolder_.Path());
    InstallWizardCommands(*app);
    for (const std::string& file : files) app->m_commandLineFiles << QString::fromStdString(data_.File(file));
    if (!app->InitInstance()) ADD_FAILURE() << "start-up failed";
    return app;
  }
  static void Stop(std::unique_ptr<CBrenicApp>& app) {
    if (app->MainFrame() != nullptr) app->MainFrame()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app->ExitInstance();
    app.reset();
  }

  static std::vector<CBrenicDoc*> Documents(CBrenicApp& app) {
    std::vector<CBrenicDoc*> docs;
    for (const auto& t : app.DocTemplates())
      for (const auto& d : t->Documents()) docs.push_back(dynamic_cast<CBrenicDoc*>(d.get()));
    return docs;
  }
  std::string File(const char* name) { return data_.File(name); }

  // The user double-clicks an item's label.
  static void DoubleClick(QTreeWidget* pane, QTreeWidgetItem* item) {
    pane->scrollToItem(item);
    const QPoint at = pane->visualItemRect(item).center();
    QTest::mouseDClick(pane->viewport(), Qt::LeftButton, {}, at);
  }
  // The user clicks an item's tick box.
  static void ClickTick(QTreeWidget* pane, QTreeWidgetItem* item) {
    pane->scrollToItem(item);
    const QRect rect = pane->visualItemRect(item);
    QTest::mouseClick(pane->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 9, rect.center().y()));
  }
  // The entries of an item's context menu, by their command ids; the menu is kept for
  // a command to be chosen from it.
  static std::vector<int> ContextMenu(CViewManager& bar, QTreeWidget* pane, QTreeWidgetItem* item, QMenu& menu) {
    menu.clear();
    bar.FillContextMenu(menu, pane, pane->visualItemRect(item).center());
    std::vector<int> ids;
    for (QAction* action : menu.actions()) {
      if (!action->isSeparator()) ids.push_back(action->objectName().toInt());
    }
    return ids;
  }
  static QAction* MenuAction(QMenu& menu, int id) {
    for (QAction* action : menu.actions()) {
      if (action->objectName().toInt() == id) return action;
    }
    return nullptr;
  }

  static constexpr unsigned kCom = 92;
  doctest::TempFolder programFolder_;
  doctest::TempFolder data_;
};

}  // namespace panetest
