// Exports of the library's version, parameters and report languages.
#include <cstring>

#include "devicelib/base/export_guard.h"
#include "devicelib/locale/language_ids.h"
#include "devicelib/context/library_context.h"
#include "platform/module_version.h"
#include "vmapi_library.h"

namespace {

constexpr uint16_t kVersionMajor = 2;
constexpr uint16_t kVersionMinor = 5;
constexpr uint16_t kVersionBuild = 68;
constexpr uint32_t kVersionPlatform = 1;

constexpr uint32_t kVersionInfoSize = sizeof(DLLVERSIONINFO);

}  // namespace

// The version record the suite's loaders read: the same numbers as DllGetVersion.
VELMORA_DEFINE_MODULE_VERSION({kVersionMajor, kVersionMinor, kVersionBuild, 0},
                              {kVersionMajor, kVersionMinor, kVersionBuild, 0}, 0, "Ombrelo",
                              "Velmora", "Velmora communications and data library")

int32_t VMAPI_CALL DllGetVersion(DLLVERSIONINFO* info) {
  // Here 0 means success and 1 failure, the reverse of the other calls in this group. The size
  // must match exactly: a larger record is refused as well, and a refused record is left
  // unwritten.
  if (info == nullptr || info->cbSize != kVersionInfoSize) return 1;
  info->cbSize = kVersionInfoSize;
  info->dwMajorVersion = kVersionMajor;
  info->dwMinorVersion = kVersionMinor;
  info->dwBuildNumber = kVersionBuild;
  info->dwPlatformID = kVersionPlatform;
  return 0;
}

int32_t VMAPI_CALL GetApiParams(API_PARAMS* params) {
  return GuardExport<int32_t>(0, [&] {
    if (params == nullptr || params->size == 0) return 0;
    *params = GetLibraryOptions().api;
    return 1;
  });
}

int32_t VMAPI_CALL SetApiParams(const API_PARAMS* params) {
  return GuardExport<int32_t>(0, [&] {
    // A size above API_PARAMS_SIZE is accepted, but only the fields of API_PARAMS are taken over.
    // The scale is checked before the options are touched, so a refused call leaves the stored
    // parameters as they were.
    if (params == nullptr || params->size < API_PARAMS_SIZE ||
        !IsValidTempScale(params->TempScale)) {
      return 0;
    }
    // The copy is taken first, so the change below works on a local value and does not read the
    // caller's record again.
    const API_PARAMS copy = *params;
    // Only the api part is replaced; the lib part, set through SetLibParams, keeps its values.
    return ChangeLibraryOptions([&](LIBRARY_OPTIONS& options) { options.api = copy; });
  });
}

int32_t VMAPI_CALL GetLibParams(intptr_t /*reserved*/, LIB_PARAMS* params) {
  return GuardExport<int32_t>(0, [&] {
    if (params == nullptr) return 0;
    *params = GetLibraryOptions().lib;
    return 1;
  });
}

int32_t VMAPI_CALL SetLibParams(intptr_t /*reserved*/, const LIB_PARAMS* params) {
  return GuardExport<int32_t>(0, [&] {
    if (params == nullptr) return 0;
    // The caller's record is const, and ending the paths writes into the record, so that work is
    // done on a local copy. It has to come before the options are changed, or paths without a
    // terminator would be stored.
    LIB_PARAMS copy;
    std::memcpy(&copy, params, sizeof copy);
    TerminateLibParamPaths(copy);
    return ChangeLibraryOptions([&](LIBRARY_OPTIONS& options) { options.lib = copy; });
  });
}

int32_t VMAPI_CALL IsLanguageSupported(uint32_t languageId) {
  return IsSupportedLanguage(languageId) ? 1 : 0;
}
