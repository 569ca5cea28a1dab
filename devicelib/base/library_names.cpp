#include "devicelib/base/library_names.h"

const char* GetModelName(uint32_t productType) {
  switch (productType) {
    case 2: return "Velmora Dravik";
    case 3: return "Velmora Kestrel";
    case 4: return "Fennick";
    case 5:
    case 9:
    case 11: return "Quillor";
    case 6: return "Quintel";
    case 7: return "Calvetta";
    case 8: return "Pro Ventrix";
    case 10: return "Velmora Orbis";
    case 12:
    case 14: return "Velmora Kestrel Orbis";
    case 13: return "Fennick LCD";
    default: return "Velmora Standard";
  }
}

uint32_t GetPlatformId() {
  // A protected-mode, 32-bit-or-wider system with one flat address space: what the
  // library's stored settings call an NT platform.
  return 3;
}

const char* GetPlatformName() { return GetPlatformName(GetPlatformId()); }

const char* GetPlatformName(uint32_t platformId) {
  switch (platformId) {
    case 1: return "WIN16";
    case 2: return "WIN32";
    case 3: return "WINNT";
    case 4: return "WINCE";
    case 5: return "PALM";
    default: return "OS";
  }
}
