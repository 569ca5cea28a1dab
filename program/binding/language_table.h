// The languages the program offers: 48 rows of {language id, string id of the language's
// name, language id of the library that serves it}. Lookups take the first matching row.
#pragma once

#include <QString>

#include <array>
#include <cstdint>

struct LanguageRow {
  uint16_t languageId;
  uint32_t nameStringId;
  uint16_t libraryId;
};

inline constexpr int kLanguageRowCount = 48;
// The language every unknown id falls back to: English (United Kingdom).
inline constexpr uint16_t kFallbackLanguageId = 2057;

const std::array<LanguageRow, kLanguageRowCount>& LanguageTable();
// The first row of the id; null when the id is not in the table.
const LanguageRow* FindLanguageRow(uint16_t languageId);
// The library id of the id's row; the id itself when no row (or a row without a library)
// has it.
uint16_t LibraryLanguageOf(uint16_t languageId);

// The language id of a locale name such as "de_CH"; 0 when the table has no row for it.
uint16_t LanguageIdOfLocale(const QString& localeName);
// The language id of the user's locale (0 when the table has no row for it).
uint16_t UserDefaultLanguageId();
