// Export statistics against a brute-force oracle: every reading walked into its band one
// band width at a time, counted with the time it stands for (an interval, half of one at
// either end of the readings), and the bands sorted at the end; a reading marked absent
// counts nowhere.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <vector>

#include "devicelib/base/connection.h"
#include "devicelib/files/export_statistics.h"
#include "tests/support/byte_text.h"

namespace {

struct Oracle {
  uint32_t count = 0;
  double sum = 0;
  double highest = 0;
  double lowest = 0;
  struct Band {
    uint32_t count = 0;
    double highEdge = 0;
    uint64_t seconds = 0;
  };
  std::map<double, Band> bands;  // by low edge
};

constexpr uint32_t kInterval = 600;

// Walks out from the limit one band at a time (dyadic values keep every step exact).
// A reading the logger could not give.
constexpr uint16_t kUnreadable = 0x8000;

Oracle BruteForce(const std::vector<double>& values, const std::vector<uint16_t>& status, uint32_t first,
                  double low, double high, double increment) {
  Oracle o;
  // Bands one increment wide; 0.5 without one.
  const double width = increment != 0 ? std::fabs(increment) : 0.5;
  for (uint32_t r = first; r < values.size(); ++r) {
    if (status[r] == kUnreadable) continue;
    const double v = values[r];
    if (o.count == 0) {
      o.highest = o.lowest = v;
    } else {
      o.highest = std::max(o.highest, v);
      o.lowest = std::min(o.lowest, v);
    }
    o.sum += v;
    ++o.count;
    const uint64_t seconds = r == first || r + 1 == values.size() ? kInterval / 2 : kInterval;
    Oracle::Band* band = nullptr;
    if (v > high) {
      double edge = high;
      while (width > 0 && edge + width <= v) edge += width;
      band = &o.bands[edge];
      band->highEdge = edge + width;
    } else if (v < low) {
      double edge = low;
      while (width > 0 && edge - width >= v) edge -= width;
      band = &o.bands[edge - width];
      band->highEdge = edge;
    }
    if (band != nullptr) {
      ++band->count;
      band->seconds += seconds;
    }
  }
  return o;
}

struct ChannelData {
  std::vector<READING_VALUE_STATUS> readings;
  CHANNEL_RECORD record{};
  READINGS_REQUEST request{};
};

void Fill(ChannelData& d, const std::vector<double>& values, uint32_t first, double low,
          double high, double width, const std::vector<uint16_t>& status = {}) {
  d.readings.clear();
  for (size_t r = 0; r < values.size(); ++r) d.readings.push_back({values[r], r < status.size() ? status[r] : uint16_t{0}});
  d.record = CHANNEL_RECORD{};
  d.record.flags = 1;
  d.record.kindSelected = 0x0008;  // block 3
  d.record.firstValidReading = static_cast<uint16_t>(first);
  d.record.blocks[3].lowLimit = low;
  d.record.blocks[3].highLimit = high;
  d.record.blocks[3].alarmC = width;
  d.request = READINGS_REQUEST{};
  d.request.count = static_cast<uint32_t>(values.size());
  d.request.entries = d.readings.data();
}

TEST(ExportStatisticsTest, MatchesBruteForce) {
  const struct {
    double low, high, width;
    uint32_t first;
    double spread;  // readings from -spread to +spread around 5
    uint32_t absentEvery;  // every n-th reading absent from the first on; 0: none
  } cases[] = {
      {2.0, 8.0, 0.5, 0, 10, 0},    {2.0, 8.0, 0.25, 3, 40, 0}, {-10, 10, 2.0, 0, 60, 0},
      {0, 0, 1.0, 1, 5, 0},         {2.0, 8.0, 0.0, 0, 10, 0},  {5.0, 5.0, 0.125, 7, 3, 0},
      {2.0, 8.0, 0.5, 0, 10, 3},    {-10, 10, 2.0, 2, 60, 7},   {0, 0, 1.0, 1, 5, 2},
  };
  CConnection connection(0);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.low << ".." << c.high << " w " << c.width);
    // Multiples of 1/8 from the shared byte sequence, so that the oracle's steps are exact.
    const testsupport::Bytes bytes = testsupport::LcgBytes(400, static_cast<uint32_t>(c.spread));
    std::vector<double> values;
    for (uint8_t b : bytes) values.push_back(5.0 + (b / 255.0 * 2 - 1) * c.spread);
    for (double& v : values) v = std::round(v * 8) / 8;
    std::vector<uint16_t> status(values.size(), 0);
    for (uint32_t r = c.first; c.absentEvery != 0 && r < status.size(); r += c.absentEvery) status[r] = kUnreadable;
    // Channel 1 holds the case, channel 0 is disabled, channel 2 a constant within limits.
    ChannelData data[3];
    Fill(data[1], values, c.first, c.low, c.high, c.width, status);
    Fill(data[2], std::vector<double>(50, 3.0), 0, 0, 10, 1);
    data[0].record.flags = 0;
    CHANNEL_RECORD records[3] = {data[0].record, data[1].record, data[2].record};
    READINGS_REQUEST requests[3] = {data[0].request, data[1].request, data[2].request};
    CExportStatistics stats(&connection);
    ASSERT_TRUE(stats.Compute(3, requests, records, kInterval));
    const Oracle o = BruteForce(values, status, c.first, c.low, c.high, c.width);
    const CHANNEL_STATISTICS* s = stats.Channel(1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->readingCount, o.count);
    EXPECT_DOUBLE_EQ(s->mean, o.sum / o.count);
    EXPECT_EQ(s->highest, o.highest);
    EXPECT_EQ(s->lowest, o.lowest);
    ASSERT_EQ(s->bands.size(), o.bands.size());
    size_t i = 0;
    for (const auto& [lowEdge, band] : o.bands) {
      EXPECT_EQ(s->bands[i].lowEdge, lowEdge);
      EXPECT_EQ(s->bands[i].highEdge, band.highEdge);
      EXPECT_EQ(s->bands[i].readingCount, band.count);
      EXPECT_EQ(s->bands[i].seconds, band.seconds);
      ++i;
    }
    EXPECT_EQ(stats.Channel(0)->readingCount, 0u);
    EXPECT_TRUE(stats.Channel(2)->bands.empty());
    EXPECT_EQ(stats.Channel(2)->mean, 3.0);
  }
}

TEST(ExportStatisticsTest, AChannelOfAbsentReadingsHasNoFigures) {
  CConnection connection(0);
  CExportStatistics stats(&connection);
  ChannelData d;
  Fill(d, {20, 30, -5}, 0, 0, 10, 1, {kUnreadable, kUnreadable, kUnreadable});
  ASSERT_TRUE(stats.Compute(1, &d.request, &d.record, kInterval));
  EXPECT_EQ(stats.Channel(0)->readingCount, 0u);
  EXPECT_EQ(stats.Channel(0)->mean, 0.0);
  EXPECT_TRUE(stats.Channel(0)->bands.empty());
}

TEST(ExportStatisticsTest, BandsOfValuesNoWidthCanCount) {
  // Values that are no number, infinitely or enormously far out, and widths that are
  // zero, negative, no number or infinite: every band is a real pair of edges, found
  // without undefined behaviour (the sanitizers watch the conversions).
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double value, width;
    bool counted;
    double lowEdge, highEdge;
  } cases[] = {
      {8.0, 0.5, false, 0, 0},           {8.2, 0.5, true, 8.0, 8.5},
      {9.1, 0.5, true, 9.0, 9.5},        {1.6, 0.5, true, 1.5, 2.0},
      {0.9, 0.5, true, 0.5, 1.0},        {2.0, 0.5, false, 0, 0},
      {9.0, 0.0, true, 8.0, 8.0},        {-4.0, 0.0, true, 2.0, 2.0},
      {9.0, -1.0, true, 8.0, 8.0},       {9.0, nan, true, 8.0, 8.0},
      {9.0, inf, true, 8.0, 8.0},        {nan, 0.5, false, 0, 0},
      {inf, 0.5, true, 8.0 + 4294967295.0 * 0.5, 8.0 + 4294967296.0 * 0.5},
      {-inf, 0.5, true, 2.0 - 4294967296.0 * 0.5, 2.0 - 4294967295.0 * 0.5},
      {1e300, 1e-300, true, 8.0 + 4294967295.0 * 1e-300, 8.0 + 4294967296.0 * 1e-300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " width " << c.width);
    double low = -1;
    double high = -1;
    EXPECT_EQ(CExportStatistics::BandOf(c.value, 8.0, 2.0, c.width, low, high), c.counted);
    if (c.counted) {
      EXPECT_DOUBLE_EQ(low, c.lowEdge);
      EXPECT_DOUBLE_EQ(high, c.highEdge);
    }
  }
}

TEST(ExportStatisticsTest, AFirstReadingOutsideTheReadingsFails) {
  CConnection connection(0);
  CExportStatistics stats(&connection);
  ChannelData d;
  Fill(d, {1, 2, 3}, 3, 0, 10, 1);
  EXPECT_FALSE(stats.Compute(1, &d.request, &d.record, kInterval));
  EXPECT_EQ(stats.ChannelCount(), 0);
  Fill(d, {1, 2, 3}, 0, 0, 10, 1);
  d.request.entries = nullptr;
  EXPECT_FALSE(stats.Compute(1, &d.request, &d.record, kInterval));
  EXPECT_FALSE(stats.Compute(0, &d.request, &d.record, kInterval));
  EXPECT_EQ(connection.Error().Code(), VMAPI_ERR_PARAMETER);
}

}  // namespace
