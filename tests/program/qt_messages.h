// What Qt says on its message channel (warnings such as "QAction::event: Ambiguous
// shortcut overload"), collected while an object of this class lives, so that a test can
// hold the program to saying nothing there.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace progtest {

class QtMessages {
 public:
  QtMessages() {
    Current() = this;
    previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
      // The offscreen platform's note that it keeps no size hints of windows is its own,
      // not the program's.
      if (Current() != nullptr && !text.startsWith(QLatin1String("This plugin does not support")))
        Current()->said << text;
    });
  }
  ~QtMessages() {
    qInstallMessageHandler(previous_);
    Current() = nullptr;
  }
  QtMessages(const QtMessages&) = delete;
  QtMessages& operator=(const QtMessages&) = delete;

  QStringList said;

 private:
  static QtMessages*& Current() {
    static QtMessages* current = nullptr;
    return current;
  }
  QtMessageHandler previous_ = nullptr;
};

}  // namespace progtest
