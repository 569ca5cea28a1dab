/*
 * Translates between locale names and primary language ids by a linear search of one constant
 * table, read in either direction, and answers which ids are supported from a second one. Neither
 * table changes, and the environment is read afresh on each request for the user's locale.
 */
#include "devicelib/locale/language_ids.h"

#include <cstdlib>

#include "devicelib/locale/report_texts.h"

namespace {

constexpr uint16_t kSupported[kSupportedLanguageCount] = {
    kReportLanguageCzech,    kReportLanguageDutch,  kReportLanguageEnglish,
    kReportLanguageFrench,   kReportLanguageGerman, kReportLanguageItalian,
    kReportLanguageJapanese, kReportLanguagePolish, kReportLanguageSpanish,
};

struct LanguageCode {
  plat::LANGID primary;
  const char* code;
};

constexpr LanguageCode kCodes[] = {
    {kReportLanguageCzech, "cs"},    {kReportLanguageDutch, "nl"},  {kReportLanguageEnglish, "en"},
    {kReportLanguageFrench, "fr"},   {kReportLanguageGerman, "de"}, {kReportLanguageItalian, "it"},
    {kReportLanguageJapanese, "ja"}, {kReportLanguagePolish, "pl"}, {kReportLanguageSpanish, "es"},
};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

plat::LANGID PrimaryLanguageOfLocale(std::string_view localeName) {
  // The language is everything before the territory, code set or modifier.
  size_t end = localeName.find_first_of("_-.@");
  // Without a separator `end` is npos and substr takes the whole name, so "ja" works like "ja_JP".
  std::string_view language = localeName.substr(0, end);
  std::string lower;
  for (char c : language) lower += Lower(c);
  for (const LanguageCode& entry : kCodes) {
    if (lower == entry.code) return entry.primary;
  }
  return 0;
}

const char* LocaleLanguageOfLanguageId(plat::LANGID languageId) {
  // Drops the sublanguage bits: 0x0407 & 0x3FF is 7, which gives "de".
  const plat::LANGID primary = languageId & 0x3FF;
  for (const LanguageCode& entry : kCodes) {
    if (entry.primary == primary) return entry.code;
  }
  return "";
}

std::string UserLocaleName() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    // A variable set to an empty string counts as unset, so the next one is tried.
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

bool IsSupportedLanguage(uint32_t languageId) {
  // Unlike the lookup above, this keeps the sublanguage bits: 9 matches, 0x0409 does not.
  const uint16_t id = static_cast<uint16_t>(languageId & 0xFFFF);
  for (uint16_t supported : kSupported) {
    if (supported == id) return true;
  }
  return false;
}

void GetSupportedLanguages(uint16_t* languages, uint32_t& count) {
  if (languages == nullptr) {
    count = kSupportedLanguageCount;
    return;
  }
  // The incoming count is the array's capacity: 4 copies four ids, 20 copies nine.
  const uint32_t n = count < kSupportedLanguageCount ? count : kSupportedLanguageCount;
  for (uint32_t i = 0; i < n; ++i) languages[i] = kSupported[i];
  if (count >= kSupportedLanguageCount) count = kSupportedLanguageCount;
}
