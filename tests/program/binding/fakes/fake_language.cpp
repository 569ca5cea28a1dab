// A small language library: a handful of texts marked with the library's language id, a
// texture picture, and the suite's version record with the build chosen at build time
// (FAKE_LANGID, FAKE_BUILD).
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
    case 160: return FAKE_LANGID == 0x0410 ? nullptr : "Ombrelo Test Distribution";
    case 8237: return "n/a";
    case 57344:
      std::snprintf(text, sizeof text, "Velmora %04X", static_cast<unsigned>(FAKE_LANGID));
      return text;
    default: return nullptr;
  }
}

// Texture 901: a picture of 2 x 2 pixels (a BMP file): red and green on the bottom row,
// blue and white on the top one.
extern "C" __attribute__((visibility("default"))) const unsigned char* VelmoraGetBitmap(std::uint32_t id,
                                                                                       std::uint32_t* size) noexcept {
  static const unsigned char kTexture[] = {
      0x42, 0x4D, 0x46, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x36, 0x00, 0x00, 0x00, 0x28, 0x00, 0x00, 0x00,
      0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x18, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
      0x00, 0x00, 0x13, 0x0B, 0x00, 0x00, 0x13, 0x0B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00};
  if (id != 901 || size == nullptr) return nullptr;
  *size = sizeof kTexture;
  return kTexture;
}

VELMORA_DEFINE_MODULE_VERSION({2, 5, FAKE_BUILD, 0}, {2, 5, FAKE_BUILD, 0}, FAKE_LANGID, "Ombrelo",
                              "Velmora", "test language library")
