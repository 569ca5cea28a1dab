/*
 * Holds the settings of a graph and decides which plots share a value axis. Load and Save carry
 * the settings between the registry and CGraphData, and an axis reads and writes a section of its
 * own under the name GetKeyName gives it. ClearPlots empties a value axis, MergeSensorRange then
 * offers it plots one at a time and widens its ranges, and ValueToFraction and FormatUnitLabel
 * work from what was merged. One default object for "Graph.2D" serves the whole process: it is
 * built on first use and replaced on a reload.
 */
#include "program/graph/graph_data.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "program/document/logger.h"
#include "program/document/numeric_utils.h"
#include "program/document/sensor_record.h"
#include "program/graph/graph_sensor_plot.h"
#include "program/binding/app_settings.h"
#include "program/binding/registry_key.h"
#include "program/binding/resource_module.h"

namespace {

// A sensor's value axis is shared only by plots of one kind: the unit block in use.
uint16_t SensorTypeOf(const CGraphSensorPlot* plot) {
  // A missing plot or a plot without a sensor counts as type 0, so callers can compare types
  // without null tests of their own.
  return plot != nullptr && plot->sensor != nullptr ? plot->sensor->SensorType : 0;
}

// The length is bounded by the size of the units field, so a text that fills the field without a
// closing zero is still read within it.
std::string UnitsTextOf(const CGraphSensorPlot* plot) {
  if (plot == nullptr || plot->sensor == nullptr) return {};
  const char* text = plot->sensor->UnitsText;
  return std::string(text, strnlen(text, sizeof plot->sensor->UnitsText));
}

bool IsTemperatureType(uint16_t type) { return type == kSensorTemperature || type == kSensorThermocouple; }

// Decimals beyond nine do not fit the integer powers of ten.
int ClampDecimals(int decimals) { return std::clamp(decimals, 0, 9); }

}  // namespace

// ---- axes -----------------------------------------------------------------------------

CGraphViewAxis::CGraphViewAxis() = default;

// Passes the present value of each member as the fallback of its read. An axis without a section
// name, or whose section does not open, stays as it was. The two flag bits are set or cleared
// singly, so other bits in flags survive.
void CGraphViewAxis::Load(uint16_t axis) {
  const std::string name = GetKeyName(axis);
  if (name.empty()) return;
  CRegistryKey key(name.c_str(), CRegistryKey::kReadAccess);
  if (!key.IsOpen()) return;
  if (key.ReadDword("Grid", (flags & kGrid) != 0) != 0) flags |= kGrid; else flags &= ~kGrid;
  if (key.ReadDword("Tick", (flags & kTick) != 0) != 0) flags |= kTick; else flags &= ~kTick;
  gridStyle = static_cast<uint16_t>(key.ReadDword("Style", gridStyle));
  gridColour = key.ReadDword("Color", gridColour);
  background = key.ReadDword("Background", background);
  foreground = key.ReadDword("Foreground", foreground);
}

// Replaces flags as a whole, unlike Load. Axes 0 and 1 get grid and ticks (value 3), axis 2 and
// higher get ticks alone (value 2).
void CGraphViewAxis::Reset(uint16_t axis) {
  gridStyle = 2;
  flags = static_cast<uint16_t>((axis < 2 ? kGrid : 0) | kTick);
  background = GetDefaultBackground();
  foreground = GetDefaultForeground();
  gridColour = GetDefaultGridColor();
}

void CGraphViewAxis::Save(uint16_t axis) const {
  const std::string name = GetKeyName(axis);
  if (name.empty()) return;
  CRegistryKey key(name.c_str(), CRegistryKey::kWriteAccess);
  if (!key.IsOpen()) return;
  key.WriteDword("Grid", (flags & kGrid) != 0 ? 1 : 0);
  key.WriteDword("Tick", (flags & kTick) != 0 ? 1 : 0);
  key.WriteDword("Style", gridStyle);
  key.WriteDword("Color", gridColour);
  key.WriteDword("Background", background);
  key.WriteDword("Foreground", foreground);
}

std::string CGraphViewAxisX::GetKeyName(uint16_t axis) const { return "Axis_X_" + std::to_string(axis); }

std::string CGraphViewAxisY::GetKeyName(uint16_t axis) const { return "Axis_Y_" + std::to_string(axis); }

// Of the flags just the grid and tick bits are taken over; other bits of this axis stay. The plot
// list is copied as pointers, so both axes then refer to the same plots.
CGraphViewAxisY& CGraphViewAxisY::operator=(const CGraphViewAxisY& other) {
  if (this == &other) return *this;
  flags = static_cast<uint16_t>((flags & ~(kGrid | kTick)) | (other.flags & (kGrid | kTick)));
  gridStyle = other.gridStyle;
  gridColour = other.gridColour;
  background = other.background;
  foreground = other.foreground;
  decimals = other.decimals;
  sensorHigh = other.sensorHigh;
  sensorLow = other.sensorLow;
  dataMin = other.dataMin;
  dataMax = other.dataMax;
  displayLow = other.displayLow;
  displayHigh = other.displayHigh;
  plots_ = other.plots_;
  return *this;
}

// Clears what was merged but leaves grid, ticks and colours alone, so the axis can be filled again
// with the same look.
void CGraphViewAxisY::ClearPlots() {
  decimals = 0;
  sensorHigh = sensorLow = dataMin = dataMax = displayLow = displayHigh = 0.0;
  plots_.clear();
}

bool CGraphViewAxisY::ContainsPlot(const CGraphSensorPlot* plot) const {
  return std::find(plots_.begin(), plots_.end(), plot) != plots_.end();
}

// The first plot on the axis sets the rule for later ones, and an empty axis takes any plot that
// is not null. A refusal returns before anything is changed, so the plot can still be offered to
// another axis.
bool CGraphViewAxisY::MergeSensorRange(CGraphSensorPlot* plot, uint16_t axis) {
  if (plot == nullptr) return false;
  const uint16_t type = SensorTypeOf(plot);
  if (!plots_.empty()) {
    const CGraphSensorPlot* first = plots_.front();
    const uint16_t firstType = SensorTypeOf(first);
    bool fits = false;
    if (firstType == kSensorAnalogue || firstType == kSensorPulse) {
      // For these two types the type alone does not settle the unit, so the units texts must match
      // exactly as well.
      fits = type == firstType && UnitsTextOf(first) == UnitsTextOf(plot);
    } else if (firstType == kSensorHumidity) {
      fits = type == kSensorHumidity;
    } else if (IsTemperatureType(firstType)) {
      if (IsTemperatureType(type)) {
        // Temperatures share an axis when the smaller span is a large enough percentage of the
        // larger. At a ratio of 35, spans of 100 and 40 fit (40 percent) and spans of 100 and 30
        // do not. The axis's span is the merged one, so it can grow with each plot taken.
        const double a = sensorHigh - sensorLow;
        const double b = plot->sensorHigh - plot->sensorLow;
        const double larger = std::max(a, b);
        const CAppSettings* settings = GetAppSettings();
        const double ratio = settings != nullptr ? settings->m_wSensorAxisRatio : 35.0;
        // Two empty spans are alike.
        fits = larger <= 0.0 ? true : 100.0 * std::min(a, b) / larger >= ratio;
      }
    } else {
      fits = type == firstType;
    }
    if (!fits) return false;
  }
  plots_.push_back(plot);
  // A first plot's ranges are copied, not merged: taking the minimum with the zeros left by
  // ClearPlots would turn a range of 20 to 30 into 0 to 30.
  if (plots_.size() == 1) {
    decimals = plot->decimals;
    sensorHigh = plot->sensorHigh;
    sensorLow = plot->sensorLow;
    dataMax = plot->dataMax;
    dataMin = plot->dataMin;
  } else {
    decimals = std::max(decimals, plot->decimals);
    sensorHigh = std::max(sensorHigh, plot->sensorHigh);
    sensorLow = std::min(sensorLow, plot->sensorLow);
    dataMax = std::max(dataMax, plot->dataMax);
    dataMin = std::min(dataMin, plot->dataMin);
  }
  // The margin is five units of the last decimal shown: with one decimal it is 0.5, so data from
  // 20.0 to 25.0 displays as 19.5 to 25.5. It is taken from the data range afresh on each merge
  // and so does not add up. It also gives flat data a span to be drawn in.
  const double margin = 5.0 / IntPowerAsReal(10, ClampDecimals(decimals));
  displayLow = dataMin - margin;
  displayHigh = dataMax + margin;
  // Keeps the margin from showing impossible humidities: data from 98 to 100 without decimals
  // displays as 93 to 100, not 93 to 105.
  if (type == kSensorHumidity) {
    displayLow = std::max(displayLow, 0.0);
    displayHigh = std::min(displayHigh, 100.0);
  }
  // GetKeyName is still resolved virtually inside the base class's Load, so the section read is
  // "Axis_Y_" with this axis number. Load touches look settings and not the ranges merged above.
  CGraphViewAxis::Load(axis);
  return true;
}

double CGraphViewAxisY::ValueToFraction(double value, bool display) const {
  const double low = display ? displayLow : sensorLow;
  const double high = display ? displayHigh : sensorHigh;
  // Both ends are tested before the division, so for an ordinary number an empty range never
  // divides by zero. With a range of 5 to 15, 7.5 gives 0.25, while 20 gives 1.0 and thus sits on
  // the edge.
  if (value <= low) return 0.0;
  if (value >= high) return 1.0;
  return (value - low) / (high - low);
}

std::string CGraphViewAxisY::FormatUnitLabel(const char* pattern) const {
  const CGraphSensorPlot* first = GetPlot(0);
  if (first == nullptr || first->sensor == nullptr) return {};
  std::string unit;
  const SENSOR_UNIT_BLOCK* block = first->sensor->UnitBlock();
  switch (block != nullptr ? block->UnitCode : 0) {
    case 1: unit = LoadDisplayString(14020); break;
    case 2: unit = LoadDisplayString(14021); break;
    case 4: unit = LoadDisplayString(14023); break;
    case 8: unit = LoadDisplayString(14022); break;
    default: unit = UnitsTextOf(first); break;
  }
  if (unit.size() > 8) unit.resize(8);
  // Tested before the pattern is applied, so an axis without a unit yields nothing instead of
  // empty brackets. The pattern is a printf format and must hold exactly one %s.
  if (unit.empty()) return {};
  const std::string format = pattern == nullptr || *pattern == '\0' ? "%s" : pattern;
  char out[128];
  std::snprintf(out, sizeof out, format.c_str(), unit.c_str());
  return out;
}

// ---- settings -------------------------------------------------------------------------

CGraphData& CGraphData::operator=(const CGraphData& other) {
  if (this == &other) return *this;
  flags = static_cast<uint16_t>(other.flags & ~kModified);
  markerFrequency = other.markerFrequency;
  usedAxes = other.usedAxes;
  panelItems = other.panelItems;
  gridStyleY = other.gridStyleY;
  gridStyleZ = other.gridStyleZ;
  borderBackground = other.borderBackground;
  borderForeground = other.borderForeground;
  commentBackground = other.commentBackground;
  commentForeground = other.commentForeground;
  panelBackground = other.panelBackground;
  panelForeground = other.panelForeground;
  gridColourY = other.gridColourY;
  gridColourZ = other.gridColourZ;
  title = other.title;
  comment = other.comment;
  // The 3 stands for the grid and tick bits, as in the value axes' own assignment.
  axisX.flags = static_cast<uint16_t>((axisX.flags & ~3) | (other.axisX.flags & 3));
  axisX.gridStyle = other.axisX.gridStyle;
  axisX.gridColour = other.axisX.gridColour;
  axisX.background = other.axisX.background;
  axisX.foreground = other.axisX.foreground;
  for (int i = 0; i < kAxes; ++i) axisY[i] = other.axisY[i];
  return *this;
}

void CGraphData::SetPanelPosition(int position) {
  // The position lives in bits 10 to 12: position 3 is stored as 0x0C00.
  flags = static_cast<uint16_t>((flags & ~0x1C00) | ((position & 7) << 10));
}

void CGraphData::Load(CRegistryKey& key, const char* section) {
  key.Open(section, CRegistryKey::kReadAccess);
  flags = static_cast<uint16_t>((flags & ~kModified) | kAutoComment | kAutoTitle);
  auto setBit = [this](uint16_t bit, bool on) { flags = static_cast<uint16_t>(on ? flags | bit : flags & ~bit); };
  // Mode and colouring take two bits each, at bits 1 and 3, so mode 2 with colouring 1 gives
  // 0x000C. A stored value out of range falls back to its default first, as a larger number would
  // spill into the neighbouring bits.
  uint32_t mode = key.ReadDword("AxisMode", 0);
  if (mode > 2) mode = 0;
  uint32_t coloured = key.ReadDword("AxisColored", 1);
  if (coloured > 2) coloured = 1;
  flags = static_cast<uint16_t>((flags & ~0x001E) | (mode << 1) | (coloured << 3));
  setBit(0x0020, key.ReadDword("AxisLabel", 0) != 0);
  setBit(0x0040, key.ReadDword("AxisUnits", 1) != 0);
  setBit(kComment, key.ReadDword("Comment", 0) != 0);
  uint32_t legend = key.ReadDword("Legend", 1);
  if (legend > 4) legend = 1;
  SetPanelPosition(static_cast<int>(legend));
  setBit(kTitle, key.ReadDword("Title", 0) != 0);
  markerFrequency = static_cast<uint16_t>(key.ReadDword("WigetFrequency", 1));
  panelItems = key.ReadDword("LegendItems", 43);
  gridStyleY = static_cast<uint16_t>(key.ReadDword("GridStyle_AxisY", 2));
  gridStyleZ = static_cast<uint16_t>(key.ReadDword("GridStyle_AxisZ", 2));
  borderBackground = key.ReadDword("Color.BorderBackground", 0xFFFFFF);
  borderForeground = key.ReadDword("Color.BorderForeground", 0);
  commentBackground = key.ReadDword("Color.CommentBackground", 0xFFFFFF);
  commentForeground = key.ReadDword("Color.CommentForeground", 0);
  panelBackground = key.ReadDword("Color.LegendBackground", 0xFFFFFF);
  panelForeground = key.ReadDword("Color.LegendForeground", 0);
  gridColourY = key.ReadDword("GridColor_AxisY", 0xC0C0C0);
  gridColourZ = key.ReadDword("GridColor_AxisZ", 0xC0C0C0);
  axisX.Load(0);
  axisY[0].Load(0);
  // The other axes start as copies of axis 0; MergeSensorRange loads an axis's own section later,
  // when a plot is put on it.
  for (int i = 1; i < kAxes; ++i) axisY[i] = axisY[0];
}

void CGraphData::Save(CRegistryKey& key, const char* section) {
  // Nothing is written unless the settings are marked modified, and the mark is cleared at the
  // end, so a second call does nothing.
  if ((flags & kModified) == 0) return;
  key.Open(section, CRegistryKey::kWriteAccess);
  key.WriteDword("AxisMode", static_cast<uint32_t>(AxisMode()));
  key.WriteDword("AxisColored", static_cast<uint32_t>(AxisColoured()));
  key.WriteDword("AxisLabel", (flags & 0x0020) != 0 ? 1 : 0);
  key.WriteDword("AxisUnits", (flags & 0x0040) != 0 ? 1 : 0);
  key.WriteDword("Comment", (flags & kComment) != 0 ? 1 : 0);
  key.WriteDword("Legend", static_cast<uint32_t>(PanelPosition()));
  key.WriteDword("Title", (flags & kTitle) != 0 ? 1 : 0);
  key.WriteDword("WigetFrequency", markerFrequency);
  key.WriteDword("LegendItems", panelItems);
  key.WriteDword("GridStyle_AxisY", gridStyleY);
  key.WriteDword("Color.BorderBackground", borderBackground);
  key.WriteDword("Color.BorderForeground", borderForeground);
  key.WriteDword("Color.CommentBackground", commentBackground);
  key.WriteDword("Color.CommentForeground", commentForeground);
  key.WriteDword("Color.LegendBackground", panelBackground);
  key.WriteDword("Color.LegendForeground", panelForeground);
  key.WriteDword("GridColor_AxisY", gridColourY);
  axisX.Save(0);
  axisY[0].Save(0);
  flags &= static_cast<uint16_t>(~kModified);
}

const CGraphViewAxisY* CGraphData::FindAxisOfPlot(const CGraphSensorPlot* plot) const {
  // usedAxes is a plain 16-bit number that may exceed the array, so it is capped here. Plots are
  // compared by address: a copy of a plot is not found.
  const int used = std::min<int>(usedAxes, kAxes);
  for (int i = 0; i < used; ++i) {
    if (axisY[i].ContainsPlot(plot)) return &axisY[i];
  }
  return nullptr;
}

namespace {
std::unique_ptr<CGraphData>& DefaultHolder() {
  // A static inside the function is made on the first call, so it does not depend on the order in
  // which other globals are set up.
  static std::unique_ptr<CGraphData> holder;
  return holder;
}
}  // namespace

CGraphData& GetDefaultGraphData2D() {
  auto& holder = DefaultHolder();
  if (!holder) ReloadDefaultGraphData2D();
  return *holder;
}

void ReloadDefaultGraphData2D() {
  auto& holder = DefaultHolder();
  // The previous object is destroyed here. A reference obtained from GetDefaultGraphData2D must
  // not be kept across a reload.
  holder = std::make_unique<CGraphData>();
  CRegistryKey key;
  holder->Load(key, "Graph.2D");
}
