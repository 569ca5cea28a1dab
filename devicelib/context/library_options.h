// The library's options: the parameters callers exchange (API_PARAMS, LIB_PARAMS) and
// their storage under "Software\Ombrelo\Options".
#pragma once

#include <cstdint>

#include "vmapi_library.h"

class CLibraryApp;

// One per process, inside the library context (GetLibraryOptions).
struct LIBRARY_OPTIONS {
  API_PARAMS api;
  LIB_PARAMS lib;
};
static_assert(sizeof(LIBRARY_OPTIONS) == 560);

inline constexpr uint16_t kDefaultProductIdRetryCount = 5;

// The built-in options, with `tempScale` as the temperature scale.
void SetDefaultLibraryOptions(LIBRARY_OPTIONS& options, uint16_t tempScale);

// Reads the retry count, the temperature scale and the two paths from the store over
// `options`; what is missing or out of range takes its default (the temperature scale
// that of the owner's locale). An empty path becomes "Catalog.Dat" or "Active.Dat" in
// the installation folder ("InstallDir" at the root, else the settings folder).
// Returns 1.
int LoadLibraryOptions(const CLibraryApp& owner, LIBRARY_OPTIONS& options);

// Writes the retry count, the temperature scale and the two paths. 1 only when all four
// reached the store.
int SaveLibraryOptions(const LIBRARY_OPTIONS& options);

// True for 1 (Celsius), 2 (Fahrenheit) and 8 (Kelvin).
bool IsValidTempScale(uint32_t scale);

// Cuts each path of `params` to its last byte, so that both are NUL-terminated.
void TerminateLibParamPaths(LIB_PARAMS& params);
