/*
 * Judges from environment variables alone whether a window can be shown, without connecting to a
 * display.
 */
#include "program/framework/display_check.h"

#include <cstdlib>
#include <cstring>

namespace fw {

bool DisplayAvailable() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  // Platforms match by prefix, so "wayland-egl" also needs a display variable.
  if (platform != nullptr && *platform != '\0' && std::strncmp(platform, "xcb", 3) != 0 &&
      std::strncmp(platform, "wayland", 7) != 0)
    return true;  // offscreen, vnc and the like need no display
  auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
  };
  return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

}  // namespace fw
