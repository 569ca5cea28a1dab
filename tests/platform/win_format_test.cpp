// Date, time and number pictures against fixed locale data: English (US), German
// (Germany), a three-group locale (English, India), a locale with genitive month names,
// and every negative-number order.
#include "platform/win_format.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using plat::SYSTEMTIME;
using plat::WinLocaleData;
using plat::WinNumberFormat;

// Does no checking, so tests can build impossible dates such as 29 February 2023 and hand them to
// the formatter.
SYSTEMTIME Date(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  SYSTEMTIME t{};
  t.wYear = static_cast<plat::WORD>(year);
  t.wMonth = static_cast<plat::WORD>(month);
  t.wDay = static_cast<plat::WORD>(day);
  t.wHour = static_cast<plat::WORD>(hour);
  t.wMinute = static_cast<plat::WORD>(minute);
  t.wSecond = static_cast<plat::WORD>(second);
  t.wDayOfWeek = 6;  // deliberately wrong: the formatter computes its own
  return t;
}

// Day names start with Sunday, so Tuesday, day 2, is "Dienstag". No genitive month names are set
// here, yet "d. MMMM" must still give the ordinary month name.
WinLocaleData German() {
  WinLocaleData d;
  d.dayNames = {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"};
  d.abbreviatedDayNames = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
  d.monthNames = {"Januar", "Februar", "M\xC3\xA4rz", "April", "Mai", "Juni", "Juli",
                  "August", "September", "Oktober", "November", "Dezember"};
  d.abbreviatedMonthNames = {"Jan", "Feb", "M\xC3\xA4r", "Apr", "Mai", "Jun",
                             "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
  d.number.decimalSeparator = ",";
  d.number.thousandSeparator = ".";
  return d;
}

// Only March matters: a stand-alone and a genitive name that differ.
WinLocaleData Polish() {
  // Month arrays count from zero, so index 2 is March.
  WinLocaleData d = plat::EnglishUsLocaleData();
  d.monthNames[2] = "marzec";
  d.genitiveMonthNames[2] = "marca";
  return d;
}

TEST(WinFormatDate, PicturesAgainstFixedLocales) {
  const WinLocaleData us = plat::EnglishUsLocaleData();
  const WinLocaleData de = German();
  const WinLocaleData pl = Polish();
  struct Case {
    SYSTEMTIME date;
    const char* picture;
    const WinLocaleData* locale;
    const char* expected;
  };
  // The length of a run picks the form: d is 5, dd is 05, ddd a short name, dddd or longer the
  // full name. For years, y and yy take the year modulo 100, so 2024 gives 4 and 24, while three
  // or more letters give at least four digits. The genitive month appears only beside a day
  // number: "d MMMM" gives "marca", but "dddd, MMMM" has just a weekday and gives "marzec". Two
  // quotes together stand for one apostrophe, inside quoted text or outside it.
  const Case cases[] = {
      {Date(2024, 3, 5), "M/d/yyyy", &us, "3/5/2024"},
      {Date(2024, 3, 5), "MM/dd/yy", &us, "03/05/24"},
      {Date(2024, 3, 5), "dddd, MMMM d, yyyy", &us, "Tuesday, March 5, 2024"},
      {Date(2024, 3, 5), "ddd, dd MMM", &us, "Tue, 05 Mar"},
      {Date(2009, 12, 31), "ddddd MMMMM", &us, "Thursday December"},  // longer runs
      {Date(2024, 3, 5), "y|yy|yyy|yyyy|yyyyy", &us, "4|24|2024|2024|2024"},
      {Date(5, 1, 9), "yyyy yy y", &us, "0005 05 5"},
      {Date(2000, 1, 1), "dddd", &us, "Saturday"},
      {Date(2024, 3, 5), "dd.MM.yyyy", &de, "05.03.2024"},
      {Date(2024, 3, 5), "dddd, d. MMMM yyyy", &de, "Dienstag, 5. M\xC3\xA4rz 2024"},
      {Date(2024, 3, 5), "ddd MMM", &de, "Di M\xC3\xA4r"},
      {Date(2024, 3, 5), "d MMMM yyyy", &pl, "5 marca 2024"},
      {Date(2024, 3, 5), "MMMM yyyy", &pl, "marzec 2024"},
      {Date(2024, 3, 5), "dddd, MMMM", &pl, "Tuesday, marzec"},
      {Date(2024, 3, 5), "'Day' d 'of' MMMM", &us, "Day 5 of March"},
      {Date(2024, 3, 5), "''d''", &us, "'5'"},
      {Date(2024, 3, 5), "d 'it''s' M", &us, "5 it's 3"},
      {Date(2024, 3, 5), "'dd MM", &us, "dd MM"},  // an open quote runs to the end
      {Date(2024, 3, 5), "d hh:mm tt", &us, "5 hh:mm tt"},  // time letters stay text
      {Date(2024, 2, 29), "d/M", &us, "29/2"},
      {Date(2000, 2, 29), "d/M", &us, "29/2"},
  };
  for (const Case& c : cases) {
    std::optional<std::string> got = plat::FormatDate(c.date, c.picture, *c.locale);
    ASSERT_TRUE(got.has_value()) << c.picture;
    EXPECT_EQ(*got, c.expected) << c.picture;
  }
}

TEST(WinFormatDate, RefusesDatesThatAreNotOnTheCalendar) {
  const WinLocaleData us = plat::EnglishUsLocaleData();
  // 1900 divides by 100 but not by 400, so it has no 29 February, while the table above accepts
  // that day in 2000. Zero is refused for the month and for the day.
  for (const SYSTEMTIME& t : {Date(2023, 2, 29), Date(1900, 2, 29), Date(2024, 0, 1),
                              Date(2024, 13, 1), Date(2024, 4, 31), Date(2024, 1, 0)}) {
    EXPECT_FALSE(plat::FormatDate(t, "d/M/yyyy", us).has_value())
        << t.wYear << "-" << t.wMonth << "-" << t.wDay;
  }
}

TEST(WinFormatDate, DayOfWeekAgreesWithTheStandardCalendar) {
  using namespace std::chrono;
  // Steps of seven years pass through leap and common years and land on 2000, which is 1601 + 57 *
  // 7.
  for (int y = 1601; y <= 2400; y += 7) {
    for (unsigned m = 1; m <= 12; ++m) {
      // Days 1, 13 and 28 exist in every month, so each date handed to the standard library is
      // valid.
      for (unsigned d : {1u, 13u, 28u}) {
        const year_month_day ymd{year{y}, month{m}, day{d}};
        // c_encoding counts from Sunday as 0, the same numbering SYSTEMTIME uses.
        const unsigned expected = weekday{sys_days{ymd}}.c_encoding();
        ASSERT_EQ(plat::DayOfWeek(y, static_cast<int>(m), static_cast<int>(d)),
                  static_cast<int>(expected))
            << y << "-" << m << "-" << d;
      }
    }
  }
}

TEST(WinFormatTime, PicturesAgainstFixedLocales) {
  const WinLocaleData us = plat::EnglishUsLocaleData();
  // With empty markers "tt" prints nothing, but the space before it stays: "h:mm tt" gives "1:07
  // ".
  WinLocaleData none = us;
  none.am.clear();
  none.pm.clear();
  WinLocaleData ja = us;
  // A single "t" must take the first whole character, three bytes here. Taking one byte would
  // leave broken UTF-8.
  ja.am = "\xE5\x8D\x88\xE5\x89\x8D";  // two characters of three bytes each
  struct Case {
    SYSTEMTIME time;
    const char* picture;
    const WinLocaleData* locale;
    const char* expected;
  };
  // In the 12-hour form hour 0 and hour 12 both print as 12, and 13 prints as 1. Runs of three
  // letters act like two, so "hhh" gives "09".
  const Case cases[] = {
      {Date(2024, 1, 1, 0, 5, 9), "h:mm:ss tt", &us, "12:05:09 AM"},
      {Date(2024, 1, 1, 12, 0, 0), "h tt", &us, "12 PM"},
      {Date(2024, 1, 1, 13, 7, 9), "hh:mm tt", &us, "01:07 PM"},
      {Date(2024, 1, 1, 13, 7, 9), "H:m:s", &us, "13:7:9"},
      {Date(2024, 1, 1, 9, 7, 9), "HH:mm:ss", &us, "09:07:09"},
      {Date(2024, 1, 1, 9, 7, 9), "hhh:mmm:sss", &us, "09:07:09"},
      {Date(2024, 1, 1, 23, 59, 58), "t", &us, "P"},
      {Date(2024, 1, 1, 13, 7, 9), "h:mm tt", &none, "1:07 "},
      {Date(2024, 1, 1, 1, 0, 0), "t|tt", &ja, "\xE5\x8D\x88|\xE5\x8D\x88\xE5\x89\x8D"},
      {Date(2024, 1, 1, 13, 7, 9), "HH 'h' d.M", &us, "13 h d.M"},  // date letters stay text
      {Date(2024, 1, 1, 13, 7, 9), "HH''mm", &us, "13'07"},
  };
  for (const Case& c : cases) {
    std::optional<std::string> got = plat::FormatTime(c.time, c.picture, *c.locale);
    ASSERT_TRUE(got.has_value()) << c.picture;
    EXPECT_EQ(*got, c.expected) << c.picture;
  }
  // Hours end at 23 and minutes at 59. Values past that are refused and do not wrap into the next
  // day or hour.
  SYSTEMTIME late = Date(2024, 1, 1, 24, 0, 0);
  EXPECT_FALSE(plat::FormatTime(late, "HH", us).has_value());
  late = Date(2024, 1, 1, 23, 60, 0);
  EXPECT_FALSE(plat::FormatTime(late, "HH", us).has_value());
}

// The defaults are the US form: a full stop, a comma, a minus directly before the number and a
// zero before a bare fraction.
WinNumberFormat Number(unsigned digits, unsigned grouping, const char* decimal = ".",
                       const char* thousand = ",", unsigned negativeOrder = 1,
                       unsigned leadingZero = 1) {
  WinNumberFormat f;
  f.numDigits = digits;
  f.grouping = grouping;
  f.decimalSeparator = decimal;
  f.thousandSeparator = thousand;
  f.negativeOrder = negativeOrder;
  f.leadingZero = leadingZero;
  return f;
}

TEST(WinFormatNumber, GroupingSeparatorsAndRounding) {
  struct Case {
    const char* number;
    WinNumberFormat format;
    const char* expected;
  };
  // Numbers come in as text and halves round away from zero: 9.995 carries through every digit to
  // 10.00, and -2.5 gives -3. A negative that rounds to zero loses its sign. Grouping is read
  // digit by digit from the decimal point outwards, the last digit repeating unless a 0 ends the
  // list: 32 splits 123456789 into 789, 56, 34, 12, while 320 stops after 56 and leaves 1234
  // whole.
  const Case cases[] = {
      // English (US)
      {"1234567.891", Number(2, 3), "1,234,567.89"},
      {"999.999", Number(2, 3), "1,000.00"},
      {"9.995", Number(2, 3), "10.00"},
      {"0.004", Number(2, 3), "0.00"},
      {"-0.001", Number(2, 3), "0.00"},
      {"2.5", Number(0, 3), "3"},
      {"-2.5", Number(0, 3), "-3"},
      {"0", Number(0, 3), "0"},
      {".5", Number(2, 3), "0.50"},
      {"5.", Number(2, 3), "5.00"},
      {"000123", Number(1, 3), "123.0"},
      {"123", Number(0, 3), "123"},
      {"1234", Number(0, 3), "1,234"},
      // German (Germany)
      {"1234567.895", Number(2, 3, ",", "."), "1.234.567,90"},
      {"-0.5", Number(1, 3, ",", "."), "-0,5"},
      // English (India): three, then twos
      {"123456789", Number(0, 32), "12,34,56,789"},
      {"100000", Number(0, 32), "1,00,000"},
      {"1000", Number(0, 32), "1,000"},
      {"123456789.5", Number(1, 32), "12,34,56,789.5"},
      // grouping that stops, and none at all
      {"123456789", Number(0, 30), "123456,789"},
      {"123456789", Number(0, 320), "1234,56,789"},
      {"1234567", Number(0, 0), "1234567"},
      // leading zero off
      {"0.5", Number(2, 3, ".", ",", 1, 0), ".50"},
      {"-0.5", Number(2, 3, ".", ",", 1, 0), "-.50"},
      // separators longer than one byte
      {"1234.5", Number(1, 3, ",", "\xE2\x80\xAF"), "1\xE2\x80\xAF" "234,5"},
      {"1234567", Number(0, 3, ".", "'"), "1'234'567"},
  };
  for (const Case& c : cases) {
    std::optional<std::string> got = plat::FormatNumber(c.number, c.format);
    ASSERT_TRUE(got.has_value()) << c.number;
    EXPECT_EQ(*got, c.expected) << c.number << " grouping " << c.format.grouping;
  }
}

TEST(WinFormatNumber, NegativeOrders) {
  // The index is the negative order, 0 to 4, so the array and the loop bound must change together.
  const char* expected[] = {"(1,234.50)", "-1,234.50", "- 1,234.50", "1,234.50-", "1,234.50 -"};
  for (unsigned order = 0; order <= 4; ++order) {
    std::optional<std::string> got = plat::FormatNumber("-1234.5", Number(2, 3, ".", ",", order));
    ASSERT_TRUE(got.has_value()) << order;
    EXPECT_EQ(*got, expected[order]) << order;
    // The positive value never carries the decoration.
    EXPECT_EQ(plat::FormatNumber("1234.5", Number(2, 3, ".", ",", order)), "1,234.50") << order;
  }
  // An order past 4 makes a negative number fail instead of falling back to another layout.
  EXPECT_FALSE(plat::FormatNumber("-1", Number(2, 3, ".", ",", 5)).has_value());
}

TEST(WinFormatNumber, RefusesTextsThatAreNotPlainDecimals) {
  // At least one digit is required: ".5" and "5." are accepted in the table above, but "." alone
  // is not. The only sign allowed is one leading minus, and spaces, exponents and group separators
  // are refused.
  for (const char* text : {"", "-", ".", "-.", "1.2.3", "1e5", "+1", " 1", "1 ", "1,000", "--1",
                           "0x10", "1-"}) {
    EXPECT_FALSE(plat::FormatNumber(text, Number(2, 3)).has_value()) << '"' << text << '"';
  }
}

}  // namespace
