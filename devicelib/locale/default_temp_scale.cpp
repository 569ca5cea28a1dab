#include "devicelib/locale/default_temp_scale.h"

#include <unicode/uloc.h>
#include <unicode/ulocdata.h>

#include <string>

namespace {

constexpr uint16_t kCelsius = 1;
constexpr uint16_t kFahrenheit = 2;

}  // namespace

uint16_t GetDefaultTempScale(std::string_view localeName) {
  std::string name(localeName);
  if (name.empty()) name = uloc_getDefault();

  char canonical[ULOC_FULLNAME_CAPACITY] = {};
  UErrorCode status = U_ZERO_ERROR;
  uloc_canonicalize(name.c_str(), canonical, sizeof canonical, &status);
  if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING) return kFahrenheit;
  // ICU answers every name, falling back to its root data for one it does not know; a
  // name with neither a known language nor a known region is a locale that cannot be read.
  if (*uloc_getISO3Language(canonical) == '\0' && *uloc_getISO3Country(canonical) == '\0') {
    return kFahrenheit;
  }

  status = U_ZERO_ERROR;
  const UMeasurementSystem system = ulocdata_getMeasurementSystem(canonical, &status);
  if (U_FAILURE(status)) return kFahrenheit;
  // The British system is metric for temperatures.
  return system == UMS_SI || system == UMS_UK ? kCelsius : kFahrenheit;
}
