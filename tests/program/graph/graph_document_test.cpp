// A data file the real library wrote from a simulated download, opened as a document and
// shown as a line graph on the offscreen platform: zoom by dragging, unzoom, scroll with
// keys, and the cursor's time and reading under a pinned locale.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "program/document/analysis_accumulators.h"
#include "program/graph/graph_drawing.h"
#include "program/graph/graph_panel_model.h"
#include "program/graph/graph_time_base.h"
#include "program/graph/graph_view.h"
#include "tests/devicelib/loggers/type12/type12_test_support.h"
#include "tests/program/graph/graph_test_support.h"

namespace {

constexpr unsigned kCom = 73;

class GraphOfAFile : public graphtest::GraphFixture {
 protected:
  void SetUp() override {
    graphtest::GraphFixture::SetUp();
    file_ = doctest::ColdRoomTrip(0, 96);
    doctest::WriteType13File(file_, kCom, folder_.File("cold.lcf"));
    if (HasFatalFailure()) return;
    ASSERT_TRUE(doc_.OnOpenDocument(QString::fromStdString(file_.path)));
    view_ = std::make_unique<CGraph2DLineView>();
    doc_.AddView(view_.get());
    view_->resize(800, 600);
    view_->show();
    view_->OnInitialUpdate();
    QApplication::processEvents();
    view_->repaint();  // the plot rectangle of the last paint
  }
  void TearDown() override {
    if (view_) doc_.RemoveView(view_.get());
    view_.reset();
  }
  void Mouse(QEvent::Type type, Qt::MouseButton button, GPoint p) {
    QMouseEvent event(type, QPointF(p.x, p.y), QPointF(p.x, p.y), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
    QApplication::sendEvent(view_.get(), &event);
  }
  void Key(int key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(view_.get(), &event);
  }

  // The panel's cell of the first sensor in the row labelled `label`; "-" without the row.
  std::string PanelCell(const std::string& label) {
    const CGraphPanelModel panel = CGraphPanelModel::Build(view_->Model(), CGraphDrawContext::Of(&doc_, 96));
    for (const auto& row : panel.Rows())
      if (row.label == label) {
        std::string cell = row.cells.empty() ? std::string() : row.cells[0];
        // The number as the locale groups it, without its group separators.
        cell.erase(std::remove(cell.begin(), cell.end(), ','), cell.end());
        return cell;
      }
    return "-";
  }

  doctest::Type13File file_;
  doctest::BoundLibrary library_;
  CBrenicDoc doc_;
  std::unique_ptr<CGraphView> view_;
};

TEST_F(GraphOfAFile, TheTripIsDrawnAndZoomsUnzoomsAndScrolls) {
  const GRect plot = view_->PlotRect();
  ASSERT_FALSE(plot.IsEmpty());
  ASSERT_EQ(view_->Plots().size(), doc_.DataSet().SeriesCount());
  ASSERT_GE(view_->Plots().size(), 1u);
  EXPECT_GT(view_->Plots()[0].summary->Count(), 90u);
  EXPECT_FALSE(view_->HorizontalBar()->isVisible());
  // Drag over the middle half of the plot.
  const GPoint from{plot.left + plot.Width() / 4, plot.top + 5};
  const GPoint to{plot.left + 3 * plot.Width() / 4, plot.bottom - 5};
  Mouse(QEvent::MouseButtonPress, Qt::LeftButton, from);
  Mouse(QEvent::MouseMove, Qt::NoButton, to);
  Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, to);
  EXPECT_EQ(view_->ZoomDepth(), 2u);
  const CGraphZoomRect zoomed = view_->GetCurrentZoom();
  EXPECT_NEAR(zoomed.x0, 0.25, 0.02);
  EXPECT_NEAR(zoomed.x1, 0.75, 0.02);
  EXPECT_TRUE(view_->HorizontalBar()->isVisible());
  EXPECT_TRUE(view_->VerticalBar()->isVisible());
  // The window lies on whole intervals.
  const uint32_t n = CGraphTimeBase::Of(doc_).intervals;
  EXPECT_DOUBLE_EQ(zoomed.x0 * n, std::floor(zoomed.x0 * n + 0.5));
  // Home and End move it to the ends without changing its width.
  Key(Qt::Key_End);
  EXPECT_DOUBLE_EQ(view_->GetCurrentZoom().x1, 1.0);
  EXPECT_NEAR(view_->GetCurrentZoom().x1 - view_->GetCurrentZoom().x0, zoomed.x1 - zoomed.x0, 1e-12);
  Key(Qt::Key_Home);
  EXPECT_DOUBLE_EQ(view_->GetCurrentZoom().x0, 0.0);
  EXPECT_EQ(view_->ZoomDepth(), 2u);
  // The right button unzooms.
  Mouse(QEvent::MouseButtonPress, Qt::RightButton, from);
  Mouse(QEvent::MouseButtonRelease, Qt::RightButton, from);
  EXPECT_EQ(view_->ZoomDepth(), 1u);
  EXPECT_TRUE(view_->GetCurrentZoom().IsFull());
  EXPECT_FALSE(view_->HorizontalBar()->isVisible());
  // A click without movement zooms nothing.
  Mouse(QEvent::MouseButtonPress, Qt::LeftButton, from);
  Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, from);
  EXPECT_EQ(view_->ZoomDepth(), 1u);
}

// The step graph of the same file: every piece of its line runs across or up and down,
// and it spans the plot from the first reading to the last.
TEST_F(GraphOfAFile, TheStepGraphGoesAcrossThenUpOrDown) {
  CGraph2DStepView step;
  doc_.AddView(&step);
  step.OnInitialUpdate();
  CRecordingCanvas canvas;
  const GRect plot = RenderGraph(canvas, {0, 0, 800, 600}, step.Model(), step.DrawContext(96));
  doc_.RemoveView(&step);
  ASSERT_FALSE(plot.IsEmpty());
  const CGraphSensorPlot& entry = step.Plots()[0];
  int pieces = 0;
  int left = plot.right;
  int right = plot.left;
  for (const CRecordingCanvas::Call& call : canvas.calls) {
    if (call.op != CRecordingCanvas::Op::kPolyline || call.colour != entry.sensorColour ||
        call.penWidth != entry.lineWidth)
      continue;
    for (size_t i = 1; i < call.points.size(); ++i) {
      const GPoint a = call.points[i - 1];
      const GPoint b = call.points[i];
      EXPECT_TRUE(a.x == b.x || a.y == b.y) << a.x << "," << a.y << " to " << b.x << "," << b.y;
      left = std::min({left, a.x, b.x});
      right = std::max({right, a.x, b.x});
      ++pieces;
    }
  }
  EXPECT_GE(pieces, 95) << "a step per reading at least, where the value changes";
  EXPECT_EQ(left, plot.left);
  EXPECT_EQ(right, plot.right);
}

TEST_F(GraphOfAFile, TheCursorShowsTheTimeAndTheReadingUnderIt) {
  view_->repaint();
  const GRect plot = view_->PlotRect();
  const CGraphTimeBase base = CGraphTimeBase::Of(doc_);
  const CGraphSensorPlot& entry = view_->Plots()[0];
  // At the left edge: the first reading.
  const std::string text = view_->CursorText({plot.left, plot.top + 10});
  const std::string expected = base.DateText(0) + " " + base.TimeText(0) + "; " + entry.displayName + " " +
                               FormatSettingsNumber(entry.summary->Value(0), entry.decimals, false) +
                               entry.sensor->GetUnitText(true);
  EXPECT_EQ(text.substr(0, expected.size()), expected);
  EXPECT_EQ(text.substr(0, 11), "2024-02-01 ");  // the pinned date picture
  // Outside the plot: nothing.
  EXPECT_EQ(view_->CursorText({plot.left - 3, plot.top + 10}), "");
  // Half way: the middle slot of the grid.
  const std::string middle = view_->CursorText({plot.left + plot.Width() / 2, plot.top + 10});
  const uint32_t grid = doc_.DataSet().GetGridCount();
  const double t = static_cast<double>(plot.Width() / 2) / plot.Width();
  const uint32_t slot = static_cast<uint32_t>(std::floor(t * (grid - 1) + 0.5));
  EXPECT_EQ(middle.substr(0, middle.find(';')), base.DateText(slot) + " " + base.TimeText(slot));
}

// The user's value and MKT switched on for the document: the panel shows the user's total
// over the readings in view, worked out here for each time unit and with limits, and the
// MKT of the report models' accumulator.
TEST_F(GraphOfAFile, ThePanelShowsTheUserTotalAndMkt) {
  EXPECT_EQ(PanelCell("Custom"), "-");
  settings_->m_UserCalc.SetFormula("$ ^ 2 / 10");
  ASSERT_TRUE(settings_->m_UserCalc.IsValid());
  doc_.SetDisplayFlags(0x8000, 1, true);
  doc_.SetDisplayFlags(0x0040, 1, true);
  CMktAccumulator mkt;
  for (uint8_t code : file_.codes) mkt.AddReading(type12test::CelsiusOf(code), 1);
  const std::string shownMkt = PanelCell("MKT");
  EXPECT_NEAR(std::strtod(shownMkt.c_str(), nullptr), mkt.GetResult(1), 0.05) << shownMkt;
  struct Case {
    uint32_t unit;
    uint16_t limits;
  } cases[] = {{1, 0}, {60, 0}, {3600, 0}, {86400, 0}, {60, CUserCalculation::kCheckLimitMin},
               {3600, CUserCalculation::kCheckLimitMin | CUserCalculation::kCheckLimitMax}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit);
    CUserCalculation& user = settings_->m_UserCalc;
    user.Interval = c.unit;
    user.flags = static_cast<uint16_t>((user.flags & CUserCalculation::kValid) | c.limits);
    user.LimitMin = 0.5;
    user.LimitMax = 12.0;
    doc_.SetDisplayFlags(0x8000, 1, true);
    double total = 0.0;
    for (size_t i = 1; i < file_.codes.size(); ++i) {
      const double v = type12test::CelsiusOf(file_.codes[i]);
      if ((c.limits & CUserCalculation::kCheckLimitMin) != 0 && v < 0.5) continue;
      if ((c.limits & CUserCalculation::kCheckLimitMax) != 0 && v > 12.0) continue;
      total += v * v / 10 / c.unit * 15 * 60;
    }
    const std::string shown = PanelCell("Custom");
    ASSERT_NE(shown, "-");
    // The panel shows the sensor's decimals.
    EXPECT_NEAR(std::strtod(shown.c_str(), nullptr), total, 0.05 + 1e-12 * total) << shown;
  }
  doc_.SetDisplayFlags(0x8000, 0, true);
  EXPECT_EQ(PanelCell("Custom"), "-");
}

}  // namespace
