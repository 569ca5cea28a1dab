/*
 * Locale settings are gathered from Qt into Windows-style text fields, turned into number, date
 * and time patterns, and used to format and parse values. LocaleInfoFromQLocale fills a
 * LocaleInfo; ReadLocaleFormats and the two pattern functions read it and put defaults in place of
 * absent settings. The sample builders and FormatDateTime then pass patterns to the plat
 * formatting functions. Text is UTF-8 throughout, so limits are in bytes but cuts fall between
 * characters. The functions keep no shared state.
 */
#include "program/binding/locale_formats.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "program/binding/sys_time.h"

namespace {

// UTF-8 bytes after the first of a character have the form 10xxxxxx, so masking the top two bits
// finds them.
bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// At most `maxBytes` of `text`, never ending inside a UTF-8 sequence.
std::string Utf8Prefix(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return std::string(text);
  // The cut moves back until it stands on the start of a character. "a€" is 4 bytes; with a limit
  // of 3 it backs up from 3 to 1 and gives "a". Reading text[n] is in range because the text is
  // longer than maxBytes here.
  std::size_t n = maxBytes;
  while (n > 0 && IsContinuationByte(text[n])) --n;
  return std::string(text.substr(0, n));
}

std::string FirstCharacter(std::string_view text) {
  if (text.empty()) return {};
  std::size_t n = 1;
  while (n < text.size() && IsContinuationByte(text[n])) ++n;
  return std::string(text.substr(0, n));
}

std::size_t CharacterCount(std::string_view text) {
  std::size_t n = 0;
  // Only the first byte of each character counts, so "é" is one although it takes two bytes.
  for (char c : text) n += IsContinuationByte(c) ? 0 : 1;
  return n;
}

// The fallback is for an absent setting only. Text that is present but does not start with a
// number, or overflows, gives 0, while "3;0" gives 3 because reading stops at the semicolon.
int NumberOf(const std::optional<std::string>& text, int fallback) {
  if (!text) return fallback;
  int value = 0;
  const char* begin = text->data();
  const auto [end, error] = std::from_chars(begin, begin + text->size(), value);
  return error == std::errc() && end != begin ? value : 0;
}

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Half away from zero; no decimals below 1.
double RoundToDecimals(double value, int decimals) {
  if (decimals < 1) return std::round(value);
  const double scale = std::pow(10.0, decimals);
  const double scaled = value * scale;
  // A huge value can overflow when scaled; it is returned unrounded so that it does not become
  // infinite.
  if (!std::isfinite(scaled)) return value;
  // Rounding here settles ties before printing: 0.125 at 2 decimals becomes 0.13, where a printf
  // that rounds ties to even would give 0.12.
  return std::round(scaled) / scale;
}

std::string PrintFixed(double value, int decimals) {
  // The first call only measures. The length leaves out the terminating zero, hence the extra byte
  // in the buffer.
  const int n = std::snprintf(nullptr, 0, "%.*f", decimals, value);
  if (n <= 0) return {};
  std::vector<char> buffer(static_cast<std::size_t>(n) + 1);
  std::snprintf(buffer.data(), buffer.size(), "%.*f", decimals, value);
  return std::string(buffer.data(), static_cast<std::size_t>(n));
}

// A Qt time format as a Windows time picture: AP/ap/A/a become tt, a 12-hour clock is
// kept only where an AM/PM marker is shown (Qt's h is a 24-hour hour otherwise), and the
// time-zone and millisecond fields, which a Windows picture does not have, go with the
// blank or point before them.
std::string QtTimeToPicture(const std::string& qt) {
  // The marker usually comes after the hour, so the whole format is scanned before the first h is
  // translated. "h:mm:ss AP t" becomes "h:mm:ss tt", while "h:mm" without a marker becomes "H:mm".
  bool twelveHour = false;
  bool quoted = false;
  for (char c : qt) {
    if (c == '\'') quoted = !quoted;
    if (!quoted && (c == 'a' || c == 'A')) twelveHour = true;
  }
  std::string out;
  for (std::size_t i = 0; i < qt.size();) {
    const char c = qt[i];
    if (c == '\'') {
      // Quoted text is copied with its quotes so that its letters are not taken for fields. A
      // quote that is never closed runs to the end.
      const std::size_t close = qt.find('\'', i + 1);
      const std::size_t end = close == std::string::npos ? qt.size() : close + 1;
      out += qt.substr(i, end - i);
      i = end;
      continue;
    }
    std::size_t run = 1;
    while (i + run < qt.size() && qt[i + run] == c) ++run;
    switch (c) {
      case 'h':
        out.append(std::min<std::size_t>(run, 2), twelveHour ? 'h' : 'H');
        break;
      case 'H':
      case 'm':
      case 's':
        out.append(std::min<std::size_t>(run, 2), c);
        break;
      case 'a':
      case 'A':
        out += "tt";
        // AP is one marker of two letters; skipping only the A would leave a stray P in the
        // picture.
        if (i + 1 < qt.size() && (qt[i + 1] == 'p' || qt[i + 1] == 'P')) run = 2;
        else run = 1;
        break;
      case 't':
        // The zone letter must not be copied, because t means an AM/PM marker in a Windows
        // picture.
        if (!out.empty() && out.back() == ' ') out.pop_back();
        break;
      case 'z':
        if (!out.empty() && (out.back() == '.' || out.back() == ',')) out.pop_back();
        break;
      default:
        out.append(qt, i, run);
        break;
    }
    i += run;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The text between the first field of a picture and the next letter or quote: the
// separator the picture uses (its first character).
std::string SeparatorAfterFirstField(std::string_view picture, std::string_view fieldLetters) {
  // "dd.MM.yy" gives "." and "d. M. yyyy" also gives just ".", without the blank. A picture with
  // no such field, or with a letter or quote right after it, gives an empty string.
  std::size_t i = picture.find_first_of(fieldLetters);
  if (i == std::string_view::npos) return {};
  const char field = picture[i];
  while (i < picture.size() && picture[i] == field) ++i;
  if (i >= picture.size() || IsAsciiLetter(picture[i]) || picture[i] == '\'') return {};
  return FirstCharacter(picture.substr(i));
}

std::string DateOrderOf(std::string_view picture) {
  const std::size_t d = picture.find('d');
  const std::size_t m = picture.find('M');
  const std::size_t y = picture.find('y');
  // The codes are "0" for month first, "1" for day first and "2" for year, month, day.
  // "dd.MM.yyyy" gives "1" and "yyyy-MM-dd" gives "2"; a picture lacking one of the fields counts
  // as "0".
  if (d == std::string_view::npos || m == std::string_view::npos || y == std::string_view::npos)
    return "0";
  if (y < m && m < d) return "2";
  if (d < m) return "1";
  return "0";
}

}  // namespace

LocaleInfo LocaleInfoFromQLocale(const QLocale& locale) {
  LocaleInfo info;
  plat::WinLocaleData& names = info.names;
  for (int day = 0; day < 7; ++day) {
    const int qtDay = day == 0 ? 7 : day;  // Qt counts from Monday = 1
    names.dayNames[day] = locale.dayName(qtDay, QLocale::LongFormat).toStdString();
    names.abbreviatedDayNames[day] = locale.dayName(qtDay, QLocale::ShortFormat).toStdString();
  }
  for (int month = 0; month < 12; ++month) {
    // Languages such as Polish use a different form of the month name inside a date than on its
    // own, so the standalone and the in-date names are kept apart.
    names.monthNames[month] = locale.standaloneMonthName(month + 1, QLocale::LongFormat).toStdString();
    names.abbreviatedMonthNames[month] =
        locale.standaloneMonthName(month + 1, QLocale::ShortFormat).toStdString();
    names.genitiveMonthNames[month] = locale.monthName(month + 1, QLocale::LongFormat).toStdString();
  }
  names.am = locale.amText().toStdString();
  names.pm = locale.pmText().toStdString();

  info.leadingZero = "1";
  info.decimalSeparator = locale.decimalPoint().toStdString();
  info.thousandSeparator = locale.groupSeparator().toStdString();
  info.negativeSign = locale.negativeSign().toStdString();

  // Group sizes as a long number shows them, nearest the decimal point first.
  const QString separator = locale.groupSeparator();
  // Twelve digits are enough to show a second group size. "123,456,789,012" gives "3;0", and the
  // Indian "1,23,45,67,89,012" gives "3;2;0".
  const QString grouped = locale.toString(qlonglong(123456789012));
  if (separator.isEmpty() || !grouped.contains(separator)) {
    info.grouping = "0";
  } else {
    const QStringList parts = grouped.split(separator);
    const qsizetype first = parts.last().size();
    // The leading part may be shorter than a full group, so the second size is read only when at
    // least three parts exist.
    const qsizetype second = parts.size() >= 3 ? parts[parts.size() - 2].size() : first;
    info.grouping = first == second ? std::to_string(first) + ";0"
                                    : std::to_string(first) + ";" + std::to_string(second) + ";0";
  }

  const QString negative = locale.toString(-12.5, 'f', 1);
  const QString sign = locale.negativeSign();
  // The order code comes from how Qt writes -12.5: "(12.5)" is 0, "-12.5" is 1, "- 12.5" is 2,
  // "12.5-" is 3 and "12.5 -" is 4.
  if (negative.startsWith('(')) {
    info.negativeNumberOrder = "0";
  } else if (negative.startsWith(sign)) {
    info.negativeNumberOrder = negative.mid(sign.size()).startsWith(' ') ? "2" : "1";
  } else if (negative.endsWith(sign)) {
    info.negativeNumberOrder = negative.chopped(sign.size()).endsWith(' ') ? "4" : "3";
  } else {
    info.negativeNumberOrder = "1";
  }

  // The time format has to be translated first, since the separator on the next line is read from
  // the result.
  info.timeFormat = QtTimeToPicture(locale.timeFormat(QLocale::LongFormat).toStdString());
  info.timeSeparator = SeparatorAfterFirstField(*info.timeFormat, "hH");
  info.shortDateFormat = locale.dateFormat(QLocale::ShortFormat).toStdString();
  info.longDateFormat = locale.dateFormat(QLocale::LongFormat).toStdString();
  info.dateOrder = DateOrderOf(*info.shortDateFormat);
  info.dateSeparator = SeparatorAfterFirstField(*info.shortDateFormat, "dMy");
  return info;
}

unsigned GroupingFromLocaleText(const std::optional<std::string>& text) {
  auto digit = [](char c) { return c >= '0' && c <= '9' ? static_cast<unsigned>(c - '0') : 0u; };
  if (!text || text->empty()) return 3;
  if (text->size() == 1) return digit((*text)[0]);
  // Two group sizes are packed into one number: "3;2;0" has its digits at positions 0 and 2 and
  // gives 32. "3;0" is shorter and gives 3, "0" turns grouping off, and absent or empty text gives
  // 3.
  if (text->size() >= 4) return digit((*text)[0]) * 10 + digit((*text)[2]);
  return digit((*text)[0]);
}

LocaleFormats ReadLocaleFormats(const LocaleInfo& locale) {
  LocaleFormats f;
  plat::WinNumberFormat& n = f.numberFormat;
  // This is a placeholder; FormatLocaleNumber sets the digit count for each value in its own copy.
  n.numDigits = 0;
  n.leadingZero = static_cast<unsigned>(std::max(0, NumberOf(locale.leadingZero, 0)));
  n.grouping = GroupingFromLocaleText(locale.grouping);
  // An absent separator gets the default, but one that is present and empty stays empty. The
  // negative sign below differs: an empty one also becomes "-".
  f.decimalSeparator = locale.decimalSeparator ? Utf8Prefix(*locale.decimalSeparator, 4) : ".";
  f.thousandSeparator = locale.thousandSeparator ? Utf8Prefix(*locale.thousandSeparator, 4) : ",";
  n.decimalSeparator = f.decimalSeparator;
  n.thousandSeparator = f.thousandSeparator;
  // Negative numbers are raised to 0 before the cast, which would otherwise turn -1 into a huge
  // unsigned value.
  n.negativeOrder = static_cast<unsigned>(std::max(0, NumberOf(locale.negativeNumberOrder, 1)));
  n.negativeSign = locale.negativeSign && !locale.negativeSign->empty() ? *locale.negativeSign : "-";
  const std::string separator = locale.timeSeparator ? Utf8Prefix(*locale.timeSeparator, 7) : ":";
  f.longTimePattern = "HH" + separator + "mm" + separator + "ss";
  f.shortTimePattern = "HH" + separator + "mm";
  return f;
}

std::string GetDateFormatPattern(std::uint32_t dateChoice, std::string_view customPattern,
                                 const LocaleInfo& locale) {
  // The custom choice must match exactly, while the long one is tested as a bit. A custom choice
  // with an empty pattern falls through to the locale's formats.
  if (dateChoice == kDateChoiceCustom && !customPattern.empty()) return std::string(customPattern);
  if ((dateChoice & kDateChoiceLong) != 0 && locale.longDateFormat && !locale.longDateFormat->empty())
    return *locale.longDateFormat;
  if (locale.shortDateFormat && !locale.shortDateFormat->empty()) return *locale.shortDateFormat;
  const char order = locale.dateOrder && !locale.dateOrder->empty() ? (*locale.dateOrder)[0] : '0';
  const std::string separator = locale.dateSeparator && !locale.dateSeparator->empty()
                                    ? FirstCharacter(*locale.dateSeparator)
                                    : "/";
  // This is reached only when the locale has no short date format. Each slash in the shape is
  // replaced by the separator, so order "2" with "-" gives "yy-MM-dd".
  const char* shape = order == '1' ? "dd/MM/yy" : order == '2' ? "yy/MM/dd" : "MM/dd/yy";
  std::string pattern;
  for (const char* p = shape; *p != '\0'; ++p) {
    if (*p == '/') {
      pattern += separator;
    } else {
      pattern += *p;
    }
  }
  return pattern;
}

std::string GetTimeFormatPattern(std::uint32_t timeChoice, std::string_view customPattern,
                                 bool withSeconds, const LocaleInfo& locale) {
  std::string pattern;
  if ((timeChoice & kTimeChoiceCustom) != 0 && !customPattern.empty()) {
    pattern = customPattern;
  } else if (!locale.timeFormat) {
    return withSeconds ? "HH:mm:ss" : "HH:mm";
  } else if (locale.timeFormat->empty()) {
    return {};
  } else {
    pattern = *locale.timeFormat;
  }
  if (withSeconds) return pattern;
  const std::size_t s = pattern.find('s');
  if (s == std::string::npos) return pattern;
  std::size_t end = s;
  while (end < pattern.size() && pattern[end] == 's') ++end;
  // The run of s goes together with the separator before it: "h:mm:ss tt" first becomes "h:mm: tt"
  // and then "h:mm tt".
  pattern.erase(s, end - s);
  const std::string separator = locale.timeSeparator ? *locale.timeSeparator : ":";
  // The size check comes first because s is unsigned, and the subtraction would wrap if the
  // pattern began with its seconds.
  if (!separator.empty() && s >= separator.size() &&
      pattern.compare(s - separator.size(), separator.size(), separator) == 0) {
    pattern.erase(s - separator.size(), separator.size());
  }
  return pattern;
}

std::string FormatLocaleNumber(double value, int decimals, bool trim,
                               const plat::WinNumberFormat& format) {
  if (!std::isfinite(value)) return {};
  const int places = std::max(decimals, 0);
  std::string text = PrintFixed(RoundToDecimals(value, decimals), places);
  int digits = places;
  if (decimals > 0 && trim) {
    // The digit counter keeps the trimming within the decimals: 100.00 loses two zeros and the
    // zeros of 100 stay. For 1234.50 one digit is left, and that count goes to the formatter so it
    // does not pad the zero back.
    while (digits > 0 && !text.empty() && text.back() == '0') {
      text.pop_back();
      --digits;
    }
  }
  plat::WinNumberFormat f = format;
  f.numDigits = static_cast<unsigned>(digits);
  // If the formatter fails, the caller gets an empty string, as for a value that is not finite.
  return plat::FormatNumber(text, f).value_or(std::string());
}

bool ParseLocaleNumber(std::string_view text, std::string_view decimalSeparator,
                       std::string_view thousandSeparator, double& result) {
  result = 0;
  if (text.empty()) return false;
  // Separators are recognised whole, from the front; the signs are then read from the
  // last character to the first, which decides what counts as a second sign.
  enum Kind : char { kThousands = 1, kDecimal = 2 };
  std::vector<char> tokens;
  for (std::size_t i = 0; i < text.size();) {
    const std::string_view rest = text.substr(i);
    // The thousands separator is tried first, so it wins if both separators are the same text.
    if (!thousandSeparator.empty() && rest.starts_with(thousandSeparator)) {
      tokens.push_back(kThousands);
      i += thousandSeparator.size();
    } else if (!decimalSeparator.empty() && rest.starts_with(decimalSeparator)) {
      tokens.push_back(kDecimal);
      i += decimalSeparator.size();
    } else {
      tokens.push_back(text[i]);
      ++i;
    }
  }
  std::string cleaned;
  bool negative = false;
  bool point = false;
  // With "," as the decimal and "." as the thousands separator, "1.234,56" is collected backwards
  // as "65.4321" and turned round below to "1234.56".
  for (auto it = tokens.rbegin(); it != tokens.rend(); ++it) {
    const char c = *it;
    switch (c) {
      case kThousands:
      case ' ':
        continue;
      case kDecimal:
        if (point) return false;
        point = true;
        cleaned += '.';
        continue;
      // Brackets mean a negative number, so "(5)" gives -5. A minus read after a bracket is
      // refused, as in "(-5)".
      case '(':
      case ')':
        negative = true;
        continue;
      case '-':
        if (negative) return false;
        negative = true;
        continue;
      case '+':
        // The reading direction matters: "-+5" meets the plus first and gives -5, while "+-5"
        // meets the minus first and fails.
        if (negative) return false;
        continue;
      default:
        break;
    }
    if (!(c >= '0' && c <= '9') && c != '.') return false;
    cleaned += c;
  }
  const std::string forward(cleaned.rbegin(), cleaned.rend());
  // Input without digits, such as "-" or ".", is refused here.
  if (forward.find_first_of("0123456789") == std::string::npos) return false;
  double value = 0;
  const char* begin = forward.data();
  const auto [stop, error] = std::from_chars(begin, begin + forward.size(), value);
  // A number too large for a double fails too, and result keeps the 0 set at the start.
  if (error != std::errc() || stop == begin) return false;
  result = negative ? -value : value;
  return true;
}

int GetUtcBiasMinutes(const CSysTime& utcNow, const CSysTime& localNow) {
  // The division drops the remainder, so both times must be of the same instant: a difference of
  // 3599 seconds would give 59 minutes, not 60.
  return static_cast<int>(utcNow.DiffSeconds64(localNow) / 60);
}

namespace {

std::string SampleFromText(std::string text, bool appendForLetters) {
  bool letter = false;
  for (char& c : text) {
    // Digits become 8 and other characters stay. With appendForLetters, "28 September 2024"
    // becomes "88 September 888888"; a purely numeric date gets nothing added.
    if (c >= '0' && c <= '9') {
      c = '8';
    } else if (IsAsciiLetter(c) || (static_cast<unsigned char>(c) & 0x80) != 0) {
      letter = true;
    }
  }
  if (appendForLetters && letter) text += "88";
  return Utf8Prefix(text, 127);
}

}  // namespace

std::string BuildDateSample(const CSysTime& localNow, std::uint32_t dateChoice,
                            std::string_view customDatePattern, const LocaleInfo& locale) {
  const std::string pattern = GetDateFormatPattern(dateChoice, customDatePattern, locale);
  std::string widest;
  std::size_t widestLength = 0;
  for (int month = 1; month <= 12; ++month) {
    plat::SYSTEMTIME t = localNow;
    t.wMonth = static_cast<plat::WORD>(month);
    // Day 28 exists in each month and has two digits, so changing the month never makes an invalid
    // date.
    t.wDay = 28;
    const std::optional<std::string> text = plat::FormatDate(t, pattern, locale.names);
    if (!text) continue;
    const std::string cut = Utf8Prefix(*text, 255);
    // Lengths are compared in characters, so accented month names gain nothing from their extra
    // bytes. On a tie the earlier month stays, and a month that fails to format is skipped.
    if (CharacterCount(cut) > widestLength) {
      widestLength = CharacterCount(cut);
      widest = cut;
    }
  }
  return SampleFromText(widest, true);
}

std::string BuildTimeSample(const CSysTime& localNow, std::uint32_t timeChoice,
                            std::string_view customTimePattern, const LocaleInfo& locale) {
  plat::SYSTEMTIME t = localNow;
  // This time has two-digit fields on either clock, since 23 is shown as 11 with a PM marker. With
  // "HH:mm:ss" the sample is "88:88:88".
  t.wHour = 23;
  t.wMinute = 58;
  t.wSecond = 58;
  t.wMilliseconds = 8;
  std::string pattern;
  if ((timeChoice & kTimeChoiceCustom) != 0 && !customTimePattern.empty()) {
    pattern = customTimePattern;
  } else {
    pattern = locale.timeFormat.value_or("HH:mm:ss");
  }
  return SampleFromText(plat::FormatTime(t, pattern, locale.names).value_or(std::string()), false);
}

std::string FormatDateTime(const plat::SYSTEMTIME& time, std::string_view datePattern,
                           std::string_view timePattern, const plat::WinLocaleData& names,
                           std::size_t capacity) {
  if (capacity == 0) return {};
  std::string text = plat::FormatDate(time, datePattern, names).value_or(std::string());
  // Capacity is in bytes and includes a terminating zero. An 8-byte date and a 5-byte time need
  // 16: with 15 the date and two blanks remain, with 10 the date alone, and with 8 nothing.
  if (text.size() + 1 > capacity) return {};
  if (text.size() + 2 + 1 > capacity) return text;
  if (!text.empty()) text += "  ";
  const std::string clock = plat::FormatTime(time, timePattern, names).value_or(std::string());
  if (text.size() + clock.size() + 1 <= capacity) text += clock;
  return text;
}

std::uint32_t GetTextureTextColour(std::uint32_t texture) {
  // The three listed textures get white text, the others black.
  return texture == 901 || texture == 902 || texture == 915 ? 0xFFFFFFu : 0u;
}

std::uint16_t TemperatureScaleOfLocale(const QLocale& locale) {
  // Qt counts the United Kingdom's system apart from the metric one, but its temperatures
  // are in Celsius: only the US system measures in Fahrenheit.
  return locale.measurementSystem() == QLocale::ImperialUSSystem ? 2 : 1;
}

// The system locale is asked on each call and nothing is cached; 2 stands for Fahrenheit and 1 for
// Celsius.
std::uint16_t GetLocaleTemperatureScale() { return TemperatureScaleOfLocale(QLocale::system()); }
