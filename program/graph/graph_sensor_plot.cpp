/*
 * Turns one series of the document into something the graph can draw and report on. Bind finds the
 * sensor and Load reads how it is drawn; Attach goes on to summarise the readings, compute
 * statistics and take names and ranges. The logger, its channel and the reading count are all
 * reached through the sensor pointer, so an entry without a sensor has no readings. ComputeSeries
 * takes its figures from the summary and remembers the last window, so that asking again for the
 * same one can return early.
 */
#include "program/graph/graph_sensor_plot.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "program/document/analysis_accumulators.h"
#include "program/document/brenic_doc.h"
#include "program/document/logger.h"
#include "program/document/logger_selection.h"
#include "program/binding/app_settings.h"
#include "program/binding/registry_key.h"
#include "program/binding/resource_module.h"

namespace {

struct ColourRow {
  uint16_t plotNumber;
  COLORREF colour;
};

constexpr ColourRow kColours[CGraphSensorPlot::kColourRows] = {
    {16, 0x000000}, {17, 0x0000FF}, {19, 0xFF0000}, {18, 0x00C000}, {70, 0x00E0E0},
    {71, 0xC0C0C0}, {72, 0x2040C0}, {73, 0x2080FF}, {24, 0xFF00FF}, {25, 0x800040},
    {61, 0xFF00FF}, {62, 0x800040}, {63, 0x8000FF}};

// A COLORREF holds red in its lowest byte and blue in its third, so 0x0000FF in the table above is
// red and 0xFF0000 is blue.
constexpr COLORREF Rgb(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<COLORREF>(r) | static_cast<COLORREF>(g) << 8 | static_cast<COLORREF>(b) << 16;
}

uint16_t TemperatureScale() {
  const CAppSettings* settings = GetAppSettings();
  return settings != nullptr ? settings->m_wTempScale : 1;
}

std::string Cut(std::string text) {
  if (text.size() > 31) text.resize(31);
  return text;
}

}  // namespace

void CGraphSensorPlot::Init() {
  *this = CGraphSensorPlot{};
  markerFrequency = 1;
  firstComputed = -1;
  lastComputed = 0;
}

CLogger* CGraphSensorPlot::Logger() const { return sensor != nullptr ? sensor->owner : nullptr; }

int CGraphSensorPlot::SensorPosition() const {
  const CLogger* logger = Logger();
  if (logger == nullptr) return -1;
  // The position is a pointer difference, so the sensor must point into this logger's own
  // contiguous records, as Bind arranges; a copied record would give a meaningless index.
  return static_cast<int>(sensor - &logger->Sensor(0));
}

const READINGS_REQUEST_KIND2* CGraphSensorPlot::Channel() const {
  const CLogger* logger = Logger();
  return logger != nullptr ? logger->ChannelData(SensorPosition()) : nullptr;
}

uint32_t CGraphSensorPlot::ReadingCount() const {
  const READINGS_REQUEST_KIND2* channel = Channel();
  if (channel == nullptr || channel->entries == nullptr) return 0;
  // The channel and the logger each carry a count; the smaller one keeps readers within both.
  return std::min(channel->count, Logger()->ReadingCount());
}

// The order matters: Readings goes through the sensor that Bind sets, while ComputeSeries and
// UpdateRange both read the summary and would find no data before it is made.
void CGraphSensorPlot::Attach(CBrenicDoc* doc, uint16_t index) {
  Bind(doc, index);
  const CSeriesReadings readings = Readings();
  summary = std::make_shared<CSeriesSummary>(readings.entries, readings.count);
  ComputeSeries(0, -1);
  UpdateRange();
}

void CGraphSensorPlot::Bind(CBrenicDoc* doc, uint16_t index) {
  document = doc;
  series = index;
  sensor = nullptr;
  if (doc != nullptr && index < doc->DataSet().SeriesCount()) {
    const CGraphDataSet::Series& s = doc->DataSet().SeriesAt(index);
    SELECTION_ENTRY* entry = doc->DataSet().GetSeriesEntry(index);
    // The limit of 16 keeps an out-of-range sensor number from indexing the logger. When a check
    // fails the sensor stays null and the entry simply has no readings.
    if (entry != nullptr && entry->logger != nullptr && s.sensor < 16) {
      // The logger is the owner of each of its sensor records.
      sensor = &entry->logger->Sensor(s.sensor);
    }
  }
  // Results of the previous sensor must not survive a new binding. ComputeSeries raises a negative
  // start to 0, so a stored start of -1 can match no window and forces a computation.
  flags &= static_cast<uint16_t>(~(kPhiComputed | kMktComputed | kUserComputed));
  firstComputed = -1;
  lastComputed = 0;
  Load();
}

CSeriesReadings CGraphSensorPlot::Readings() const {
  const READINGS_REQUEST_KIND2* channel = Channel();
  return {channel != nullptr ? static_cast<const READING_ENTRY*>(channel->entries) : nullptr, ReadingCount()};
}

void CGraphSensorPlot::TakeAppearance(const CGraphSensorPlot& from) {
  // The low twelve bits say how the series is drawn. The bits above them, among them the three
  // computed flags, describe this entry's own statistics and are left alone.
  constexpr uint16_t kKept = 0x0FFF;
  flags = static_cast<uint16_t>((flags & ~kKept) | (from.flags & kKept));
  lineStyle = from.lineStyle;
  limitStyle = from.limitStyle;
  markerStyle = from.markerStyle;
  markedStyle = from.markedStyle;
  lineWidth = from.lineWidth;
  markerSize = from.markerSize;
  markerFrequency = from.markerFrequency;
  sensorColour = from.sensorColour;
  aboveColour = from.aboveColour;
  belowColour = from.belowColour;
  withinColour = from.withinColour;
  markedColour = from.markedColour;
}

void CGraphSensorPlot::SetDefaults() {
  if (document == nullptr) {
    flags = 0;
    markerSize = 3;
    markerFrequency = 0;
    return;
  }
  // These bits are kPlotted, specification display 1 (lines), the regions above and below, and
  // kLines: 0x0001 + 0x0004 + 0x0040 + 0x0080 + 0x0400.
  flags = 0x04C5;
  lineStyle = 0;
  limitStyle = 0;
  markerStyle = 0;
  markedStyle = 9;
  lineWidth = 2;
  markerSize = 3;
  markerFrequency = 0;
  decimals = 0;
  // The colour depends on the bound sensor, so the sensor has to be set before the defaults are
  // taken.
  sensorColour = kColours[GetColourIndex()].colour;
  aboveColour = 0x0000FF;
  belowColour = 0x0000FF;
  withinColour = 0xE0E0E0;
  markedColour = 0x00C000;
}

void CGraphSensorPlot::Load() {
  // Defaults come first because each one is also the fallback for a value absent from the section,
  // and the whole result when the section cannot be opened.
  SetDefaults();
  if (document == nullptr) return;
  const uint16_t plotNumber = sensor != nullptr ? sensor->plotId : 0;
  const std::string section = "PlotSensor" + std::to_string(plotNumber);
  CRegistryKey key(section.c_str(), CRegistryKey::kReadAccess);
  if (!key.IsOpen()) return;
  uint32_t spec = key.ReadDword("PLOTLIMITS", static_cast<uint32_t>(SpecDisplay()));
  if (spec > 2) spec = 0;
  const uint32_t regions = key.ReadDword("SpecificationRegion", (flags >> 6) & 7) & 7;
  const bool lines = key.ReadDword("PLOTLINES", (flags & kLines) != 0 ? 1 : 0) != 0;
  // The old bits are cleared before the new ones are merged, otherwise a stored 0 could not switch
  // anything off. With nothing stored, spec 1, regions 3 and lines on give back 0x04C5.
  flags = static_cast<uint16_t>((flags & ~(kSpecMask | 0x03C0 | kLines)) | (spec << 2) | (regions << 6) |
                                (lines ? kLines : 0));
  lineStyle = static_cast<int32_t>(key.ReadDword("LINESTYLE", static_cast<uint32_t>(lineStyle)));
  limitStyle = static_cast<int32_t>(key.ReadDword("LIMITSTYLE", static_cast<uint32_t>(limitStyle)));
  markerStyle = static_cast<int32_t>(key.ReadDword("SYMBOLSTYLE", static_cast<uint32_t>(markerStyle)));
  markedStyle = static_cast<int32_t>(key.ReadDword("MarkedStyle", static_cast<uint32_t>(markedStyle)));
  lineWidth = static_cast<int32_t>(key.ReadDword("LINEWIDTH", static_cast<uint32_t>(lineWidth)));
  markerFrequency = static_cast<int32_t>(key.ReadDword("SymbolFrequency", static_cast<uint32_t>(markerFrequency)));
  sensorColour = key.ReadDword("SENSORCOLOUR", sensorColour);
  aboveColour = key.ReadDword("AboveSpecColor", aboveColour);
  belowColour = key.ReadDword("BelowSpecColor", belowColour);
  withinColour = key.ReadDword("WithinSpecColor", withinColour);
  markedColour = key.ReadDword("MarkedColor", markedColour);
}

int CGraphSensorPlot::GetColourIndex() const {
  if (sensor == nullptr) return 0;
  for (int i = 0; i < kColourRows; ++i) {
    if (kColours[i].plotNumber == sensor->plotId) return i;
  }
  // An unlisted plot number shares row 0, as does an entry without a sensor, so the result is a
  // valid index into the table in every case.
  return 0;
}

// The sensor's table row chooses the rule, while the step starts from the present sensorColour, so
// repeated calls walk through a sequence. On false the colour is unchanged.
bool CGraphSensorPlot::DeriveColour() {
  uint8_t r = sensorColour & 0xFF;
  uint8_t g = (sensorColour >> 8) & 0xFF;
  uint8_t b = (sensorColour >> 16) & 0xFF;
  auto set = [this](int nr, int ng, int nb) {
    sensorColour = Rgb(static_cast<uint8_t>(nr), static_cast<uint8_t>(ng), static_cast<uint8_t>(nb));
    return true;
  };
  switch (GetColourIndex()) {
    case 1:
      if (r < 64) return false;
      return set(r - 16, 0, 0);
    case 2:
      if (b < 64) return false;
      return set(0, 0, b - 16);
    case 3:
      if (g == 255) return false;
      if (g > 239) return set(0, 255, 0);
      if (g < 64) return set(0, 208, 0);
      // Starting from 192, green falls by 16 to 48, then jumps to 208 and climbs through 224 and
      // 240 to 255, where the row ends.
      if (g <= 192) return set(0, g - 16, 0);
      return set(0, g + 16, 0);
    case 4:
      if (r == 255) {
        if (b >= 224) return false;
        return set(255, 255, b + 16);
      }
      if (r < 64) return set(240, 240, 0);
      if (r > 224) return set(255, 255, 0);
      return set(r - 16, g - 16, 0);
    case 5:
      if (r < 145) return false;
      return set(r - 16, g - 16, b - 16);
    case 6:
      // Blue rises first, from 32 to 96 in four steps; only then does red fall from 192 to 144,
      // where the row ends.
      if (b > 95) {
        if (r < 145) return false;
        return set(r - 16, g, b);
      }
      return set(r, g, b + 16);
    case 7:
      if (r == 255) return false;
      if (r > 239) return set(255, 255, b);
      return set(r + 16, g + 16, b);
    case 8:
    case 10:
      if (g > 208) return false;
      return set(255, g + 16, 255);
    case 9:
    case 11:
      if (r > 239) return false;
      return set(r + 16, g, b + 16);
    case 12:
      if (b > 224) return false;
      return set(255, g + 16, b + 16);
    default:
      // Black cannot get darker, so it jumps to grey 128 and then steps through 96 and 64 to 32,
      // giving four derived colours.
      if (r == 0) return set(128, 128, 128);
      if (r == 32) return false;
      return set(r - 32, g - 32, b - 32);
  }
}

void CGraphSensorPlot::UpdateRange() {
  if (sensor == nullptr) {
    unitWord = 0;
    dataMax = dataMin = 0.0;
    sensorHigh = sensorLow = 0.0;
    displayName.clear();
    printName.clear();
    return;
  }
  decimals = sensor->Decimals >= 1 ? sensor->Decimals : 0;
  const std::string description = LibraryText(sensor->Description, sizeof sensor->Description);
  // A description on the sensor itself serves both languages; without one, each language loads its
  // own text for nameId, and an id of 0 leaves the names empty.
  if (!description.empty()) {
    displayName = printName = Cut(description);
  } else {
    displayName = Cut(sensor->nameId != 0 ? LoadDisplayString(sensor->nameId) : std::string());
    printName = Cut(sensor->nameId != 0 ? LoadPrintString(sensor->nameId) : std::string());
  }
  // A series without a valid reading keeps an empty range at 0.
  double low = 0.0;
  double high = 0.0;
  if (summary == nullptr || !summary->DataRange(low, high)) low = high = 0.0;
  dataMin = low;
  dataMax = high;
  const SENSOR_UNIT_BLOCK* block = sensor->UnitBlock();
  // The block's scale is used only when both ends are finite. Otherwise the axis range falls back
  // to the data's own range, which is why that is worked out first.
  if (block != nullptr && std::isfinite(block->ScaleHigh) && std::isfinite(block->ScaleLow)) {
    sensorHigh = block->ScaleHigh;
    sensorLow = block->ScaleLow;
    unitWord = block->UnitCode;
  } else {
    sensorHigh = dataMax;
    sensorLow = dataMin;
    unitWord = 0;
  }
}

bool CGraphSensorPlot::GetSpecLimits(double& upper, double& lower) const {
  const SENSOR_UNIT_BLOCK* block = sensor != nullptr ? sensor->UnitBlock() : nullptr;
  if (block == nullptr) return false;
  // Both outputs are written before the check, so after a false result they may hold values that
  // are not finite and must not be used.
  upper = block->SpecHigh;
  lower = block->SpecLow;
  return std::isfinite(upper) && std::isfinite(lower);
}

void CGraphSensorPlot::ComputeSeries(int32_t first, int32_t last) {
  if (document == nullptr || sensor == nullptr || summary == nullptr) return;
  const CGraphDataSet& data = document->DataSet();
  if (data.displayFlags == 0 && data.secondDisplayFlags == 0) return;
  const uint32_t count = summary->Count();
  if (count == 0) return;
  // An empty series has already returned, so count - 1 cannot wrap around here. A negative last
  // means the end of the series.
  if (last < 0 || static_cast<uint32_t>(last) > count - 1) last = static_cast<int32_t>(count - 1);
  if (first < 0) first = 0;
  first = std::min(first, last);
  while (first <= last && !summary->IsValid(static_cast<uint32_t>(first))) ++first;
  // The start has moved past leading invalid readings; if it passed the end, the window holds no
  // valid reading and the earlier statistics stay as they were.
  if (first > last) return;
  const uint16_t scale = TemperatureScale();
  if (first == firstComputed && last == lastComputed && unitWord == scale) return;
  firstComputed = first;
  lastComputed = last;
  unitWord = scale;
  const bool mktOn = sensor->IsTemperature();
  // The phi values need a temperature sensor and a window spanning at least three reading
  // positions.
  const bool phiOn = mktOn && last - first > 1;
  flags = static_cast<uint16_t>((flags & ~(kPhiComputed | kMktComputed | kUserComputed)) |
                                (mktOn ? kMktComputed : 0) | (phiOn ? kPhiComputed : 0));
  const READINGS_REQUEST_KIND2* channel = Channel();
  const uint16_t unit = channel != nullptr ? channel->unit : scale;
  const CLogger* logger = Logger();
  const uint32_t interval = logger != nullptr && count > 1 ? logger->Interval() : 0;
  // Whole blocks of readings come from the summary's totals: a zoom costs what the
  // window's edges cost, not the readings inside it.
  const CSeriesSummary::Totals totals =
      summary->Sum(static_cast<uint32_t>(first), static_cast<uint32_t>(last), unit, interval, mktOn);
  double lowest = 0.0;
  double highest = 0.0;
  summary->MinMax(static_cast<uint32_t>(first), static_cast<uint32_t>(last), lowest, highest);
  const double sum = totals.sum;
  // Taking at least 1 keeps the average from dividing by zero when the totals counted no reading.
  const uint32_t n = std::max<uint32_t>(1, totals.count);
  const CMktAccumulator& mktAccumulator = totals.mkt;
  const CPhiAccumulator& phiAccumulator = totals.phi;
  visibleAverage = sum / n;
  visibleHigh = highest;
  visibleLow = lowest;
  phiAerobic = phiOn ? phiAccumulator.GetAerobic(nullptr, scale) : 0.0;
  phiAnaerobic = phiOn ? phiAccumulator.GetAnaerobic(nullptr, scale) : 0.0;
  mkt = mktOn ? mktAccumulator.GetResult(scale) : 0.0;
  userTotal = 0.0;
  if (data.secondDisplayFlags != 0) {
    if (const CAppSettings* settings = GetAppSettings(); settings != nullptr && settings->m_UserCalc.IsValid()) {
      // kUserComputed was cleared above and is set only on success, so a failed formula leaves the
      // flag off and the total at 0.
      if (ComputeUserTotal(settings->m_UserCalc, static_cast<uint32_t>(first), static_cast<uint32_t>(last), interval))
        flags |= kUserComputed;
    }
  }
}

bool CGraphSensorPlot::ComputeUserTotal(const CUserCalculation& definition, uint32_t first, uint32_t last,
                                        uint32_t interval) {
  // A copy of the user's definition: its running total never touches the settings.
  CUserCalculation user(definition);
  user.Total = 0.0;
  bool ok = true;
  uint32_t previous = first;
  // A reading's value covers the time since the previous valid one: the first adds nothing.
  for (uint32_t j = first + 1; j <= last && ok; ++j) {
    if (!summary->IsValid(j)) continue;
    // With an interval of 60 and valid readings at 0, 1 and 3, reading 1 is added with 60 seconds
    // and reading 3 with 120, so the invalid reading's time is not lost.
    user.AddReading(summary->Value(j), (j - previous) * interval, ok);
    previous = j;
  }
  if (ok) userTotal = user.Total;
  return ok;
}
