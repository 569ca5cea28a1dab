/*
 * Checks the conversions between calendar records, milliseconds since 1970 and time_t, then the
 * system clock's zone arithmetic, and last the fake clock that can be installed in its place. Most
 * tests walk a table of cases, build records with St, turn them into instants with Ms and compare
 * whole records, day of week included. Two pieces of process-wide state are touched: the TZ
 * environment variable, which PinnedZone restores, and the installed clock, which the fixture's
 * TearDown resets. Zone cases must therefore pin TZ before they ask the clock anything.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

namespace plat {
namespace {

// The day of week comes last here, though the record keeps it between month and day, so that
// inputs can leave it out. Left out it is 0, Sunday, which an expected result may rely on only
// when its date is a Sunday.
SYSTEMTIME St(WORD y, WORD mo, WORD d, WORD h = 0, WORD mi = 0, WORD s = 0, WORD ms = 0,
              WORD dow = 0) {
  return SYSTEMTIME{y, mo, dow, d, h, mi, s, ms};
}

std::string Show(const SYSTEMTIME& st) {
  char buf[64];
  // Eight WORDs of at most five digits and 11 separator characters make 51, so even an invalid
  // record fits the buffer.
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u.%03u dow %u", st.wYear, st.wMonth,
                st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds, st.wDayOfWeek);
  return buf;
}

// Pins the process time zone for one test and puts the old one back afterwards.
class PinnedZone {
 public:
  explicit PinnedZone(const char* tz) {
    // The old value is copied before setenv, which may invalidate the pointer getenv returned.
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~PinnedZone() {
    if (old_) {
      ::setenv("TZ", old_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  // Without a value, TZ was not set at all, and the destructor removes the variable instead of
  // setting it.
  std::optional<std::string> old_;
};

int64_t Ms(const SYSTEMTIME& st) {
  int64_t ms = 0;
  // EXPECT, because ASSERT cannot be used in a function that returns a value; a failed conversion
  // is recorded and the test goes on.
  EXPECT_TRUE(SystemTimeToMs(st, ms)) << Show(st);
  return ms;
}

TEST(SystemTimeTest, ConvertsBothWaysWithDayOfWeek) {
  struct Case {
    SYSTEMTIME st;  // with its true day of week
    int64_t ms;
  };
  // For the third case, 29 February 2000 is day 11016 after 1 January 1970: 11016 * 86400 + 45296
  // seconds for 12:34:56 gives 951827696, then 789 ms. The last two cases are the ends of the
  // accepted range.
  const Case cases[] = {
      {St(1970, 1, 1, 0, 0, 0, 0, 4), 0},
      {St(1969, 12, 31, 23, 59, 59, 999, 3), -1},
      {St(2000, 2, 29, 12, 34, 56, 789, 2), 951827696789},  // leap day of a 400-year
      {St(2024, 2, 29, 23, 59, 59, 999, 4), 1709251199999},
      {St(1900, 3, 1, 0, 0, 0, 0, 4), -2203891200000},  // 1900 had no 29 February
      {St(2038, 1, 19, 3, 14, 8, 0, 2), 2147483648000},  // past a 32-bit time_t
      {St(1601, 1, 1, 0, 0, 0, 0, 1), -11644473600000},
      {St(30827, 12, 31, 23, 59, 59, 999, 5), 910670515199999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Show(c.st));
    SYSTEMTIME noDay = c.st;
    // None of the cases falls on a Saturday, so 6 is wrong for each of them.
    noDay.wDayOfWeek = 6;  // the day of week is not read
    int64_t ms = 0;
    ASSERT_TRUE(SystemTimeToMs(noDay, ms));
    EXPECT_EQ(ms, c.ms);
    SYSTEMTIME back{};
    ASSERT_TRUE(MsToSystemTime(c.ms, back));
    EXPECT_EQ(back, c.st) << Show(back);
  }
}

TEST(SystemTimeTest, RejectsInvalidRecordsAndInstants) {
  const SYSTEMTIME invalid[] = {
      St(2024, 0, 1),  St(2024, 13, 1),          St(2024, 2, 30),        St(2023, 2, 29),
      St(1900, 2, 29), St(2024, 4, 31),          St(2024, 1, 0),         St(2024, 1, 1, 24),
      St(2024, 1, 1, 0, 60), St(2024, 1, 1, 0, 0, 60), St(2024, 1, 1, 0, 0, 0, 1000),
      St(1600, 12, 31), St(30828, 1, 1),
  };
  for (const SYSTEMTIME& st : invalid) {
    SCOPED_TRACE(Show(st));
    // A value no conversion would produce here, to show that a refused record leaves the output
    // alone.
    int64_t ms = 42;
    time_t t = 42;
    EXPECT_FALSE(IsValidSystemTime(st));
    EXPECT_FALSE(SystemTimeToMs(st, ms));
    EXPECT_FALSE(SystemTimeToTimeT(st, t));
    EXPECT_EQ(ms, 42);
  }
  // The first two lie one millisecond beyond either end of the range accepted in the test above.
  const int64_t outside[] = {-11644473600001, 910670515200000,
                             std::numeric_limits<int64_t>::min(),
                             std::numeric_limits<int64_t>::max()};
  for (const int64_t ms : outside) {
    SYSTEMTIME st = St(1999, 9, 9);
    EXPECT_FALSE(MsToSystemTime(ms, st)) << ms;
    EXPECT_EQ(st, St(1999, 9, 9));
  }
  SYSTEMTIME st{};
  // With a 64-bit time_t, this many seconds times 1000 does not fit in 64 bits; it has to be
  // refused, not wrapped into a plausible date.
  EXPECT_FALSE(TimeTToSystemTime(std::numeric_limits<time_t>::max(), st));
}

TEST(SystemTimeTest, TimeTDropsMillisecondsTowardsThePast) {
  time_t t = 0;
  // This instant is -500 ms. Division that truncates towards zero would give second 0; rounding
  // down gives -1.
  ASSERT_TRUE(SystemTimeToTimeT(St(1969, 12, 31, 23, 59, 59, 500), t));
  EXPECT_EQ(t, -1);
  ASSERT_TRUE(SystemTimeToTimeT(St(2024, 2, 29, 23, 59, 59, 999), t));
  EXPECT_EQ(t, 1709251199);
  SYSTEMTIME st{};
  ASSERT_TRUE(TimeTToSystemTime(1709251199, st));
  EXPECT_EQ(st, St(2024, 2, 29, 23, 59, 59, 0, 4));
}

TEST(SystemClockTest, ZoneAtKnownInstants) {
  struct Case {
    const char* tz;
    SYSTEMTIME utc;
    // Minutes to add to local time to get UTC, without any daylight saving. New York in July: 300
    // - 60 = 240, so 12:00 UTC is 08:00 local.
    int32_t bias;
    // Added to bias only while the state is Daylight, yet expected in winter too for zones that
    // change.
    int32_t daylightBias;
    DaylightState state;
    SYSTEMTIME local;
  };
  using DS = DaylightState;
  const Case cases[] = {
      {"Europe/Berlin", St(2024, 1, 15, 12), -60, -60, DS::Standard, St(2024, 1, 15, 13, 0, 0, 0, 1)},
      {"Europe/Berlin", St(2024, 7, 15, 12), -60, -60, DS::Daylight, St(2024, 7, 15, 14, 0, 0, 0, 1)},
      // The change in spring happens at 01:00 UTC.
      {"Europe/Berlin", St(2024, 3, 31, 0, 59, 59, 999), -60, -60, DS::Standard,
       St(2024, 3, 31, 1, 59, 59, 999, 0)},
      {"Europe/Berlin", St(2024, 3, 31, 1), -60, -60, DS::Daylight, St(2024, 3, 31, 3, 0, 0, 0, 0)},
      {"America/New_York", St(2024, 1, 15, 3), 300, -60, DS::Standard,
       St(2024, 1, 14, 22, 0, 0, 0, 0)},
      {"America/New_York", St(2024, 7, 15, 12), 300, -60, DS::Daylight,
       St(2024, 7, 15, 8, 0, 0, 0, 1)},
      {"UTC", St(2024, 7, 15, 12), 0, 0, DS::Unknown, St(2024, 7, 15, 12, 0, 0, 0, 1)},
      {"Asia/Kolkata", St(2024, 7, 15, 20), -330, 0, DS::Unknown, St(2024, 7, 16, 1, 30, 0, 0, 2)},
      // Southern hemisphere: daylight time in January.
      {"Australia/Sydney", St(2024, 1, 15, 12), -600, -60, DS::Daylight,
       St(2024, 1, 15, 23, 0, 0, 0, 1)},
      {"Australia/Sydney", St(2024, 7, 15, 12), -600, -60, DS::Standard,
       St(2024, 7, 15, 22, 0, 0, 0, 1)},
      // Half an hour of daylight saving.
      {"Australia/Lord_Howe", St(2024, 1, 15, 12), -630, -30, DS::Daylight,
       St(2024, 1, 15, 23, 0, 0, 0, 1)},
      // The zone data keeps Irish winter time as a negative saving; Windows sees GMT as
      // standard time and summer as daylight time.
      {"Europe/Dublin", St(2024, 1, 15, 12), 0, -60, DS::Standard, St(2024, 1, 15, 12, 0, 0, 0, 1)},
      {"Europe/Dublin", St(2024, 7, 15, 12), 0, -60, DS::Daylight, St(2024, 7, 15, 13, 0, 0, 0, 1)},
  };
  // One clock serves all the cases, so a zone kept from an earlier case would show up as a
  // failure.
  SystemClock clock;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tz) + " " + Show(c.utc));
    PinnedZone zone(c.tz);
    const ZoneInfo info = clock.ZoneAt(Ms(c.utc));
    EXPECT_EQ(info.bias, c.bias);
    EXPECT_EQ(info.daylightBias, c.daylightBias);
    EXPECT_EQ(info.state, c.state);
    SYSTEMTIME local{};
    ASSERT_TRUE(clock.UtcToLocal(c.utc, local));
    EXPECT_EQ(local, c.local) << Show(local);
    SYSTEMTIME back{};
    ASSERT_TRUE(clock.LocalToUtc(c.local, back));
    SYSTEMTIME utc = c.utc;
    // St left the day of week at 0; going through milliseconds fills in the true one that
    // LocalToUtc reports.
    MsToSystemTime(Ms(utc), utc);  // with its day of week
    EXPECT_EQ(back, utc) << Show(back);
  }
}

TEST(SystemClockTest, LocalTimesAroundTheChanges) {
  // A local time that occurs twice is read as standard time; one that is skipped is read
  // with the bias before the change.
  struct Case {
    const char* tz;
    SYSTEMTIME local;
    SYSTEMTIME utc;
  };
  // All four resolve with the standard bias. Berlin's 02:30 on 27 October occurs at 00:30 and
  // 01:30 UTC, and the later one is standard time; the skipped 02:30 on 31 March plus -60 minutes
  // gives 01:30 UTC. Each date is a Sunday, hence day of week 0.
  const Case cases[] = {
      {"Europe/Berlin", St(2024, 10, 27, 2, 30), St(2024, 10, 27, 1, 30, 0, 0, 0)},
      {"Europe/Berlin", St(2024, 3, 31, 2, 30), St(2024, 3, 31, 1, 30, 0, 0, 0)},
      {"America/New_York", St(2024, 11, 3, 1, 30), St(2024, 11, 3, 6, 30, 0, 0, 0)},
      {"America/New_York", St(2024, 3, 10, 2, 30), St(2024, 3, 10, 7, 30, 0, 0, 0)},
  };
  SystemClock clock;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tz) + " " + Show(c.local));
    PinnedZone zone(c.tz);
    SYSTEMTIME utc{};
    ASSERT_TRUE(clock.LocalToUtc(c.local, utc));
    EXPECT_EQ(utc, c.utc) << Show(utc);
  }
}

TEST(SystemClockTest, FollowsAChangedZoneAndRejectsBadRecords) {
  SystemClock clock;
  const int64_t july = Ms(St(2024, 7, 15, 12));
  {
    PinnedZone zone("Europe/Berlin");
    EXPECT_EQ(clock.ZoneAt(july).CurrentBias(), -120);
    // Set without tzset: the clock still sees the new zone.
    ::setenv("TZ", "America/New_York", 1);
    // The same instant now gives 300 - 60; the pin still restores the original TZ at the end of
    // the block.
    EXPECT_EQ(clock.ZoneAt(july).CurrentBias(), 240);
  }
  SYSTEMTIME out = St(1999, 9, 9);
  EXPECT_FALSE(clock.UtcToLocal(St(2024, 2, 30), out));
  EXPECT_FALSE(clock.LocalToUtc(St(2024, 13, 1), out));
  EXPECT_EQ(out, St(1999, 9, 9));
}

TEST(SystemClockTest, MonotonicNeverGoesBack) {
  SystemClock clock;
  int64_t last = clock.MonotonicMs();
  for (int i = 0; i < 1000; ++i) {
    const int64_t now = clock.MonotonicMs();
    // Equal readings are allowed, since many calls fit into one millisecond.
    ASSERT_GE(now, last);
    last = now;
  }
}

class FakeClockTest : public ::testing::Test {
 protected:
  // Runs even when an ASSERT leaves the test early; otherwise later tests would find a pointer to
  // a fake that went out of scope with the test body.
  void TearDown() override { SetClockForTesting(nullptr); }
};

TEST_F(FakeClockTest, InstalledClockIsWhatEveryoneReads) {
  FakeClock fake;
  ASSERT_TRUE(fake.SetNow(St(2024, 12, 31, 23, 30)));
  fake.SetZone({-60, -60, DaylightState::Standard});
  fake.SetMonotonicMs(5000);
  SetClockForTesting(&fake);

  EXPECT_EQ(&GetClock(), &fake);
  EXPECT_EQ(UtcNow(), St(2024, 12, 31, 23, 30, 0, 0, 2));
  // One hour east crosses into the new year.
  EXPECT_EQ(LocalNow(), St(2025, 1, 1, 0, 30, 0, 0, 3));
  EXPECT_EQ(CurrentZone().bias, -60);
  EXPECT_EQ(GetClock().Daylight(), DaylightState::Standard);
  EXPECT_EQ(MonotonicMs(), 5000);

  // Advance moves wall time and monotonic time together: 23:30 plus 90 minutes is 01:00 the next
  // day, and 5000 becomes 5405000.
  fake.Advance(90 * 60 * 1000);
  EXPECT_EQ(UtcNow(), St(2025, 1, 1, 1, 0, 0, 0, 3));
  EXPECT_EQ(MonotonicMs(), 5000 + 90 * 60 * 1000);

  // In daylight time the bias stays the standard one; local time moves by both.
  fake.SetZone({-60, -60, DaylightState::Daylight});
  EXPECT_EQ(GetClock().BiasMinutes(), -60);
  // 01:00 UTC plus 60 minutes for the zone and 60 for daylight time.
  EXPECT_EQ(LocalNow(), St(2025, 1, 1, 3, 0, 0, 0, 3));
  SYSTEMTIME utc{};
  ASSERT_TRUE(GetClock().LocalToUtc(St(2025, 1, 1, 3), utc));
  EXPECT_EQ(utc, St(2025, 1, 1, 1, 0, 0, 0, 3));

  // 2025 has no 29 February; the refused call must leave the fake's time where it was.
  EXPECT_FALSE(fake.SetNow(St(2025, 2, 29)));
  EXPECT_EQ(UtcNow(), St(2025, 1, 1, 1, 0, 0, 0, 3));

  SetClockForTesting(nullptr);
  EXPECT_NE(&GetClock(), &fake);
  // Passing null brings back the system clock, so GetClock still has an object to refer to.
  EXPECT_NE(dynamic_cast<SystemClock*>(&GetClock()), nullptr);
}

}  // namespace
}  // namespace plat
