// Helpers of the tests of the binding and of the layers above it: a clean registry for the
// program's key, a program folder assembled from the fake and real libraries, the English
// texts and captured message boxes.
#pragma once

#include <QString>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/module.h"
#include "platform/registry.h"
#include "program/binding/resource_module.h"
#include "program/framework/message_box.h"
#include "program/framework/profile.h"
#include "tests/program/registry_test_support.h"

namespace bindtest {

// Forgets everything the program stored and sets the company word.
inline void ResetProgramRegistry() {
  plat::RegistryKey::DeleteKey(plat::RegHive::CurrentUser, "Software\\Ombrelo");
  plat::RegistryKey::DeleteKey(plat::RegHive::LocalMachine, "Software\\Ombrelo\\Velmora");
  fw::SetProfileCompanyName("Ombrelo");
}

using progtest::SettingsKey;
// The names of the values stored in a section of the program's key.
using progtest::StoredNames;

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

}  // namespace bindtest
