/*
 * Answers from a replacement function when one is set, else asks the X server for the keyboard's
 * indicator lights. Both public functions meet in the single std::function that Source() keeps,
 * which is empty at first.
 */
#include "program/shell/keyboard_locks.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <X11/XKBlib.h>

namespace {

std::function<KeyboardLocks()>& Source() {
  static std::function<KeyboardLocks()> source;
  return source;
}

KeyboardLocks FromDisplayServer() {
  KeyboardLocks locks;
  auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (gui == nullptr) return locks;
  auto* x11 = gui->nativeInterface<QNativeInterface::QX11Application>();
  Display* display = x11 != nullptr ? x11->display() : nullptr;
  // One bit for each light: 3 means Caps Lock and Num Lock on, Scroll Lock off.
  unsigned int state = 0;
  if (display == nullptr || XkbGetIndicatorState(display, XkbUseCoreKbd, &state) != Success) return locks;
  // The core keyboard's first three indicators are the three lock keys' lights.
  locks.caps = (state & 0x1) != 0;
  locks.num = (state & 0x2) != 0;
  locks.scroll = (state & 0x4) != 0;
  return locks;
}

}  // namespace

KeyboardLocks QueryKeyboardLocks() { return Source() ? Source()() : FromDisplayServer(); }

void SetKeyboardLockSource(std::function<KeyboardLocks()> source) { Source() = std::move(source); }
