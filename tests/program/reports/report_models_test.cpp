// The report models against oracles written here: readings of loggers of different
// intervals placed at their own times, statistics and out-of-specification bands by brute
// force (absent readings and channels of different length included), and the
// refrigeration index from the growth model's formula.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "program/document/sensor_units.h"
#include "program/reports/refrigeration_index.h"
#include "program/reports/report_oos.h"
#include "program/reports/report_readings.h"
#include "program/reports/report_statistics.h"
#include "program/binding/registry_key.h"
#include "tests/program/reports/reports_test_support.h"

namespace {

using reporttest::MakeTripLogger;
using reporttest::SensorTrip;
using reporttest::TripDocument;

// A quiet NaN compares unequal even to itself, so code here must test for an absent reading with
// std::isnan, not with ==.
constexpr double kAbsent = std::numeric_limits<double>::quiet_NaN();

// Builds the expected cell text with printf rounding, so 12.34 at one decimal gives "12.3". A
// small negative value keeps its sign, -0.04 giving "-0.0", so the test of unsigned zeros spells
// its expected text out instead of calling this.
std::string Fixed(double v, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

// An empty subclass of the shared fixture: it gives these tests their own suite name while keeping
// the fixture's members, such as settings_.
class ReportModels : public reporttest::ReportTest {};

// Two loggers started together, one every 600 s and one every 900 s: the grid runs every
// 300 s and each value stands at its own time.
TEST_F(ReportModels, ReadingsOfTwoIntervalsStandAtTheirOwnTimes) {
  // Both loggers last 3600 s (6 steps of 600 s, 4 steps of 900 s). The greatest common divisor of
  // the intervals is 300 s, which gives 3600 / 300 + 1 = 13 rows of readings.
  const CSysTime start(2024, 3, 1, 8, 0, 0);
  SensorTrip a;
  for (int i = 0; i < 7; ++i) a.values.push_back(10.0 + i);
  SensorTrip b;
  for (int i = 0; i < 5; ++i) b.values.push_back(20.0 + i);
  TripDocument trip({MakeTripLogger(start, 600, {a}, "A"), MakeTripLogger(start, 900, {b}, "B")});
  CReportView* view = trip.Open(0x101);
  // Span 3600 s: 13 rows of readings under the heading.
  ASSERT_EQ(view->Report().Rows(), 14);
  ASSERT_EQ(view->Report().Columns(), 6);  // index, elapsed, date, time, two sensors
  for (int row = 1; row < view->Report().Rows(); ++row) {
    const int seconds = (row - 1) * 300;
    // The time is built afresh from the start for each row, so an error in one row cannot carry
    // into the next.
    CSysTime t = start;
    t.AddSeconds(seconds);
    char time[32];
    std::snprintf(time, sizeof time, "%02u:%02u:%02u", t.wHour, t.wMinute, t.wSecond);
    EXPECT_EQ(view->Report().GetCellText(0, row, true), std::to_string(row));
    EXPECT_EQ(view->Report().GetCellText(1, row, true), std::to_string(seconds / 60)) << "minutes";
    EXPECT_EQ(view->Report().GetCellText(2, row, true), "2024-03-01");
    EXPECT_EQ(view->Report().GetCellText(3, row, true), time);
    // A value is expected only where the row's time is a multiple of that logger's interval. At
    // 1800 s both have one, 10 + 3 = 13.0 and 20 + 2 = 22.0; at 300 s neither has, and both cells
    // must be empty.
    const std::string expectA = seconds % 600 == 0 && seconds / 600 < 7 ? Fixed(10.0 + seconds / 600, 1) : "";
    const std::string expectB = seconds % 900 == 0 && seconds / 900 < 5 ? Fixed(20.0 + seconds / 900, 1) : "";
    EXPECT_EQ(view->Report().GetCellText(4, row, true), expectA) << "row " << row;
    EXPECT_EQ(view->Report().GetCellText(5, row, true), expectB) << "row " << row;
  }
  EXPECT_EQ(view->Report().GetCellText(4, 0, true), "Probe\n(°C)");
  EXPECT_EQ(view->Report().GetCellText(1, 0, true), "Elapsed\r\nTime");
}

// Covers two different reasons for an empty cell: a gap inside a channel, where later readings
// must keep their rows, and a channel that ends before its neighbour. The longer channel sets the
// number of rows.
TEST_F(ReportModels, AbsentReadingsAndShortChannelsLeaveEmptyCells) {
  SensorTrip a;
  a.values = {1.0, kAbsent, 3.0, 4.0};
  SensorTrip b;
  b.values = {5.0, 6.0};
  TripDocument trip({MakeTripLogger(CSysTime(2024, 1, 1), 60, {a, b})});
  CReportView* view = trip.Open(0x101);
  ASSERT_EQ(view->Report().Rows(), 5);
  const std::vector<std::vector<std::string>> expected = {
      {"1.0", "5.0"}, {"", "6.0"}, {"3.0", ""}, {"4.0", ""}};
  for (int r = 0; r < 4; ++r) {
    EXPECT_EQ(view->Report().GetCellText(4, r + 1, true), expected[r][0]);
    EXPECT_EQ(view->Report().GetCellText(5, r + 1, true), expected[r][1]);
  }
}

// The oracle of one sensor's statistics: every present reading of the range.
struct Oracle {
  // The extremes start far outside any temperature used here, so the first present reading
  // replaces both.
  double average = 0, highest = -1e300, lowest = 1e300, mkt = 0;
  int n = 0;
};

// Needs at least one present reading. With none, n stays 0 and the average becomes 0 / 0, a NaN
// that no comparison would match.
Oracle Brute(const std::vector<double>& values) {
  Oracle o;
  double sum = 0;
  double arrhenius = 0;
  for (double v : values) {
    // One NaN added to the sum would make the whole average NaN, so absent readings are skipped
    // before anything is accumulated, the count included.
    if (std::isnan(v)) continue;
    sum += v;
    o.highest = std::max(o.highest, v);
    o.lowest = std::min(o.lowest, v);
    // Mean kinetic temperature averages exp(-10000 / T) with T in kelvin, so warm readings weigh
    // more than in the plain mean. The 273.15 converts from Celsius.
    arrhenius += std::exp(-10000.0 / (v + 273.15));
    ++o.n;
  }
  o.average = sum / o.n;
  // Inverts the exponential of the averaged term and returns to Celsius. For readings all at 20
  // the logarithm gives back -10000 / 293.15, and the result is 20 again, as it must be for a
  // constant temperature.
  o.mkt = -10000.0 / std::log(arrhenius / o.n) - 273.15;
  return o;
}

TEST_F(ReportModels, StatisticsMatchABruteForceOracle) {
  // The fixed seed makes the engine produce the same sequence on each run, so a failure can be
  // repeated.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> spread(-5.0, 15.0);
  SensorTrip a;
  SensorTrip b;
  // Every 37th reading from index 5 is absent, 11 of 400, which leaves 389 present against 150 in
  // the second sensor. With counts this different, a shared divisor would show up in the averages.
  // Values are rounded to one decimal to agree with the decimals set below.
  for (int i = 0; i < 400; ++i) a.values.push_back(i % 37 == 5 ? kAbsent : std::round(spread(random) * 10) / 10);
  for (int i = 0; i < 150; ++i) b.values.push_back(std::round(spread(random) * 10) / 10);
  a.decimals = 1;
  b.decimals = 1;
  TripDocument trip({MakeTripLogger(CSysTime(2024, 1, 1), 60, {a, b})});
  // The flag has to be set before the view is opened, because the MKT row is looked up in the
  // finished table below.
  trip.doc.SetDisplayFlags(CReportStatistics::kMkt, CReportStatistics::kMkt, false);
  CReportView* view = trip.Open(0x801);
  int row = -1;
  const CReport* report = nullptr;
  for (int r = 1; r < view->Report().Rows() && report == nullptr; ++r) {
    // dynamic_cast of a null pointer gives null, so a row without a report is passed over like a
    // row of another report type. The search ends at the first statistics report.
    const CReport* candidate = view->Report().ReportOfRow(r, row);
    if (dynamic_cast<const CReportStatistics*>(candidate) != nullptr) report = candidate;
  }
  ASSERT_NE(report, nullptr);
  // The static_cast is valid because the loop only stores a pointer that has already passed the
  // dynamic_cast to this type.
  const auto* stats = static_cast<const CReportStatistics*>(report);
  ASSERT_EQ(stats->Elements().size(), 2u);
  for (size_t s = 0; s < 2; ++s) {
    const Oracle o = Brute(s == 0 ? a.values : b.values);
    const CReportStatistics::Statistics& e = stats->Elements()[s];
    EXPECT_EQ(e.summed, static_cast<uint32_t>(o.n));
    // Sums may be accumulated in another order or precision, so the average gets a tolerance. The
    // extremes are picked from the readings, not calculated, and are compared as equal doubles.
    EXPECT_NEAR(e.average, o.average, 1e-9) << "divided by the readings summed, not the report's count";
    EXPECT_DOUBLE_EQ(e.highest, o.highest);
    EXPECT_DOUBLE_EQ(e.lowest, o.lowest);
    EXPECT_NEAR(e.mkt, o.mkt, 1e-6);
  }
  // The cells: labels in column 0, "%.*f" values under each sensor.
  std::map<std::string, std::vector<std::string>> cells;
  // Assignment replaces an earlier row that has the same label, so this lookup suits only labels
  // that occur once.
  for (int r = 1; r < view->Report().Rows(); ++r) {
    cells[view->Report().GetCellText(0, r, true)] = {view->Report().GetCellText(1, r, true),
                                                     view->Report().GetCellText(2, r, true)};
  }
  const Oracle oa = Brute(a.values);
  EXPECT_EQ(cells["Average"][0], Fixed(oa.average, 1));
  EXPECT_EQ(cells["Highest"][0], Fixed(oa.highest, 1));
  EXPECT_EQ(cells["Lowest"][0], Fixed(oa.lowest, 1));
  // MKT is shown with two decimals although the sensor has one; the other statistics follow the
  // sensor's decimals.
  EXPECT_EQ(cells["MKT"][0], Fixed(oa.mkt, 2));
  EXPECT_EQ(cells["Average"][1], Fixed(Brute(b.values).average, 1));
}

// The smallest possible trip: with one reading the average and the extremes are that reading, and
// MKT is too, while a result that needs an elapsed interval has to stay empty.
TEST_F(ReportModels, OneReadingAndHumidityRows) {
  SensorTrip t;
  t.values = {4.5};
  SensorTrip h;
  h.values = {55.0};
  // This type makes the second channel a humidity sensor, whose average is shown but whose MKT
  // cell must be empty.
  h.type = 0x02;
  TripDocument trip({MakeTripLogger(CSysTime(2024, 1, 1), 60, {t, h})});
  trip.doc.SetDisplayFlags(CReportStatistics::kMkt | CReportStatistics::kPhi,
                           CReportStatistics::kMkt | CReportStatistics::kPhi, false);
  CReportView* view = trip.Open(0x801);
  std::map<std::string, std::vector<std::string>> cells;
  for (int r = 1; r < view->Report().Rows(); ++r)
    cells[view->Report().GetCellText(0, r, true)] = {view->Report().GetCellText(1, r, true),
                                                     view->Report().GetCellText(2, r, true)};
  EXPECT_EQ(cells["Average"], (std::vector<std::string>{"4.5", "55.0"}));
  EXPECT_EQ(cells["Highest"][0], "4.5");
  EXPECT_EQ(cells["PHI Aerobic"][0], "") << "one reading: no PHI";
  EXPECT_EQ(cells["MKT"][0], "4.50");
  EXPECT_EQ(cells["MKT"][1], "") << "no MKT of a humidity sensor";
}

// The bands of the original: a sorted array searched for the first low not below the
// new band's, inserted there.
struct SortedBands {
  std::vector<CReportOOS::Band> bands;
  // All three are in seconds. The total also includes the time in above and below, so it equals
  // above + below + the seconds of all bands.
  uint32_t total = 0, above = 0, below = 0;
  void Add(double x, uint32_t d, double specLow, double specHigh, double lowLimit, double highLimit, double w) {
    // Both specification limits belong to the specification, so a reading exactly on one adds no
    // time anywhere.
    if (specLow <= x && x <= specHigh) return;
    // The working limits are inclusive too: a reading exactly on one is counted as beyond the
    // range and gets no band.
    if (x <= lowLimit) {
      below += d;
    } else if (x >= highLimit) {
      above += d;
    } else {
      double low;
      double high;
      if (x < specLow) {
        // Counts the whole widths between the reading and the limit. With a limit of 2 and a width
        // of 0.5, 1.6 gives n = 0 and the band 1.5 to 2.0, while 1.5 gives n = 1 and 1.0 to 1.5. A
        // reading on an edge thus falls in the band farther from the specification.
        const double n = std::trunc((specLow - x) / w);
        low = specLow - (n + 1) * w;
        high = specLow - n * w;
      } else {
        // The mirror image above the limit: with 8 and 0.5, 8.3 gives n = 0 and the band 8.0 to
        // 8.5, and 8.5 gives n = 1 and 8.5 to 9.0.
        const double n = std::trunc((x - specHigh) / w);
        low = specHigh + n * w;
        high = specHigh + (n + 1) * w;
      }
      auto it = bands.begin();
      while (it != bands.end() && it->low < low) ++it;
      // The end test must come first, since the iterator may not be dereferenced there. Exact
      // equality of doubles is enough because equal n gives the same low through the same
      // arithmetic.
      if (it != bands.end() && it->low == low) {
        it->seconds += d;
      } else {
        // Inserting before the first band with a higher low keeps the array ascending; when there
        // is none, the iterator is at the end and the band is appended.
        bands.insert(it, {d, low, high});
      }
    }
    total += d;
  }
};

TEST_F(ReportModels, BandsMatchTheSortedInsertion) {
  std::mt19937 random(11);
  // The range passes both working limits, -20 and 50, so readings fall into above, below, the
  // bands on both sides and the specification itself.
  std::uniform_real_distribution<double> spread(-25.0, 55.0);
  CReportOOS::Statistics stats;
  stats.specLow = 2;
  stats.specHigh = 8;
  stats.width = 0.5;
  stats.lowLimit = -20;
  stats.highLimit = 50;
  stats.interval = 60;
  SortedBands oracle;
  for (int i = 0; i < 5000; ++i) {
    const double x = std::round(spread(random) * 100) / 100;
    // The first and last readings stand for half an interval, so n readings cover n - 1 intervals.
    // Here each end counts 30 s and the others 60 s.
    const bool half = i == 0 || i == 4999;
    stats.Add(x, half);
    oracle.Add(x, half ? 30 : 60, 2, 8, -20, 50, 0.5);
  }
  EXPECT_EQ(stats.total, oracle.total);
  EXPECT_EQ(stats.above, oracle.above);
  EXPECT_EQ(stats.below, oracle.below);
  ASSERT_EQ(stats.bands.size(), oracle.bands.size());
  for (size_t i = 0; i < oracle.bands.size(); ++i) {
    // BandAt(i) is expected to return the i-th band in ascending order of low, whatever order the
    // container itself keeps.
    EXPECT_EQ(stats.BandAt(i)->seconds, oracle.bands[i].seconds);
    EXPECT_EQ(stats.BandAt(i)->low, oracle.bands[i].low);
    EXPECT_EQ(stats.BandAt(i)->high, oracle.bands[i].high);
  }
}

TEST_F(ReportModels, BandOfEachReading) {
  struct Case {
    double x;
    double low;  // NaN: no band
    double high;
  };
  // Readings on an edge (8.5, 1.5, -1.0) are mixed with readings inside a band. For -1.0, (2 + 1)
  // / 0.5 = 6, so the band runs from 2 - 3.5 = -1.5 to 2 - 3.0 = -1.0.
  const Case cases[] = {
      {8.3, 8.0, 8.5}, {7.9, kAbsent, 0}, {1.5, 1.0, 1.5}, {1.6, 1.5, 2.0}, {8.5, 8.5, 9.0}, {-1.0, -1.5, -1.0},
  };
  for (const Case& c : cases) {
    // A fresh object for each case, so the single band found belongs to this reading alone.
    CReportOOS::Statistics s;
    s.specLow = 2;
    s.specHigh = 8;
    s.width = 0.5;
    s.lowLimit = -20;
    s.highLimit = 50;
    s.interval = 60;
    s.Add(c.x, false);
    if (std::isnan(c.low)) {
      EXPECT_EQ(s.total, 0u) << c.x;
      continue;
    }
    ASSERT_EQ(s.bands.size(), 1u) << c.x;
    EXPECT_EQ(s.BandAt(0)->low, c.low) << c.x;
    EXPECT_EQ(s.BandAt(0)->high, c.high) << c.x;
  }
  CReportOOS::Statistics edge;
  edge.specLow = 2;
  edge.specHigh = 8;
  edge.width = 0.5;
  edge.lowLimit = -20;
  edge.highLimit = 50;
  // Half of one second would be 0 in whole seconds and the reading would vanish; the expected
  // count is 1.
  edge.interval = 1;
  edge.Add(50.0, true);
  EXPECT_EQ(edge.above, 1u) << "the working high counts as above the range; a 1 s interval is not halved";
  EXPECT_TRUE(edge.bands.empty());
}

TEST_F(ReportModels, OutOfSpecificationRowsOfTwoSensors) {
  SensorTrip a;  // one hour from 8 to 8.5 (61 readings a minute apart, the ends halved)
  // 59 whole minutes and two halves make 59 * 60 + 2 * 30 = 3600 s, the "1 Hour" expected below,
  // all of it in the band 8.0 to 8.5.
  for (int i = 0; i < 61; ++i) a.values.push_back(8.2);
  SensorTrip b;  // never outside
  // A single present reading of 5.0 among absent ones: the absent readings must not count as time
  // out of specification, so the cell reads "None".
  for (int i = 0; i < 61; ++i) b.values.push_back(kAbsent);
  b.values[3] = 5.0;
  b.increment = 0.0;
  TripDocument trip({MakeTripLogger(CSysTime(2024, 1, 1), 60, {a, b})});
  CReportView* view = trip.Open(0x803);
  // Information rows (serial, description), then the report.
  std::vector<std::vector<std::string>> rows;
  for (int r = 1; r < view->Report().Rows(); ++r)
    rows.push_back({view->Report().GetCellText(0, r, true), view->Report().GetCellText(1, r, true),
                    view->Report().GetCellText(2, r, true)});
  // Two information rows, then the total, then one row for the only band. The band row has no
  // label of its own and is empty under the sensor that never left its limits.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0][0], "Internal Reference") << "a type 13 logger";
  EXPECT_EQ(rows[2], (std::vector<std::string>{"Out Of Specification", "1 Hour", "None"}));
  EXPECT_EQ(rows[3], (std::vector<std::string>{"", "1 Hours from 8.0 to 8.5", ""}));
}

// The growth model of the refrigeration index, written out here from its formula.
double Rate(double t, double pH, double lac, double aw) {
  // Rounds each constant to float and widens it again. Using the double constants directly could
  // move the result by more than the 1e-12 tolerance of the comparison below.
  const auto f = [](double v) { return static_cast<double>(static_cast<float>(v)); };
  const double p = f(0.2344852) * (t - f(4.14)) * (1 - std::exp(f(0.2635) * (t - f(49.55)))) *
                   std::sqrt(aw - f(0.9508)) * std::sqrt(1 - std::pow(10, f(3.909) - pH)) *
                   std::sqrt(1 - std::pow(10, pH - f(8.86))) *
                   std::sqrt(1 - lac / (f(10.43) * (1 + std::pow(10, pH - f(3.86))))) *
                   std::sqrt(1 - 0.0010045122735471343 * lac * (1 + std::pow(10, f(3.86) - pH)));
  // Squaring removes the sign of p, so the formula has no cut-off of its own: it is positive below
  // 4.14 and above 49.55 as well. The cut-off at 7 degrees belongs to the calculator, and this
  // function is called only above it.
  return p * p / 0.7062499864958228;
}

TEST_F(ReportModels, RefrigerationIndexFollowsTheGrowthModel) {
  CRefrigerationIndexCalc calc;
  calc.SetProduct(0, false);
  // Literal values anchor the model independently of Rate, so a mistake made alike in both
  // formulas would still be noticed.
  EXPECT_NEAR(calc.GrowthRate(20.0), 0.7685125, 1e-6);
  EXPECT_NEAR(calc.GrowthRate(30.0), 2.0212391, 1e-6);
  for (int product = 0; product < CRefrigerationIndexCalc::kProducts; ++product) {
    calc.SetProduct(product, false);
    const auto& p = CRefrigerationIndexCalc::ProductAt(product);
    for (double t : {7.5, 12.0, 25.0, 45.0, 55.0}) EXPECT_NEAR(calc.GrowthRate(t), Rate(t, p.pH, p.lactate, p.aw), 1e-12);
  }
  // At 55 the factor 1 - exp(...) is negative, yet its square still gives growth. The product is
  // the last one selected by the loop.
  EXPECT_GT(calc.GrowthRate(55.0), 0.0) << "no upper limit";

  // Two hours at 20 C cold: G = 2 r(20), C = G; hot: C = max(0, G - 5).
  calc.SetProduct(0, false);
  calc.AddInterval(20, 20, 3600, kUnitCelsius);
  calc.AddInterval(20, 20, 3600, kUnitCelsius);
  EXPECT_NEAR(calc.GetPredicted(), 2 * 0.7685125, 1e-6);
  EXPECT_DOUBLE_EQ(calc.GetCorrected(), calc.GetPredicted());
  // Generations are doublings, so each is worth log10(2), about 0.301, on the logarithmic scale.
  EXPECT_NEAR(calc.GetPredictedLog(), calc.GetPredicted() * std::log10(2.0), 1e-12);
  calc.SetProduct(0, true);
  // One hour gives about 0.77 generations. Taking off the lag of 5 would leave about -4.23, which
  // must be held at zero.
  calc.AddInterval(20, 20, 3600, kUnitCelsius);
  EXPECT_EQ(calc.GetCorrected(), 0.0) << "never negative";
  EXPECT_EQ(calc.GetCorrectedLog(), 0.0);

  calc.SetProduct(0, false);
  // The mean of 5 and 6.9 is 5.95, under the threshold, so no growth is added. The two hours still
  // count as elapsed time, as the check of Hours shows.
  calc.AddInterval(5, 6.9, 7200, kUnitCelsius);
  EXPECT_EQ(calc.GetPredicted(), 0.0) << "below 7 C nothing grows";
  calc.AddInterval(20, 20, 0, kUnitCelsius);
  EXPECT_EQ(calc.GetPredicted(), 0.0) << "an empty interval adds nothing";
  EXPECT_EQ(calc.Hours(), 2.0);

  calc.SetProduct(0, false);
  calc.AddInterval(50, 59, 3600, kUnitFahrenheit);  // 10 and 15 C: mean 12.5
  // Lactate and water activity pass through float so that they match at 1e-9; 6.5 is exact in
  // binary and needs no cast.
  EXPECT_NEAR(calc.GetPredicted(), Rate(12.5, 6.5, static_cast<float>(51.7), static_cast<float>(0.993)), 1e-9);
}

// The cells of one statistics view by their row label: the values under each sensor.
std::map<std::string, std::vector<std::string>> CellsByLabel(const CReportView& view) {
  std::map<std::string, std::vector<std::string>> cells;
  for (int r = 1; r < view.Report().Rows(); ++r) {
    // Values are appended, so the first row with a label fills the front of the vector and a
    // repeated label continues behind it. Index 0 is the first sensor, which stands in column 1.
    std::vector<std::string>& row = cells[view.Report().GetCellText(0, r, true)];
    for (int c = 1; c < view.Report().Columns(); ++c) row.push_back(view.Report().GetCellText(c, r, true));
  }
  return cells;
}

// The statistics report's growth rows: the refrigeration index of each sensor's readings,
// labelled with the product and the start, one cell across each logger's columns.
TEST_F(ReportModels, GrowthRowsFollowTheRefrigerationIndex) {
  {
    // The inner scope ends the key object's life before the report is opened and needs these
    // settings. A StartingTemp of 0 means a cold start, which takes off no lag.
    CRegistryKey key("RefrigerationIndex", CRegistryKey::kWriteAccess);
    key.WriteDword("ProductID", 2);
    key.WriteDword("StartingTemp", 0);
  }
  SensorTrip warm;  // two hours at 20, then cooling to 6: the last hour at a mean of 13
  warm.values = {20.0, 20.0, 20.0, 6.0};
  warm.decimals = 3;
  SensorTrip cold;  // below 7 throughout: no growth
  cold.values = {5.0, 6.0, 5.5, 4.0};
  cold.decimals = 3;
  TripDocument trip({MakeTripLogger(CSysTime(2024, 1, 1), 3600, {warm, cold}, "A"),
                     MakeTripLogger(CSysTime(2024, 1, 1), 3600, {cold}, "B")});
  trip.doc.SetDisplayFlags(CReportStatistics::kGrowth, CReportStatistics::kGrowth, false);
  CReportView* view = trip.Open(0x801);
  const auto& p = CRefrigerationIndexCalc::ProductAt(2);
  // Each pair of neighbouring readings is one hour at its mean: 20, 20 and (20 + 6) / 2 = 13. The
  // sum is therefore two hours at 20 and one at 13.
  const double g = 2 * Rate(20, p.pH, p.lactate, p.aw) + Rate(13, p.pH, p.lactate, p.aw);
  const std::string predicted = "Predicted generations Growth\nPH = 5.4, LAC = 86.5, Aw = 0.993";
  const std::string corrected = "Corrected for lag\nThe starting temperature 0";
  const auto cells = CellsByLabel(*view);
  ASSERT_EQ(cells.count(predicted), 1u);
  ASSERT_EQ(cells.count(corrected), 1u);
  const std::string total = "Total " + Fixed(g, 3) + "\nLog " + Fixed(g * std::log10(2.0), 3);
  EXPECT_EQ(cells.at(predicted)[0], total);
  EXPECT_EQ(cells.at(corrected)[0], total) << "a cold start: nothing taken off for the lag";
  // Index 2 is column 3, the only sensor of logger B; logger A occupies columns 1 and 2.
  EXPECT_EQ(cells.at(predicted)[2], "Total 0.000\nLog 0.000") << "logger B never reached 7 degrees";
  // The growth rows are one cell across logger A's two columns; the other rows are not.
  for (int r = 1; r < view->Report().Rows(); ++r) {
    const std::string label = view->Report().GetCellText(0, r, true);
    if (label == predicted || label == corrected) {
      // A span of 1 marks the cell that stretches over its right neighbour, -1 the neighbour it
      // covers, and 0 an ordinary cell.
      EXPECT_EQ(view->Report().CellSpan(1, r), 1) << label;
      EXPECT_EQ(view->Report().CellSpan(2, r), -1) << label;
    } else if (label == "Average") {
      EXPECT_EQ(view->Report().CellSpan(1, r), 0);
    }
  }
}

// The shelf-life rows of the statistics report: the chosen product's block, its
// durations in the interval's unit, and nothing without a product.
TEST_F(ReportModels, ShelfLifeRowsOfTheChosenProduct) {
  SensorTrip t;
  t.values = {3.0, 4.0, 5.0};
  SensorTrip h;
  h.values = {50.0, 55.0, 60.0};
  h.type = 0x02;
  CLogger* logger = MakeTripLogger(CSysTime(2024, 1, 1), 60, {t, h});
  // This is a copy: the changes below reach the logger only through TakeSensor.
  SENSOR_RECORD sensor = logger->Sensor(0);
  // 12.25 is exact in binary, so it is a true tie at one decimal. Plain printf rounding to even
  // would show 12.2; the row must show 12.3.
  sensor.remainingShelfLife = 12.25;
  sensor.aboveSpecIntervals = 50;
  // The zero counts test the wording without a duration, which differs by row: "No Alarm" for the
  // alarm limits, "None" for the ideal temperature.
  sensor.belowSpecIntervals = 0;
  sensor.aboveProductIntervals = 7;
  sensor.belowProductIntervals = 0;
  sensor.freezingCount = 2;
  logger->TakeSensor(0, sensor);
  TripDocument trip({logger});
  trip.doc.SetDisplayFlags(CReportStatistics::kShelfLife, CReportStatistics::kShelfLife, false);
  settings_->m_nShelfLifeSelection = 17;  // Lemon: 30 to 180 days, 11 to 13 degrees, freezes
  // The user's own maximum of 40 days appears in the ERSL row, while the USDA row keeps the
  // product's 30 to 180 days.
  settings_->m_shelfLifeMaxDays[17] = "40";
  std::snprintf(settings_->m_szShelfLifeProduct, sizeof settings_->m_szShelfLifeProduct, "Lemon");
  CReportView* view = trip.Open(0x801);
  const auto cells = CellsByLabel(*view);
  // The unit name comes from the program's own lookup, so the expected text follows its wording
  // for a 60 s interval.
  const std::string minute = LoadIntervalUnitName(60, true);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"ERSL (Lemon)", "12.3 days out of 40"},  // one decimal, rounded half away from zero
      {"Max. Shelf Life as per USDA", " 30 - 180 days"},
      {"Ideal Temperature as per USDA", " 11.0 -  13.0 °C"},
      {"Interval Means Above Alarm Upper Spec.", "50 " + minute + " greater than 8.0°C"},
      {"Interval Means Below Alarm Lower Spec.", "No Alarm"},
      {"Above Ideal Temperature", "7 " + minute + " greater than 13.0°C"},
      {"Below Ideal Temperature", "None"},
      {"Time spent at or below  -1.4 °C", "2 " + minute},
  };
  for (const auto& [label, value] : expected) {
    ASSERT_EQ(cells.count(label), 1u) << label;
    EXPECT_EQ(cells.at(label)[0], value) << label;
    EXPECT_EQ(cells.at(label)[1], "") << label << ": a humidity sensor has no shelf life";
  }
  // No product chosen (the index past the table): no shelf-life rows at all.
  settings_->m_nShelfLifeSelection = 83;
  // The view keeps the rows it has already built, so it is rebuilt before the changed selection is
  // checked.
  view->Rebuild();
  EXPECT_EQ(CellsByLabel(*view).count("ERSL (Lemon)"), 0u);
  EXPECT_EQ(CellsByLabel(*view).count("Max. Shelf Life as per USDA"), 0u);
}

// Readings 5, 20 and 5 a minute apart against an upper limit of 10: the time out of
// specification is one minute (the reading of 20 stands for one interval), as the
// out-of-specification report tells it. The statistics report's rows count the two
// intervals whose mean lies beyond the limit, and are labelled as such, so that no row
// tells a second figure under the same name.
TEST_F(ReportModels, TheTimeOutOfSpecificationIsToldOneWay) {
  settings_->m_nShelfLifeSelection = 17;
  settings_->m_shelfLifeMaxDays[17] = "40";
  // In the first case the means are 12.5 and 12.5, two intervals above 10, though only one reading
  // is. In the second the two end readings count half each, 300 + 300 s = 10 minutes, and the gap
  // leaves no pair to average. In the third, 1 counts half an hour and 0 a whole one, 90 minutes,
  // while the means 0.5 and 1.5 make two intervals below 2.
  const struct {
    std::vector<double> values;
    uint32_t interval;
    const char* outOfSpec;  // the out-of-specification report's total
    const char* above;      // the statistics report's interval rows
    const char* below;
  } cases[] = {
      {{5, 20, 5}, 60, "1 Minute", "2 Minute greater than 10.0°C", "No Alarm"},
      {{20, kAbsent, 20}, 600, "10 Minutes", "No Alarm", "No Alarm"},  // no interval has a mean
      {{1, 0, 3}, 3600, "90 Minutes", "No Alarm", "2 Hour less than 2.0°C"},
  };
  for (const auto& c : cases) {
    SensorTrip t;
    t.values = c.values;
    t.specHigh = 10;
    CLogger* logger = MakeTripLogger(CSysTime(2024, 1, 1), c.interval, {t});
    logger->SetAnalysisRange(0, static_cast<int32_t>(c.values.size()));
    TripDocument trip({logger});
    trip.doc.SetDisplayFlags(CReportStatistics::kShelfLife, CReportStatistics::kShelfLife, false);
    // Sent once the analysis range and the flags are set, and before either view is opened, so the
    // interval counts match the readings when the rows are built.
    trip.doc.Notify(nullptr, hint::kShelfLife, nullptr);  // as choosing the product does
    const auto oos = CellsByLabel(*trip.Open(0x803));
    ASSERT_EQ(oos.count("Out Of Specification"), 1u);
    EXPECT_EQ(oos.at("Out Of Specification")[0], c.outOfSpec);
    const auto stats = CellsByLabel(*trip.Open(0x801));
    EXPECT_EQ(stats.count("Above Alarm Upper Spec."), 0u);
    EXPECT_EQ(stats.count("Below Alarm Lower Spec."), 0u);
    ASSERT_EQ(stats.count("Interval Means Above Alarm Upper Spec."), 1u);
    ASSERT_EQ(stats.count("Interval Means Below Alarm Lower Spec."), 1u);
    EXPECT_EQ(stats.at("Interval Means Above Alarm Upper Spec.")[0], c.above);
    EXPECT_EQ(stats.at("Interval Means Below Alarm Lower Spec.")[0], c.below);
  }
}

// A statistic that rounds to zero from below reads "0.0", as the readings show it on
// screen and on paper, not "-0.0".
TEST_F(ReportModels, StatisticsThatRoundToZeroHaveNoSign) {
  SensorTrip a;
  // The average is about -0.007 and the lowest -0.04, and both would print as "-0.0" at one
  // decimal. The second sensor holds negative zeros themselves, whose sign printf also shows.
  a.values = {-0.04, 0.0, 0.02};
  SensorTrip b;
  b.values = {-0.0, -0.0};
  TripDocument trip({MakeTripLogger(CSysTime(2024, 1, 1), 60, {a, b})});
  const auto cells = CellsByLabel(*trip.Open(0x801));
  for (const char* label : {"Average", "Highest", "Lowest"}) {
    ASSERT_EQ(cells.count(label), 1u) << label;
    EXPECT_EQ(cells.at(label), (std::vector<std::string>{"0.0", "0.0"})) << label;
  }
}

// The "Report" key: the readings-shown choices and the cell colours, kept only when
// changed.
TEST_F(ReportModels, ReportSettingsAreStoredOnlyWhenChanged) {
  CReportData fresh;
  EXPECT_EQ(fresh.flags, CReportData::kAboveShown | CReportData::kBelowShown | CReportData::kWithinShown);
  // Loading is what adds the interpolated readings: a newly constructed object does not show them,
  // while loading without a stored key does.
  fresh.Load();
  EXPECT_EQ(fresh.flags, CReportData::kAboveShown | CReportData::kBelowShown | CReportData::kWithinShown |
                             CReportData::kInterpolatedShown)
      << "a missing key shows every kind of reading, the interpolated ones too";
  EXPECT_EQ(fresh.items[CReportData::kMarked].back, Rgb(0, 192, 0));
  EXPECT_EQ(fresh.items[CReportData::kAboveSpec].text, Rgb(255, 0, 0));

  CReportData changed;
  changed.flags = CReportData::kAboveShown;  // not marked modified: nothing is written
  changed.Save();
  {
    CRegistryKey key("Report", CRegistryKey::kReadAccess);
    // 7 is the fallback for a missing value, so the check fails only if some other number was
    // really stored. It holds whether the key is absent or merely lacks the value.
    EXPECT_FALSE(key.IsOpen() && key.ReadDword("Readings.Above", 7) != 7);
  }
  changed.flags = CReportData::kAboveShown | CReportData::kModified;
  changed.items[CReportData::kDewPoint].back = Rgb(1, 2, 3);
  changed.Save();
  EXPECT_EQ(changed.flags & CReportData::kModified, 0);
  CReportData loaded;
  loaded.Load();
  // The kinds switched off must have been stored as off. Had they been left out, loading would
  // have brought them back as shown by default.
  EXPECT_EQ(loaded.flags, CReportData::kAboveShown);
  EXPECT_EQ(loaded.items[CReportData::kDewPoint].back, Rgb(1, 2, 3));
  CReportData copy;
  copy = changed;
  // Saving cleared the mark, so it is set again here to prove that assignment drops it while
  // carrying over the other flags.
  copy.flags |= CReportData::kModified;
  CReportData again;
  again = copy;
  EXPECT_EQ(again.flags, CReportData::kAboveShown) << "a copy is never marked modified";
}

TEST_F(ReportModels, RefrigerationIndexSettings) {
  {
    CRegistryKey key("RefrigerationIndex", CRegistryKey::kWriteAccess);
    // With both values gone, loading must fall back to product 0 and a hot start.
    key.DeleteValue("ProductID");
    key.DeleteValue("StartingTemp");
  }
  CRefrigerationIndexCalc calc;
  calc.Load();
  EXPECT_EQ(calc.ProductIndex(), 0);
  EXPECT_TRUE(calc.IsHotStart());
  {
    CRegistryKey key("RefrigerationIndex", CRegistryKey::kWriteAccess);
    // The stored index 9 is out of range and is expected to come back as 5, so a bad setting still
    // selects a usable product.
    key.WriteDword("ProductID", 9);
    key.WriteDword("StartingTemp", 0);
  }
  calc.Load();
  EXPECT_EQ(calc.ProductIndex(), 5);
  EXPECT_FALSE(calc.IsHotStart());
  EXPECT_EQ(calc.FormatProduct(true), "PH = 6.8, LAC = 51.0, Aw = 0.995");
  EXPECT_EQ(calc.FormatStartingTemp(true), "The starting temperature 0");
}

TEST_F(ReportModels, RangeOfOneLoggerStartsAtTheNextReading) {
  SensorTrip a;
  // Each reading's value is its zero-based index, so a cell's text tells directly which reading it
  // holds.
  for (int i = 0; i < 200; ++i) a.values.push_back(i);
  TripDocument trip({MakeTripLogger(CSysTime(2024, 1, 1, 0, 0, 0), 60, {a})});
  CReportView* view = trip.Open(0x101);
  view->Report().Data().flags |= CReportData::kRangeSelected;
  // 1:39:30 is 5970 s after the start, between reading 99 at 5940 s and reading 100 at 6000 s, and
  // the range must move forward to 100. The end at 7259 s lies past reading 120 at 7200 s but
  // before 121.
  view->Report().Data().rangeStart = CSysTime(2024, 1, 1, 1, 39, 30);  // between readings 99 and 100
  view->Report().Data().rangeEnd = CSysTime(2024, 1, 1, 2, 0, 59);      // ends with reading 120
  view->Rebuild();
  ASSERT_EQ(view->Report().Rows(), 1 + 21);
  // The index column keeps the numbering of the whole trip, counted from 1, so reading 100 is
  // shown as 101 and the range does not restart at 1.
  EXPECT_EQ(view->Report().GetCellText(0, 1, true), "101");
  EXPECT_EQ(view->Report().GetCellText(4, 1, true), "100.0");
  EXPECT_EQ(view->Report().GetCellText(4, 21, true), "120.0");
}

}  // namespace
