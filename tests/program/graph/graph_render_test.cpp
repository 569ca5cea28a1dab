// A graph drawn without a view is the graph the view paints: a model made from the
// document on its own and drawn into an image, against what the view's paint puts on
// the screen, pixel for pixel, at the screen's pixel ratio. The file is built twice, the
// second time for a screen of twice the pixel density (VELMORA_TEST_SCALE_FACTOR 2).
#include <QImage>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "program/graph/graph_drawing.h"
#include "program/graph/graph_view.h"
#include "tests/program/graph/graph_test_support.h"

#ifdef VELMORA_TEST_SCALE_FACTOR
#define GRAPH_RENDER_SUITE GraphRenderOnADenserScreen
#else
#define VELMORA_TEST_SCALE_FACTOR 1
#define GRAPH_RENDER_SUITE GraphRender
#endif
#define VELMORA_TEXT(x) VELMORA_TEXT_(x)
#define VELMORA_TEXT_(x) #x

namespace {

// The screen's scale, set before the test's application starts.
const bool kScaleSet = (::setenv("QT_SCALE_FACTOR", VELMORA_TEXT(VELMORA_TEST_SCALE_FACTOR), 1), true);

using graphtest::LoggerSpec;
using graphtest::SensorSpec;

class GRAPH_RENDER_SUITE : public graphtest::GraphFixture {
 protected:
  void SetUp() override {
    graphtest::GraphFixture::SetUp();
    settings_->m_wCalculatedValues = 0x47;
    // A cold room whose air leaves its specification and whose probe has a gap, and a
    // dock's humidity on an axis of its own, ten minutes apart.
    LoggerSpec room;
    room.interval = 300;
    SensorSpec air;
    air.plotId = 17;
    SensorSpec probe;
    probe.name = "Probe";
    probe.plotId = 19;
    for (int i = 0; i < 200; ++i) {
      air.values.push_back(5 + 3.5 * std::sin(i / 15.0));
      probe.values.push_back(4 + 2 * std::cos(i / 11.0));
      probe.status.push_back(i >= 80 && i < 90 ? 0xC000 : 0);
    }
    room.sensors = {air, probe};
    LoggerSpec dock;
    dock.serial = "S200";
    dock.description = "Dock";
    dock.interval = 600;
    SensorSpec humidity = graphtest::HumiditySensor();
    humidity.plotId = 18;
    for (int i = 0; i < 100; ++i) humidity.values.push_back(60 + 12 * std::sin(i / 7.0));
    dock.sensors = {humidity};
    graphtest::AddLogger(doc_, graphtest::MakeLogger(room));
    graphtest::AddLogger(doc_, graphtest::MakeLogger(dock));
    doc_.SetDisplayFlags(0x47, 1, false);
  }

  // What a user may change: a title, the panel at the bottom, the air's bands, the
  // probe's markers.
  static void Style(CGraphModel& model) {
    CGraphData& s = model.Settings();
    s.flags = static_cast<uint16_t>((s.flags | CGraphData::kTitle) & ~CGraphData::kAutoTitle);
    s.title = "Cold chain";
    s.panelItems = 0xFFFF;
    s.SetPanelPosition(1);
    CGraphSensorPlot& air = model.Plots()[0];
    air.flags = static_cast<uint16_t>((air.flags & ~CGraphSensorPlot::kSpecMask) | (2 << 2) | 0x1C0);
    model.Plots()[1].markerFrequency = 7;
  }

  CBrenicDoc doc_;
};

TEST_F(GRAPH_RENDER_SUITE, AGraphDrawnWithoutAViewIsWhatTheViewPaints) {
  ASSERT_TRUE(kScaleSet);
  CGraphZoomRect window;
  window.Set(0.2, 0.1, 0.8, 0.9);
  for (bool steps : {false, true}) {
    std::unique_ptr<CGraphView> view(steps ? static_cast<CGraphView*>(new CGraph2DStepView())
                                           : new CGraph2DLineView());
    doc_.AddView(view.get());
    view->resize(760, 520);
    view->show();
    view->OnInitialUpdate();
    Style(view->Model());
    view->Redraw();
    const qreal ratio = view->devicePixelRatioF();
    EXPECT_EQ(ratio, VELMORA_TEST_SCALE_FACTOR);

    CGraphModel model(std::make_unique<CGraphData>(GetDefaultGraphData2D()));
    model.RebuildSeries(&doc_);
    Style(model);
    for (bool zoomed : {false, true}) {
      const std::string what = std::string(steps ? "steps" : "lines") + (zoomed ? ", zoomed" : "");
      if (zoomed) view->PushZoom(window);
      const QImage painted = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
      // The view's client area: less the scroll bars a zoom shows.
      const int width = view->VerticalBar()->isVisible() ? view->VerticalBar()->x() : view->width();
      const int height = view->HorizontalBar()->isVisible() ? view->HorizontalBar()->y() : view->height();
      EXPECT_EQ(width < view->width(), zoomed) << what;

      CGraphDrawContext context = CGraphDrawContext::Of(&doc_, view->logicalDpiY());
      context.steps = steps;
      if (zoomed) {
        context.zoom = window;
        model.ComputeVisible(&doc_, window);
      }
      const QImage drawn = RenderGraphImage(model, context, QSize(width, height), ratio);
      ASSERT_EQ(drawn.width(), static_cast<int>(std::ceil(width * ratio))) << what;
      ASSERT_GE(painted.width(), drawn.width()) << what;
      ASSERT_GE(painted.height(), drawn.height()) << what;
      int differ = 0;
      for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) differ += painted.pixel(x, y) != drawn.pixel(x, y) ? 1 : 0;
      EXPECT_EQ(differ, 0) << what;
      // Not a pair of blank images: the air's red line and limit are drawn.
      int red = 0;
      for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) red += drawn.pixel(x, y) == qRgb(255, 0, 0) ? 1 : 0;
      EXPECT_GT(red, 500) << what;
      if (differ != 0) {
        painted.save(QString("/tmp/graph-painted-%1-%2.png").arg(steps).arg(zoomed));
        drawn.save(QString("/tmp/graph-drawn-%1-%2.png").arg(steps).arg(zoomed));
      }
    }
    doc_.RemoveView(view.get());
  }
}

}  // namespace
