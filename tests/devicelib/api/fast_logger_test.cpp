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
    // The program shows the ring as the handle holds it after the readings: filled during
    // the download, it holds more than when the download began.
    EXPECT_GT(count, c.readings);
    EXPECT_LE(count, after.held);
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

// ---- after the read that fixed the trip, and while the moved readings are read again ----

namespace {

using namespace triptest;

// A type-10 logger logging every second, its ring of 100 readings of two channels.
constexpr uint16_t kSmallRing = 200;  // words
constexpr size_t kRingReadings = 99;  // a full ring counts the slot it writes next as lost

// The readings d gave are those the logger logged at their times: none twice, none
// shifted. "" when they are.
std::string OneStateOfTheRecord(Rig& rig, const Download& d) {
  const size_t count = CountDelivered(d);
  if (count == 0) return "no readings";
  return TripDifference(d, rig.Recorded(FirstDelivered(d), count));
}

// The small-ring logger holding `readings` (a full ring past kRingReadings), started on a
// line paced at `baud` (0: not paced).
class SmallRing : public ::testing::Test {
 protected:
  void Start(size_t readings, uint32_t baud = 0) {
    rig_.NewTrip(readings);
    if (baud != 0) rig_.PaceLine(baud);
    rig_.Device().Start();
  }
  // Before the first read of the ring, the logger logs n more readings.
  void LogAtTheRingRead(size_t n) {
    rig_.Device().BeforeFrame([this](const Bytes& frame) { return rig_.IsRingRead(frame); },
                              [this, n] { rig_.LogOn(n); });
  }

  Type10Rig rig_{kSmallRing, 1};
};

// The ring fills up after the read that fixed the trip and before its readings are read:
// the readings are those of one state of the ring, not the fixed trip's places over the
// newest readings.
class RingFillingAfterTheFix : public SmallRing {};

TEST_F(RingFillingAfterTheFix, ThroughTheProgramsReadsGivesOneStateOfIt) {
  Start(kRingReadings - 1, 9600);
  Handle h = Searched({10}, 10, 60);
  ASSERT_NE(h, nullptr);
  Type10Rig& rig = rig_;
  // The download has read the configuration and the readings record (and fixed the trip)
  // when the logger logs three readings: the third goes over the oldest.
  LogAtTheRingRead(3);
  const Download d = ProgramDownload(h.get(), 10, 60, 0);
  ASSERT_TRUE(rig.Device().WaitActionsDone(std::chrono::milliseconds(0))) << "the ring was never read";
  ASSERT_TRUE(rig.Trip().Logged().held < rig.Trip().Logged().sets.size()) << "the ring never filled";
  ASSERT_TRUE(d.Ok()) << d.Failure();
  EXPECT_EQ(OneStateOfTheRecord(rig, d), "");
  // The state the handle holds, whole: as many readings as its record counts, and that is
  // the full ring, the newest readings included.
  READINGS_INFO held{};
  held.size = READINGS_INFO_SIZE;
  ASSERT_EQ(Velmora_GetInfo(h.get(), nullptr, nullptr, &held, 0, nullptr, nullptr, nullptr, 0), 1);
  EXPECT_EQ(d.readings.readingCount, held.readingCount);
  EXPECT_EQ(CountDelivered(d), held.readingCount) << "the readings against the record held";
  EXPECT_EQ(CountDelivered(d), kRingReadings);
}

// The same through the library alone: a handle that read the readings record at the
// search reads the readings twenty seconds later, without asking the device again.
TEST_F(RingFillingAfterTheFix, ReadLaterThroughTheLibraryGivesOneStateOfIt) {
  Start(kRingReadings - 1, 9600);
  Type10Rig& rig = rig_;
  Handle h = OpenPort({10}, kLoggerLevels);
  ASSERT_NE(h, nullptr);
  Download d;
  ReadConfiguration(h.get(), 10, 60, 0, d);
  ASSERT_TRUE(d.Ok()) << d.Failure();
  ASSERT_EQ(d.readings.readingCount, kRingReadings - 1);
  const simdev::LoggedTrip before = rig.Trip().Logged();
  rig.LogOn(20);
  ReadEveryChannel(h.get(), 0, d);
  ASSERT_TRUE(d.Ok()) << d.Failure();
  EXPECT_EQ(OneStateOfTheRecord(rig, d), "");
  // Nothing but the oldest readings missing: the newest the logger held at the search is
  // there.
  const int64_t newest = FirstDelivered(d) + static_cast<int64_t>(CountDelivered(d) - 1) * before.interval;
  EXPECT_GE(newest, before.sets.back().time) << "the newest readings are missing";
}

// A full ring moves on while it is read; while the readings it wrote over are read again,
// the logger logs `during` more. Up to the places read again the download is one state of
// the ring; past them, no state was read whole, and the download says the logger logs too
// fast for it.
struct ReReadCase {
  const char* name;
  size_t during;
  bool readWhole;
};
void PrintTo(const ReReadCase& c, std::ostream* out) { *out << c.name; }

class LoggingDuringTheReRead : public SmallRing, public ::testing::WithParamInterface<ReReadCase> {};

TEST_P(LoggingDuringTheReRead, GivesOneStateOrSaysItLogsTooFast) {
  const ReReadCase& c = GetParam();
  Start(150);
  Handle h = Searched({10}, 10, 60);
  ASSERT_NE(h, nullptr);
  Type10Rig& rig = rig_;
  LogAtTheRingRead(10);
  rig.Device().BeforeFrame(SecondRingRead(rig), [&rig, &c] { rig.LogOn(c.during); });
  const Download d = ProgramDownload(h.get(), 10, 60, 0);
  ASSERT_EQ(rig.Device().ActionsRun(), 2) << "the moved readings were not read again";
  if (c.readWhole) {
    ASSERT_TRUE(d.Ok()) << d.Failure();
    EXPECT_EQ(OneStateOfTheRecord(rig, d), "");
  } else {
    EXPECT_EQ(d.error, static_cast<int32_t>(VMAPI_ERR_LOGGING_TOO_FAST)) << d.Failure();
    EXPECT_EQ(CountDelivered(d), 0u) << "readings were given with the error";
  }
}

INSTANTIATE_TEST_SUITE_P(Type10, LoggingDuringTheReRead,
                         ::testing::Values(ReReadCase{"short_of_the_places_read_again", 60, true},
                                           ReReadCase{"past_the_places_read_again", 95, false}),
                         [](const testing::TestParamInfo<ReReadCase>& info) { return info.param.name; });

// A logger restarted while the readings its ring wrote over are read again: the download
// gives the new trip whole, as the logger holds it, and the handle holds that trip.
class RestartDuringTheReRead : public SmallRing {};

TEST_F(RestartDuringTheReRead, GivesTheNewTripWhole) {
  Start(150);
  Handle h = Searched({10}, 10, 60);
  ASSERT_NE(h, nullptr);
  Type10Rig& rig = rig_;
  LogAtTheRingRead(10);
  rig.Device().BeforeFrame(SecondRingRead(rig), [&rig] { rig.NewTrip(150); });
  const Download d = ProgramDownload(h.get(), 10, 60, 0);
  ASSERT_EQ(rig.Device().ActionsRun(), 2) << "the moved readings were not read again";
  ASSERT_TRUE(d.Ok()) << d.Failure();
  const simdev::LoggedTrip now = rig.Trip().Logged();
  EXPECT_EQ(FirstDelivered(d), now.sets[now.sets.size() - kRingReadings].time) << "not the new trip's oldest";
  EXPECT_EQ(CountDelivered(d), kRingReadings);
  EXPECT_EQ(OneStateOfTheRecord(rig, d), "");
}

// A look at the trip after the ring asks the logger who it is once.
class LookAfterTheRing : public SmallRing {};

TEST_F(LookAfterTheRing, AsksTheLoggerWhoItIsOnce) {
  Start(150);
  Type10Rig& rig = rig_;
  Handle h = Searched({10}, 10, 60);
  ASSERT_NE(h, nullptr);
  // The program's download of channel 0 alone: no call after it opens with an identity
  // exchange of its own.
  Download d;
  ReadConfiguration(h.get(), 10, 60, kReadFromDevice, d);
  ASSERT_TRUE(d.Ok()) << d.Failure();
  d.readings.channelMask = 1;
  ReadEveryChannel(h.get(), 0, d);
  ASSERT_TRUE(d.Ok()) << d.Failure();
  // The frames from the first ring read on: the ring, then the look.
  size_t identities = 0;
  bool ring = false;
  for (const simdev::LoggedFrame& f : rig.Device().Log().Frames(simdev::Direction::ToDevice)) {
    ring = ring || rig.IsRingRead(f.bytes);
    if (ring && f.bytes.size() > 2 && f.bytes[2] == 0xA0) ++identities;
  }
  ASSERT_TRUE(ring) << "the ring was never read";
  EXPECT_EQ(identities, 1u);
}

}  // namespace
