/*
 * Checks the SYSTEMTIME arithmetic against the standard library's calendar and against dates
 * worked out by hand. The random tests draw records from a seeded generator, run the operation on
 * a copy, do the same sum on a chrono time point made from the starting record, and compare the
 * two results. The remaining tests fix what chrono cannot decide: which input is refused, what a
 * refused call leaves in the record, where counts saturate, and how a date is laid out in bytes.
 * Each generator is local to one test, so the tests share no changing state and can run in any
 * order.
 */
#include "devicelib/locale/calendar.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

namespace chr = std::chrono;
using plat::SYSTEMTIME;

// A day of week no operation may write, to see that the field is left alone.
constexpr uint16_t kMarkDow = 5;

// Nothing is validated: the fields are only narrowed to 16 bits, so a test can build month 13 or
// day 0 on purpose. The day of week defaults to the marker; a test that expects it cleared passes
// 0 as the last argument.
SYSTEMTIME Make(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0,
                uint16_t dow = kMarkDow) {
  SYSTEMTIME t{};
  t.wYear = static_cast<uint16_t>(y);
  t.wMonth = static_cast<uint16_t>(mo);
  t.wDayOfWeek = dow;
  t.wDay = static_cast<uint16_t>(d);
  t.wHour = static_cast<uint16_t>(h);
  t.wMinute = static_cast<uint16_t>(mi);
  t.wSecond = static_cast<uint16_t>(s);
  t.wMilliseconds = static_cast<uint16_t>(ms);
  return t;
}

// Eight fields of at most five digits and their separators take 51 characters, so even a record
// full of 65535 fits the buffer.
std::string Show(const SYSTEMTIME& t) {
  char text[64];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u dow %u", t.wYear, t.wMonth,
                t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds, t.wDayOfWeek);
  return text;
}

// ---- the independent oracle: the standard library's calendar ----

using Ms = chr::sys_time<chr::milliseconds>;

// The day of week is not read. With a valid month, chrono counts a day past the month's end
// onwards from the first, so day 40 of February 2023 becomes 12 March; hours and seconds beyond
// their ranges simply add up. The month itself must be 1 to 12.
Ms ToOracle(const SYSTEMTIME& t) {
  const chr::year_month_day ymd{chr::year{t.wYear}, chr::month{t.wMonth}, chr::day{t.wDay}};
  return chr::sys_days{ymd} + chr::hours{t.wHour} + chr::minutes{t.wMinute} +
         chr::seconds{t.wSecond} + chr::milliseconds{t.wMilliseconds};
}

// The day of week is handed in, not computed, because the tests expect either the marker or zero
// there.
SYSTEMTIME FromOracle(Ms tp, uint16_t dow) {
  // Floor, unlike a truncating cast, rounds towards earlier days before 1970 too, so the time of
  // day left over is never negative.
  const auto day = chr::floor<chr::days>(tp);
  const chr::year_month_day ymd{day};
  const chr::hh_mm_ss hms{tp - day};
  return Make(int{ymd.year()}, static_cast<int>(unsigned{ymd.month()}),
              static_cast<int>(unsigned{ymd.day()}), static_cast<int>(hms.hours().count()),
              static_cast<int>(hms.minutes().count()), static_cast<int>(hms.seconds().count()),
              static_cast<int>(hms.subseconds().count()), dow);
}

int LastDay(int year, int month) {
  const chr::year_month_day_last last{
      chr::year{year}, chr::month_day_last{chr::month{static_cast<unsigned>(month)}}};
  return static_cast<int>(unsigned{last.day()});
}

// Random valid records from 1901 to 2399; one in four falls on the last days of February
// or of another month, where the carries are.
class RandomDates {
 public:
  // A fixed seed repeats the same records on every run of a build, so a failure can be reproduced.
  explicit RandomDates(uint32_t seed) : rng_(seed) {}

  SYSTEMTIME Next() {
    const int y = Uniform(1901, 2399);
    const int mo = Uniform(1, 12);
    const int last = LastDay(y, mo);
    int d = Uniform(1, last);
    int month = mo;
    // Two of the eight outcomes pick a boundary day. Case 0 replaces both month and day, since the
    // day drawn above was limited by the other month's length.
    switch (Uniform(0, 7)) {
      case 0:  // 28 or 29 February
        month = 2;
        d = chr::year{y}.is_leap() ? Uniform(28, 29) : 28;
        break;
      case 1:  // the last or first day of a month
        d = Uniform(0, 1) != 0 ? last : 1;
        break;
      default:
        break;
    }
    // The order in which these arguments are drawn is up to the compiler, so another compiler may
    // give other records for the same seed.
    return Make(y, month, d, Uniform(0, 23), Uniform(0, 59), Uniform(0, 59), Uniform(0, 999));
  }

  int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  // The range is symmetric: with the largest int32_t as limit, the smallest int32_t is never
  // drawn.
  int32_t Delta(int32_t limit) {
    return std::uniform_int_distribution<int32_t>(-limit, limit)(rng_);
  }

 private:
  std::mt19937 rng_;
};

constexpr int kRounds = 4000;

TEST(CalendarTest, AdditionsAgreeWithTheOracle) {
  RandomDates dates(20240229);
  // Seconds and milliseconds can take nearly the full 32-bit range, about 68 years and 25 days.
  // The larger units need a limit: 150,000 days are already about 411 years.
  const struct {
    const char* name;
    // Adding days returns a month length instead of a bool, so its entry wraps the call in a
    // lambda without captures, which converts to this pointer type.
    bool (*add)(SYSTEMTIME&, int32_t);
    // Held in 64 bits so that the product with n is too: 150,000 days are 12,960,000,000,000
    // milliseconds.
    int64_t unitMs;
    int32_t limit;  // keeps every result within 1601..2799 or so
  } kOps[] = {
      {"milliseconds", AddMillisecondsToSystemTime, 1, std::numeric_limits<int32_t>::max()},
      {"seconds", AddSecondsToSystemTime, 1000, std::numeric_limits<int32_t>::max()},
      {"minutes", AddMinutesToSystemTime, 60'000, 200'000'000},
      {"hours", AddHoursToSystemTime, 3'600'000, 3'000'000},
      {"days", [](SYSTEMTIME& t, int32_t n) { return AddDaysToSystemTime(t, n) != 0; }, 86'400'000,
       150'000},
  };
  for (const auto& op : kOps) {
    for (int i = 0; i < kRounds; ++i) {
      const SYSTEMTIME start = dates.Next();
      // Mostly large spans, sometimes a step of one around a boundary.
      const int32_t n = i % 4 == 0 ? dates.Delta(1) : dates.Delta(op.limit);
      SYSTEMTIME t = start;
      ASSERT_TRUE(op.add(t, n)) << op.name << " " << Show(start) << " + " << n;
      // The marker is expected back, so an addition that recomputed the day of week would not
      // match.
      const SYSTEMTIME want =
          FromOracle(ToOracle(start) + chr::milliseconds{n * op.unitMs}, kMarkDow);
      ASSERT_EQ(want, t) << op.name << " " << Show(start) << " + " << n << ": got " << Show(t)
                         << ", want " << Show(want);
    }
  }
}

// Steps of a trip's reading times: mostly within the day, across midnight, the end of a
// month or a year, and a few of many days; also from records with fields beyond their
// ranges, which a step brings back into them.
TEST(CalendarTest, AdvancesAgreeWithTheOracle) {
  RandomDates dates(20041231);
  for (int i = 0; i < kRounds; ++i) {
    SYSTEMTIME start = dates.Next();
    // One minute before midnight, even the steps of 1 to 120 seconds can reach the next day, and
    // at a month's end the next month or year.
    if (i % 5 == 0) {
      start.wHour = 23;
      start.wMinute = 59;
    }
    // Hour 24 to 30 already lies on the following day, so the step must carry it even when the
    // seconds added are few.
    if (i % 17 == 0) {
      start.wHour = static_cast<uint16_t>(dates.Uniform(24, 30));
      start.wSecond = static_cast<uint16_t>(dates.Uniform(0, 75));
    }
    if (i % 19 == 0) start.wDay = static_cast<uint16_t>(dates.Uniform(29, 40));
    // Three sizes of step: every tenth round up to 4,000 days plus part of a day, every third of
    // the others at most two minutes, the rest less than a day.
    const uint64_t seconds = i % 10 == 0   ? static_cast<uint64_t>(dates.Uniform(0, 4000)) * 86400 +
                                                 static_cast<uint64_t>(dates.Uniform(1, 86399))
                             : i % 3 == 0 ? static_cast<uint64_t>(dates.Uniform(1, 120))
                                          : static_cast<uint64_t>(dates.Uniform(1, 86399));
    SYSTEMTIME t = start;
    ASSERT_TRUE(AdvanceSystemTime(t, seconds)) << Show(start) << " + " << seconds;
    // The oracle starts from the same out-of-range fields and carries them itself, so the expected
    // record is always in range.
    const SYSTEMTIME want =
        FromOracle(ToOracle(start) + chr::seconds{static_cast<int64_t>(seconds)}, kMarkDow);
    ASSERT_EQ(want, t) << Show(start) << " + " << seconds << ": got " << Show(t) << ", want "
                       << Show(want);
  }
  // A record with no month to count from stays as it is.
  SYSTEMTIME bad = Make(2004, 13, 1, 10);
  EXPECT_FALSE(AdvanceSystemTime(bad, 60));
  EXPECT_EQ(bad, Make(2004, 13, 1, 10));
}

TEST(CalendarTest, AddDaysReturnsTheLengthOfTheResultMonth) {
  RandomDates dates(7);
  for (int i = 0; i < kRounds; ++i) {
    SYSTEMTIME t = dates.Next();
    // The length belongs to the month reached, not the one left: t has been moved by the time it
    // is compared. A valid result is thus 28 to 31, which leaves 0 free to mean refusal.
    const int length = AddDaysToSystemTime(t, dates.Delta(5000));
    ASSERT_EQ(LastDay(t.wYear, t.wMonth), length) << Show(t);
  }
}

TEST(CalendarTest, MonthsAgreeWithTheOracle) {
  RandomDates dates(12);
  for (int i = 0; i < kRounds; ++i) {
    const SYSTEMTIME start = dates.Next();
    const int32_t n = dates.Delta(3000);
    SYSTEMTIME t = start;
    ASSERT_TRUE(AddMonthsToSystemTime(t, n));
    // A year_month has no day, so the sum carries only between months and years and a 31st cannot
    // disturb it.
    const chr::year_month ym =
        chr::year_month{chr::year{start.wYear}, chr::month{start.wMonth}} + chr::months{n};
    SYSTEMTIME want = start;  // the day is not limited to the new month
    want.wYear = static_cast<uint16_t>(int{ym.year()});
    want.wMonth = static_cast<uint16_t>(unsigned{ym.month()});
    ASSERT_EQ(want, t) << Show(start) << " + " << n << " months";
  }
}

TEST(CalendarTest, CountsAgreeWithTheOracle) {
  RandomDates dates(1990);
  for (int i = 0; i < kRounds; ++i) {
    const SYSTEMTIME a = dates.Next();
    // Within 60 years of a, so that the seconds fit in 32 bits.
    SYSTEMTIME b = a;
    // The limit is 31,500,000 minutes, or 1,890,000,000 seconds, below the 2,147,483,647 at which
    // the count of seconds would saturate. Whole minutes are added, so b keeps the seconds and
    // milliseconds of a.
    ASSERT_TRUE(AddMinutesToSystemTime(b, dates.Delta(60 * 525'000)));
    // Each side is cut to its day before subtracting, because the day count is one of calendar
    // dates, not of elapsed 24-hour periods.
    const auto da = chr::floor<chr::days>(ToOracle(a));
    const auto db = chr::floor<chr::days>(ToOracle(b));
    const auto minutesOf = [](const SYSTEMTIME& t) {
      return chr::floor<chr::minutes>(ToOracle(t));
    };
    const auto secondsOf = [](const SYSTEMTIME& t) {
      return chr::floor<chr::seconds>(ToOracle(t));
    };

    EXPECT_EQ((da - db).count(), DaysBetweenSystemTimes(a, b)) << Show(a) << " / " << Show(b);
    EXPECT_EQ((minutesOf(a) - minutesOf(b)).count(), MinutesBetweenSystemTimes(a, b))
        << Show(a) << " / " << Show(b);
    EXPECT_EQ((secondsOf(a) - secondsOf(b)).count(), SecondsBetweenSystemTimes(a, b))
        << Show(a) << " / " << Show(b);
    EXPECT_EQ(ToOracle(a) < ToOracle(b), IsSystemTimeBefore(a, b)) << Show(a) << " / " << Show(b);

    const chr::year_month_day ymd{da};
    // The first of January is day 1, hence the added one; 31 December of a leap year gives 366.
    const auto dayOfYear = (da - chr::sys_days{ymd.year() / chr::January / 1}).count() + 1;
    EXPECT_EQ(dayOfYear, GetDayOfYear(a)) << Show(a);

    // Minutes since the start of a base year up to 300 years earlier, and back.
    const int base = a.wYear - dates.Uniform(0, 300);
    // The base is never later than the year of a, so this is not negative and can be compared with
    // the unsigned count.
    const auto sinceBase = minutesOf(a) - chr::sys_days{chr::year{base} / chr::January / 1};
    EXPECT_EQ(sinceBase.count(), MinutesSinceYear(a, static_cast<uint16_t>(base))) << Show(a);
    // Guards the narrowing below. A span of 301 years is about 158 million minutes, so these
    // ranges stay well within it.
    if (sinceBase.count() <= std::numeric_limits<int32_t>::max()) {
      // Filled with nonzero values so that any field the call fails to set shows up. Seconds,
      // milliseconds and day of week must all come back as 0.
      SYSTEMTIME back = Make(1, 1, 1, 1, 1, 1, 1, 3);
      ASSERT_TRUE(SetSystemTimeFromMinutes(back, static_cast<int32_t>(sinceBase.count()),
                                           static_cast<uint16_t>(base)));
      EXPECT_EQ(Make(a.wYear, a.wMonth, a.wDay, a.wHour, a.wMinute, 0, 0, 0), back) << Show(a);
    }
    // Taken in 64 bits: 300 years are about 9.5 billion seconds.
    const auto secondsSinceBase = secondsOf(a) - chr::sys_days{chr::year{base} / chr::January / 1};
    SYSTEMTIME back = Make(1, 1, 1);
    ASSERT_TRUE(
        SetSystemTimeFromSeconds(back, secondsSinceBase.count(), static_cast<uint16_t>(base)));
    EXPECT_EQ(Make(a.wYear, a.wMonth, a.wDay, a.wHour, a.wMinute, a.wSecond, 0, 0), back);
  }
}

TEST(CalendarTest, ShiftMovesByTheElapsedTime) {
  RandomDates dates(4);
  for (int i = 0; i < kRounds; ++i) {
    const SYSTEMTIME start = dates.Next();
    const SYSTEMTIME earlier = dates.Next();
    SYSTEMTIME later = earlier;
    // Up to about 12.7 years in either direction, so the record named later is often the earlier
    // one and the shift goes backwards.
    ASSERT_TRUE(AddSecondsToSystemTime(later, dates.Delta(400'000'000)));
    // Gives the two records different milliseconds, so the difference is not whole seconds and has
    // to borrow or carry.
    later.wMilliseconds = static_cast<uint16_t>(dates.Uniform(0, 999));
    SYSTEMTIME t = start;
    if (!ShiftSystemTime(t, later, earlier)) continue;  // left the 16-bit years
    const SYSTEMTIME want =
        FromOracle(ToOracle(start) + (ToOracle(later) - ToOracle(earlier)), kMarkDow);
    ASSERT_EQ(want, t) << Show(start) << " + (" << Show(later) << " - " << Show(earlier) << ")";
  }
  // Across month ends of different lengths, where a field-by-field difference goes wrong.
  SYSTEMTIME t = Make(2024, 4, 15, 12);
  // From 15 April to 31 May is 46 days: 15 to reach 30 April and 31 more. The same 46 days are
  // added to the start, whose noon is kept.
  ASSERT_TRUE(ShiftSystemTime(t, Make(2024, 5, 31), Make(2024, 4, 15)));
  EXPECT_EQ(Make(2024, 5, 31, 12), t);
}

TEST(CalendarTest, KnownCases) {
  // A century year is a leap year only when 400 divides it, which separates 1900 and 2100 from
  // 2000.
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_TRUE(IsLeapYear(2024));
  EXPECT_FALSE(IsLeapYear(2023));
  EXPECT_FALSE(IsLeapYear(2100));
  EXPECT_TRUE(IsLeapYear(Make(2400, 1, 1)));

  struct AddCase {
    SYSTEMTIME start;
    char unit;  // d, s
    int32_t n;
    SYSTEMTIME want;
  };
  // Each row crosses one kind of boundary. For example, 90 seconds back from 00:00:30 on 1 January
  // is 60 seconds before midnight, which is 23:59:00 on 31 December of the year before.
  const AddCase kAdds[] = {
      {Make(2023, 2, 28), 'd', 1, Make(2023, 3, 1)},
      {Make(2024, 2, 28), 'd', 1, Make(2024, 2, 29)},
      {Make(2024, 1, 1), 'd', -1, Make(2023, 12, 31)},
      {Make(2100, 2, 28), 'd', 1, Make(2100, 3, 1)},
      {Make(2024, 1, 1, 0, 0, 0), 's', -1, Make(2023, 12, 31, 23, 59, 59)},
      {Make(2024, 1, 1, 0, 1, 0), 's', -60, Make(2024, 1, 1, 0, 0, 0)},
      {Make(2024, 1, 1, 0, 0, 30), 's', -90, Make(2023, 12, 31, 23, 59, 0)},
      {Make(2023, 12, 31, 23, 59, 59), 's', 1, Make(2024, 1, 1)},
      // A day of 0 is the last day of the month before (how device clocks are decoded).
      {Make(2024, 3, 0), 'd', 0, Make(2024, 2, 29)},
  };
  for (const AddCase& c : kAdds) {
    SYSTEMTIME t = c.start;
    if (c.unit == 'd') {
      // Success is any nonzero length here, since the call returns days in the month.
      EXPECT_NE(0, AddDaysToSystemTime(t, c.n));
    } else {
      EXPECT_TRUE(AddSecondsToSystemTime(t, c.n));
    }
    EXPECT_EQ(c.want, t) << Show(c.start) << " + " << c.n << c.unit << ": " << Show(t);
  }

  // Twelve months from December must stay in December and move only the year, which a careless
  // remainder by 12 would turn into month 0.
  SYSTEMTIME m = Make(2023, 12, 15);
  EXPECT_TRUE(AddMonthsToSystemTime(m, 12));
  EXPECT_EQ(Make(2024, 12, 15), m);
  m = Make(2024, 1, 31);
  EXPECT_TRUE(AddMonthsToSystemTime(m, -1));
  EXPECT_EQ(Make(2023, 12, 31), m);
  m = Make(2024, 1, 31);
  EXPECT_TRUE(AddMonthsToSystemTime(m, 1));
  EXPECT_EQ(Make(2024, 2, 31), m);  // the day is left as it was

  // One millisecond back borrows through every field up to the year.
  SYSTEMTIME ms = Make(2024, 1, 1, 0, 0, 0, 0);
  EXPECT_TRUE(AddMillisecondsToSystemTime(ms, -1));
  EXPECT_EQ(Make(2023, 12, 31, 23, 59, 59, 999), ms);

  EXPECT_EQ(0u, MinutesSinceYear(Make(1990, 1, 1), 1990));
  // One day is 1,440 minutes, and 01:01 adds 61, giving 1,501; the 59 seconds are dropped, not
  // rounded.
  EXPECT_EQ(1501u, MinutesSinceYear(Make(1990, 1, 2, 1, 1, 59), 1990));
  // A time before the base year gives 0, as the unsigned result cannot go below it.
  EXPECT_EQ(0u, MinutesSinceYear(Make(1989, 12, 31, 23, 59), 1990));

  SYSTEMTIME built = Make(1999, 9, 9, 9, 9, 9, 9);
  // 525,600 is 365 times 1,440, exactly the length of 2023, so the result is the first minute of
  // the next year. The leap year 2024 below needs 527,040.
  EXPECT_TRUE(SetSystemTimeFromMinutes(built, 525'600, 2023));
  EXPECT_EQ(Make(2024, 1, 1, 0, 0, 0, 0, 0), built);
  EXPECT_TRUE(SetSystemTimeFromMinutes(built, 527'040, 2024));
  EXPECT_EQ(Make(2025, 1, 1, 0, 0, 0, 0, 0), built);
  EXPECT_TRUE(SetSystemTimeFromSeconds(built, 90, 2000));
  EXPECT_EQ(Make(2000, 1, 1, 0, 1, 30, 0, 0), built);
  // Negative counts are accepted and reach back before the base year.
  EXPECT_TRUE(SetSystemTimeFromMinutes(built, -1, 2000));
  EXPECT_EQ(Make(1999, 12, 31, 23, 59, 0, 0, 0), built);

  // The result is the first argument minus the second, so an earlier first date gives a negative
  // count.
  EXPECT_EQ(-26, DaysBetweenSystemTimes(Make(2024, 1, 10), Make(2024, 2, 5)));
  EXPECT_EQ(36, DaysBetweenSystemTimes(Make(2024, 2, 10), Make(2024, 1, 5)));
  // Only 35 days and 2 hours pass between these times, yet the dates are 36 apart: the time of day
  // plays no part.
  EXPECT_EQ(-36, DaysBetweenSystemTimes(Make(2024, 1, 5, 23), Make(2024, 2, 10, 1)));

  EXPECT_TRUE(IsSystemTimeBefore(Make(2024, 1, 1, 0, 0, 0, 1), Make(2024, 1, 1, 0, 0, 0, 2)));
  // These differ only in day of week, which must not decide the order.
  EXPECT_FALSE(
      IsSystemTimeBefore(Make(2024, 1, 1, 0, 0, 0, 2, 1), Make(2024, 1, 1, 0, 0, 0, 2, 6)));
  EXPECT_FALSE(IsSystemTimeBefore(Make(2025, 1, 1), Make(2024, 12, 31, 23, 59, 59, 999)));
}

// Counting whole four-year blocks of 1,461 days puts 2100, which is not a leap year, one
// day off.
TEST(CalendarTest, SpansAcrossTheEndOfFebruary2100) {
  const SYSTEMTIME march1 = Make(2100, 3, 1);
  // One second before the next date, so the difference in days and in seconds is 1 in both cases.
  const SYSTEMTIME feb28 = Make(2100, 2, 28, 23, 59, 59);
  EXPECT_EQ(1, DaysBetweenSystemTimes(march1, feb28));
  EXPECT_EQ(1, SecondsBetweenSystemTimes(march1, feb28));
  EXPECT_EQ(1, MinutesBetweenSystemTimes(march1, Make(2100, 2, 28, 23, 59)));

  // 2097-01-01 to 2100-03-01: 365 x 3 + 31 + 28 days.
  const uint32_t minutes = (365u * 3 + 31 + 28) * 1440;
  EXPECT_EQ(minutes, MinutesSinceYear(march1, 2097));
  EXPECT_EQ(minutes + 366u * 1440, MinutesSinceYear(march1, 2096));  // 2096 is a leap year
  SYSTEMTIME t{};
  EXPECT_TRUE(SetSystemTimeFromMinutes(t, static_cast<int32_t>(minutes), 2097));
  EXPECT_EQ(Make(2100, 3, 1, 0, 0, 0, 0, 0), t);
  // One minute less must land on 28 February; a calendar that gave 2100 a leap day would say the
  // 29th.
  EXPECT_TRUE(SetSystemTimeFromMinutes(t, static_cast<int32_t>(minutes) - 1, 2097));
  EXPECT_EQ(Make(2100, 2, 28, 23, 59, 0, 0, 0), t);
  // 2100-01-01 + 365 days is 2101-01-01, not 31 December 2100.
  EXPECT_TRUE(SetSystemTimeFromMinutes(t, 365 * 1440, 2100));
  EXPECT_EQ(Make(2101, 1, 1, 0, 0, 0, 0, 0), t);
}

TEST(CalendarTest, BadMonthsAreRefusedWithoutChange) {
  // Both neighbours of the valid range, and values far enough out to read well beyond a table of
  // month lengths if used as an index unchecked.
  for (const int month : {0, 13, 200, 65535}) {
    const SYSTEMTIME bad = Make(2024, month, 10, 12, 30, 30, 500);
    SYSTEMTIME t = bad;
    EXPECT_EQ(0, AddDaysToSystemTime(t, 1)) << month;
    EXPECT_FALSE(AddHoursToSystemTime(t, -1)) << month;
    EXPECT_FALSE(AddMinutesToSystemTime(t, 1)) << month;
    EXPECT_FALSE(AddSecondsToSystemTime(t, 1)) << month;
    EXPECT_FALSE(AddMillisecondsToSystemTime(t, 1)) << month;
    EXPECT_FALSE(AddMonthsToSystemTime(t, 1)) << month;
    EXPECT_FALSE(ShiftSystemTime(t, Make(2024, 1, 2), Make(2024, 1, 1))) << month;
    EXPECT_EQ(bad, t) << month;

    // The bad month can also arrive in a time being subtracted; the record to be shifted is then
    // left alone as well.
    SYSTEMTIME good = Make(2024, 5, 5);
    EXPECT_FALSE(ShiftSystemTime(good, bad, Make(2024, 1, 1))) << month;
    EXPECT_EQ(Make(2024, 5, 5), good);

    // Day 0 cannot be a real answer, but the counts below also return 0 for equal times, so their
    // callers cannot recognise a bad month from the result.
    EXPECT_EQ(0, GetDayOfYear(bad)) << month;
    EXPECT_EQ(0u, MinutesSinceYear(bad, 2000)) << month;
    EXPECT_EQ(0, DaysBetweenSystemTimes(bad, good)) << month;
    EXPECT_EQ(0, MinutesBetweenSystemTimes(good, bad)) << month;
    EXPECT_EQ(0, SecondsBetweenSystemTimes(bad, good)) << month;
  }
}

TEST(CalendarTest, LimitsSaturateOrRefuse) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  // 2^31 seconds are about 68 years, 2^31 minutes about 4,083 years.
  EXPECT_EQ(kMax, SecondsBetweenSystemTimes(Make(2100, 1, 1), Make(2000, 1, 1)));
  EXPECT_EQ(kMin, SecondsBetweenSystemTimes(Make(2000, 1, 1), Make(2100, 1, 1)));
  // 68 years with 17 leap days are 24,837 days, a count just under the limit that must come back
  // exact.
  EXPECT_EQ(2'145'916'800, SecondsBetweenSystemTimes(Make(2038, 1, 1), Make(1970, 1, 1)));
  // 8,999 years are more than twice what 32 bits of minutes can hold.
  EXPECT_EQ(kMax, MinutesBetweenSystemTimes(Make(9000, 1, 1), Make(1, 1, 1)));
  EXPECT_EQ(kMin, MinutesBetweenSystemTimes(Make(1, 1, 1), Make(9000, 1, 1)));
  EXPECT_EQ(std::numeric_limits<uint32_t>::max(), MinutesSinceYear(Make(65535, 12, 31), 0));

  // Results beyond the 16-bit year field are refused.
  const SYSTEMTIME last = Make(65535, 12, 31, 23, 59, 59, 999);
  SYSTEMTIME t = last;
  EXPECT_EQ(0, AddDaysToSystemTime(t, 1));
  EXPECT_FALSE(AddMillisecondsToSystemTime(t, 1));
  EXPECT_FALSE(AddMonthsToSystemTime(t, 1));
  EXPECT_EQ(last, t);
  // Year 0 is accepted as the lowest year, so one step back from its first moment has nowhere to
  // go.
  const SYSTEMTIME first = Make(0, 1, 1);
  t = first;
  EXPECT_FALSE(AddSecondsToSystemTime(t, -1));
  EXPECT_FALSE(AddMonthsToSystemTime(t, -1));
  EXPECT_EQ(first, t);
  EXPECT_FALSE(SetSystemTimeFromMinutes(t, kMin, 100));
  // A failed build from a count clears the record, unlike the additions above, which leave it as
  // it was.
  EXPECT_EQ(SYSTEMTIME{}, t);
  // The extremes of the 64-bit count must be refused without overflowing while the base year is
  // added in.
  EXPECT_FALSE(SetSystemTimeFromSeconds(t, std::numeric_limits<int64_t>::max(), 2000));
  EXPECT_FALSE(SetSystemTimeFromSeconds(t, std::numeric_limits<int64_t>::min(), 2000));
  EXPECT_EQ(SYSTEMTIME{}, t);
  t = Make(2000, 1, 1);
  EXPECT_EQ(0, AddDaysToSystemTime(t, kMax));  // millions of years
  EXPECT_EQ(Make(2000, 1, 1), t);
  // The widest step in minutes stays within the field and lands where the oracle says.
  EXPECT_TRUE(AddMinutesToSystemTime(t, kMax));
  EXPECT_EQ(FromOracle(ToOracle(Make(2000, 1, 1)) + chr::minutes{kMax}, kMarkDow), t);
}

TEST(CalendarTest, StoredDates) {
  const SYSTEMTIME t = Make(2024, 2, 29, 23, 59, 58, 999, 4);
  uint8_t bytes[kStoredDateSize] = {};
  EncodeStoredDate(t, bytes);
  // Seven 16-bit fields, low byte first: 2024 is 0x07E8, stored as E8 07, and 999 is 0x03E7,
  // stored as E7 03. The day of week has no place in the layout.
  const uint8_t want[kStoredDateSize] = {0xE8, 0x07, 2, 0, 29, 0, 23, 0, 59, 0, 58, 0, 0xE7, 0x03};
  EXPECT_EQ(0, std::memcmp(want, bytes, sizeof want));

  // Starts with day of week 6, to show that decoding sets it to 0 and does not keep the old value.
  SYSTEMTIME back = Make(1, 1, 1, 1, 1, 1, 1, 6);
  ASSERT_TRUE(DecodeStoredDate(bytes, back));
  EXPECT_EQ(Make(2024, 2, 29, 23, 59, 58, 999, 0), back);

  // Fourteen zero bytes are accepted and give an empty record, though month 0 and day 0 are
  // refused otherwise.
  const uint8_t zero[kStoredDateSize] = {};
  ASSERT_TRUE(DecodeStoredDate(zero, back));
  EXPECT_EQ(SYSTEMTIME{}, back);

  // Each of the first nine rows has one field out of range for its date. The last two show that
  // year 0 is refused with a valid month and day, and that a single nonzero millisecond ends the
  // exception for all zeros.
  const SYSTEMTIME kBad[] = {
      Make(2024, 0, 10),       Make(2024, 13, 10),         Make(2023, 2, 29),
      Make(2024, 4, 31),       Make(2024, 1, 0),           Make(2024, 1, 1, 24),
      Make(2024, 1, 1, 0, 60), Make(2024, 1, 1, 0, 0, 60), Make(2024, 1, 1, 0, 0, 0, 1000),
      Make(0, 1, 1),           Make(0, 0, 0, 0, 0, 0, 1),
  };
  for (const SYSTEMTIME& bad : kBad) {
    // Encoding checks nothing and writes the bad fields as they are; the refusal comes from
    // decoding, which must leave its output untouched.
    EncodeStoredDate(bad, bytes);
    SYSTEMTIME out = Make(2000, 1, 1);
    EXPECT_FALSE(DecodeStoredDate(bytes, out)) << Show(bad);
    EXPECT_EQ(Make(2000, 1, 1), out) << Show(bad);
  }
}

}  // namespace
