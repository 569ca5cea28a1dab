// Windows language ids (LANGID) against POSIX/ICU locale names, for the languages the
// library's reports come in, and the user's locale as the library reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win_types.h"

// The primary language id (the low ten bits of a LANGID) of a locale name such as
// "de_DE.UTF-8", "de-AT", "ja" or "pt_BR@euro", for the nine report languages; 0 for any
// other language and for "C", "POSIX" or an empty name.
plat::LANGID PrimaryLanguageOfLocale(std::string_view localeName);

// The ISO 639 language code ("de") of one of the nine primary language ids (only the low
// ten bits count); "" for any other.
const char* LocaleLanguageOfLanguageId(plat::LANGID languageId);

// The user's locale as the environment gives it for messages: the first non-empty of
// LC_ALL, LC_MESSAGES and LANG; "" when none is set.
std::string UserLocaleName();

// The nine supported report languages, in the order the library lists them.
inline constexpr size_t kSupportedLanguageCount = 9;

// True when the low 16 bits of `languageId` are one of the nine primary language ids.
bool IsSupportedLanguage(uint32_t languageId);

// A null array sets count to 9. With count below 9, that many ids are copied and count
// stays; otherwise all nine are copied and count becomes 9.
void GetSupportedLanguages(uint16_t* languages, uint32_t& count);
