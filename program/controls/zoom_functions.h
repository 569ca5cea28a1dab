// Two small functions of the graph zoom: fractions of a range held between 0 and 1, and
// a zoom rectangle whose first corner holds the smaller coordinates.
#pragma once

struct ZoomRect {
  double x1;
  double y1;
  double x2;
  double y2;
};

// Above 1 gives 1, below 0 gives 0.
double ClampUnitFraction(double value);
// Swaps the x values when the first is greater, the y values when the second is smaller.
void OrderRect(ZoomRect& rect);
