// Helpers of the shell tests: a clean registry for the program's key, a program folder
// assembled from the fake and real libraries, and captured message boxes.
#pragma once

#include <QApplication>
#include <QString>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "program/framework/message_box.h"
#include "program/framework/profile.h"
#include "tests/program/registry_test_support.h"
#include "program/binding/app_settings.h"
#include "program/shell/brenic_app.h"
#include "program/binding/resource_module.h"

namespace shelltest {

// Forgets everything the program stored and sets the company word.
inline void ResetProgramRegistry() {
  plat::RegistryKey::DeleteKey(plat::RegHive::CurrentUser, "Software\\Ombrelo");
  plat::RegistryKey::DeleteKey(plat::RegHive::LocalMachine, "Software\\Ombrelo\\Velmora");
  fw::SetProfileCompanyName("Ombrelo");
}

using progtest::SettingsKey;
// The names of the values stored in a section of the program's key.
using progtest::StoredNames;

// What the user does once a modal dialog of type T is up.
template <typename T>
void WhenModal(std::function<void(QWidget*)> act) {
  auto* poll = new QTimer;
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, [poll, act] {
    auto* modal = dynamic_cast<T*>(QApplication::activeModalWidget());
    if (modal == nullptr || !modal->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    act(modal);
  });
  poll->start();
}

// A start as after the first run on a machine with serial ports `ports`: no product
// question and no port message (the usual port is there).
inline void AfterTheFirstRun(CBrenicApp& app, std::vector<uint16_t> ports = {1}) {
  SettingsKey().SetDWord("FirstTime", 1);
  app.m_configureSettings = [ports](CAppSettings& settings) { settings.m_probePorts = [ports] { return ports; }; };
}

// A fresh folder that holds copies of chosen libraries under their own file names.
class ProgramFolder {
 public:
  ProgramFolder() {
    std::string templ = (std::filesystem::temp_directory_path() / "velmora-prog-XXXXXX").string();
    path_ = ::mkdtemp(templ.data());
  }
  ~ProgramFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ProgramFolder(const ProgramFolder&) = delete;
  ProgramFolder& operator=(const ProgramFolder&) = delete;

  const std::string& Path() const { return path_; }
  // A fake communications library variant (see fakes/CMakeLists.txt).
  void AddCommLibrary(const std::string& variant) {
    Copy(std::string(VELMORA_FAKE_DIR) + "/vmapi/" + variant + "/libVMAPI32A.so");
  }
  // The libraries the build puts beside the program: the communications library, the
  // user-database library and the English language library.
  void AddRealLibraries() {
    for (const char* name : {"libVMAPI32A.so", "libVelmoraAdmin.so", "libVelmora0409.so"}) {
      Copy(std::string(VELMORA_PROGRAM_DIR) + "/" + name);
    }
  }
  // A fake language library, "0409" and so on.
  void AddLanguage(const std::string& id) {
    Copy(std::string(VELMORA_FAKE_DIR) + "/languages/libVelmora" + id + ".so");
  }
  void AddFile(const std::string& name, size_t size) {
    std::FILE* f = std::fopen((path_ + "/" + name).c_str(), "wb");
    for (size_t i = 0; i < size; ++i) std::fputc('x', f);
    std::fclose(f);
  }

 private:
  void Copy(const std::string& from) {
    std::filesystem::copy_file(from, path_ + "/" + std::filesystem::path(from).filename().string(),
                               std::filesystem::copy_options::overwrite_existing);
  }
  std::string path_;
};

// The English language library the build makes, as the display and print module while
// it lives.
class EnglishTexts {
 public:
  EnglishTexts() {
    plat::Module module;
    if (module.LoadFile(std::string(VELMORA_PROGRAM_DIR) + "/libVelmora0409.so") == plat::ModuleStatus::kOk) {
      english_ = std::make_unique<CResourceModule>(std::move(module));
      SetDisplayModule(english_.get());
      SetPrintModule(english_.get());
    }
  }
  ~EnglishTexts() {
    SetDisplayModule(nullptr);
    SetPrintModule(nullptr);
  }
  EnglishTexts(const EnglishTexts&) = delete;
  EnglishTexts& operator=(const EnglishTexts&) = delete;
  bool Loaded() const { return english_ != nullptr; }

 private:
  std::unique_ptr<CResourceModule> english_;
};

// The settings of a program started from `folder`: nothing stored but English (US) as
// the display language and a data folder inside it, whose home folders are there too
// (so that no serial port or folder of the test machine is looked at).
inline void SettingsForProgramIn(const ProgramFolder& folder) {
  ResetProgramRegistry();
  ::setenv("HOME", folder.Path().c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", folder.Path().c_str(), 1);
  SettingsKey().SetDWord("DisplayLanguage", 0x0409);
  SettingsKey().SetString("FileLocation", folder.Path() + "/data");
}

// Captures every message box while it lives; each is answered with OK.
class CapturedMessages {
 public:
  CapturedMessages() {
    previous_ = fw::SetMessageHandler([this](const fw::MessageRequest& r) {
      shown.push_back(r);
      return fw::kIdOk;
    });
  }
  ~CapturedMessages() { fw::SetMessageHandler(previous_); }
  std::vector<fw::MessageRequest> shown;

 private:
  fw::MessageHandler previous_;
};

}  // namespace shelltest
