// Draws a graph of 16 channels x 1,000,000 readings the way the view paints its bitmap:
// the first draw (the readings summaries made and the whole trip drawn), a repaint after
// a zoom, and a scroll step; and, for the ratio, the first draw of a trip of 1,000
// readings. The view draws per pixel column, so the times should stay near each other.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "bench/bench_form.h"
#include "program/document/brenic_doc.h"
#include "program/document/logger.h"
#include "program/graph/graph_view.h"
#include "tests/program/graph/graph_trip_builder.h"

namespace {

constexpr uint16_t kChannels = 16;
// The long trip; the short form's is still long enough to be summarised on two threads.
const uint32_t kLong = benchform::Pick<uint32_t>(1000000, 540000);
const QSize kSize(1200, 700);

QApplication& App() {
  static std::unique_ptr<QApplication> app = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Plot settings are read from a settings folder of the benchmark's own.
    const auto dir = std::filesystem::temp_directory_path() / "velmora-graph-bench";
    std::filesystem::create_directories(dir);
    ::setenv("OMBRELO_CONFIG_DIR", dir.c_str(), 1);
    static int argc = 1;
    static char name[] = "graph_draw_bench";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QApplication>(argc, argv);
  }();
  return *app;
}

// A logger of 16 temperature channels, each a slow wave with noise of its own.
CLogger* MakeTrip(uint32_t readings) {
  graphtest::LoggerSpec spec;
  spec.stampTimes = false;
  for (uint16_t c = 0; c < kChannels; ++c) {
    graphtest::SensorSpec sensor;
    sensor.scaleLow = -40;
    sensor.scaleHigh = 60;
    sensor.plotId = static_cast<uint16_t>(16 + c % 4);
    sensor.values.resize(readings);
    uint32_t seed = 12345u + c;
    for (uint32_t i = 0; i < readings; ++i) {
      seed = seed * 1664525u + 1013904223u;
      sensor.values[i] = 5 + c + 4 * std::sin(i / 5000.0 + c) + (seed >> 24) / 128.0;
    }
    spec.sensors.push_back(std::move(sensor));
  }
  return graphtest::MakeLogger(spec);
}

struct Graph {
  explicit Graph(uint32_t readings) {
    SELECTION_ENTRY entry;
    entry.logger = MakeTrip(readings);
    entry.channelMask = -1;
    doc.SelectLogger(entry, false);
    doc.AddView(&view);
  }
  ~Graph() { doc.RemoveView(&view); }
  bool appMade = (App(), true);  // before any widget
  CBrenicDoc doc;
  CGraph2DLineView view;
};

void FirstDraw(benchmark::State& state, uint32_t readings) {
  Graph graph(readings);
  for (auto _ : state) {
    graph.view.RebuildSeries();
    benchmark::DoNotOptimize(graph.view.RenderImage(kSize));
  }
}

void BM_FirstDraw_1k(benchmark::State& state) { FirstDraw(state, 1000); }
void BM_FirstDraw_1M(benchmark::State& state) { FirstDraw(state, kLong); }

void BM_Repaint_1k(benchmark::State& state) {
  Graph graph(1000);
  graph.view.OnInitialUpdate();
  for (auto _ : state) benchmark::DoNotOptimize(graph.view.RenderImage(kSize));
}

// A zoom into the middle of the trip, its repaint and the unzoom; `statistics`: with
// average, highest, lowest and MKT in the panel, computed again for every window.
void ZoomAndBack(benchmark::State& state, uint16_t statistics) {
  Graph graph(kLong);
  graph.doc.DataSet().displayFlags = statistics;
  graph.view.OnInitialUpdate();
  CGraphZoomRect window;
  window.Set(0.3, 0.1, 0.7, 0.9);
  for (auto _ : state) {
    graph.view.PushZoom(window);
    benchmark::DoNotOptimize(graph.view.RenderImage(kSize));
    graph.view.OnGraphUnzoom();
  }
}

void BM_RepaintAfterZoom_1M(benchmark::State& state) { ZoomAndBack(state, 0); }
void BM_RepaintAfterZoomWithStatistics_1M(benchmark::State& state) { ZoomAndBack(state, 0x47); }

// Repaints of a zoomed window alone (what a window that was covered and shown again costs).
void BM_RepaintZoomed_1M(benchmark::State& state) {
  Graph graph(kLong);
  graph.view.OnInitialUpdate();
  CGraphZoomRect window;
  window.Set(0.3, 0.1, 0.7, 0.9);
  graph.view.PushZoom(window);
  for (auto _ : state) benchmark::DoNotOptimize(graph.view.RenderImage(kSize));
}

void BM_ScrollStep_1M(benchmark::State& state) {
  Graph graph(kLong);
  graph.view.OnInitialUpdate();
  CGraphZoomRect window;
  window.Set(0.0, 0.0, 0.4, 1.0);
  graph.view.PushZoom(window);
  bool forward = true;
  for (auto _ : state) {
    graph.view.Scroll(Qt::Horizontal, forward ? ScrollCode::kLineForward : ScrollCode::kLineBack);
    forward = !forward;
    benchmark::DoNotOptimize(graph.view.RenderImage(kSize));
  }
}

}  // namespace

BENCHMARK(BM_FirstDraw_1k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Repaint_1k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstDraw_1M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintAfterZoom_1M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintZoomed_1M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintAfterZoomWithStatistics_1M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollStep_1M)->Unit(benchmark::kMillisecond);
