// The one QApplication of a program test process, on the offscreen platform so that
// widget tests need no display.
#pragma once

#include <QApplication>

#include <cstdlib>

namespace progtest {

inline QApplication& OffscreenApp() {
  static int argc = 1;
  static char name[] = "velmora_test";
  static char* argv[] = {name, nullptr};
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QApplication app(argc, argv);
  return app;
}

}  // namespace progtest
