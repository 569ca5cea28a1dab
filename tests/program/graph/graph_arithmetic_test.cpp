// The arithmetic of the graph's scales, zoom and scrolling, as tables of cases.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "program/graph/graph_canvas.h"
#include "program/graph/graph_scales.h"
#include "program/graph/graph_zoom.h"

namespace {

struct YCase {
  double low, high;
  int decimals;
  int plotHeight, spacing;
  double step, first;
};

TEST(GraphScales, ValueAxisSteps) {
  const YCase cases[] = {
      {0, 10, 1, 0, 0, 1, 0},          // H = 100
      {0, 40, 1, 0, 0, 5, 0},          // H = 400
      {0, 16, 1, 0, 0, 2, 0},          // H = 160
      {0, 12, 1, 0, 0, 1, 0},          // H = 120
      {-12.3, 87.6, 0, 0, 0, 10, -10}, // H = 99.9
      {0, 5000, 0, 0, 0, 1000, 0},     // H above 1000 shrinks to 500, then x 10
      {0.04, 0.95, 2, 0, 0, 0.1, 0.1}, // first tick rounds to 0, below low: one step up
      // Too little height: the step doubles until the ticks fit; the first tick stays.
      {25, 95, 0, 60, 20, 20, 30},
  };
  for (const YCase& c : cases) {
    const YTicks t = ComputeYTicks(c.low, c.high, c.decimals, c.plotHeight, c.spacing);
    EXPECT_TRUE(t.valid);
    EXPECT_NEAR(t.step, c.step, 1e-9) << c.low << " to " << c.high;
    EXPECT_NEAR(t.first, c.first, 1e-9) << c.low << " to " << c.high;
  }
}

TEST(GraphScales, NonFiniteRangesAndHugeDecimalsGiveNoEndlessLoop) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(ComputeYTicks(0, inf, 1, 300, 20).valid);
  EXPECT_FALSE(ComputeYTicks(nan, 10, 1, 300, 20).valid);
  EXPECT_FALSE(ComputeYTicks(10, 0, 1, 300, 20).valid);
  // Decimals beyond what a power of ten in 32 bits holds are taken as 9.
  const YTicks t = ComputeYTicks(0, 1e-7, 40, 300, 20);
  EXPECT_TRUE(t.valid);
  EXPECT_GT(t.step, 0.0);
}

TEST(GraphScales, TimeLabelSteps) {
  struct Case {
    uint32_t visible;
    int labelWidth, axisWidth;
    uint32_t step;
  } cases[] = {
      {100, 80, 800, 10},   // ten labels fit
      {100, 85, 800, 11},   // rounded up
      {5, 80, 800, 1},      // every interval
      {10, 2000, 800, 10},  // wider than the axis: all of them
      {0, 80, 800, 1},      // nothing visible counts as one interval
  };
  for (const Case& c : cases) EXPECT_EQ(ComputeXLabelStep(c.visible, c.labelWidth, c.axisWidth), c.step) << c.visible;
}

TEST(GraphScales, PointsBecomePixelsOfTheDevice) {
  EXPECT_EQ(PointsToPixels(3, 96), 4);
  EXPECT_EQ(PointsToPixels(3, 600), 25);
  EXPECT_EQ(PointsToPixels(6, 96), 8);
  EXPECT_EQ(PointsToPixels(4, 600), 33);
}

const GRect kPlot{100, 50, 500, 250};  // 400 x 200

TEST(GraphZoom, DragDirectionDoesNotMatterAndAClickZoomsNothing) {
  const CGraphZoomRect full;
  auto a = ZoomFromDrag(full, kPlot, {200, 100}, {300, 200}, 100);
  auto b = ZoomFromDrag(full, kPlot, {300, 200}, {200, 100}, 100);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, *b);
  EXPECT_DOUBLE_EQ(a->x0, 0.25);
  EXPECT_DOUBLE_EQ(a->x1, 0.5);
  EXPECT_DOUBLE_EQ(a->y0, 0.25);
  EXPECT_DOUBLE_EQ(a->y1, 0.75);
  EXPECT_FALSE(ZoomFromDrag(full, kPlot, {200, 100}, {200, 100}, 100));
}

TEST(GraphZoom, DragSnapsToIntervalsAndKeepsOnePercentOfTheHeight) {
  const CGraphZoomRect full;
  // Narrower than one of 10 intervals: exactly one interval.
  auto narrow = ZoomFromDrag(full, kPlot, {210, 60}, {215, 200}, 10);
  ASSERT_TRUE(narrow);
  EXPECT_DOUBLE_EQ(narrow->x0, 0.2);
  EXPECT_DOUBLE_EQ(narrow->x1, 0.3);
  // At the right end the interval is taken from the left.
  auto atEnd = ZoomFromDrag(full, kPlot, {500, 60}, {500, 200}, 10);
  ASSERT_TRUE(atEnd);
  EXPECT_DOUBLE_EQ(atEnd->x0, 0.9);
  EXPECT_DOUBLE_EQ(atEnd->x1, 1.0);
  // Less than 1 % high: 1 %; at the top 0.99 to 1.
  auto flat = ZoomFromDrag(full, kPlot, {200, 150}, {300, 150}, 10);
  ASSERT_TRUE(flat);
  EXPECT_NEAR(flat->y1 - flat->y0, 0.01, 1e-12);
  auto top = ZoomFromDrag(full, kPlot, {200, 50}, {300, 50}, 10);
  ASSERT_TRUE(top);
  EXPECT_DOUBLE_EQ(top->y0, 0.99);
  EXPECT_DOUBLE_EQ(top->y1, 1.0);
  // A drag inside a zoomed window nests in it.
  CGraphZoomRect half;
  half.Set(0.5, 0.0, 1.0, 1.0);
  auto nested = ZoomFromDrag(half, kPlot, {100, 50}, {300, 250}, 10);
  ASSERT_TRUE(nested);
  EXPECT_DOUBLE_EQ(nested->x0, 0.5);
  EXPECT_DOUBLE_EQ(nested->x1, 0.7);  // 0.75 snapped down to the interval
}

TEST(GraphZoom, ScrollingKeepsTheWindowInside) {
  CGraphZoomRect w;
  w.Set(0.6, 0.2, 0.9, 0.4);
  struct Case {
    ScrollCode code;
    int position;
    double x0, x1;
  } xCases[] = {
      {ScrollCode::kLineForward, 0, 0.65, 0.95},
      {ScrollCode::kLineBack, 0, 0.55, 0.85},
      {ScrollCode::kPageForward, 0, 0.7, 1.0},  // beyond 1: put at 1 - d
      {ScrollCode::kPageBack, 0, 0.3, 0.6},
      {ScrollCode::kToStart, 0, 0.0, 0.3},
      {ScrollCode::kToEnd, 0, 0.7, 1.0},
      {ScrollCode::kThumb, 16383, 16383 / 32767.0, 16383 / 32767.0 + 0.3},
  };
  for (const Case& c : xCases) {
    const CGraphZoomRect r = ScrollX(w, c.code, 0.05, c.position);
    EXPECT_NEAR(r.x0, c.x0, 1e-9) << static_cast<int>(c.code);
    EXPECT_NEAR(r.x1, c.x1, 1e-9) << static_cast<int>(c.code);
    EXPECT_DOUBLE_EQ(r.y0, 0.2);
  }
  struct YCase {
    ScrollCode code;
    double y0, y1;
  } yCases[] = {
      {ScrollCode::kLineBack, 0.21, 0.41},   // up
      {ScrollCode::kLineForward, 0.19, 0.39},
      {ScrollCode::kPageForward, 0.0, 0.2},
      {ScrollCode::kToStart, 0.8, 1.0},
      {ScrollCode::kToEnd, 0.0, 0.2},
  };
  for (const YCase& c : yCases) {
    const CGraphZoomRect r = ScrollY(w, c.code, 0.01, 0);
    EXPECT_NEAR(r.y0, c.y0, 1e-9) << static_cast<int>(c.code);
    EXPECT_NEAR(r.y1, c.y1, 1e-9) << static_cast<int>(c.code);
  }
  // A window over the whole axis does not move.
  const CGraphZoomRect full;
  EXPECT_EQ(ScrollX(full, ScrollCode::kPageForward, 0.1, 0), full);
  // Page Right at the right end stays at 1 - d to 1.
  CGraphZoomRect end;
  end.Set(0.7, 0, 1.0, 1);
  const CGraphZoomRect r = ScrollX(end, ScrollCode::kPageForward, 0.1, 0);
  EXPECT_NEAR(r.x0, 0.7, 1e-12);
  EXPECT_DOUBLE_EQ(r.x1, 1.0);
}

TEST(GraphZoom, LineStepReachesTheNextWholeInterval) {
  EXPECT_NEAR(HorizontalLineStep(0.25, 10), 0.05, 1e-12);
  EXPECT_NEAR(HorizontalLineStep(0.3, 10), 0.1, 1e-12);
  EXPECT_DOUBLE_EQ(HorizontalLineStep(0.3, 0), 0.0);
  CGraphZoomRect r;
  r.Set(-1, 0.5, 2, 0.2);
  r.Order();
  EXPECT_EQ(r, (CGraphZoomRect{0, 0.2, 1, 0.5}));
}

}  // namespace
