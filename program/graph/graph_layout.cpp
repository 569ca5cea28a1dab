/*
 * Divides a graph's area from the outside in and stores the result for later drawing. Compute
 * starts with Frame, which takes off the border and title, then measures the axis margins, cuts
 * out the panel and the comment band, and leaves the plot in what remains. Each step shrinks the
 * same rectangle, so their order decides which part spans the full width. The text measures rely
 * on the font set last on the measuring object, which Frame leaves as the text font. YAxisX and
 * XAxisY answer from the stored margins and are meaningful only after Compute.
 */
#include "program/graph/graph_layout.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "program/binding/app_settings.h"
#include "program/document/brenic_doc.h"
#include "program/document/lang_text.h"
#include "program/document/logger_selection.h"
#include "program/document/numeric_utils.h"
#include "program/graph/graph_draw_context.h"
#include "program/graph/graph_model.h"
#include "program/graph/graph_panel_model.h"

namespace {

constexpr int kDefaultFontPoints = 8;

// Accepts both "\n" and "\r\n" and keeps empty lines in the middle, but a final line break adds no
// line: "a\r\n\r\nb\n" gives "a", "" and "b". An empty text gives no lines.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// The label column of a value axis: its widest value with every digit an 8, a tick and a
// margin either side.
int MeasureYLabels(CGraphTextMeasure& measure, const CGraphViewAxisY& y, int dpi) {
  const int d = std::clamp(y.decimals, 0, 9);
  std::string low = FormatSettingsNumber(y.dataMin, d, false);
  std::string high = FormatSettingsNumber(y.dataMax, d, false);
  // With equal digits the width depends only on the number of characters, not on the values: -12.5
  // is measured as -88.8.
  ReplaceDigitsWithEight(low);
  ReplaceDigitsWithEight(high);
  const int w = std::max(measure.TextWidth(low), measure.TextWidth(high));
  const int m = PointsToPixels(4, dpi);
  const int t = PointsToPixels(6, dpi);
  // A text of 30 pixels with a tick of 8 and margins of 5 gives 30 + 8 + 10 + 1 = 49.
  return w + t + 2 * m + 1;
}

void SetFont(CGraphTextMeasure& measure, const CGraphFont& font) {
  measure.SetFont(font.face, font.pixelHeight, font.weight);
}

}  // namespace

CGraphFont CGraphLayout::Font(int dpi, int extraPoints, int weight) {
  const CAppSettings* settings = GetAppSettings();
  int height = settings != nullptr ? settings->m_dataViewFont.lfHeight : 0;
  if (height == 0) height = kDefaultFontPoints;
  // The sign of the height is kept while enlarging, and a negative height grows by 4 less than a
  // positive one. With 10 extra points, 12 becomes 22, while -12 becomes -18 and is used as 18.
  if (extraPoints != 0) height = height >= 1 ? height + extraPoints : height - (extraPoints - 4);
  CGraphFont font;
  // The name is read up to 32 characters at most, because a name that fills the array need not
  // have a terminator.
  if (settings != nullptr)
    font.face = std::string(settings->m_dataViewFont.lfFaceName, strnlen(settings->m_dataViewFont.lfFaceName, 32));
  font.pixelHeight = PointsToPixels(std::abs(height), dpi);
  font.weight = weight;
  return font;
}

CGraphLayout CGraphLayout::Frame(CGraphTextMeasure& measure, const GRect& area, const CGraphModel& model,
                                 const CGraphDrawContext& context) {
  CGraphLayout layout;
  layout.frame = area;
  CBrenicDoc* doc = context.document;
  // Without a document or selection only the frame is set; hasContent stays false and tells
  // Compute to stop.
  if (doc == nullptr || doc->Selection().IsEmpty()) return layout;
  layout.hasContent = true;
  layout.timeBase = CGraphTimeBase::Of(*doc);
  const CGraphData& s = model.DrawnSettings(context);
  layout.font = Font(context.dpi, 0, 400);
  GRect rect{area.left + 1, area.top + 1, area.right - 1, area.bottom - 1};
  if ((s.flags & CGraphData::kTitle) != 0 && !s.title.empty()) {
    layout.titleLines = SplitLines(s.title);
    layout.titleFont = Font(context.dpi, 10, 700);
    // The title is measured in its own larger font, so that has to be set before the line height
    // is read. The text font is put back below for all later measuring.
    SetFont(measure, layout.titleFont);
    layout.titleLineHeight = measure.TextHeight();
    const int height = static_cast<int>(layout.titleLines.size()) * layout.titleLineHeight;
    layout.title = {rect.left, rect.top, rect.right, rect.top + height};
    rect.top += height;
  }
  SetFont(measure, layout.font);
  layout.content = rect;
  return layout;
}

CGraphLayout CGraphLayout::Compute(CGraphTextMeasure& measure, const GRect& area, const CGraphModel& model,
                                   const CGraphDrawContext& context, const CGraphPanelModel& panel) {
  CGraphLayout layout = Frame(measure, area, model, context);
  if (!layout.hasContent) return layout;
  const CGraphData& s = model.DrawnSettings(context);
  layout.MeasureMargins(measure, s, context);
  GRect rect = layout.content;
  // The panel goes first, so a comment beside a side panel spans only the width that is left.
  if (!panel.Empty()) layout.PlacePanel(measure, rect, panel, context);
  if ((s.flags & CGraphData::kComment) != 0 && !s.comment.empty()) {
    layout.commentLines = SplitLines(s.comment);
    layout.commentLineHeight = measure.TextHeight();
    const int height = static_cast<int>(layout.commentLines.size()) * layout.commentLineHeight;
    layout.comment = {rect.left, rect.bottom - height, rect.right, rect.bottom};
    rect.bottom = layout.comment.top;
  }
  layout.content = rect;
  const GRect plot{rect.left + layout.labelWidths[0], rect.top + layout.topMargin, rect.right - layout.rightMargin,
                   rect.bottom - layout.bottomMargin};
  // When the margins leave no room, plot keeps its default value.
  if (!plot.IsEmpty()) layout.plot = plot;
  return layout;
}

void CGraphLayout::MeasureMargins(CGraphTextMeasure& measure, const CGraphData& s, const CGraphDrawContext& context) {
  const int m = PointsToPixels(4, context.dpi);
  const int t = PointsToPixels(6, context.dpi);
  for (int i = 0; i < std::min<int>(s.usedAxes, CGraphData::kAxes); ++i) {
    if (s.axisY[i].PlotCount() == 0) continue;
    const int w = MeasureYLabels(measure, s.axisY[i], context.dpi);
    labelWidths[i] = w;
    // The first axis with plots has its labels to the left of the plot; each further one adds its
    // column to the right margin. Widths of 40, 35 and 30 give a right margin of 65.
    if (labelColumns > 0) rightMargin += w;
    ++labelColumns;
  }
  int labelWidth = 0;
  if (timeBase.dateMode) {
    std::string date = timeBase.DateText(0);
    // Date and time are measured with every digit an 8 and the wider one counts; bottomMargin
    // leaves room for two lines of text.
    std::string time = timeBase.TimeText(0);
    ReplaceDigitsWithEight(date);
    ReplaceDigitsWithEight(time);
    labelWidth = std::max(measure.TextWidth(date), measure.TextWidth(time));
  } else {
    // The number at the right end of the zoomed range stands for the widest label. Adding 0.5
    // rounds it: 200 intervals with x1 at 0.5 give 100.
    const long long last = static_cast<long long>(timeBase.intervals * context.zoom.x1 + 0.5);
    labelWidth = measure.TextWidth(std::to_string(last));
  }
  const int textHeight = measure.TextHeight();
  xLabelWidth = labelWidth + 2 * measure.AverageCharWidth();
  bottomMargin = t + 2 * textHeight + 1;
  yLabelSpacing = textHeight * 5 / 3;
  // One line of text above the plot for each label column: with m of 5, a text height of 13 and
  // two columns this is 20 * 2 + 10 = 50.
  topMargin = (m + textHeight + 2) * labelColumns + 2 * m;
  // A time label is centred on its tick, so half of it may reach past either end of the axis; both
  // side margins are at least that wide.
  const int h = xLabelWidth / 2;
  rightMargin = std::max(rightMargin, h);
  labelWidths[0] = std::max(labelWidths[0], h);
}

// Follows the same rules for columns, edges and scrolling as CGraphView::DrawInfoPanel, so a
// change to one has to be made in the other. Here the results are only stored, and the scroll
// position comes from the context.
void CGraphLayout::PlacePanel(CGraphTextMeasure& measure, GRect& area, const CGraphPanelModel& model,
                              const CGraphDrawContext& context) {
  CGraphPanelLayout& p = panel;
  const int position = model.Position();
  p.shown = true;
  p.MeasureTable(measure, model, context.dpi);
  const int K = p.labelWidth;
  const int L = p.columnWidth;
  const int N = static_cast<int>(model.Columns().size());
  int visible = N;
  int reserve = 0;
  if (position == 1 || position == 2) {
    visible = (area.Width() - K) / std::max(1, L);
    if (visible < N && N > 1 && visible > 0) reserve = 20;
  } else {
    visible = static_cast<int>((area.Width() * 0.5 - K) / std::max(1, L));
    if (visible < N) visible = visible > 1 ? 2 : 1;
  }
  // Keeps one column in view however narrow the area is, and allows 0 only for a panel without
  // sensors.
  visible = std::clamp(visible, std::min(1, N), N);
  p.visibleColumns = visible;
  p.firstColumn = visible >= N ? 0 : std::min<int>(context.panelScroll, N - visible);
  const int height = static_cast<int>(model.Rows().size()) * p.rowHeight;
  const int width = K + visible * L;
  switch (position) {
    case 1:
      p.rect = {area.left, area.bottom - height - reserve, area.left + width, area.bottom};
      p.edges = CGraphPanelLayout::kEdgeTop | CGraphPanelLayout::kEdgeRight;
      break;
    case 2:
      p.rect = {area.left, area.top, area.left + width, area.top + height + reserve};
      p.edges = CGraphPanelLayout::kEdgeRight | CGraphPanelLayout::kEdgeBottom;
      break;
    case 3:
      p.rect = {area.left, area.top, area.left + width, area.top + height};
      p.edges = CGraphPanelLayout::kEdgeRight | CGraphPanelLayout::kEdgeBottom;
      break;
    default:
      p.rect = {area.right - width, area.top, area.right, area.top + height};
      p.edges = CGraphPanelLayout::kEdgeLeft | CGraphPanelLayout::kEdgeRight | CGraphPanelLayout::kEdgeBottom;
      break;
  }
  // A bar needs at least two columns with some of them out of view.
  p.barShown = visible < N && N >= 2 && visible >= 1;
  p.barMaximum = N - visible;
  p.barPosition = p.firstColumn;
  p.barRect = {p.rect.left, p.rect.bottom - 15, p.rect.right, p.rect.bottom};
  // Reduces area to what the panel leaves and records the line along the new border instead of
  // drawing it.
  switch (position) {
    case 1:
      area.bottom = p.rect.top;
      p.separatorFrom = {area.left, area.bottom};
      p.separatorTo = {area.right, area.bottom};
      break;
    case 2:
      area.top = p.rect.bottom;
      p.separatorFrom = {area.left, area.top};
      p.separatorTo = {area.right, area.top};
      break;
    case 3:
      area.left = p.rect.right;
      p.separatorFrom = {area.left, area.top};
      p.separatorTo = {area.left, area.bottom};
      break;
    default:
      area.right = p.rect.left;
      p.separatorFrom = {area.right, area.top};
      p.separatorTo = {area.right, area.bottom};
      break;
  }
}

void CGraphPanelLayout::MeasureTable(CGraphTextMeasure& measure, const CGraphPanelModel& model, int dpi) {
  margin = PointsToPixels(4, dpi);
  rowHeight = measure.TextHeight() + 1;
  int widestLabel = 0;
  int widestCell = 0;
  for (const CGraphPanelModel::Row& row : model.Rows()) {
    widestLabel = std::max(widestLabel, measure.TextWidth(row.label));
    // Cells of all sensors share one maximum, so every column has the same width and scrolling
    // does not change it.
    for (const std::string& cell : row.cells) widestCell = std::max(widestCell, measure.TextWidth(cell));
  }
  labelWidth = widestLabel + 2 * margin + 1;
  columnWidth = widestCell + 2 * margin + 1;
}

// Axis 0 stands at the plot's left; the others follow one another from the start of the right
// margin. With content.right at 800, a right margin of 65 and labelWidths[1] of 35, axis 1 is at
// 735 and axis 2 at 770. k must be below CGraphData::kAxes.
int CGraphLayout::YAxisX(int k) const {
  if (k == 0) return content.left + labelWidths[0];
  int x = std::max(content.left, content.right - rightMargin);
  for (int i = 1; i < k; ++i) x += labelWidths[i];
  return x;
}

// In an area lower than the bottom margin the axis stays at the top of the content instead of
// rising above it.
int CGraphLayout::XAxisY() const { return std::max(content.bottom - bottomMargin, content.top); }
