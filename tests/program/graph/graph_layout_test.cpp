// Where a graph's parts go at a device's size and dpi, laid out without a canvas or a
// view: text measured at a fixed pitch (every character half the font height wide), the
// settings' default font of 8 points (11 pixels at 96 dpi, 67 at 600; the title's 18
// points bold, 24 and 150 pixels). The expected rectangles are worked out by hand below.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "program/graph/graph_draw_context.h"
#include "program/graph/graph_layout.h"
#include "program/graph/graph_model.h"
#include "program/graph/graph_panel_model.h"
#include "tests/program/graph/graph_test_support.h"

// Rectangles in failure messages (found beside GRect, in the global namespace).
static std::ostream& operator<<(std::ostream& out, const GRect& r) {
  return out << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}

namespace {

// One logger's sensors reading 1.5, 2.5 and 3.5 a minute apart from 2024-02-01 08:00: the
// value labels measure as "8.8" (3 characters), the time labels as "8888-88-88" (10).
CLogger* Logger(const std::vector<std::string>& names) {
  graphtest::LoggerSpec spec;
  for (const std::string& name : names) {
    graphtest::SensorSpec sensor;
    sensor.name = name;
    sensor.values = {1.5, 2.5, 3.5};
    spec.sensors.push_back(sensor);
  }
  return graphtest::MakeLogger(spec);
}

class GraphLayout : public graphtest::GraphFixture {
 protected:
  // The layout of a graph of a document of `sensors`, with the panel at `position` (0 for
  // none) showing the names and the legend only.
  CGraphLayout Layout(const std::vector<std::string>& sensors, int dpi, const GRect& area, bool titleAndComment,
                      int position, int panelScroll = 0) {
    CBrenicDoc doc;
    graphtest::AddLogger(doc, Logger(sensors));
    CGraphModel model(std::make_unique<CGraphData>(GetDefaultGraphData2D()));
    CGraphData& s = model.Settings();
    s.flags = static_cast<uint16_t>(s.flags & ~(CGraphData::kTitle | CGraphData::kComment | CGraphData::kAutoTitle |
                                                CGraphData::kAutoComment));
    if (titleAndComment) {
      s.flags |= CGraphData::kTitle | CGraphData::kComment;
      s.title = "Cold room\nFebruary";
      s.comment = "note";
    }
    s.panelItems = 0x0001;
    s.SetPanelPosition(position);
    model.RebuildSeries(&doc);
    CGraphDrawContext context = CGraphDrawContext::Of(&doc, dpi);
    context.panelScroll = panelScroll;
    CFixedPitchMeasure measure;
    return CGraphLayout::Compute(measure, area, model, context, CGraphPanelModel::Build(model, context));
  }
};

TEST_F(GraphLayout, MarginsFollowTheDevicesDpi) {
  struct Case {
    int dpi;
    int labelWidth;  // "8.8", a tick of 6 points, a margin of 4 points either side and a pixel
    int rightMargin;  // half a time label: 10 characters and one either side
    int topMargin;  // one legend row (margin, text, 2) and two margins
    int bottomMargin;  // a tick and two rows of time labels and a pixel
    int yLabelSpacing;  // five thirds of a line
  };
  const Case cases[] = {
      {96, 15 + 8 + 2 * 5 + 1, (50 + 2 * 5) / 2, (5 + 11 + 2) + 2 * 5, 8 + 2 * 11 + 1, 11 * 5 / 3},
      {600, 99 + 50 + 2 * 33 + 1, (330 + 2 * 33) / 2, (33 + 67 + 2) + 2 * 33, 50 + 2 * 67 + 1, 67 * 5 / 3},
  };
  for (const Case& c : cases) {
    const CGraphLayout layout = Layout({"Air"}, c.dpi, {0, 0, 2000, 2000}, false, 0);
    ASSERT_TRUE(layout.hasContent);
    EXPECT_EQ(layout.font.pixelHeight, c.dpi == 96 ? 11 : 67);
    EXPECT_EQ(layout.labelColumns, 1);
    EXPECT_EQ(layout.labelWidths[0], c.labelWidth) << c.dpi;
    EXPECT_EQ(layout.rightMargin, c.rightMargin) << c.dpi;
    EXPECT_EQ(layout.topMargin, c.topMargin) << c.dpi;
    EXPECT_EQ(layout.bottomMargin, c.bottomMargin) << c.dpi;
    EXPECT_EQ(layout.yLabelSpacing, c.yLabelSpacing) << c.dpi;
    EXPECT_EQ(layout.YAxisX(0), layout.content.left + c.labelWidth) << c.dpi;
    EXPECT_EQ(layout.XAxisY(), layout.content.bottom - c.bottomMargin) << c.dpi;
  }
}

TEST_F(GraphLayout, BandsPanelAndPlotAtSizesAndDpis) {
  struct Case {
    const char* name;
    int dpi;
    GRect area;
    bool titleAndComment;
    int position;
    GRect title;
    GRect panel;
    GRect comment;
    GRect content;
    GRect plot;
  };
  // Margins at 96 dpi: left 34, top 28, right 30, bottom 31; at 600 dpi 216, 168, 198, 185.
  // The panel's label column fits "Sensor Name" (11 characters) and its sensor column
  // "Air", each with a margin of 4 points either side and a pixel; a row is a line and a
  // pixel.
  const Case cases[] = {
      {"96 dpi, the plot alone", 96, {0, 0, 640, 480}, false, 0, {}, {}, {}, {1, 1, 639, 479}, {35, 29, 609, 448}},
      {"a 600 dpi page", 600, {0, 0, 5000, 3600}, false, 0, {}, {}, {}, {1, 1, 4999, 3599},
       {217, 169, 4801, 3414}},
      {"96 dpi, two title lines and a comment line", 96, {0, 0, 640, 480}, true, 0, {1, 1, 639, 49}, {},
       {1, 468, 639, 479}, {1, 49, 639, 468}, {35, 77, 609, 437}},
      {"600 dpi, two title lines and a comment line", 600, {0, 0, 5000, 3600}, true, 0, {1, 1, 4999, 301}, {},
       {1, 3532, 4999, 3599}, {1, 301, 4999, 3532}, {217, 469, 4801, 3347}},
      // 55 + 10 + 1 by 15 + 10 + 1, two rows of 12.
      {"96 dpi, the panel at the bottom", 96, {0, 0, 640, 480}, false, 1, {}, {1, 455, 93, 479}, {},
       {1, 1, 639, 455}, {35, 29, 609, 424}},
      // Below the title, above the comment.
      {"96 dpi, the panel at the top", 96, {0, 0, 640, 480}, true, 2, {1, 1, 639, 49}, {1, 49, 93, 73},
       {1, 468, 639, 479}, {1, 73, 639, 468}, {35, 101, 609, 437}},
      // 363 + 66 + 1 by 99 + 66 + 1, two rows of 68.
      {"600 dpi, the panel on the right", 600, {0, 0, 5000, 3600}, false, 4, {}, {4403, 1, 4999, 137}, {},
       {1, 1, 4403, 3599}, {217, 169, 4205, 3414}},
      {"600 dpi, the panel on the left", 600, {0, 0, 5000, 3600}, false, 3, {}, {1, 1, 597, 137}, {},
       {597, 1, 4999, 3599}, {813, 169, 4801, 3414}},
      {"too small for a plot", 96, {0, 0, 60, 50}, false, 0, {}, {}, {}, {1, 1, 59, 49}, {}},
  };
  for (const Case& c : cases) {
    const CGraphLayout layout = Layout({"Air"}, c.dpi, c.area, c.titleAndComment, c.position);
    EXPECT_EQ(layout.frame, c.area) << c.name;
    EXPECT_EQ(layout.title, c.title) << c.name;
    EXPECT_EQ(layout.titleLines.size(), c.titleAndComment ? 2u : 0u) << c.name;
    EXPECT_EQ(layout.panel.shown, c.position != 0) << c.name;
    EXPECT_EQ(layout.panel.rect, c.panel) << c.name;
    EXPECT_EQ(layout.comment, c.comment) << c.name;
    EXPECT_EQ(layout.content, c.content) << c.name;
    EXPECT_EQ(layout.plot, c.plot) << c.name;
  }
}

TEST_F(GraphLayout, APanelTooNarrowForItsColumnsScrollsThem) {
  // Six columns of 10 + 10 + 1 beside a label column of 66 in 148 pixels: three fit; the
  // panel grows by the scroll bar's 20 pixels, whose thumb stands at the scroll position.
  const std::vector<std::string> names = {"S1", "S2", "S3", "S4", "S5", "S6"};
  struct Case {
    int scroll;
    int first;
  };
  for (const Case c : {Case{0, 0}, Case{2, 2}, Case{5, 3}}) {
    const CGraphLayout layout = Layout(names, 96, {0, 0, 150, 300}, false, 1, c.scroll);
    const CGraphPanelLayout& panel = layout.panel;
    EXPECT_EQ(panel.rect, (GRect{1, 299 - 24 - 20, 1 + 66 + 3 * 21, 299})) << c.scroll;
    EXPECT_EQ(panel.visibleColumns, 3);
    EXPECT_EQ(panel.firstColumn, c.first) << c.scroll;
    EXPECT_TRUE(panel.barShown);
    EXPECT_EQ(panel.barMaximum, 3);
    EXPECT_EQ(panel.barPosition, c.first);
    EXPECT_EQ(panel.barRect, (GRect{1, 299 - 15, 130, 299}));
    EXPECT_EQ(layout.content.bottom, panel.rect.top);
  }
  // Wide enough: every column, no bar.
  const CGraphLayout wide = Layout(names, 96, {0, 0, 640, 300}, false, 1, 2);
  EXPECT_EQ(wide.panel.visibleColumns, 6);
  EXPECT_EQ(wide.panel.firstColumn, 0);
  EXPECT_FALSE(wide.panel.barShown);
  EXPECT_EQ(wide.panel.rect, (GRect{1, 299 - 24, 1 + 66 + 6 * 21, 299}));
}

TEST_F(GraphLayout, ADocumentWithoutLoggersHasOnlyItsBorder) {
  CBrenicDoc doc;
  CGraphModel model;
  model.RebuildSeries(&doc);
  const CGraphDrawContext context = CGraphDrawContext::Of(&doc, 96);
  CFixedPitchMeasure measure;
  const CGraphLayout layout =
      CGraphLayout::Compute(measure, {0, 0, 300, 200}, model, context, CGraphPanelModel::Build(model, context));
  EXPECT_FALSE(layout.hasContent);
  EXPECT_EQ(layout.frame, (GRect{0, 0, 300, 200}));
  EXPECT_TRUE(layout.content.IsEmpty());
  EXPECT_TRUE(layout.plot.IsEmpty());
}

}  // namespace
