/*
 * Does calendar arithmetic directly on the fields of a SYSTEMTIME record. Additions run from small
 * units to large: each step keeps its remainder and hands the carry on, until AddDays walks the
 * months. Differences and minute counts go the other way, turning dates into day numbers with
 * DaysFromCivil and subtracting those. Intermediate values are 64-bit, and the 32-bit results of
 * MinutesSince and DiffSeconds are clamped instead of wrapping.
 */
#include "program/binding/sys_time.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>

#include "platform/civil_date.h"

namespace {

using plat::WORD;

using plat::CivilDate;
using plat::CivilFromDays;
using plat::DaysFromCivil;
using plat::FloorDiv;

// Adds `n` to a field of the given modulus; the field keeps the remainder in 0 to
// modulus - 1 and the return value is the carry into the next larger unit.
std::int64_t AddWithCarry(WORD& field, std::int64_t n, std::int64_t modulus) {
  // Floor division keeps the remainder non-negative for negative steps: hour 10 with n = -25 and
  // modulus 24 gives b = -15, carry -1 and hour 9.
  const std::int64_t b = static_cast<std::int64_t>(field) + n;
  const std::int64_t carry = FloorDiv(b, modulus);
  field = static_cast<WORD>(b - carry * modulus);
  return carry;
}

// A month index that keeps stepping sane for a month field outside 1 to 12: 13 is
// January of the next year, 0 December of the year before.
std::int64_t MonthKey(std::int64_t year, int month) { return year * 12 + (month - 1); }

}  // namespace

CSysTime::CSysTime(int year, int month, int day, int hour, int minute, int second,
                   int milliseconds)
    : plat::SYSTEMTIME{} {
  wYear = static_cast<WORD>(year);
  wMonth = static_cast<WORD>(month);
  wDay = static_cast<WORD>(day);
  wHour = static_cast<WORD>(hour);
  wMinute = static_cast<WORD>(minute);
  wSecond = static_cast<WORD>(second);
  wMilliseconds = static_cast<WORD>(milliseconds);
}

void CSysTime::Clear() { *this = CSysTime(); }

int CSysTime::IsLeapYear(int year) const {
  return plat::IsGregorianLeapYear(year == -1 ? wYear : year) ? 1 : 0;
}

int CSysTime::DaysInMonth(int year, int month) { return plat::DaysInGregorianMonth(year, month); }

int CSysTime::DayOfYear() const {
  if (wMonth < 1 || wMonth > 12) return 0;
  // Both day numbers are in the same year, so their difference is 0 on 1 January and the added 1
  // makes the count start at 1.
  return static_cast<int>(DaysFromCivil(wYear, wMonth, wDay) - DaysFromCivil(wYear, 1, 1)) + 1;
}

int CSysTime::AddDays(int days) {
  constexpr std::int64_t kDaysIn400Years = 146097;
  std::int64_t year = wYear;
  int month = wMonth;
  // Whole 400-year cycles leave month and day as they are; only the rest is walked.
  const std::int64_t cycles = days / kDaysIn400Years;
  year += cycles * 400;
  // The rest has the sign of `days` and stays below one cycle in size, which bounds the loops
  // however large `days` is. `d` may lie outside the month until they finish.
  std::int64_t d = static_cast<std::int64_t>(wDay) + (days - cycles * kDaysIn400Years);
  int length = DaysInMonth(static_cast<int>(year), month);
  // Forward, the length of the month being left is subtracted: 31 January plus 1 gives d = 32,
  // then 32 - 31 = 1 February. A month field of 0 has length 0, so the walk passes into January
  // without using up days.
  while (d > length) {
    if (month >= 12) {
      month = 1;
      ++year;
    } else {
      ++month;
    }
    d -= length;
    length = DaysInMonth(static_cast<int>(year), month);
  }
  while (d <= 0) {
    if (month <= 1) {
      month = 12;
      --year;
    } else {
      --month;
    }
    // Backward, the length of the month just entered is added, so it must be read after the step:
    // 1 March 2023 minus 1 gives d = 0, then 0 + 28 = 28 February.
    length = DaysInMonth(static_cast<int>(year), month);
    d += length;
  }
  wYear = static_cast<WORD>(year);
  wMonth = static_cast<WORD>(month);
  wDay = static_cast<WORD>(d);
  return length;
}

void CSysTime::AddHours(int hours) {
  // The carry is counted in days and may be negative: hour 1 minus 2 gives hour 23 and carry -1.
  const std::int64_t carry = AddWithCarry(wHour, hours, 24);
  if (carry != 0) AddDays(static_cast<int>(carry));
}

void CSysTime::AddMinutes(int minutes) {
  const std::int64_t carry = AddWithCarry(wMinute, minutes, 60);
  if (carry != 0) AddHours(static_cast<int>(carry));
}

void CSysTime::AddSeconds(int seconds) {
  const std::int64_t carry = AddWithCarry(wSecond, seconds, 60);
  if (carry != 0) AddMinutes(static_cast<int>(carry));
}

void CSysTime::AddSeconds64(std::int64_t seconds) {
  // Whole days first, so that the 32-bit steps below stay small.
  const std::int64_t days = seconds / 86400;
  AddDays(static_cast<int>(std::clamp<std::int64_t>(days, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())));
  // Division truncates towards zero, so the rest has the sign of `seconds` and is less than a day:
  // -90000 gives -1 day and -3600 seconds.
  AddSeconds(static_cast<int>(seconds - days * 86400));
}

int CSysTime::IsBefore(const CSysTime& other) const {
  // The fields stand from most to least significant, so the first difference decides. The day of
  // the week is left out.
  const WORD mine[] = {wYear, wMonth, wDay, wHour, wMinute, wSecond, wMilliseconds};
  const WORD theirs[] = {other.wYear,   other.wMonth,  other.wDay,         other.wHour,
                         other.wMinute, other.wSecond, other.wMilliseconds};
  return std::lexicographical_compare(std::begin(mine), std::end(mine), std::begin(theirs),
                                      std::end(theirs))
             ? 1
             : 0;
}

int CSysTime::IsBeforeOrEqual(const CSysTime& other) const {
  // The byte comparison also sees the day of the week, so two records of the same moment that
  // differ only there give 0 in both directions.
  return IsBefore(other) != 0 || std::memcmp(this, &other, sizeof(CSysTime)) == 0 ? 1 : 0;
}

int CSysTime::DiffDays(const CSysTime& other) const {
  // The lengths of the months walked from the other date's month to this one, counted
  // from the first days of the two months.
  auto firstDay = [](std::int64_t key) {
    // Splits the key back into year and month: March 2024 is 2024 * 12 + 2 = 24290, which gives
    // year 2024 and month 2 + 1 = 3.
    const std::int64_t year = FloorDiv(key, 12);
    return DaysFromCivil(year, static_cast<int>(key - year * 12) + 1, 1);
  };
  const std::int64_t months =
      firstDay(MonthKey(wYear, wMonth)) - firstDay(MonthKey(other.wYear, other.wMonth));
  // From 28 February to 1 March 2024 the first days lie 29 apart, and 29 + 1 - 28 = 2.
  return static_cast<int>(months + wDay - other.wDay);
}

std::int64_t CSysTime::MinutesSince64(int baseYear) const {
  if (wYear < baseYear) return 0;
  const std::int64_t days =
      DayOfYear() - 1 + (DaysFromCivil(wYear, 1, 1) - DaysFromCivil(baseYear, 1, 1));
  return days * 1440 + wHour * 60 + wMinute;
}

std::int32_t CSysTime::MinutesSince(int baseYear) const {
  const std::int64_t minutes = MinutesSince64(baseYear);
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(minutes, std::numeric_limits<std::int32_t>::min(),
                               std::numeric_limits<std::int32_t>::max()));
}

void CSysTime::SetFromMinutes(std::int64_t minutes, int baseYear) {
  Clear();
  // Floor division lets negative counts reach back before the base year: -1 from base year 2000
  // gives minute 59 with hours -1, then hour 23 with days -1, which is 31 December 1999, 23:59.
  const std::int64_t hours = FloorDiv(minutes, 60);
  wMinute = static_cast<WORD>(minutes - hours * 60);
  const std::int64_t days = FloorDiv(hours, 24);
  wHour = static_cast<WORD>(hours - days * 24);
  const CivilDate date = CivilFromDays(DaysFromCivil(baseYear, 1, 1) + days);
  wYear = static_cast<WORD>(date.year);
  wMonth = static_cast<WORD>(date.month);
  wDay = static_cast<WORD>(date.day);
}

std::int64_t CSysTime::DiffSeconds64(const CSysTime& other) const {
  // With the smaller of the two years as base, neither record meets the early return of
  // MinutesSince64 for years before the base.
  const int base = std::min(wYear, other.wYear);
  return (MinutesSince64(base) * 60 + wSecond) - (other.MinutesSince64(base) * 60 + other.wSecond);
}

std::int32_t CSysTime::DiffSeconds(const CSysTime& other) const {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(DiffSeconds64(other), std::numeric_limits<std::int32_t>::min(),
                               std::numeric_limits<std::int32_t>::max()));
}
