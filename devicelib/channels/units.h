// Numbers every sensor channel and product type shares: temperature units and their
// conversion (of values and of differences), rounding to decimals, integer and real powers,
// and the largest raw code of a resolution.
#pragma once

#include <cstdint>

// Unit codes.
inline constexpr uint16_t kUnitCelsius = 1;
inline constexpr uint16_t kUnitFahrenheit = 2;
inline constexpr uint16_t kUnitPercentRh = 4;
inline constexpr uint16_t kUnitKelvin = 8;
inline constexpr uint16_t kUnitNative = 0x8000;  // the sensor's own (raw or user-scaled) unit

// The conversion constants are single-precision values widened to double, so that values
// agree with what loggers and older files computed.
inline constexpr double kCelsiusToFahrenheitFactor = static_cast<double>(1.8f);  // 1.7999999523162842
inline constexpr double kFahrenheitToCelsiusFactor = 1.0 / kCelsiusToFahrenheitFactor;
inline constexpr double kKelvinOffset = static_cast<double>(273.15f);  // 273.1499938964844
inline constexpr double kFahrenheitOffset = 32.0;

// True for 1, 2 and 8.
bool IsTemperatureUnit(uint16_t unit);

// Converts value in place from one temperature unit to another; false, value unchanged,
// unless both are 1, 2 or 8.
bool ConvertTemperature(double& value, uint16_t toUnit, uint16_t fromUnit);

// Converts a temperature difference in place: Celsius and Kelvin are the same size,
// Fahrenheit degrees are 1/1.8 of them. False, unchanged, for any other pair.
bool ConvertTemperatureDelta(double& delta, uint16_t toUnit, uint16_t fromUnit);

// Rounds x to `decimals` places, halves away from zero; a negative count rounds to tens,
// hundreds and so on. Works for every finite double without integer overflow.
double RoundToStep(double x, int16_t decimals);

// base^exponent in 32-bit integers, wrapping on overflow. A negative exponent gives the
// integer quotient 1 / base^|exponent| (0 unless that power is 1 or -1, and 0 when it is 0).
int32_t IntPower(int32_t base, int32_t exponent);
double PowerAsDouble(int32_t base, int32_t exponent);
// x^n by repeated squaring; a negative n gives 1 / x^|n|.
double DoublePower(double x, int32_t n);

// The largest raw code of a resolution: 2^bits - 1, or with `reserved` and at most 16 bits,
// with the top 2^(bits-8) codes of a resolution above 8 bits kept for the device's own
// markers (12 bits: 4079). Bits of 32 and more give 0xFFFFFFFF.
uint32_t GetMaxRawCode(uint32_t bits, bool reserved);
