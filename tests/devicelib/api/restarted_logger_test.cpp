// A logger pulled out in the middle of a download and started again, with the same
// settings in the same minute, before it is plugged back: its new trip has the same
// start, interval and channels as the one being downloaded, and only its trip number and
// its readings tell the two apart. The download never joins readings of one trip to those
// of the other: it ends with an error that says the logger is not the one it was reading,
// or gives one trip whole, as the logger's record of that trip has it.
//
// The reads go as the program's (see trip_rigs.h).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/devicelib/api/trip_rigs.h"

namespace {

using namespace triptest;

// The types that number their trips.
struct RestartRow {
  const char* name;
  std::vector<uint32_t> order;
  uint32_t productType;
  uint32_t extendedSize;
  size_t readings;  // of each trip
  std::function<std::unique_ptr<Rig>()> make;
};
void PrintTo(const RestartRow& row, std::ostream* out) { *out << row.name; }

std::vector<RestartRow> RestartRows() {
  return {
      {"type1", {1}, 1, 36, 600, [] { return Type1Rig(); }},
      {"type3", {3}, 3, 16, 600, [] { return Type3Rig(); }},
      {"type4", {4}, 4, 52, 600, Type4Rig},
      {"type13", {13, 14}, 13, 34, 300, [] { return std::make_unique<Type13Rig>(kCom, 0); }},
      {"type14", {13, 14}, 14, 34, 300, [] { return std::make_unique<Type13Rig>(kCom, 1); }},
  };
}

std::string RestartRowName(const testing::TestParamInfo<RestartRow>& info) {
  return info.param.name;
}

// Which trip a download gave whole: "the first trip", "the second trip", or how it differs
// from both.
std::string WhichTrip(Rig& rig, const Download& d, const simdev::LoggedTrip& first,
                      const simdev::LoggedTrip& second) {
  const size_t count = CountDelivered(d);
  const std::string fromFirst = TripDifference(d, rig.Recorded(first, first.start, first.sets.size()));
  if (fromFirst.empty() && count == first.sets.size()) return "the first trip";
  const std::string fromSecond =
      TripDifference(d, rig.Recorded(second, second.start, second.sets.size()));
  if (fromSecond.empty() && count == second.sets.size()) return "the second trip";
  return "against the first trip: " + fromFirst + "against the second trip: " + fromSecond;
}

class RestartedLogger : public ::testing::TestWithParam<RestartRow> {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(SetQuickProfiles(6)); }
};

TEST_P(RestartedLogger, IsNotTakenForTheTripItWasOn) {
  const RestartRow& row = GetParam();
  std::unique_ptr<Rig> rig = row.make();
  rig->NewTrip(row.readings);
  const simdev::LoggedTrip first = rig->Trip().Logged();
  rig->Device().Start();

  Handle h = Searched(row.order, row.productType, row.extendedSize);
  ASSERT_NE(h, nullptr);

  // Pulled out when the download has read part of the ring; started again while it is
  // away.
  Rig& logger = *rig;
  rig->Device().BeforeFrame(
      [&logger, reads = 0](const Bytes& frame) mutable { return logger.IsRingRead(frame) && ++reads == 3; },
      [&logger] { logger.Device().PullOut(); });
  std::atomic<bool> done{false};
  std::atomic<bool> restarted{false};
  std::thread back([&] {
    while (!done.load() && !logger.Device().Vanished())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (done.load()) return;
    logger.RestartInTheSameMinute(row.readings);
    restarted.store(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    logger.Device().PlugBack();
  });
  const Download d = ProgramDownload(h.get(), row.productType, row.extendedSize, 0);
  done.store(true);
  back.join();
  ASSERT_TRUE(restarted.load()) << "the logger was never pulled out";
  const simdev::LoggedTrip second = rig->Trip().Logged();
  ASSERT_EQ(second.start, first.start);
  ASSERT_EQ(second.interval, first.interval);
  ASSERT_EQ(second.sets.size(), first.sets.size());

  if (d.Ok()) {
    const std::string which = WhichTrip(*rig, d, first, second);
    EXPECT_TRUE(which == "the first trip" || which == "the second trip") << which;
  } else {
    EXPECT_EQ(d.error, static_cast<int32_t>(VMAPI_ERR_DIFFERENT_DEVICE)) << d.Failure();
    EXPECT_EQ(CountDelivered(d), 0u) << "readings were given with the error";
  }

  // What the handle downloads next is the trip the logger holds now, whole.
  const Download again = ProgramDownload(h.get(), row.productType, row.extendedSize, 0);
  ASSERT_TRUE(again.Ok()) << "downloaded again: " << again.Failure();
  EXPECT_EQ(WhichTrip(*rig, again, first, second), "the second trip");
}

INSTANTIATE_TEST_SUITE_P(Loggers, RestartedLogger, ::testing::ValuesIn(RestartRows()),
                         RestartRowName);

}  // namespace
