/*
 * Turns a document's series into plot entries, keeps their statistics and ranges, and spreads them
 * over the shared value axes. A rebuild makes the new entries aside, carries over the old
 * appearance, swaps them in, and then assigns the axes. The axes keep pointers to the entries, so
 * their lists are cleared before the entries are replaced or assigned again. Assigning also works
 * out which panel rows the loggers add. ComputeVisible is separate and just renews the statistics
 * for a zoom window.
 */
#include "program/graph/graph_model.h"

#include <algorithm>
#include <cmath>

#include "program/document/brenic_doc.h"
#include "program/document/logger.h"
#include "program/graph/graph_draw_context.h"
#include "program/graph/graph_time_base.h"

namespace {

// Supplies the bits that kBasePanelRows lacks: 0x010 for the instrument identity, 0x100 for the
// trip number and 0x800 for the time zone. For types 1, 3 and 4 the zone row depends on the
// logger's times not being local already.
uint32_t ProductTypeRows(const CLogger* logger) {
  if (logger == nullptr) return 0;
  const bool zoned = (logger->StatusFlags() & CLogger::kStatusTimesLocal) == 0;
  switch (logger->ProductType()) {
    case 1:
    case 3: return 0x100 | (zoned ? 0x800 : 0);
    case 2:
    case 13:
    case 14: return 0x800;
    case 4: return 0x10 | 0x100 | (zoned ? 0x800 : 0);
    case 10: return 0x900;
    default: return 0;
  }
}

}  // namespace

CGraphModel::CGraphModel(std::unique_ptr<CGraphData> settings) : settings_(std::move(settings)) {}

// settings_ is declared before plots_, so plots_ is destroyed first and the axes would be left
// with dangling pointers.
CGraphModel::~CGraphModel() {
  // The axes point into the plot entries: they go first.
  for (auto& axis : settings_->axisY) axis.ClearPlots();
}

void CGraphModel::RebuildSeries(CBrenicDoc* doc) {
  const size_t n = doc != nullptr ? doc->DataSet().SeriesCount() : 0;
  // The axes hold pointers into the entries about to be replaced.
  for (auto& axis : settings_->axisY) axis.ClearPlots();
  std::vector<CGraphSensorPlot> fresh(n);
  for (size_t i = 0; i < n; ++i) {
    fresh[i].Init();
    fresh[i].Bind(doc, static_cast<uint16_t>(i));
  }
  Summarise(fresh);
  for (CGraphSensorPlot& entry : fresh) {
    entry.ComputeSeries(0, -1);
    entry.UpdateRange();
  }
  // A sensor keeps its appearance across rebuilds. It is found by its logger and its
  // position there: plot numbers repeat within a logger.
  for (CGraphSensorPlot& entry : fresh) {
    // This has to run while plots_ still holds the old entries, before the move below. An old
    // entry without a logger matches nothing.
    for (const CGraphSensorPlot& old : plots_) {
      if (old.Logger() != nullptr && old.Logger() == entry.Logger() && old.SensorPosition() == entry.SensorPosition()) {
        entry.TakeAppearance(old);
        break;
      }
    }
  }
  plots_ = std::move(fresh);
  // Automatic colours and markers.
  int marker = 0;
  for (size_t i = 0; i < plots_.size(); ++i) {
    if ((plots_[i].flags & CGraphSensorPlot::kUserStyle) != 0) continue;
    // Later automatic entries with the same colour derive another. Of three equal entries, the
    // second and third both derive at i = 0 and may still match each other, so i = 1 compares them
    // again. Entries styled by the user are left out on both sides.
    for (size_t k = i + 1; k < plots_.size(); ++k) {
      if ((plots_[k].flags & CGraphSensorPlot::kUserStyle) == 0 && plots_[k].sensorColour == plots_[i].sensorColour)
        plots_[k].DeriveColour();
    }
    plots_[i].markerStyle = marker;
    // Runs through 0 to 12, the shapes DrawShapeMarker knows, and starts again. Entries styled by
    // the user use up no number.
    marker = marker == 12 ? 0 : marker + 1;
  }
  AssignAxes();
  GetTitleText(doc);
  GetCommentText(doc);
}

void CGraphModel::AssignAxes() {
  for (uint16_t i = 0; i < CGraphData::kAxes; ++i) {
    settings_->axisY[i].Reset(i);
    settings_->axisY[i].ClearPlots();
  }
  AssignPlots();
}

// Works the panel rows, axis count and time zone flag out afresh from the plotted entries. Callers
// clear the axes' lists first.
void CGraphModel::AssignPlots() {
  panelRows_ = kBasePanelRows;
  settings_->usedAxes = 0;
  settings_->flags &= static_cast<uint16_t>(~CGraphData::kTimeZonePage);
  for (CGraphSensorPlot& entry : plots_) {
    if (!entry.IsPlotted()) continue;
    for (uint16_t j = 0; j < CGraphData::kAxes; ++j) {
      // Holds the highest axis index tried so far; the line after the loop turns it into a count.
      // If axis 0 refuses an entry and axis 1 takes it, the index is 1 and the count 2. With
      // nothing plotted the count is still 1.
      if (settings_->usedAxes < j) settings_->usedAxes = j;
      if (settings_->axisY[j].MergeSensorRange(&entry, j)) break;
    }
    panelRows_ |= ProductTypeRows(entry.Logger());
  }
  settings_->usedAxes = static_cast<uint16_t>(settings_->usedAxes + 1);
  if ((panelRows_ & 0x800) != 0) settings_->flags |= CGraphData::kTimeZonePage;
}

void CGraphModel::Summarise(std::vector<CGraphSensorPlot>& plots) {
  std::vector<CSeriesReadings> readings;
  readings.reserve(plots.size());
  for (const CGraphSensorPlot& entry : plots) readings.push_back(entry.Readings());
  // The summaries come back in the order of the readings, so index i stands for the same entry in
  // both.
  std::vector<std::shared_ptr<const CSeriesSummary>> made = MakeSeriesSummaries(readings);
  for (size_t i = 0; i < plots.size(); ++i) plots[i].summary = std::move(made[i]);
}

void CGraphModel::RefreshPlots() {
  Summarise(plots_);
  for (CGraphSensorPlot& entry : plots_) entry.UpdateRange();
  // Only the lists: the axes keep their settings.
  for (auto& axis : settings_->axisY) axis.ClearPlots();
  AssignPlots();
}

void CGraphModel::ComputeVisible(CBrenicDoc* doc, const CGraphZoomRect& w) {
  if (doc == nullptr) return;
  const CGraphTimeBase base = CGraphTimeBase::Of(*doc);
  const double n = base.intervals == 0 ? 1.0 : static_cast<double>(base.intervals);
  // The window's edges are fractions of the whole time span. With 10 intervals, x0 = 0.25 gives
  // slot 2 (rounded down) and x1 = 0.75 gives slot 8 (rounded to nearest).
  const int64_t firstSlot = static_cast<int64_t>(std::floor(w.x0 * n));
  const int64_t lastSlot = static_cast<int64_t>(std::floor(w.x1 * n + 0.5));
  for (CGraphSensorPlot& entry : plots_) {
    // Slots of the common grid become this series' own reading numbers.
    CSeriesPlacement place;
    if (!base.Place(*doc, entry, place)) continue;
    const int64_t first = std::max<int64_t>(0, place.FirstReadingAtOrAfter(firstSlot));
    const int64_t last = std::min<int64_t>(place.count - 1, place.LastReadingAtOrBefore(lastSlot));
    // No reading of this series lies in the window, so the entry keeps the statistics it had.
    if (last < first) continue;
    entry.ComputeSeries(static_cast<int32_t>(first), static_cast<int32_t>(last));
  }
}

const CGraphData& CGraphModel::DrawnSettings(const CGraphDrawContext& context) const {
  return context.settings != nullptr ? *context.settings : *settings_;
}

std::string CGraphModel::GetTitleText(CBrenicDoc* doc) {
  // The text is stored in the settings as well as returned, which is why RebuildSeries can call
  // this and drop the result.
  if ((settings_->flags & CGraphData::kAutoTitle) != 0 && doc != nullptr) settings_->title = doc->GetFirstCustomText(0);
  return settings_->title;
}

std::string CGraphModel::GetCommentText(CBrenicDoc* doc) {
  if ((settings_->flags & CGraphData::kAutoComment) != 0 && doc != nullptr)
    settings_->comment = doc->GetFirstCustomText(1);
  return settings_->comment;
}
