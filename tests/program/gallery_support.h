// What the screenshot programs (the *_gallery programs that take_screenshots.sh runs under
// Xvfb) share: their start and the picture of a window as the display shows it.
//
//   <name> <output folder> <program folder>
#pragma once

#include <QDir>
#include <QEventLoop>
#include <QPixmap>
#include <QRect>
#include <QScreen>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <clocale>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "platform/module.h"
#include "program/binding/resource_module.h"

namespace gallery {

// Lets the event loop run for ms milliseconds, so that windows finish drawing.
inline void Settle(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

class Gallery {
 public:
  // Made after the QApplication: numbers back in the "C" locale, the arguments checked, the
  // output folder made, and the program folder's English language library the texts of
  // the display (and, with print, of printing). A failure is told on stderr and leaves
  // ExitCode other than 0.
  Gallery(int argc, char** argv, const char* name, bool print) {
    std::setlocale(LC_NUMERIC, "C");
    if (argc < 3) {
      std::fprintf(stderr, "usage: %s <output folder> <program folder>\n", name);
      exitCode_ = 2;
      return;
    }
    out_ = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out_);
    plat::Module english;
    if (english.LoadFile(std::string(argv[2]) + "/libVelmora0409.so") != plat::ModuleStatus::kOk) {
      std::fprintf(stderr, "no language library in %s\n", argv[2]);
      exitCode_ = 1;
      return;
    }
    texts_ = std::make_unique<CResourceModule>(std::move(english));
    SetDisplayModule(texts_.get());
    if (print) SetPrintModule(texts_.get());
  }

  // 0 once started.
  int ExitCode() const { return exitCode_; }
  const QString& Out() const { return out_; }

  // After settleMs, saves what the display shows of window (and of extra, a pop-up, when
  // given) as <output folder>/<name>.png and prints the path and the picture's size.
  void Shoot(QWidget* window, const QString& name, QWidget* extra = nullptr,
             int settleMs = 400) const {
    Settle(settleMs);
    QRect area = window->frameGeometry();
    if (extra != nullptr) area = area.united(extra->frameGeometry());
    QPixmap shot = window->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    const QString path = out_ + "/" + name + ".png";
    shot.save(path);
    std::printf("%s %dx%d\n", path.toUtf8().constData(), shot.width(), shot.height());
  }

 private:
  QString out_;
  std::unique_ptr<CResourceModule> texts_;
  int exitCode_ = 0;
};

}  // namespace gallery
