#include "devicelib/locale/report_texts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "devicelib/locale/report_texts_tables.h"
#include "platform/text_codec.h"

namespace {

struct Language {
  uint32_t id;
  unsigned codePage;
};

constexpr Language kLanguages[] = {
    {kReportLanguageEnglish, 1252}, {kReportLanguageGerman, 1252},  {kReportLanguageSpanish, 1252},
    {kReportLanguageFrench, 1252},  {kReportLanguageItalian, 1252}, {kReportLanguageDutch, 1252},
    {kReportLanguageCzech, 1250},   {kReportLanguagePolish, 1250},  {kReportLanguageJapanese, 932},
};

// The UTF-8 source a delivered text must come from: the language's own or the English one.
std::string SourceText(uint32_t language, int id) {
  const ReportTextSource* sources = ReportTextSources();
  for (int i = 0; i < kReportTextTableCount; ++i) {
    if (sources[i].language == language && sources[i].texts[id - 1] != nullptr) {
      return sources[i].texts[id - 1];
    }
  }
  return ReportTextsEnglish()[id - 1];
}

// The printf conversions of a format, in order ("%%" is not one).
std::vector<std::string> Conversions(const std::string& format) {
  std::vector<std::string> out;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    if (i + 1 < format.size() && format[i + 1] == '%') {
      ++i;
      continue;
    }
    const size_t end = format.find_first_of("diouxXeEfFgGaAcspn", i + 1);
    out.push_back(format.substr(i, end == std::string::npos ? std::string::npos : end - i + 1));
    if (end == std::string::npos) break;
    i = end;
  }
  return out;
}

// Columns a text takes on screen: double-width for the Japanese characters.
size_t Columns(const std::string& utf8) {
  size_t columns = 0;
  for (size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    const size_t bytes = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    columns += bytes >= 3 ? 2 : 1;
    i += bytes;
  }
  return columns;
}

// Runs first, while no table has been converted yet: threads that race for the same
// table all get the same, stable texts.
TEST(ReportTextsTest, FirstUseFromSeveralThreadsGivesOneTable) {
  constexpr int kThreads = 8;
  std::vector<const char*> seen(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&seen, i] { seen[i] = GetReportText(121, kReportLanguagePolish); });
  }
  for (std::thread& t : threads) t.join();
  for (const char* text : seen) EXPECT_EQ(seen[0], text);
  EXPECT_EQ(seen[0], GetReportText(121, kReportLanguagePolish));
}

TEST(ReportTextsTest, EveryTextIsItsSourceInTheLanguagesCodePage) {
  for (const Language& lang : kLanguages) {
    EXPECT_EQ(lang.codePage, GetReportTextCodePage(lang.id)) << lang.id;
    for (int id = 1; id <= kReportTextCount; ++id) {
      const char* text = GetReportText(id, lang.id);
      ASSERT_NE(nullptr, text) << lang.id << "/" << id;
      // Back to UTF-8 it must be the source again: a character the code page cannot hold
      // would have come back as '?'.
      const std::optional<std::string> back = plat::CodePageToUtf8(lang.codePage, text);
      ASSERT_TRUE(back.has_value());
      EXPECT_EQ(SourceText(lang.id, id), *back) << "language " << lang.id << ", text " << id;
      EXPECT_EQ(text, GetReportText(id, lang.id)) << "the same storage every time";
    }
  }
}

TEST(ReportTextsTest, LanguageSelection) {
  const struct {
    uint32_t language;
    int id;
    const char* want;  // in the delivered code page
  } kCases[] = {
      {9, 78, "GMT"},
      {24, 81, " to "},        // no table of its own: English
      {0, 54, "Active"},       // 0 is not a language here
      {0x0409, 54, "Active"},  // a full language id is not a primary one
      {0x0407, 54, "Active"},
      {7, 54, "Aktiv"},
      {0x10007, 54, "Aktiv"},  // only the low 16 bits count
      {7, 96,
       "H\xF6"
       "chstwert"},
      {21, 94, "dzie\xF1"},  // code page 1250
      {5, 75,
       "\xC8"
       "as"},
      {17, 17, "\x93\x64\x92\x72"},  // Shift-JIS
      {17, 78, "GMT"},
      {9, 127, "Auto Detect"},  // a sensor the logger detects on start
      {7, 127, "Automatische Erkennung"},
  };
  for (const auto& c : kCases) {
    EXPECT_STREQ(c.want, GetReportText(c.id, c.language)) << c.language << "/" << c.id;
  }
  for (const Language& lang : kLanguages) {
    EXPECT_STREQ("", GetReportText(84, lang.id)) << lang.id;
  }
  for (const int id : {0, -1, kReportTextCount + 1, 1000, std::numeric_limits<int>::min()}) {
    const char* text = GetReportText(id, kReportLanguageGerman);
    ASSERT_NE(nullptr, text);
    EXPECT_STREQ("", text) << id;
  }
}

TEST(ReportTextsTest, DegreeSignInEachCodePage) {
  for (const Language& lang : kLanguages) {
    const std::string degree = lang.codePage == 932 ? "\x81\x8B" : "\xB0";
    EXPECT_EQ(degree + "C", GetReportText(39, lang.id)) << lang.id;
    EXPECT_EQ(degree + "F", GetReportText(40, lang.id)) << lang.id;
    EXPECT_STREQ("K", GetReportText(43, lang.id)) << lang.id;  // units are recognised by these
  }
}

// Callers fill the formats with fixed argument lists, lay texts side by side and put
// abbreviations into narrow columns: translations must keep to the same shape.
TEST(ReportTextsTest, TranslationsKeepTheShapeCallersRelyOn) {
  for (const Language& lang : kLanguages) {
    for (const int id : {100, 102, 117}) {
      EXPECT_EQ(Conversions(SourceText(kReportLanguageEnglish, id)),
                Conversions(SourceText(lang.id, id)))
          << "language " << lang.id << ", text " << id;
    }
    for (const int id : {81, 85, 101}) {
      const std::string en = SourceText(kReportLanguageEnglish, id);
      const std::string text = SourceText(lang.id, id);
      ASSERT_FALSE(text.empty()) << lang.id << "/" << id;
      EXPECT_EQ(en.front() == ' ', text.front() == ' ')
          << "language " << lang.id << ", text " << id;
      EXPECT_EQ(en.back() == ' ', text.back() == ' ') << "language " << lang.id << ", text " << id;
    }
    for (int id = 20; id <= 38; ++id) {
      EXPECT_LE(Columns(SourceText(lang.id, id)), 7u) << "language " << lang.id << ", text " << id;
    }
  }
  EXPECT_EQ((std::vector<std::string>{"%s", "%.*f", "%.*f", "%s"}),
            Conversions(GetReportText(100, 9)));
  EXPECT_EQ((std::vector<std::string>{"%lu", "%s"}), Conversions(GetReportText(102, 9)));
}

TEST(ReportTextsTest, LibraryTextCopies) {
  char buffer[16];
  const struct {
    int id;
    uint32_t language;
    size_t size;
    const char* want;
  } kCases[] = {
      {3, 9, sizeof buffer, "Humidity"},
      {3, 9, 4, "Hum"},
      {3, 9, 1, ""},
      {3, 17, 5, "\x8E\xBC\x93\x78"},  // both characters of the Japanese text fit
      {3, 17, 4, "\x8E\xBC"},          // the second one would be cut: left out whole
      {39, 17, 2, ""},
      {39, 17, 3, "\x81\x8B"},
      {39, 7, 2, "\xB0"},
      {200, 9, sizeof buffer, ""},
  };
  for (const auto& c : kCases) {
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(std::strlen(c.want), GetLibraryText(c.id, buffer, c.size, c.language))
        << c.id << "/" << c.language << "/" << c.size;
    EXPECT_STREQ(c.want, buffer) << c.id << "/" << c.language << "/" << c.size;
    if (c.size < sizeof buffer) {
      EXPECT_EQ('x', buffer[c.size]) << "written beyond the size";
    }
  }
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(0u, GetLibraryText(3, buffer, 0, 9));
  EXPECT_EQ('x', buffer[0]);
  EXPECT_EQ(0u, GetLibraryText(3, nullptr, 10, 9));
}

TEST(ReportTextsTest, LanguageZeroIsTheLibraryDefault) {
  char buffer[32];
  EXPECT_EQ(kReportLanguageEnglish, GetDefaultReportLanguage());
  GetLibraryText(54, buffer, sizeof buffer, 0);
  EXPECT_STREQ("Active", buffer);
  SetDefaultReportLanguage(kReportLanguageGerman);
  GetLibraryText(54, buffer, sizeof buffer, 0);
  EXPECT_STREQ("Aktiv", buffer);
  GetLibraryText(54, buffer, sizeof buffer, kReportLanguageEnglish);
  EXPECT_STREQ("Active", buffer);
  SetDefaultReportLanguage(kReportLanguageEnglish);
}

}  // namespace
