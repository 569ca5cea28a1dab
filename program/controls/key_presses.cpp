/*
 * Keeps each held key once, so a single erase forgets it, and ignores auto-repeat, which Qt
 * reports as further presses and releases of a held key.
 */
#include "program/controls/key_presses.h"

#include <QKeyEvent>

#include <algorithm>

void CKeyPresses::Press(const QKeyEvent& event) {
  if (event.isAutoRepeat() || std::find(keys_.begin(), keys_.end(), event.key()) != keys_.end()) return;
  keys_.push_back(event.key());
}

bool CKeyPresses::Release(const QKeyEvent& event) {
  if (event.isAutoRepeat()) return false;
  const auto press = std::find(keys_.begin(), keys_.end(), event.key());
  if (press == keys_.end()) return false;
  keys_.erase(press);
  return true;
}
