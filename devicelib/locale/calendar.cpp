/*
 * Date arithmetic on SYSTEMTIME records: ToMs turns a record into a signed count of milliseconds
 * since 1970, the span is added there, and FromMs splits the count back into fields. AddMs joins
 * the two, and the day, hour, minute, second and record-difference shifts go through it; month
 * steps work on a month index instead. No state is kept between calls. The day of week takes no
 * part in the arithmetic and is not recomputed, so after a shift it still holds the old value.
 */
#include "devicelib/locale/calendar.h"

#include <iterator>
#include <limits>

#include "devicelib/base/byte_order.h"
#include "platform/civil_date.h"
#include "platform/clock.h"

namespace {

constexpr int64_t kMsPerSecond = 1000;
constexpr int64_t kMsPerMinute = 60 * kMsPerSecond;
constexpr int64_t kMsPerHour = 60 * kMsPerMinute;
// The int64_t type matters: it widens the int32_t counts multiplied by it. 30 days are already
// 2,592,000,000 ms, more than 32 bits signed can hold.
constexpr int64_t kMsPerDay = 24 * kMsPerHour;
constexpr int64_t kMaxYear = std::numeric_limits<uint16_t>::max();

bool HasValidMonth(const plat::SYSTEMTIME& t) { return t.wMonth >= 1 && t.wMonth <= 12; }

// The record as milliseconds since 1970 (day of week not read); false for a bad month.
bool ToMs(const plat::SYSTEMTIME& t, int64_t& ms) {
  if (!HasValidMonth(t)) return false;
  // Only the month is range-checked. Other fields are simply summed, so an excess carries over:
  // hour 25 becomes 01:00 of the next day once FromMs splits the count.
  ms = plat::DaysFromCivil(t.wYear, t.wMonth, t.wDay) * kMsPerDay + t.wHour * kMsPerHour +
       t.wMinute * kMsPerMinute + t.wSecond * kMsPerSecond + t.wMilliseconds;
  return true;
}

// The limits of what a record can hold, so that arithmetic on them cannot overflow.
constexpr int64_t kMinMs = plat::DaysFromCivil(0, 1, 1) * kMsPerDay;
constexpr int64_t kMaxMs = plat::DaysFromCivil(kMaxYear + 1, 1, 1) * kMsPerDay - 1;

// Sets every field but the day of week from a count; false (t unchanged) when the year
// does not fit.
bool FromMs(int64_t ms, plat::SYSTEMTIME& t) {
  // Must come before the casts below, which would wrap year 65536 to 0.
  if (ms < kMinMs || ms > kMaxMs) return false;
  // Rounding down keeps the rest non-negative before 1970: -1 ms gives day -1 and rest 86,399,999,
  // which is 23:59:59.999 on 31 December 1969.
  const int64_t days = plat::FloorDiv(ms, kMsPerDay);
  int64_t rest = ms - days * kMsPerDay;
  const plat::CivilDate date = plat::CivilFromDays(days);
  t.wYear = static_cast<uint16_t>(date.year);
  t.wMonth = static_cast<uint16_t>(date.month);
  t.wDay = static_cast<uint16_t>(date.day);
  t.wHour = static_cast<uint16_t>(rest / kMsPerHour);
  rest %= kMsPerHour;
  t.wMinute = static_cast<uint16_t>(rest / kMsPerMinute);
  rest %= kMsPerMinute;
  t.wSecond = static_cast<uint16_t>(rest / kMsPerSecond);
  t.wMilliseconds = static_cast<uint16_t>(rest % kMsPerSecond);
  return true;
}

// Adds a span of milliseconds; the span is at most 2^31 days' worth, far inside int64.
bool AddMs(plat::SYSTEMTIME& t, int64_t span) {
  int64_t ms = 0;
  if (!ToMs(t, ms)) return false;
  return FromMs(ms + span, t);
}

int32_t Saturate32(int64_t v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

}  // namespace

void CopySystemTime(plat::SYSTEMTIME& out, const plat::SYSTEMTIME& in) { out = in; }

bool IsLeapYear(int year) { return plat::IsGregorianLeapYear(year); }

bool IsLeapYear(const plat::SYSTEMTIME& time) { return IsLeapYear(time.wYear); }

int GetDayOfYear(const plat::SYSTEMTIME& time) {
  if (!HasValidMonth(time)) return 0;
  // The day is added unchecked to the lengths of the months before it: 1 March of a leap year
  // gives 1 + 31 + 29 = 61. 0 is the answer for a bad month.
  int days = time.wDay;
  for (int m = 1; m < time.wMonth; ++m) days += plat::DaysInGregorianMonth(time.wYear, m);
  return days;
}

// The result is the length of the month reached, which is never 0 on success, so 0 can signal
// failure; AdvanceSystemTime relies on this. On failure the record is unchanged.
int AddDaysToSystemTime(plat::SYSTEMTIME& time, int32_t days) {
  if (!AddMs(time, days * kMsPerDay)) return 0;
  return plat::DaysInGregorianMonth(time.wYear, time.wMonth);
}

bool AddHoursToSystemTime(plat::SYSTEMTIME& time, int32_t hours) {
  return AddMs(time, hours * kMsPerHour);
}

bool AddMinutesToSystemTime(plat::SYSTEMTIME& time, int32_t minutes) {
  return AddMs(time, minutes * kMsPerMinute);
}

bool AddSecondsToSystemTime(plat::SYSTEMTIME& time, int32_t seconds) {
  return AddMs(time, seconds * kMsPerSecond);
}

bool AddMillisecondsToSystemTime(plat::SYSTEMTIME& time, int32_t milliseconds) {
  return AddMs(time, milliseconds);
}

// Only year and month move. The day is not clamped, so 31 January plus 1 gives day 31 in month 2.
bool AddMonthsToSystemTime(plat::SYSTEMTIME& time, int32_t months) {
  if (!HasValidMonth(time)) return false;
  const int64_t index = int64_t{time.wYear} * 12 + (time.wMonth - 1) + months;
  // Months count from January of year 0. January 2024 minus 1 is index 24287: year 2023, month 12.
  // Rounding down turns index -1 into year -1, which is rejected; truncation would give year 0
  // with month 0.
  const int64_t year = plat::FloorDiv(index, 12);
  if (year < 0 || year > kMaxYear) return false;
  time.wYear = static_cast<uint16_t>(year);
  time.wMonth = static_cast<uint16_t>(index - year * 12 + 1);
  return true;
}

// Moves the time by later minus earlier, backwards if that is negative. All three records need a
// valid month, else nothing changes.
bool ShiftSystemTime(plat::SYSTEMTIME& time, const plat::SYSTEMTIME& later,
                     const plat::SYSTEMTIME& earlier) {
  int64_t a = 0, b = 0;
  if (!ToMs(later, a) || !ToMs(earlier, b)) return false;
  return AddMs(time, a - b);
}

uint32_t MinutesSinceYear(const plat::SYSTEMTIME& time, uint16_t baseYear) {
  if (!HasValidMonth(time) || time.wYear < baseYear) return 0;
  const int64_t minutes =
      (plat::DaysFromCivil(time.wYear, time.wMonth, time.wDay) - plat::DaysFromCivil(baseYear, 1, 1)) * 1440 +
      time.wHour * 60 + time.wMinute;
  if (minutes < 0) return 0;  // a day of 0 in January of the base year
  // 32 bits of minutes cover about 8,166 years, less than the year field can span.
  if (minutes > std::numeric_limits<uint32_t>::max()) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(minutes);
}

bool SetSystemTimeFromMinutes(plat::SYSTEMTIME& time, int32_t minutes, uint16_t baseYear) {
  // Widened before multiplying, since more than 35,791,394 minutes would overflow 32 bits as
  // seconds.
  return SetSystemTimeFromSeconds(time, int64_t{minutes} * 60, baseYear);
}

bool SetSystemTimeFromSeconds(plat::SYSTEMTIME& time, int64_t seconds, uint16_t baseYear) {
  // Cleared before any check, so a failure leaves an all-zero record, unlike the Add functions,
  // which keep the old one.
  time = plat::SYSTEMTIME{};
  // Anything beyond the span of the year field fails; checking first keeps the product
  // below in range.
  constexpr int64_t kLimit = (kMaxYear + 2) * 366 * 86400;
  if (seconds > kLimit || seconds < -kLimit) return false;
  const int64_t ms = plat::DaysFromCivil(baseYear, 1, 1) * kMsPerDay + seconds * kMsPerSecond;
  plat::SYSTEMTIME result{};
  // The exact range test; the limit above only guards the multiplication. Negative seconds are
  // fine: -1 from base year 2000 gives 31 December 1999, 23:59:59.
  if (!FromMs(ms, result)) return false;
  time = result;
  return true;
}

int32_t DaysBetweenSystemTimes(const plat::SYSTEMTIME& a, const plat::SYSTEMTIME& b) {
  if (!HasValidMonth(a) || !HasValidMonth(b)) return 0;
  // Clock fields are ignored, so 23:59 and 00:01 the next day are one day apart.
  return Saturate32(plat::DaysFromCivil(a.wYear, a.wMonth, a.wDay) - plat::DaysFromCivil(b.wYear, b.wMonth, b.wDay));
}

int32_t MinutesBetweenSystemTimes(const plat::SYSTEMTIME& a, const plat::SYSTEMTIME& b) {
  int64_t ma = 0, mb = 0;
  if (!ToMs(a, ma) || !ToMs(b, mb)) return 0;
  const auto minutes = [](const plat::SYSTEMTIME& t, int64_t ms) {
    // Seconds and milliseconds are dropped from each side before subtracting, so minute marks are
    // counted, not elapsed time: 10:01:00 minus 10:00:59 gives 1.
    return plat::FloorDiv(ms - t.wSecond * kMsPerSecond - t.wMilliseconds, kMsPerMinute);
  };
  return Saturate32(minutes(a, ma) - minutes(b, mb));
}

int32_t SecondsBetweenSystemTimes(const plat::SYSTEMTIME& a, const plat::SYSTEMTIME& b) {
  int64_t ma = 0, mb = 0;
  if (!ToMs(a, ma) || !ToMs(b, mb)) return 0;
  // Milliseconds are dropped per side in the same way. The result saturates at a distance of about
  // 68 years.
  return Saturate32(plat::FloorDiv(ma - a.wMilliseconds, kMsPerSecond) -
                    plat::FloorDiv(mb - b.wMilliseconds, kMsPerSecond));
}

bool IsSystemTimeBefore(const plat::SYSTEMTIME& time, const plat::SYSTEMTIME& other) {
  const uint16_t lhs[] = {time.wYear,   time.wMonth,  time.wDay,         time.wHour,
                          time.wMinute, time.wSecond, time.wMilliseconds};
  const uint16_t rhs[] = {other.wYear,   other.wMonth,  other.wDay,         other.wHour,
                          other.wMinute, other.wSecond, other.wMilliseconds};
  for (size_t i = 0; i < std::size(lhs); ++i) {
    // Fields run from year down to millisecond, so the first difference decides. They are compared
    // raw, without validation or carrying; equal records give false.
    if (lhs[i] != rhs[i]) return lhs[i] < rhs[i];
  }
  return false;
}

void EncodeStoredDate(const plat::SYSTEMTIME& time, uint8_t out[kStoredDateSize]) {
  const uint16_t fields[] = {time.wYear,   time.wMonth,  time.wDay,         time.wHour,
                             time.wMinute, time.wSecond, time.wMilliseconds};
  // Seven 16-bit fields, 14 bytes, in the order DecodeStoredDate reads them. The day of week is
  // not stored.
  for (size_t i = 0; i < std::size(fields); ++i) PutU16(out + 2 * i, fields[i]);
}

bool DecodeStoredDate(const uint8_t in[kStoredDateSize], plat::SYSTEMTIME& time) {
  plat::SYSTEMTIME t{};
  t.wYear = GetU16(in);
  t.wMonth = GetU16(in + 2);
  t.wDay = GetU16(in + 4);
  t.wHour = GetU16(in + 6);
  t.wMinute = GetU16(in + 8);
  t.wSecond = GetU16(in + 10);
  t.wMilliseconds = GetU16(in + 12);
  // An all-zero record is let through although its month is 0. On failure the caller's record is
  // not touched; on success its day of week becomes 0.
  if (t != plat::SYSTEMTIME{} && !plat::IsValidSystemTime(t)) return false;
  time = t;
  return true;
}

bool AdvanceSystemTime(plat::SYSTEMTIME& time, uint64_t seconds) {
  constexpr uint64_t kDay = 86400;
  // The reading times of a trip step within their day most of the time: on a record
  // whose every field is in its range only the clock fields move.
  if (seconds < kDay && HasValidMonth(time) && time.wDay >= 1 &&
      time.wDay <= plat::DaysInGregorianMonth(time.wYear, time.wMonth) && time.wHour < 24 &&
      time.wMinute < 60 && time.wSecond < 60 && time.wMilliseconds < 1000) {
    // 10:59:50 plus 15 seconds is 39,590 + 15 = 39,605, which gives 11:00:05. A sum that reaches
    // midnight leaves the fields alone and takes the general path below.
    const uint64_t clock = time.wHour * 3600u + time.wMinute * 60u + time.wSecond + seconds;
    if (clock < kDay) {
      time.wHour = static_cast<uint16_t>(clock / 3600);
      time.wMinute = static_cast<uint16_t>(clock / 60 % 60);
      time.wSecond = static_cast<uint16_t>(clock % 60);
      return true;
    }
  }
  const uint64_t days = seconds / kDay;
  // Checked before the cast to int32_t, which could not hold a larger count.
  if (days > static_cast<uint64_t>(INT32_MAX)) return false;
  // Both steps run on a copy, so if the seconds fail after the days succeeded, the caller's record
  // keeps its old value.
  plat::SYSTEMTIME moved = time;
  if (days > 0 && AddDaysToSystemTime(moved, static_cast<int32_t>(days)) == 0) return false;
  const auto rest = static_cast<int32_t>(seconds % kDay);
  if (rest > 0 && !AddSecondsToSystemTime(moved, rest)) return false;
  time = moved;
  return true;
}
