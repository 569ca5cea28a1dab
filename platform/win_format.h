// Windows-style date, time and number formatting from pictures, over locale data that
// the caller supplies (day and month names, AM/PM designators, separators, grouping,
// negative-number order). The library's exports and the program both format through
// here, so that a picture such as "dd/MM/yyyy" or "h:mm tt" means the same everywhere.
//
// Date pictures: d (day), dd (two digits), ddd (abbreviated day name), dddd (day name);
// M, MM, MMM (abbreviated month name), MMMM (month name); y (last digit of the year),
// yy (last two digits), yyy and longer (the full year, at least four digits).
// Time pictures: h, hh (12-hour clock), H, HH (24-hour clock), m, mm, s, ss, t (first
// character of the AM/PM designator), tt (the whole designator). A letter run longer
// than a field knows is read as the field's longest form (hhh = hh).
// Text between single quotes is copied as it stands; two single quotes give one quote.
// Any other character is copied, and so are the letters of the other kind (a date
// picture copies 'h', a time picture copies 'd').
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "platform/systemtime.h"

namespace plat {

// What GetNumberFormat takes in its NUMBERFMT record, with the texts held by value.
struct WinNumberFormat {
  unsigned numDigits = 2;    // digits after the decimal separator
  unsigned leadingZero = 1;  // 1: "0.5"; 0: ".5"
  // Group sizes from the decimal separator leftwards, one decimal digit each: 3 groups by
  // three ("123,456,789"), 32 gives three then twos ("12,34,56,789"), 0 no grouping. A
  // last digit 0 stops the grouping after the groups before it (30: "123456,789");
  // otherwise the last size repeats.
  unsigned grouping = 3;
  std::string decimalSeparator = ".";
  std::string thousandSeparator = ",";
  // 0 "(1.1)", 1 "-1.1", 2 "- 1.1", 3 "1.1-", 4 "1.1 -".
  unsigned negativeOrder = 1;
  std::string negativeSign = "-";
};

// The names a locale gives to days, months and the halves of the day.
struct WinLocaleData {
  std::array<std::string, 7> dayNames;             // Sunday first
  std::array<std::string, 7> abbreviatedDayNames;  // Sunday first
  std::array<std::string, 12> monthNames;          // January first, as a month stands alone
  std::array<std::string, 12> abbreviatedMonthNames;
  // The month names as they follow a day number ("1 stycznia"); used for MMMM when the
  // picture also holds d or dd. Empty entries fall back to monthNames.
  std::array<std::string, 12> genitiveMonthNames;
  std::string am;
  std::string pm;
  WinNumberFormat number;
};

// English (United States) names and number format: the defaults where no locale answers.
WinLocaleData EnglishUsLocaleData();

// The date of `time` written with `picture`; nullopt when the date is not a calendar
// date. The day of the week is computed from the date; the record's own is ignored.
std::optional<std::string> FormatDate(const SYSTEMTIME& time, std::string_view picture,
                                      const WinLocaleData& locale);

// The time of day of `time` written with `picture`; nullopt when the hour, minute,
// second or milliseconds are out of range.
std::optional<std::string> FormatTime(const SYSTEMTIME& time, std::string_view picture,
                                      const WinLocaleData& locale);

// `number` is a plain decimal text: an optional leading '-', digits and at most one '.'
// with digits (at least one digit in all). It is rounded half away from zero to
// format.numDigits decimals, grouped and signed as `format` says. nullopt for any other
// text or a negative order above 4. A value that rounds to zero carries no sign.
std::optional<std::string> FormatNumber(std::string_view number, const WinNumberFormat& format);

// Day of the week of a Gregorian date, 0 = Sunday.
int DayOfWeek(int year, int month, int day);

}  // namespace plat
