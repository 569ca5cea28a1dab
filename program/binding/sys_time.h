// CSysTime: the program's date and time value, the 16-byte SYSTEMTIME record with
// calendar arithmetic that carries exactly across minute, hour, day, month and year
// boundaries (Gregorian leap years). Logger start and finish times, reading times, the
// idle deadline of the user session and calendar choices are all kept in it.
//
// The day of the week is carried along but never computed or compared here.
#pragma once

#include <cstdint>

#include "platform/systemtime.h"

class CSysTime : public plat::SYSTEMTIME {
 public:
  CSysTime() : plat::SYSTEMTIME{} {}
  explicit CSysTime(const plat::SYSTEMTIME& time) : plat::SYSTEMTIME(time) {}
  CSysTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
           int milliseconds = 0);

  // All eight fields 0.
  void Clear();

  // 1 when `year` is a leap year (-1: the record's own year), else 0.
  int IsLeapYear(int year = -1) const;
  // 1-based day of the year of the record's date; 0 when the month is not 1 to 12.
  int DayOfYear() const;

  // Moves the date by `days`; returns the length in days of the month it ends in. The
  // time of day stays.
  int AddDays(int days);
  // Move the time, carrying into days (and so into months and years).
  void AddHours(int hours);
  void AddMinutes(int minutes);
  void AddSeconds(int seconds);
  // The same for a count beyond an int (differences of far-apart times).
  void AddSeconds64(std::int64_t seconds);

  // 1 when this record is earlier than `other` (year, month, day, hour, minute, second,
  // milliseconds in that order); 0 when equal or later.
  int IsBefore(const CSysTime& other) const;
  // 1 when this record is later than `other`, by the same fields; 0 when equal or earlier.
  int IsLater(const CSysTime& other) const { return other.IsBefore(*this); }
  // 1 when this record is earlier than `other`, or when all sixteen bytes of the two are
  // equal (the day of the week included).
  int IsBeforeOrEqual(const CSysTime& other) const;
  // Whole days from `other`'s date to this date, negative when this date is earlier;
  // times of day are ignored.
  int DiffDays(const CSysTime& other) const;

  // Minutes from 00:00 on 1 January of `baseYear` to this record (seconds and
  // milliseconds ignored); 0 when the record's year is before `baseYear`.
  std::int64_t MinutesSince64(int baseYear) const;
  // The same, clamped to the signed 32-bit range.
  std::int32_t MinutesSince(int baseYear) const;
  // Sets the record to the moment `minutes` after 00:00 on 1 January of `baseYear`
  // (before it for a negative count); seconds, milliseconds and day of the week become 0.
  void SetFromMinutes(std::int64_t minutes, int baseYear);

  // This minus `other` in seconds (milliseconds ignored); the 32-bit form is clamped.
  std::int32_t DiffSeconds(const CSysTime& other) const;
  std::int64_t DiffSeconds64(const CSysTime& other) const;

  // Days in `month` (1 to 12) of `year`; 0 for any other month.
  static int DaysInMonth(int year, int month);
};

static_assert(sizeof(CSysTime) == 16, "CSysTime keeps the SYSTEMTIME layout");
