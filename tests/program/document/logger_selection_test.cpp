// Selections of loggers: offsets kept relative to the earliest, trips aligned to the
// reference logger's time of day (also across a month's end), and the graph data set's
// series and common time base.
#include "program/document/logger_selection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "program/document/graph_data_set.h"
#include "program/document/logger.h"
#include "tests/program/document/document_test_support.h"
#include "tests/program/document/logger_edit.h"

namespace {

// A logger whose records say: `sensors` enabled sensors, `count` readings every
// `interval` seconds from `first`, times local or not.
std::unique_ptr<CLogger> MakeLogger(const CSysTime& first, uint32_t interval, uint32_t count, int sensors = 1,
                                    bool local = true) {
  auto logger = std::make_unique<CLogger>();
  doctest::EditInfo(*logger, [&](LOGGER_INFO& i) {
    i.productType = 13;
    i.channelCount = static_cast<uint16_t>(sensors);
    i.flags = local ? CLogger::kStatusTimesLocal : 0;
  });
  doctest::EditReadings(*logger, [&](READINGS_INFO& r) {
    r.firstReadingTime = first;
    r.interval = interval;
    r.readingCount = count;
  });
  for (int i = 0; i < sensors; ++i) {
    doctest::EditSensor(*logger, i, [&](SENSOR_RECORD& sensor) {
      sensor.SensorType = kSensorTemperature;
      sensor.ChannelFlags = 1;
    });
  }
  return logger;
}

class Selection : public ::testing::Test {
 protected:
  // The test holds a reference on every logger, so that a selection that lets go closes
  // it only once the test lets go too.
  void TearDown() override {
    for (CLogger* logger : loggers_) {
      if (logger->Release() != 0) logger->CloseWhenUnused();
    }
  }
  CLogger* Keep(std::unique_ptr<CLogger> logger) {
    logger->AddRef();
    loggers_.push_back(logger.release());
    return loggers_.back();
  }

  doctest::TestSettings settings_;
  std::vector<CLogger*> loggers_;
};

TEST_F(Selection, OffsetsAreKeptRelativeToTheSmallest) {
  CLoggerSelection selection;
  const CSysTime t(2024, 1, 1);
  CLogger* a = Keep(MakeLogger(t, 600, 10));
  CLogger* b = Keep(MakeLogger(t, 600, 10));
  CLogger* c = Keep(MakeLogger(t, 600, 10));
  selection.Add(a, CLoggerSelection::kGivenOffset, 0);
  selection.Add(b, CLoggerSelection::kGivenOffset, 3600);
  selection.Add(c, CLoggerSelection::kGivenOffset, 7200);
  EXPECT_EQ(selection.Flags() & CLoggerSelection::kOffsetsShifted, 0);
  selection.Remove(selection.Find(a));
  EXPECT_EQ(selection.Find(b)->offset, 0);
  EXPECT_EQ(selection.Find(c)->offset, 3600);
  EXPECT_NE(selection.Flags() & CLoggerSelection::kOffsetsShifted, 0);
  EXPECT_EQ(selection.Flags() & CLoggerSelection::kNotLocal, 0);
}

TEST_F(Selection, AligningKeepsTheTimeOfDayTheIntervalsAllow) {
  struct Case {
    const char* name;
    CSysTime reference, added;
    uint32_t referenceInterval, addedInterval;
    int64_t offset;
  } cases[] = {
      // I = 7200: seconds, minutes and hours are kept; the trip moves by whole days.
      {"two-hour interval", CSysTime(2024, 3, 10, 8, 0, 0), CSysTime(2024, 3, 12, 13, 17, 45), 7200, 1800,
       -2 * 86400},
      // I = 3600: only seconds and minutes are kept.
      {"one-hour interval", CSysTime(2024, 3, 10, 8, 0, 0), CSysTime(2024, 3, 12, 13, 17, 45), 3600, 600,
       -(2 * 86400 + 5 * 3600)},
      // I = 60 without many: nothing but the seconds is kept.
      {"one-minute interval", CSysTime(2024, 3, 10, 8, 0, 0), CSysTime(2024, 3, 10, 8, 5, 30), 60, 60, -300},
      // Two-day intervals across the end of January: whole days, not day-of-month numbers.
      {"across a month's end", CSysTime(2024, 1, 31, 6, 0, 0), CSysTime(2024, 2, 1, 9, 0, 0), 172800, 172800, 0},
      {"within a month", CSysTime(2024, 1, 5, 6, 0, 0), CSysTime(2024, 1, 6, 9, 0, 0), 172800, 172800, 0},
  };
  for (const Case& c : cases) {
    CLoggerSelection selection;
    CLogger* reference = Keep(MakeLogger(c.reference, c.referenceInterval, 5));
    CLogger* added = Keep(MakeLogger(c.added, c.addedInterval, 5));
    selection.Add(reference, CLoggerSelection::kNoOffset, 0);
    int32_t offset = 1;
    EXPECT_EQ(selection.AlignStartTimes(offset, added), 1);
    EXPECT_EQ(offset, c.offset) << c.name;
  }
  CLoggerSelection empty;
  int32_t offset = 5;
  EXPECT_EQ(empty.AlignStartTimes(offset, nullptr), 0);
  EXPECT_EQ(offset, 0);
}

TEST_F(Selection, TheDataSetsSeriesAndTimeBase) {
  const CSysTime t(2024, 5, 1, 0, 0, 0);
  CLogger* a = Keep(MakeLogger(t, 600, 7, 2));
  CLogger* b = Keep(MakeLogger(CSysTime(2024, 5, 1, 0, 30, 0), 900, 5, 1));
  CLogger* none = Keep(MakeLogger(CSysTime(2020, 1, 1), 60, 3, 1));
  doctest::EditSensor(*none, 0, [&](SENSOR_RECORD& sensor) {
    sensor.ChannelFlags = 0;  // no enabled sensor: no series, no say in the base
  });
  CLoggerSelection selection;
  SELECTION_ENTRY e;
  e.logger = none;
  e.channelMask = -1;
  selection.AddEntry(e);
  e.logger = a;
  selection.AddEntry(e);
  e.logger = b;
  selection.AddEntry(e);
  CGraphDataSet set;
  selection.BuildDataSet(set, -1, false);
  EXPECT_EQ(set.EntryCount(), 3u);
  ASSERT_EQ(set.SeriesCount(), 3u);
  EXPECT_EQ(set.SeriesAt(0).entry, 1);
  EXPECT_EQ(set.SeriesAt(2).sensor, 0);
  EXPECT_EQ(set.commonInterval, 300);
  EXPECT_EQ(set.intervalUnit, 60);
  EXPECT_EQ(set.start.wMinute, 0);
  EXPECT_EQ(set.start.wYear, 2024);
  // a ends at 01:00, b at 01:30.
  EXPECT_EQ(set.end.wHour, 1);
  EXPECT_EQ(set.end.wMinute, 30);
  EXPECT_EQ(set.span, 5400u);
  EXPECT_EQ(set.mostReadings, 7u);
  EXPECT_EQ(set.GetGridCount(), 19u);
  EXPECT_EQ(set.state & 0x0F, CGraphDataSet::kValid | CGraphDataSet::kSingleBase | CGraphDataSet::kAllLocal);
  EXPECT_EQ(set.GetSeriesEntry(2)->logger, b);
  EXPECT_EQ(set.GetSeriesChannel(2), nullptr);  // no readings loaded
  EXPECT_EQ(set.GetSeriesEntry(7), nullptr);

  // A selection whose only entry shows no sensor: valid and empty.
  CLoggerSelection hidden;
  SELECTION_ENTRY h;
  h.logger = a;
  h.channelMask = 0;
  hidden.AddEntry(h);
  CGraphDataSet emptySet;
  hidden.BuildDataSet(emptySet, -1, false);
  EXPECT_EQ(emptySet.state, CGraphDataSet::kValid);
  EXPECT_EQ(emptySet.span, 0u);
  EXPECT_EQ(emptySet.GetGridCount(), 0u);
}

TEST_F(Selection, LocalAndNonLocalTimesDoNotShareOneBase) {
  CLogger* local = Keep(MakeLogger(CSysTime(2024, 5, 1), 600, 3, 1, true));
  CLogger* remote = Keep(MakeLogger(CSysTime(2024, 5, 1), 600, 3, 1, false));
  CLoggerSelection selection;
  SELECTION_ENTRY e;
  e.channelMask = -1;
  e.logger = local;
  selection.AddEntry(e);
  e.logger = remote;
  selection.AddEntry(e);
  EXPECT_NE(selection.Flags() & CLoggerSelection::kNotLocal, 0);
  CGraphDataSet set;
  selection.BuildDataSet(set, -1, false);
  EXPECT_EQ(set.state & (CGraphDataSet::kSingleBase | CGraphDataSet::kAllLocal), 0);
  EXPECT_NE(set.state & CGraphDataSet::kSomeNotLocal, 0);
  CSysTime start;
  set.GetStartTime(start, 60);  // moved into the zone of bias 60
  EXPECT_EQ(start.wHour, 1);
}

TEST_F(Selection, ATimeBaseWithoutAStepIsRefused) {
  CLogger* zero = Keep(MakeLogger(CSysTime(2024, 5, 1), 0, 10, 1));
  CLoggerSelection selection;
  SELECTION_ENTRY e;
  e.channelMask = -1;
  e.logger = zero;
  selection.AddEntry(e);
  CGraphDataSet set;
  selection.BuildDataSet(set, -1, false);
  EXPECT_EQ(set.state & CGraphDataSet::kValid, 0);
  EXPECT_EQ(set.commonInterval, 0);
  // Aligning a logger without an interval leaves it where it is.
  CLogger* other = Keep(MakeLogger(CSysTime(2024, 6, 1), 0, 2, 1));
  int32_t offset = 9;
  EXPECT_EQ(selection.AlignStartTimes(offset, other), 1);
  EXPECT_EQ(offset, 0);
}

TEST_F(Selection, TripsTooFarApartForOneGridHaveNoCommonTimeBase) {
  // Two trips of ten readings a minute apart in time by `gap` seconds from one start to
  // the next; the grid then has (gap + 540) / 60 + 1 slots.
  constexpr int64_t kEdge = (int64_t{CGraphDataSet::kMaxGridSlots} - 1) * 60 - 540;
  struct Case {
    const char* name;
    int64_t gap;
    uint32_t longReadings;  // readings of the first trip at 1 s instead, when not 0
    bool common;
  } cases[] = {
      {"the same day", 3600, 0, true},
      {"the most slots a grid may have", kEdge, 0, true},
      {"one slot more", kEdge + 60, 0, false},
      {"140 years apart", int64_t{140} * 365 * 86400, 0, false},
      {"a trip longer than the limit, another inside it", 600, 5000000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CSysTime start(1900, 1, 1);
    CSysTime later = start;
    later.AddSeconds64(c.gap);
    CLogger* first = c.longReadings != 0 ? Keep(MakeLogger(start, 1, c.longReadings)) : Keep(MakeLogger(start, 60, 10));
    CLogger* second = Keep(MakeLogger(later, 60, 10));
    CLoggerSelection selection;
    SELECTION_ENTRY e;
    e.channelMask = -1;
    e.logger = first;
    selection.AddEntry(e);
    CGraphDataSet set;
    selection.BuildDataSet(set, -1, false);
    EXPECT_NE(set.state & CGraphDataSet::kValid, 0) << "one trip alone";
    e.logger = second;
    selection.AddEntry(e);
    selection.BuildDataSet(set, -1, false);
    EXPECT_EQ((set.state & CGraphDataSet::kValid) != 0, c.common);
    EXPECT_EQ((set.state & CGraphDataSet::kNoCommonTimeBase) == 0, c.common);
    // A span beyond 32 bits is held at the most it can, not wrapped round.
    if (c.longReadings == 0) {
      EXPECT_EQ(set.span, static_cast<uint32_t>(std::min<int64_t>(later.DiffSeconds64(start) + 540, UINT32_MAX)));
    }
  }
}

TEST_F(Selection, OffsetsFarApartStayAsFarApartAsTheyCan) {
  const CSysTime t(2024, 1, 1);
  CLogger* a = Keep(MakeLogger(t, 600, 10));
  CLogger* b = Keep(MakeLogger(t, 600, 10));
  CLogger* c = Keep(MakeLogger(t, 600, 10));
  CLoggerSelection selection;
  selection.Add(a, CLoggerSelection::kGivenOffset, 0);
  selection.Add(b, CLoggerSelection::kGivenOffset, 2000000000);
  // Shifted by the new smallest, b would need 4,000,000,000 seconds.
  selection.Add(c, CLoggerSelection::kGivenOffset, -2000000000);
  EXPECT_EQ(selection.Find(c)->offset, 0);
  EXPECT_EQ(selection.Find(a)->offset, 2000000000);
  EXPECT_EQ(selection.Find(b)->offset, INT32_MAX);
}

}  // namespace
