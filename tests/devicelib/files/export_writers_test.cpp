// The export writers read back by real programs: Python's csv module for the delimited
// files and Gnumeric's ssconvert for the SYLK and comma-delimited files; and golden files
// of one fixture device in each kind, ANSI and UTF-16, in English, German and Japanese.
//
// VELMORA_UPDATE_GOLDEN=1 rewrites the golden files from the current writers.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "devicelib/device/device_handle.h"
#include "devicelib/files/text_report_file.h"
#include "tests/devicelib/files/export_fixture.h"
#include "tests/devicelib/files/export_rows.h"
#include "vmapi.h"
#include "vmapi_files.h"

namespace {

namespace fs = std::filesystem;
using exportfixture::Channel;
using exportfixture::FixtureDevice;
using exportfixture::Spec;
using exportrows::ParseRows;
using exportrows::Quote;
using exportrows::RunCommand;
using Rows = exportrows::Rows;

constexpr uint32_t kUtf16 = FILE_TYPE_UTF16_TEXT;
constexpr uint16_t kEnglish = 0x0409;
constexpr uint16_t kGerman = 0x0407;
constexpr uint16_t kJapanese = 0x0411;

const fs::path kHere = VELMORA_EXPORT_TEST_DIR;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Sha256Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
    return "no digest";
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 15];
  }
  return text;
}

Rows ReadCsv(const std::string& path, const char* encoding, bool tab) {
  int status = 0;
  const Rows rows = exportrows::ReadCsvRows(kHere.string(), path, encoding, tab, &status);
  EXPECT_EQ(status, 0) << "csv module refused " << path;
  return rows;
}

Rows ReadSheet(const std::string& path) {
  int status = 0;
  const std::string out =
      RunCommand("python3 " + Quote((kHere / "export_check.py").string()) + " sheet " + Quote(path), &status);
  EXPECT_EQ(status, 0) << "ssconvert refused " << path;
  return ParseRows(out);
}

// The first row whose first field is `label`; null when there is none.
const std::vector<std::string>* FindRow(const Rows& rows, const std::string& label,
                                        size_t* index = nullptr) {
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i].empty() && rows[i][0] == label) {
      if (index != nullptr) *index = i;
      return &rows[i];
    }
  }
  return nullptr;
}

std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/velmora-export-XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    dir_ = templ;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Exports the fixture through the library's save export; the file's path, or "" when
  // the export failed (its error code in lastError_).
  std::string Export(const Spec& spec, uint32_t code, uint16_t language, const std::string& name) {
    DEVICE_HANDLE* handle = Velmora_CreateDevice();
    EXPECT_NE(handle, nullptr);
    handle->device = new FixtureDevice(&channels_, spec);
    FILE_SAVE_INFO settings{};
    settings.size = FILE_SAVE_INFO_SIZE;
    settings.fileType = code;
    settings.exportUnit = 1;
    settings.language = language;
    const fs::path path = dir_ / name;
    const int32_t ok = Velmora_SaveFileEx(handle, path.c_str(), nullptr, &settings);
    lastError_ = Velmora_GetLastError(handle);
    Velmora_CloseDevice(handle);
    return ok ? path.string() : std::string();
  }

  fs::path dir_;
  int32_t lastError_ = 0;
  CConnection channels_{0};  // owner of the fixtures' channel objects
};

// Air temperature in and out of its specification (2.0 to 8.0, bands of 0.5) and humidity
// (20 to 80, bands of 10); six readings ten minutes apart from 15 March 2004 14:30.
Spec TwoChannels() {
  Spec spec;
  Channel air;
  air.values = {5.0, 8.2, 9.1, 1.6, 0.9, -3.5};
  Channel humidity;
  humidity.kind = kChannelHumidity;
  humidity.nameText = 3;
  humidity.decimals = 0;
  humidity.specLow = 20;
  humidity.specHigh = 80;
  humidity.bandWidth = 10;
  humidity.activeLow = 0;
  humidity.activeHigh = 100;
  humidity.values = {50, 55, 61, 85, 90, 40};
  spec.channels = {air, humidity};
  return spec;
}

// Free texts that a careless writer would let break a field, a line or a cell.
const std::string kTrickyDescription = "Says \"go\", then; =1+2\tX\r\nY";
const std::string kFormulaSerial = "=SUM(A1)";

struct Layout {
  bool numbers;
  bool dates;
};

// The readings table and the summary lines of one export, as read back.
void CheckTable(const Rows& rows, Layout layout, const Spec& spec, bool sheet,
                bool withSummary = true) {
  const size_t leading = (layout.numbers ? 2 : 0) + (layout.dates ? 2 : 0);
  size_t header = 0;
  ASSERT_NE(FindRow(rows, layout.numbers ? "Reading" : "Date", &header), nullptr);
  const std::vector<std::string>& captions = rows[header];
  ASSERT_GE(captions.size(), leading + 2);
  EXPECT_EQ(captions[leading], "Air Temp (\xC2\xB0" "C)");
  EXPECT_EQ(captions[leading + 1], "Humidity (%RH)");
  for (size_t r = 0; r < spec.channels[0].values.size(); ++r) {
    SCOPED_TRACE(testing::Message() << "reading " << r);
    ASSERT_LT(header + 1 + r, rows.size());
    const std::vector<std::string>& row = rows[header + 1 + r];
    ASSERT_GE(row.size(), leading + 2);
    size_t i = 0;
    if (layout.numbers) {
      EXPECT_EQ(row[i++], std::to_string(r + 1));
      EXPECT_EQ(row[i++], std::to_string(r * 10));
    }
    if (layout.dates) {
      EXPECT_EQ(row[i++], sheet ? "2004/03/15" : "Mar/15/2004");
      const int minutes = 30 + static_cast<int>(r) * 10;
      char time[32];
      std::snprintf(time, sizeof time, "%02d:%02d:00", 14 + minutes / 60, minutes % 60);
      EXPECT_EQ(row[i++], time);
    }
    for (size_t c = 0; c < 2; ++c) {
      const Channel& channel = spec.channels[c];
      const double value = channel.values[r];
      if (sheet) {
        EXPECT_DOUBLE_EQ(std::stod(row[i++]), std::stod(Fixed(value, channel.decimals)));
      } else {
        EXPECT_EQ(row[i++], Fixed(value, channel.decimals));  // "-3.5" stays a number
      }
    }
  }
  if (!withSummary) {
    EXPECT_EQ(FindRow(rows, "Average"), nullptr);
    return;
  }
  // Summary values stand in their channels' columns, whatever the leading columns.
  const double airMean = (5.0 + 8.2 + 9.1 + 1.6 + 0.9 - 3.5) / 6;
  const struct {
    const char* label;
    std::string air;
    std::string humidity;
  } summary[] = {{"Average", Fixed(airMean, 1), "64"},
                 {"Highest", "9.1", "90"},
                 {"Lowest", "-3.5", "40"}};
  for (const auto& s : summary) {
    SCOPED_TRACE(s.label);
    const std::vector<std::string>* row = FindRow(rows, s.label);
    ASSERT_NE(row, nullptr);
    ASSERT_GE(row->size(), leading + 2);
    for (size_t i = 1; i < leading; ++i) EXPECT_EQ((*row)[i], "");
    if (sheet) {
      EXPECT_DOUBLE_EQ(std::stod((*row)[leading]), std::stod(s.air));
      EXPECT_DOUBLE_EQ(std::stod((*row)[leading + 1]), std::stod(s.humidity));
    } else {
      EXPECT_EQ((*row)[leading], s.air);
      EXPECT_EQ((*row)[leading + 1], s.humidity);
    }
  }
}

TEST_F(ExportTest, DelimitedFilesReadBackByTheCsvModule) {
  const struct {
    uint32_t kind;
    bool tab;
    Layout layout;
  } cases[] = {
      {2, false, {true, true}}, {6, false, {true, false}}, {7, false, {false, true}},
      {5, true, {true, true}},  {10, true, {true, false}}, {11, true, {false, true}},
  };
  Spec spec = TwoChannels();
  spec.description = kTrickyDescription;
  spec.serial = kFormulaSerial;
  for (const auto& c : cases) {
    for (bool utf16 : {false, true}) {
      SCOPED_TRACE(testing::Message() << "kind " << c.kind << (utf16 ? " UTF-16" : " ANSI"));
      const std::string path =
          Export(spec, c.kind | (utf16 ? kUtf16 : 0), kEnglish, "export" + std::to_string(c.kind));
      ASSERT_NE(path, "") << std::hex << lastError_;
      const Rows rows = ReadCsv(path, utf16 ? "utf-16" : "cp1252", c.tab);
      CheckTable(rows, c.layout, spec, false);
      // Free texts come back whole; one that could start a formula is neutralised.
      const std::vector<std::string>* description = FindRow(rows, "Descr.");
      ASSERT_NE(description, nullptr);
      EXPECT_EQ(*description, (std::vector<std::string>{"Descr.", kTrickyDescription}));
      const std::vector<std::string>* serial = FindRow(rows, "Serial No");
      ASSERT_NE(serial, nullptr);
      EXPECT_EQ(*serial, (std::vector<std::string>{"Serial No", "'" + kFormulaSerial}));
      // Bands of the air channel, lowest first, the first beside the channel's name; the
      // last reading (-3.5) stands for half an interval.
      size_t at = 0;
      ASSERT_NE(FindRow(rows, "Air Temp", &at), nullptr);
      ASSERT_LT(at + 4, rows.size());
      EXPECT_EQ(rows[at][1], "5 minutes from -4.0 to -3.5 \xC2\xB0" "C");
      EXPECT_EQ(rows[at + 1], (std::vector<std::string>{"", "10 minutes from 0.5 to 1.0 \xC2\xB0" "C"}));
      EXPECT_EQ(rows[at + 4], (std::vector<std::string>{"", "10 minutes from 9.0 to 9.5 \xC2\xB0" "C"}));
    }
  }
}

// A reading or a mean that rounds to zero from below is written as the program writes it
// on screen and on paper: "0.0", without a sign, in every kind of export.
TEST_F(ExportTest, ZeroIsWrittenWithoutASign) {
  Spec spec = TwoChannels();
  // The mean is -0.08 / 6, which rounds to zero as well.
  spec.channels[0].values = {-0.0, 0.1, -0.2, 0.0, 0.06, -0.04};
  const struct {
    uint32_t kind;
    bool tab;
    bool delimited;
  } cases[] = {{2, false, true}, {5, true, true}, {3, false, false}, {4, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind);
    const std::string path = Export(spec, c.kind, kEnglish, "zero" + std::to_string(c.kind));
    ASSERT_NE(path, "") << std::hex << lastError_;
    EXPECT_EQ(ReadAll(path).find("-0.0"), std::string::npos);
    if (!c.delimited) continue;
    const Rows rows = ReadCsv(path, "cp1252", c.tab);
    size_t header = 0;
    ASSERT_NE(FindRow(rows, "Reading", &header), nullptr);
    const char* readings[] = {"0.0", "0.1", "-0.2", "0.0", "0.1", "0.0"};
    for (size_t r = 0; r < std::size(readings); ++r) {
      ASSERT_LT(header + 1 + r, rows.size());
      ASSERT_GE(rows[header + 1 + r].size(), 5u);
      EXPECT_EQ(rows[header + 1 + r][4], readings[r]) << "reading " << r + 1;
    }
    const std::pair<const char*, const char*> summary[] = {{"Average", "0.0"}, {"Highest", "0.1"}, {"Lowest", "-0.2"}};
    for (const auto& [label, value] : summary) {
      const std::vector<std::string>* row = FindRow(rows, label);
      ASSERT_NE(row, nullptr) << label;
      ASSERT_GE(row->size(), 5u) << label;
      EXPECT_EQ((*row)[4], value) << label;
    }
  }
}

// A reading the logger marks absent (status 0x8000) stands for nothing: not in the mean,
// the highest and the lowest, not in the out-of-specification bands and their time, as
// the program's reports leave it out. A channel with no reading left has no summary.
TEST_F(ExportTest, AbsentReadingsCountNowhere) {
  Spec spec = TwoChannels();
  // Ten minutes apart; 20.0 and 0.0 are absent. Present: 5.0, 9.1, 1.6 and -3.5, the
  // last of which stands for half an interval.
  spec.channels[0].values = {5.0, 20.0, 9.1, 1.6, 0.0, -3.5};
  spec.channels[0].status = {0, 0x8000, 0, 0, 0x8000, 0};
  spec.channels[1].status = std::vector<uint16_t>(6, 0x8000);
  const std::string mean = Fixed((5.0 + 9.1 + 1.6 - 3.5) / 4, 1);
  for (const bool tab : {false, true}) {
    SCOPED_TRACE(tab ? "tab" : "comma");
    const std::string path = Export(spec, tab ? 5 : 2, kEnglish, "absent.txt");
    ASSERT_NE(path, "") << std::hex << lastError_;
    const Rows rows = ReadCsv(path, "cp1252", tab);
    const struct {
      const char* label;
      std::string air;
      std::string humidity;
    } summary[] = {{"Average", mean, ""}, {"Highest", "9.1", ""}, {"Lowest", "-3.5", ""}};
    for (const auto& s : summary) {
      const std::vector<std::string>* row = FindRow(rows, s.label);
      ASSERT_NE(row, nullptr) << s.label;
      ASSERT_GE(row->size(), 5u) << s.label;
      EXPECT_EQ((*row)[4], s.air) << s.label;
      EXPECT_EQ(row->size() > 5 ? (*row)[5] : "", s.humidity) << s.label;
    }
    const std::vector<std::string>* limits = FindRow(rows, "Spec.");
    ASSERT_NE(limits, nullptr);
    ASSERT_GE(limits->size(), 2u);
    EXPECT_EQ((*limits)[1], "Air Temp 2.0 to 8.0 \xC2\xB0" "C, Out of Spec = 3 ( 25 minutes )");
    size_t at = 0;
    ASSERT_NE(FindRow(rows, "Air Temp", &at), nullptr);
    ASSERT_LT(at + 3, rows.size());
    EXPECT_EQ(rows[at][1], "5 minutes from -4.0 to -3.5 \xC2\xB0" "C");
    EXPECT_EQ(rows[at + 1], (std::vector<std::string>{"", "10 minutes from 1.5 to 2.0 \xC2\xB0" "C"}));
    EXPECT_EQ(rows[at + 2], (std::vector<std::string>{"", "10 minutes from 9.0 to 9.5 \xC2\xB0" "C"}));
    EXPECT_EQ(rows[at + 3], (std::vector<std::string>{"Humidity", " None"}));
  }
}

// The program's English texts by string id (program/resources/strings/en.txt).
std::string ProgramText(uint32_t id) {
  std::ifstream in(fs::path(VELMORA_SOURCE_DIR) / "program/resources/strings/en.txt");
  const std::string key = std::to_string(id) + "\t";
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(key, 0) != 0) continue;
    const size_t open = line.find('"');
    const size_t close = line.rfind('"');
    return open < close ? line.substr(open + 1, close - open - 1) : std::string();
  }
  return {};
}

// A channel without a description of its own is named in an export as the program names
// it on screen (its string of the names 14101 to 14119, or none); the channel object's
// own name (none here) never stands in for it.
TEST_F(ExportTest, ChannelsAreNamedAsTheProgramNamesThem) {
  struct Named {
    uint16_t location;
    uint16_t position;     // colour code (product type 2)
    uint32_t programText;  // 0: no name
  };
  const struct {
    uint32_t productType;
    std::vector<Named> channels;
  } cases[] = {
      {3, {{1, 0, 14101}, {2, 0, 14102}, {0, 0, 14105}, {3, 0, 14105}}},  // the last two: auto detect
      {2,
       {{1, 1, 14110}, {1, 3, 14111}, {1, 2, 14101}, {2, 0, 14119}, {2, 1, 14112}, {2, 8, 14119},
        {2, 9, 0}, {2, 255, 0}}},  // no colour of that code
      {4, {{2, 0, 14102}, {0, 0, 14101}}},
      {13, {{0, 0, 14102}}},
      {1, {{2, 0, 14102}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.productType);
    Spec spec;
    spec.productType = c.productType;
    for (const Named& n : c.channels) {
      Channel channel;
      channel.nameText = 0;
      channel.location = n.location;
      channel.position = n.position;
      channel.values = {5.0, 9.0};
      spec.channels.push_back(channel);
    }
    const std::string path = Export(spec, 2, kEnglish, "named.csv");
    ASSERT_NE(path, "") << std::hex << lastError_;
    const Rows rows = ReadCsv(path, "cp1252", false);
    size_t header = 0;
    ASSERT_NE(FindRow(rows, "Reading", &header), nullptr);
    size_t list = 0;
    ASSERT_NE(FindRow(rows, "List of periods out-of-specification", &list), nullptr);
    ASSERT_GE(rows[header].size(), 4 + c.channels.size());
    ASSERT_LT(list + c.channels.size(), rows.size());
    for (size_t i = 0; i < c.channels.size(); ++i) {
      const Named& n = c.channels[i];
      SCOPED_TRACE(testing::Message() << "location " << n.location << " colour " << n.position);
      const std::string name = n.programText != 0 ? ProgramText(n.programText) : std::string();
      ASSERT_TRUE(n.programText == 0 || !name.empty()) << "no string " << n.programText;
      EXPECT_EQ(rows[header][4 + i], name + " (\xC2\xB0" "C)");
      // The out-of-specification list names the channel the same way.
      EXPECT_EQ(rows[list + 1 + i][0], name);
    }
  }
}

// Every cell a SYLK file writes lies inside its bounds record, and the bounds are no larger.
void CheckSylkBounds(const std::string& text) {
  uint64_t rows = 0;
  uint64_t columns = 0;
  uint64_t maxRow = 0;
  uint64_t maxColumn = 0;
  uint64_t row = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    ASSERT_NE(end, std::string::npos) << "every record ends with CR LF";
    const std::string record = text.substr(start, end - start);
    if (record.rfind("B;", 0) == 0) {
      ASSERT_EQ(std::sscanf(record.c_str(), "B;Y%lu;X%lu", &rows, &columns), 2);
    } else if (record.rfind("C;", 0) == 0) {
      if (record.rfind("C;Y", 0) == 0) row = std::stoull(record.substr(3));
      const size_t x = record.find("X");
      const uint64_t column = std::stoull(record.substr(x + 1));
      maxRow = std::max(maxRow, row);
      maxColumn = std::max(maxColumn, column);
    }
    start = end + 2;
  }
  EXPECT_EQ(rows, maxRow);
  EXPECT_EQ(columns, maxColumn);
}

TEST_F(ExportTest, SpreadsheetReadsSylkAndCommaFiles) {
  const struct {
    uint32_t kind;
    const char* name;
    Layout layout;
    bool information;
  } cases[] = {
      {4, "all.slk", {true, true}, true},
      {8, "numbers.slk", {true, false}, false},
      {9, "dates.slk", {false, true}, false},
      {2, "comma.csv", {true, true}, true},
  };
  Spec spec = TwoChannels();
  spec.description = kTrickyDescription;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Export(spec, c.kind, kEnglish, c.name);
    ASSERT_NE(path, "") << std::hex << lastError_;
    const Rows rows = ReadSheet(path);
    CheckTable(rows, c.layout, spec, true, c.information);
    if (c.kind != 2) CheckSylkBounds(ReadAll(path));
    if (c.kind == 4) {
      // The semicolon reaches the cell instead of starting a field; line breaks are blanks.
      const std::vector<std::string>* description = FindRow(rows, "Descr.");
      ASSERT_NE(description, nullptr);
      ASSERT_GE(description->size(), 2u);
      EXPECT_EQ((*description)[1], "Says \"go\", then; =1+2\tX  Y");
    }
    EXPECT_EQ(FindRow(rows, "Descr.") != nullptr, c.information);
  }
}

TEST_F(ExportTest, SylkBoundsCoverEveryCell) {
  // Product type 2 with entries, a channel without bands, no channel records' count in the
  // trip record: layouts whose row counts depend on what is actually written.
  Spec spec = TwoChannels();
  spec.productType = 2;
  spec.revision = 0;
  spec.entries = {"Ann", "Bob", "Cy", "Di", "Ed", "Flo", "Gus"};
  spec.channels[1].specLow = 0;
  spec.channels[1].specHigh = 100;
  Spec noEntries = spec;
  noEntries.entries.clear();
  Spec oneChannel = TwoChannels();
  oneChannel.channels.resize(1);
  for (const Spec& s : {spec, noEntries, oneChannel}) {
    for (uint32_t kind : {4u, 8u, 9u}) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << " entries " << s.entries.size());
      const std::string path = Export(s, kind, kEnglish, "bounds.slk");
      ASSERT_NE(path, "") << std::hex << lastError_;
      CheckSylkBounds(ReadAll(path));
    }
  }
}

// The golden device: product type 2 with a battery voltage, seven entries and texts
// beyond ASCII.
Spec GoldenSpec() {
  Spec spec = TwoChannels();
  spec.productType = 2;
  // Named by colour code: an internal red sensor and the humidity beside it.
  spec.channels[0].location = 1;
  spec.channels[0].position = 1;
  spec.revision = 0;
  spec.minor = 5;
  spec.description = "K\xFChlkette \"Nord\"; Tor 4";  // system code page
  spec.entries = {"Ann", "Bob", "Cy", "Di", "Ed", "Flo", "Gus"};
  spec.batteryPercent = 4;
  return spec;
}

TEST_F(ExportTest, GoldenFiles) {
  const bool update = std::getenv("VELMORA_UPDATE_GOLDEN") != nullptr;
  const fs::path golden = kHere / "golden";
  const struct {
    uint16_t language;
    const char* tag;
    const char* codePage;
  } languages[] = {{kEnglish, "en", "cp1252"}, {kGerman, "de", "cp1252"}, {kJapanese, "ja", "cp932"}};
  for (const auto& language : languages) {
    for (uint32_t kind = 2; kind <= 11; ++kind) {
      const bool sylk = kind == 4 || kind == 8 || kind == 9;
      for (bool utf16 : {false, true}) {
        if (sylk && utf16) continue;
        const std::string name = std::string("kind") + std::to_string(kind) + "_" + language.tag +
                                 (utf16 ? "_utf16" : "") + (sylk ? ".slk" : ".txt");
        SCOPED_TRACE(name);
        const std::string path =
            Export(GoldenSpec(), kind | (utf16 ? kUtf16 : 0), language.language, name);
        ASSERT_NE(path, "") << std::hex << lastError_;
        const std::string bytes = ReadAll(path);
        if (update) {
          fs::create_directories(golden);
          fs::copy_file(path, golden / name, fs::copy_options::overwrite_existing);
        }
        EXPECT_EQ(bytes, ReadAll(golden / name)) << "differs from " << (golden / name);
        if (!utf16) continue;
        // iconv decodes it, and it says what the ANSI file of the same kind says.
        int status = 0;
        RunCommand("iconv -f UTF-16 -t UTF-8 " + Quote(path) + " > /dev/null", &status);
        EXPECT_EQ(status, 0) << "iconv refused it";
        const std::string ansi = Export(GoldenSpec(), kind, language.language, "ansi.txt");
        RunCommand("python3 " + Quote((kHere / "export_check.py").string()) + " same " + Quote(path) +
                " utf-16 " + Quote(ansi) + " " + language.codePage,
            &status);
        EXPECT_EQ(status, 0) << "the UTF-16 text differs from the ANSI text";
      }
    }
  }
  // A SYLK file is the same with and without the UTF-16 bit.
  EXPECT_EQ(ReadAll(Export(GoldenSpec(), 4 | kUtf16, kGerman, "u.slk")),
            ReadAll(golden / "kind4_de.slk"));
}

// A trip over midnight with quotes, a formula start and characters beyond ASCII in the
// device's texts and units, and an instrument line: the second device of the digests.
Spec LongerTripSpec() {
  Spec spec = TwoChannels();
  spec.productType = 3;
  spec.instrument = "F\xFChler 7";
  spec.description = "=Lager \"S\xFC" "d\"; K\xE4lte\t\xB5";
  spec.first = {2004, 12, 0, 31, 22, 45, 0, 0};
  spec.interval = 900;
  Channel flow;
  flow.nameText = 4;
  flow.ownUnit = "m\xB3/h";
  flow.decimals = 2;
  for (size_t c = 0; c < spec.channels.size(); ++c) spec.channels[c].values.clear();
  for (int i = 0; i < 200; ++i) {
    spec.channels[0].values.push_back(4.0 + (i % 37) * 0.31 - (i % 5));
    spec.channels[1].values.push_back(30 + (i * 7) % 61);
    flow.values.push_back(i * 0.125 - 3);
  }
  spec.channels.push_back(flow);
  return spec;
}

// Every export kind in the nine report languages, as code-page text and as UTF-16, keeps
// its bytes: one SHA-256 per language over all of its files (the golden files above show
// the text of English, German and Japanese when one of these changes).
TEST_F(ExportTest, EveryLanguageKeepsItsBytes) {
  const struct {
    uint16_t language;
    const char* digest;
  } languages[] = {
      {0x0405, "ad7466e145ebecea787b5f2641cf524f71f340215b0ac262c971b439ee424aec"},
      {0x0407, "4358df66df3e386d20ac630e454c5f04eebf2e56356c99d2c47b56a796a6f0a0"},
      {0x0409, "d81752076da0c7f9b3f2c8b6a1c83f2c8737e390f4eb588854bfb8c402131ee7"},
      {0x040A, "77829461c35f8a59ca44c4b88faee66e41ac6aeb36afe5d6c251b2bfea8e2db1"},
      {0x040C, "ce8767dc8b67aeefddf0ffb3f1a38e8ebc5f0d1fafc6d0dcbddb57c0ba777a7d"},
      {0x0410, "8bb2d200a9de7d752d4fd016c13f126f4daf4fcf0504540b5d0dbd93f1b6d4fd"},
      {0x0411, "b9bff60dddc7df99f1b02841610dbb178f7f9ac0eb0b1b923308977aab9b5a34"},
      {0x0413, "888ec9e7b1d95eada3864aec5fa99f2bdc30104dbbce9e8c9af8c3ef95abda2b"},
      {0x0415, "74d74573b331a8bc163842c1742922ba2fab7583061996cd696cf79483b25b07"},
  };
  const Spec specs[] = {GoldenSpec(), LongerTripSpec()};
  for (const auto& language : languages) {
    SCOPED_TRACE(testing::Message() << "language 0x" << std::hex << language.language);
    std::string all;
    for (const Spec& spec : specs) {
      for (uint32_t kind = 2; kind <= 11; ++kind) {
        for (bool utf16 : {false, true}) {
          const bool sylk = kind == 4 || kind == 8 || kind == 9;
          if (sylk && utf16) continue;
          const std::string name = "kind" + std::to_string(kind) + (utf16 ? "_utf16" : "");
          const std::string path =
              Export(spec, kind | (utf16 ? kUtf16 : 0), language.language, name);
          ASSERT_NE(path, "") << name << std::hex << lastError_;
          const std::string bytes = ReadAll(path);
          all += name + ":" + std::to_string(bytes.size()) + ":" + bytes;
        }
      }
    }
    EXPECT_EQ(Sha256Hex(all), language.digest);
  }
}

TEST_F(ExportTest, TextReportColumnsLineUpInDoubleByteText) {
  // Widths count bytes of the report's code page, so a caption of double-byte characters
  // and the values under it start at the same byte in every row.
  const std::string path = Export(TwoChannels(), 3, kJapanese, "report.txt");
  ASSERT_NE(path, "") << std::hex << lastError_;
  const std::string text = ReadAll(path);
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  size_t header = 0;
  while (header < lines.size() && lines[header].find("Air Temp (") == std::string::npos) ++header;
  ASSERT_LT(header + 6, lines.size());
  const size_t column = lines[header].find("Air Temp (");
  const size_t dateColumn = lines[header + 1].find("2004/");
  ASSERT_NE(dateColumn, std::string::npos);
  for (size_t r = 0; r < 6; ++r) {
    const std::string& line = lines[header + 1 + r];
    SCOPED_TRACE(line);
    EXPECT_EQ(line.find("2004/"), dateColumn);
    EXPECT_NE(line[column], ' ');
    EXPECT_EQ(line[column - 1], ' ');
  }
}

TEST(ExportPatternsTest, PatternsAndTheirWidths) {
  const struct {
    uint16_t language;
    const char* datePattern;  // given in the save record; "" derives it from the locale
    const char* timePattern;
    const char* wantDate;
    const char* wantTime;
    uint32_t dateWidth;
    uint32_t timeWidth;
  } cases[] = {
      {kGerman, "", "", "d.MMM.yyyy", "HH:mm:ss", 11, 8},
      {kEnglish, "", "", "MMM/d/yyyy", "HH:mm:ss", 11, 8},
      {kJapanese, "", "", "yyyy/MMM/d", "HH:mm:ss", 10, 8},
      {kEnglish, "d/MMM/yyyy", "h:mm:ss", "d/MMM/yyyy", "h:mm:ss", 11, 8},
      {kEnglish, "dddd d MMMM yyyy", "hh:mm:ss tt", "dddd d MMMM yyyy", "hh:mm:ss tt", 49, 11},
  };
  CConnection connection(0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wantDate);
    FILE_SAVE_INFO settings{};
    settings.size = FILE_SAVE_INFO_SIZE;
    settings.fileType = 3;
    settings.language = c.language;
    std::memcpy(settings.exportSettings + 4, c.datePattern, std::strlen(c.datePattern));
    std::memcpy(settings.exportSettings + 68, c.timePattern, std::strlen(c.timePattern));
    CTextReportFile report(&connection, &settings);
    ASSERT_TRUE(report.LoadDateTimePatterns());
    EXPECT_EQ(report.DatePattern(), c.wantDate);
    EXPECT_EQ(report.TimePattern(), c.wantTime);
    EXPECT_EQ(report.EstimateDateWidth(), c.dateWidth);
    EXPECT_EQ(report.EstimateTimeWidth(), c.timeWidth);
  }
}

TEST_F(ExportTest, RefusedExportsLeaveNoFile) {
  Spec type7 = TwoChannels();
  type7.productType = 7;
  Spec reader = TwoChannels();
  reader.productType = 5;
  Spec empty = TwoChannels();
  for (Channel& c : empty.channels) c.values.clear();
  Spec huge = TwoChannels();
  huge.readingCount = 0xFFFFFFF0u;  // a trip record no device can hold
  const struct {
    const char* name;
    Spec spec;
    int32_t error;  // 0: only that it fails
  } cases[] = {
      {"type 7 without stored readings", type7, 0},
      {"reader", reader, VMAPI_ERR_UNSUPPORTED},
      {"no readings", empty, 0},
      {"huge count", huge, VMAPI_ERR_OUT_OF_MEMORY},
  };
  for (const auto& c : cases) {
    for (uint32_t kind : {2u, 3u, 4u}) {
      SCOPED_TRACE(testing::Message() << c.name << " kind " << kind);
      EXPECT_EQ(Export(c.spec, kind, kEnglish, "refused"), "");
      if (c.error != 0) {
        EXPECT_EQ(lastError_, c.error);
      }
      EXPECT_TRUE(fs::is_empty(dir_));
    }
  }
}

}  // namespace
