// The information panel's rows and cell texts, worked out from a graph model of a document
// without a canvas or a view: which rows the settings, the loggers' kinds and the
// calculated values give, the columns of the plotted sensors only, and the statistics of
// the valid readings inside the window.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "program/graph/graph_draw_context.h"
#include "program/graph/graph_model.h"
#include "program/graph/graph_panel_model.h"
#include "tests/program/graph/graph_test_support.h"

namespace {

using graphtest::LoggerSpec;
using graphtest::SensorSpec;

constexpr uint16_t kAbsent = 0xC000;

// A row as the panel shows it: its label and one text per column.
struct RowTexts {
  std::string label;
  std::vector<std::string> cells;
  bool operator==(const RowTexts&) const = default;
};

std::ostream& operator<<(std::ostream& out, const RowTexts& row) {
  out << row.label << ":";
  for (const std::string& cell : row.cells) out << " [" << cell << "]";
  return out;
}

struct PanelCase {
  const char* name;
  uint32_t panelItems;
  uint16_t calculated;
  bool probeHidden;
  double windowEnd;  // the window's right edge (its left is the start)
  std::vector<RowTexts> rows;  // none: no panel
};

class GraphPanelModel : public graphtest::GraphFixture {
 protected:
  void SetUp() override {
    graphtest::GraphFixture::SetUp();
    // A cold room (type 13) with an absent reading and a probe; a dock (type 10, which
    // adds the trip number row) with an absent humidity reading. Four readings a minute
    // apart each, from 2024-02-01 08:00.
    LoggerSpec room;
    SensorSpec air;
    air.values = {2.5, 0, 4.5, 3.0};
    air.status = {0, kAbsent, 0, 0};
    SensorSpec probe;
    probe.name = "Probe";
    probe.values = {5, 6, 7, 8};
    room.sensors = {air, probe};
    LoggerSpec dock;
    dock.productType = 10;
    dock.description = "Dock";
    dock.serial = "S200";
    SensorSpec humidity = graphtest::HumiditySensor();
    humidity.specLow = 30;
    humidity.specHigh = 85;
    humidity.values = {40, 0, 60, 50};
    humidity.status = {0, kAbsent, 0, 0};
    dock.sensors = {humidity};
    graphtest::AddLogger(doc_, graphtest::MakeLogger(room));
    graphtest::AddLogger(doc_, graphtest::MakeLogger(dock));
  }

  CBrenicDoc doc_;
};

TEST_F(GraphPanelModel, RowsAndTextsFollowTheSettingsTheLoggersAndTheWindow) {
  const std::vector<RowTexts> common = {
      {"Sensor Name", {"Air", "Probe", "Humidity"}},
      {"Legend", {"", "", ""}},
      {"Description", {"Cold room", "Cold room", "Dock"}},
      {"Serial Number", {"S100", "S100", "S200"}},
      {"Product Code", {"", "", ""}},
      {"Start", {"2024-02-01  08:00:00", "2024-02-01  08:00:00", "2024-02-01  08:00:00"}},
      {"Finish", {"2024-02-01  08:03:00", "2024-02-01  08:03:00", "2024-02-01  08:03:00"}},
      {"Trip No.", {"0", "0", "0"}},
      {"Sensor Range", {"-20 to 80 °C", "-20 to 80 °C", "0 to 100 %RH"}},
      {"Specification", {"2 to 8 °C", "2 to 8 °C", "30 to 85 %RH"}},
  };
  auto with = [&](std::vector<RowTexts> rows, std::vector<RowTexts> more) {
    rows.insert(rows.end(), more.begin(), more.end());
    return rows;
  };
  auto without = [](std::vector<RowTexts> rows, size_t column) {
    for (RowTexts& row : rows) row.cells.erase(row.cells.begin() + static_cast<long>(column));
    return rows;
  };
  const std::vector<PanelCase> cases = {
      {"every item, the statistics of the valid readings", 0xFFFF, 0x07, false, 1.0,
       with(common, {{"Average", {"3.3 °C", "6.5 °C", "50.0 %RH"}},
                     {"Highest", {"4.5 °C", "8.0 °C", "60.0 %RH"}},
                     {"Lowest", {"2.5 °C", "5.0 °C", "40.0 %RH"}}})},
      {"a hidden plot has no column", 0xFFFF, 0x07, true, 1.0,
       without(with(common, {{"Average", {"3.3 °C", "", "50.0 %RH"}},
                             {"Highest", {"4.5 °C", "", "60.0 %RH"}},
                             {"Lowest", {"2.5 °C", "", "40.0 %RH"}}}),
               1)},
      // The first two readings: the second is absent.
      {"statistics of the readings in the window", 0x0001, 0x03, false, 1.0 / 3,
       {{"Sensor Name", {"Air", "Probe", "Humidity"}},
        {"Legend", {"", "", ""}},
        {"Average", {"2.5 °C", "5.5 °C", "40.0 %RH"}},
        {"Highest", {"2.5 °C", "6.0 °C", "40.0 %RH"}}}},
      {"items the graph never has stay out", 0x0010 | 0x0020 | 0x1000, 0x40, false, 1.0,
       {{"Sensor Name", {"Air", "Probe", "Humidity"}}, {"MKT", {"3.4 °C", "6.6 °C", ""}}}},
      {"nothing chosen: no panel", 0, 0, false, 1.0, {}},
  };
  for (const PanelCase& c : cases) {
    doc_.SetDisplayFlags(0x7FFF, 0, false);
    doc_.SetDisplayFlags(c.calculated, 1, false);
    CGraphModel model(std::make_unique<CGraphData>(GetDefaultGraphData2D()));
    CGraphData& settings = model.Settings();
    settings.panelItems = c.panelItems;
    settings.SetPanelPosition(1);
    model.RebuildSeries(&doc_);
    if (c.probeHidden) {
      model.Plots()[1].flags &= static_cast<uint16_t>(~CGraphSensorPlot::kPlotted);
      model.RefreshPlots();
    }
    CGraphDrawContext context = CGraphDrawContext::Of(&doc_, 96);
    context.zoom.Set(0, 0, c.windowEnd, 1);
    model.ComputeVisible(&doc_, context.zoom);
    const CGraphPanelModel panel = CGraphPanelModel::Build(model, context);
    std::vector<RowTexts> rows;
    for (const CGraphPanelModel::Row& row : panel.Rows()) rows.push_back({row.label, row.cells});
    EXPECT_EQ(rows, c.rows) << c.name;
    EXPECT_EQ(panel.Empty(), c.rows.empty()) << c.name;
    if (!panel.Empty()) {
      EXPECT_EQ(panel.Columns().size(), c.rows.front().cells.size()) << c.name;
      EXPECT_EQ(panel.Columns().front(), &model.Plots()[0]) << c.name;
    }
  }
}

// The rows of the time above and below the specification tell the time out of
// specification as the out-of-specification report does: each reading beyond a limit
// stands for one interval, the first and the last of the window for half of one, an absent
// one for nothing; not a count of intervals whose mean lies beyond.
TEST_F(GraphPanelModel, AlarmRowsTellTheTimeOutOfSpecification) {
  settings_->m_nShelfLifeSelection = 0;
  settings_->m_shelfLifeMaxDays[0] = "300";
  const struct {
    const char* name;
    std::vector<double> values;  // specification 2 to 10
    std::vector<uint16_t> status;
    uint32_t interval;
    const char* above;
    const char* below;
  } cases[] = {
      {"one reading above, a minute apart", {5, 20, 5}, {}, 60, "1 Minute greater than 10.0°C", "No Alarm"},
      {"the first reading above stands for half", {20, 20, 5}, {}, 60, "90 Seconds greater than 10.0°C", "No Alarm"},
      {"an absent reading stands for nothing", {20, 0, 20}, {0, kAbsent, 0}, 600, "10 Minutes greater than 10.0°C",
       "No Alarm"},
      {"below the lower limit", {1, 0, 3}, {}, 3600, "No Alarm", "90 Minutes less than 2.0°C"},
      {"on the limits", {2, 10, 6}, {}, 60, "No Alarm", "No Alarm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoggerSpec spec;
    spec.interval = c.interval;
    SensorSpec sensor;
    sensor.specHigh = 10;
    sensor.values = c.values;
    sensor.status = c.status;
    spec.sensors = {sensor};
    CLogger* logger = graphtest::MakeLogger(spec);
    logger->SetAnalysisRange(0, static_cast<int32_t>(c.values.size()));
    CBrenicDoc doc;
    graphtest::AddLogger(doc, logger);
    doc.SetDisplayFlags(0x100, 0x100, false);
    doc.Notify(nullptr, hint::kShelfLife, nullptr);  // as choosing the product does
    CGraphModel model(std::make_unique<CGraphData>(GetDefaultGraphData2D()));
    model.Settings().SetPanelPosition(1);
    model.RebuildSeries(&doc);
    const CGraphPanelModel panel = CGraphPanelModel::Build(model, CGraphDrawContext::Of(&doc, 96));
    std::map<std::string, std::string> cells;
    for (const CGraphPanelModel::Row& row : panel.Rows()) cells[row.label] = row.cells.empty() ? "" : row.cells[0];
    ASSERT_EQ(cells.count("Above Alarm Upper Spec."), 1u);
    ASSERT_EQ(cells.count("Below Alarm Lower Spec."), 1u);
    EXPECT_EQ(cells["Above Alarm Upper Spec."], c.above);
    EXPECT_EQ(cells["Below Alarm Lower Spec."], c.below);
  }
}

TEST_F(GraphPanelModel, CellKindsAndAlignmentsOfTheRows) {
  CGraphModel model(std::make_unique<CGraphData>(GetDefaultGraphData2D()));
  model.Settings().panelItems = 0x0001 | 0x0002 | 0x0400;
  model.Settings().SetPanelPosition(4);
  model.RebuildSeries(&doc_);
  const CGraphPanelModel panel = CGraphPanelModel::Build(model, CGraphDrawContext::Of(&doc_, 96));
  using Kind = CGraphPanelModel::CellKind;
  const std::vector<std::pair<Kind, TextAlign>> expected = {
      {Kind::kHeader, TextAlign::kCentre},  // names centred over their columns
      {Kind::kLegend, TextAlign::kLeft},
      {Kind::kText, TextAlign::kLeft},      // descriptions from the left
      {Kind::kText, TextAlign::kRight},     // times from the right
  };
  ASSERT_EQ(panel.Rows().size(), expected.size());
  EXPECT_EQ(panel.Position(), 4);
  for (size_t r = 0; r < expected.size(); ++r) {
    EXPECT_EQ(panel.Rows()[r].kind, expected[r].first) << r;
    EXPECT_EQ(panel.Rows()[r].align, expected[r].second) << r;
  }
}

}  // namespace
