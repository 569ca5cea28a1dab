/*
 * Paints a graph on a canvas, from the frame inward to the plotted series. RenderGraph builds the
 * panel model, computes the layout and hands both to GraphPainter, which draws the parts so that
 * later ones lie over earlier ones; DrawPanelPage uses the same painter for a page of panel
 * blocks. A value becomes a fraction of its axis first and a pixel row second, through the zoom
 * window. SeriesPath collects one series and puts the rest of it on the canvas when it is
 * destroyed. Pen, brush, font and text colour are shared canvas state, so a part that changes them
 * has to restore what the next part relies on.
 */
#include "program/graph/graph_drawing.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "program/document/brenic_doc.h"
#include "program/document/lang_text.h"
#include "program/document/logger.h"
#include "program/document/numeric_utils.h"
#include "program/graph/graph_scales.h"
#include "program/graph/graph_time_base.h"

namespace {

// Red goes into the lowest byte: red 0x12, green 0x34, blue 0x56 becomes 0x00563412.
COLORREF FromQColor(const QColor& c) {
  return static_cast<COLORREF>(c.red()) | static_cast<COLORREF>(c.green()) << 8 |
         static_cast<COLORREF>(c.blue()) << 16;
}

// y of a fraction of a Y axis inside the plot area, for the zoom window's y range.
struct YMapper {
  int bottom;
  int height;
  double y0;
  double span;
  // Rows grow downwards, so a larger fraction gives a smaller y. With bottom 200, height 100 and a
  // window from 0.5 to 1.0, fraction 0.75 gives row 150. Nothing is clamped: 0.25 gives row 250,
  // below the plot, and callers have to clip.
  int operator()(double f) const { return bottom - static_cast<int>(std::floor(height * (f - y0) / span)); }
};

YMapper MapperFor(const GRect& plot, const CGraphZoomRect& zoom) {
  const double s = zoom.y1 - zoom.y0;
  // A window without height gets a span of 1, which keeps the mapper from dividing by zero.
  return {plot.bottom, plot.Height(), zoom.y0, s == 0.0 ? 1.0 : s};
}

// Segments of one series, clipped to the plot area and gathered into polylines; or, for a
// series drawn column by column with a solid pen, gathered into one batch of joining
// segments and one of filled column spans.
class SeriesPath {
 public:
  SeriesPath(CGraphCanvas& canvas, const GRect& plot, const CGraphZoomRect& zoom, bool steps, bool draw)
      : canvas_(canvas), plot_(plot), zoom_(zoom), map_(MapperFor(plot, zoom)), steps_(steps), draw_(draw) {}
  // Drawing is finished here, so the path must be destroyed while the series' pen is still
  // selected and before markers are drawn over it. FillSpans leaves the spans in place because
  // DrawJoins looks them up to skip joins they already cover.
  ~SeriesPath() {
    Flush();
    FillSpans();
    DrawJoins();
  }

  // A segment between two readings at x positions xs, xe with axis fractions fs, fe,
  // continuing the current polyline when it starts where that one ends.
  void Segment(int xs, double fs, int xe, double fe) {
    GPoint s;
    GPoint e;
    // A segment wholly beyond one edge ends the polyline, so the line does not run on across the
    // part that is out of view.
    if (!Clip(xs, fs, xe, fe, s, e)) {
      Flush();
      return;
    }
    if (!draw_) return;
    // Clipping may have moved the start away from the last point; a new polyline begins then
    // instead of a false connection to it.
    if (points_.empty() || !(points_.back() == s)) {
      Flush();
      points_.push_back(s);
    }
    // A step needs a corner when both coordinates change: from (10, 50) to (20, 30) it passes
    // through (20, 50).
    if (steps_ && s.y != e.y && s.x != e.x) points_.push_back({e.x, s.y});
    // A segment that ends on the pixel where it starts adds no point, so readings that fall
    // together do not pile up.
    if (!(points_.back() == e)) points_.push_back(e);
  }

  // The same segment drawn on its own, with the batch of joins.
  void Join(int xs, double fs, int xe, double fe) {
    GPoint s;
    GPoint e;
    if (!Clip(xs, fs, xe, fe, s, e) || !draw_) return;
    if (steps_ && s.y != e.y && s.x != e.x) {
      const GPoint corner{e.x, s.y};
      // A step is stored as two segments, so the list keeps its form of pairs of ends, which
      // DrawJoins walks two at a time.
      joins_.insert(joins_.end(), {s, corner, corner, e});
    } else {
      joins_.insert(joins_.end(), {s, e});
    }
  }

  void Flush() {
    // A single point makes no line and is dropped.
    if (points_.size() >= 2) canvas_.Polyline(points_.data(), points_.size());
    points_.clear();
  }

  // The readings of one pixel column from fraction fa to fb: a solid pen of `width`
  // covers exactly the rectangle its vertical strokes would, and fills it far faster.
  void Span(int x, double fa, double fb, int width, COLORREF colour) {
    if (fa > fb) std::swap(fa, fb);
    const int ca = Class(fa);
    const int cb = Class(fb);
    // Nothing shows when both ends lie beyond the same edge. A span from below the window to above
    // it has two different classes, goes on, and is clamped to the full height.
    if (ca != 0 && ca == cb) return;
    if (!draw_) return;
    const int top = std::clamp(map_(fb), plot_.top, plot_.bottom);
    const int bottom = std::clamp(map_(fa), plot_.top, plot_.bottom);
    const int cx = std::clamp(x, plot_.left, plot_.right);
    // The pen's square reaches right and down from its point, so the width is added to both far
    // edges. With a pen of 2 at column 10, rows 40 to 60 become the rectangle from (10, 40) to
    // (12, 62), far edges excluded.
    spans_.push_back({cx, top, cx + width, bottom + width});
    spanColour_ = colour;
  }

  // 1 above the window, -1 below, 0 inside.
  int Class(double f) const { return f > zoom_.y1 ? 1 : (f < zoom_.y0 ? -1 : 0); }
  int Y(double f) const { return map_(f); }

 private:
  // A span as wide as the pen overlaps the spans of the next columns: each pixel column
  // is filled once, with the union of the spans over it.
  void FillSpans() {
    if (spans_.empty()) return;
    std::vector<GRect> fills;
    std::vector<std::pair<int, int>> over;  // top and bottom of the spans over a column
    size_t first = 0;
    const int end = std::max_element(spans_.begin(), spans_.end(), [](const GRect& a, const GRect& b) {
                      return a.right < b.right;
                    })->right;
    // Relies on the spans being added from left to right with one pen width: the first one then
    // holds the leftmost column, and spans that end before x can be passed for good by moving the
    // start index.
    for (int x = spans_.front().left; x < end; ++x) {
      while (first < spans_.size() && spans_[first].right <= x) ++first;
      over.clear();
      for (size_t k = first; k < spans_.size() && spans_[k].left <= x; ++k) {
        if (spans_[k].right > x) over.emplace_back(spans_[k].top, spans_[k].bottom);
      }
      // Sorted by top, overlapping or touching spans merge in one pass: (10, 20), (15, 30) and
      // (40, 50) become 10 to 30 and 40 to 50.
      std::sort(over.begin(), over.end());
      for (size_t k = 0; k < over.size();) {
        int top = over[k].first;
        int bottom = over[k].second;
        for (++k; k < over.size() && over[k].first <= bottom; ++k) bottom = std::max(bottom, over[k].second);
        fills.push_back({x, top, x + 1, bottom});
      }
    }
    // One colour is enough because a path serves a single series.
    canvas_.FillRects(fills.data(), fills.size(), spanColour_);
  }

  // Whether a span that starts at column x covers rows top to bottom (inclusive) with the
  // pen's square below them.
  bool SpanCovers(int x, int top, int bottom) const {
    // The binary search needs the spans in order of their left edge. A column can have several
    // spans, since an absent reading splits it into runs, so all that start at x are tried.
    auto it = std::lower_bound(spans_.begin(), spans_.end(), x, [](const GRect& r, int v) { return r.left < v; });
    for (; it != spans_.end() && it->left == x; ++it) {
      // The span's bottom already includes the pen's width, so the join's has to as well. A span
      // of rows 40 to 60 with a pen of 2 ends at 62: a join down to row 60 is covered, one down to
      // 61 is not.
      if (it->top <= top && bottom + it->Width() <= it->bottom) return true;
    }
    return false;
  }

  // The joins between columns, but those that lie wholly on the spans of the columns they
  // join (in dense readings nearly all): a segment one column across stays in its two
  // columns and between its ends' rows, and the pen's square moves it no further than the
  // spans reach.
  void DrawJoins() {
    std::vector<GPoint> drawn;
    drawn.reserve(joins_.size());
    for (size_t i = 0; i + 1 < joins_.size(); i += 2) {
      const GPoint a = joins_[i];
      const GPoint b = joins_[i + 1];
      const int top = std::min(a.y, b.y);
      const int bottom = std::max(a.y, b.y);
      // Both columns must cover the join's full range of rows, since a slanted segment may leave
      // either column at any row between its ends. Joins wider than one column cross pixels no
      // span was tested for, so they are kept.
      const bool covered = b.x >= a.x && b.x - a.x <= 1 && SpanCovers(a.x, top, bottom) &&
                           (b.x == a.x || SpanCovers(b.x, top, bottom));
      if (covered) continue;
      drawn.push_back(a);
      drawn.push_back(b);
    }
    // The canvas counts segments, not points, hence the half.
    if (!drawn.empty()) canvas_.Lines(drawn.data(), drawn.size() / 2);
  }

  // The segment's ends moved along it to the edges it crosses and clamped into the plot
  // area; false when both ends lie beyond the same (top or bottom) edge.
  bool Clip(int xs, double fs, int xe, double fe, GPoint& s, GPoint& e) const {
    const int cs = Class(fs);
    const int ce = Class(fe);
    if (cs != 0 && cs == ce) return false;
    double sx = xs, sy = map_(fs), ex = xe, ey = map_(fe);
    const double top = plot_.top, bottom = plot_.bottom, left = plot_.left, right = plot_.right;
    // A vertical or horizontal segment needs just the clamp at the end. Moving it along its slope
    // could divide by zero.
    const bool straight = sx == ex || sy == ey;
    if (!straight) {
      auto moveToY = [](double& px, double& py, double ox, double oy, double edge) {
        // Finds where the segment crosses the edge by proportion: for (10, 100) to (20, 200) and
        // an edge at 150, the first end moves to (15, 150).
        px = ox + (px - ox) * (edge - oy) / (py - oy);
        py = edge;
      };
      auto moveToX = [](double& px, double& py, double ox, double oy, double edge) {
        // An end level with the other in x has no slope to follow; the clamp below deals with it.
        if (px == ox) return;
        py = oy + (py - oy) * (edge - ox) / (px - ox);
        px = edge;
      };
      // The ends are moved in y before x, and each move uses the ends as already moved. They stay
      // on the same line, so the slope does not change.
      if (cs == 1) moveToY(sx, sy, ex, ey, top);
      if (cs == -1) moveToY(sx, sy, ex, ey, bottom);
      if (ce == 1) moveToY(ex, ey, sx, sy, top);
      if (ce == -1) moveToY(ex, ey, sx, sy, bottom);
      // Segments run from left to right, so the start alone is checked against the left edge and
      // the end alone against the right.
      if (sx < left) moveToX(sx, sy, ex, ey, left);
      if (ex > right) moveToX(ex, ey, sx, sy, right);
    }
    // The final clamp catches straight segments and rounding leftovers, so no point handed on lies
    // outside the plot area.
    s = {static_cast<int>(std::clamp(sx, left, right)), static_cast<int>(std::clamp(sy, top, bottom))};
    e = {static_cast<int>(std::clamp(ex, left, right)), static_cast<int>(std::clamp(ey, top, bottom))};
    return true;
  }

  CGraphCanvas& canvas_;
  GRect plot_;
  CGraphZoomRect zoom_;
  YMapper map_;
  bool steps_;
  bool draw_;
  std::vector<GPoint> points_;
  std::vector<GPoint> joins_;  // pairs of ends
  std::vector<GRect> spans_;
  COLORREF spanColour_ = 0;
};

// The fractions of a plotted entry's specification limits on its axis, when the entry
// shows them as `display` (1 lines, 2 regions).
bool SpecFractions(const CGraphSensorPlot& e, int display, const CGraphData& settings, bool displayRanges,
                   double& fu, double& fl) {
  if (!e.IsPlotted() || e.SpecDisplay() != display) return false;
  // The axis is found by the plot's address, so the entry must be the very object the axes hold
  // and not a copy. The two results are set only when the function returns true.
  const CGraphViewAxisY* axis = settings.FindAxisOfPlot(&e);
  double upper;
  double lower;
  if (axis == nullptr || !e.GetSpecLimits(upper, lower)) return false;
  fu = axis->ValueToFraction(upper, displayRanges);
  fl = axis->ValueToFraction(lower, displayRanges);
  return true;
}

void DrawCell(CGraphCanvas& canvas, const GRect& cell, const std::string& text, TextAlign align, int edges,
              int margin) {
  // Centres the text vertically: a text 12 high in a cell 20 high starts 4 below the top. The
  // edges are drawn after it with whatever pen is selected.
  const int y = cell.top + (cell.Height() - canvas.TextHeight()) / 2;
  int x = cell.left + margin;
  if (align == TextAlign::kCentre) x = (cell.left + cell.right) / 2;
  if (align == TextAlign::kRight) x = cell.right - margin;
  if (!text.empty()) canvas.Text(x, y, text, align, &cell);
  if ((edges & CGraphPanelLayout::kEdgeLeft) != 0) canvas.Line({cell.left, cell.top}, {cell.left, cell.bottom});
  if ((edges & CGraphPanelLayout::kEdgeTop) != 0) canvas.Line({cell.left, cell.top}, {cell.right, cell.top});
  if ((edges & CGraphPanelLayout::kEdgeRight) != 0) canvas.Line({cell.right, cell.top}, {cell.right, cell.bottom});
  if ((edges & CGraphPanelLayout::kEdgeBottom) != 0) canvas.Line({cell.left, cell.bottom}, {cell.right, cell.bottom});
}

// One drawing of a graph: the parts in the order they overlap.
class GraphPainter {
 public:
  // Everything but the settings is kept as a reference to the arguments, and the settings come
  // from the model for this context, which may name a replacement set. The painter is meant to
  // live for one drawing call.
  GraphPainter(CGraphCanvas& canvas, const CGraphModel& model, const CGraphDrawContext& context,
               const CGraphPanelModel& panel, const CGraphLayout& layout)
      : canvas_(canvas), model_(model), settings_(model.DrawnSettings(context)), context_(context), panel_(panel), layout_(layout) {}

  void Draw();
  // A page of the panel alone: border, title and the panel's blocks.
  void DrawPanelPage(const std::vector<CGraphPanelLayout>& blocks);

 private:
  void SetFont(const CGraphFont& font) { canvas_.SetFont(font.face, font.pixelHeight, font.weight); }
  // Fills and frames the border; false when there is nothing more to draw. The text and
  // pen colour are the border's foreground then.
  bool DrawBorder();
  void DrawTitle();
  void DrawPanel(const CGraphPanelLayout& layout);
  void DrawComment();
  void DrawLegend(const GRect& rect);
  void DrawXAxis(const GRect& rect);
  void DrawYAxis(const GRect& rect, int k);
  void DrawSpecRegions(const GRect& plot);
  void DrawSpecLimits(const GRect& plot);
  void PlotSeries(const GRect& plot);

  CGraphCanvas& canvas_;
  const CGraphModel& model_;
  const CGraphData& settings_;
  const CGraphDrawContext& context_;
  const CGraphPanelModel& panel_;
  const CGraphLayout& layout_;
};

bool GraphPainter::DrawBorder() {
  const CGraphData& s = settings_;
  // With system colours the palette is asked at each drawing, so a changed desktop theme shows at
  // the next paint without touching the stored settings.
  const bool system = (s.flags & CGraphData::kSystemColours) != 0;
  const QPalette palette = QApplication::palette();
  const COLORREF background = system ? FromQColor(palette.color(QPalette::Base)) : s.borderBackground;
  const COLORREF foreground = system ? FromQColor(palette.color(QPalette::WindowText)) : s.borderForeground;
  canvas_.FillRect(layout_.frame, background);
  canvas_.FrameRect(layout_.frame, foreground);
  // The frame is painted even when there is no room for content, so the area is not left blank.
  if (!layout_.hasContent) return false;
  // The text colour doubles as the place where the foreground is remembered: Draw reads it back
  // from the canvas, and the axes use it to restore the pen after a grid line.
  canvas_.SetTextColour(foreground);
  SetFont(layout_.font);
  canvas_.SetPen(kPenSolid, 1, foreground);
  canvas_.SetNullBrush();
  return true;
}

void GraphPainter::DrawPanelPage(const std::vector<CGraphPanelLayout>& blocks) {
  if (!DrawBorder()) return;
  const COLORREF foreground = canvas_.TextColour();
  if (!layout_.titleLines.empty()) {
    DrawTitle();
    canvas_.Line({layout_.title.left, layout_.title.bottom}, {layout_.title.right, layout_.title.bottom});
  }
  for (const CGraphPanelLayout& block : blocks) DrawPanel(block);
  // DrawPanel restores the text colour but may leave the pen in the panel's foreground, so both
  // are set again at the end.
  canvas_.SetPen(kPenSolid, 1, foreground);
  canvas_.SetTextColour(foreground);
}

void GraphPainter::Draw() {
  const CGraphData& s = settings_;
  if (!DrawBorder()) return;
  const COLORREF foreground = canvas_.TextColour();
  if (!layout_.titleLines.empty()) DrawTitle();
  if (layout_.panel.shown) {
    const CGraphPanelLayout& panel = layout_.panel;
    DrawPanel(panel);
    canvas_.Line(panel.separatorFrom, panel.separatorTo);
    if (panel_.Position() == 1 && panel.barShown)
      canvas_.Line({panel.rect.left, panel.rect.bottom - 20}, {panel.rect.right, panel.rect.bottom - 20});
  }
  if (!layout_.commentLines.empty()) DrawComment();
  const GRect& content = layout_.content;
  const GRect& plot = layout_.plot;
  DrawLegend(content);
  // The shaded regions come before the axes so that grid lines stay visible on them; limit lines
  // and series follow last and lie on top of both.
  if (!plot.IsEmpty()) DrawSpecRegions(plot);
  DrawXAxis(content);
  for (int n = 0; n < std::min<int>(s.usedAxes, CGraphData::kAxes); ++n) {
    if (s.axisY[n].PlotCount() > 0) DrawYAxis(content, n);
  }
  if (!plot.IsEmpty()) {
    DrawSpecLimits(plot);
    PlotSeries(plot);
  }
  canvas_.SetPen(kPenSolid, 1, foreground);
  canvas_.SetTextColour(foreground);
}

void GraphPainter::DrawTitle() {
  // The title has a font of its own. The normal one is selected again at the end because the later
  // parts measure text height and width with the current font.
  SetFont(layout_.titleFont);
  const GRect& band = layout_.title;
  const int h = layout_.titleLineHeight;
  const int centre = (band.left + band.right) / 2;
  for (size_t i = 0; i < layout_.titleLines.size(); ++i)
    canvas_.Text(centre, band.top + static_cast<int>(i) * h, layout_.titleLines[i], TextAlign::kCentre, &band);
  SetFont(layout_.font);
}

void GraphPainter::DrawPanel(const CGraphPanelLayout& layout) {
  const CGraphData& s = settings_;
  const GRect& panel = layout.rect;
  const int m = layout.margin;
  const int K = layout.labelWidth;
  const int L = layout.columnWidth;
  const int rowHeight = layout.rowHeight;
  const int edges = layout.edges;
  const std::vector<CGraphPanelModel::Row>& table = panel_.Rows();
  canvas_.FillRect(panel, s.panelBackground);
  const COLORREF saved = canvas_.TextColour();
  canvas_.SetTextColour(s.panelForeground);
  for (size_t r = 0; r < table.size(); ++r) {
    // A cell's bottom is the next cell's top, so edges drawn by neighbours fall on the same row of
    // pixels.
    const GRect cell{panel.left, panel.top + static_cast<int>(r) * rowHeight, panel.left + K,
                     panel.top + static_cast<int>(r + 1) * rowHeight};
    DrawCell(canvas_, cell, table[r].label, table[r].labelAlign, edges, m);
  }
  for (int c = 0; c < layout.visibleColumns; ++c) {
    // Scrolling shifts which sensor columns are shown. The layout must keep first plus visible
    // columns within the model's list, as the index is not checked here.
    const size_t column = static_cast<size_t>(layout.firstColumn + c);
    const CGraphSensorPlot& p = *panel_.Columns()[column];
    const int left = panel.left + K + c * L;
    canvas_.SetTextColour(p.sensorColour);
    for (size_t r = 0; r < table.size(); ++r) {
      const CGraphPanelModel::Row& row = table[r];
      GRect cell{left, panel.top + static_cast<int>(r) * rowHeight, left + L, panel.top + static_cast<int>(r + 1) * rowHeight};
      if (row.kind == CGraphPanelModel::CellKind::kLegend) {
        DrawCell(canvas_, cell, {}, TextAlign::kLeft, edges, m);
        const int y = (cell.top + cell.bottom) / 2;
        const bool markers = p.markerFrequency > 0;
        // A series with neither lines nor markers still gets its line sample, so its legend cell
        // is not empty.
        if ((p.flags & CGraphSensorPlot::kLines) != 0 || !markers) {
          canvas_.SetPen(p.lineStyle, p.lineWidth, p.sensorColour);
          canvas_.Line({cell.left + m, y}, {cell.right - m, y});
        }
        if (markers) {
          canvas_.SetPen(kPenSolid, 1, p.sensorColour);
          canvas_.SetBrush(p.sensorColour);
          DrawShapeMarker(canvas_, {(cell.left + cell.right) / 2, y}, p.markerSize, p.markerStyle, context_.dpi,
                          static_cast<unsigned>(canvas_.TextHeight() / 2));
          // The brush is taken away again because DrawLegend outlines its boxes with Rectangle,
          // which would fill them if a brush were left selected.
          canvas_.SetNullBrush();
        }
        // The sample changed the pen; the edges of the next cells are to be in the panel's
        // foreground.
        canvas_.SetPen(kPenSolid, 1, s.panelForeground);
        continue;
      }
      if (row.kind == CGraphPanelModel::CellKind::kZone) {
        // One cell across every column, in the label colour.
        if (c != 0) continue;
        // The text comes from the first visible column, and the cell is stretched to the panel's
        // right edge. The colour of the sensor is put back afterwards for the rows below.
        cell.right = panel.right;
        canvas_.SetTextColour(s.panelForeground);
        DrawCell(canvas_, cell, row.cells[column], TextAlign::kLeft, edges, m);
        canvas_.SetTextColour(p.sensorColour);
        continue;
      }
      DrawCell(canvas_, cell, row.cells[column], row.align, edges, m);
    }
  }
  canvas_.SetTextColour(saved);
}

void GraphPainter::DrawComment() {
  const GRect& box = layout_.comment;
  const int h = layout_.commentLineHeight;
  canvas_.FillRect(box, settings_.commentBackground);
  const COLORREF saved = canvas_.TextColour();
  canvas_.SetTextColour(settings_.commentForeground);
  for (size_t i = 0; i < layout_.commentLines.size(); ++i)
    canvas_.Text(box.left + 1, box.top + static_cast<int>(i) * h, layout_.commentLines[i], TextAlign::kLeft, &box);
  canvas_.SetTextColour(saved);
  // Drawn after the background, which would otherwise cover the dividing line.
  canvas_.Line({box.left, box.top}, {box.right, box.top});
}


void GraphPainter::DrawLegend(const GRect& rect) {
  const CGraphData& s = settings_;
  const bool display = !context_.Printing();
  const int a = PointsToPixels(4, context_.dpi);
  const int textHeight = canvas_.TextHeight();
  const int bandTop = rect.top;
  const int bandBottom = std::min(rect.top + layout_.topMargin - a, rect.bottom);
  const COLORREF defaultColour = canvas_.TextColour();
  const std::string separator = ", ";
  int box = 0;
  int previousRight = 0;
  int previousTop = 0;
  int previousAxis = 0;
  for (int n = 0; n < std::min<int>(s.usedAxes, CGraphData::kAxes); ++n) {
    const CGraphViewAxisY& axis = s.axisY[n];
    if (axis.PlotCount() == 0) continue;
    const std::string unit = axis.FormatUnitLabel(" (%s)");
    // The width must match the advance of the text loop below: margins, names, separators and
    // unit. At 96 dpi the 4 point gap is 5 pixels, so the margins take 12.
    int w = 2 * a + 2 + canvas_.TextWidth(unit);
    for (size_t i = 0; i < axis.PlotCount(); ++i) {
      w += canvas_.TextWidth(axis.GetPlot(i)->Name(display));
      if (i > 0) w += canvas_.TextWidth(separator);
    }
    int left;
    int top;
    int rightLimit;
    // The first box sits at the lower left of the band and the second at its upper right. Later
    // ones go one row further down, with the right edge moved out by the label width of the
    // previous axis.
    if (box == 0) {
      left = rect.left + layout_.labelWidths[n];
      top = bandBottom - textHeight - a - 2;
      rightLimit = rect.right - layout_.rightMargin;
    } else if (box == 1) {
      rightLimit = rect.right - layout_.rightMargin;
      left = rightLimit - w;
      top = bandTop + a;
    } else {
      rightLimit = previousRight + layout_.labelWidths[previousAxis];
      left = rightLimit - w;
      top = previousTop + textHeight + a / 2 + 1;
    }
    // The place is remembered even when the box turns out to have no room, so the boxes after it
    // keep their positions.
    previousRight = rightLimit;
    previousTop = top;
    previousAxis = n;
    ++box;
    // The box is cut to the available area but the text still starts from the uncut left, so a box
    // that is too wide loses the beginning of its text instead of shifting it.
    const int boxLeft = std::max(left, rect.left);
    const int boxRight = std::min(rightLimit, left + w);
    if (boxRight - boxLeft <= 1 || bandBottom - bandTop <= 1) continue;
    canvas_.Rectangle({boxLeft, top, boxRight, top + textHeight + a + 2});
    const GRect clip{boxLeft, bandTop, boxRight, bandBottom};
    int x = left + a + 1;
    const int y = top + a / 2 + 1;
    for (size_t i = 0; i < axis.PlotCount(); ++i) {
      const CGraphSensorPlot* plot = axis.GetPlot(i);
      if (i > 0) {
        canvas_.SetTextColour(defaultColour);
        canvas_.Text(x, y, separator, TextAlign::kLeft, &clip);
        x += canvas_.TextWidth(separator);
      }
      canvas_.SetTextColour(plot->sensorColour);
      canvas_.Text(x, y, plot->Name(display), TextAlign::kLeft, &clip);
      x += canvas_.TextWidth(plot->Name(display));
    }
    // A unit shared by several plots is written in the neutral colour; with one plot it keeps that
    // plot's colour.
    if (axis.PlotCount() > 1) canvas_.SetTextColour(defaultColour);
    canvas_.Text(x, y, unit, TextAlign::kLeft, &clip);
    canvas_.SetTextColour(defaultColour);
  }
}

void GraphPainter::DrawXAxis(const GRect& rect) {
  const CGraphData& s = settings_;
  const int right = rect.right - layout_.rightMargin;
  const int left = std::min(rect.left + layout_.labelWidths[0], right);
  const int y = std::max(rect.bottom - layout_.bottomMargin, rect.top);
  if (rect.bottom - y < 2 || right - left < 2) return;
  canvas_.Line({left, y}, {right, y});
  const CGraphTimeBase& base = layout_.timeBase;
  const int64_t n = base.intervals;
  // The zoom window is turned into whole intervals: with 100 intervals and a window from 0.25 to
  // 0.75, the axis runs from 25 to 75 and shows 50. An empty window counts as one interval, so the
  // scale below has something to divide by.
  const int64_t o = static_cast<int64_t>(std::floor(context_.zoom.x0 * n));
  const int64_t t = static_cast<int64_t>(std::floor(context_.zoom.x1 * n));
  const int64_t u = t - o == 0 ? 1 : t - o;
  const int width = right - left;
  // The step is kept at one or more, as the label loop would not end with a step of zero.
  const int64_t step = std::max<int64_t>(1, ComputeXLabelStep(static_cast<uint32_t>(u), layout_.xLabelWidth, width));
  const double p = static_cast<double>(width) / u;
  const int major = PointsToPixels(6, context_.dpi);
  const int minor = PointsToPixels(3, context_.dpi);
  const int textHeight = canvas_.TextHeight();
  const int row1 = y + major + 1;
  const int row2 = row1 + textHeight;
  const GRect clip = rect;
  const bool oneAxis = [&] {
    int count = 0;
    for (int i = 0; i < std::min<int>(s.usedAxes, CGraphData::kAxes); ++i) count += s.axisY[i].PlotCount() > 0 ? 1 : 0;
    return count == 1;
  }();
  for (int64_t h = 0; h <= u; h += step) {
    const int x = left + static_cast<int>(std::floor(p * h));
    canvas_.Line({x, y}, {x, y + major});
    if (base.hasTimeAxis) {
      if (base.dateMode) {
        canvas_.Text(x, row1, base.DateText(o + h), TextAlign::kCentre, &clip);
        canvas_.Text(x, row2, base.TimeText(o + h), TextAlign::kCentre, &clip);
      } else {
        canvas_.Text(x, row1, base.ElapsedText(o + h), TextAlign::kCentre, &clip);
      }
    }
    // No grid line is drawn on the left edge, and one on the right edge is drawn only when a
    // single value axis is in use.
    if ((s.axisX.flags & CGraphViewAxis::kGrid) != 0 && x > left && (x < right || oneAxis)) {
      canvas_.SetPen(s.axisX.gridStyle, 1, s.axisX.gridColour);
      // Starts one row above the axis so that the grid colour does not overwrite the axis line.
      canvas_.Line({x, y - 1}, {x, rect.top + layout_.topMargin});
      canvas_.SetPen(kPenSolid, 1, canvas_.TextColour());
    }
    // Four short ticks divide a label step into fifths. With 8 pixels per interval and a step of
    // 10, they stand 16, 32, 48 and 64 pixels after the long one.
    for (double f : {0.2, 0.4, 0.6, 0.8}) {
      const int mx = left + static_cast<int>(std::floor(p * (h + step * f)));
      if (mx > right) break;
      canvas_.Line({mx, y}, {mx, y + minor});
    }
  }
  // Elapsed times need one row, so the second row, which holds the time of day in date mode, names
  // their unit once in the middle.
  if (base.hasTimeAxis && !base.dateMode)
    canvas_.Text((left + right) / 2, row2, LoadIntervalUnitName(base.unit * 2, !context_.Printing()), TextAlign::kCentre,
                &clip);
}

void GraphPainter::DrawYAxis(const GRect& rect, int k) {
  const CGraphData& s = settings_;
  const CGraphViewAxisY& axis = s.axisY[k];
  const int axisX = layout_.YAxisX(k);
  const int plotTop = rect.top + layout_.topMargin;
  const int plotBottom = std::max(rect.bottom - layout_.bottomMargin, plotTop);
  const int height = plotBottom - plotTop;
  if (height < 2 || layout_.labelWidths[k] < 2) return;
  const int major = PointsToPixels(6, context_.dpi);
  const int minorLength = PointsToPixels(3, context_.dpi);
  const int gap = PointsToPixels(4, context_.dpi);
  const bool display = context_.displayRanges;
  const double lowEnd = display ? axis.displayLow : axis.sensorLow;
  const double highEnd = display ? axis.displayHigh : axis.sensorHigh;
  const CGraphZoomRect& z = context_.zoom;
  // Narrows the axis range to the zoom window: a range of 0 to 100 with a window from 0.25 to 0.75
  // leaves 25 to 75 to be labelled.
  const double low = lowEnd + (highEnd - lowEnd) * z.y0;
  const double high = lowEnd + (highEnd - lowEnd) * z.y1;
  const int d = std::clamp(axis.decimals, 0, 9);
  canvas_.Line({axisX, plotTop}, {axisX, plotBottom});
  const YTicks ticks = ComputeYTicks(low, high, d, height, layout_.yLabelSpacing);
  if (!ticks.valid) return;
  const double span = z.y1 - z.y0 == 0.0 ? 1.0 : z.y1 - z.y0;
  auto yOf = [&](double v) {
    return plotBottom - static_cast<int>(std::floor((axis.ValueToFraction(v, display) - z.y0) / span * height));
  };
  const int textHeight = canvas_.TextHeight();
  // The distance in pixels between two long ticks decides how finely the gap is divided.
  const int g = yOf(ticks.first) - yOf(ticks.first + ticks.step);
  int divisions = 0;
  bool minorLabels = false;
  const int spacing = 3 * textHeight / 2;
  // First tries short ticks with labels, allowing one and a half text heights for each. With text
  // 12 high, a gap of 120 gives 6 and so 5 divisions, while a gap of 100 gives 5 and so 2.
  const int qa = spacing > 0 ? g / spacing : 0;
  if (qa > 10) {
    divisions = 10;
  } else if (qa > 5) {
    divisions = 5;
  } else if (qa > 1) {
    divisions = 2;
  }
  minorLabels = divisions != 0;
  if (divisions == 0) {
    // When labels do not fit, unlabelled ticks are tried at one text height each: a gap of 30 with
    // text 12 high gives 2 divisions.
    const int qb = textHeight > 0 ? g / textHeight : 0;
    divisions = qb > 10 ? 10 : qb > 5 ? 5 : qb > 1 ? 2 : 0;
  }
  const GRect clip = rect;
  // Axis 0 has its ticks and labels on the left, the others on the right. The row is returned so
  // that the grid line can use exactly the same one.
  auto tick = [&](double v, int length, bool label) {
    const int y = yOf(v);
    if (k == 0) {
      canvas_.Line({axisX - length, y}, {axisX, y});
      if (label)
        canvas_.Text(axisX - major - gap, y - textHeight / 2, FormatSettingsNumber(v, d, false), TextAlign::kRight, &clip);
    } else {
      canvas_.Line({axisX, y}, {axisX + length, y});
      if (label)
        canvas_.Text(axisX + major + gap, y - textHeight / 2, FormatSettingsNumber(v, d, false), TextAlign::kLeft, &clip);
    }
    return y;
  };
  // The short ticks below the first long one are drawn here, going downwards, since the main loop
  // starts at the long tick and works up.
  for (int i = 1; i < divisions; ++i) {
    // Rounded to the decimals the label shows, so a tick stands at the value printed beside it.
    const double v = RoundToDecimals(ticks.first - i * ticks.step / divisions, static_cast<short>(d));
    if (v < low) break;
    if (yOf(v) >= plotTop) tick(v, minorLength, minorLabels);
  }
  const int plotRight = rect.right - layout_.rightMargin;
  for (int index = 0; index < 2000; ++index) {
    // Multiplying the index avoids the rounding error that repeated addition would build up. The
    // cap on the index bounds the loop however small the step is.
    const double t = ticks.first + index * ticks.step;
    if (t > high) break;
    const int y = tick(t, major, true);
    // The grid belongs to axis 0 alone, because the lines of several scales would cross at
    // different heights. A line on the bottom row is left out, where the time axis runs.
    if (k == 0 && (s.axisY[0].flags & CGraphViewAxis::kGrid) != 0 && y < plotBottom) {
      canvas_.SetPen(s.gridStyleY, 1, s.gridColourY);
      canvas_.Line({axisX, y}, {plotRight, y});
      canvas_.SetPen(kPenSolid, 1, canvas_.TextColour());
    }
    for (int i = 1; i < divisions; ++i) {
      const double v = RoundToDecimals(t + i * ticks.step / divisions, static_cast<short>(d));
      if (v > high) break;
      tick(v, minorLength, minorLabels);
    }
  }
}

void GraphPainter::DrawSpecRegions(const GRect& plot) {
  const CGraphZoomRect& z = context_.zoom;
  const YMapper y = MapperFor(plot, z);
  const bool display = context_.displayRanges;
  for (const CGraphSensorPlot& e : model_.Plots()) {
    double fu;
    double fl;
    if ((e.flags & 0x01C0) == 0 || !SpecFractions(e, 2, settings_, display, fu, fl)) continue;
    // The limit must lie strictly inside the window. A limit beyond the axis range has been
    // clamped to fraction 0 or 1, so in a full window it shades nothing.
    if ((e.flags & CGraphSensorPlot::kRegionAbove) != 0 && z.y0 < fu && fu < z.y1)
      canvas_.FillRect({plot.left, plot.top, plot.right, y(fu)}, e.aboveColour);
    if ((e.flags & CGraphSensorPlot::kRegionBelow) != 0 && z.y0 < fl && fl < z.y1)
      canvas_.FillRect({plot.left, y(fl), plot.right, plot.bottom}, e.belowColour);
    // This band shows as soon as it overlaps the window, even with both limits out of view: limits
    // at 0.2 and 0.8 seen through 0.4 to 0.6 are clamped to the whole plot area.
    if ((e.flags & CGraphSensorPlot::kRegionWithin) != 0 && fu > z.y0 && fl <= z.y1) {
      const int top = std::clamp(y(fu), plot.top, plot.bottom);
      const int bottom = std::clamp(y(fl), plot.top, plot.bottom);
      canvas_.FillRect({plot.left, top, plot.right, bottom}, e.withinColour);
    }
  }
}

void GraphPainter::DrawSpecLimits(const GRect& plot) {
  const CGraphZoomRect& z = context_.zoom;
  const YMapper y = MapperFor(plot, z);
  const bool display = context_.displayRanges;
  for (const CGraphSensorPlot& e : model_.Plots()) {
    double fu;
    double fl;
    if (!SpecFractions(e, 1, settings_, display, fu, fl)) continue;
    if (z.y0 < fu && fu < z.y1) {
      canvas_.SetPen(e.limitStyle, 2, e.aboveColour);
      // Starts one pixel to the right of the plot's edge, which leaves the edge column to the axis
      // line.
      canvas_.Line({plot.left + 1, y(fu)}, {plot.right, y(fu)});
    }
    if (z.y0 < fl && fl < z.y1) {
      canvas_.SetPen(e.limitStyle, 2, e.belowColour);
      canvas_.Line({plot.left + 1, y(fl)}, {plot.right, y(fl)});
    }
  }
}

void GraphPainter::PlotSeries(const GRect& plot) {
  if (plot.Width() < 2 || plot.Height() < 2) return;
  CBrenicDoc* doc = context_.document;
  const CGraphTimeBase& base = layout_.timeBase;
  if (doc == nullptr || !base.hasTimeAxis) return;
  const CGraphZoomRect& z = context_.zoom;
  const int64_t n = base.intervals;
  // The same rounding to whole slots as in DrawXAxis, so that the series lines up with the ticks.
  const int64_t a = static_cast<int64_t>(std::floor(z.x0 * n));
  const int64_t b = static_cast<int64_t>(std::floor(z.x1 * n));
  const int64_t v = b > a ? b - a : 1;
  const double p = static_cast<double>(plot.Width()) / v;
  const bool display = context_.displayRanges;
  const bool dewPoints = (context_.calculated & 0x10) != 0;
  for (const CGraphSensorPlot& e : model_.Plots()) {
    if (!e.IsPlotted() || e.summary == nullptr) continue;
    const CGraphViewAxisY* axis = settings_.FindAxisOfPlot(&e);
    CSeriesPlacement place;
    if (axis == nullptr || !base.Place(*doc, e, place)) continue;
    const int64_t H = place.firstSlot;
    const int64_t K = place.slotsPerReading;
    const int64_t J = place.count;
    // Skips a series that lies wholly before or after the window.
    if (!(b >= H && H + J * K >= a)) continue;
    const int64_t m = std::min(b, H + (J - 1) * K);
    int64_t j0 = 0;
    // Starts with the last reading at or before the window, so the line comes in from the left
    // edge. With a first slot of 5, 3 slots per reading and a window from slot 15, this is reading
    // 3 at slot 14.
    if (H < a) j0 = (a - H) / K;
    // Readings j0 .. jEnd take part: a segment starts at every reading before slot m.
    int64_t jEnd = j0;
    if (place.SlotOf(j0) < m) jEnd = std::min<int64_t>(J - 1, place.FirstReadingAtOrAfter(m));
    const CSeriesSummary& data = *e.summary;
    // A reading before the window gets an x left of the plot; SeriesPath clips segments to the
    // area, and the markers test for it.
    auto xOf = [&](int64_t j) { return plot.left + static_cast<int>(std::floor(p * static_cast<double>(H + j * K - a))); };
    auto fOf = [&](uint32_t j) { return axis->ValueToFraction(data.Value(j), display); };

    canvas_.SetPen(e.lineStyle, e.lineWidth, e.sensorColour);
    canvas_.SetBrush(e.sensorColour);
    const bool lines = (e.flags & CGraphSensorPlot::kLines) != 0;
    {
      // The path lives in a block of its own so that its destructor draws the line with this
      // series' pen, before the markers below select another. Without the line flag the readings
      // are still walked, but nothing is collected.
      SeriesPath path(canvas_, plot, z, context_.steps, lines);
      const int64_t readings = jEnd - j0 + 1;
      // Up to two readings per pixel are drawn singly: on a plot 600 wide that is 1200. Beyond
      // that the work is done by column.
      if (context_.everyReading || readings <= 2LL * plot.Width()) {
        for (int64_t j = j0; j < jEnd; ++j) {
          // An absent reading (or one that is not a number) breaks the line on both sides.
          if (!data.IsValid(static_cast<uint32_t>(j)) || !data.IsValid(static_cast<uint32_t>(j + 1))) {
            path.Flush();
            continue;
          }
          path.Segment(xOf(j), fOf(static_cast<uint32_t>(j)), xOf(j + 1), fOf(static_cast<uint32_t>(j + 1)));
        }
      } else {
        // More readings than pixels: per pixel column the first, lowest, highest and last
        // reading of each unbroken run in it, which covers the same pixels.
        auto groupEnd = [&](int64_t j, int x) {
          // The last reading at or after j whose x is still x.
          const double slot = (x + 1 - plot.left) / p + a;
          // Inverts xOf to estimate the last reading of the column, then corrects it in single
          // steps, because rounding can put the estimate one off. The result is at least j, so the
          // loop over the columns always moves on.
          int64_t k = static_cast<int64_t>(std::ceil((slot - H) / K)) - 1;
          k = std::clamp<int64_t>(k, j, jEnd);
          while (k > j && xOf(k) > x) --k;
          while (k < jEnd && xOf(k + 1) <= x) ++k;
          return k;
        };
        // Solid pens up to the width the canvas draws as squares fill each column's span.
        const bool solid = e.lineStyle == kPenSolid && e.lineWidth <= 4;
        bool joined = false;  // the reading before the current one was drawn
        // Position and fraction of the last reading drawn; the next run, in this column or a later
        // one, is joined to it.
        int lastX = 0;
        double lastF = 0.0;
        for (int64_t j = j0; j <= jEnd;) {
          const int x = xOf(j);
          const int64_t g = groupEnd(j, x);
          // Reading the readings at a column's end waits for memory: the end of the column
          // four ahead (as wide as this one) is asked for now, to be at hand by then.
          if (g < jEnd) data.Prefetch(static_cast<uint32_t>(std::min<int64_t>(jEnd, g + 4 * (g - j + 1))));
          int64_t r = j;
          while (r <= g) {
            if (!data.IsValid(static_cast<uint32_t>(r))) {
              // An absent reading forbids the join to the next run, so the gap stays visible.
              joined = false;
              path.Flush();
              ++r;
              continue;
            }
            const int64_t brk = data.NextBreak(static_cast<uint32_t>(r));
            // A run ends just before the next absent reading or with the column, whichever comes
            // first.
            const int64_t runEnd = std::min<int64_t>(g, brk - 1);
            const double first = fOf(static_cast<uint32_t>(r));
            const double last = fOf(static_cast<uint32_t>(runEnd));
            double lowValue;
            double highValue;
            data.MinMax(static_cast<uint32_t>(r), static_cast<uint32_t>(runEnd), lowValue, highValue);
            const double fl = axis->ValueToFraction(lowValue, display);
            const double fh = axis->ValueToFraction(highValue, display);
            if (joined) {
              if (solid) {
                path.Join(lastX, lastF, x, first);
              } else {
                path.Segment(lastX, lastF, x, first);
              }
            }
            // A run of a single reading has no height of its own; it shows through the joins to
            // its neighbours.
            if (runEnd > r) {
              if (solid) {
                path.Span(x, fl, fh, std::max(1, e.lineWidth), e.sensorColour);
              } else {
                // Visits first, lowest, highest and last in this order, so the polyline covers the
                // column's full range and leaves it at the reading from which the next join
                // starts.
                path.Segment(x, first, x, fl);
                path.Segment(x, fl, x, fh);
                path.Segment(x, fh, x, last);
              }
            }
            joined = true;
            lastX = x;
            lastF = last;
            r = runEnd + 1;
          }
          j = g + 1;
        }
      }
    }
    // Markers on every q-th reading in view, the dew-point stars and the marked readings.
    const int q = e.markerFrequency;
    auto inside = [&](int64_t j, GPoint& at) {
      if (!data.IsValid(static_cast<uint32_t>(j))) return false;
      const double f = fOf(static_cast<uint32_t>(j));
      const int x = xOf(j);
      // The edges of the window count as inside. The point is filled in only when the result is
      // true.
      if (f > z.y1 || f < z.y0 || x < plot.left || x > plot.right) return false;
      at = {x, MapperFor(plot, z)(f)};
      return true;
    };
    if (q > 0) {
      canvas_.SetPen(kPenSolid, 1, e.sensorColour);
      canvas_.SetBrush(e.sensorColour);
      GPoint previous{-1, -1};
      // Rounds up to a multiple of the frequency: with a first reading of 7 and a frequency of 5
      // it starts at 10. Markers therefore stay on the same readings while the window is moved.
      for (int64_t j = (j0 + q - 1) / q * q; j <= jEnd; j += q) {
        GPoint at;
        // Successive markers that fall on the same pixel are drawn once.
        if (!inside(j, at) || at == previous) continue;
        DrawShapeMarker(canvas_, at, e.markerSize, e.markerStyle, context_.dpi, ~0u);
        // Selected again after the call, so the next marker is filled with the series' colour
        // whatever brush the drawing left behind.
        canvas_.SetBrush(e.sensorColour);
        previous = at;
      }
    }
    auto flagged = [&](const std::vector<uint32_t>& list, auto draw) {
      // The list must be in ascending order, since the search for the first reading in view is a
      // binary one.
      auto it = std::lower_bound(list.begin(), list.end(), static_cast<uint32_t>(j0));
      for (; it != list.end() && *it <= jEnd; ++it) {
        GPoint at;
        if (inside(*it, at)) draw(at);
      }
    };
    // The stars need both the series' own flag and the dew-point bit of the document's calculated
    // values.
    if ((e.flags & CGraphSensorPlot::kDewPointStars) != 0 && dewPoints) {
      canvas_.SetPen(kPenSolid, 1, e.sensorColour);
      flagged(data.DewPoints(), [&](GPoint at) { DrawLineMarker(canvas_, at, e.markerSize, 1, context_.dpi, ~0u); });
    }
    // Marked readings come last, so they lie over an ordinary marker at the same place.
    if (!data.Marked().empty()) {
      canvas_.SetPen(kPenSolid, 1, e.markedColour);
      canvas_.SetBrush(e.markedColour);
      flagged(data.Marked(), [&](GPoint at) {
        DrawShapeMarker(canvas_, at, e.markerSize, e.markedStyle, context_.dpi, ~0u);
        canvas_.SetBrush(e.markedColour);
      });
    }
  }
  canvas_.SetNullBrush();
}

}  // namespace

CGraphDrawContext CGraphDrawContext::Of(CBrenicDoc* document, int dpi) {
  CGraphDrawContext context;
  context.document = document;
  context.dpi = dpi;
  // Without a document both sets of calculated values stay zero, and the window keeps its
  // defaults.
  if (document != nullptr) {
    context.calculated = document->DataSet().displayFlags;
    context.custom = document->DataSet().secondDisplayFlags;
  }
  return context;
}

// The panel and the layout must have been made for this same model and context, as the painter
// indexes one by the other without checking.
void DrawGraph(CGraphCanvas& canvas, const CGraphModel& model, const CGraphDrawContext& context,
               const CGraphPanelModel& panel, const CGraphLayout& layout) {
  GraphPainter(canvas, model, context, panel, layout).Draw();
}

void DrawPanelPage(CGraphCanvas& canvas, const CGraphModel& model, const CGraphDrawContext& context,
                   const CGraphPanelModel& panel, const CGraphLayout& page, const std::vector<CGraphPanelLayout>& blocks) {
  GraphPainter(canvas, model, context, panel, page).DrawPanelPage(blocks);
}

GRect RenderGraph(CGraphCanvas& canvas, const GRect& area, const CGraphModel& model, const CGraphDrawContext& context,
                  CGraphLayout* layout) {
  // The panel is built first because the layout needs it to set room aside. The layout is measured
  // on the canvas that is drawn on, so text widths agree with what is painted.
  const CGraphPanelModel panel = CGraphPanelModel::Build(model, context);
  CGraphLayout made = CGraphLayout::Compute(canvas, area, model, context, panel);
  DrawGraph(canvas, model, context, panel, made);
  // Copied before the layout is moved out to the caller.
  const GRect plot = made.plot;
  if (layout != nullptr) *layout = std::move(made);
  return plot;
}

QImage RenderGraphImage(const CGraphModel& model, const CGraphDrawContext& context, const QSize& size,
                        qreal pixelRatio) {
  // Rounded up so that a fractional size is not cut: 101 units at a ratio of 1.5 need 152 pixels.
  const QSize pixels(static_cast<int>(std::ceil(size.width() * pixelRatio)),
                     static_cast<int>(std::ceil(size.height() * pixelRatio)));
  QImage image(pixels, QImage::Format_RGB32);
  // With the ratio set, the painter works in logical units, which is why the area below is given
  // in the requested size and not in pixels.
  image.setDevicePixelRatio(pixelRatio);
  // A new image has undefined contents; pixels that the frame does not reach stay white.
  image.fill(Qt::white);
  QPainter painter(&image);
  CPainterCanvas canvas(painter, context.dpi);
  RenderGraph(canvas, {0, 0, size.width(), size.height()}, model, context);
  return image;
}
