// The reading list of a document of 16 channels x 1,000,000 readings: opening it,
// scrolling a page at a time to the end (one step = the new position and a repaint of
// the visible grid), a jump to the end, and copying 10,000 rows as text. The view's
// memory is reported as the heap it holds while it is open and painted, and as the growth
// of the resident set.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <algorithm>
#include <map>
#include <memory>

#include "bench/bench_form.h"
#include "program/document/brenic_doc.h"
#include "program/reports/report_views.h"
#include "tests/program/reports/trip_logger.h"

namespace {

constexpr int kChannels = 16;
// The short form's trip still holds more than the rows one copy takes.
const int kReadings = benchform::Pick(1000000, 20000);

QApplication& App() {
  static int argc = 1;
  static char name[] = "report_view_bench";
  static char* argv[] = {name, nullptr};
  static std::unique_ptr<QApplication> app = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return std::make_unique<QApplication>(argc, argv);
  }();
  return *app;
}

// Resident and peak resident memory in kB.
long StatusKb(const char* field) {
  long value = 0;
  if (FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    const size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f) != nullptr) {
      if (std::strncmp(line, field, n) == 0) value = std::strtol(line + n, nullptr, 10);
    }
    std::fclose(f);
  }
  return value;
}

// The documents, made once each: every channel a slow wave of its own.
CBrenicDoc& Document(int readings = kReadings) {
  static std::map<int, CBrenicDoc*> documents;
  CBrenicDoc*& doc = documents[readings];
  if (doc == nullptr) {
    App();
    std::vector<reporttest::SensorTrip> sensors(kChannels);
    for (int c = 0; c < kChannels; ++c) {
      sensors[static_cast<size_t>(c)].values.resize(static_cast<size_t>(readings));
      for (int i = 0; i < readings; ++i)
        sensors[static_cast<size_t>(c)].values[static_cast<size_t>(i)] = ((i / 97 + c * 13 + i % 7) & 0xFF) / 4.0 - 10.0;
    }
    doc = new CBrenicDoc();
    SELECTION_ENTRY entry;
    entry.logger = reporttest::MakeTripLogger(CSysTime(2024, 1, 1, 1, 0, 0), 60, sensors, "BENCH16");
    entry.channelMask = -1;
    doc->SelectLogger(entry, false);
  }
  return *doc;
}

std::unique_ptr<CReportView> OpenList(int readings = kReadings) {
  CBrenicDoc& doc = Document(readings);  // and the application, before the first widget
  auto view = std::unique_ptr<CReportView>(static_cast<CReportView*>(NewReportView(0x101)));
  doc.AddView(view.get());
  view->resize(1280, 800);
  view->show();
  view->OnInitialUpdate();
  view->UpdateScrollBars();
  return view;
}

void Paint(const CReportView& view, QImage& image) {
  QPainter painter(&image);
  view.PaintGrid(painter, image.size());
}

// Bytes of heap in use.
double HeapBytes() { return static_cast<double>(mallinfo2().uordblks); }

// Opening the list of a trip of state.range(0) readings per channel; view_heap_kB is the
// heap the open, painted view holds and view_kB the growth of the resident set, both
// after one open and close that loaded what every view shares (fonts, styles).
void BM_OpenReadingList(benchmark::State& state) {
  const int readings = static_cast<int>(state.range(0));
  CBrenicDoc& doc = Document(readings);
  QImage image(1280, 800, QImage::Format_RGB32);
  {
    std::unique_ptr<CReportView> warm = OpenList(readings);
    Paint(*warm, image);
    doc.RemoveView(warm.get());
  }
  long grown = 0;
  double held = 0;
  for (auto _ : state) {
    const long before = StatusKb("VmRSS:");
    const double heapBefore = HeapBytes();
    std::unique_ptr<CReportView> view = OpenList(readings);
    Paint(*view, image);
    held = std::max(held, HeapBytes() - heapBefore);
    grown = std::max(grown, StatusKb("VmRSS:") - before);
    doc.RemoveView(view.get());
  }
  state.counters["view_kB"] = static_cast<double>(grown);
  state.counters["view_heap_kB"] = held / 1024.0;
}

void BM_ScrollStep(benchmark::State& state) {
  std::unique_ptr<CReportView> view = OpenList();
  const QSize size = view->GridWidget()->viewport()->size();
  QImage image(size, QImage::Format_RGB32);
  const long before = StatusKb("VmRSS:");
  int position = 0;
  int64_t steps = 0;
  for (auto _ : state) {
    position += view->VerticalPage();
    if (position > view->VerticalMaximum()) position = 0;
    view->SetVerticalPosition(position);
    Paint(*view, image);
    ++steps;
  }
  state.counters["rows_per_step"] = view->VerticalPage();
  state.counters["grown_kB"] = static_cast<double>(StatusKb("VmRSS:") - before);
  state.counters["peak_MB"] = static_cast<double>(StatusKb("VmHWM:")) / 1024.0;
  Document().RemoveView(view.get());
}

void BM_ScrollToEnd(benchmark::State& state) {
  std::unique_ptr<CReportView> view = OpenList();
  QImage image(view->GridWidget()->viewport()->size(), QImage::Format_RGB32);
  bool end = false;
  for (auto _ : state) {
    end = !end;
    view->SetVerticalPosition(end ? view->VerticalMaximum() : 0);
    Paint(*view, image);
  }
  state.counters["rows"] = view->Report().Rows();
  Document().RemoveView(view.get());
}

void BM_Copy10000Rows(benchmark::State& state) {
  std::unique_ptr<CReportView> view = OpenList();
  size_t bytes = 0;
  int first = 1;
  for (auto _ : state) {
    const std::string text = view->Report().CopyText(first, first + 10000);
    bytes = text.size();
    first = (first + 123457) % (kReadings - 10000) + 1;
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
  Document().RemoveView(view.get());
}

BENCHMARK(BM_OpenReadingList)->Arg(1000)->Arg(kReadings)->Unit(benchmark::kMillisecond)->Iterations(benchform::Iterations(5));
BENCHMARK(BM_ScrollStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollToEnd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Copy10000Rows)->Unit(benchmark::kMillisecond)->Iterations(benchform::Iterations(10));

}  // namespace
