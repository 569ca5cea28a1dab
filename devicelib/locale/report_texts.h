// The library's own report texts: channel and unit names, column headings, durations,
// statistics labels and signature headings, 127 texts in each of nine languages.
//
// Texts are handed out in the code page of their language (1252 for the western
// languages, 1250 for Czech and Polish, 932 for Japanese), because exports and device
// records carry them in that form. A table is converted once, on first use, and its texts
// stay where they are for the life of the process, so callers may keep the pointers.
#pragma once

#include <cstddef>
#include <cstdint>

// Texts are numbered 1 to kReportTextCount.
inline constexpr int kReportTextCount = 127;

// The primary language ids that have a table of their own.
inline constexpr uint16_t kReportLanguageCzech = 5;
inline constexpr uint16_t kReportLanguageGerman = 7;
inline constexpr uint16_t kReportLanguageEnglish = 9;
inline constexpr uint16_t kReportLanguageSpanish = 10;
inline constexpr uint16_t kReportLanguageFrench = 12;
inline constexpr uint16_t kReportLanguageItalian = 16;
inline constexpr uint16_t kReportLanguageJapanese = 17;
inline constexpr uint16_t kReportLanguageDutch = 19;
inline constexpr uint16_t kReportLanguagePolish = 21;

// The text with that id in the language whose primary language id is in the low 16 bits
// of `language`; any other value (0, a full language id such as 0x0409, an unknown
// language) gives English. A text a language leaves untranslated is the English one in
// that language's code page. An id outside 1..kReportTextCount is not a text: the result
// is "". Never null, never a copy.
const char* GetReportText(int id, uint32_t language);

// The code page the texts of a language are delivered in (1252 for any language without
// a table of its own).
unsigned GetReportTextCodePage(uint32_t language);

// Copies text `id` in `language` (0: the library's default language) into `buffer`:
// at most size - 1 bytes and a NUL; a double-byte character of code page 932 is never
// cut in half. Returns the number of bytes copied before the NUL. A null buffer or a size
// of 0 copies nothing and gives 0.
size_t GetLibraryText(int id, char* buffer, size_t size, uint32_t language);

// The library's default report language, used wherever a language of 0 is given. It
// belongs to the library context, which sets it when it reads its options; until then,
// English (9).
uint32_t GetDefaultReportLanguage();
void SetDefaultReportLanguage(uint32_t language);
