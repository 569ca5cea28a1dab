// The one QApplication of a program test process, on the offscreen platform so that
// widget tests need no display.
//
// It is destroyed when the tests are over and before the process exits: the input
// devices that key and mouse events register belong to it and must go while Qt's own
// statics still exist (a QApplication that is a plain static dies after them).
//
// A test may ask for the screen the application runs on (its size in device pixels and
// the scale of the user interface) before the application is made; the offscreen
// platform then offers that one screen.
#pragma once

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

namespace progtest {

// A screen of `width` x `height` device pixels whose interface is shown at `scale`
// (QT_SCALE_FACTOR); 0 x 0 is the platform's own screen.
struct ScreenSetup {
  int width = 0;
  int height = 0;
  int scale = 1;
  bool operator==(const ScreenSetup&) const = default;
};

class OffscreenAppEnvironment : public ::testing::Environment {
 public:
  QApplication& Get() {
    if (!app_) {
      static int argc = 1;
      static char name[] = "velmora_test";
      static char* argv[] = {name, nullptr};
      ::setenv("QT_QPA_PLATFORM", Platform().c_str(), 1);
      // (Without a screen asked for, the scale is whatever the test process set.)
      if (screen_.width != 0) ::setenv("QT_SCALE_FACTOR", std::to_string(screen_.scale).c_str(), 1);
      app_ = std::make_unique<QApplication>(argc, argv);
    }
    return *app_;
  }
  // Asks for `screen` before the application is made: true when the application runs on
  // it (now or already), false when one on another screen already runs in this process.
  bool Use(const ScreenSetup& screen) {
    if (!app_) screen_ = screen;
    Get();
    return screen_ == screen;
  }
  void TearDown() override { app_.reset(); }

 private:
  std::string Platform() const {
    if (screen_.width == 0) return "offscreen";
    const char* tmp = std::getenv("TMPDIR");
    const std::filesystem::path path =
        std::filesystem::path(tmp != nullptr ? tmp : "/tmp") / ("offscreen-screen-" + std::to_string(::getpid()) + ".json");
    std::ofstream(path) << R"({"screens": [{"name": "test", "x": 0, "y": 0, "width": )" << screen_.width
                        << R"(, "height": )" << screen_.height << R"(, "logicalDpi": 96, "dpr": 1}]})";
    return "offscreen:configfile=" + path.string();
  }

  std::unique_ptr<QApplication> app_;
  ScreenSetup screen_;
};

inline OffscreenAppEnvironment& AppEnvironment() {
  static OffscreenAppEnvironment* environment =
      static_cast<OffscreenAppEnvironment*>(::testing::AddGlobalTestEnvironment(new OffscreenAppEnvironment));
  return *environment;
}

inline QApplication& OffscreenApp() { return AppEnvironment().Get(); }

// The application on `screen` (see OffscreenAppEnvironment::Use).
inline bool UseScreen(const ScreenSetup& screen) { return AppEnvironment().Use(screen); }

}  // namespace progtest
