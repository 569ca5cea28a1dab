// One plotted series of a graph view: how one sensor of one logger is drawn (line,
// markers, specification display, colours, read from its "PlotSensor<n>" section), its
// names in both languages, the ranges its Y axis is built from, the statistics of the
// readings in view for the information panel, and a summary of its readings made once
// per document change so that a paint costs what is visible, not the whole trip.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "program/graph/graph_data.h"
#include "program/graph/series_summary.h"

class CBrenicDoc;
class CUserCalculation;
class CLogger;
struct SENSOR_RECORD;
struct READINGS_REQUEST_KIND2;

class CGraphSensorPlot {
 public:
  // Flags.
  static constexpr uint16_t kPlotted = 0x0001;
  static constexpr uint16_t kUserStyle = 0x0002;
  static constexpr uint16_t kSpecMask = 0x003C;  // bits 2-5: 0 none, 1 lines, 2 regions
  static constexpr uint16_t kRegionAbove = 0x0040;
  static constexpr uint16_t kRegionBelow = 0x0080;
  static constexpr uint16_t kRegionWithin = 0x0100;
  static constexpr uint16_t kLines = 0x0400;
  static constexpr uint16_t kDewPointStars = 0x0800;
  static constexpr uint16_t kPhiComputed = 0x1000;
  static constexpr uint16_t kMktComputed = 0x2000;
  static constexpr uint16_t kUserComputed = 0x4000;

  static constexpr int kColourRows = 13;

  // Every field 0 except marker frequency 1 and no computed readings.
  void Init();
  // Binds the entry to series `series` of the document's data set, loads its settings,
  // its statistics over every reading and its ranges.
  void Attach(CBrenicDoc* document, uint16_t series);
  // What Attach does before it makes the readings summary: binds the entry and loads its
  // settings (for entries whose summaries are made together, from Readings()).
  void Bind(CBrenicDoc* document, uint16_t series);
  void Load();
  void SetDefaults();
  int GetColourIndex() const;
  // A related but different colour for a later entry of the same colour; false when the
  // row has none left.
  bool DeriveColour();
  void UpdateRange();
  // Statistics of readings first to last (-1: to the end); recomputed only when the range
  // or the temperature scale changed.
  void ComputeSeries(int32_t first, int32_t last);
  // The total of the user's formula over the valid readings first to last into
  // `userTotal`; false when a reading fails it (the total then is not shown).
  bool ComputeUserTotal(const CUserCalculation& definition, uint32_t first, uint32_t last, uint32_t interval);
  // The readings the summary is made from (CGraphModel makes the summaries of its
  // entries together).
  CSeriesReadings Readings() const;
  // How `from` is drawn (line, markers, specification display, colours and the flags that
  // say so), over this entry's; its series, sensor and statistics stay.
  void TakeAppearance(const CGraphSensorPlot& from);

  int SpecDisplay() const { return (flags >> 2) & 0xF; }
  bool IsPlotted() const { return (flags & kPlotted) != 0; }
  CLogger* Logger() const;
  // The sensor's position in its logger (-1 without a sensor).
  int SensorPosition() const;
  const READINGS_REQUEST_KIND2* Channel() const;
  uint32_t ReadingCount() const;
  const std::string& Name(bool display) const { return display ? displayName : printName; }
  // The upper and lower specification limits; false when the sensor shows none.
  bool GetSpecLimits(double& upper, double& lower) const;

  uint16_t flags = 0;
  int32_t lineStyle = 0;
  int32_t limitStyle = 0;
  int32_t markerStyle = 0;
  int32_t markedStyle = 0;
  int32_t lineWidth = 0;
  int32_t markerSize = 0;
  int32_t markerFrequency = 1;
  COLORREF sensorColour = 0;
  COLORREF aboveColour = 0;
  COLORREF belowColour = 0;
  COLORREF withinColour = 0;
  COLORREF markedColour = 0;
  int32_t decimals = 0;
  double sensorHigh = 0.0;
  double sensorLow = 0.0;
  double dataMax = 0.0;
  double dataMin = 0.0;
  double visibleHigh = 0.0;
  double visibleLow = 0.0;
  double visibleAverage = 0.0;
  double userTotal = 0.0;
  double phiAerobic = 0.0;
  double phiAnaerobic = 0.0;
  double mkt = 0.0;
  CBrenicDoc* document = nullptr;
  const SENSOR_RECORD* sensor = nullptr;
  uint16_t series = 0;
  uint16_t unitWord = 0;
  int32_t firstComputed = -1;
  int32_t lastComputed = 0;
  std::string displayName;
  std::string printName;
  std::shared_ptr<const CSeriesSummary> summary;
};
