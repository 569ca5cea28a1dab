// Loggers of types 13 and 14 downloaded from the simulator through the C API, saved as a
// compact data file and loaded back into a handle without a port. The loaded device must
// answer every record and every reading as the logger did; the file's bytes are checked
// against the format's layout with a CRC-32C routine of this test's own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "devicelib/base/connection.h"
#include "devicelib/context/comm_profile.h"
#include "devicelib/device/device.h"
#include "devicelib/device/device_file_section.h"
#include "devicelib/files/compact_file.h"
#include "devicelib/files/compact_file_sections.h"
#include "devicelib/memory/memory_image.h"
#include "tests/devicelib/support/no_records.h"
#include "platform/clock.h"
#include "tests/devices/type13_logger.h"
#include "tests/devicelib/loggers/type12/type12_test_support.h"
#include "tests/support/byte_text.h"
#include "vmapi.h"
#include "vmapi_files.h"

namespace {

namespace fs = std::filesystem;
using simdev::Type13Config;
using simdev::Type13Logger;
using testsupport::Bytes;
using testsupport::U32;
using testsupport::U16;
using testsupport::ReadFile;
using testsupport::HexOf;
using testsupport::Hex;
using type12test::CelsiusOf;
using type12test::QuickProfile;
using type12test::SecondsOf;

constexpr unsigned kCom = 43;
constexpr uint32_t kInterval = 900;  // seconds: the configuration's 15 minutes

// Reflected CRC-32C, bit by bit: polynomial 0x82F63B78, initial value and final XOR all
// ones. Written apart from the library's table-driven CRC on purpose.
uint32_t Crc32c(const uint8_t* data, size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0x82F63B78u & (0u - (crc & 1u)));
  }
  return ~crc;
}




// Everything a device answers through the C API, read the same way from the live logger
// and from the loaded file.
struct DeviceView {
  VERSION_INFO version{};
  ABOUT_INFO about{};
  GENERAL_INFO general{};
  LOGGING_INFO logging{};
  READINGS_INFO readings{};
  CHANNEL_RECORD channel{};
  DISPLAY_INFO display{};
  alignas(EXTENDED_INFO) uint8_t extended[34] = {};
  std::vector<READING_ENTRY> timed;            // every reading
  std::vector<READING_VALUE_STATUS> withStatus;  // every reading
  std::vector<READING_ENTRY> range;            // readings 100 to 109
  std::vector<READING_ENTRY> recent;           // the newest 5
};

// Reads every record and reading of the handle's device; an empty result is a failure
// already reported.
void ReadView(DEVICE_HANDLE* h, DeviceView& v) {
  auto error = [h] { return testing::Message() << std::hex << Velmora_GetLastError(h); };
  v.version.size = VERSION_INFO_SIZE;
  ASSERT_EQ(Velmora_GetVersionInfo(h, &v.version), 1) << error();
  v.about.size = ABOUT_INFO_SIZE;
  ASSERT_EQ(Velmora_GetAboutInfo(h, &v.about, 0), 1) << error();
  v.general.size = GENERAL_INFO_SIZE;
  v.logging.size = LOGGING_INFO_SIZE;
  v.readings.size = READINGS_INFO_SIZE;
  v.channel.size = CHANNEL_RECORD_SIZE;
  for (MEASUREMENT_BLOCK& b : v.channel.blocks) b.unit = 1;
  v.display.size = DISPLAY_INFO_SIZE;
  v.extended[0] = sizeof v.extended;
  ASSERT_EQ(Velmora_GetInfo(h, &v.general, &v.logging, &v.readings, 1, &v.channel, &v.display,
                            reinterpret_cast<EXTENDED_INFO*>(v.extended), 0),
            1)
      << error();

  const uint32_t n = v.readings.readingCount;
  v.timed.assign(n + 1, READING_ENTRY{});
  READINGS_REQUEST_KIND2 timed{};
  timed.size = READINGS_REQUEST_KIND2_SIZE64;
  timed.unit = 1;
  timed.entries = v.timed.data();
  ASSERT_EQ(Velmora_GetReadingsEx(h, READING_KIND_TIMED, &timed, 0, 0, 0xFFFFFFFFu, 0), 1)
      << error();
  ASSERT_EQ(timed.count, n);
  v.timed.resize(n);

  v.withStatus.assign(n + 1, READING_VALUE_STATUS{});
  READINGS_REQUEST plain{};
  plain.size = READINGS_REQUEST_SIZE64;
  plain.unit = 1;
  plain.entries = v.withStatus.data();
  ASSERT_EQ(Velmora_GetReadingsEx(h, READING_KIND_VALUE_STATUS, &plain, 0, 0, 0xFFFFFFFFu, 0), 1)
      << error();
  ASSERT_EQ(plain.count, n);
  v.withStatus.resize(n);

  if (n >= 110) {
    v.range.assign(10, READING_ENTRY{});
    timed.entries = v.range.data();
    ASSERT_EQ(Velmora_GetReadingsEx(h, READING_KIND_TIMED, &timed, 0, 100, 110, 0), 1) << error();
    ASSERT_EQ(timed.count, 10u);
  }
  v.recent.assign(5, READING_ENTRY{});
  timed.entries = v.recent.data();
  ASSERT_EQ(Velmora_GetRecentReadingsEx(h, READING_KIND_TIMED, &timed, 0, 5, 0), 1) << error();
  v.recent.resize(timed.count);
}

class Type12FileEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SetStoredProfile(QuickProfile(), 12, COMM_KIND_SERIAL), 1);
    char folder[] = "/tmp/velmora-t12file-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    dir_ = folder;
  }
  void TearDown() override {
    for (DEVICE_HANDLE* h : {live_, loaded_}) {
      if (h != nullptr) Velmora_CloseDevice(h);
    }
    if (sim_) sim_->Stop();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // A logger of this variant that has logged `codes`, downloaded whole through the API.
  void Download(uint8_t variant, const std::vector<uint8_t>& codes) {
    Type13Config c;
    c.variant = variant;
    c.description = variant == 0 ? "Cold room 3" : "Dock B";
    c.intervalMinutes = kInterval / 60;
    c.upperAlarm = 120;
    c.lowerAlarm = 90;
    c.startMinutes =
        static_cast<uint32_t>(Type13Logger::SecondsSince2000(2024, 2, 1, 8, 0) / 60);
    c.statusWord = 1234;
    c.tripNumber = 7;
    config_ = c;
    codes_ = codes;
    std::vector<uint8_t> m = Type13Logger::MakeMemory(c);
    Type13Logger::LogReadings(m, codes);
    // A fresh logger on the port for every download.
    sim_.reset();  // the old one gives up the port's mapping as it goes
    sim_ = std::make_unique<Type13Logger>(kCom);
    sim_->SetLineRate(0);
    sim_->SetMemory(m);
    sim_->Start();

    live_ = Velmora_CreateDevice();
    ASSERT_NE(live_, nullptr);
    ASSERT_EQ(Velmora_InitSerialConnection(live_, kCom, nullptr, 0), 1);
    std::vector<uint32_t> order = {13, 14};
    ASSERT_EQ(Velmora_SetIdentifyOrder(live_, order.data(), 2), 1);
    ASSERT_EQ(Velmora_ConfirmPassword(live_, "", 0, 0x3), 1)
        << std::hex << Velmora_GetLastError(live_);
    ReadView(live_, downloaded_);
  }

  std::string Save(const char* name, uint32_t fileType, const FILE_SAVE_INFO* base = nullptr) {
    FILE_SAVE_INFO settings{};
    if (base != nullptr) settings = *base;
    settings.size = FILE_SAVE_INFO_SIZE;
    settings.fileType = fileType;
    const std::string path = (fs::path(dir_) / name).string();
    EXPECT_EQ(Velmora_SaveFileEx(live_, path.c_str(), nullptr, &settings), 1)
        << std::hex << Velmora_GetLastError(live_);
    return path;
  }

  std::unique_ptr<Type13Logger> sim_;
  Type13Config config_;
  std::vector<uint8_t> codes_;
  std::string dir_;
  DEVICE_HANDLE* live_ = nullptr;
  DEVICE_HANDLE* loaded_ = nullptr;
  DeviceView downloaded_;
};

// The values and times the simulator's memory gives, not the library's decoding.
void ExpectLoggedReadings(const DeviceView& v, const std::vector<uint8_t>& codes,
                          int64_t startSeconds) {
  const size_t held = std::min(codes.size(), Type13Logger::kReadingCapacity);
  const size_t lost = codes.size() - held;
  ASSERT_EQ(v.timed.size(), held);
  for (size_t i = 0; i < held; ++i) {
    SCOPED_TRACE(i);
    ASSERT_DOUBLE_EQ(v.timed[i].value, CelsiusOf(codes[lost + i]));
    ASSERT_EQ(SecondsOf(v.timed[i].time), startSeconds + int64_t(lost + i) * kInterval);
  }
}

TEST_F(Type12FileEndToEnd, SavedAndLoadedBackEveryRecordAndReadingIsTheSame) {
  struct Case {
    const char* name;
    uint8_t variant;
    size_t logged;
  };
  const Case cases[] = {
      {"type 13, a part-filled ring", 0, 300},
      {"type 14, a wrapped ring", 1, 2500},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<uint8_t> codes(k.logged);
    for (size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<uint8_t>(20 + (i * 7) % 181);
    Download(k.variant, codes);
    if (HasFatalFailure()) return;
    const int64_t start = int64_t{config_.startMinutes} * 60;
    ASSERT_EQ(downloaded_.general.productType, k.variant == 0 ? 13u : 14u);
    ExpectLoggedReadings(downloaded_, codes_, start);

    const auto saving = std::chrono::steady_clock::now();
    const std::string path = Save("trip.lcf", VMAPI_FILE_COMPACT);
    // The save reads the logger once more; its records as it saw them are the reference.
    DeviceView reference;
    ReadView(live_, reference);
    if (HasFatalFailure()) return;

    loaded_ = Velmora_CreateDevice();
    ASSERT_NE(loaded_, nullptr);
    ASSERT_EQ(Velmora_LoadFile(loaded_, path.c_str(), nullptr, 0), 1)
        << std::hex << Velmora_GetLastError(loaded_);
    DeviceView back;
    ReadView(loaded_, back);
    if (HasFatalFailure()) return;
    const auto tookSeconds = std::chrono::ceil<std::chrono::seconds>(std::chrono::steady_clock::now() - saving).count();

    EXPECT_EQ(HexOf(back.version), HexOf(reference.version));
    EXPECT_EQ(HexOf(back.about), HexOf(reference.about));
    EXPECT_EQ(HexOf(back.logging), HexOf(reference.logging));
    EXPECT_EQ(HexOf(back.readings), HexOf(reference.readings));
    EXPECT_EQ(HexOf(back.channel), HexOf(reference.channel));
    EXPECT_EQ(HexOf(back.display), HexOf(reference.display));
    EXPECT_EQ(Hex(back.extended, sizeof back.extended),
              Hex(reference.extended, sizeof reference.extended));
    // The logger's clock was read again while saving: the loaded device tells that time,
    // run on, which lies close to the clock read after the save: apart by no more than
    // the save and the two reads took (however busy the machine), and a second either way
    // for the whole seconds the clock is read in.
    GENERAL_INFO general = back.general;
    EXPECT_NEAR(static_cast<double>(SecondsOf(general.clock)),
                static_cast<double>(SecondsOf(reference.general.clock)), static_cast<double>(tookSeconds + 1));
    general.clock = reference.general.clock;
    EXPECT_EQ(HexOf(general), HexOf(reference.general));

    ExpectLoggedReadings(back, codes_, start);
    ASSERT_EQ(back.timed.size(), reference.timed.size());
    for (size_t i = 0; i < back.timed.size(); ++i) {
      ASSERT_EQ(HexOf(back.timed[i]), HexOf(reference.timed[i])) << i;
      ASSERT_EQ(HexOf(back.withStatus[i]), HexOf(reference.withStatus[i])) << i;
    }
    // Ranges that do not start at reading 0 keep their own times.
    ASSERT_EQ(back.range.size(), reference.range.size());
    for (size_t i = 0; i < back.range.size(); ++i) {
      EXPECT_EQ(HexOf(back.range[i]), HexOf(back.timed[100 + i])) << i;
      EXPECT_EQ(HexOf(reference.range[i]), HexOf(reference.timed[100 + i])) << i;
    }
    ASSERT_EQ(back.recent.size(), 5u);
    ASSERT_EQ(reference.recent.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
      const size_t n = back.timed.size() - 5 + i;
      EXPECT_EQ(HexOf(back.recent[i]), HexOf(back.timed[n])) << i;
      EXPECT_EQ(HexOf(reference.recent[i]), HexOf(reference.timed[n])) << i;
    }

    Velmora_CloseDevice(loaded_);
    loaded_ = nullptr;
    Velmora_CloseDevice(live_);
    live_ = nullptr;
  }
}

TEST_F(Type12FileEndToEnd, TheSavedFileFollowsTheCompactLayout) {
  std::vector<uint8_t> codes(2100);
  for (size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<uint8_t>(40 + i % 120);
  Download(1, codes);
  if (HasFatalFailure()) return;
  const SYSTEMTIME before = plat::UtcNow();
  const std::string path = Save("layout.lcf", VMAPI_FILE_COMPACT);
  const SYSTEMTIME after = plat::UtcNow();
  const Bytes f = ReadFile(path);
  ASSERT_GE(f.size(), 254u + 12u);

  // The header text, zero-padded to 64 bytes; stream mode and its parameters zero.
  static const char kText[] = "Logger Compact Data File\nv1.00\n\x1A\xE1";
  ASSERT_EQ(sizeof kText - 1, 33u);
  Bytes header(64, 0);
  std::memcpy(header.data(), kText, 33);
  EXPECT_EQ(Hex(Bytes(f.begin(), f.begin() + 64)), Hex(header));
  EXPECT_EQ(Hex(Bytes(f.begin() + 64, f.begin() + 80)), Hex(Bytes(16, 0)));

  // The header record: revision 3, the library's versions as creator and last writer,
  // no passwords, the creation zone and time, no item block, and its check value.
  EXPECT_EQ(U32(f, 80), 3u);
  for (size_t i = 0; i < 4; ++i) {
    const uint32_t version[4] = {2, 5, 68, 1};
    EXPECT_EQ(U32(f, 84 + 4 * i), version[i]) << i;
    EXPECT_EQ(U32(f, 100 + 4 * i), version[i]) << i;
  }
  EXPECT_EQ(Hex(Bytes(f.begin() + 116, f.begin() + 220)), Hex(Bytes(104, 0)))
      << "flags and password fields of a file without passwords";
  EXPECT_EQ(static_cast<int32_t>(U32(f, 220)), -plat::CurrentZone().bias);
  SYSTEMTIME created{};
  created.wYear = U16(f, 226);
  created.wMonth = U16(f, 228);
  created.wDay = U16(f, 230);
  created.wHour = U16(f, 232);
  created.wMinute = U16(f, 234);
  created.wSecond = U16(f, 236);
  EXPECT_GE(SecondsOf(created), SecondsOf(before));
  EXPECT_LE(SecondsOf(created), SecondsOf(after));
  EXPECT_EQ(U32(f, 238), 0u);
  EXPECT_EQ(U32(f, 242), 0u);  // no item block
  ASSERT_EQ(Crc32c(reinterpret_cast<const uint8_t*>("123456789"), 9), 0xE3069283u);
  EXPECT_EQ(U32(f, 246), Crc32c(f.data() + 80, 166));

  // One log cycle at 254 that ends the file: its length, the product type, the image and
  // the running CRC-32C over product type and image.
  EXPECT_EQ(U32(f, 250), 1u);
  const uint32_t length = U32(f, 254);
  ASSERT_EQ(uint64_t{254} + length, f.size());
  EXPECT_EQ(U32(f, 258), 14u);
  EXPECT_EQ(U32(f, f.size() - 4), Crc32c(f.data() + 258, length - 8));
  // The image holds the logger's memory: the readings ring as the logger stored it.
  const std::vector<uint8_t> memory = sim_->Memory();
  const Bytes ring(memory.begin() + Type13Logger::kReadingsAddress, memory.end());
  EXPECT_NE(std::search(f.begin() + 262, f.end() - 4, ring.begin(), ring.end()), f.end() - 4);

  // The library agrees with what the bytes say.
  DATAFILE_ATTRIBUTES attributes{};
  attributes.size = DATAFILE_ATTRIBUTES_SIZE;
  ASSERT_EQ(Velmora_GetFileAttributes(live_, path.c_str(), &attributes), 1);
  EXPECT_EQ(attributes.fileType, static_cast<uint32_t>(VMAPI_FILE_COMPACT));
  EXPECT_EQ(attributes.logCycles, 1u);
  EXPECT_EQ(attributes.passwordFlags & DATAFILE_OPEN_PROTECTED, 0);

  // A changed byte of the header record is caught by its check value.
  Bytes damaged = f;
  damaged[100] ^= 0x01;
  const std::string bad = (fs::path(dir_) / "damaged.lcf").string();
  {
    std::ofstream out(bad, std::ios::binary);
    out.write(reinterpret_cast<const char*>(damaged.data()),
              static_cast<std::streamsize>(damaged.size()));
  }
  loaded_ = Velmora_CreateDevice();
  EXPECT_EQ(Velmora_LoadFile(loaded_, bad.c_str(), nullptr, 0), 0);
  EXPECT_NE(Velmora_GetLastError(loaded_), 0);
}

// A writer that keeps only what the format requires: the device section's head, an empty
// model part and an empty memory image. The file is valid; the device it names cannot
// answer from it, and loading says so with a code.
class MinimalSections : public CCompactDeviceSections {
 public:
  explicit MinimalSections(uint32_t type) : type_(type) {}
  bool GetProductType(CDevice&, uint32_t& productType) override {
    productType = type_;
    return true;
  }
  bool SaveImage(CDevice&, CDataFile& file, const DEVICE_RECORDS&) override {
    const std::vector<uint8_t> head(kDeviceSectionHeadSize, 0);
    const std::vector<uint8_t> model(35, 0);
    return file.Write(head.data(), head.size()) && file.Write(model.data(), model.size()) &&
           CMemoryImage().Save(file) && file.WriteDWord(0);
  }
  std::unique_ptr<CDevice> MakeDevice(CConnection*, uint32_t) override { return nullptr; }
  bool LoadImage(CDevice&, CDataFile&) override { return false; }
  bool Describe(CDevice&, FILE_SUMMARY&) override { return false; }

 private:
  uint32_t type_;
};

TEST_F(Type12FileEndToEnd, AMinimalFileOfAnotherWriterLoadsOrFailsWithACode) {
  for (uint32_t type : {13u, 14u}) {
    SCOPED_TRACE(type);
    const std::string path = (fs::path(dir_) / ("minimal" + std::to_string(type) + ".lcf")).string();
    {
      CConnection connection(0);
      MinimalSections sections(type);
      CCompactFile file(&connection, nullptr, &sections);
      ASSERT_TRUE(file.Open(path.c_str(), kDataFileReadWrite));
      CDevice placeholder(&connection);
      ASSERT_TRUE(file.SaveDevice(&placeholder, NoRecords()));
      ASSERT_TRUE(file.Close());
    }
    DEVICE_HANDLE* handle = Velmora_CreateDevice();
    const int32_t loaded = Velmora_LoadFile(handle, path.c_str(), nullptr, 0);
    if (loaded == 0) {
      EXPECT_NE(Velmora_GetLastError(handle), 0);
    } else {
      GENERAL_INFO general{};
      general.size = GENERAL_INFO_SIZE;
      const int32_t read =
          Velmora_GetInfo(handle, &general, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0);
      if (read == 0) {
        EXPECT_NE(Velmora_GetLastError(handle), 0);
      }
    }
    Velmora_CloseDevice(handle);
  }
}

// Exported right after the logger was found, before anything was downloaded: the export
// reads what it needs itself, or fails with a code.
TEST_F(Type12FileEndToEnd, AnExportRightAfterIdentifyingReadsWhatItNeeds) {
  std::vector<uint8_t> codes(25, 80);
  Download(0, codes);
  DEVICE_HANDLE* fresh = Velmora_CreateDevice();
  ASSERT_EQ(Velmora_InitSerialConnection(fresh, kCom, nullptr, 0), 1);
  const uint32_t order[] = {13};
  ASSERT_EQ(Velmora_SetIdentifyOrder(fresh, order, 1), 1);
  VERSION_INFO version{};
  version.size = VERSION_INFO_SIZE;
  ASSERT_EQ(Velmora_GetVersionInfo(fresh, &version), 1);
  FILE_SAVE_INFO settings{};
  settings.size = FILE_SAVE_INFO_SIZE;
  settings.fileType = 2;
  const std::string path = (fs::path(dir_) / "fresh.csv").string();
  EXPECT_EQ(Velmora_SaveFileEx(fresh, path.c_str(), nullptr, &settings), 1)
      << std::hex << Velmora_GetLastError(fresh);
  std::ifstream in(path);
  size_t lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  EXPECT_GT(lines, codes.size());
  Velmora_CloseDevice(fresh);
}

}  // namespace
