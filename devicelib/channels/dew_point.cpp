#include "devicelib/channels/dew_point.h"

#include <cmath>

#include "devicelib/channels/units.h"

bool ComputeDewPoint(double& out, double relativeHumidity, double temperature, uint16_t unit) {
  if (!(relativeHumidity >= 0.0 && relativeHumidity <= 100.0)) return false;
  double t = temperature;
  if (!ConvertTemperature(t, kUnitCelsius, unit)) return false;
  // The logarithm of 0 % is minus infinity and would give a NaN dew point.
  if (relativeHumidity == 0.0 || t == -kMagnusB) {
    out = -1.0;
    return false;
  }
  const double g = std::log10(relativeHumidity * 0.01) + kMagnusA * t / (t + kMagnusB);
  if (g == kMagnusA) {
    out = -1.0;
    return false;
  }
  out = kMagnusB * g / (kMagnusA - g);
  return true;
}
