// The one QApplication of a program test process, on the offscreen platform so that
// widget tests need no display.
//
// It is destroyed when the tests are over and before the process exits: the input
// devices that key and mouse events register belong to it and must go while Qt's own
// statics still exist (a QApplication that is a plain static dies after them).
#pragma once

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace progtest {

class OffscreenAppEnvironment : public ::testing::Environment {
 public:
  QApplication& Get() {
    if (!app_) {
      static int argc = 1;
      static char name[] = "velmora_test";
      static char* argv[] = {name, nullptr};
      ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
      app_ = std::make_unique<QApplication>(argc, argv);
    }
    return *app_;
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QApplication> app_;
};

inline QApplication& OffscreenApp() {
  static OffscreenAppEnvironment* environment =
      static_cast<OffscreenAppEnvironment*>(::testing::AddGlobalTestEnvironment(new OffscreenAppEnvironment));
  return environment->Get();
}

}  // namespace progtest
