// The information panel of a graph: a table of row labels and, per plotted sensor, its
// name, legend sample, logger and trip data and the statistics of the readings in view.
#include <QScrollBar>

#include <cstdio>

#include <algorithm>
#include <cmath>
#include <functional>

#include "program/document/brenic_doc.h"
#include "program/document/lang_text.h"
#include "program/document/logger.h"
#include "program/document/numeric_utils.h"
#include "program/document/sensor_units.h"
#include "program/document/shelf_life_products.h"
#include "program/binding/app_settings.h"
#include "program/graph/graph_view.h"
#include "program/binding/resource_module.h"

namespace {

// Indexes of the view's labels.
enum Label {
  // These values index labels_, so their order must match that array; kFinish, for example, is 8.
  // DrawInfoPanel also reads index 21, the one after kTripNumber, as the pattern for the
  // shelf-life heading.
  kAverage = 0, kHighest, kLowest, kCustom, kPhiAerobic, kPhiAnaerobic, kMkt, kDescription, kFinish, kLegend,
  kProductCode, kSenderZone, kSensorName, kSensorRange, kSerialNumber, kSpecification, kStart, kInstrumentId,
  kUnused, kCurrentZone, kTripNumber
};

// Edges of a cell.
constexpr int kEdgeLeft = 0x1;
constexpr int kEdgeTop = 0x2;
constexpr int kEdgeRight = 0x4;
constexpr int kEdgeBottom = 0x8;

// Only kLegend and kZone change how a cell is drawn; kHeader takes the same path as kText.
enum class CellKind { kText, kHeader, kLegend, kZone };

// One row of the table, holding a function rather than finished texts. DrawInfoPanel calls the
// function for each plotted sensor to measure the column width and again for the columns it draws,
// so both calls must give the same text.
struct PanelRow {
  std::string label;
  TextAlign labelAlign = TextAlign::kLeft;
  CellKind kind = CellKind::kText;
  TextAlign align = TextAlign::kRight;
  // Empty for the legend row, so it has to be tested before it is called.
  std::function<std::string(const CGraphSensorPlot&)> cell;
};

// The text begins with a space so that it can be appended straight to a number. The ids do not
// follow the order of the codes: 4 takes 14023 and 8 takes 14022. Any other code, 0 included,
// gives an empty suffix.
std::string UnitSuffix(uint16_t code, bool display) {
  uint32_t id = 0;
  switch (code) {
    case 1: id = 14020; break;
    case 2: id = 14021; break;
    case 4: id = 14023; break;
    case 8: id = 14022; break;
    default: return {};
  }
  return " " + LoadLangText(id, display);
}

// The unit the series' values are in: the display scale for temperatures, else the
// sensor's own.
uint16_t ValueUnit(const CGraphSensorPlot& plot) {
  // UnitSuffix turns 0 into an empty text, so a plot without a sensor shows no unit.
  if (plot.sensor == nullptr) return 0;
  if (plot.sensor->IsTemperature()) {
    const READINGS_REQUEST_KIND2* channel = plot.Channel();
    // A temperature sensor without a channel falls through to the unit of its own block.
    if (channel != nullptr) return channel->unit;
  }
  const SENSOR_UNIT_BLOCK* block = plot.sensor->UnitBlock();
  return block != nullptr ? block->UnitCode : 0;
}

// The pattern is a printf format, mostly loaded from the language texts, so the number, order and
// types of the arguments must agree with its specifiers. An empty pattern gives an empty text, and
// snprintf cuts the output at 511 characters.
std::string Printf(const std::string& pattern, auto... args) {
  if (pattern.empty()) return {};
  char out[512];
  std::snprintf(out, sizeof out, pattern.c_str(), args...);
  return out;
}

// "n units greater than / less than limit": the readings' time in the interval's unit.
std::string DurationBeyond(uint32_t id, uint32_t count, const CGraphSensorPlot& p, double limit, bool display) {
  const CLogger* logger = p.Logger();
  const uint32_t interval = logger != nullptr ? logger->Interval() : 0;
  const uint32_t unit = GetIntervalUnit(interval);
  // The division comes first, so the unit has to divide the interval evenly for an exact amount.
  // An interval of 300 with a unit of 60 gives 5 per reading, and 12 readings give 60. A unit of 0
  // gives 0 instead of a division by zero.
  const unsigned long amount = unit == 0 ? 0 : static_cast<unsigned long>(interval / unit) * count;
  // The decimals stand directly before the limit, the order in which a "%.*f" specifier takes
  // them. The sensor's unit text is appended afterwards and is not part of the pattern.
  return Printf(LoadLangText(id, display), amount, LoadIntervalUnitName(interval, display).c_str(), p.decimals,
                limit) +
         (p.sensor != nullptr ? p.sensor->GetUnitText(display) : std::string());
}

// Draws the text and then the chosen edges with whatever pen the canvas holds, so callers set the
// pen beforehand. An empty text still draws the edges, which the legend row depends on.
void DrawCell(CGraphCanvas& canvas, const GRect& cell, const std::string& text, TextAlign align, int edges,
              int margin) {
  const int y = cell.top + (cell.Height() - canvas.TextHeight()) / 2;
  // x is the point the alignment refers to. For a cell from 100 to 200 with a margin of 5 it is
  // 105 for left, 150 for centred and 195 for right.
  int x = cell.left + margin;
  if (align == TextAlign::kCentre) x = (cell.left + cell.right) / 2;
  if (align == TextAlign::kRight) x = cell.right - margin;
  if (!text.empty()) canvas.Text(x, y, text, align, &cell);
  if ((edges & kEdgeLeft) != 0) canvas.Line({cell.left, cell.top}, {cell.left, cell.bottom});
  if ((edges & kEdgeTop) != 0) canvas.Line({cell.left, cell.top}, {cell.right, cell.top});
  if ((edges & kEdgeRight) != 0) canvas.Line({cell.right, cell.top}, {cell.right, cell.bottom});
  if ((edges & kEdgeBottom) != 0) canvas.Line({cell.left, cell.bottom}, {cell.right, cell.bottom});
}

}  // namespace

// Works in four steps: collect the rows, measure them to find how many columns fit, draw the
// panel, then take its space from area so that the caller lays out the rest in what remains. Text
// is measured and drawn in the font already set on the canvas. The scroll state is left in the
// panelBar members for PositionPanelScrollBar.
void CGraphView::DrawInfoPanel(CGraphCanvas& canvas, GRect& area, CGraphDrawContext& context) {
  CBrenicDoc* doc = Document();
  if (doc == nullptr) return;
  const CGraphData& s = *context.settings;
  const int position = s.PanelPosition();
  // Position 0 means no panel, and area keeps its full size.
  if (position == 0) return;
  const bool display = !context.Printing();
  const int32_t bias = doc->GetTimeZoneBias();
  // A row needs its bit in both masks: the view's panelRows_ and the settings' panelItems.
  uint32_t rows = panelRows_ & s.panelItems;
  // The time zone row is dropped unless the data set has the kSomeNotLocal state, whatever the
  // masks say.
  if ((doc->DataSet().state & CGraphDataSet::kSomeNotLocal) == 0) rows &= ~0x800u;
  auto label = [&](int index) { return labels_[index].Get(display); };
  auto number = [](double value, int decimals) { return FormatSettingsNumber(value, decimals, false); };

  std::vector<PanelRow> table;
  // This row is added without a test, so the table has at least one row.
  table.push_back({label(kSensorName), TextAlign::kLeft, CellKind::kHeader, TextAlign::kCentre,
                   [display](const CGraphSensorPlot& p) { return p.Name(display); }});
  // No cell function is given: the sample is drawn by hand below and does not count towards the
  // column width.
  if ((rows & 0x001) != 0) table.push_back({label(kLegend), TextAlign::kLeft, CellKind::kLegend, TextAlign::kLeft, {}});
  // Adds a row when its bit is set and shields the text function from a missing logger, for which
  // the cell stays blank. The function is captured by value because the row is used after this
  // call has returned.
  auto loggerRow = [&](uint32_t bit, int index, std::function<std::string(const CLogger&)> text) {
    if ((rows & bit) == 0) return;
    table.push_back({label(index), TextAlign::kLeft, CellKind::kText, TextAlign::kLeft,
                     [text](const CGraphSensorPlot& p) { return p.Logger() != nullptr ? text(*p.Logger()) : ""; }});
  };
  // Rows appear in the order they are added, not in the order of their bits, so moving one of
  // these calls moves the row in the panel.
  loggerRow(0x002, kDescription, [](const CLogger& l) { return LibraryText(l.m_info.description, sizeof l.m_info.description); });
  loggerRow(0x010, kInstrumentId, [](const CLogger& l) { return l.GetIdentityText(); });
  loggerRow(0x008, kSerialNumber, [](const CLogger& l) { return l.GetSerialNumberText(); });
  loggerRow(0x004, kProductCode, [](const CLogger& l) { return LibraryText(l.m_info.modelCode, sizeof l.m_info.modelCode); });
  if ((rows & 0x400) != 0) {
    table.push_back({label(kStart), TextAlign::kLeft, CellKind::kText, TextAlign::kRight, [bias](const CGraphSensorPlot& p) {
                       const CLogger* l = p.Logger();
                       return l != nullptr ? FormatDateTime(l->GetFirstReadingTime(bias), true) : std::string();
                     }});
  }
  if ((rows & 0x200) != 0) {
    table.push_back({label(kFinish), TextAlign::kLeft, CellKind::kText, TextAlign::kRight, [bias](const CGraphSensorPlot& p) {
                       const CLogger* l = p.Logger();
                       if (l == nullptr) return std::string();
                       CSysTime t = l->GetFirstReadingTime(bias);
                       // The last reading lies one interval less than the count after the first:
                       // 10 readings at 60 seconds give 9 * 60 = 540 seconds. Without readings the
                       // finish equals the start, and the test keeps 1 from being subtracted from
                       // a count of 0.
                       if (l->ReadingCount() > 0) t.AddSeconds(static_cast<int>((l->ReadingCount() - 1) * l->Interval()));
                       return FormatDateTime(t, true);
                     }});
  }
  if ((rows & 0x800) != 0) {
    const std::string sender = label(kSenderZone);
    // Both texts are fetched once here and captured by value, so the time zone is not refreshed
    // again for every cell.
    const std::string zone = doc->RefreshTimeZone(display);
    // With kAllLocal set, the row becomes a single cell across the columns. Otherwise each column
    // picks its own text from the kStatusTimesLocal flag of its logger.
    table.push_back({label(kCurrentZone), TextAlign::kLeft,
                     (doc->DataSet().state & CGraphDataSet::kAllLocal) != 0 ? CellKind::kZone : CellKind::kText,
                     TextAlign::kLeft, [sender, zone](const CGraphSensorPlot& p) {
                       const CLogger* l = p.Logger();
                       return l != nullptr && (l->StatusFlags() & CLogger::kStatusTimesLocal) != 0 ? sender : zone;
                     }});
  }
  if ((rows & 0x100) != 0) {
    table.push_back({label(kTripNumber), TextAlign::kLeft, CellKind::kText, TextAlign::kRight, [](const CGraphSensorPlot& p) {
                       const CLogger* l = p.Logger();
                       return l != nullptr && l->HasTripNumber() ? std::to_string(l->GetTripNumber()) : std::string();
                     }});
  }
  if ((rows & 0x040) != 0) {
    table.push_back({label(kSensorRange), TextAlign::kLeft, CellKind::kText, TextAlign::kRight,
                     [display](const CGraphSensorPlot& p) {
                       return p.sensor != nullptr ? p.sensor->FormatSensorRange(false, display) : std::string();
                     }});
  }
  if ((rows & 0x080) != 0) {
    table.push_back({label(kSpecification), TextAlign::kLeft, CellKind::kText, TextAlign::kRight,
                     [display](const CGraphSensorPlot& p) {
                       return p.sensor != nullptr ? p.sensor->FormatSpecLimits(false, display) : std::string();
                     }});
  }
  // Statistic rows depend on what was calculated for this drawing, not on the panel's row masks.
  // One bit may add more than one row, as 0x0020 does for the two phi values.
  auto statRow = [&](uint16_t bit, int index, std::function<std::string(const CGraphSensorPlot&)> text) {
    if ((context.calculated & bit) != 0)
      table.push_back({label(index), TextAlign::kLeft, CellKind::kText, TextAlign::kRight, std::move(text)});
  };
  // The number takes the decimals of its plot and the unit from ValueUnit, so it reads in the
  // scale of the series.
  auto withUnit = [display](const CGraphSensorPlot& p, double v) {
    return FormatSettingsNumber(v, p.decimals, false) + UnitSuffix(ValueUnit(p), display);
  };
  // A negative firstComputed marks a plot without computed readings; its average, highest and
  // lowest cells stay blank.
  auto computed = [](const CGraphSensorPlot& p) { return p.firstComputed >= 0; };
  statRow(0x0001, kAverage, [&](const CGraphSensorPlot& p) { return computed(p) ? withUnit(p, p.visibleAverage) : ""; });
  statRow(0x0002, kHighest, [&](const CGraphSensorPlot& p) { return computed(p) ? withUnit(p, p.visibleHigh) : ""; });
  statRow(0x0004, kLowest, [&](const CGraphSensorPlot& p) { return computed(p) ? withUnit(p, p.visibleLow) : ""; });
  statRow(0x0020, kPhiAerobic, [&](const CGraphSensorPlot& p) {
    return (p.flags & CGraphSensorPlot::kPhiComputed) != 0 ? number(p.phiAerobic, p.decimals) : "";
  });
  statRow(0x0020, kPhiAnaerobic, [&](const CGraphSensorPlot& p) {
    return (p.flags & CGraphSensorPlot::kPhiComputed) != 0 ? number(p.phiAnaerobic, p.decimals) : "";
  });
  // The flag alone is not enough: a result that is infinite or not a number is left blank too. The
  // unit comes from unitWord here and not from ValueUnit.
  statRow(0x0040, kMkt, [&](const CGraphSensorPlot& p) {
    if ((p.flags & CGraphSensorPlot::kMktComputed) == 0 || !std::isfinite(p.mkt)) return std::string();
    return FormatSettingsNumber(p.mkt, p.decimals, false) + UnitSuffix(p.unitWord, display);
  });
  if (context.custom != 0) {
    table.push_back({label(kCustom), TextAlign::kLeft, CellKind::kText, TextAlign::kRight, [&](const CGraphSensorPlot& p) {
                       return (p.flags & CGraphSensorPlot::kUserComputed) != 0 ? number(p.userTotal, p.decimals) : "";
                     }});
  }

  // The shelf-life block: the chosen product, for temperature sensors.
  const CAppSettings* settings = GetAppSettings();
  // The index is -1 without settings. GetShelfLifeProduct must return null for it, because the
  // block below uses settings unchecked once a product is found.
  const int productIndex = settings != nullptr ? settings->m_nShelfLifeSelection : -1;
  const CShelfLifeProduct* product = GetShelfLifeProduct(productIndex);
  if ((context.calculated & 0x0100) != 0 && product != nullptr) {
    const uint16_t scale = settings->m_wTempScale;
    const std::string scaleUnit = UnitSuffix(scale, display);
    const std::string maxDays = settings->m_shelfLifeMaxDays[static_cast<size_t>(productIndex)];
    // The ideal limits are converted once, between Celsius and the user's scale, and serve both as
    // the printed range and as the limits in the duration rows.
    const double idealLow = ConvertTemperatureUnits(product->idealLow, scale, kUnitCelsius);
    const double idealHigh = ConvertTemperatureUnits(product->idealHigh, scale, kUnitCelsius);
    // A name entered in the settings takes precedence over the product's own.
    const std::string name = settings->m_szShelfLifeProduct[0] != '\0' ? settings->m_szShelfLifeProduct : product->name;
    // Leaves the cell blank for a plot without a sensor or with one that is not for temperature.
    // The cell functions passed in can therefore use p.sensor without a test of their own.
    auto shelf = [&](std::string text, TextAlign labelAlign, std::function<std::string(const CGraphSensorPlot&)> cell) {
      table.push_back({std::move(text), labelAlign, CellKind::kText, TextAlign::kRight,
                       [cell](const CGraphSensorPlot& p) {
                         return p.sensor != nullptr && p.sensor->IsTemperature() ? cell(p) : std::string();
                       }});
    };
    // The label itself is a pattern that takes the product name.
    shelf(Printf(labels_[21].Get(display), name.c_str()), TextAlign::kLeft, [=](const CGraphSensorPlot& p) {
      const std::string days = FormatSettingsNumber(p.sensor->remainingShelfLife, p.decimals, false);
      return Printf(LoadLangText(20133, display), days.c_str(), maxDays.c_str());
    });
    shelf(LoadLangText(8247, display), TextAlign::kLeft, [=](const CGraphSensorPlot&) {
      // Equal limits use a text with one number, different limits a text with two: 7 and 7 print a
      // single 7, while 7 and 14 print both.
      return product->minDays == product->maxDays
                 ? Printf(LoadLangText(20134, display), static_cast<unsigned short>(product->minDays))
                 : Printf(LoadLangText(20135, display), static_cast<unsigned short>(product->minDays),
                          static_cast<unsigned short>(product->maxDays));
    });
    shelf(LoadLangText(20137, display), TextAlign::kLeft,
          [=](const CGraphSensorPlot&) { return Printf("%5.1f - %5.1f", idealLow, idealHigh) + scaleUnit; });
    shelf(LoadLangText(20138, display), TextAlign::kRight, [=](const CGraphSensorPlot& p) {
      const SENSOR_UNIT_BLOCK* b = p.sensor->UnitBlock();
      // The limit is read from the unit block, so a missing block gives the same text as a count
      // of zero.
      if (p.sensor->aboveSpecCount == 0 || b == nullptr) return LoadLangText(20142, display);
      return DurationBeyond(20140, p.sensor->aboveSpecCount, p, b->SpecHigh, display);
    });
    shelf(LoadLangText(20139, display), TextAlign::kRight, [=](const CGraphSensorPlot& p) {
      const SENSOR_UNIT_BLOCK* b = p.sensor->UnitBlock();
      if (p.sensor->belowSpecCount == 0 || b == nullptr) return LoadLangText(20142, display);
      return DurationBeyond(20141, p.sensor->belowSpecCount, p, b->SpecLow, display);
    });
    // This row and the next compare with the product's ideal range instead of the sensor's
    // specification, so they need no unit block.
    shelf(LoadLangText(20136, display), TextAlign::kRight, [=](const CGraphSensorPlot& p) {
      if (p.sensor->aboveProductCount == 0) return LoadLangText(8242, display);
      return DurationBeyond(8236, p.sensor->aboveProductCount, p, idealHigh, display);
    });
    shelf(LoadLangText(20143, display), TextAlign::kRight, [=](const CGraphSensorPlot& p) {
      if (p.sensor->belowProductCount == 0) return LoadLangText(8242, display);
      return DurationBeyond(8235, p.sensor->belowProductCount, p, idealLow, display);
    });
    if (product->HasFreezingPoint()) {
      const double freezing = ConvertTemperatureUnits(product->freezing, scale, kUnitCelsius);
      // Adding 1 skips the space UnitSuffix puts in front of the unit. The test for an empty
      // suffix is needed because the pointer would otherwise step past the terminator.
      shelf(Printf(LoadLangText(20144, display), freezing, scaleUnit.empty() ? "" : scaleUnit.c_str() + 1),
            TextAlign::kRight, [=](const CGraphSensorPlot& p) {
              if (p.sensor->freezingCount == 0) return LoadLangText(8242, display);
              const CLogger* logger = p.Logger();
              const uint32_t interval = logger != nullptr ? logger->Interval() : 0;
              const uint32_t unit = GetIntervalUnit(interval);
              // The same reckoning as in DurationBeyond, but without a limit in the text, since
              // the row label already names the freezing point.
              const unsigned long amount =
                  unit == 0 ? 0 : static_cast<unsigned long>(interval / unit) * p.sensor->freezingCount;
              return Printf("%lu %s", amount, LoadIntervalUnitName(interval, display).c_str());
            });
    }
  }

  // Measures.
  const int m = PointsToPixels(4, context.dpi);
  // The extra pixel leaves room for the line between two rows; the 1 in K and L does the same
  // between columns.
  const int rowHeight = canvas.TextHeight() + 1;
  int labelWidth = 0;
  for (const PanelRow& row : table) labelWidth = std::max(labelWidth, canvas.TextWidth(row.label));
  const int K = labelWidth + 2 * m + 1;
  std::vector<const CGraphSensorPlot*> columns;
  // Only pointers are kept, so plots_ must not change while the panel is being drawn.
  for (const CGraphSensorPlot& p : plots_) {
    if (p.IsPlotted()) columns.push_back(&p);
  }
  int widest = 0;
  // Every plotted sensor is measured, not just those in view, so the column width stays the same
  // while scrolling.
  for (const CGraphSensorPlot* p : columns) {
    for (const PanelRow& row : table) {
      if (row.cell) widest = std::max(widest, canvas.TextWidth(row.cell(*p)));
    }
  }
  const int L = widest + 2 * m + 1;
  const int N = static_cast<int>(columns.size());
  int visible = N;
  int reserve = 0;
  if (position == 1 || position == 2) {
    // Above or below the graph the panel may use the whole width. With a width of 500, K of 100
    // and L of 120, (500 - 100) / 120 gives 3 columns; if there are 5 sensors, 20 pixels are
    // reserved for the scroll bar.
    visible = (area.Width() - K) / std::max(1, L);
    if (visible < N && N > 1 && visible > 0) reserve = 20;
  } else {
    // Beside the graph the panel gets half the width, and when not all columns fit it shows two at
    // most. With a width of 1200, K of 100 and L of 120, 4 columns would fit, but 5 sensors still
    // reduce that to 2.
    visible = static_cast<int>((area.Width() * 0.5 - K) / std::max(1, L));
    if (visible < N) visible = visible > 1 ? 2 : 1;
  }
  // At least one column is shown if there is any, even in an area too narrow for it. The lower
  // bound becomes 0 without sensors, since clamp needs it no greater than the upper one.
  visible = std::clamp(visible, std::min(1, N), N);
  // The scroll position is limited so that the last columns fill the view: with 5 sensors, 3
  // visible and a scroll position of 4, the first column is 2.
  int first = visible >= N ? 0 : std::min<int>(panelScroll_, N - visible);
  const int height = static_cast<int>(table.size()) * rowHeight;
  const int width = K + visible * L;
  GRect panel;
  int edges = 0;
  // The edges are those facing away from the area's border. Only the panel at the right needs a
  // left edge, as the others start at area.left.
  switch (position) {
    case 1:
      panel = {area.left, area.bottom - height - reserve, area.left + width, area.bottom};
      edges = kEdgeTop | kEdgeRight;
      break;
    case 2:
      panel = {area.left, area.top, area.left + width, area.top + height + reserve};
      edges = kEdgeRight | kEdgeBottom;
      break;
    case 3:
      panel = {area.left, area.top, area.left + width, area.top + height};
      edges = kEdgeRight | kEdgeBottom;
      break;
    default:
      panel = {area.right - width, area.top, area.right, area.top + height};
      edges = kEdgeLeft | kEdgeRight | kEdgeBottom;
      break;
  }
  canvas.FillRect(panel, s.panelBackground);
  const COLORREF saved = canvas.TextColour();
  canvas.SetTextColour(s.panelForeground);
  for (size_t r = 0; r < table.size(); ++r) {
    // The bottom of one cell is the top of the next, so neighbours share a line and one edge per
    // side is enough.
    const GRect cell{panel.left, panel.top + static_cast<int>(r) * rowHeight, panel.left + K,
                     panel.top + static_cast<int>(r + 1) * rowHeight};
    DrawCell(canvas, cell, table[r].label, table[r].labelAlign, edges, m);
  }
  for (int c = 0; c < visible; ++c) {
    const CGraphSensorPlot& p = *columns[static_cast<size_t>(first + c)];
    const int left = panel.left + K + c * L;
    canvas.SetTextColour(p.sensorColour);
    for (size_t r = 0; r < table.size(); ++r) {
      const PanelRow& row = table[r];
      GRect cell{left, panel.top + static_cast<int>(r) * rowHeight, left + L, panel.top + static_cast<int>(r + 1) * rowHeight};
      if (row.kind == CellKind::kLegend) {
        // The empty text draws only the cell's edges; the sample follows on top.
        DrawCell(canvas, cell, {}, TextAlign::kLeft, edges, m);
        const int y = (cell.top + cell.bottom) / 2;
        const bool markers = p.markerFrequency > 0;
        // A plot with neither lines nor markers still gets a line, so its sample is not empty.
        if ((p.flags & CGraphSensorPlot::kLines) != 0 || !markers) {
          canvas.SetPen(p.lineStyle, p.lineWidth, p.sensorColour);
          canvas.Line({cell.left + m, y}, {cell.right - m, y});
        }
        if (markers) {
          canvas.SetPen(kPenSolid, 1, p.sensorColour);
          canvas.SetBrush(p.sensorColour);
          DrawShapeMarker(canvas, {(cell.left + cell.right) / 2, y}, p.markerSize, p.markerStyle, context,
                          static_cast<unsigned>(canvas.TextHeight() / 2));
          canvas.SetNullBrush();
        }
        // The edges of the cells that follow are drawn with the current pen, so the sensor's
        // colour and line style must not stay selected.
        canvas.SetPen(kPenSolid, 1, s.panelForeground);
        continue;
      }
      if (row.kind == CellKind::kZone) {
        // One cell across every column, in the label colour.
        if (c != 0) continue;
        // The cell is drawn with the first visible column and stretched to the panel's right edge;
        // the other columns skip it.
        cell.right = panel.right;
        canvas.SetTextColour(s.panelForeground);
        DrawCell(canvas, cell, row.cell(p), TextAlign::kLeft, edges, m);
        // The remaining rows of this column are in the sensor's colour again.
        canvas.SetTextColour(p.sensorColour);
        continue;
      }
      DrawCell(canvas, cell, row.cell ? row.cell(p) : std::string(), row.align, edges, m);
    }
  }
  canvas.SetTextColour(saved);
  panelBarShown_ = visible < N && N >= 2 && visible >= 1;
  // The bar's value is the index of the first visible column, so its maximum is the number of
  // columns out of view.
  panelBarMaximum_ = N - visible;
  panelBarPosition_ = first;
  panelBarRect_ = {panel.left, panel.bottom - 15, panel.right, panel.bottom};
  // The panel takes the full width or height of its side from area, even where it is narrower
  // itself, and a line along the new border separates it from the graph.
  switch (position) {
    case 1:
      area.bottom = panel.top;
      canvas.Line({area.left, area.bottom}, {area.right, area.bottom});
      // Marks off the 20 reserved pixels, of which the bar takes the lower 15.
      if (panelBarShown_) canvas.Line({panel.left, panel.bottom - 20}, {panel.right, panel.bottom - 20});
      break;
    case 2:
      area.top = panel.bottom;
      canvas.Line({area.left, area.top}, {area.right, area.top});
      break;
    case 3:
      area.left = panel.right;
      canvas.Line({area.left, area.top}, {area.left, area.bottom});
      break;
    default:
      area.right = panel.left;
      canvas.Line({area.right, area.top}, {area.right, area.bottom});
      break;
  }
}

// Applies the state last stored by DrawInfoPanel, so it has to run after the panel was drawn.
void CGraphView::PositionPanelScrollBar() {
  if (!panelBarShown_) {
    panelBar_->hide();
    return;
  }
  // Without the blocker, setting the range and value would emit valueChanged as if the user had
  // scrolled.
  const QSignalBlocker block(panelBar_);
  // The range is set before the value, because Qt limits a value to the range in force at the
  // time.
  panelBar_->setRange(0, panelBarMaximum_);
  panelBar_->setPageStep(1);
  panelBar_->setValue(panelBarPosition_);
  panelBar_->setGeometry(panelBarRect_.left, panelBarRect_.top, panelBarRect_.Width(), panelBarRect_.Height());
  panelBar_->show();
}
