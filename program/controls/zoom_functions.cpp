/*
 * Holds a fraction within its limits and orders a rectangle's corners in place.
 */
#include "program/controls/zoom_functions.h"

#include <utility>

double ClampUnitFraction(double value) {
  if (value > 1.0) return 1.0;
  if (value < 0.0) return 0.0;
  return value;
}

void OrderRect(ZoomRect& rect) {
  if (rect.x1 > rect.x2) std::swap(rect.x1, rect.x2);
  if (rect.y2 < rect.y1) std::swap(rect.y1, rect.y2);
}
