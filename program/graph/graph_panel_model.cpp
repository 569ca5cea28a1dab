/*
 * Builds the graph's information panel as text, ready for a layout to measure and draw. Build
 * first collects the wanted rows, each with a function that makes a cell from a plot entry, and
 * then runs every row over the plotted entries. Rows come from three sources: the panel items of
 * the settings, the calculated values asked for by the drawing context, and the shelf-life product
 * chosen in the application settings. Cells without data stay blank, so that each row has one cell
 * per column.
 */
#include "program/graph/graph_panel_model.h"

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
#include "program/graph/graph_draw_context.h"
#include "program/graph/graph_model.h"
#include "program/binding/resource_module.h"

namespace {

// Labels of the panel, in the order they are kept.
constexpr uint32_t kLabelIds[24] = {8207, 8205, 8206, 8226, 8227, 8228, 8241, 8216, 8222, 8229, 8230, 8238,
                                    8231, 8232, 8210, 8233, 8221, 8215, 0,    8220, 8217, 8246, 8252, 8253};

// Indexes of the labels.
enum Label {
  // The values index kLabelIds, so both must keep the same order. kUnused holds the place of the
  // entry whose id is 0.
  kAverage = 0, kHighest, kLowest, kCustom, kPhiAerobic, kPhiAnaerobic, kMkt, kDescription, kFinish, kLegend,
  kProductCode, kSenderZone, kSensorName, kSensorRange, kSerialNumber, kSpecification, kStart, kInstrumentId,
  kUnused, kCurrentZone, kTripNumber
};

using CellKind = CGraphPanelModel::CellKind;

// A row while the table is made: its cells come from each column's entry.
struct PanelRow {
  std::string label;
  TextAlign labelAlign = TextAlign::kLeft;
  CellKind kind = CellKind::kText;
  TextAlign align = TextAlign::kRight;
  std::function<std::string(const CGraphSensorPlot&)> cell;
};

// The text starts with a space so that it can follow a number directly. An unknown code gives an
// empty string, without the space.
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
  if (plot.sensor == nullptr) return 0;
  if (plot.sensor->IsTemperature()) {
    // A temperature sensor without a channel falls through to the unit of its own block.
    const READINGS_REQUEST_KIND2* channel = plot.Channel();
    if (channel != nullptr) return channel->unit;
  }
  const SENSOR_UNIT_BLOCK* block = plot.sensor->UnitBlock();
  return block != nullptr ? block->UnitCode : 0;
}

std::string Printf(const std::string& pattern, auto... args) {
  // An empty pattern gives an empty text. The others may come from the language resources, so the
  // arguments of each call must agree with the loaded text in type and order. Results longer than
  // 511 characters are cut.
  if (pattern.empty()) return {};
  char out[512];
  std::snprintf(out, sizeof out, pattern.c_str(), args...);
  return out;
}

// "n units greater than / less than limit" and the sensor's unit.
std::string Beyond(uint32_t id, unsigned long amount, const std::string& unitName, const CGraphSensorPlot& p,
                   double limit, bool display) {
  // The arguments go in as amount, unit name, decimals and limit, and the texts used with this
  // function have to take them in that order.
  return Printf(LoadLangText(id, display), amount, unitName.c_str(), p.decimals, limit) +
         (p.sensor != nullptr ? p.sensor->GetUnitText(display) : std::string());
}

// The time of `count` intervals of the logger, in the interval's unit.
std::string IntervalsBeyond(uint32_t id, uint32_t count, const CGraphSensorPlot& p, double limit, bool display) {
  const CLogger* logger = p.Logger();
  const uint32_t interval = logger != nullptr ? logger->Interval() : 0;
  const uint32_t unit = GetIntervalUnit(interval);
  // Converts a count of intervals into time. With an interval of 600 seconds and a unit of 60,
  // three intervals give 600 / 60 * 3 = 30. Without a logger the interval is 0, and a unit of 0
  // gives an amount of 0 rather than a division by zero.
  const unsigned long amount = unit == 0 ? 0 : static_cast<unsigned long>(interval / unit) * count;
  return Beyond(id, amount, LoadIntervalUnitName(interval, display), p, limit, display);
}

// A time out of specification in its largest whole unit, as the out-of-specification
// report gives its total.
std::string TimeBeyond(uint32_t id, uint32_t seconds, const CGraphSensorPlot& p, double limit, bool display) {
  // The division drops the remainder: 9000 seconds in a unit of 3600 give 2. Callers deal with
  // zero seconds themselves before they come here.
  return Beyond(id, seconds / GetIntervalUnit(seconds), LoadIntervalUnitName(seconds, display), p, limit, display);
}

}  // namespace

CGraphPanelLabels::CGraphPanelLabels() {
  for (size_t i = 0; i < std::size(kLabelIds); ++i) {
    // The slot with id 0 stays empty but is kept, so that the labels after it keep their indexes.
    if (kLabelIds[i] != 0) texts_[i].LoadString(kLabelIds[i]);
  }
}

CGraphPanelModel CGraphPanelModel::Build(const CGraphModel& model, const CGraphDrawContext& context) {
  CGraphPanelModel panel;
  CBrenicDoc* doc = context.document;
  const CGraphData& s = model.DrawnSettings(context);
  const int position = s.PanelPosition();
  if (doc == nullptr || position == 0 || !context.panel) return panel;
  // Calculated or custom values are enough to keep the panel, even when no panel item is chosen.
  if ((s.panelItems & model.PanelRows()) == 0 && context.calculated == 0 && context.custom == 0) return panel;
  const bool display = !context.Printing();
  const int32_t bias = doc->GetTimeZoneBias();
  uint32_t rows = model.PanelRows() & s.panelItems;
  // The zone row is dropped, whatever the settings say, unless the data set is marked as having a
  // logger whose times are not local.
  if ((doc->DataSet().state & CGraphDataSet::kSomeNotLocal) == 0) rows &= ~0x800u;
  auto label = [&](int index) { return model.PanelLabels().Get(index, display); };
  auto number = [](double value, int decimals) { return FormatSettingsNumber(value, decimals, false); };

  std::vector<PanelRow> table;
  // The header row depends on no bit, so a panel that gets this far has at least one row. The
  // order of the push_back calls is the order of the rows on the graph.
  table.push_back({label(kSensorName), TextAlign::kLeft, CellKind::kHeader, TextAlign::kCentre,
                   [display](const CGraphSensorPlot& p) { return p.Name(display); }});
  // The legend row has no cell function; its cells become empty strings when the table is run.
  if ((rows & 0x001) != 0) table.push_back({label(kLegend), TextAlign::kLeft, CellKind::kLegend, TextAlign::kLeft, {}});
  // The text function is captured by value, because the parameter is gone by the time the cells
  // are made. A column without a logger gets a blank cell.
  auto loggerRow = [&](uint32_t bit, int index, std::function<std::string(const CLogger&)> text) {
    if ((rows & bit) == 0) return;
    table.push_back({label(index), TextAlign::kLeft, CellKind::kText, TextAlign::kLeft,
                     [text](const CGraphSensorPlot& p) { return p.Logger() != nullptr ? text(*p.Logger()) : ""; }});
  };
  loggerRow(0x002, kDescription, [](const CLogger& l) { return LibraryText(l.Info().description, sizeof l.Info().description); });
  loggerRow(0x010, kInstrumentId, [](const CLogger& l) { return l.GetIdentityText(); });
  loggerRow(0x008, kSerialNumber, [](const CLogger& l) { return l.GetSerialNumberText(); });
  loggerRow(0x004, kProductCode, [](const CLogger& l) { return LibraryText(l.Info().modelCode, sizeof l.Info().modelCode); });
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
                       // The last reading lies one interval fewer than the count after the first:
                       // five readings 600 seconds apart end 2400 seconds after the start. With no
                       // readings the finish equals the start.
                       if (l->ReadingCount() > 0) t.AddSeconds(static_cast<int>((l->ReadingCount() - 1) * l->Interval()));
                       return FormatDateTime(t, true);
                     }});
  }
  if ((rows & 0x800) != 0) {
    const std::string sender = label(kSenderZone);
    // Fetched once here and copied into the cell function, rather than asked for again in each
    // column.
    const std::string zone = doc->RefreshTimeZone(display);
    // When all loggers keep local times, one text runs across the columns. Otherwise each column
    // says whether its times are the sender's or in the document's zone.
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
  // These rows follow the context's calculated bits, not the panel items of the settings. The
  // functions passed in may capture Build's locals by reference, as the cells are made before
  // Build returns.
  auto statRow = [&](uint16_t bit, int index, std::function<std::string(const CGraphSensorPlot&)> text) {
    if ((context.calculated & bit) != 0)
      table.push_back({label(index), TextAlign::kLeft, CellKind::kText, TextAlign::kRight, std::move(text)});
  };
  auto withUnit = [display](const CGraphSensorPlot& p, double v) {
    return FormatSettingsNumber(v, p.decimals, false) + UnitSuffix(ValueUnit(p), display);
  };
  // A negative firstComputed means the entry has no statistics for the readings in view, so
  // average, highest and lowest stay blank.
  auto computed = [](const CGraphSensorPlot& p) { return p.firstComputed >= 0; };
  statRow(0x0001, kAverage, [&](const CGraphSensorPlot& p) { return computed(p) ? withUnit(p, p.visibleAverage) : ""; });
  statRow(0x0002, kHighest, [&](const CGraphSensorPlot& p) { return computed(p) ? withUnit(p, p.visibleHigh) : ""; });
  statRow(0x0004, kLowest, [&](const CGraphSensorPlot& p) { return computed(p) ? withUnit(p, p.visibleLow) : ""; });
  // Bit 0x0020 adds two rows, this one and the next, and both wait for the same kPhiComputed flag.
  statRow(0x0020, kPhiAerobic, [&](const CGraphSensorPlot& p) {
    return (p.flags & CGraphSensorPlot::kPhiComputed) != 0 ? number(p.phiAerobic, p.decimals) : "";
  });
  statRow(0x0020, kPhiAnaerobic, [&](const CGraphSensorPlot& p) {
    return (p.flags & CGraphSensorPlot::kPhiComputed) != 0 ? number(p.phiAnaerobic, p.decimals) : "";
  });
  statRow(0x0040, kMkt, [&](const CGraphSensorPlot& p) {
    // The flag alone is not enough: a result that is infinite or not a number also leaves the cell
    // blank.
    if ((p.flags & CGraphSensorPlot::kMktComputed) == 0 || !std::isfinite(p.mkt)) return std::string();
    // The unit comes from the entry's unitWord here, not from ValueUnit as in the rows above.
    return FormatSettingsNumber(p.mkt, p.decimals, false) + UnitSuffix(p.unitWord, display);
  });
  if (context.custom != 0) {
    table.push_back({label(kCustom), TextAlign::kLeft, CellKind::kText, TextAlign::kRight, [&](const CGraphSensorPlot& p) {
                       return (p.flags & CGraphSensorPlot::kUserComputed) != 0 ? number(p.userTotal, p.decimals) : "";
                     }});
  }

  // The shelf-life block: the chosen product, for temperature sensors.
  const CAppSettings* settings = GetAppSettings();
  // Without application settings the index is -1. The block below reads settings after testing
  // just product, so it relies on no product being found for -1.
  const int productIndex = settings != nullptr ? settings->m_nShelfLifeSelection : -1;
  const CShelfLifeProduct* product = GetShelfLifeProduct(productIndex);
  if ((context.calculated & 0x0100) != 0 && product != nullptr) {
    const uint16_t scale = settings->m_wTempScale;
    const std::string scaleUnit = UnitSuffix(scale, display);
    const std::string maxDays = settings->m_shelfLifeMaxDays[static_cast<size_t>(productIndex)];
    // The product's temperatures are held in Celsius and converted to the scale of the settings,
    // to match scaleUnit.
    const double idealLow = ConvertTemperatureUnits(product->idealLow, scale, kUnitCelsius);
    const double idealHigh = ConvertTemperatureUnits(product->idealHigh, scale, kUnitCelsius);
    // A product name in the settings takes precedence over the product's own.
    const std::string name = settings->m_szShelfLifeProduct[0] != '\0' ? settings->m_szShelfLifeProduct : product->name;
    // Gives a blank cell for a missing sensor or one that does not measure temperature, so the
    // cell functions below may use p.sensor without a test. They capture by value because the
    // limits, names and units are locals of this block, which ends before the cells are made.
    auto shelf = [&](std::string text, TextAlign labelAlign, std::function<std::string(const CGraphSensorPlot&)> cell) {
      table.push_back({std::move(text), labelAlign, CellKind::kText, TextAlign::kRight,
                       [cell](const CGraphSensorPlot& p) {
                         return p.sensor != nullptr && p.sensor->IsTemperature() ? cell(p) : std::string();
                       }});
    };
    shelf(Printf(label(21), name.c_str()), TextAlign::kLeft, [=](const CGraphSensorPlot& p) {
      // The days are formatted beforehand with the entry's decimals, since the loaded text takes
      // both numbers as strings.
      const std::string days = FormatSettingsNumber(p.sensor->remainingShelfLife, p.decimals, false);
      return Printf(LoadLangText(20133, display), days.c_str(), maxDays.c_str());
    });
    shelf(LoadLangText(8247, display), TextAlign::kLeft, [=](const CGraphSensorPlot&) {
      // Equal bounds use a text with one number, others a text with two: 10 and 10 show a single
      // 10, while 7 and 14 show both.
      return product->minDays == product->maxDays
                 ? Printf(LoadLangText(20134, display), static_cast<unsigned short>(product->minDays))
                 : Printf(LoadLangText(20135, display), static_cast<unsigned short>(product->minDays),
                          static_cast<unsigned short>(product->maxDays));
    });
    shelf(LoadLangText(20137, display), TextAlign::kLeft,
          [=](const CGraphSensorPlot&) { return Printf("%5.1f - %5.1f", idealLow, idealHigh) + scaleUnit; });
    // The time above and below the specification, as the out-of-specification report tells it.
    shelf(LoadLangText(20138, display), TextAlign::kRight, [=](const CGraphSensorPlot& p) {
      const SENSOR_UNIT_BLOCK* b = p.sensor->UnitBlock();
      // Without time above the limit, or without a unit block to read the limit from, the cell
      // shows a fixed text. This test also keeps zero seconds away from TimeBeyond.
      if (p.sensor->aboveSpecSeconds == 0 || b == nullptr) return LoadLangText(20142, display);
      return TimeBeyond(20140, p.sensor->aboveSpecSeconds, p, b->SpecHigh, display);
    });
    shelf(LoadLangText(20139, display), TextAlign::kRight, [=](const CGraphSensorPlot& p) {
      const SENSOR_UNIT_BLOCK* b = p.sensor->UnitBlock();
      if (p.sensor->belowSpecSeconds == 0 || b == nullptr) return LoadLangText(20142, display);
      return TimeBeyond(20141, p.sensor->belowSpecSeconds, p, b->SpecLow, display);
    });
    // This row and the next compare with the product's ideal range instead of the sensor's
    // specification. Their counters are in logger intervals, not seconds, hence IntervalsBeyond.
    shelf(LoadLangText(20136, display), TextAlign::kRight, [=](const CGraphSensorPlot& p) {
      if (p.sensor->aboveProductIntervals == 0) return LoadLangText(8242, display);
      return IntervalsBeyond(8236, p.sensor->aboveProductIntervals, p, idealHigh, display);
    });
    shelf(LoadLangText(20143, display), TextAlign::kRight, [=](const CGraphSensorPlot& p) {
      if (p.sensor->belowProductIntervals == 0) return LoadLangText(8242, display);
      return IntervalsBeyond(8235, p.sensor->belowProductIntervals, p, idealLow, display);
    });
    if (product->HasFreezingPoint()) {
      const double freezing = ConvertTemperatureUnits(product->freezing, scale, kUnitCelsius);
      // The + 1 skips the space that UnitSuffix puts in front. An empty unit is handled apart, as
      // + 1 would then point past the end of the string.
      shelf(Printf(LoadLangText(20144, display), freezing, scaleUnit.empty() ? "" : scaleUnit.c_str() + 1),
            TextAlign::kRight, [=](const CGraphSensorPlot& p) {
              if (p.sensor->freezingCount == 0) return LoadLangText(8242, display);
              const CLogger* logger = p.Logger();
              const uint32_t interval = logger != nullptr ? logger->Interval() : 0;
              const uint32_t unit = GetIntervalUnit(interval);
              // The same conversion as in IntervalsBeyond, but the cell names no limit because the
              // row's label already gives the freezing point.
              const unsigned long amount =
                  unit == 0 ? 0 : static_cast<unsigned long>(interval / unit) * p.sensor->freezingCount;
              return Printf("%lu %s", amount, LoadIntervalUnitName(interval, display).c_str());
            });
    }
  }

  panel.position_ = position;
  // The columns point into the model's entries, so the panel must not be used after the model has
  // rebuilt its series.
  for (const CGraphSensorPlot& p : model.Plots()) {
    if (p.IsPlotted()) panel.columns_.push_back(&p);
  }
  panel.rows_.reserve(table.size());
  for (const PanelRow& row : table) {
    Row out{row.label, row.labelAlign, row.kind, row.align, {}};
    out.cells.reserve(panel.columns_.size());
    // Cells are added in the order of columns_, so cell i of any row belongs to column i.
    for (const CGraphSensorPlot* p : panel.columns_) out.cells.push_back(row.cell ? row.cell(*p) : std::string());
    panel.rows_.push_back(std::move(out));
  }
  return panel;
}
