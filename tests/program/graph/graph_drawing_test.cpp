// The graph views' drawing on a recording canvas and on images: segments, breaks,
// clipping, markers, steps, bands, axes and the panel; drawing column by column against
// drawing every reading; and the faults of odd trips (no interval, readings that are not
// numbers).
#include <QApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>

#include "program/graph/graph_view.h"
#include "tests/program/document/logger_edit.h"
#include "tests/program/graph/graph_test_support.h"

namespace {

using graphtest::LoggerSpec;
using graphtest::SensorSpec;
using Call = CRecordingCanvas::Call;
using Op = CRecordingCanvas::Op;

class GraphDrawing : public graphtest::GraphFixture {
 protected:
  template <class View = CGraph2DLineView>
  View* Open(const std::vector<LoggerSpec>& loggers) {
    for (const LoggerSpec& spec : loggers) graphtest::AddLogger(doc_, graphtest::MakeLogger(spec));
    auto* view = new View();
    view_.reset(view);
    doc_.AddView(view);
    view->OnInitialUpdate();
    return view;
  }
  void TearDown() override {
    if (view_) doc_.RemoveView(view_.get());
    view_.reset();
  }
  // Draws the view at `dpi` into a 640 x 480 area; the plot area comes back in `plot`.
  std::vector<Call> Record(CGraphView& view, GRect& plot, int dpi = 96, GRect area = {0, 0, 640, 480}) {
    CRecordingCanvas canvas(dpi);
    plot = RenderGraph(canvas, area, view.Model(), view.DrawContext(dpi));
    return canvas.calls;
  }
  // The series' lines: polylines in the sensor's colour and width.
  static std::vector<Call> SeriesLines(const std::vector<Call>& calls, COLORREF colour, int width = 2) {
    std::vector<Call> out;
    for (const Call& c : calls)
      if (c.op == Op::kPolyline && c.colour == colour && c.penWidth == width) out.push_back(c);
    return out;
  }
  static size_t Segments(const std::vector<Call>& lines) {
    size_t n = 0;
    for (const Call& c : lines) n += c.points.size() - 1;
    return n;
  }
  static LoggerSpec OneSensor(std::vector<double> values, std::vector<uint16_t> status = {}, uint32_t interval = 60) {
    LoggerSpec spec;
    spec.interval = interval;
    SensorSpec s;
    s.values = std::move(values);
    s.status = std::move(status);
    spec.sensors = {s};
    return spec;
  }

  CBrenicDoc doc_;
  std::unique_ptr<CGraphView> view_;
};

TEST_F(GraphDrawing, HundredReadingsDrawNinetyNineSegmentsAcrossThePlot) {
  CGraphView* view = Open({OneSensor(graphtest::Ramp(100, 0, 0.1))});
  GRect plot;
  const auto lines = SeriesLines(Record(*view, plot), 0x000000);
  ASSERT_FALSE(plot.IsEmpty());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(Segments(lines), 99u);
  EXPECT_EQ(lines[0].points.front().x, plot.left);
  EXPECT_EQ(lines[0].points.back().x, plot.right);
  // A rising ramp rises on the screen.
  EXPECT_GT(lines[0].points.front().y, lines[0].points.back().y);
}

TEST_F(GraphDrawing, AnAbsentReadingBreaksTheLine) {
  std::vector<uint16_t> status(10, 0);
  status[5] = 0xC000;
  CGraphView* view = Open({OneSensor(graphtest::Ramp(10, 3, 0.5), status)});
  GRect plot;
  const auto lines = SeriesLines(Record(*view, plot), 0x000000);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].points.size(), 5u);  // readings 0 to 4
  EXPECT_EQ(lines[1].points.size(), 4u);  // readings 6 to 9: the next valid reading starts again
}

TEST_F(GraphDrawing, SegmentsLeavingTheWindowAreClippedAtItsEdge) {
  // 0 to 10 on an axis whose display range is -0.05 to 10.05; the window shows its lower
  // half: the readings 10 lie above it.
  CGraphView* view = Open({OneSensor({10, 10, 2, 3, 10})});
  CGraphZoomRect lower;
  lower.Set(0, 0, 1, 0.5);
  view->PushZoom(lower);
  GRect plot;
  const auto lines = SeriesLines(Record(*view, plot), 0x000000);
  ASSERT_EQ(lines.size(), 1u);  // two readings above draw nothing
  const auto& p = lines[0].points;
  EXPECT_EQ(p.front().y, plot.top);  // starts on the top edge
  EXPECT_EQ(p.back().y, plot.top);   // and leaves through it
  EXPECT_GT(p.front().x, plot.left + plot.Width() / 4);
  for (const GPoint& point : p) {
    EXPECT_GE(point.y, plot.top);
    EXPECT_LE(point.y, plot.bottom);
  }
}

TEST_F(GraphDrawing, MarkersOnEveryQthReading) {
  CGraphView* view = Open({OneSensor(graphtest::Ramp(10, 1, 0.2))});
  view->Plots()[0].markerFrequency = 3;
  GRect plot;
  auto calls = Record(*view, plot);
  // Markers in the plot (the panel's legend sample shows one more).
  auto inPlot = [&plot](const Call& c) {
    if (c.op != Op::kEllipse) return false;
    const GPoint centre{(c.points[0].x + c.points[1].x) / 2, (c.points[0].y + c.points[1].y) / 2};
    return centre.x >= plot.left && centre.x <= plot.right && centre.y >= plot.top &&
           centre.y <= plot.bottom;
  };
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(), inPlot), 4);  // readings 0, 3, 6 and 9
  view->Plots()[0].markerFrequency = 0;
  calls = Record(*view, plot);
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const Call& c) { return c.op == Op::kEllipse; }), 0);
}

TEST_F(GraphDrawing, AStepGoesAcrossThenUp) {
  CGraphView* view = Open<CGraph2DStepView>({OneSensor({10, 20})});
  GRect plot;
  const auto lines = SeriesLines(Record(*view, plot), 0x000000);
  ASSERT_EQ(lines.size(), 1u);
  const auto& p = lines[0].points;
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[1].y, p[0].y);  // horizontal at 10
  EXPECT_EQ(p[1].x, p[2].x);  // to the second reading's x, then up
  EXPECT_LT(p[2].y, p[1].y);
}

TEST_F(GraphDrawing, MarkerSizesFollowTheDevice) {
  for (auto [dpi, half] : {std::pair{96, 4}, std::pair{600, 25}}) {
    CRecordingCanvas canvas(dpi);
    DrawShapeMarker(canvas, {100, 100}, 3, 0, dpi, ~0u);
    ASSERT_EQ(canvas.calls.size(), 1u);
    EXPECT_EQ(canvas.calls[0].points[1].x - canvas.calls[0].points[0].x, 2 * half) << dpi;
    // The panel's limit keeps a marker inside its cell.
    canvas.calls.clear();
    DrawShapeMarker(canvas, {100, 100}, 3, 0, dpi, 3);
    EXPECT_EQ(canvas.calls[0].points[1].x - canvas.calls[0].points[0].x, 6);
  }
  // Every one of the 13 shapes draws something; others draw nothing.
  for (int shape = 0; shape <= 13; ++shape) {
    CRecordingCanvas canvas;
    DrawShapeMarker(canvas, {50, 50}, 3, shape, 96, ~0u);
    EXPECT_EQ(canvas.calls.empty(), shape == 13) << shape;
  }
}

TEST_F(GraphDrawing, AnEmptyDocumentPaintsOnlyTheBorder) {
  CGraphView* view = Open({});
  GRect plot;
  const auto calls = Record(*view, plot);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].op, Op::kFill);
  EXPECT_EQ(calls[1].op, Op::kFrame);
  EXPECT_TRUE(plot.IsEmpty());
}

TEST_F(GraphDrawing, ATripWithoutAnIntervalOrWithReadingsThatAreNoNumbersDrawsWithoutFault) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  LoggerSpec none = OneSensor({1, 2, 3}, {}, 0);
  LoggerSpec odd = OneSensor({4, nan, 5, inf, 6, 7});
  odd.serial = "S200";
  CGraphView* view = Open({none, odd});
  GRect plot;
  const auto calls = Record(*view, plot);
  // The not-a-number readings stay out of the range and break the line.
  EXPECT_DOUBLE_EQ(view->Plots()[1].dataMax, 7.0);
  EXPECT_DOUBLE_EQ(view->Plots()[1].dataMin, 1.0 * 4);
  size_t segments = 0;
  for (const Call& c : calls)
    if (c.op == Op::kPolyline && c.penWidth == 2) segments += c.points.size() - 1;
  EXPECT_LE(segments, 2u);  // 6-7 and nothing of the trip without an interval
  // Labels of a scale computed from such values are still finite texts.
  for (const Call& c : calls) EXPECT_EQ(c.text.find("nan"), std::string::npos) << c.text;
}

TEST_F(GraphDrawing, SpecificationLimitLinesAndBands) {
  LoggerSpec spec = OneSensor({3, 5, 7, 5, 3});  // limits 2 and 8, outside the display range
  spec.sensors[0].specLow = 4;
  spec.sensors[0].specHigh = 6;
  CGraphView* view = Open({spec});
  GRect plot;
  auto calls = Record(*view, plot);
  int limits = 0;
  for (const Call& c : calls) limits += (c.op == Op::kLine && c.penWidth == 2 && c.colour == 0x0000FF) ? 1 : 0;
  EXPECT_EQ(limits, 2);
  view->Plots()[0].flags = static_cast<uint16_t>((view->Plots()[0].flags & ~0x3C) | (2 << 2) | 0x1C0);
  view->Plots()[0].aboveColour = 0x0000FF;
  view->Plots()[0].belowColour = 0xFF0000;
  calls = Record(*view, plot);
  std::vector<COLORREF> fills;
  for (const Call& c : calls)
    if (c.op == Op::kFill && c.points[0].x == plot.left && c.points[1].x == plot.right) fills.push_back(c.colour);
  EXPECT_EQ(fills, (std::vector<COLORREF>{0x0000FF, 0xFF0000, 0xE0E0E0}));
}

TEST_F(GraphDrawing, DrawingByColumnsLooksTheSameAsDrawingEveryReading) {
  std::mt19937 random(3);
  std::normal_distribution<double> noise(0.0, 1.5);
  std::vector<double> values(6000);
  std::vector<uint16_t> status(values.size(), 0);
  double level = 5;
  for (size_t i = 0; i < values.size(); ++i) {
    level += noise(random) * 0.2;
    values[i] = level + ((i / 500) % 2 == 0 ? noise(random) : 0.0);
    if (i % 1777 == 0 || (i >= 3000 && i < 3004)) status[i] = 0xC000;
  }
  for (bool steps : {false, true}) {
    if (view_) doc_.RemoveView(view_.get());
    view_.reset();
    CBrenicDoc doc;
    graphtest::AddLogger(doc, graphtest::MakeLogger(OneSensor(values, status)));
    std::unique_ptr<CGraphView> view(steps ? static_cast<CGraphView*>(new CGraph2DStepView())
                                           : new CGraph2DLineView());
    doc.AddView(view.get());
    view->OnInitialUpdate();
    for (int zoomed = 0; zoomed < 2; ++zoomed) {
      if (zoomed == 1) {
        CGraphZoomRect part;
        part.Set(0.2, 0.3, 0.7, 0.8);
        view->PushZoom(part);
      }
      view->SetDrawEveryReading(true);
      const QImage every = view->RenderImage(QSize(500, 360));
      view->SetDrawEveryReading(false);
      const QImage columns = view->RenderImage(QSize(500, 360));
      // The same pixels but for the odd end pixel of a stroke (where the rasteriser ends a
      // line a pixel sooner or later), which nearly always has a pixel of its colour right
      // beside it in the other drawing.
      int differ = 0;
      int stray = 0;
      auto near = [](const QImage& image, int x, int y, QRgb colour) {
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if (nx >= 0 && ny >= 0 && nx < image.width() && ny < image.height() && image.pixel(nx, ny) == colour)
              return true;
          }
        return false;
      };
      for (int y = 0; y < every.height(); ++y)
        for (int x = 0; x < every.width(); ++x) {
          if (every.pixel(x, y) == columns.pixel(x, y)) continue;
          ++differ;
          if (!near(columns, x, y, every.pixel(x, y)) || !near(every, x, y, columns.pixel(x, y))) ++stray;
        }
      EXPECT_LE(stray, every.width() * every.height() / 20000) << (steps ? "steps" : "lines") << " zoomed " << zoomed;
      EXPECT_LT(differ, every.width() * every.height() / 2000) << (steps ? "steps" : "lines") << " zoomed " << zoomed;
      if (stray != 0) {
        every.save(QString("/tmp/graph-every-%1-%2.png").arg(steps).arg(zoomed));
        columns.save(QString("/tmp/graph-columns-%1-%2.png").arg(steps).arg(zoomed));
      }
    }
    doc.RemoveView(view.get());
  }
}

TEST_F(GraphDrawing, ARealRenderShowsTheBandAndTheLineWhereTheyBelong) {
  LoggerSpec spec = OneSensor({5, 5, 5, 5, 5, 5, 5, 5, 9, 1});
  spec.sensors[0].specLow = 2;
  spec.sensors[0].specHigh = 8;
  spec.sensors[0].plotId = 19;  // blue
  CGraphView* view = Open({spec});
  CGraphSensorPlot& plotEntry = view->Plots()[0];
  plotEntry.flags = static_cast<uint16_t>((plotEntry.flags & ~0x3C) | (2 << 2) | 0x40);  // band above only
  plotEntry.aboveColour = 0x00A0FF;  // orange
  QImage image(640, 480, QImage::Format_RGB32);
  QPainter painter(&image);
  CPainterCanvas canvas(painter, 96);
  const GRect plot = RenderGraph(canvas, {0, 0, 640, 480}, view->Model(), view->DrawContext(96));
  painter.end();
  // The axis shows 0.95 to 9.05 (data 1 to 9, half a step of one decimal either side).
  const double low = 0.95, high = 9.05;
  auto yOf = [&](double v) { return plot.bottom - static_cast<int>(std::floor(plot.Height() * (v - low) / (high - low))); };
  const int x = plot.left + plot.Width() / 4;
  EXPECT_EQ(image.pixelColor(x, (plot.top + yOf(8)) / 2), QColor(0xFF, 0xA0, 0x00));  // the band above 8
  EXPECT_EQ(image.pixelColor(x, yOf(5)), QColor(0, 0, 0xFF));                          // the line at 5
  EXPECT_EQ(image.pixelColor(x, (yOf(5) + yOf(2)) / 2), QColor(Qt::white));            // nothing below
}

TEST_F(GraphDrawing, FourteenSeriesTakeMarkerShapesInTurn) {
  LoggerSpec a;
  LoggerSpec b;
  b.serial = "S2";
  for (int i = 0; i < 7; ++i) {
    SensorSpec s;
    s.values = {1, 2};
    a.sensors.push_back(s);
    b.sensors.push_back(s);
  }
  CGraphView* view = Open({a, b});
  ASSERT_EQ(view->Plots().size(), 14u);
  for (int i = 0; i < 13; ++i) EXPECT_EQ(view->Plots()[i].markerStyle, i);
  EXPECT_EQ(view->Plots()[13].markerStyle, 0);
}

TEST_F(GraphDrawing, ARebuildKeepsEachSensorsOwnAppearance) {
  // Two sensors of one logger with the same plot number: matched by position.
  LoggerSpec spec;
  SensorSpec s;
  s.values = {1, 2};
  spec.sensors = {s, s};
  CGraphView* view = Open({spec});
  CGraphSensorPlot& second = view->Plots()[1];
  second.flags |= CGraphSensorPlot::kUserStyle;
  second.sensorColour = 0x00FF00;
  second.displayName = "stale";
  LoggerSpec other = OneSensor({3, 4});
  other.serial = "S300";
  graphtest::AddLogger(doc_, graphtest::MakeLogger(other));  // hint 1: rebuilt
  ASSERT_EQ(view->Plots().size(), 3u);
  EXPECT_EQ(view->Plots()[0].sensorColour, 0x000000u);
  EXPECT_EQ(view->Plots()[1].sensorColour, 0x00FF00u);
  EXPECT_EQ(view->Plots()[1].displayName, "Air");  // names and statistics are the sensor's own
}

TEST_F(GraphDrawing, ScrollingUpdatesTheVisibleStatisticsAndTheLineStep) {
  settings_->m_wCalculatedValues = 0x07;
  doc_.SetDisplayFlags(0x07, 0x07, false);
  CGraphView* view = Open({OneSensor(graphtest::Ramp(101, 0, 1))});  // 100 intervals
  CGraphZoomRect firstQuarter;
  firstQuarter.Set(0, 0, 0.25, 1);
  view->PushZoom(firstQuarter);
  EXPECT_DOUBLE_EQ(view->Plots()[0].visibleHigh, 25.0);
  EXPECT_NEAR(view->HorizontalStep(), 0.01, 1e-12);
  view->Scroll(Qt::Horizontal, ScrollCode::kPageForward);
  EXPECT_DOUBLE_EQ(view->GetCurrentZoom().x0, 0.25);
  EXPECT_DOUBLE_EQ(view->Plots()[0].visibleLow, 25.0);
  EXPECT_DOUBLE_EQ(view->Plots()[0].visibleHigh, 50.0);
  view->Scroll(Qt::Horizontal, ScrollCode::kThumb, 16000);  // not on a whole interval
  const double x0 = view->GetCurrentZoom().x0;
  EXPECT_NEAR(view->HorizontalStep(), (std::floor(x0 * 100) + 1) / 100 - x0, 1e-12);
  EXPECT_EQ(view->ZoomDepth(), 2u);
  view->OnGraphUnzoom();
  EXPECT_EQ(view->ZoomDepth(), 1u);
  EXPECT_FALSE(view->CanUnzoom());
  view->OnGraphUnzoom();  // nothing left to unzoom
  EXPECT_EQ(view->ZoomDepth(), 1u);
  EXPECT_DOUBLE_EQ(view->Plots()[0].visibleHigh, 100.0);
}

TEST_F(GraphDrawing, ThePanelShowsItsRowsAndTheStatisticsInView) {
  doc_.SetDisplayFlags(0x07, 0x07, false);
  CGraphView* view = Open({OneSensor({2.5, 3.5, 4.5})});
  GRect plot;
  const auto calls = Record(*view, plot);
  std::vector<std::string> texts;
  for (const Call& c : calls)
    if (c.op == Op::kText) texts.push_back(c.text);
  for (const char* wanted : {"Sensor Name", "Legend", "Description", "Serial Number", "Average", "Highest",
                             "Lowest", "Air", "Cold room", "S100", "3.5 °C", "4.5 °C", "2.5 °C"}) {
    EXPECT_NE(std::find(texts.begin(), texts.end(), wanted), texts.end()) << wanted;
  }
  EXPECT_EQ(std::find(texts.begin(), texts.end(), "MKT"), texts.end());
  // Without a panel the plot takes the room.
  GRect withPanel = plot;
  view->Settings()->SetPanelPosition(0);
  Record(*view, plot);
  EXPECT_GT(plot.Height(), withPanel.Height());
}

TEST_F(GraphDrawing, ShelfLifeRowsGiveDurationsInTheIntervalsUnit) {
  settings_->m_nShelfLifeSelection = 0;
  settings_->m_shelfLifeMaxDays[0] = "20";
  doc_.SetDisplayFlags(0x100, 0x100, false);
  for (auto [interval, wanted] : {std::pair{300u, "60 Minutes greater than"}, std::pair{60u, "12 Minute greater than"}}) {
    CBrenicDoc doc;
    CLogger* logger = graphtest::MakeLogger(OneSensor({1, 2, 3}, {}, interval));
    graphtest::AddLogger(doc, logger);
    doc.SetDisplayFlags(0x100, 0x100, false);
    CGraph2DLineView view;
    doc.AddView(&view);
    view.OnInitialUpdate();
    doctest::EditSensor(*logger, 0, [](SENSOR_RECORD& sensor) { sensor.aboveProductIntervals = 12; });
    ASSERT_EQ(view.Plots()[0].sensor, &logger->Sensor(0));
    GRect plot;
    const auto calls = Record(view, plot);
    bool found = false;
    bool noAlarm = false;
    for (const Call& c : calls) {
      found = found || (c.op == Op::kText && c.text.rfind(wanted, 0) == 0);
      noAlarm = noAlarm || (c.op == Op::kText && c.text == "No Alarm");
    }
    EXPECT_TRUE(found) << wanted;
    EXPECT_TRUE(noAlarm);
    doc.RemoveView(&view);
  }
}

TEST_F(GraphDrawing, ValueAxisLabelsAndElapsedTimeLabels) {
  // Two loggers whose times do not share a base: elapsed time in minutes.
  LoggerSpec a = OneSensor(graphtest::Ramp(31, 0, 1), {}, 600);
  LoggerSpec b = OneSensor(graphtest::Ramp(31, 0, 1), {}, 600);
  b.serial = "S2";
  CGraphView* view = Open({a});
  graphtest::AddLogger(doc_, graphtest::MakeLogger(b), 600);
  GRect plot;
  const auto calls = Record(*view, plot);
  std::vector<std::string> texts;
  for (const Call& c : calls)
    if (c.op == Op::kText) texts.push_back(c.text);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Minutes"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "0"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "30.0"), texts.end());
}

TEST_F(GraphDrawing, MarginsAreMeasuredOnEights) {
  CGraphView* view = Open({OneSensor({-12.5, 105.25})});
  // The settings' default font: 8 points, 11 pixels at 96 dpi, characters 5 wide.
  CFixedPitchMeasure measure;
  auto layout = [&] {
    const CGraphDrawContext context = view->DrawContext(96);
    return CGraphLayout::Compute(measure, {0, 0, 640, 480}, view->Model(), context,
                                 CGraphPanelModel::Build(view->Model(), context));
  };
  view->Settings()->axisY[0].decimals = 2;
  const CGraphLayout one = layout();
  // "-88.88" and "888.88": six characters, a tick of 8, two margins of 5 and a pixel.
  EXPECT_EQ(one.labelWidths[0], 6 * 5 + 8 + 2 * 5 + 1);
  // One axis: the right margin is half an X label at least.
  const int half = one.xLabelWidth / 2;
  EXPECT_EQ(one.labelColumns, 1);
  EXPECT_EQ(one.rightMargin, half);
  EXPECT_EQ(one.bottomMargin, 8 + 2 * 11 + 1);
  EXPECT_EQ(one.yLabelSpacing, 18);
  // A second axis (humidity does not share with temperature) widens the right margin.
  LoggerSpec humid = OneSensor({40, 60});
  humid.serial = "S9";
  humid.sensors[0].type = kSensorHumidity;
  humid.sensors[0].unitCode = 4;
  graphtest::AddLogger(doc_, graphtest::MakeLogger(humid));
  const CGraphLayout two = layout();
  EXPECT_EQ(two.labelColumns, 2);
  EXPECT_EQ(two.rightMargin, std::max(two.labelWidths[1], half));
}

TEST_F(GraphDrawing, TitleAndCommentTakeTheirLines) {
  CGraphView* view = Open({OneSensor({1, 2, 3})});
  CGraphData& s = *view->Settings();
  s.flags = static_cast<uint16_t>((s.flags | CGraphData::kTitle | CGraphData::kComment) &
                                  ~(CGraphData::kAutoTitle | CGraphData::kAutoComment));
  s.title = "First\r\nSecond\n";
  s.comment = "note";
  s.commentBackground = 0x00FFFF;
  GRect plot;
  const auto calls = Record(*view, plot);
  std::vector<std::string> texts;
  for (const Call& c : calls)
    if (c.op == Op::kText) texts.push_back(c.text);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "First"), 1);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "Second"), 1);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), ""), 0);  // no empty third line
  bool box = false;
  for (const Call& c : calls) box = box || (c.op == Op::kFill && c.colour == 0x00FFFF);
  EXPECT_TRUE(box);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "note"), texts.end());
}

TEST_F(GraphDrawing, HintsThatAreNotTheGraphsLeaveItAlone) {
  CGraphView* view = Open({OneSensor({1, 2, 3})});
  CGraphZoomRect part;
  part.Set(0, 0, 0.5, 1);
  view->PushZoom(part);
  view->Plots()[0].displayName = "changed";
  for (long h : {0L, 3L, 7L, 8L}) view->OnUpdateHint(nullptr, h, nullptr);
  EXPECT_EQ(view->Plots()[0].displayName, "changed");
  EXPECT_EQ(view->ZoomDepth(), 2u);
  // A posted update arrives after the current message.
  view->PostUpdate(1);
  EXPECT_EQ(view->Plots()[0].displayName, "changed");
  QApplication::processEvents();
  EXPECT_EQ(view->Plots()[0].displayName, "Air");
  EXPECT_EQ(view->ZoomDepth(), 2u);  // a zoom above the full window stays
}

}  // namespace
