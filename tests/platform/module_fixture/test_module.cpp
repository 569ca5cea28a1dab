// A module for the loader test. FIXTURE_VERSION_KIND: 0 no version record, 1 a proper
// one, 2 a version function that answers with a record of another size.
#include "platform/module_version.h"

#define FIXTURE_EXPORT extern "C" __attribute__((visibility("default")))

FIXTURE_EXPORT int VelmoraTestAnswer(int x) { return x * 2 + 1; }

#if FIXTURE_VERSION_KIND == 1
VELMORA_DEFINE_MODULE_VERSION({2, 5, 68, 3}, {2, 5, 0, 0}, 0x0409, "Ombrelo Test",
                              "Velmora Test Module",
                              "A module that is loaded by the loader tests, with a description "
                              "far longer than its field so that it has to be cut at 127 bytes "
                              "................................................")
#elif FIXTURE_VERSION_KIND == 2
FIXTURE_EXPORT int VelmoraModuleVersion(plat::ModuleVersionRecord* record) noexcept {
  if (record == nullptr) return 0;
  record->size = sizeof(plat::ModuleVersionRecord) + 8;
  return 1;
}
#endif
