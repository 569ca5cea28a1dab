/*
 * Holds the arithmetic the channels share: temperature conversion, decimal rounding, integer
 * powers and the largest code of a bit width. The functions keep no state. Both converters take
 * the target unit before the source unit and leave the value untouched when either is unsupported.
 */
#include "devicelib/channels/units.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

bool IsTemperatureUnit(uint16_t unit) {
  return unit == kUnitCelsius || unit == kUnitFahrenheit || unit == kUnitKelvin;
}

bool ConvertTemperature(double& value, uint16_t toUnit, uint16_t fromUnit) {
  if (!IsTemperatureUnit(toUnit) || !IsTemperatureUnit(fromUnit)) return false;
  if (toUnit == fromUnit) return true;
  // Celsius is the hub, so each unit needs only one step in and one step out: 68 Fahrenheit
  // becomes 20 Celsius, then 293.15 Kelvin.
  double celsius = value;
  if (fromUnit == kUnitFahrenheit) celsius = (value - kFahrenheitOffset) * kFahrenheitToCelsiusFactor;
  if (fromUnit == kUnitKelvin) celsius = value - kKelvinOffset;
  switch (toUnit) {
    case kUnitCelsius:
      value = celsius;
      break;
    case kUnitFahrenheit:
      // From Kelvin the value goes through Celsius as computed above; from Celsius directly.
      value = celsius * kCelsiusToFahrenheitFactor + kFahrenheitOffset;
      break;
    default:
      value = celsius + kKelvinOffset;
      break;
  }
  return true;
}

bool ConvertTemperatureDelta(double& delta, uint16_t toUnit, uint16_t fromUnit) {
  if (!IsTemperatureUnit(toUnit) || !IsTemperatureUnit(fromUnit)) return false;
  if (toUnit == fromUnit) return true;
  // Differences carry no offset, and Kelvin and Celsius degrees are equally large, so only
  // Fahrenheit scales: 10 Celsius degrees are 18 Fahrenheit degrees.
  if (toUnit == kUnitFahrenheit) {
    delta *= kCelsiusToFahrenheitFactor;
  } else if (fromUnit == kUnitFahrenheit) {
    delta *= kFahrenheitToCelsiusFactor;
  }
  return true;
}

// Rounds halves away from zero; negative decimals round to tens, hundreds and so on. 20.25 to one
// decimal goes through 202.5 and 203 to 20.3, and 1234 with -2 gives 1200.
double RoundToStep(double x, int16_t decimals) {
  double p = 1.0;
  for (int i = 0; i < std::abs(static_cast<int>(decimals)); ++i) p *= 10.0;
  double y = decimals >= 0 ? x * p : x / p;
  // Beyond the 32-bit range the sum y +/- 0.5 can itself round, so large values go
  // through the C library's decimal formatting instead.
  if (std::fabs(y) >= 2147483647.0) {
    char text[400];
    std::snprintf(text, sizeof text, "%.0f", y);
    y = std::strtod(text, nullptr);
  } else {
    y = x < 0 ? std::trunc(y - 0.5) : std::trunc(y + 0.5);
  }
  return decimals >= 0 ? y / p : y * p;
}

int32_t IntPower(int32_t base, int32_t exponent) {
  // Squaring in unsigned arithmetic makes an overflow wrap modulo 2^32, where signed overflow
  // would be undefined.
  uint32_t result = 1;
  uint32_t square = static_cast<uint32_t>(base);
  // Widened to 64 bits before negation, since the smallest 32-bit exponent has no positive
  // counterpart.
  uint64_t n = exponent < 0 ? -static_cast<int64_t>(exponent) : exponent;
  while (n != 0) {
    if (n & 1) result *= square;
    square *= square;
    n >>= 1;
  }
  const int32_t power = static_cast<int32_t>(result);
  if (exponent >= 0) return power;
  // The reciprocal of an integer power is a whole number only for 1 and -1; others are cut to 0.
  return power == 1 || power == -1 ? power : 0;
}

double PowerAsDouble(int32_t base, int32_t exponent) { return IntPower(base, exponent); }

double DoublePower(double x, int32_t n) {
  double result = 1.0;
  double square = x;
  uint64_t m = n < 0 ? -static_cast<int64_t>(n) : n;
  while (m != 0) {
    if (m & 1) result *= square;
    square *= square;
    m >>= 1;
  }
  return n < 0 ? 1.0 / result : result;
}

uint32_t GetMaxRawCode(uint32_t bits, bool reserved) {
  // A 32-bit shift would be undefined.
  if (bits >= 32) return 0xFFFFFFFFu;
  const uint32_t all = (uint32_t{1} << bits) - 1;
  // With reserved, widths of 9 to 16 bits give up their topmost codes: 12 bits yield 4095 - 16 =
  // 4079, while 8 bits keep 255.
  if (reserved && bits > 8 && bits <= 16) return all - (uint32_t{1} << (bits - 8));
  return all;
}
