/*
 * Builds the locale data for export dates and times: month and day names, the AM and PM texts, the
 * short-date order and the separators. LoadExportLocale turns a Windows locale id into a name,
 * LoadExportLocaleByName has it canonicalized, and FromIcu reads the ICU data for it. Each result
 * starts as US English and is then overwritten piece by piece, so a locale that cannot be resolved
 * still gives a usable one. Texts taken from ICU are converted to the caller's code page.
 */
#include "devicelib/files/export_locale.h"

#include <unicode/datefmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/uloc.h>

#include <cstring>
#include <memory>
#include <optional>

#include "devicelib/locale/language_ids.h"
#include "devicelib/locale/short_date_order.h"
#include "devicelib/context/library_context.h"
#include "platform/text_codec.h"

namespace {

// Counted in bytes of the converted text, since the cut is made after the conversion to the code
// page.
constexpr size_t kMaxSeparator = 7;

std::string ToCodePage(const icu::UnicodeString& text, unsigned codePage) {
  std::string utf8;
  text.toUTF8String(utf8);
  std::optional<std::string> converted = plat::Utf8ToCodePage(codePage, utf8);
  return converted ? std::move(*converted) : std::string();
}

// The ICU name of a locale name as the environment gives it ("de_DE.UTF-8@euro").
std::optional<std::string> CanonicalName(const std::string& name) {
  // These names carry no language, so they are turned down before ICU sees them. The rfind at
  // position 0 is a prefix test that catches forms such as "C.UTF-8".
  if (name.empty() || name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0) {
    return std::nullopt;
  }
  char canonical[ULOC_FULLNAME_CAPACITY] = {};
  UErrorCode status = U_ZERO_ERROR;
  uloc_canonicalize(name.c_str(), canonical, sizeof canonical, &status);
  // ICU reports a result that fills the buffer without a terminator as a warning, which U_FAILURE
  // does not catch, so it is tested separately before the buffer is read as a string.
  if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING) return std::nullopt;
  // Canonicalizing only reshapes the name and accepts invented languages. A missing three-letter
  // code shows that ICU does not know the language.
  if (*uloc_getISO3Language(canonical) == '\0') return std::nullopt;
  return std::string(canonical);
}

std::string PatternOf(const icu::DateFormat* format) {
  if (format == nullptr) return {};
  // The pattern can be read from a SimpleDateFormat but not from the DateFormat base. Other
  // formats, like a null one, give an empty pattern, and the callers then find no separator in it.
  const auto* simple = dynamic_cast<const icu::SimpleDateFormat*>(format);
  if (simple == nullptr) return {};
  icu::UnicodeString pattern;
  simple->toPattern(pattern);
  std::string utf8;
  pattern.toUTF8String(utf8);
  return utf8;
}

// Letters are ASCII here, so the UTF-8 bytes of other scripts count as separator text.
bool IsPatternLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The text between the first two fields of a pattern (quotes and the era left out).
std::string SeparatorAfterFirstField(const std::string& pattern, const char* fields) {
  // Starting at one of the wanted letters passes over whatever precedes them: "GGGGG y/M/d" starts
  // at "y" and yields "/", and "dd.MM.yy" yields ".". A letter inside quotes still ends the
  // separator, as a field letter would.
  size_t i = pattern.find_first_of(fields);
  if (i == std::string::npos) return {};
  const char letter = pattern[i];
  while (i < pattern.size() && pattern[i] == letter) ++i;
  std::string separator;
  for (; i < pattern.size() && !IsPatternLetter(pattern[i]); ++i) {
    if (pattern[i] != '\'') separator += pattern[i];
  }
  return separator;
}

ExportLocale EnglishUs() {
  ExportLocale locale;
  // Only the names are set here; order and separators stay as ExportLocale initializes them.
  locale.names = plat::EnglishUsLocaleData();
  return locale;
}

ExportLocale FromIcu(const std::string& icuName, unsigned codePage) {
  const icu::Locale icuLocale(icuName.c_str());
  ExportLocale locale = EnglishUs();
  UErrorCode status = U_ZERO_ERROR;
  icu::DateFormatSymbols symbols(icuLocale, status);
  // Warnings, such as the one for falling back to a parent locale, pass this test; a real failure
  // returns plain US English.
  if (U_FAILURE(status)) return locale;

  plat::WinLocaleData& names = locale.names;
  auto months = [&](std::array<std::string, 12>& out, icu::DateFormatSymbols::DtContextType context,
                    icu::DateFormatSymbols::DtWidthType width) {
    int32_t count = 0;
    // The list belongs to the symbols object and is not freed here. The bound of 12 protects the
    // array, because some calendars have a thirteenth month.
    const icu::UnicodeString* list = symbols.getMonths(count, context, width);
    for (int32_t i = 0; list != nullptr && i < count && i < 12; ++i) {
      out[static_cast<size_t>(i)] = ToCodePage(list[i], codePage);
    }
  };
  auto days = [&](std::array<std::string, 7>& out, icu::DateFormatSymbols::DtWidthType width) {
    int32_t count = 0;
    const icu::UnicodeString* list =
        symbols.getWeekdays(count, icu::DateFormatSymbols::STANDALONE, width);
    // ICU counts from index 1 (Sunday).
    for (int32_t i = 1; list != nullptr && i < count && i <= 7; ++i) {
      out[static_cast<size_t>(i - 1)] = ToCodePage(list[i], codePage);
    }
  };
  // Standalone names are the form used without a day, format names the form used beside one. In
  // Russian and other Slavic languages the two differ by case, hence the separate genitive list.
  months(names.monthNames, icu::DateFormatSymbols::STANDALONE, icu::DateFormatSymbols::WIDE);
  months(names.abbreviatedMonthNames, icu::DateFormatSymbols::STANDALONE,
         icu::DateFormatSymbols::ABBREVIATED);
  months(names.genitiveMonthNames, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::WIDE);
  days(names.dayNames, icu::DateFormatSymbols::WIDE);
  days(names.abbreviatedDayNames, icu::DateFormatSymbols::ABBREVIATED);
  int32_t count = 0;
  const icu::UnicodeString* halves = symbols.getAmPmStrings(count);
  if (halves != nullptr && count >= 2) {
    names.am = ToCodePage(halves[0], codePage);
    names.pm = ToCodePage(halves[1], codePage);
  }

  // The short-date order and separator, and the time separator, from the locale's own
  // short patterns.
  const std::unique_ptr<icu::DateFormat> date(
      icu::DateFormat::createDateInstance(icu::DateFormat::kShort, icuLocale));
  const std::string datePattern = PatternOf(date.get());
  ShortDateOrder order = kMonthDayYear;
  // The separator is looked at only once the order is recognized, so the two change together.
  // "dd.MM.yy", for example, gives day first and ".". Otherwise both defaults stay.
  if (ShortDateOrderOfPattern(datePattern, order)) {
    locale.dateOrder = order;
    const std::string separator = SeparatorAfterFirstField(datePattern, "yMd");
    if (!separator.empty()) {
      std::optional<std::string> converted = plat::Utf8ToCodePage(codePage, separator);
      if (converted && !converted->empty()) locale.dateSeparator = converted->substr(0, kMaxSeparator);
    }
  }
  const std::unique_ptr<icu::DateFormat> time(
      icu::DateFormat::createTimeInstance(icu::DateFormat::kMedium, icuLocale));
  // Searching for the hour letters skips a day-period marker placed in front, so "a h:mm:ss" still
  // gives ":".
  const std::string separator = SeparatorAfterFirstField(PatternOf(time.get()), "hHkK");
  if (!separator.empty()) {
    std::optional<std::string> converted = plat::Utf8ToCodePage(codePage, separator);
    if (converted && !converted->empty()) locale.timeSeparator = converted->substr(0, kMaxSeparator);
  }
  return locale;
}

}  // namespace

ExportLocale LoadExportLocaleByName(const std::string& name, unsigned codePage) {
  const std::optional<std::string> icuName = CanonicalName(name);
  // A refused name ends in complete US English data, without asking ICU for anything.
  if (!icuName) return EnglishUs();
  return FromIcu(*icuName, codePage);
}

ExportLocale LoadExportLocale(uint32_t localeId, unsigned codePage) {
  // The upper half of a locale id holds the sort order, which plays no part here: 0x10407 is
  // handled as 0x0407, German.
  const uint16_t langId = static_cast<uint16_t>(localeId & 0xFFFF);
  // Zero and the two default ids name no particular language, so the application's own locale name
  // decides.
  if (langId == 0 || langId == kLocaleUserDefault || langId == kLocaleSystemDefault) {
    return LoadExportLocaleByName(GetLibraryContext().app.LocaleName(), codePage);
  }
  char name[ULOC_FULLNAME_CAPACITY] = {};
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = uloc_getLocaleForLCID(langId, name, sizeof name, &status);
  // The name ICU finds, "de_DE" for 0x0407, still passes through the same canonicalizing as one
  // from the environment. Failure or an empty name moves on to the language lookup below.
  if (U_SUCCESS(status) && length > 0 && status != U_STRING_NOT_TERMINATED_WARNING) {
    return LoadExportLocaleByName(name, codePage);
  }
  // A bare primary language id: the language's own locale.
  const char* language = LocaleLanguageOfLanguageId(langId);
  return LoadExportLocaleByName(*language != '\0' ? language : "", codePage);
}
