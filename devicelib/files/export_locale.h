// The locale an export formats its dates and times in: the day and month names for the
// Windows-picture formatter and the short-date order and separators from which the
// default date and time patterns are built. Read from ICU for a Windows locale id, or
// for the library's own locale.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win_format.h"

struct ExportLocale {
  plat::WinLocaleData names;  // texts in the code page asked for
  // Short-date order.
  enum DateOrder : int { kMonthDayYear = 0, kDayMonthYear = 1, kYearMonthDay = 2 };
  int dateOrder = kMonthDayYear;
  std::string dateSeparator = "/";  // at most 7 bytes
  std::string timeSeparator = ":";  // at most 7 bytes
};

// Locale ids that stand for the user's (and the system's) default locale: the library's
// own locale is used for them.
inline constexpr uint32_t kLocaleUserDefault = 0x0400;
inline constexpr uint32_t kLocaleSystemDefault = 0x0800;

// The locale of a Windows locale id (a LANGID in the low 16 bits); 0 and the default
// ids give the library's locale. Names are converted to `codePage`. A locale ICU does
// not know, or a library locale of "C", gives English (United States).
ExportLocale LoadExportLocale(uint32_t localeId, unsigned codePage);

// The same for a locale name ("de_DE.UTF-8", "ja-JP"); "" gives English (United States).
ExportLocale LoadExportLocaleByName(const std::string& name, unsigned codePage);
