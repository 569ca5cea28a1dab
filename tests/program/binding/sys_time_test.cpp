// CSysTime against the standard library's calendar (<chrono>), which knows nothing of
// carries and month walks, plus the boundary cases where carry faults show first.
#include "program/binding/sys_time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>

namespace {

using namespace std::chrono;

// The reference side of the comparisons: sys_days turns the date into a day count and the time of
// day is added as plain durations, so no carry is worked out by hand. wDayOfWeek is not read. The
// month has to be 1 to 12 for the day count to mean anything, so the test of months out of range
// does not come through here.
sys_time<milliseconds> ToChrono(const CSysTime& t) {
  const year_month_day ymd{year{t.wYear}, month{t.wMonth}, day{t.wDay}};
  return sys_days{ymd} + hours{t.wHour} + minutes{t.wMinute} + seconds{t.wSecond} +
         milliseconds{t.wMilliseconds};
}

CSysTime FromChrono(sys_time<milliseconds> tp) {
  // Rounds down, not towards zero, because moments before 1970 are negative. Truncating 31 Dec
  // 1899 23:59:59.500 would give 1 Jan 1900 and a time of day of minus half a second.
  const sys_days date = floor<days>(tp);
  const year_month_day ymd{date};
  hh_mm_ss<milliseconds> tod{tp - date};
  return CSysTime(static_cast<int>(ymd.year()), static_cast<int>(unsigned(ymd.month())),
                  static_cast<int>(unsigned(ymd.day())), static_cast<int>(tod.hours().count()),
                  static_cast<int>(tod.minutes().count()), static_cast<int>(tod.seconds().count()),
                  static_cast<int>(tod.subseconds().count()));
}

// Leaves out wDayOfWeek, so a test that cares about the weekday has to check it itself. EXPECT
// lets one failure report every field that differs.
void ExpectSameMoment(const CSysTime& got, const CSysTime& expected, const char* what) {
  EXPECT_EQ(got.wYear, expected.wYear) << what;
  EXPECT_EQ(got.wMonth, expected.wMonth) << what;
  EXPECT_EQ(got.wDay, expected.wDay) << what;
  EXPECT_EQ(got.wHour, expected.wHour) << what;
  EXPECT_EQ(got.wMinute, expected.wMinute) << what;
  EXPECT_EQ(got.wSecond, expected.wSecond) << what;
  EXPECT_EQ(got.wMilliseconds, expected.wMilliseconds) << what;
}

// Start moments that sit on the boundaries that matter: ends of months and years, leap
// days of leap and non-leap centuries, the last second of a day.
const CSysTime kStarts[] = {
    CSysTime(1899, 12, 31, 23, 59, 59, 500), CSysTime(1900, 2, 28, 12, 0, 0),
    CSysTime(1900, 3, 1, 0, 0, 0),           CSysTime(1999, 12, 31, 23, 59, 30),
    CSysTime(2000, 2, 29, 0, 30, 0),         CSysTime(2000, 3, 1, 5, 0, 0),
    CSysTime(2023, 1, 31, 0, 0, 0, 999),     CSysTime(2024, 2, 29, 23, 0, 1),
    CSysTime(2099, 12, 31, 23, 59, 59),      CSysTime(2100, 2, 28, 6, 6, 6),
    CSysTime(2400, 2, 29, 18, 45, 0),
};

TEST(SysTime, AddingCarriesLikeTheCalendar) {
  // Counts on both sides of the carries: a minute (59, 60, 61), an hour or a day of minutes (60,
  // 1439, -1441) and a day of seconds (86400, -86401). The largest, 2000000000, still fits the int
  // that the Add methods get; as minutes it is about 3800 years.
  const std::int64_t kCounts[] = {0,     1,       -1,       59,       -59,        60,
                                  -60,   61,      -61,      1439,     -1441,      86400,
                                  -86401, 1000003, -1000003, 50000000, -50000000, 2000000000};
  for (const CSysTime& start : kStarts) {
    for (std::int64_t n : kCounts) {
      const int count = static_cast<int>(n);
      CSysTime t = start;
      t.AddSeconds(count);
      ExpectSameMoment(t, FromChrono(ToChrono(start) + seconds{n}), "seconds");
      t = start;
      t.AddMinutes(count);
      ExpectSameMoment(t, FromChrono(ToChrono(start) + minutes{n}), "minutes");
      // Hours and days stop below a million. 50000000 days would be some 137000 years, more than a
      // 16-bit wYear or a chrono year can hold.
      if (n < 1000000 && n > -1000000) {
        t = start;
        t.AddHours(count);
        ExpectSameMoment(t, FromChrono(ToChrono(start) + hours{n}), "hours");
        t = start;
        const int length = t.AddDays(count);
        const CSysTime expected = FromChrono(ToChrono(start) + days{n});
        ExpectSameMoment(t, expected, "days");
        // AddDays returns the length of the month it ends in, not of the one it began in: 29 Feb
        // 2024 plus 1 day is 1 March, so 31 is expected, not 29.
        const year_month_day_last last{year{expected.wYear} / month{expected.wMonth} / std::chrono::last};
        EXPECT_EQ(length, static_cast<int>(unsigned(last.day()))) << "month length";
      }
    }
  }
}

TEST(SysTime, BoundaryCases) {
  struct Case {
    const char* what;
    CSysTime start;
    // A plain function pointer, so the lambdas below can capture nothing and each carries its own
    // count.
    void (*step)(CSysTime&);
    CSysTime expected;
  };
  // These results are written out by hand and so do not depend on ToChrono and FromChrono. The two
  // 1 March rows differ because 2000 is divisible by 400 and keeps its 29 February, while 1900 is
  // not.
  const Case cases[] = {
      {"23:59:30 + 45 s", CSysTime(2023, 12, 31, 23, 59, 30), [](CSysTime& t) { t.AddSeconds(45); },
       CSysTime(2024, 1, 1, 0, 0, 15)},
      {"31 Dec + 1 day", CSysTime(2023, 12, 31, 8), [](CSysTime& t) { t.AddDays(1); },
       CSysTime(2024, 1, 1, 8)},
      {"1 Mar 2000 - 1 day", CSysTime(2000, 3, 1), [](CSysTime& t) { t.AddDays(-1); },
       CSysTime(2000, 2, 29)},
      {"1 Mar 1900 - 1 day", CSysTime(1900, 3, 1), [](CSysTime& t) { t.AddDays(-1); },
       CSysTime(1900, 2, 28)},
      {"00:30 1 Jan - 1 h", CSysTime(2024, 1, 1, 0, 30), [](CSysTime& t) { t.AddHours(-1); },
       CSysTime(2023, 12, 31, 23, 30)},
      {"00:00:00 - 60 s", CSysTime(2024, 3, 1, 0, 0, 0), [](CSysTime& t) { t.AddSeconds(-60); },
       CSysTime(2024, 2, 29, 23, 59, 0)},
      {"05:00 - 24 h", CSysTime(2024, 3, 1, 5), [](CSysTime& t) { t.AddHours(-24); },
       CSysTime(2024, 2, 29, 5)},
      {"31 Jan + 1 month of days", CSysTime(2023, 1, 31), [](CSysTime& t) { t.AddDays(28); },
       CSysTime(2023, 2, 28)},
  };
  for (const Case& c : cases) {
    CSysTime t = c.start;
    c.step(t);
    ExpectSameMoment(t, c.expected, c.what);
  }
}

TEST(SysTime, DayOfWeekIsCarriedNotComputed) {
  CSysTime t(2024, 3, 1);
  // 1 March 2024 was a Friday, which SYSTEMTIME numbers 5, so 3 is wrong on purpose. The steps end
  // on Saturday 9 March, and the 3 must come through untouched.
  t.wDayOfWeek = 3;
  t.AddDays(10);
  t.AddSeconds(-100000);
  EXPECT_EQ(t.wDayOfWeek, 3);
}

TEST(SysTime, DiffDaysMatchesTheCalendar) {
  for (const CSysTime& a : kStarts) {
    for (const CSysTime& b : kStarts) {
      // Both moments are cut to their dates before the subtraction; the result counts midnights
      // passed, not periods of 24 hours. The sign is that of a minus b.
      const auto expected = (floor<days>(ToChrono(a)) - floor<days>(ToChrono(b))).count();
      EXPECT_EQ(a.DiffDays(b), expected);
      EXPECT_EQ(b.DiffDays(a), -expected);
    }
    EXPECT_EQ(a.DiffDays(a), 0);
  }
  // 29 days of a leap February and one more day to 1 March make 30; the next line is 13 days left
  // in February plus 10 in March.
  EXPECT_EQ(CSysTime(2024, 1, 31).DiffDays(CSysTime(2024, 3, 1)), -30);
  EXPECT_EQ(CSysTime(2023, 2, 15).DiffDays(CSysTime(2023, 3, 10)), -23);
  // Times of day do not count.
  EXPECT_EQ(CSysTime(2023, 3, 2, 0, 0, 1).DiffDays(CSysTime(2023, 3, 1, 23, 59, 59)), 1);
}

TEST(SysTime, MinutesSinceABaseYearAndBack) {
  for (int base : {1900, 1990, 2000}) {
    const sys_days origin{year{base} / January / 1};
    for (const CSysTime& t : kStarts) {
      // A year before the base counts as 0 minutes, so such a moment cannot make the round trip
      // and the rest of the loop body is skipped.
      if (t.wYear < base) {
        EXPECT_EQ(t.MinutesSince64(base), 0) << base;
        continue;
      }
      const std::int64_t expected = floor<minutes>(ToChrono(t) - origin).count();
      EXPECT_EQ(t.MinutesSince64(base), expected) << base;
      CSysTime back;
      // Set to non-zero values first, so that the zeros found afterwards must have been written by
      // SetFromMinutes.
      back.wDayOfWeek = 5;
      back.wSecond = 7;
      back.SetFromMinutes(expected, base);
      // Whole minutes cannot carry seconds or milliseconds, so the round trip gives back the start
      // moment without them.
      CSysTime truncated = t;
      truncated.wSecond = 0;
      truncated.wMilliseconds = 0;
      ExpectSameMoment(back, truncated, "SetFromMinutes");
      EXPECT_EQ(back.wDayOfWeek, 0);
    }
  }
  EXPECT_EQ(CSysTime(1990, 1, 1).MinutesSince64(1990), 0);
  EXPECT_EQ(CSysTime(1990, 1, 2, 0, 1).MinutesSince64(1990), 1441);
  CSysTime t;
  // 525600 is 365 * 1440 and 527040 is 366 * 1440: one whole common year from 1990 and one whole
  // leap year from 1992, each ending exactly on 1 January.
  t.SetFromMinutes(525600, 1990);
  ExpectSameMoment(t, CSysTime(1991, 1, 1), "525600 from 1990");
  t.SetFromMinutes(527040, 1992);
  ExpectSameMoment(t, CSysTime(1993, 1, 1), "527040 from 1992");
  // SetFromMinutes accepts a negative count and walks back past the base, although MinutesSince64
  // gives no negative result for a year before it.
  t.SetFromMinutes(-1, 2000);
  ExpectSameMoment(t, CSysTime(1999, 12, 31, 23, 59), "one minute before the base");
}

TEST(SysTime, MinutesSinceClampsToThirtyTwoBits) {
  // 32 bits of minutes last about 4083 years, so from 1990 they run out in the 6070s and the year
  // 6100 is past the limit.
  const CSysTime far(6100, 1, 1);
  EXPECT_GT(far.MinutesSince64(1990), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(far.MinutesSince(1990), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(CSysTime(2000, 1, 1, 0, 5).MinutesSince(2000), 5);
}

TEST(SysTime, DiffSecondsIgnoresMillisecondsAndClamps) {
  for (const CSysTime& a : kStarts) {
    for (const CSysTime& b : kStarts) {
      // Each side loses its milliseconds before the subtraction, so 10:00:00.999 and 10:00:00.000
      // are 0 seconds apart.
      const std::int64_t expected =
          (floor<seconds>(ToChrono(a)) - floor<seconds>(ToChrono(b))).count();
      EXPECT_EQ(a.DiffSeconds64(b), expected);
      // 32 bits of seconds cover only about 68 years, so many pairs of start moments reach the
      // clamp, such as 1899 against 2400.
      EXPECT_EQ(a.DiffSeconds(b),
                std::clamp<std::int64_t>(expected, std::numeric_limits<std::int32_t>::min(),
                                         std::numeric_limits<std::int32_t>::max()));
    }
  }
  EXPECT_EQ(CSysTime(2024, 5, 5, 10, 0, 0, 999).DiffSeconds(CSysTime(2024, 5, 5, 10, 0, 0, 0)), 0);
  const CSysTime late(2200, 1, 1), early(1900, 1, 1);
  EXPECT_GT(late.DiffSeconds64(early), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(late.DiffSeconds(early), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(early.DiffSeconds(late), std::numeric_limits<std::int32_t>::min());
}

TEST(SysTime, IsBeforeComparesEveryFieldButTheWeekday) {
  const CSysTime base(2024, 6, 15, 12, 30, 30, 500);
  EXPECT_EQ(base.IsBefore(base), 0);
  CSysTime other = base;
  other.wDayOfWeek = 4;
  EXPECT_EQ(base.IsBefore(other), 0);
  EXPECT_EQ(other.IsBefore(base), 0);
  // Each round moves on a different field, from the year down to the second. Adding 20 days gives
  // 5 July, where the day is smaller than the 15 of the base, so the month has to be compared
  // before the day.
  for (int field = 0; field < 6; ++field) {
    CSysTime later = base;
    switch (field) {
      case 0: later.AddDays(366); break;
      case 1: later.AddDays(20); break;
      case 2: later.AddDays(1); break;
      case 3: later.AddHours(1); break;
      case 4: later.AddMinutes(1); break;
      case 5: later.AddSeconds(1); break;
    }
    EXPECT_EQ(base.IsBefore(later), 1) << field;
    EXPECT_EQ(later.IsBefore(base), 0) << field;
  }
  CSysTime ms = base;
  ms.wMilliseconds = 501;
  EXPECT_EQ(base.IsBefore(ms), 1);
}

TEST(SysTime, LeapYearsAndDayOfYear) {
  EXPECT_EQ(CSysTime(2000, 1, 1).IsLeapYear(), 1);
  EXPECT_EQ(CSysTime(1900, 1, 1).IsLeapYear(), 0);
  // With an argument the answer is about that year, not the object's own: 2023 is a common year,
  // yet the result is 1.
  EXPECT_EQ(CSysTime(2023, 1, 1).IsLeapYear(2024), 1);
  EXPECT_EQ(CSysTime().IsLeapYear(2100), 0);
  EXPECT_EQ(CSysTime(2024, 1, 1).DayOfYear(), 1);
  EXPECT_EQ(CSysTime(2024, 12, 31).DayOfYear(), 366);
  EXPECT_EQ(CSysTime(2023, 12, 31).DayOfYear(), 365);
  EXPECT_EQ(CSysTime(2023, 3, 1).DayOfYear(), 60);
  // A month outside 1 to 12 has no day of the year and gives 0, a value no real date has.
  EXPECT_EQ(CSysTime(2023, 13, 1).DayOfYear(), 0);
  EXPECT_EQ(CSysTime(2023, 0, 1).DayOfYear(), 0);
}

// A record read from outside may hold a month outside 1 to 12; arithmetic on it must end.
TEST(SysTime, MonthOutOfRangeStillEnds) {
  CSysTime t(2023, 13, 5);
  t.AddDays(1);
  // Which date a month of 13 leads to is left open here; the call has to return and leave a month
  // from 1 to 12.
  EXPECT_GE(t.wMonth, 1);
  EXPECT_LE(t.wMonth, 12);
  CSysTime z(2023, 0, 5);
  z.AddDays(-1);
  EXPECT_GE(z.wMonth, 1);
  EXPECT_LE(z.wMonth, 12);
  EXPECT_EQ(CSysTime(2024, 13, 1).DiffDays(CSysTime(2025, 1, 1)), 0);
}

TEST(SysTime, ClearZeroesAllSixteenBytes) {
  CSysTime t(2024, 2, 3, 4, 5, 6, 7);
  t.wDayOfWeek = 2;
  t.Clear();
  const plat::SYSTEMTIME zero{};
  // Compared through the SYSTEMTIME base because ExpectSameMoment would pass over the weekday,
  // which was set to 2 above.
  EXPECT_TRUE(static_cast<const plat::SYSTEMTIME&>(t) == zero);
}

}  // namespace
