// The window a graph shows onto its data, and the arithmetic of zooming and scrolling it.
// x values are fractions of the data set's time span (0 its start, 1 its end), y values
// fractions of the value axes' ranges (0 the bottom, 1 the top).
#pragma once

#include <cstdint>
#include <optional>

#include "program/graph/graph_canvas.h"

struct CGraphZoomRect {
  double x0 = 0.0;
  double y0 = 0.0;
  double x1 = 1.0;
  double y1 = 1.0;

  // Each value clamped to 0 to 1.
  void Set(double ax0, double ay0, double ax1, double ay1);
  void Reset() { *this = CGraphZoomRect{}; }
  // Smaller values first.
  void Order();
  bool IsFull() const { return x0 == 0.0 && y0 == 0.0 && x1 == 1.0 && y1 == 1.0; }
  bool operator==(const CGraphZoomRect&) const = default;
};

// The window a drag from `start` to `end` over `plot` makes inside `current`, snapped to
// whole intervals of a span of `intervals` and at least 1 % of the height; none when the
// drag did not move.
std::optional<CGraphZoomRect> ZoomFromDrag(const CGraphZoomRect& current, const GRect& plot, GPoint start,
                                           GPoint end, uint32_t intervals);

// Scroll requests, as the scroll bars and keys give them.
enum class ScrollCode { kLineBack, kLineForward, kPageBack, kPageForward, kToStart, kToEnd, kThumb };

// The window moved along x (back = left) or y (back = up); `step` is one line, `position`
// the thumb's position of 0 to 32767 (for y counted from the top). The window keeps its
// size and stays within 0 to 1; unchanged when it already spans the whole axis.
CGraphZoomRect ScrollX(const CGraphZoomRect& w, ScrollCode code, double step, int position);
CGraphZoomRect ScrollY(const CGraphZoomRect& w, ScrollCode code, double step, int position);

// The distance from x0 to the next whole interval of a span of `intervals` (the line step
// of the horizontal scroll bar).
double HorizontalLineStep(double x0, uint32_t intervals);
