#include "devicelib/locale/report_texts.h"

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include "devicelib/locale/report_texts_tables.h"
#include "platform/text_codec.h"

namespace {

// The table of a language; English (index 0) for every language without one.
int TableIndex(uint32_t language) {
  const uint32_t primary = language & 0xFFFF;
  const ReportTextSource* sources = ReportTextSources();
  for (int i = 0; i < kReportTextTableCount; ++i) {
    if (sources[i].language == primary) return i;
  }
  return 0;
}

// One table in its code page. The strings are never changed after the conversion, so
// their c_str() pointers stay put.
using ConvertedTable = std::array<std::string, kReportTextCount>;

// Should a code page be missing from the converter, the table still gives readable
// texts: plain ASCII, with '?' for every other character, as a conversion would write it.
std::string AsciiOnly(const char* utf8) {
  std::string out;
  for (const char* p = utf8; *p != '\0'; ++p) {
    const auto b = static_cast<unsigned char>(*p);
    if (b < 0x80) {
      out.push_back(*p);
    } else if ((b & 0xC0) != 0x80) {
      out.push_back('?');  // the lead byte of a character; its trailing bytes are dropped
    }
  }
  return out;
}

ConvertedTable* Convert(const ReportTextSource& source) {
  // Never freed: callers may hold the texts until the process ends, also from the
  // destructors of other static objects.
  auto* table = new ConvertedTable;
  const char* const* english = ReportTextsEnglish();
  for (int i = 0; i < kReportTextCount; ++i) {
    const char* text = source.texts[i] != nullptr ? source.texts[i] : english[i];
    std::optional<std::string> converted = plat::Utf8ToCodePage(source.codePage, text);
    (*table)[i] = converted ? std::move(*converted) : AsciiOnly(text);
  }
  return table;
}

const ConvertedTable& Table(int index) {
  static std::once_flag once[kReportTextTableCount];
  static ConvertedTable* tables[kReportTextTableCount] = {};
  std::call_once(once[index], [index] { tables[index] = Convert(ReportTextSources()[index]); });
  return *tables[index];
}

std::atomic<uint32_t> g_defaultLanguage{kReportLanguageEnglish};

}  // namespace

const ReportTextSource* ReportTextSources() {
  // Built on first use, so that a lookup from another static initialiser finds it ready.
  static const ReportTextSource sources[kReportTextTableCount] = {
      {kReportLanguageEnglish, 1252, ReportTextsEnglish()},
      {kReportLanguageCzech, 1250, ReportTextsCzech()},
      {kReportLanguageGerman, 1252, ReportTextsGerman()},
      {kReportLanguageSpanish, 1252, ReportTextsSpanish()},
      {kReportLanguageFrench, 1252, ReportTextsFrench()},
      {kReportLanguageItalian, 1252, ReportTextsItalian()},
      {kReportLanguageJapanese, 932, ReportTextsJapanese()},
      {kReportLanguageDutch, 1252, ReportTextsDutch()},
      {kReportLanguagePolish, 1250, ReportTextsPolish()},
  };
  return sources;
}

const char* GetReportText(int id, uint32_t language) {
  if (id < 1 || id > kReportTextCount) return "";
  return Table(TableIndex(language))[id - 1].c_str();
}

unsigned GetReportTextCodePage(uint32_t language) {
  return ReportTextSources()[TableIndex(language)].codePage;
}

size_t GetLibraryText(int id, char* buffer, size_t size, uint32_t language) {
  if (buffer == nullptr || size == 0) return 0;
  if (language == 0) language = GetDefaultReportLanguage();
  const char* text = GetReportText(id, language);
  size_t n = std::strlen(text);
  if (n > size - 1) {
    n = size - 1;
    if (GetReportTextCodePage(language) == 932) {
      // Walk the characters so that the cut never falls inside a double-byte one.
      size_t end = 0;
      for (size_t i = 0; i < n;) {
        const auto b = static_cast<unsigned char>(text[i]);
        const size_t width = ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) ? 2 : 1;
        if (i + width > n) break;
        i += width;
        end = i;
      }
      n = end;
    }
  }
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
  return n;
}

uint32_t GetDefaultReportLanguage() { return g_defaultLanguage.load(std::memory_order_relaxed); }

void SetDefaultReportLanguage(uint32_t language) {
  g_defaultLanguage.store(language, std::memory_order_relaxed);
}
