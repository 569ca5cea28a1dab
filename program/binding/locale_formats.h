// The user locale's number, date and time conventions as the settings keep them, and
// the operations that turn numbers and dates into text and back. The settings object
// holds the results (separators, time patterns, number format, widest samples); these
// functions compute them from what the locale answers, so that they can be driven by
// fixed locale data as well as by the running system's locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "platform/systemtime.h"
#include "platform/win_format.h"

class QLocale;
class CSysTime;

// What the user's locale answers to the settings' queries, each as the text the locale
// gives; nullopt where it gives none.
struct LocaleInfo {
  plat::WinLocaleData names;  // day and month names, AM/PM; `names.number` is not used
  std::optional<std::string> leadingZero;          // "1" or "0"
  std::optional<std::string> grouping;             // "3;0", "3;2;0", "0"
  std::optional<std::string> decimalSeparator;
  std::optional<std::string> thousandSeparator;
  std::optional<std::string> negativeNumberOrder;  // "0" to "4"
  std::optional<std::string> negativeSign;
  std::optional<std::string> timeSeparator;
  std::optional<std::string> timeFormat;       // Windows picture, with seconds
  std::optional<std::string> shortDateFormat;  // Windows picture
  std::optional<std::string> longDateFormat;   // Windows picture
  std::optional<std::string> dateOrder;        // "0" month-day-year, "1" day-month-year, "2" year-month-day
  std::optional<std::string> dateSeparator;
};

// The answers of a Qt locale (Qt's day and month names; its patterns rewritten as
// Windows pictures; the grouping and the negative-number order read off a formatted
// number).
LocaleInfo LocaleInfoFromQLocale(const QLocale& locale);

// The members the settings fill from the locale.
struct LocaleFormats {
  std::string decimalSeparator;   // at most 4 bytes; "." when the locale gives none
  std::string thousandSeparator;  // at most 4 bytes; "," when the locale gives none
  std::string longTimePattern;    // "HH", time separator, "mm", time separator, "ss"
  std::string shortTimePattern;   // "HH", time separator, "mm"
  // Digits 0 (each formatting call sets its own), the separators above, the locale's
  // leading zero, grouping, negative order and sign.
  plat::WinNumberFormat numberFormat;
};

LocaleFormats ReadLocaleFormats(const LocaleInfo& locale);

// The grouping number of a locale grouping text: 3 without a text; a one-character
// text gives its digit; four or more characters ("3;2;0") give the first two sizes as
// one number (32); otherwise ("3;0") the first digit.
unsigned GroupingFromLocaleText(const std::optional<std::string>& text);

// Date choice: 0 the custom pattern, bit 0 the short and bit 1 the long date.
inline constexpr std::uint32_t kDateChoiceCustom = 0;
inline constexpr std::uint32_t kDateChoiceShort = 1;
inline constexpr std::uint32_t kDateChoiceLong = 2;
// Time choice: 0 the locale's time format, bit 31 the custom pattern.
inline constexpr std::uint32_t kTimeChoiceCustom = 0x80000000u;

// The date picture to use: the custom pattern for choice 0, the locale's long date for
// bit 1, else its short date, else one built from its date order and separator.
std::string GetDateFormatPattern(std::uint32_t dateChoice, std::string_view customPattern,
                                 const LocaleInfo& locale);

// The time picture to use; without seconds the seconds field and the time separator
// before it are taken out ("h:mm:ss tt" -> "h:mm tt").
std::string GetTimeFormatPattern(std::uint32_t timeChoice, std::string_view customPattern,
                                 bool withSeconds, const LocaleInfo& locale);

// `value` rounded half away from zero to `decimals` (none below 1) and written in the
// number format; with `trim`, zeros at the end of the decimals are left out. Empty when
// the value cannot be written (not finite).
std::string FormatLocaleNumber(double value, int decimals, bool trim,
                               const plat::WinNumberFormat& format);

// Reads a number typed in the user's format: thousands separators and blanks are
// dropped, the decimal separator may appear once, and '-' (before or after), '+' and
// parentheses give the sign. False, with `result` 0, for anything else or a text
// without digits.
bool ParseLocaleNumber(std::string_view text, std::string_view decimalSeparator,
                       std::string_view thousandSeparator, double& result);

// UTC minus local time in whole minutes, truncated toward zero (the Windows bias sign:
// UTC = local + bias).
int GetUtcBiasMinutes(const CSysTime& utcNow, const CSysTime& localNow);

// The widest date of the current year as the date choice writes it (day 28 of each
// month, the longest kept), every digit replaced by '8' and "88" added when it holds a
// letter; at most 127 bytes.
std::string BuildDateSample(const CSysTime& localNow, std::uint32_t dateChoice,
                            std::string_view customDatePattern, const LocaleInfo& locale);

// Today at 23:58:58.008 as the time choice writes it, every digit replaced by '8'; at
// most 127 bytes.
std::string BuildTimeSample(const CSysTime& localNow, std::uint32_t timeChoice,
                            std::string_view customTimePattern, const LocaleInfo& locale);

// The date, two blanks and the time of `time`. `capacity` is the size of the caller's
// buffer with its terminating NUL: when the date and the two blanks would not fit the
// date stands alone, and a time that would not fit is left out.
std::string FormatDateTime(const plat::SYSTEMTIME& time, std::string_view datePattern,
                           std::string_view timePattern, const plat::WinLocaleData& names,
                           std::size_t capacity = std::numeric_limits<std::size_t>::max());

// White (0xFFFFFF) for the dark dialog textures 901, 902 and 915, black (0) for others.
std::uint32_t GetTextureTextColour(std::uint32_t texture);

// The temperature scale of the user's measurement system: 2 (Fahrenheit) for the US
// system, 1 (Celsius) for the metric one and the United Kingdom's.
std::uint16_t GetLocaleTemperatureScale();
std::uint16_t TemperatureScaleOfLocale(const QLocale& locale);
