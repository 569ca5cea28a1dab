// The settings' locale formats against fixed locale answers (English US, German, a
// three-group locale, a locale that answers nothing), and the Qt locale reader against
// Qt's own data for the same locales.
#include "program/binding/locale_formats.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <cmath>

#include "program/binding/sys_time.h"

namespace {

// The baseline that the other locales are derived from. In the date order "0" puts the month
// first, "1" the day and "2" the year.
LocaleInfo EnglishUs() {
  LocaleInfo l;
  l.names = plat::EnglishUsLocaleData();
  l.leadingZero = "1";
  l.grouping = "3;0";
  l.decimalSeparator = ".";
  l.thousandSeparator = ",";
  l.negativeNumberOrder = "1";
  l.timeSeparator = ":";
  l.timeFormat = "h:mm:ss tt";
  l.shortDateFormat = "M/d/yyyy";
  l.longDateFormat = "dddd, MMMM d, yyyy";
  l.dateOrder = "0";
  l.dateSeparator = "/";
  return l;
}

// Overrides only what differs from the baseline. The grouping, the leading zero, the negative
// order and the colon between hours and minutes are still the English ones.
LocaleInfo German() {
  LocaleInfo l = EnglishUs();
  l.names.dayNames = {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"};
  l.names.monthNames = {"Januar", "Februar", "M\xC3\xA4rz", "April", "Mai", "Juni", "Juli",
                        "August", "September", "Oktober", "November", "Dezember"};
  l.decimalSeparator = ",";
  l.thousandSeparator = ".";
  l.timeFormat = "HH:mm:ss";
  l.shortDateFormat = "dd.MM.yyyy";
  l.longDateFormat = "dddd, d. MMMM yyyy";
  l.dateOrder = "1";
  l.dateSeparator = ".";
  return l;
}

// Groups the last three digits and then pairs, as in 12,34,56,789; everything else stays English.
LocaleInfo India() {
  LocaleInfo l = EnglishUs();
  l.grouping = "3;2;0";
  return l;
}

TEST(LocaleFormats, ReadFromTheLocaleAnswers) {
  const LocaleFormats de = ReadLocaleFormats(German());
  EXPECT_EQ(de.decimalSeparator, ",");
  EXPECT_EQ(de.thousandSeparator, ".");
  EXPECT_EQ(de.longTimePattern, "HH:mm:ss");
  EXPECT_EQ(de.shortTimePattern, "HH:mm");
  EXPECT_EQ(de.numberFormat.numDigits, 0u);
  EXPECT_EQ(de.numberFormat.leadingZero, 1u);
  EXPECT_EQ(de.numberFormat.grouping, 3u);
  EXPECT_EQ(de.numberFormat.decimalSeparator, ",");
  EXPECT_EQ(de.numberFormat.thousandSeparator, ".");
  EXPECT_EQ(ReadLocaleFormats(India()).numberFormat.grouping, 32u);

  LocaleInfo dotted = EnglishUs();
  // Only the separator changes here, while timeFormat still says "h:mm:ss tt". The expected
  // "HH.mm.ss" shows that these two patterns are built from the separator and not from the
  // locale's time format.
  dotted.timeSeparator = ".";
  dotted.negativeNumberOrder = "0";
  const LocaleFormats d = ReadLocaleFormats(dotted);
  EXPECT_EQ(d.longTimePattern, "HH.mm.ss");
  EXPECT_EQ(d.shortTimePattern, "HH.mm");
  EXPECT_EQ(d.numberFormat.negativeOrder, 0u);

  // A locale that answers nothing gets the defaults.
  const LocaleFormats none = ReadLocaleFormats(LocaleInfo{});
  EXPECT_EQ(none.decimalSeparator, ".");
  EXPECT_EQ(none.thousandSeparator, ",");
  EXPECT_EQ(none.longTimePattern, "HH:mm:ss");
  EXPECT_EQ(none.numberFormat.leadingZero, 0u);
  EXPECT_EQ(none.numberFormat.grouping, 3u);
  EXPECT_EQ(none.numberFormat.negativeOrder, 1u);

  // Separators longer than four bytes are cut, never inside a character.
  LocaleInfo longSeparators = EnglishUs();
  longSeparators.thousandSeparator = "\xE2\x80\xAF\xE2\x80\xAF";  // two 3-byte spaces
  // The two spaces take six bytes. A plain cut at four would keep one byte of the second space, so
  // only the first, three bytes long, remains.
  EXPECT_EQ(ReadLocaleFormats(longSeparators).thousandSeparator, "\xE2\x80\xAF");
}

// The sizes are joined as decimal digits and a closing ";0" is dropped: "3;2;0" becomes 32 and
// "4;0" becomes 4. A lone "0" stays 0, which is different from a missing or empty text, where the
// default 3 applies.
TEST(LocaleFormats, GroupingText) {
  struct Case {
    std::optional<std::string> text;
    unsigned expected;
  };
  const Case cases[] = {{std::nullopt, 3}, {"3", 3}, {"0", 0}, {"3;0", 3},
                        {"3;2;0", 32},     {"4;0", 4}, {"", 3}};
  for (const Case& c : cases) EXPECT_EQ(GroupingFromLocaleText(c.text), c.expected) << c.text.value_or("(none)");
}

TEST(LocaleFormats, DatePatternByChoice) {
  const LocaleInfo us = EnglishUs();
  // The custom text counts only when the custom choice is set and the text is not empty; otherwise
  // the locale's short pattern is used. A long choice falls back to the short pattern too when the
  // locale has no long one.
  EXPECT_EQ(GetDateFormatPattern(kDateChoiceCustom, "yyyy-MM-dd", us), "yyyy-MM-dd");
  EXPECT_EQ(GetDateFormatPattern(kDateChoiceCustom, "", us), "M/d/yyyy");
  EXPECT_EQ(GetDateFormatPattern(kDateChoiceShort, "yyyy-MM-dd", us), "M/d/yyyy");
  EXPECT_EQ(GetDateFormatPattern(kDateChoiceLong, "", us), "dddd, MMMM d, yyyy");
  LocaleInfo noLong = us;
  noLong.longDateFormat = "";
  EXPECT_EQ(GetDateFormatPattern(kDateChoiceLong, "", noLong), "M/d/yyyy");

  // Without date patterns the order and separator build one.
  struct Case {
    std::optional<std::string> order;
    std::optional<std::string> separator;
    const char* expected;
  };
  // An order outside 0 to 2, such as "7", is treated as month first but keeps the given separator.
  // A missing separator becomes a slash. The last row has a three-byte first character, which must
  // be taken whole and not as one byte.
  const Case cases[] = {
      {"1", ".", "dd.MM.yy"},      {"2", "-", "yy-MM-dd"},
      {"0", "/", "MM/dd/yy"},      {std::nullopt, std::nullopt, "MM/dd/yy"},
      {"1", std::nullopt, "dd/MM/yy"}, {"7", ".", "MM.dd.yy"},
      {"1", "\xE2\x80\x8F/", "dd\xE2\x80\x8FMM\xE2\x80\x8Fyy"},  // first character only
  };
  for (const Case& c : cases) {
    // Both date patterns stay unset, which is what makes the function build one from order and
    // separator.
    LocaleInfo l;
    l.dateOrder = c.order;
    l.dateSeparator = c.separator;
    EXPECT_EQ(GetDateFormatPattern(kDateChoiceShort, "", l), c.expected);
  }
}

// Leaving out the seconds removes "ss" together with the separator before it and keeps what
// follows, so "h:mm:ss tt" becomes "h:mm tt". The custom pattern is shortened in the same way.
TEST(LocaleFormats, TimePatternWithAndWithoutSeconds) {
  const LocaleInfo us = EnglishUs();
  EXPECT_EQ(GetTimeFormatPattern(0, "", true, us), "h:mm:ss tt");
  EXPECT_EQ(GetTimeFormatPattern(0, "", false, us), "h:mm tt");
  EXPECT_EQ(GetTimeFormatPattern(0, "", false, German()), "HH:mm");
  EXPECT_EQ(GetTimeFormatPattern(kTimeChoiceCustom, "HH:mm:ss 'Uhr'", false, us), "HH:mm 'Uhr'");
  EXPECT_EQ(GetTimeFormatPattern(kTimeChoiceCustom, "", true, us), "h:mm:ss tt");
  EXPECT_EQ(GetTimeFormatPattern(0, "HH.mm", true, us), "h:mm:ss tt");  // custom not chosen
  LocaleInfo none;
  EXPECT_EQ(GetTimeFormatPattern(0, "", true, none), "HH:mm:ss");
  EXPECT_EQ(GetTimeFormatPattern(0, "", false, none), "HH:mm");
  // An empty time format is an answer and stays empty, unlike an unset one, which gives the
  // default "HH:mm". For the date patterns an empty text counts as no answer.
  LocaleInfo empty;
  empty.timeFormat = "";
  EXPECT_EQ(GetTimeFormatPattern(0, "", false, empty), "");
  LocaleInfo dotted = us;
  dotted.timeFormat = "HH.mm.ss";
  // Changed together with the pattern, so that the separator in front of the seconds is the
  // locale's own.
  dotted.timeSeparator = ".";
  EXPECT_EQ(GetTimeFormatPattern(0, "", false, dotted), "HH.mm");
}

TEST(LocaleFormats, FormatNumberInTheUsersFormat) {
  // The rows below keep pointers to these three formats, so they have to live as long as the table
  // does.
  const plat::WinNumberFormat us = ReadLocaleFormats(EnglishUs()).numberFormat;
  const plat::WinNumberFormat de = ReadLocaleFormats(German()).numberFormat;
  const plat::WinNumberFormat in = ReadLocaleFormats(India()).numberFormat;
  struct Case {
    double value;
    int decimals;
    bool trim;
    const plat::WinNumberFormat* format;
    const char* expected;
  };
  // Rounding comes before trimming: 0.0004 with three decimals is 0.000 and ends as "0". Trimming
  // touches only the fraction, so 1000 stays "1,000". A negative count of decimals works as 0,
  // which turns 2.5 into "3".
  const Case cases[] = {
      {2.5, 2, true, &us, "2.5"},
      {3, 2, true, &us, "3"},
      {3, 2, false, &us, "3.00"},
      {2.5, 2, true, &de, "2,5"},
      {1234567.891, 2, false, &de, "1.234.567,89"},
      {123456789.25, 2, false, &in, "12,34,56,789.25"},
      {-1234.5, 1, false, &us, "-1,234.5"},
      {-0.125, 2, false, &us, "-0.13"},  // half away from zero
      {0.125, 2, false, &us, "0.13"},
      {0.5, 0, false, &us, "1"},
      {-0.5, 0, false, &us, "-1"},
      {2.5, -1, true, &us, "3"},
      {1000, 3, true, &us, "1,000"},
      {0.0004, 3, true, &us, "0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatLocaleNumber(c.value, c.decimals, c.trim, *c.format), c.expected)
        << c.value << " with " << c.decimals;
  }
  plat::WinNumberFormat bracketed = us;
  // Order 0 writes a negative number in brackets, where the order 1 used above puts a minus in
  // front.
  bracketed.negativeOrder = 0;
  EXPECT_EQ(FormatLocaleNumber(-12, 0, false, bracketed), "(12)");
  // Values that are not finite have no number text, so the result is empty.
  EXPECT_EQ(FormatLocaleNumber(std::nan(""), 2, false, us), "");
  EXPECT_EQ(FormatLocaleNumber(HUGE_VAL, 2, false, us), "");
}

TEST(LocaleFormats, ParseNumberTypedInTheUsersFormat) {
  struct Case {
    const char* text;
    const char* decimal;
    const char* thousands;
    bool ok;
    double value;
  };
  // One sign is allowed, as a leading plus or minus, a trailing minus or a pair of brackets; two
  // of them together, as in "-(12)" or "+12-", are refused. Spaces are skipped even between
  // digits. A second decimal separator, a letter, an exponent or a text without digits fails.
  const Case cases[] = {
      {"5,678.5", ".", ",", true, 5678.5},
      {"(12)", ".", ",", true, -12},
      {"12-", ".", ",", true, -12},
      {"-12", ".", ",", true, -12},
      {"+12", ".", ",", true, 12},
      {" 1 234 ", ".", ",", true, 1234},
      {"5.678,5", ",", ".", true, 5678.5},
      {"1\xC2\xA0" "234,5", ",", "\xC2\xA0", true, 1234.5},  // two-byte separator
      {"1'234.5", ".", "'", true, 1234.5},
      {"--12", ".", ",", false, 0},
      {"-(12)", ".", ",", false, 0},
      {"+12-", ".", ",", false, 0},
      {"1.2.3", ".", ",", false, 0},
      {"5,6,7.8.9", ".", ",", false, 0},
      {"12a", ".", ",", false, 0},
      {"1e5", ".", ",", false, 0},
      {"", ".", ",", false, 0},
      {"-", ".", ",", false, 0},
      {"()", ".", ",", false, 0},
  };
  for (const Case& c : cases) {
    // Starts at 99 so that the failing rows, which expect 0, prove that a failed parse still
    // writes the result.
    double result = 99;
    EXPECT_EQ(ParseLocaleNumber(c.text, c.decimal, c.thousands, result), c.ok) << c.text;
    // The exact comparison works because the expected values are whole numbers or end in .5, which
    // a double holds exactly.
    EXPECT_EQ(result, c.value) << c.text;
  }
}

TEST(LocaleFormats, UtcBiasInWholeMinutesTowardZero) {
  struct Case {
    CSysTime utc;
    CSysTime local;
    int expected;
  };
  // The bias is UTC minus local time: 12:00 less 14:00 gives -120, and midnight less 19:00 of the
  // day before gives 300. In the third row the difference is -59 seconds, which becomes 0 where
  // rounding down would give -1; 90 seconds become 1.
  const Case cases[] = {
      {CSysTime(2024, 7, 1, 12, 0), CSysTime(2024, 7, 1, 14, 0), -120},
      {CSysTime(2024, 1, 1, 0, 0), CSysTime(2023, 12, 31, 19, 0), 300},
      {CSysTime(2024, 1, 1, 12, 0, 0), CSysTime(2024, 1, 1, 12, 0, 59), 0},
      {CSysTime(2024, 1, 1, 12, 1, 30), CSysTime(2024, 1, 1, 12, 0, 0), 1},
      {CSysTime(2024, 1, 1, 12, 0, 0), CSysTime(2024, 1, 1, 17, 45, 0), -345},
  };
  for (const Case& c : cases) EXPECT_EQ(GetUtcBiasMinutes(c.utc, c.local), c.expected);
}

// The samples keep the shape of the pattern but not the values of the given time. A single d, M or
// h still becomes two eights, because such a field can need two digits, and 9:30 in the morning
// shows PM.
TEST(LocaleFormats, WidestDateAndTimeSamples) {
  const CSysTime now(2024, 6, 15, 9, 30, 0);
  EXPECT_EQ(BuildDateSample(now, kDateChoiceLong, "", EnglishUs()),
            "Wednesday, February 88, 888888");
  EXPECT_EQ(BuildDateSample(now, kDateChoiceLong, "", German()), "Donnerstag, 88. November 888888");
  EXPECT_EQ(BuildDateSample(now, kDateChoiceShort, "", EnglishUs()), "88/88/8888");
  EXPECT_EQ(BuildDateSample(now, kDateChoiceCustom, "yyyy-MM-dd", EnglishUs()), "8888-88-88");
  EXPECT_EQ(BuildTimeSample(now, 0, "", EnglishUs()), "88:88:88 PM");
  EXPECT_EQ(BuildTimeSample(now, kTimeChoiceCustom, "HH.mm.ss", EnglishUs()), "88.88.88");
  // An empty custom text falls back to the locale's own format, here "HH:mm:ss".
  EXPECT_EQ(BuildTimeSample(now, kTimeChoiceCustom, "", German()), "88:88:88");
}

TEST(LocaleFormats, DateAndTimeTextFitsTheBuffer) {
  const plat::WinLocaleData us = plat::EnglishUsLocaleData();
  // The full text is 8 characters of date, 2 spaces and 7 of time, so it needs 18 bytes with the
  // terminator. Each part is added whole or not at all: 17 bytes lose the time, 11 still hold the
  // date and the spaces, 10 only the date, and 8 cannot hold the date with its terminator.
  const CSysTime t(2024, 3, 5, 13, 7, 9);
  EXPECT_EQ(FormatDateTime(t, "M/d/yyyy", "h:mm tt", us), "3/5/2024  1:07 PM");
  EXPECT_EQ(FormatDateTime(t, "M/d/yyyy", "h:mm tt", us, 18), "3/5/2024  1:07 PM");
  EXPECT_EQ(FormatDateTime(t, "M/d/yyyy", "h:mm tt", us, 17), "3/5/2024  ");
  EXPECT_EQ(FormatDateTime(t, "M/d/yyyy", "h:mm tt", us, 11), "3/5/2024  ");
  EXPECT_EQ(FormatDateTime(t, "M/d/yyyy", "h:mm tt", us, 10), "3/5/2024");
  EXPECT_EQ(FormatDateTime(t, "M/d/yyyy", "h:mm tt", us, 8), "");
  // Without a date text the two spaces are left out as well.
  EXPECT_EQ(FormatDateTime(t, "", "HH:mm", us), "13:07");
}

// The dark textures are single numbers and not a range: the neighbours 900, 903, 914 and 916 get
// black text like any other.
TEST(LocaleFormats, TextureTextColour) {
  for (std::uint32_t texture : {901u, 902u, 915u}) EXPECT_EQ(GetTextureTextColour(texture), 0xFFFFFFu);
  for (std::uint32_t texture : {0u, 900u, 903u, 914u, 916u}) EXPECT_EQ(GetTextureTextColour(texture), 0u);
}

// The reader of Qt's locale data, then the whole road from a Qt locale to a number.
TEST(LocaleFormats, QtLocaleAnswers) {
  struct Case {
    const char* name;
    const char* grouping;
    const char* decimal;
    const char* thousands;
    const char* timeFormat;
    const char* dateOrder;
    const char* dateSeparator;
    const char* timeSeparator;
    const char* sunday;
    const char* number;  // 123456789.5 with one decimal
  };
  // The Japanese time format has a character after each field instead of a colon, and the one
  // after the hour is what the reader reports as time separator. Its digits are still grouped and
  // separated as in English.
  const Case cases[] = {
      {"en_US", "3;0", ".", ",", "h:mm:ss tt", "0", "/", ":", "Sunday", "123,456,789.5"},
      {"de_DE", "3;0", ",", ".", "HH:mm:ss", "1", ".", ":", "Sonntag", "123.456.789,5"},
      {"en_IN", "3;2;0", ".", ",", "h:mm:ss tt", "1", "/", ":", "Sunday", "12,34,56,789.5"},
      {"ja_JP", "3;0", ".", ",", "H\xE6\x99\x82mm\xE5\x88\x86ss\xE7\xA7\x92", "2", "/",
       "\xE6\x99\x82", "\xE6\x97\xA5\xE6\x9B\x9C\xE6\x97\xA5", "123,456,789.5"},
  };
  for (const Case& c : cases) {
    const LocaleInfo info = LocaleInfoFromQLocale(QLocale(QString::fromLatin1(c.name)));
    EXPECT_EQ(info.grouping, c.grouping) << c.name;
    EXPECT_EQ(info.decimalSeparator, c.decimal) << c.name;
    EXPECT_EQ(info.thousandSeparator, c.thousands) << c.name;
    EXPECT_EQ(info.negativeNumberOrder, "1") << c.name;
    EXPECT_EQ(info.timeFormat, c.timeFormat) << c.name;
    EXPECT_EQ(info.dateOrder, c.dateOrder) << c.name;
    EXPECT_EQ(info.dateSeparator, c.dateSeparator) << c.name;
    EXPECT_EQ(info.timeSeparator, c.timeSeparator) << c.name;
    EXPECT_EQ(info.names.dayNames[0], c.sunday) << c.name;
    const LocaleFormats formats = ReadLocaleFormats(info);
    EXPECT_EQ(FormatLocaleNumber(123456789.5, 1, false, formats.numberFormat), c.number) << c.name;
    double back = 0;
    // Parses the expected text back with the separators just read, so formatting and parsing must
    // agree for each locale. The value ends in .5 and survives the trip exactly.
    EXPECT_TRUE(ParseLocaleNumber(c.number, formats.decimalSeparator, formats.thousandSeparator, back))
        << c.name;
    EXPECT_EQ(back, 123456789.5) << c.name;
  }
  // Stand-alone and genitive month names where the language has both.
  const LocaleInfo pl = LocaleInfoFromQLocale(QLocale(QStringLiteral("pl_PL")));
  const CSysTime march(2024, 3, 5);
  // The pattern decides the form: a day beside the month name calls for the genitive, a month
  // without a day for the stand-alone name.
  EXPECT_EQ(plat::FormatDate(march, "d MMMM", pl.names), "5 marca");
  EXPECT_EQ(plat::FormatDate(march, "MMMM yyyy", pl.names), "marzec 2024");
}

}  // namespace

// Scale 2 is Fahrenheit and 1 is Celsius. The United Kingdom is the case to watch: Qt gives it an
// imperial system of its own, separate from the American one, and it must still yield 1.
TEST(LocaleFormats, TemperatureScaleOfTheMeasurementSystem) {
  EXPECT_EQ(TemperatureScaleOfLocale(QLocale(QLocale::English, QLocale::UnitedStates)), 2);
  EXPECT_EQ(TemperatureScaleOfLocale(QLocale(QLocale::English, QLocale::Australia)), 1);
  EXPECT_EQ(TemperatureScaleOfLocale(QLocale(QLocale::German, QLocale::Germany)), 1);
  EXPECT_EQ(TemperatureScaleOfLocale(QLocale(QLocale::English, QLocale::UnitedKingdom)), 1);
}

