// What the older read-only data files share: how their first bytes are told apart, that a
// save to their codes is refused and leaves the file as it was, that a loaded file saves
// as a compact data file that loads back the same, and exports every reading with its
// time. The fuzz target's seeds are the samples of the tests' writers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "devicelib/files/file_types.h"
#include "tests/devicelib/files/export_rows.h"
#include "tests/devicelib/files/older_file_samples.h"

namespace {

using namespace olderfiles;

const fs::path kHere = VELMORA_OLDER_TEST_DIR;
const fs::path kCorpus = VELMORA_OLDER_CORPUS_DIR;

Bytes Header(const std::string& text, size_t size = kDataFileHeaderSize) {
  Bytes b(size, 0);
  std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(std::min(text.size(), size)), b.begin());
  return b;
}

class OlderFiles : public OlderFileTest {};

TEST_F(OlderFiles, HeadersTellTheFormats) {
  struct Case {
    std::string start;
    size_t size;
    uint32_t code;
  };
  const Case cases[] = {
      {"Logger Data File", 64, kFileTypeLoggerData},
      {"brenic 1.00", 64, kFileTypeBrenic100},
      {"brenic 2.51", 64, kFileTypeBrenic},
      {"brenic 3.05", 64, kFileTypeBrenic},
      {"brenic 1.01", 64, kFileTypeBrenic},  // only "1.00" is the oldest format
      {"brenic ", 64, kFileTypeBrenic},
      {"Fennick Data File", 64, kFileTypeFennick},
      {std::string(kCompactHeaderText), 64, kFileTypeCompact},
      {std::string(kTemplateHeaderText), 64, kFileTypeTemplate},
      {"Logger Data Fil", 64, 0},
      {"Brenic 2.51", 64, 0},
      {"Logger Data File", 63, 0},  // shorter than the header area
      {"", 64, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.start);
    const Bytes b = Header(k.start, k.size);
    EXPECT_EQ(DetectDataFileType(b.data(), b.size()), k.code);
  }
}

// Through the C API: the type code of a file whose header its format accepts, or the
// error of the format's header check.
TEST_F(OlderFiles, AttributesGiveTheCodeOrTheHeaderCheckError) {
  auto ldf = [](uint8_t version, uint8_t zero, uint8_t type, uint8_t firmware) {
    Bytes b = Header("Logger Data File");
    b[17] = version;
    b[18] = zero;
    b[20] = type;
    b[21] = firmware;
    return b;
  };
  struct Case {
    const char* name;
    Bytes bytes;
    uint32_t code;
    int32_t error;
  };
  const Case cases[] = {
      {"data file, type 1", ldf(2, 0, 1, 20), kFileTypeLoggerData, 0},
      {"data file, type 1 of type-3 firmware", ldf(3, 0, 1, 52), kFileTypeLoggerData, 0},
      {"data file, version 4", ldf(4, 0, 1, 20), 0, VMAPI_ERR_FILE_VERSION},
      {"data file, byte 18 set", ldf(2, 1, 1, 20), 0, VMAPI_ERR_FILE_VERSION},
      {"data file, a type without a model", ldf(2, 0, 6, 20), 0, VMAPI_ERR_NO_DEVICE},
      {"brenic 1.00", Header("brenic 1.00"), kFileTypeBrenic100, 0},
      {"brenic 2.51", Header("brenic 2.51"), kFileTypeBrenic, 0},
      {"brenic 3.05", Header("brenic 3.05"), kFileTypeBrenic, 0},
      {"brenic with a comma", Header("brenic 2,51"), 0, VMAPI_ERR_FILE_FORMAT},
      {"no header at all", Header("Something else"), 0, VMAPI_ERR_FILE_FORMAT},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string path = Write("probe.dat", k.bytes);
    DEVICE_HANDLE* h = NewHandle();
    DATAFILE_ATTRIBUTES attributes{};
    attributes.size = DATAFILE_ATTRIBUTES_SIZE;
    const int32_t result = Velmora_GetFileAttributes(h, path.c_str(), &attributes);
    if (k.error == 0) {
      ASSERT_EQ(result, 1) << std::hex << Velmora_GetLastError(h);
      EXPECT_EQ(attributes.fileType, k.code);
      EXPECT_EQ(attributes.logCycles, 1u);
      EXPECT_EQ(attributes.passwordLength, 0u);
    } else {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(Velmora_GetLastError(h), k.error);
    }
  }
}

// The older formats are read only: a save to their codes writes nothing, over an existing
// file or where there is none.
TEST_F(OlderFiles, SavesToTheirCodesAreRefusedAndTheFileStays) {
  const Bytes source = WriteLoggerFile(LdfSample(kLdfVariants[0], 2, 6));
  DEVICE_HANDLE* h = Load(source);
  ASSERT_NE(h, nullptr);
  for (const uint32_t code : {kFileTypeLoggerData, kFileTypeBrenic100, kFileTypeBrenic}) {
    SCOPED_TRACE(code);
    FILE_SAVE_INFO settings{};
    settings.size = FILE_SAVE_INFO_SIZE;
    settings.fileType = code;
    const std::string fresh = (fs::path(dir_) / "fresh.dat").string();
    EXPECT_EQ(Velmora_SaveFileEx(h, fresh.c_str(), nullptr, &settings), 0);
    EXPECT_EQ(Velmora_GetLastError(h), VMAPI_ERR_UNSUPPORTED);
    EXPECT_FALSE(fs::exists(fresh));
    const std::string existing = Write("existing.dat", source);
    EXPECT_EQ(Velmora_SaveFileEx(h, existing.c_str(), nullptr, &settings), 0);
    EXPECT_EQ(ReadBytes(existing), source);
  }
  // The device is as it was loaded.
  View view;
  ReadView(h, 2, view);
  EXPECT_EQ(view.readings.readingCount, 6u);
}

// The rows of a comma-delimited file as Python's csv module reads them.
exportrows::Rows ReadCsv(const std::string& path) {
  int status = 0;
  const exportrows::Rows rows = exportrows::ReadCsvRows(kHere.string(), path, "cp1252", false, &status);
  EXPECT_EQ(status, 0) << "the csv module refused " << path;
  return rows;
}

// Every sample that loads saves as a compact data file that loads back the same, and its
// comma-delimited export holds every reading of every channel with its time.
TEST_F(OlderFiles, LoadedFilesSaveAsCompactFilesAndExportEveryReading) {
  for (const NamedSample& sample : AllSamples()) {
    if (sample.channels == 0) continue;
    SCOPED_TRACE(sample.name);
    int32_t error = 0;
    DEVICE_HANDLE* h = Load(sample.bytes, &error);
    ASSERT_NE(h, nullptr) << std::hex << error;
    View loaded;
    ReadView(h, sample.channels, loaded);
    if (HasFatalFailure()) return;
    ASSERT_GT(loaded.readings.readingCount, 0u);

    FILE_SAVE_INFO settings{};
    settings.size = FILE_SAVE_INFO_SIZE;
    settings.fileType = kFileTypeCompact;
    const std::string compact = (fs::path(dir_) / "saved.lcf").string();
    ASSERT_EQ(Velmora_SaveFileEx(h, compact.c_str(), nullptr, &settings), 1)
        << std::hex << Velmora_GetLastError(h);
    DEVICE_HANDLE* back = NewHandle();
    ASSERT_EQ(Velmora_LoadFile(back, compact.c_str(), nullptr, 0), 1)
        << std::hex << Velmora_GetLastError(back);
    View reread;
    ReadView(back, sample.channels, reread);
    if (HasFatalFailure()) return;
    EXPECT_STREQ(reread.general.serial, loaded.general.serial);
    EXPECT_STREQ(reread.general.description, loaded.general.description);
    EXPECT_EQ(Hex(&reread.readings, sizeof reread.readings), Hex(&loaded.readings, sizeof loaded.readings));
    for (uint32_t ch = 0; ch < sample.channels; ++ch) {
      EXPECT_EQ(Hex(&reread.channels[ch], sizeof reread.channels[ch]),
                Hex(&loaded.channels[ch], sizeof loaded.channels[ch]))
          << "channel " << ch;
      ASSERT_EQ(reread.timed[ch].size(), loaded.timed[ch].size());
      for (size_t i = 0; i < loaded.timed[ch].size(); ++i) {
        ASSERT_EQ(Hex(&reread.timed[ch][i], sizeof(READING_ENTRY)),
                  Hex(&loaded.timed[ch][i], sizeof(READING_ENTRY)))
            << "channel " << ch << " reading " << i;
      }
    }

    settings.fileType = 2;  // comma-delimited text
    settings.exportUnit = kUnitCelsius;
    std::strcpy(reinterpret_cast<char*>(settings.exportSettings) + 4, "yyyy-MM-dd");
    std::strcpy(reinterpret_cast<char*>(settings.exportSettings) + 68, "HH:mm:ss");
    const std::string csv = (fs::path(dir_) / "export.csv").string();
    ASSERT_EQ(Velmora_SaveFileEx(h, csv.c_str(), nullptr, &settings), 1)
        << std::hex << Velmora_GetLastError(h);
    const auto rows = ReadCsv(csv);
    // A reading row: its number, the minutes since the first, date, time and a value per
    // channel.
    size_t at = 0;
    for (uint32_t i = 0; i < loaded.readings.readingCount; ++i) {
      const READING_ENTRY& first = loaded.timed[0][i];
      const std::string number = std::to_string(i + 1);
      while (at < rows.size() && !(rows[at].size() == 4 + sample.channels && rows[at][0] == number)) {
        ++at;
      }
      ASSERT_LT(at, rows.size()) << "no row for reading " << i;
      const std::string when = TimeText(first.time);
      EXPECT_EQ(rows[at][2], when.substr(0, 10)) << i;
      EXPECT_EQ(rows[at][3], when.substr(11)) << i;
      // Each value as the channel's decimals show it.
      for (uint32_t ch = 0; ch < sample.channels; ++ch) {
        const double value = loaded.timed[ch][i].value;
        const std::string& field = rows[at][4 + ch];
        const size_t point = field.find('.');
        const int decimals = point == std::string::npos ? 0 : static_cast<int>(field.size() - point - 1);
        EXPECT_NEAR(std::stod(field), value, 0.5 * std::pow(10.0, -decimals) + 1e-9)
            << "reading " << i << " channel " << ch << ": " << field;
      }
    }
  }
}

// Every seed of the fuzz target is a sample of the writers, as they write it now. With
// VELMORA_WRITE_OLDER_CORPUS set the seeds are written afresh. Seeds of other formats in
// the folder (fennick_*) belong to their own writers.
TEST_F(OlderFiles, FuzzSeedsAreTheWritersSamples) {
  const bool write = std::getenv("VELMORA_WRITE_OLDER_CORPUS") != nullptr;
  std::set<std::string> names;
  for (const NamedSample& sample : AllSamples()) {
    names.insert(sample.name);
    const fs::path path = kCorpus / sample.name;
    if (write) {
      fs::create_directories(kCorpus);
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(sample.bytes.data()),
                static_cast<std::streamsize>(sample.bytes.size()));
    }
    EXPECT_EQ(ReadBytes(path.string()), sample.bytes) << sample.name;
  }
  for (const auto& entry : fs::directory_iterator(kCorpus)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("fennick_", 0) == 0) continue;
    EXPECT_TRUE(names.count(name) == 1) << "a seed no writer makes: " << name;
  }
}

}  // namespace
