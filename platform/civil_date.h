// Proleptic Gregorian day numbers: the one place the calendar's arithmetic lives, for
// the clock, the library's SYSTEMTIME operations, the formatter and the program.
#pragma once

#include <cstdint>

namespace plat {

// Division rounding towards minus infinity.
constexpr int64_t FloorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

constexpr bool IsGregorianLeapYear(int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// 28 to 31 for month 1..12; 0 for any other month.
constexpr int DaysInGregorianMonth(int64_t year, int month) {
  constexpr int kLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsGregorianLeapYear(year) ? 29 : kLengths[month - 1];
}

// Days from 1 January 1970 to a date; month 1..12, any year. The day counts from the
// first of the month, so values outside the month simply run on.
constexpr int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
  year -= month <= 2 ? 1 : 0;
  const int64_t era = FloorDiv(year, 400);
  const int64_t yoe = year - era * 400;                                // 0..399
  const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5;  // from 1 March
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;           // 0..146096
  return era * 146097 + doe - 719468 + (day - 1);
}

struct CivilDate {
  int64_t year;
  int month;  // 1..12
  int day;    // 1..31
};

// The date of a day number counted from 1 January 1970.
constexpr CivilDate CivilFromDays(int64_t days) {
  days += 719468;
  const int64_t era = FloorDiv(days, 146097);
  const int64_t doe = days - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// 0 = Sunday .. 6 = Saturday; 1 January 1970 was a Thursday.
constexpr int DayOfWeekFromDays(int64_t days) {
  return static_cast<int>((days + 4) - FloorDiv(days + 4, 7) * 7);
}

}  // namespace plat
