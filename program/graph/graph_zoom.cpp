/*
 * Turns mouse drags and scroll requests into new zoom windows, held as fractions of the data's
 * time span and of the axes' height. Nothing here keeps state: each function takes the current
 * window by reference and returns a new one, so the caller stores the result. Scrolling first
 * moves both ends of the window and then lets one helper push it back inside 0 to 1.
 */
#include "program/graph/graph_zoom.h"

#include <algorithm>
#include <cmath>

#include "program/controls/zoom_functions.h"

// The corners are clamped one by one and not sorted, so reversed input stays reversed until Order
// is called.
void CGraphZoomRect::Set(double ax0, double ay0, double ax1, double ay1) {
  x0 = ClampUnitFraction(ax0);
  y0 = ClampUnitFraction(ay0);
  x1 = ClampUnitFraction(ax1);
  y1 = ClampUnitFraction(ay1);
}

void CGraphZoomRect::Order() {
  ZoomRect r{x0, y0, x1, y1};
  OrderRect(r);
  x0 = r.x1;
  y0 = r.y1;
  x1 = r.x2;
  y1 = r.y2;
}

std::optional<CGraphZoomRect> ZoomFromDrag(const CGraphZoomRect& w, const GRect& plot, GPoint start, GPoint end,
                                           uint32_t intervals) {
  // std::clamp needs its low bound not above its high one, hence the std::max for an inverted
  // plot.
  auto clampPoint = [&plot](GPoint p) {
    p.x = std::clamp(p.x, plot.left, std::max(plot.left, plot.right));
    p.y = std::clamp(p.y, plot.top, std::max(plot.top, plot.bottom));
    return p;
  };
  end = clampPoint(end);
  if (end == start || plot.IsEmpty()) return std::nullopt;
  const double width = plot.Width();
  const double height = plot.Height();
  double fx0 = (start.x - plot.left) / width;
  double fx1 = (end.x - plot.left) / width;
  // Pixel y grows downwards but window y grows upwards, so heights are measured from the plot's
  // bottom.
  double fy0 = (plot.bottom - start.y) / height;
  double fy1 = (plot.bottom - end.y) / height;
  if (fx0 > fx1) std::swap(fx0, fx1);
  if (fy0 > fy1) std::swap(fy0, fy1);
  const double dx = w.x1 - w.x0;
  const double dy = w.y1 - w.y0;
  double x0 = w.x0 + dx * fx0;
  double x1 = w.x0 + dx * fx1;
  double y0 = w.y0 + dy * fy0;
  double y1 = w.y0 + dy * fy1;
  const double n = intervals;
  // Both ends round down: with 10 intervals, 0.23 to 0.58 becomes 0.2 to 0.5.
  long long a = static_cast<long long>(std::floor(x0 * n));
  long long b = static_cast<long long>(std::floor(x1 * n));
  // Ends in the same interval are widened to one whole interval, to the right, or to the left when
  // both sit at the very end.
  if (b <= a && intervals != 0) {
    if (b < static_cast<long long>(intervals)) {
      b = a + 1;
    } else if (a > 0) {
      a = a - 1;
    }
  }
  const double divisor = intervals == 0 ? 1.0 : n;
  x0 = a / divisor;
  x1 = b / divisor;
  if (y1 - y0 < 0.01) {
    y1 = y0 + 0.01;
    if (y1 > 1.0) {
      y1 = 1.0;
      y0 = 0.99;
    }
  }
  CGraphZoomRect result;
  result.Set(x0, y0, x1, y1);
  return result;
}

namespace {

// Both ends moved by the same amount back into 0 to 1.
void KeepInside(double& a, double& b, double d) {
  if (a < 0.0) {
    a = 0.0;
    b = d;
  } else if (b > 1.0) {
    b = 1.0;
    a = 1.0 - d;
  }
}

}  // namespace

CGraphZoomRect ScrollX(const CGraphZoomRect& w, ScrollCode code, double step, int position) {
  const double d = w.x1 - w.x0;
  if (d >= 1.0) return w;
  CGraphZoomRect r = w;
  switch (code) {
    case ScrollCode::kLineBack: r.x0 -= step; r.x1 -= step; break;
    case ScrollCode::kLineForward: r.x0 += step; r.x1 += step; break;
    case ScrollCode::kPageBack: r.x0 -= d; r.x1 -= d; break;
    case ScrollCode::kPageForward: r.x0 += d; r.x1 += d; break;
    case ScrollCode::kToStart: r.x0 = 0.0; r.x1 = d; break;
    case ScrollCode::kToEnd: r.x0 = 1.0 - d; r.x1 = 1.0; break;
    // Position 32767 puts x0 at 1, and KeepInside then pulls the window back to end at 1.
    case ScrollCode::kThumb: r.x0 = position / 32767.0; r.x1 = r.x0 + d; break;
  }
  KeepInside(r.x0, r.x1, d);
  return r;
}

// Back adds to y, since up means larger values while the bar counts from the top.
CGraphZoomRect ScrollY(const CGraphZoomRect& w, ScrollCode code, double step, int position) {
  const double d = w.y1 - w.y0;
  if (d >= 1.0) return w;
  CGraphZoomRect r = w;
  switch (code) {
    case ScrollCode::kLineBack: r.y0 += step; r.y1 += step; break;
    case ScrollCode::kLineForward: r.y0 -= step; r.y1 -= step; break;
    case ScrollCode::kPageBack: r.y0 += d; r.y1 += d; break;
    case ScrollCode::kPageForward: r.y0 -= d; r.y1 -= d; break;
    case ScrollCode::kToStart: r.y1 = 1.0; r.y0 = 1.0 - d; break;
    case ScrollCode::kToEnd: r.y0 = 0.0; r.y1 = d; break;
    case ScrollCode::kThumb: r.y1 = (32767 - position) / 32767.0; r.y0 = r.y1 - d; break;
  }
  KeepInside(r.y0, r.y1, d);
  return r;
}

// From 0.3 with 4 intervals the step is 0.2, to 0.5; from 0.25, already on a boundary, it is a
// whole interval.
double HorizontalLineStep(double x0, uint32_t intervals) {
  if (intervals == 0) return 0.0;
  const double n = intervals;
  return (std::floor(x0 * n) + 1.0) / n - x0;
}
