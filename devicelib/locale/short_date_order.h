// The order in which a locale writes a short date: what the Windows locale value
// LOCALE_IDATE gives (0 month-day-year, 1 day-month-year, 2 year-month-day).
#pragma once

#include <string>

enum ShortDateOrder : int { kMonthDayYear = 0, kDayMonthYear = 1, kYearMonthDay = 2 };

// The order of a short-date pattern in ICU's letters ("M/d/yy", "dd.MM.yy"): year first,
// else day before month, else month first; false when the pattern lacks one of the three.
bool ShortDateOrderOfPattern(const std::string& pattern, ShortDateOrder& order);

// The order of an ICU or POSIX locale name's short dates; an empty name stands for the
// library's own locale. A name that cannot be read gives month-day-year.
ShortDateOrder ShortDateOrderOf(const std::string& localeName);
