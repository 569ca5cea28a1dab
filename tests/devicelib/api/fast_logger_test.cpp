// A logger whose ring is full goes on writing its newest readings over its oldest while it
// is downloaded, at its shortest intervals, on a line that carries its bytes no faster than
// the real one and with the comm profiles the library ships. The download is one state of
// its ring, as the logger's own record has it: no reading twice, none shifted, nothing
// missing but the oldest readings that the logger wrote over during the download.
//
// At every interval of the table the line carries a whole reading frame many times over
// between two readings, so no case may end with the error of a logger that logs faster
// than its ring can be read.
//
// The reads go as the program's (see trip_rigs.h). Each case reads a whole ring at the
// line's real rate: the slowest types take a minute or more.
#include <gtest/gtest.h>

#include <chrono>

#include "tests/devicelib/api/trip_rigs.h"

namespace {

using namespace triptest;

// A type at one interval: its trip longer than its ring, or (fillsUp) a few readings short
// of filling it, so that the ring wraps for the first time during the download.
struct FastCase {
  std::string name;
  std::vector<uint32_t> order;
  uint32_t productType;
  uint32_t extendedSize;
  uint32_t baud;    // the rate of the type's comm profile as shipped
  size_t readings;  // the trip the logger holds when the download begins
  bool fillsUp;
  std::function<std::unique_ptr<Rig>()> make;
};
void PrintTo(const FastCase& c, std::ostream* out) { *out << c.name; }

std::vector<FastCase> FastCases() {
  std::vector<FastCase> cases = {
      // The types that count their interval in minutes, every minute.
      {"type1_every_minute", {1}, 1, 36, 1200, 2100, false, [] { return Type1RigEvery(1); }},
      {"type3_every_minute", {3}, 3, 16, 1200, 2100, false, [] { return Type3Rig(kCom, 1); }},
      {"type13_every_minute", {13, 14}, 13, 34, 2400, 1900, false,
       [] { return std::make_unique<Type13Rig>(kCom, 0, 1); }},
      {"type14_every_minute", {13, 14}, 14, 34, 2400, 1900, false,
       [] { return std::make_unique<Type13Rig>(kCom, 1, 1); }},
      // A ring of 1,000 readings of two channels, 997 of them held: the third reading
      // logged during the download fills it.
      {"type10_every_second_fills_up", {10}, 10, 60, 9600, 997, true,
       [] { return std::make_unique<Type10Rig>(2000, 1); }},
  };
  for (const int64_t seconds : {1, 2, 5, 10}) {
    const std::string every = "_every_" + std::to_string(seconds) + "s";
    cases.push_back({"type2" + every, {2}, 2, 2132, 4800, 12100, false,
                     [seconds] { return std::make_unique<Type2Rig>(seconds); }});
    cases.push_back({"type10" + every, {10}, 10, 60, 9600, 1100, false,
                     [seconds] { return std::make_unique<Type10Rig>(2000, seconds); }});
  }
  return cases;
}

std::string FastCaseName(const testing::TestParamInfo<FastCase>& info) { return info.param.name; }

class FastLogger : public ::testing::TestWithParam<FastCase> {};

TEST_P(FastLogger, DownloadsOneStateOfItsRing) {
  const FastCase& c = GetParam();
  std::unique_ptr<Rig> rig = c.make();
  rig->NewTrip(c.readings);
  rig->PaceLine(c.baud);
  // A logger about to fill its ring stands until the download reads it; the others log
  // from now on.
  if (!c.fillsUp) rig->RunClock();
  rig->Device().Start();

  Handle h = Searched(c.order, c.productType, c.extendedSize);
  ASSERT_NE(h, nullptr);

  // As the download begins to read the ring, the logger's next reading falls due a second
  // later (the clock of a logger that logs every minute would otherwise let a download
  // end before it).
  Rig& logger = *rig;
  const bool fillsUp = c.fillsUp;
  rig->Device().BeforeFrame([&logger](const Bytes& frame) { return logger.IsRingRead(frame); },
                            [&logger, fillsUp] {
                              logger.NextReadingIn(1);
                              if (fillsUp) logger.RunClock();
                            });
  const simdev::LoggedTrip before = rig->Trip().Logged();
  const Download d = ProgramDownload(h.get(), c.productType, c.extendedSize, 0);
  const simdev::LoggedTrip after = rig->Trip().Logged();
  ASSERT_TRUE(rig->Device().WaitActionsDone(std::chrono::milliseconds(0)))
      << "the download never read the ring";
  ASSERT_GT(after.sets.size(), before.sets.size()) << "the logger logged nothing meanwhile";
  if (c.fillsUp) {
    ASSERT_EQ(before.held, before.sets.size()) << "the ring was full before the download";
    ASSERT_LT(after.held, after.sets.size()) << "the ring did not fill up during the download";
  } else {
    ASSERT_LT(before.held, before.sets.size()) << "the ring of " << c.readings << " is not full";
  }

  ASSERT_TRUE(d.Ok()) << d.Failure();
  // One state of the ring, as the logger logged it: every reading the download gave
  // follows the one before it in the logger's record, none twice, none shifted.
  const size_t count = CountDelivered(d);
  ASSERT_NE(count, 0u);
  EXPECT_EQ(TripDifference(d, rig->Recorded(FirstDelivered(d), count)), "")
      << "the download against the logger's record";
  // Nothing missing but the oldest: the ring as full as it was (a logger may count the
  // slot its next reading goes to as lost already), its newest reading at least the
  // newest the logger held when the download began, its oldest one the logger still held.
  const int64_t newest = FirstDelivered(d) + static_cast<int64_t>(count - 1) * before.interval;
  EXPECT_GE(newest, before.sets.back().time) << "the newest readings are missing";
  EXPECT_GE(FirstDelivered(d), before.sets[before.sets.size() - before.held].time)
      << "a reading the logger had written over before the download";
  if (c.fillsUp) {
    EXPECT_EQ(count, c.readings);
  } else {
    EXPECT_LE(count, before.held);
    EXPECT_GE(count + 1, before.held);
  }
}

INSTANTIATE_TEST_SUITE_P(Loggers, FastLogger, ::testing::ValuesIn(FastCases()), FastCaseName);

}  // namespace

namespace {

using namespace triptest;

// A logger that writes over its whole ring before the next piece of it can be read cannot
// be read while it runs: the download says so, and gives no readings.
TEST(TooFastALogger, ThatWritesOverItsWholeRingBetweenTwoReadsIsNamed) {
  Type10Rig rig(200, 60);  // 100 readings of two channels
  rig.NewTrip(150);
  rig.Device().Start();
  Handle h = Searched({10}, 10, 60);
  ASSERT_NE(h, nullptr);
  // Before each read of the ring, every read of it that is to come included, the logger
  // logs a whole ring more.
  for (int k = 1; k <= 40; ++k) {
    rig.Device().BeforeFrame(
        [&rig, k, seen = 0](const Bytes& frame) mutable { return rig.IsRingRead(frame) && ++seen == k; },
        [&rig] { rig.LogOn(100); });
  }
  const Download d = ProgramDownload(h.get(), 10, 60, 0);
  EXPECT_EQ(d.error, static_cast<int32_t>(VMAPI_ERR_LOGGING_TOO_FAST)) << d.Failure();
  EXPECT_EQ(CountDelivered(d), 0u) << "readings were given with the error";
}

}  // namespace
