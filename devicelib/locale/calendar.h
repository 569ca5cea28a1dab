// Calendar arithmetic on SYSTEMTIME records, as the device classes need it when they
// decode and encode device clocks, and the 14-byte form in which a date is stored in a
// data file.
//
// Everything is computed through day numbers of the proleptic Gregorian calendar, so a
// result never depends on how far apart two dates are, and bad input cannot start a long
// walk. The rules every operation shares:
// - The day of week is never maintained: operations that change a record leave it as it
//   was; operations that build a record from a count set it to 0.
// - A record whose month is outside 1..12 has no place in the calendar: an operation that
//   changes a record refuses it (false / 0, record unchanged); one that counts gives 0.
//   Other fields are taken as counts, so a day of 0 is the last day of the month before
//   and 25:00 is 01:00 of the next day; results always come out in range.
// - A result whose year does not fit the 16-bit year field is refused the same way.
// - Counts of 32 bits saturate: a span beyond the range of the result type gives the
//   nearest value it can hold (INT32_MIN / INT32_MAX, or UINT32_MAX) rather than wrap.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/systemtime.h"

// Copies all 16 bytes.
void CopySystemTime(plat::SYSTEMTIME& out, const plat::SYSTEMTIME& in);

// Gregorian: divisible by 4 and not by 100, or divisible by 400.
bool IsLeapYear(int year);
// The same for the record's own year.
bool IsLeapYear(const plat::SYSTEMTIME& time);

// 1..366: the day plus the lengths of the months before it; 0 for a month outside 1..12.
int GetDayOfYear(const plat::SYSTEMTIME& time);

// Adds a signed number of days with carry into month and year. Returns the length of
// the month the result falls in, or 0 when refused.
int AddDaysToSystemTime(plat::SYSTEMTIME& time, int32_t days);
// Add a signed count to their field with carry into every larger field (negative counts
// borrow). False when refused.
bool AddHoursToSystemTime(plat::SYSTEMTIME& time, int32_t hours);
bool AddMinutesToSystemTime(plat::SYSTEMTIME& time, int32_t minutes);
bool AddSecondsToSystemTime(plat::SYSTEMTIME& time, int32_t seconds);
// Moves `time` on by `seconds`, which may exceed what one addition takes (with carry
// through every field). False, time unchanged, when the result does not fit.
bool AdvanceSystemTime(plat::SYSTEMTIME& time, uint64_t seconds);
bool AddMillisecondsToSystemTime(plat::SYSTEMTIME& time, int32_t milliseconds);
// Adds a signed number of months; the year takes the carry and the month stays in
// 1..12. The day is not limited to the new month's length. False when refused.
bool AddMonthsToSystemTime(plat::SYSTEMTIME& time, int32_t months);

// Moves `time` on by the time from `earlier` to `later` (backwards when `later` is the
// earlier of the two), to the millisecond. False (time unchanged) when any of the three
// is refused.
bool ShiftSystemTime(plat::SYSTEMTIME& time, const plat::SYSTEMTIME& later,
                     const plat::SYSTEMTIME& earlier);

// Minutes from 1 January 00:00 of the base year to the record's date, hour and minute
// (seconds ignored); 0 when the record's year is below the base year or its month is
// outside 1..12; UINT32_MAX for a span beyond it.
uint32_t MinutesSinceYear(const plat::SYSTEMTIME& time, uint16_t baseYear);
// The record of the moment that many minutes (negative: before) after 1 January 00:00
// of the base year; seconds, milliseconds and day of week 0. The record is cleared first;
// false when the year of the result does not fit (the record stays cleared).
bool SetSystemTimeFromMinutes(plat::SYSTEMTIME& time, int32_t minutes, uint16_t baseYear);
// The same for a count of seconds; the seconds that do not make a whole minute go to the
// second field.
bool SetSystemTimeFromSeconds(plat::SYSTEMTIME& time, int64_t seconds, uint16_t baseYear);

// Signed calendar days from the date of b to the date of a (times of day ignored).
int32_t DaysBetweenSystemTimes(const plat::SYSTEMTIME& a, const plat::SYSTEMTIME& b);
// Signed minutes from b to a (seconds and milliseconds ignored), saturating.
int32_t MinutesBetweenSystemTimes(const plat::SYSTEMTIME& a, const plat::SYSTEMTIME& b);
// Signed seconds from b to a (milliseconds ignored), saturating.
int32_t SecondsBetweenSystemTimes(const plat::SYSTEMTIME& a, const plat::SYSTEMTIME& b);

// True when `time` is earlier than `other`, comparing year, month, day, hour, minute,
// second and milliseconds in that order (day of week ignored).
bool IsSystemTimeBefore(const plat::SYSTEMTIME& time, const plat::SYSTEMTIME& other);

// A date as a data file stores it: year, month, day, hour, minute, second, milliseconds,
// seven 16-bit values, low byte first (no day of week).
inline constexpr size_t kStoredDateSize = 14;
void EncodeStoredDate(const plat::SYSTEMTIME& time, uint8_t out[kStoredDateSize]);
// Reads a stored date into `time` (day of week 0). A date that is not a valid calendar
// date and time (plat::IsValidSystemTime) is refused: false, `time` unchanged. The
// all-zero record, which files hold for a date never set, is accepted as it is.
bool DecodeStoredDate(const uint8_t in[kStoredDateSize], plat::SYSTEMTIME& time);
