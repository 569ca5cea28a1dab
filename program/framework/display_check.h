// Whether a desktop window can be shown at all: a program started outside a graphical
// session says so plainly instead of letting the toolkit abort.
#pragma once

namespace fw {

// True when the chosen platform needs no display (offscreen and the like) or a display
// is named (DISPLAY or WAYLAND_DISPLAY).
bool DisplayAvailable();

}  // namespace fw
