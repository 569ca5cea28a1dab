// The display settings of one graph: which parts are drawn, colours, grid styles, title and
// comment texts, one time axis and thirty-two value axes. A value axis also keeps, while a
// view draws, the plots drawn against it and the value ranges merged from them; whether
// two plots may share an axis is decided here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CRegistryKey;
class CGraphSensorPlot;

// Windows-style colour: 0x00BBGGRR.
using COLORREF = uint32_t;

class CGraphViewAxis {
 public:
  static constexpr uint16_t kGrid = 0x0001;
  static constexpr uint16_t kTick = 0x0002;

  CGraphViewAxis();
  virtual ~CGraphViewAxis() = default;

  virtual COLORREF GetDefaultBackground() const { return 0xFFFFFF; }
  virtual COLORREF GetDefaultForeground() const { return 0; }
  virtual COLORREF GetDefaultGridColor() const { return 0xC0C0C0; }
  virtual void Load(uint16_t axis);
  virtual void Reset(uint16_t axis);
  virtual void Save(uint16_t axis) const;
  // The registry section of the axis; an axis without one is neither loaded nor saved.
  virtual std::string GetKeyName(uint16_t /*axis*/) const { return {}; }

  uint16_t flags = kGrid | kTick;
  uint16_t gridStyle = 2;
  COLORREF gridColour = 0xC0C0C0;
  COLORREF background = 0xFFFFFF;
  COLORREF foreground = 0;
};

class CGraphViewAxisX : public CGraphViewAxis {
 public:
  std::string GetKeyName(uint16_t axis) const override;
};

class CGraphViewAxisY : public CGraphViewAxis {
 public:
  std::string GetKeyName(uint16_t axis) const override;
  // Everything but the plot list's storage, which only grows.
  CGraphViewAxisY& operator=(const CGraphViewAxisY& other);

  void ClearPlots();
  bool ContainsPlot(const CGraphSensorPlot* plot) const;
  CGraphSensorPlot* GetPlot(size_t i) const { return i < plots_.size() ? plots_[i] : nullptr; }
  size_t PlotCount() const { return plots_.size(); }
  // Adds the plot when it may share this axis with the plots already on it; widens the
  // ranges and loads the axis's own settings. False when the plot does not fit.
  bool MergeSensorRange(CGraphSensorPlot* plot, uint16_t axis);
  // 0 to 1 over the display range (display flag) or the sensor range; clamped.
  double ValueToFraction(double value, bool display) const;
  // The unit of the first plot through `pattern` ("%s" when empty); empty without a unit.
  std::string FormatUnitLabel(const char* pattern) const;

  int32_t decimals = 0;
  double sensorHigh = 0.0;
  double sensorLow = 0.0;
  double dataMin = 0.0;
  double dataMax = 0.0;
  double displayLow = 0.0;
  double displayHigh = 0.0;

 private:
  std::vector<CGraphSensorPlot*> plots_;  // not owned
};

class CGraphData {
 public:
  // Flags.
  static constexpr uint16_t kModified = 0x0001;
  static constexpr uint16_t kComment = 0x0080;
  static constexpr uint16_t kAutoComment = 0x0100;
  static constexpr uint16_t kAutoTitle = 0x0200;
  static constexpr uint16_t kSystemColours = 0x2000;
  static constexpr uint16_t kTimeZonePage = 0x4000;
  static constexpr uint16_t kTitle = 0x8000;
  static constexpr int kAxes = 32;

  CGraphData() = default;
  virtual ~CGraphData() = default;
  CGraphData(const CGraphData& other) { *this = other; }
  // A copy is never marked modified.
  CGraphData& operator=(const CGraphData& other);

  virtual void Load(CRegistryKey& key, const char* section);
  virtual void Save(CRegistryKey& key, const char* section);

  // The first used axis whose plots hold `plot`; null when none does.
  const CGraphViewAxisY* FindAxisOfPlot(const CGraphSensorPlot* plot) const;

  int AxisMode() const { return (flags >> 1) & 3; }
  int AxisColoured() const { return (flags >> 3) & 3; }
  // The information panel's place: 0 none, 1 bottom, 2 top, 3 left, 4 right.
  int PanelPosition() const { return (flags >> 10) & 7; }
  void SetPanelPosition(int position);

  uint16_t flags = 0;
  uint16_t markerFrequency = 1;
  uint16_t usedAxes = 0;
  uint32_t panelItems = 0;
  uint16_t gridStyleY = 2;
  uint16_t gridStyleZ = 2;
  COLORREF borderBackground = 0xFFFFFF;
  COLORREF borderForeground = 0;
  COLORREF commentBackground = 0xFFFFFF;
  COLORREF commentForeground = 0;
  COLORREF panelBackground = 0xFFFFFF;
  COLORREF panelForeground = 0;
  COLORREF gridColourY = 0xC0C0C0;
  COLORREF gridColourZ = 0xC0C0C0;
  std::string title;
  std::string comment;
  CGraphViewAxisX axisX;
  CGraphViewAxisY axisY[kAxes];
};

// The default settings of the line and step graphs ("Graph.2D"), loaded from the registry
// the first time they are asked for.
CGraphData& GetDefaultGraphData2D();
// Reads "Graph.2D" again (after the settings changed).
void ReloadDefaultGraphData2D();
