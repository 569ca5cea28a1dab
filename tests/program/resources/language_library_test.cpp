// The English language library as the program loads it: its version record, and every
// text of its source coming back unchanged by id. The source is read here with a parser
// of its own, so that a fault of the generator cannot hide behind a shared misreading.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>

#include "platform/module.h"

namespace {

namespace fs = std::filesystem;

using GetStringFunction = const char* (*)(std::uint32_t);

// Unescapes a quoted literal of the source; nullopt when it is malformed.
std::optional<std::string> ParseLiteral(const std::string& rest) {
  if (rest.empty() || rest[0] != '"') return std::nullopt;
  std::string out;
  for (std::size_t i = 1; i < rest.size(); ++i) {
    char c = rest[i];
    if (c == '"') return out;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i >= rest.size()) return std::nullopt;
    switch (rest[i]) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case '\\': out += '\\'; break;
      case '"': out += '"'; break;
      case 'x':
        if (i + 2 >= rest.size()) return std::nullopt;
        out += static_cast<char>(std::stoi(rest.substr(i + 1, 2), nullptr, 16));
        i += 2;
        break;
      default: return std::nullopt;
    }
  }
  return std::nullopt;
}

std::map<std::uint32_t, std::string> ReadSource(const fs::path& path) {
  std::map<std::uint32_t, std::string> table;
  std::ifstream in(path);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    std::size_t tab = line.find('\t');
    if (tab == std::string::npos) {
      ADD_FAILURE() << path << ":" << number << ": no tab";
      continue;
    }
    std::optional<std::string> text = ParseLiteral(line.substr(tab + 1));
    if (!text) {
      ADD_FAILURE() << path << ":" << number << ": bad literal";
      continue;
    }
    table[static_cast<std::uint32_t>(std::stoul(line.substr(0, tab)))] = *text;
  }
  return table;
}

class EnglishStringLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(module_.Load("Velmora0409.dll", VELMORA_TEST_PROGRAM_DIR), plat::ModuleStatus::kOk)
        << module_.ErrorText();
    get_ = reinterpret_cast<GetStringFunction>(module_.Symbol("VelmoraGetString"));
    ASSERT_NE(get_, nullptr);
    source_ = ReadSource(fs::path(VELMORA_TEST_STRINGS_DIR) / "en.txt");
    ASSERT_FALSE(source_.empty());
  }

  plat::Module module_;
  GetStringFunction get_ = nullptr;
  std::map<std::uint32_t, std::string> source_;
};

TEST_F(EnglishStringLibrary, VersionRecordIsTheProgramsAndEnglish) {
  plat::ModuleVersionRecord record{};
  ASSERT_TRUE(module_.ReadVersion(record));
  const plat::ModuleVersionNumber expected{VELMORA_TEST_VERSION_MAJOR, VELMORA_TEST_VERSION_MINOR,
                                           VELMORA_TEST_VERSION_BUILD, 0};
  for (const plat::ModuleVersionNumber& v : {record.fileVersion, record.productVersion}) {
    EXPECT_EQ(v.major, expected.major);
    EXPECT_EQ(v.minor, expected.minor);
    EXPECT_EQ(v.build, expected.build);
    EXPECT_EQ(v.revision, 0);
  }
  EXPECT_EQ(expected.major, 2);
  EXPECT_EQ(expected.minor, 5);
  EXPECT_EQ(expected.build, 68);
  EXPECT_EQ(record.languageId, 0x0409u);
  EXPECT_STREQ(record.product, "Velmora");
}

TEST_F(EnglishStringLibrary, EveryIdOfTheSourceResolvesToItsText) {
  for (const auto& [id, text] : source_) {
    const char* got = get_(id);
    ASSERT_NE(got, nullptr) << "id " << id;
    EXPECT_EQ(std::string(got), text) << "id " << id;
  }
}

TEST_F(EnglishStringLibrary, IdsWithoutEntryGiveNull) {
  std::uint32_t absent = 0;
  for (std::uint32_t id = 0; id <= 0xFFFF; ++id) {
    if (source_.count(id) != 0) continue;
    ++absent;
    ASSERT_EQ(get_(id), nullptr) << "id " << id;
  }
  EXPECT_GT(absent, 0u);
  // Above the 16-bit range, including values that truncate to a present id.
  EXPECT_EQ(get_(0x10000u + 18000u), nullptr);
  EXPECT_EQ(get_(0xFFFFFFFFu), nullptr);
  // Ids the program looks up on purpose without a text: empty page headings and questions.
  for (std::uint32_t id : {1510u, 1520u, 1610u, 1614u}) {
    EXPECT_EQ(get_(id), nullptr) << "id " << id;
  }
}

TEST_F(EnglishStringLibrary, TextsThatNeedEscapesAndUtf8ComeBackByteForByte) {
  struct Case {
    std::uint32_t id;
    const char* text;
  };
  const Case cases[] = {
      {8202, "Elapsed\r\nTime"},
      {14020, "\xC2\xB0" "C"},
      {8248, " Daylight time"},
      {14812, "; "},
      {14813,
       "Do you want to save the changes to the file \"%s\", which contains the data about the "
       "trip with a description of \"%s\"?"},
      {18029,
       "The software has detected a different %s to the original connected to the "
       "communications port and was therefore unable to safely proceed."},
  };
  for (const Case& c : cases) {
    const char* got = get_(c.id);
    ASSERT_NE(got, nullptr) << "id " << c.id;
    EXPECT_EQ(std::string(got), c.text) << "id " << c.id;
  }
}

// Every '%' of a text that is used as a format must start a complete conversion.
TEST_F(EnglishStringLibrary, PrintfPlaceholdersAreWellFormed) {
  // Texts the program shows or compares as they are, never as a format.
  const std::uint32_t kPlainTexts[] = {14023};
  static const std::regex kConversion(
      R"(%[-+ #0]*(\*|[0-9]+)?(\.(\*|[0-9]+)?)?(hh|h|ll|l|L|z|j|t)?[diouxXeEfFgGaAcsp%])");
  for (const auto& [id, text] : source_) {
    if (std::find(std::begin(kPlainTexts), std::end(kPlainTexts), id) != std::end(kPlainTexts))
      continue;
    for (std::size_t pos = text.find('%'); pos != std::string::npos;) {
      std::smatch m;
      std::string tail = text.substr(pos);
      ASSERT_TRUE(std::regex_search(tail, m, kConversion, std::regex_constants::match_continuous))
          << "id " << id << ": bad placeholder at \"" << tail.substr(0, 8) << "\"";
      pos = text.find('%', pos + m.length());
    }
  }
}

// The generator refuses a damaged source with the line at fault and writes nothing usable.
TEST(StringTableGenerator, RejectsMalformedSources) {
  struct Case {
    const char* what;
    const char* source;
    const char* line;  // ":<n>:" the message must name
  };
  const Case cases[] = {
      {"ids out of order", "2\t\"b\"\n1\t\"a\"\n", ":2:"},
      {"id twice", "# c\n1\t\"a\"\n1\t\"b\"\n", ":3:"},
      {"id above 16 bits", "65536\t\"a\"\n", ":1:"},
      {"unknown escape", "1\t\"a\\q\"\n", ":1:"},
      {"short hex escape", "1\t\"\\x4\"\n", ":1:"},
      {"no closing quote", "1\t\"a\n", ":1:"},
      {"no tab", "1 \"a\"\n", ":1:"},
      {"unquoted text", "1\ta\n", ":1:"},
      {"text after the literal", "1\t\"a\" b\n", ":1:"},
      {"invalid UTF-8 by escape", "1\t\"\\xff\"\n", ":1:"},
      {"NUL by escape", "1\t\"a\\x00b\"\n", ":1:"},
  };
  // A folder of this process alone: other runs of the suite may be at work beside it.
  std::string pattern = (fs::path(::testing::TempDir()) / "gen_string_table-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  for (const Case& c : cases) {
    const fs::path source = dir / "bad.txt";
    const fs::path output = dir / "bad.cpp";
    const fs::path errors = dir / "errors.txt";
    fs::remove(output);
    std::ofstream(source, std::ios::binary) << c.source;
    const std::string command = std::string("'") + VELMORA_TEST_PYTHON + "' '" +
                                VELMORA_TEST_GENERATOR + "' '" + source.string() + "' '" +
                                output.string() + "' 2>'" + errors.string() + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << c.what;
    EXPECT_NE(WEXITSTATUS(status), 0) << c.what;
    EXPECT_FALSE(fs::exists(output)) << c.what;
    std::ifstream in(errors);
    std::stringstream message;
    message << in.rdbuf();
    EXPECT_NE(message.str().find(c.line), std::string::npos) << c.what << ": " << message.str();
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

}  // namespace
