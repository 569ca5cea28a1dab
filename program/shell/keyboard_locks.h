// The states of the lock keys (Caps Lock, Num Lock, Scroll Lock) for the status bar's
// indicators, as the display server keeps them.
#pragma once

#include <functional>

struct KeyboardLocks {
  bool caps = false;
  bool num = false;
  bool scroll = false;
};

// The lock states now; all off where the display server cannot be asked (a display that
// is not X11, or none).
KeyboardLocks QueryKeyboardLocks();

// Replaces where the states come from (for tests); an empty function restores the
// display server.
void SetKeyboardLockSource(std::function<KeyboardLocks()> source);
