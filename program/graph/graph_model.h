// The line or step graph of a document, apart from any widget: the settings it is drawn
// with, one plot entry per series of the document's data set, the value axes the entries
// share, the information panel's row labels and the rows the loggers' kinds add to it. A
// view keeps one and rebuilds it on the document's updates; a copy or a printed page can
// make one of a document on its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "program/graph/graph_data.h"
#include "program/graph/graph_panel_model.h"
#include "program/graph/graph_sensor_plot.h"
#include "program/graph/graph_zoom.h"

class CBrenicDoc;
struct CGraphDrawContext;

class CGraphModel {
 public:
  // The panel rows every graph has.
  static constexpr uint32_t kBasePanelRows = 0x06EF;

  explicit CGraphModel(std::unique_ptr<CGraphData> settings = std::make_unique<CGraphData>());
  ~CGraphModel();
  CGraphModel(const CGraphModel&) = delete;
  CGraphModel& operator=(const CGraphModel&) = delete;

  // New entries for the document's series (none without a document). A sensor keeps the
  // appearance its entry had; the others take automatic colours and markers. Then the
  // axes, and the title and comment when they follow the document.
  void RebuildSeries(CBrenicDoc* document);
  // The entries' summaries and ranges made again from their readings and put on the
  // axes again; the axes keep their settings.
  void RefreshPlots();
  // The statistics of each entry over the readings inside the window's time range.
  void ComputeVisible(CBrenicDoc* document, const CGraphZoomRect& window);
  // The title and comment, taken from the document when they follow it.
  std::string GetTitleText(CBrenicDoc* document);
  std::string GetCommentText(CBrenicDoc* document);

  CGraphData& Settings() { return *settings_; }
  const CGraphData& Settings() const { return *settings_; }
  // The settings a drawing with `context` uses: its own copy when it brings one.
  const CGraphData& DrawnSettings(const CGraphDrawContext& context) const;
  std::vector<CGraphSensorPlot>& Plots() { return plots_; }
  const std::vector<CGraphSensorPlot>& Plots() const { return plots_; }
  uint32_t PanelRows() const { return panelRows_; }
  const CGraphPanelLabels& PanelLabels() const { return panelLabels_; }

 private:
  void AssignAxes();
  // Puts every plotted entry on the first axis that takes it.
  void AssignPlots();
  // Makes the readings summaries of the entries, several side by side.
  static void Summarise(std::vector<CGraphSensorPlot>& plots);

  std::unique_ptr<CGraphData> settings_;
  std::vector<CGraphSensorPlot> plots_;
  uint32_t panelRows_ = kBasePanelRows;
  CGraphPanelLabels panelLabels_;
};
