// A small language library: a handful of texts marked with the library's language id, and
// the suite's version record with the build chosen at build time (FAKE_LANGID,
// FAKE_BUILD).
#include <cstdint>
#include <cstdio>

#include "platform/module_version.h"

extern "C" __attribute__((visibility("default"))) const char* VelmoraGetString(std::uint32_t id) noexcept {
  static char text[64];
  switch (id) {
    case 104: return "Invalid library %s (%s).";
    case 105: return "Invalid library %s. %s requires version %s.";
    case 107: return "Unable to locate library (%s)";
    case 138: return "Velmora Test";
    case 8237: return "n/a";
    case 57344:
      std::snprintf(text, sizeof text, "Velmora %04X", static_cast<unsigned>(FAKE_LANGID));
      return text;
    default: return nullptr;
  }
}

VELMORA_DEFINE_MODULE_VERSION({2, 5, FAKE_BUILD, 0}, {2, 5, FAKE_BUILD, 0}, FAKE_LANGID, "Ombrelo",
                              "Velmora", "test language library")
