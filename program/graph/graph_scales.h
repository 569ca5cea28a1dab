// The arithmetic of the graph's scales: where the value axis puts its ticks and how many
// intervals lie between two labels of the time axis.
#pragma once

#include <cstdint>

struct YTicks {
  double step = 0.0;
  double first = 0.0;
  bool valid = false;  // false: nothing to mark (an empty or not finite range)
};

// The tick step and first tick of a value axis showing `low` to `high` with `decimals`,
// doubled until no more than plot height / label spacing ticks are needed.
YTicks ComputeYTicks(double low, double high, int decimals, int plotHeight, int labelSpacing);

// Intervals between two time labels: enough that labels `labelWidth` wide do not touch on
// an axis `axisWidth` wide showing `visible` intervals; at most all of them, at least 1.
uint32_t ComputeXLabelStep(uint32_t visible, int labelWidth, int axisWidth);
