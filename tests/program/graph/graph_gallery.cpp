// Shows a line graph of a two-logger trip (temperature with specification bands and
// markers, humidity with dew-point stars and a gap) and a zoomed step graph of it, and
// saves what the display shows of each as a PNG so that people can look at them (run
// under Xvfb, at QT_SCALE_FACTOR=1 and 2).
//
//   graph_gallery <output folder> <program folder>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/module.h"
#include "program/graph/graph_view.h"
#include "program/binding/app_settings.h"
#include "program/binding/resource_module.h"
#include "tests/program/gallery_support.h"
#include "tests/program/graph/graph_trip_builder.h"

namespace {

// Two builder functions make synthetic logger specs, which main turns into loggers in one
// document. Two views then attach to that document in turn, and each is configured, shown, redrawn
// and shot. The line view stays attached while the step view is made, so both draw from the same
// readings.
graphtest::LoggerSpec ColdRoom() {
  graphtest::LoggerSpec spec;
  spec.description = "Cold room 3";
  spec.serial = "A10234";
  spec.interval = 300;
  graphtest::SensorSpec air;
  air.name = "Air";
  air.plotId = 17;
  air.scaleLow = -10;
  air.scaleHigh = 20;
  air.specLow = 2;
  air.specHigh = 8;
  // Without the bump the values stay within 5 ± 2.8, or 2.2 to 7.8, inside the 2 to 8 limits.
  // Readings 151 to 174 gain 4.5 and peak near 12, so exactly one stretch goes above the high
  // limit.
  for (int i = 0; i < 288; ++i)
    air.values.push_back(5 + 2.5 * std::sin(i / 20.0) + (i > 150 && i < 175 ? 4.5 : 0) + 0.3 * std::sin(i * 1.7));
  graphtest::SensorSpec probe = air;
  probe.name = "Probe";
  probe.plotId = 19;
  // Probe keeps the scale and limits copied from air. Squeezing its values turns 12 into 8.7, so
  // the same stretch only just passes 8.
  for (double& v : probe.values) v = v * 0.6 + 1.5;
  spec.sensors = {air, probe};
  return spec;
}

graphtest::LoggerSpec Dock() {
  graphtest::LoggerSpec spec;
  spec.description = "Dock B";
  spec.serial = "B00871";
  spec.interval = 600;
  spec.first.wMinute = 30;
  graphtest::SensorSpec rh;
  rh.name = "Humidity";
  rh.type = kSensorHumidity;
  rh.unitCode = 4;
  rh.scaleLow = 0;
  rh.scaleHigh = 100;
  rh.specLow = 30;
  rh.specHigh = 85;
  rh.plotId = 18;
  for (int i = 0; i < 140; ++i) {
    rh.values.push_back(62 + 15 * std::sin(i / 9.0));
    // One status goes in per value, keeping the two lists equally long. Readings 60 to 65 get
    // 0xC000; 7, 32, 57, 82, 107 and 132 get 0x80.
    rh.status.push_back(i >= 60 && i < 66 ? 0xC000 : (i % 25 == 7 ? 0x80 : 0));
  }
  spec.sensors = {rh};
  return spec;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  gallery::Gallery g(argc, argv, "graph_gallery", true);
  if (g.ExitCode() != 0) return g.ExitCode();
  CAppSettings settings;
  settings.ReadLocaleFormats();
  settings.m_wTempScale = 1;
  settings.m_wSensorAxisRatio = 35;
  settings.m_wCalculatedValues = 0x57;
  settings.m_nTimeZoneIndex = -1;
  SetAppSettings(&settings);

  CBrenicDoc doc;
  graphtest::AddLogger(doc, graphtest::MakeLogger(ColdRoom()));
  graphtest::AddLogger(doc, graphtest::MakeLogger(Dock()));
  doc.SetDisplayFlags(0x57, 0x57, false);

  auto line = std::make_unique<CGraph2DLineView>();
  line->Settings()->flags |= CGraphData::kTitle;
  doc.AddView(line.get());
  line->OnInitialUpdate();
  line->Settings()->title = "Cold chain: Cold room 3 and Dock B";
  CGraphSensorPlot& air = line->Plots()[0];
  // Clears bits 2 to 5, writes 2 there and sets bits 6 to 8, leaving the others alone: flags of 0
  // would become 0x1C8.
  air.flags = static_cast<uint16_t>((air.flags & ~0x3C) | (2 << 2) | 0x1C0);  // bands
  air.aboveColour = 0x9090FF;
  air.belowColour = 0xFFC090;
  air.withinColour = 0xE8F4E8;
  line->Plots()[1].markerFrequency = 12;
  line->Plots()[2].markerFrequency = 0;
  line->Plots()[2].flags |= CGraphSensorPlot::kDewPointStars;
  line->setWindowTitle("Line graph");
  line->resize(1000, 680);
  line->show();
  line->Redraw();
  g.Shoot(line.get(), "line", nullptr, 500);

  auto step = std::make_unique<CGraph2DStepView>();
  doc.AddView(step.get());
  step->OnInitialUpdate();
  CGraphZoomRect window;
  window.Set(0.35, 0.2, 0.6, 0.85);
  step->PushZoom(window);
  step->Plots()[0].markerFrequency = 3;
  step->setWindowTitle("Step graph, zoomed");
  step->resize(1000, 680);
  step->show();
  step->Redraw();
  g.Shoot(step.get(), "step-zoomed", nullptr, 500);
  // The document was given raw pointers while the unique_ptrs own the views, so both are detached
  // before main's end destroys them.
  doc.RemoveView(step.get());
  doc.RemoveView(line.get());
  // The registered pointer refers to a local of main, so it is cleared before that local goes.
  SetAppSettings(nullptr);
  SetDisplayModule(nullptr);
  SetPrintModule(nullptr);
  return 0;
}
