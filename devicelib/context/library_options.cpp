/*
 * Moves the library's options between their built-in values, the settings store and memory. A load
 * fills just the retry count, the temperature scale and the two paths, so the defaults must be set
 * first or the remaining fields stay unset. A save writes the same four values back. The paths
 * live in fixed-size arrays and pass through helpers that keep them inside the field.
 */
#include "devicelib/context/library_options.h"

#include <cstring>
#include <string>
#include <string_view>

#include "devicelib/context/lib_reg_key.h"
#include "devicelib/context/library_app.h"
#include "platform/registry.h"

namespace {

constexpr char kOptionsKey[] = "Options";
constexpr char kRetryValue[] = "ProductIdRetryCount";
constexpr char kTempScaleValue[] = "TempScale";
constexpr char kCatalogueValue[] = "LogCycleCatalogue";
constexpr char kActiveLogValue[] = "FieldActiveLog";
constexpr char kInstallDirValue[] = "InstallDir";

// A path field holds at most LIB_PARAMS_PATH_SIZE - 1 bytes and its NUL.
void StorePath(char (&field)[LIB_PARAMS_PATH_SIZE], std::string_view text) {
  const size_t n = text.size() < LIB_PARAMS_PATH_SIZE ? text.size() : LIB_PARAMS_PATH_SIZE - 1;
  // Clearing the whole field first supplies the NUL and leaves no tail of a longer earlier path
  // behind a shorter new one.
  std::memset(field, 0, sizeof field);
  std::memcpy(field, text.data(), n);
}

std::string_view PathOf(const char (&field)[LIB_PARAMS_PATH_SIZE]) {
  // The bounded length stops at the end of the field, so a field without a NUL yields all its
  // bytes instead of a read past it.
  return std::string_view(field, ::strnlen(field, LIB_PARAMS_PATH_SIZE));
}

// "<folder>/<name>", the folder losing one trailing separator; left alone (empty) when
// the result would not fit the field whole, since a cut path names another file.
void StoreDefaultPath(char (&field)[LIB_PARAMS_PATH_SIZE], std::string folder, const char* name) {
  // Just one separator goes, of either kind: "D:\Data\" with "Active.Dat" gives
  // "D:\Data/Active.Dat".
  if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  std::string path = folder + "/" + name;
  if (path.size() < LIB_PARAMS_PATH_SIZE) StorePath(field, path);
}

}  // namespace

// Takes the full 32 bits so that a stored value is tested before it is narrowed: 65537 is refused
// here, while a cast to 16 bits would turn it into 1.
bool IsValidTempScale(uint32_t scale) {
  return scale == VMAPI_TEMP_CELSIUS || scale == VMAPI_TEMP_FAHRENHEIT ||
         scale == VMAPI_TEMP_KELVIN;
}

void TerminateLibParamPaths(LIB_PARAMS& params) {
  params.LogCycleCatalogue[LIB_PARAMS_PATH_SIZE - 1] = '\0';
  params.FieldActiveLog[LIB_PARAMS_PATH_SIZE - 1] = '\0';
}

void SetDefaultLibraryOptions(LIBRARY_OPTIONS& options, uint16_t tempScale) {
  // Zeroes all fields not set below, which also makes both paths empty; LoadLibraryOptions takes
  // an empty path as a request for the default one.
  std::memset(&options, 0, sizeof options);
  options.api.size = API_PARAMS_SIZE;
  options.api.ProductIdRetryCount = kDefaultProductIdRetryCount;
  options.api.TempScale = tempScale;
  options.lib.localeId = 1024;  // the user's default locale
  options.lib.options = LIB_OPTION_VERIFY_CHECKSUMS;
  options.lib.humidityTemperature = 15.0;
  options.lib.maxProgrammingTemperature = 40.0;
}

int LoadLibraryOptions(const CLibraryApp& owner, LIBRARY_OPTIONS& options) {
  CLibRegKey key;
  key.Open(kOptionsKey, CLibRegKey::Access::kRead);

  uint16_t retries = static_cast<uint16_t>(key.ReadDword(kRetryValue, kDefaultProductIdRetryCount));
  // A zero count is replaced by 5, because the identify search multiplies its length by this
  // number and would have no passes to make.
  options.api.ProductIdRetryCount = retries != 0 ? retries : kDefaultProductIdRetryCount;

  // The locale's scale serves twice: as the answer when no value is stored, and as the replacement
  // when the stored one is not a valid scale.
  const uint16_t localeScale = owner.DefaultTempScale();
  const uint32_t scale = key.ReadDword(kTempScaleValue, localeScale);
  options.api.TempScale = IsValidTempScale(scale) ? static_cast<uint16_t>(scale) : localeScale;

  StorePath(options.lib.LogCycleCatalogue, key.ReadString(kCatalogueValue, ""));
  StorePath(options.lib.FieldActiveLog, key.ReadString(kActiveLogValue, ""));

  // The installation folder is looked up only when a path is still empty. Each field is tested
  // again below, so a stored path is kept when just the other one is missing.
  if (options.lib.LogCycleCatalogue[0] == '\0' || options.lib.FieldActiveLog[0] == '\0') {
    CLibRegKey root;
    root.Open("", CLibRegKey::Access::kRead);
    const std::string folder = root.ReadString(kInstallDirValue, plat::SettingsDir().string());
    if (options.lib.LogCycleCatalogue[0] == '\0') {
      StoreDefaultPath(options.lib.LogCycleCatalogue, folder, "Catalog.Dat");
    }
    if (options.lib.FieldActiveLog[0] == '\0') {
      StoreDefaultPath(options.lib.FieldActiveLog, folder, "Active.Dat");
    }
  }
  return 1;
}

int SaveLibraryOptions(const LIBRARY_OPTIONS& options) {
  CLibRegKey key;
  if (!key.Open(kOptionsKey, CLibRegKey::Access::kWrite)) return 0;
  // The options go in one change of the store.
  return key.WriteValues({
      plat::RegistryKey::DWordValue(kRetryValue, options.api.ProductIdRetryCount),
      plat::RegistryKey::DWordValue(kTempScaleValue, options.api.TempScale),
      plat::RegistryKey::StringValue(kCatalogueValue, PathOf(options.lib.LogCycleCatalogue)),
      plat::RegistryKey::StringValue(kActiveLogValue, PathOf(options.lib.FieldActiveLog)),
  });
}
