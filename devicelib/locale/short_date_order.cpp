/*
 * Derives a locale's date order from the short-date pattern ICU holds for it, by comparing where
 * the year, month and day letters first appear. Each failure on the way ends in month-day-year.
 */
#include "devicelib/locale/short_date_order.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/uloc.h>

#include <memory>

bool ShortDateOrderOfPattern(const std::string& pattern, ShortDateOrder& order) {
  const size_t y = pattern.find('y');
  const size_t m = pattern.find('M');
  const size_t d = pattern.find('d');
  if (y == std::string::npos || m == std::string::npos || d == std::string::npos) return false;
  // "dd.MM.yy" has d at 0, M at 3 and y at 6, hence day-month-year.
  order = (y < m && y < d) ? kYearMonthDay : d < m ? kDayMonthYear : kMonthDayYear;
  return true;
}

ShortDateOrder ShortDateOrderOf(const std::string& localeName) {
  std::string name = localeName.empty() ? std::string(uloc_getDefault()) : localeName;
  char canonical[ULOC_FULLNAME_CAPACITY] = {};
  UErrorCode status = U_ZERO_ERROR;
  uloc_canonicalize(name.c_str(), canonical, sizeof canonical, &status);
  // The missing terminator is only a warning, which U_FAILURE does not catch.
  if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING ||
      *uloc_getISO3Language(canonical) == '\0') {
    return kMonthDayYear;
  }
  const std::unique_ptr<icu::DateFormat> format(
      icu::DateFormat::createDateInstance(icu::DateFormat::kShort, icu::Locale(canonical)));
  const auto* simple = dynamic_cast<const icu::SimpleDateFormat*>(format.get());
  // Also covers a format that could not be created, as casting a null pointer gives null.
  if (simple == nullptr) return kMonthDayYear;
  icu::UnicodeString pattern;
  simple->toPattern(pattern);
  std::string utf8;
  pattern.toUTF8String(utf8);
  ShortDateOrder order = kMonthDayYear;
  // The result can be ignored: on failure `order` keeps its preset value.
  ShortDateOrderOfPattern(utf8, order);
  return order;
}
