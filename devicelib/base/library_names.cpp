#include "devicelib/base/library_names.h"

#include <iterator>

#include "devicelib/base/product_type_rows.h"

namespace {

constexpr ProductTypeValue<const char*> kModelNames[] = {
    {{2}, "Velmora Dravik"},
    {{3}, "Velmora Kestrel"},
    {{4}, "Fennick"},
    {{5, 9, 11}, "Quillor"},
    {{6}, "Quintel"},
    {{7}, "Calvetta"},
    {{8}, "Pro Ventrix"},
    {{10}, "Velmora Orbis"},
    {{12, 14}, "Velmora Kestrel Orbis"},
    {{13}, "Fennick LCD"},
};

// By platform id; 0 and unknown ids are "OS".
constexpr const char* kPlatformNames[] = {"OS", "WIN16", "WIN32", "WINNT", "WINCE", "PALM"};

}  // namespace

const char* GetModelName(uint32_t productType) {
  return ValueForProductType(kModelNames, productType, "Velmora Standard");
}

uint32_t GetPlatformId() {
  // A protected-mode, 32-bit-or-wider system with one flat address space: what the
  // library's stored settings call an NT platform.
  return 3;
}

const char* GetPlatformName() { return GetPlatformName(GetPlatformId()); }

const char* GetPlatformName(uint32_t platformId) {
  return platformId < std::size(kPlatformNames) ? kPlatformNames[platformId] : kPlatformNames[0];
}
