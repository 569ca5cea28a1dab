// What the document tests share: the program's table of library entries bound to the
// library linked into the test, the English string table, settings with a fixed locale,
// data files written by the library from simulated downloads over pseudo-terminals, and
// answers to the modal dialogs a command opens.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "devicelib/context/comm_profile.h"
#include "platform/clock.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "program/document/time_zone_list.h"
#include "program/framework/message_box.h"
#include "program/framework/profile.h"
#include "program/binding/app_settings.h"
#include "program/binding/brenic.h"
#include "program/binding/library_api.h"
#include "program/binding/locale_formats.h"
#include "program/binding/resource_module.h"
#include "tests/devicelib/loggers/type12/type12_test_support.h"
#include "tests/program/document/bound_library.h"
#include "tests/program/offscreen_app.h"
#include "tests/devices/type13_logger.h"
#include "vmapi.h"
#include "vmapi_files.h"
#include "vmapi_library.h"
#include "vmapi_templates.h"
#include "vmapi_users.h"

namespace doctest {

namespace fs = std::filesystem;

inline QApplication& App() { return progtest::OffscreenApp(); }

// The English language library beside the program, as display and print language.
class EnglishTexts {
 public:
  EnglishTexts() {
    plat::Module library;
    EXPECT_EQ(library.LoadFile(std::string(VELMORA_PROGRAM_DIR) + "/libVelmora0409.so"), plat::ModuleStatus::kOk);
    module_ = std::make_unique<CResourceModule>(std::move(library));
    SetDisplayModule(module_.get());
    SetPrintModule(module_.get());
  }
  ~EnglishTexts() {
    SetDisplayModule(nullptr);
    SetPrintModule(nullptr);
  }

 private:
  std::unique_ptr<CResourceModule> module_;
};

// Settings of an English (United States) user with a chosen temperature scale.
class TestSettings {
 public:
  explicit TestSettings(uint16_t scale = 1) {
    fw::SetProfileCompanyName("Ombrelo");
    settings_.m_localeInfo = LocaleInfoFromQLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    settings_.m_localeFormats = ReadLocaleFormats(settings_.m_localeInfo);
    // Fixed pictures, so that texts do not follow the machine's locale data.
    settings_.m_dwDateFormat = kDateChoiceCustom;
    std::strcpy(settings_.m_szCustomDateFormat, "yyyy-MM-dd");
    settings_.m_dwTimeFormat = kTimeChoiceCustom;
    std::strcpy(settings_.m_szCustomTimeFormat, "HH:mm:ss");
    settings_.m_localeInfo.shortDateFormat = "yyyy-MM-dd";
    settings_.m_wTempScale = scale;
    settings_.m_wDisplayLanguage = 0x0409;
    settings_.m_wPrintLanguage = 0x0409;
    settings_.m_nShelfLifeSelection = -1;
    settings_.m_nTimeZoneIndex = -1;
    SetAppSettings(&settings_);
  }
  ~TestSettings() { SetAppSettings(nullptr); }
  CAppSettings* operator->() { return &settings_; }
  CAppSettings& Get() { return settings_; }

 private:
  CAppSettings settings_;
};

// x rounded half away from zero to one decimal on its exact binary value: the digits of
// the exact expansion decide, not a product that may round to a half.
inline double RoundExactToTenths(double x) {
  char text[128];
  std::snprintf(text, sizeof text, "%.60f", std::fabs(x));  // the exact expansion
  const char* point = std::strchr(text, '.');
  double kept = std::strtod(std::string(text, static_cast<size_t>(point + 2 - text)).c_str(), nullptr);
  if (point[2] >= '5') kept = (std::round(kept * 10) + 1) / 10;  // a half or more of a tenth
  return x < 0 ? -kept : kept;
}

// A clock pinned to a UTC instant in a zone without daylight time.
class PinnedClock {
 public:
  explicit PinnedClock(const plat::SYSTEMTIME& utc, int32_t bias = 0) {
    clock_.SetNow(utc);
    plat::ZoneInfo zone;
    zone.bias = bias;
    clock_.SetZone(zone);
    plat::SetClockForTesting(&clock_);
  }
  ~PinnedClock() { plat::SetClockForTesting(nullptr); }

 private:
  plat::FakeClock clock_;
};

// A fresh folder, removed at the end.
class TempFolder {
 public:
  TempFolder() {
    std::string templ = (fs::temp_directory_path() / "velmora-doc-XXXXXX").string();
    path_ = ::mkdtemp(templ.data());
  }
  ~TempFolder() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return (fs::path(path_) / name).string(); }

 private:
  std::string path_;
};

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
  }
  return bytes;
}

// A type 13 or 14 logger downloaded over a pseudo-terminal through the library's C API
// and saved as a compact data file; the simulator's configuration and logged codes are
// the reference.
struct Type13File {
  simdev::Type13Config config;
  std::vector<uint8_t> codes;
  std::string path;
};

// The logger of one of `types` on port `com`, downloaded through the library's C API and
// saved as a compact data file at `path`.
inline void SaveLoggerOnPort(unsigned com, std::vector<uint32_t> types, const std::string& path) {
  DEVICE_HANDLE* live = Velmora_CreateDevice();
  ASSERT_NE(live, nullptr);
  ASSERT_EQ(Velmora_InitSerialConnection(live, com, nullptr, 0), 1);
  ASSERT_EQ(Velmora_SetIdentifyOrder(live, types.data(), static_cast<uint32_t>(types.size())), 1);
  ASSERT_EQ(Velmora_ConfirmPassword(live, "", 0, 0x3), 1) << std::hex << Velmora_GetLastError(live);
  FILE_SAVE_INFO settings{};
  settings.size = FILE_SAVE_INFO_SIZE;
  settings.fileType = VMAPI_FILE_COMPACT;
  ASSERT_EQ(Velmora_SaveFileEx(live, path.c_str(), nullptr, &settings), 1) << std::hex << Velmora_GetLastError(live);
  Velmora_CloseDevice(live);
}

inline void WriteType13File(Type13File& file, unsigned com, const std::string& path,
                            const char* password = nullptr) {
  ASSERT_EQ(SetStoredProfile(type12test::QuickProfile(), 12, COMM_KIND_SERIAL), 1);
  std::vector<uint8_t> memory = simdev::Type13Logger::MakeMemory(file.config);
  simdev::Type13Logger::LogReadings(memory, file.codes);
  auto sim = std::make_unique<simdev::Type13Logger>(com);
  sim->SetLineRate(0);
  sim->SetMemory(memory);
  sim->Start();
  SaveLoggerOnPort(com, {13, 14}, path);
  sim->Stop();
  if (password != nullptr) {
    DEVICE_HANDLE* h = Velmora_CreateDevice();
    ASSERT_EQ(Velmora_SetFilePassword(h, path.c_str(), VMAPI_FILE_LEVEL_OPEN, nullptr, password), 1)
        << std::hex << Velmora_GetLastError(h);
    Velmora_CloseDevice(h);
  }
  file.path = path;
}

// A default trip: `n` readings of a cold room, each code distinct from its neighbours.
inline Type13File ColdRoomTrip(uint8_t variant, size_t n) {
  Type13File file;
  file.config.variant = variant;
  file.config.description = variant == 0 ? "Cold room 3" : "Dock B";
  file.config.intervalMinutes = 15;
  file.config.startMinutes = static_cast<uint32_t>(simdev::Type13Logger::SecondsSince2000(2024, 2, 1, 8, 0) / 60);
  file.config.tripNumber = 7;
  file.config.upperAlarm = 120;
  file.config.lowerAlarm = 90;
  file.codes.resize(n);
  for (size_t i = 0; i < n; ++i) file.codes[i] = static_cast<uint8_t>(80 + (i * 7) % 60);
  return file;
}

// Answers every modal dialog that opens while it lives: `answer` gets each new one once.
class ModalAnswers {
 public:
  explicit ModalAnswers(std::function<void(QWidget*)> answer) : answer_(std::move(answer)) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      // A dialog made later may sit where an earlier one was: the mark is on the widget.
      if (modal == nullptr || modal->property("doctestAnswered").toBool() || !modal->isVisible()) return;
      modal->setProperty("doctestAnswered", true);
      ++count_;
      answer_(modal);
    });
    timer_.start();
  }
  int Count() const { return count_; }

 private:
  std::function<void(QWidget*)> answer_;
  QTimer timer_;
  int count_ = 0;
};

// Captures every message box while it lives, answering each with `answer`.
class CapturedMessages {
 public:
  explicit CapturedMessages(int answer = fw::kIdOk) {
    previous_ = fw::SetMessageHandler([this, answer](const fw::MessageRequest& r) {
      shown.push_back(r);
      return answers.empty() ? answer : Next();
    });
  }
  ~CapturedMessages() { fw::SetMessageHandler(previous_); }
  std::vector<fw::MessageRequest> shown;
  std::vector<int> answers;  // given in turn before the default

 private:
  int Next() {
    int a = answers.front();
    answers.erase(answers.begin());
    return a;
  }
  fw::MessageHandler previous_;
};

}  // namespace doctest
