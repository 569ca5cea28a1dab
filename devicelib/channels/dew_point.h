// The dew point of air from its relative humidity and temperature (Magnus form, a = 7.5,
// b = 237.3 degrees Celsius).
#pragma once

#include <cstdint>

// Magnus constants; b is the single-precision 237.3 widened to double.
inline constexpr double kMagnusA = 7.5;
inline constexpr double kMagnusB = static_cast<double>(237.3f);  // 237.3000030517578

// Writes the dew point in Celsius, whatever the unit of the temperature, and returns true.
// False with `out` untouched for a humidity outside 0..100 (or not a number) or a unit
// other than 1, 2 and 8. False with out = -1.0 when no dew point exists: dry air
// (0 % has no finite dew point) and the two poles of the formula.
bool ComputeDewPoint(double& out, double relativeHumidity, double temperature, uint16_t unit);
