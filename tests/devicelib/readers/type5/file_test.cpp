// Readers in data files: a reader saved to a compact data file and loaded back answers as
// before, and the reader itself, which has no readings, is not exported.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "devicelib/readers/type5/type5.h"
#include "tests/devicelib/readers/type5/reader_test_support.h"
#include "tests/support/byte_text.h"
#include "vmapi.h"
#include "vmapi_files.h"

namespace {

namespace fs = std::filesystem;
using namespace readertest;
using simdev::Type13Logger;
using testsupport::Bytes;
using testsupport::HexOf;

// The reader is opened on its port. The logger is not started; it serves only to build a record
// from its memory.
constexpr unsigned kReaderCom = 81;
constexpr unsigned kLoggerCom = 82;

struct ReaderView : ReaderRecords {
  VERSION_INFO version{};
  ABOUT_INFO about{};
};

// The assertions end only this function, so a caller must look at HasFatalFailure before it uses
// the view. Each size field is set before the call that fills its record.
void ReadReader(DEVICE_HANDLE* h, ReaderView& v) {
  v.version.size = VERSION_INFO_SIZE;
  ASSERT_EQ(Velmora_GetVersionInfo(h, &v.version), 1) << std::hex << Error(h);
  v.about.size = ABOUT_INFO_SIZE;
  ASSERT_EQ(Velmora_GetAboutInfo(h, &v.about, 0), 1) << std::hex << Error(h);
  ReadReaderRecords(h, v);
}

class ReaderFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(readertest::UseQuickProfiles());
    // mkdtemp writes the final name over the six X's, so this has to be a writable array.
    char folder[] = "/tmp/velmora-readerfile-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    dir_ = folder;
    // A type-14 logger that logged 700 readings every 15 minutes, kept by a type-11 reader
    // that also has a password.
    simdev::Type13Config config;
    config.variant = 1;
    config.intervalMinutes = 15;
    // The logger counts its start in minutes since 2000, hence the division of the seconds by 60.
    config.startMinutes = static_cast<uint32_t>(Type13Logger::SecondsSince2000(2024, 2, 1, 8, 0) / 60);
    std::vector<uint8_t> codes(700);
    // The codes climb in steps of 3 from 30 to 177 and start again after 50 readings.
    for (size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<uint8_t>(30 + (i * 3) % 150);
    Type13Logger logger(kLoggerCom);
    // The order matters: the image is made from the configuration, the readings are logged into
    // it, the logger takes it, and only then is the record built.
    std::vector<uint8_t> m = Type13Logger::MakeMemory(config);
    Type13Logger::LogReadings(m, codes);
    logger.SetMemory(m);
    const Bytes record = simdev::Type13LoggerRecord(logger);
    sim_ = std::make_unique<SimulatedReader>(kReaderCom, ReaderLayoutOf(11, 4, 0));
    sim_->SetLineRate(0);
    ReaderSettings s;
    s.protectedOn = true;
    s.password = "Depot";
    sim_->SetSettings(s);
    // The same record twice gives the reader two data groups.
    sim_->SetDataArea(simdev::JoinRecords({record, record}));
    sim_->Start();
    reader_ = OpenHandle(kReaderCom, {11});
    ASSERT_NE(reader_, nullptr);
    // The reader is protected, and its state record is refused until the password is confirmed.
    // Without this step the helper that reads the records would fail.
    ASSERT_EQ(Velmora_ConfirmPassword(reader_, "Depot", VMAPI_TEXT_LENGTH_AUTO, 0x1107), 1);
  }
  void TearDown() override {
    for (DEVICE_HANDLE* h : {reader_, loaded_}) {
      if (h != nullptr) Velmora_CloseDevice(h);
    }
    // With an error code, a folder that cannot be removed does not throw out of the teardown.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string Path(const char* name) const { return (fs::path(dir_) / name).string(); }
  int32_t Save(DEVICE_HANDLE* h, const std::string& path, uint32_t fileType,
               const FILE_SAVE_INFO* base = nullptr) {
    FILE_SAVE_INFO settings{};
    if (base != nullptr) settings = *base;
    // Size and file type are set after the copy, so they win over whatever the base settings held.
    settings.size = FILE_SAVE_INFO_SIZE;
    settings.fileType = fileType;
    return Velmora_SaveFileEx(h, path.c_str(), nullptr, &settings);
  }
  // The handle has no port and gets its content from the file. It is returned even when loading
  // failed, so the caller must keep it in loaded_ for TearDown to close.
  DEVICE_HANDLE* Load(const std::string& path) {
    DEVICE_HANDLE* h = Velmora_CreateDevice();
    EXPECT_NE(h, nullptr);
    EXPECT_EQ(Velmora_LoadFile(h, path.c_str(), nullptr, 0), 1) << std::hex << Error(h);
    return h;
  }

  std::string dir_;
  std::unique_ptr<SimulatedReader> sim_;
  DEVICE_HANDLE* reader_ = nullptr;
  DEVICE_HANDLE* loaded_ = nullptr;
};

TEST_F(ReaderFiles, AReaderSavedAndLoadedBackAnswersAsBefore) {
  const std::string path = Path("reader.lcf");
  ASSERT_EQ(Save(reader_, path, VMAPI_FILE_COMPACT), 1) << std::hex << Error(reader_);
  ReaderView before;
  ReadReader(reader_, before);
  if (HasFatalFailure()) return;
  loaded_ = Load(path);
  ReaderView after;
  ReadReader(loaded_, after);
  if (HasFatalFailure()) return;
  // Comparing whole records as hex text also covers the fields that no test names.
  EXPECT_EQ(HexOf(after.version), HexOf(before.version));
  EXPECT_EQ(HexOf(after.about), HexOf(before.about));
  EXPECT_EQ(HexOf(after.general), HexOf(before.general));
  EXPECT_EQ(HexOf(after.logging), HexOf(before.logging));
  EXPECT_EQ(HexOf(after.display), HexOf(before.display));
  EXPECT_EQ(HexOf(after.extended), HexOf(before.extended));
  // The settings leave the memory option at its default, so the name has no "-XBK" ending.
  EXPECT_STREQ(after.general.modelCode, "NW-QV");
  // The loaded reader still knows its password state.
  EXPECT_EQ(Velmora_HasPassword(loaded_), 0x1107);
}

TEST_F(ReaderFiles, TheReaderItselfIsNotExported) {
  for (uint32_t kind : {2u, 3u, 4u, 5u}) {
    SCOPED_TRACE(kind);
    const std::string path = Path(("reader" + std::to_string(kind) + ".txt").c_str());
    EXPECT_EQ(Save(reader_, path, kind), 0);
    EXPECT_EQ(Error(reader_), VMAPI_ERR_UNSUPPORTED);
    // A refused export must not leave even an empty file behind.
    EXPECT_FALSE(fs::exists(path));
  }
}

}  // namespace
