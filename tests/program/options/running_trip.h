// The running program as the option tests start it: its libraries (and its help and tips)
// in a folder of its own, fresh settings (English, no first-run question, no tip at the
// start), and a cold room's trip that the real library wrote in its data folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "program/document/brenic_doc.h"
#include "program/document_ui/document_classes.h"
#include "program/framework/profile.h"
#include "program/graph/graph_data.h"
#include "program/graph/graph_view.h"
#include "program/options/options_sheet.h"
#include "program/reports/report_views.h"
#include "program/shell/brenic_app.h"
#include "program/shell/main_frame.h"
#include "tests/program/document/document_test_support.h"

namespace opttest {

class RunningTrip {
 protected:
  static constexpr unsigned kTripCom = 93;

  // Starts the program (with failures added when it does not start).
  void StartWithTrip() {
    namespace fs = std::filesystem;
    plat::RegistryKey::DeleteKey(plat::RegHive::CurrentUser, "Software\\Ombrelo");
    fw::SetProfileCompanyName("Ombrelo");
    for (const char* name : {"libVMAPI32A.so", "libVelmoraAdmin.so", "libVelmora0409.so", "libVelmora0409.hlp",
                             "libVelmora0409.tod"})
      fs::copy_file(fs::path(VELMORA_PROGRAM_DIR) / name, fs::path(programFolder_.Path()) / name);
    ::setenv("HOME", programFolder_.Path().c_str(), 1);
    plat::RegistryKey settings;
    plat::RegistryKey::Create(plat::RegHive::CurrentUser, "Software\\Ombrelo\\Velmora\\Settings", settings);
    settings.SetDWord("DisplayLanguage", 0x0409);
    settings.SetDWord("FirstTime", 1);
    settings.SetDWord("TipOfDay", 0);  // the tip comes by its command, not at the start
    settings.SetString("FileLocation", data_.Path());
    {
      doctest::BoundLibrary library;
      doctest::Type13File file = doctest::ColdRoomTrip(0, 40);
      doctest::WriteType13File(file, kTripCom, TripFile());
    }
    InstallReportViews();
    InstallDocumentClasses();
    InstallGraphViews();
    InstallOptions();
    ReloadDefaultGraphData2D();
    app_ = std::make_unique<CBrenicApp>();
    app_->m_configureSettings = [](CAppSettings& s) { s.m_probePorts = [] { return std::vector<uint16_t>{1}; }; };
    app_->SetProgramFolder(programFolder_.Path());
    ASSERT_TRUE(app_->InitInstance());
    frame_ = app_->MainFrame();
    ASSERT_NE(frame_, nullptr);
  }
  void StopProgram() {
    if (app_) {
      if (frame_ != nullptr) frame_->close();
      app_->ExitInstance();
      app_.reset();
    }
    CBrenicApp::SetDocumentClasses({});
  }
  // The trip opened (again) in a new window of view `viewType`: its document.
  CBrenicDoc* OpenTrip(uint32_t viewType) {
    fw::CDocTemplate* views = app_->GetDocTemplate(viewType);
    EXPECT_NE(views, nullptr);
    if (views == nullptr) return nullptr;
    return dynamic_cast<CBrenicDoc*>(views->OpenDocumentFile(QString::fromStdString(TripFile())));
  }
  std::string TripFile() { return data_.File("cold.lcf"); }

  doctest::TempFolder programFolder_;
  doctest::TempFolder data_;
  // No message is expected; leaving, the program's question about unsaved changes is
  // answered No.
  doctest::CapturedMessages messages_{fw::kIdNo};
  std::unique_ptr<CBrenicApp> app_;
  CMainFrame* frame_ = nullptr;
};

}  // namespace opttest
