// Graph settings in the registry, value axes shared by alike sensors, plot entries'
// colours and ranges, and the readings summary the drawing relies on, also as a long
// trip's sensors have theirs made side by side.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "program/graph/graph_data.h"
#include "program/graph/graph_sensor_plot.h"
#include "program/graph/series_summary.h"
#include "program/binding/registry_key.h"
#include "tests/program/graph/graph_test_support.h"

namespace {

using graphtest::GraphFixture;
using graphtest::LoggerSpec;
using graphtest::SensorSpec;

class GraphSettings : public GraphFixture {};

// These values are what Load falls back on when the key holds nothing, so the case has to start
// without settings left by another one: the cases below write to the same "Graph.2D".
TEST_F(GraphSettings, AFreshKeyGivesTheDefaults) {
  CGraphData data;
  CRegistryKey key;
  data.Load(key, "Graph.2D");
  EXPECT_EQ(data.flags & CGraphData::kTitle, 0);
  EXPECT_EQ(data.flags & CGraphData::kComment, 0);
  EXPECT_NE(data.flags & CGraphData::kAutoTitle, 0);
  EXPECT_NE(data.flags & CGraphData::kAutoComment, 0);
  EXPECT_EQ(data.PanelPosition(), 1);
  // 43 is 0x2B, the item bits 0x01, 0x02, 0x08 and 0x20 together.
  EXPECT_EQ(data.panelItems, 43u);
  EXPECT_EQ(data.gridStyleY, 2);
  EXPECT_EQ(data.borderBackground, 0xFFFFFFu);
  EXPECT_EQ(data.borderForeground, 0u);
  EXPECT_EQ(data.gridColourY, 0xC0C0C0u);
  EXPECT_EQ(data.AxisColoured(), 1);
  EXPECT_EQ(data.axisY[5].gridColour, 0xC0C0C0u);
}

// A bad number costs only its own setting: Legend 7, AxisMode 3 and AxisColored 9 fall back to 1,
// 0 and 1, while the valid Title beside them still takes effect. Each key is opened in a block of
// its own, so it is closed again before Load reads.
TEST_F(GraphSettings, OutOfRangeValuesLoadAsTheirDefaults) {
  {
    CRegistryKey key("Graph.2D", CRegistryKey::kWriteAccess);
    key.WriteDword("Legend", 7);
    key.WriteDword("AxisMode", 3);
    key.WriteDword("AxisColored", 9);
    key.WriteDword("Title", 1);
  }
  {
    // The axis settings have a key beside "Graph.2D", not below it. The colour written here
    // differs from the default 0xC0C0C0, so finding it in the last axis shows that it was copied
    // there.
    CRegistryKey axis("Axis_Y_0", CRegistryKey::kWriteAccess);
    axis.WriteDword("Color", 0x123456);
  }
  CGraphData data;
  CRegistryKey key;
  data.Load(key, "Graph.2D");
  EXPECT_EQ(data.PanelPosition(), 1);
  EXPECT_EQ(data.AxisMode(), 0);
  EXPECT_EQ(data.AxisColoured(), 1);
  EXPECT_NE(data.flags & CGraphData::kTitle, 0);
  // Axes 1 to 31 are copies of axis 0.
  EXPECT_EQ(data.axisY[0].gridColour, 0x123456u);
  EXPECT_EQ(data.axisY[31].gridColour, 0x123456u);
}

// The second argument of ReadDword is the answer for a value that is not there. Reading 7 back
// therefore means that nothing was written, as 7 is neither the colour set here nor the default
// one.
TEST_F(GraphSettings, SaveWritesOnlyWhenModifiedAndNeverTheZValues) {
  CGraphData data;
  CRegistryKey key;
  data.Load(key, "Graph.2D");
  // Changing a field does not mark the settings as modified. Whoever changes one has to set
  // kModified too, or Save leaves the registry as it was, as the first Save here does.
  data.gridColourY = 0x00FF00;
  data.Save(key, "Graph.2D");
  EXPECT_EQ(CRegistryKey("Graph.2D", CRegistryKey::kReadAccess).ReadDword("GridColor_AxisY", 7), 7u);
  data.flags |= CGraphData::kModified;
  data.Save(key, "Graph.2D");
  // Save clears the mark once it has written, so a further Save without a new change has nothing
  // to do.
  EXPECT_EQ(data.flags & CGraphData::kModified, 0);
  CRegistryKey read("Graph.2D", CRegistryKey::kReadAccess);
  EXPECT_EQ(read.ReadDword("GridColor_AxisY", 7), 0x00FF00u);
  EXPECT_EQ(read.ReadDword("GridColor_AxisZ", 7), 7u);
  EXPECT_EQ(read.ReadDword("GridStyle_AxisZ", 7), 7u);
  // A copy is never marked modified.
  data.flags |= CGraphData::kModified;
  CGraphData copy;
  copy = data;
  EXPECT_EQ(copy.flags & CGraphData::kModified, 0);
  EXPECT_EQ(copy.gridColourY, 0x00FF00u);
}

// Plot entries of a document's sensors, attached and ranged, ready for axis tests.
class AxisSharing : public GraphFixture {
 protected:
  // Returns entries for every series of the document, not just for those of the logger added here.
  // After a second call the new sensors are at the end, behind the earlier ones. Init comes before
  // Attach, which ties an entry to a series by its index in the document.
  std::vector<CGraphSensorPlot> Attach(const LoggerSpec& spec) {
    graphtest::AddLogger(doc_, graphtest::MakeLogger(spec));
    std::vector<CGraphSensorPlot> plots(doc_.DataSet().SeriesCount());
    for (size_t i = 0; i < plots.size(); ++i) {
      plots[i].Init();
      plots[i].Attach(&doc_, static_cast<uint16_t>(i));
    }
    return plots;
  }
  CBrenicDoc doc_;
};

// Readings from 2 to 98 give a display range of 1.95 to 98.05, wider by 0.05 at each end. Readings
// from 0 to 100 would give -0.05 to 100.05 in the same way, but the range stops at the scale's 0
// and 100.
TEST_F(AxisSharing, HumidityDisplayRangeIsWidenedByHalfAStepAndClamped) {
  LoggerSpec spec;
  SensorSpec rh;
  rh.type = kSensorHumidity;
  rh.unitCode = 4;
  rh.scaleLow = 0;
  rh.scaleHigh = 100;
  rh.decimals = 2;
  rh.values = {2, 50, 98};
  SensorSpec rh2 = rh;
  rh2.values = {0, 100};
  spec.sensors = {rh};
  auto plots = Attach(spec);
  CGraphViewAxisY axis;
  ASSERT_TRUE(axis.MergeSensorRange(&plots[0], 0));
  EXPECT_NEAR(axis.displayLow, 1.95, 1e-9);
  EXPECT_NEAR(axis.displayHigh, 98.05, 1e-9);
  LoggerSpec full;
  full.sensors = {rh2};
  // The document now holds both loggers, so the sensor just added is the last entry; the first is
  // still the one from 2 to 98.
  auto more = Attach(full);
  CGraphViewAxisY clamped;
  ASSERT_TRUE(clamped.MergeSensorRange(&more.back(), 0));
  EXPECT_DOUBLE_EQ(clamped.displayLow, 0.0);
  EXPECT_DOUBLE_EQ(clamped.displayHigh, 100.0);
}

// An axis takes its first sensor as it comes; a later one has to measure the same kind of thing in
// the same unit, and its scale must not be too small beside the axis. Against 0 to 100, a scale of
// 0 to 30 would be drawn too flat and is refused, while 0 to 40 is accepted.
TEST_F(AxisSharing, WhichSensorsShareAnAxis) {
  LoggerSpec spec;
  SensorSpec wide;
  wide.scaleLow = 0;
  wide.scaleHigh = 100;
  wide.values = {1, 2};
  SensorSpec narrow = wide;
  narrow.scaleHigh = 30;
  narrow.plotId = 17;
  SensorSpec medium = wide;
  medium.scaleHigh = 40;
  medium.plotId = 18;
  SensorSpec mv;
  mv.type = kSensorAnalogue;
  // Both analogue sensors have this same unit code, so only the text of their units can tell mV
  // from V.
  mv.unitCode = 0x8000;
  mv.units = "mV";
  mv.values = {1, 2};
  SensorSpec v = mv;
  v.units = "V";
  SensorSpec mv2 = mv;
  spec.sensors = {wide, narrow, medium, mv, v, mv2};
  auto plots = Attach(spec);
  CGraphViewAxisY temperature;
  ASSERT_TRUE(temperature.MergeSensorRange(&plots[0], 0));
  EXPECT_FALSE(temperature.MergeSensorRange(&plots[1], 0));  // 30 %: below 35
  EXPECT_TRUE(temperature.MergeSensorRange(&plots[2], 0));   // 40 %
  EXPECT_FALSE(temperature.MergeSensorRange(&plots[3], 0));  // not a temperature
  CGraphViewAxisY analogue;
  ASSERT_TRUE(analogue.MergeSensorRange(&plots[3], 1));
  EXPECT_FALSE(analogue.MergeSensorRange(&plots[4], 1));  // mV and V
  EXPECT_TRUE(analogue.MergeSensorRange(&plots[5], 1));
  // Three sensors were offered and one was refused; a refused sensor is not counted on the axis.
  EXPECT_EQ(analogue.PlotCount(), 2u);
}

// With low equal to high there is no width to divide by, so a value above the limit gives 1 and
// any other gives 0. The second argument picks the range: true for the display range, false for
// the sensor's, where 10 in 0 to 50 is 0.2 although the display range is still empty.
TEST(GraphAxis, FractionOfAnEmptyRange) {
  CGraphViewAxisY axis;
  axis.displayLow = axis.displayHigh = 20;
  EXPECT_EQ(axis.ValueToFraction(19, true), 0.0);
  EXPECT_EQ(axis.ValueToFraction(20, true), 0.0);
  EXPECT_EQ(axis.ValueToFraction(21, true), 1.0);
  axis.sensorLow = 0;
  axis.sensorHigh = 50;
  EXPECT_DOUBLE_EQ(axis.ValueToFraction(10, false), 0.2);
}

// Colours have red in the lowest byte, so 0x0000FF is red and 0xFF0000 is blue. Plot number 20
// gets the black of number 16 again, which is why a further colour may have to be derived.
TEST_F(AxisSharing, ColoursByPlotNumberAndDerivedColours) {
  LoggerSpec spec;
  for (uint16_t id : {16, 17, 18, 19, 20}) {
    SensorSpec s;
    s.plotId = id;
    s.values = {1};
    spec.sensors.push_back(s);
  }
  auto plots = Attach(spec);
  EXPECT_EQ(plots[0].sensorColour, 0x000000u);
  EXPECT_EQ(plots[1].sensorColour, 0x0000FFu);
  EXPECT_EQ(plots[2].sensorColour, 0x00C000u);
  EXPECT_EQ(plots[3].sensorColour, 0xFF0000u);
  EXPECT_EQ(plots[4].sensorColour, 0x000000u);
  // Black, then grey and darker greys, until none is left.
  CGraphSensorPlot& p = plots[4];
  // After the first grey each step takes 0x20 from every channel. From 0x202020 the next step
  // would end at black, where the row began, so DeriveColour returns false and leaves the colour
  // alone.
  const uint32_t expected[] = {0x808080, 0x606060, 0x404040, 0x202020};
  for (uint32_t colour : expected) {
    ASSERT_TRUE(p.DeriveColour());
    EXPECT_EQ(p.sensorColour, colour);
  }
  EXPECT_FALSE(p.DeriveColour());
  EXPECT_EQ(p.sensorColour, 0x202020u);
}

TEST_F(AxisSharing, RegistrySettingsOfAPlotAndTheirLimits) {
  {
    // The key's name ends in the plot number, the same 17 as the sensor's plotId below. It has to
    // be written before Attach, as the entries take up their settings there.
    CRegistryKey key("PlotSensor17", CRegistryKey::kWriteAccess);
    key.WriteDword("PLOTLIMITS", 3);
    key.WriteDword("SpecificationRegion", 0xFF);
    key.WriteDword("SymbolFrequency", 4);
    key.WriteDword("SENSORCOLOUR", 0x112233);
  }
  LoggerSpec spec;
  SensorSpec s;
  s.plotId = 17;
  s.values = {1};
  spec.sensors = {s};
  auto plots = Attach(spec);
  // The limit display 3 is out of range and becomes 0. The region bits, four from bit 6 up, hold 7
  // and not the 15 that 0xFF would fill them with. The stored colour wins over the red of plot
  // number 17, and the line width, never written, is 2.
  EXPECT_EQ(plots[0].SpecDisplay(), 0);
  EXPECT_EQ((plots[0].flags >> 6) & 0xF, 7);
  EXPECT_EQ(plots[0].markerFrequency, 4);
  EXPECT_EQ(plots[0].sensorColour, 0x112233u);
  EXPECT_EQ(plots[0].lineWidth, 2);
}

TEST_F(AxisSharing, StatisticsOfTheVisibleReadings) {
  // 0x07 asks for the average, the highest and the lowest, 0x40 for the mean kinetic temperature.
  // The settings and the document's data set both get the same flags.
  settings_->m_wCalculatedValues = 0x47;
  doc_.DataSet().displayFlags = 0x47;
  LoggerSpec spec;
  SensorSpec t;
  t.values = {100, 2, 4, 6, 9, 1};
  t.status = {0xC000, 0, 0, 0, 0, 0};
  SensorSpec rh;
  rh.type = kSensorHumidity;
  rh.unitCode = 4;
  rh.values = {50, 60, 70, 80, 90, 99};
  spec.sensors = {t, rh};
  auto plots = Attach(spec);
  CGraphSensorPlot& temperature = plots[0];
  temperature.ComputeSeries(0, 3);  // the absent first reading moves the start
  EXPECT_EQ(temperature.firstComputed, 1);
  // Both ends of the window count, so these are readings 1 to 3: (2 + 4 + 6) / 3 = 4. The absent
  // 100 would have made the average 28 and the highest 100.
  EXPECT_DOUBLE_EQ(temperature.visibleAverage, 4.0);
  EXPECT_DOUBLE_EQ(temperature.visibleHigh, 6.0);
  EXPECT_DOUBLE_EQ(temperature.visibleLow, 2.0);
  EXPECT_NE(temperature.flags & CGraphSensorPlot::kMktComputed, 0);
  EXPECT_NE(temperature.flags & CGraphSensorPlot::kPhiComputed, 0);
  // The mean kinetic temperature weighs warm readings more, so it lies above the plain average
  // whenever the readings differ.
  EXPECT_GT(temperature.mkt, 4.0);
  // Two readings: a mean kinetic temperature but no hygiene index.
  temperature.ComputeSeries(4, 5);
  EXPECT_NE(temperature.flags & CGraphSensorPlot::kMktComputed, 0);
  // The call before this one had set the flag, so a new computation must also clear what no longer
  // applies.
  EXPECT_EQ(temperature.flags & CGraphSensorPlot::kPhiComputed, 0);
  // Humidity: neither.
  plots[1].ComputeSeries(0, 5);
  EXPECT_EQ(plots[1].flags & (CGraphSensorPlot::kMktComputed | CGraphSensorPlot::kPhiComputed), 0);
  // The data range leaves the absent reading out.
  EXPECT_DOUBLE_EQ(temperature.dataMax, 9.0);
  EXPECT_DOUBLE_EQ(temperature.dataMin, 1.0);
}

// Readings of random values, some absent, some with a dew point or marked (and those
// still count), one not a number and one infinite.
std::vector<READING_ENTRY> RandomReadings(uint32_t n, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> value(-50, 50);
  std::vector<READING_ENTRY> entries(n);
  for (uint32_t i = 0; i < n; ++i) {
    entries[i].value = value(random);
    // Each of the four special kinds comes about once in 97 readings; 0x0180 is a reading with a
    // dew point that is marked as well, and belongs in both lists.
    const uint32_t pick = random() % 97;
    entries[i].status = pick == 0 ? 0xC000 : pick == 1 ? 0x0080 : pick == 2 ? 0x0100 : pick == 3 ? 0x0180 : 0;
  }
  // Fixed places that ExpectSummaryOf checks by index, so a series needs at least 502 readings.
  entries[500].value = std::numeric_limits<double>::quiet_NaN();
  entries[501].value = std::numeric_limits<double>::infinity();
  return entries;
}

// The lowest and highest of `queries` runs, and the flagged readings, against a walk over
// the readings.
void ExpectSummaryOf(const CSeriesSummary& summary, const std::vector<READING_ENTRY>& entries, int queries,
                     uint32_t seed) {
  const uint32_t n = static_cast<uint32_t>(entries.size());
  std::vector<uint32_t> dewPoints;
  std::vector<uint32_t> marked;
  for (uint32_t i = 0; i < n; ++i) {
    if ((entries[i].status & 0x0080) != 0) dewPoints.push_back(i);
    if ((entries[i].status & 0x0100) != 0) marked.push_back(i);
  }
  EXPECT_EQ(summary.DewPoints(), dewPoints);
  EXPECT_EQ(summary.Marked(), marked);
  std::mt19937 random(seed);
  std::uniform_int_distribution<uint32_t> index(0, n - 1);
  for (int k = 0; k < queries; ++k) {
    uint32_t a = index(random);
    // Every third run is short, at most 39 readings past its start and cut at the last one; the
    // others may span nearly the whole series. So both runs of a few readings and runs over many
    // are tried.
    uint32_t b = k % 3 == 0 ? std::min(n - 1, a + k % 40) : index(random);
    if (a > b) std::swap(a, b);
    // Limits no reading reaches: if the run has no valid reading, low stays above high, and low <=
    // high tells whether MinMax should have found anything.
    double low = 1e300, high = -1e300;
    for (uint32_t i = a; i <= b; ++i) {
      if (!summary.IsValid(i)) continue;
      const double v = entries[i].value;
      low = std::min(low, v);
      high = std::max(high, v);
    }
    double gotLow, gotHigh;
    const bool any = summary.MinMax(a, b, gotLow, gotHigh);
    EXPECT_EQ(any, low <= high) << a << ".." << b;
    if (any) {
      // Compared exactly, since the lowest and highest are readings picked out, not results of
      // arithmetic that could round.
      EXPECT_EQ(gotLow, low) << a << ".." << b;
      EXPECT_EQ(gotHigh, high) << a << ".." << b;
    }
  }
  EXPECT_FALSE(summary.IsValid(500));
  EXPECT_FALSE(summary.IsValid(501));
  // The break is at 500, the reading that is not a number, or at 499 if that one happens to be
  // absent.
  EXPECT_EQ(summary.NextBreak(499) <= 500, true);
}

TEST(SeriesSummary, LowestAndHighestOfAnyRunMatchAWalkOverIt) {
  const std::vector<READING_ENTRY> entries = RandomReadings(20000, 7);
  ExpectSummaryOf(CSeriesSummary(entries.data(), static_cast<uint32_t>(entries.size())), entries, 2000, 7);
}

// The summaries of a long trip's sensors, made side by side, each hold what a walk over
// its own readings finds.
TEST(SeriesSummary, SummariesMadeSideBySideHoldTheirOwnSeries) {
  std::vector<std::vector<READING_ENTRY>> series;
  std::vector<CSeriesReadings> readings;
  // Each series has a length and a seed of its own, so a summary made from another's readings, or
  // put in the wrong place, does not pass.
  for (uint32_t s = 0; s < 5; ++s) series.push_back(RandomReadings(150000 + 1000 * s, 20 + s));
  // The readings are handed over by pointer, so the series must stay alive and unchanged while the
  // summaries are made.
  for (const auto& one : series) readings.push_back({one.data(), static_cast<uint32_t>(one.size())});
  // A sensor without readings still gets a summary, one with a count of 0, so that results and
  // sensors keep the same index.
  readings.push_back({nullptr, 0});
  const std::vector<std::shared_ptr<const CSeriesSummary>> made = MakeSeriesSummaries(readings);
  ASSERT_EQ(made.size(), readings.size());
  for (size_t s = 0; s < series.size(); ++s) {
    SCOPED_TRACE(s);
    ASSERT_NE(made[s], nullptr);
    EXPECT_EQ(made[s]->Count(), series[s].size());
    ExpectSummaryOf(*made[s], series[s], 200, 30 + static_cast<uint32_t>(s));
  }
  ASSERT_NE(made.back(), nullptr);
  EXPECT_EQ(made.back()->Count(), 0u);
}

TEST(SeriesSummary, TotalsOfAnyRunMatchAccumulatingItReadingByReading) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> value(-5, 45);
  // Enough readings for totals kept at four block sizes.
  const uint32_t n = 70000;
  std::vector<READING_ENTRY> entries(n);
  for (uint32_t i = 0; i < n; ++i) {
    entries[i].value = value(random);
    entries[i].status = (random() % 41 == 0) ? 0xC000 : 0;
  }
  CSeriesSummary summary(entries.data(), n);
  std::uniform_int_distribution<uint32_t> index(0, n - 1);
  for (int k = 0; k < 300; ++k) {
    uint32_t a = index(random);
    uint32_t b = index(random);
    if (a > b) std::swap(a, b);
    uint32_t count = 0;
    double sum = 0.0;
    CMktAccumulator mkt;
    CPhiAccumulator phi;
    for (uint32_t j = a; j <= b; ++j) {
      if (!summary.IsValid(j)) continue;
      const double v = entries[j].value;
      ++count;
      sum += v;
      mkt.AddReading(v, 1);
      // An interval needs both its ends inside the run, so the first reading adds none. Only the
      // later end has to be valid: the value before it is used even if that reading is absent, and
      // Sum has to agree with this.
      if (j > a) phi.AddInterval(v, entries[j - 1].value, 300, 1);
    }
    const CSeriesSummary::Totals totals = summary.Sum(a, b, 1, 300, true);
    EXPECT_EQ(totals.count, count) << a << ".." << b;
    // Sums put together in another order round differently, so the tolerance grows with the sum;
    // for one near 1,000,000 it is 0.001.
    EXPECT_NEAR(totals.sum, sum, 1e-9 * std::max(1.0, std::abs(sum)));
    // A run without a valid reading has no mean kinetic temperature to compare.
    if (count > 0) {
      EXPECT_NEAR(totals.mkt.GetResult(1), mkt.GetResult(1), 1e-9);
    }
    EXPECT_NEAR(totals.phi.GetAerobic(nullptr, 1), phi.GetAerobic(nullptr, 1), 1e-9);
    EXPECT_NEAR(totals.phi.GetAnaerobic(nullptr, 1), phi.GetAnaerobic(nullptr, 1), 1e-9);
  }
}

}  // namespace
