// A print language for the graph's printing tests: the information panel's labels in a
// language of their own, so that a printout shows whose texts it took.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) const char* VelmoraGetString(std::uint32_t id) noexcept {
  switch (id) {
    case 8231: return "Fuehlername";
    case 8229: return "Legende";
    case 8216: return "Beschreibung";
    case 8210: return "Seriennummer";
    default: return nullptr;
  }
}
