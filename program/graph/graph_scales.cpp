/*
 * Works out axis marks with plain arithmetic: one function picks a round tick step and first tick
 * for a value range, the other spaces time labels so that their text fits.
 */
#include "program/graph/graph_scales.h"

#include <algorithm>
#include <cmath>

#include "program/document/numeric_utils.h"

YTicks ComputeYTicks(double low, double high, int decimals, int plotHeight, int labelSpacing) {
  YTicks ticks;
  if (!std::isfinite(low) || !std::isfinite(high) || high < low) return ticks;
  const int d = std::clamp(decimals, 0, 9);
  const double c = IntPowerAsReal(10, d);
  double step = 10.0 / c;
  double h = (high - low) * c;
  while (h > 1000.0) {
    h *= 0.1;
    step *= 10.0;
  }
  // For 2 to 27 at one decimal, h is 250, so the step grows from 1 to 5.
  if (h >= 500.0) {
    step *= 10.0;
  } else if (h >= 200.0) {
    step *= 5.0;
  } else if (h >= 150.0) {
    step *= 2.0;
  }
  double first = RoundToDecimals(low / step, 0) * step;
  // Rounding to the nearest multiple can land below the axis.
  if (first < low) first += step;
  const int m = labelSpacing > 0 ? plotHeight / labelSpacing : 0;
  if (m > 1) {
    while (std::floor((high - first) / step) > m) step *= 2.0;
  }
  ticks.step = step;
  ticks.first = first;
  ticks.valid = std::isfinite(step) && step > 0.0 && std::isfinite(first);
  return ticks;
}

uint32_t ComputeXLabelStep(uint32_t visible, int labelWidth, int axisWidth) {
  const uint32_t u = visible == 0 ? 1 : visible;
  if (axisWidth <= 0) return u;
  // 20 intervals with labels 50 wide on 400 pixels give 2.5, so every third interval is labelled.
  const double wanted = std::ceil(static_cast<double>(u) * labelWidth / axisWidth);
  if (wanted <= 0.0 || wanted > u) return u;
  return static_cast<uint32_t>(wanted);
}
