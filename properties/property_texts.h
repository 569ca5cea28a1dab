// The texts of the properties pages: labels from the program's English string table, the
// library's report texts in its default language, and dates, times and durations as the
// user's locale and the report language write them.
#pragma once

#include <QString>

#include <cstdint>

#include "platform/systemtime.h"

// A text of the string table by id; empty when the table has none.
QString TableText(uint32_t id);
// A report text of the library (Summary 120, Digital Signatures 121, the signature
// columns 122 to 124) in the library's default language.
QString ReportText(int id);
// A duration in the report language's words: the largest of day, hour, minute and second
// that divides `seconds`, and the count ("2 minutes", "90 seconds").
QString DurationText(uint32_t seconds);
// A local date and time: the locale's long date, ", " and its time, with or without
// seconds. Empty for a date that is no calendar date.
QString LongDateTime(const plat::SYSTEMTIME& time, bool seconds);
// A local date and time as a list shows it: the short date, a blank, the time without
// seconds.
QString ShortDateTime(const plat::SYSTEMTIME& time);
// Text of the library's single-byte code page as UTF-8.
QString FromLibraryText(const char* field, size_t size);
