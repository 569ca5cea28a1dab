// The base station and a stored logger it holds, saved as compact data files and loaded
// back into handles without a port, and exported as comma-delimited text.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/devicelib/readers/type15/type15_test_support.h"
#include "vmapi_files.h"

namespace {

namespace fs = std::filesystem;
using namespace type15test;

// The station's own records.
struct StationView {
  ABOUT_INFO about{};
  GENERAL_INFO general{};
  DISPLAY_INFO display{};
  alignas(EXTENDED_INFO) uint8_t type[32] = {};
};

int32_t ReadStation(DEVICE_HANDLE* handle, StationView& view, int32_t flags) {
  view.about.size = ABOUT_INFO_SIZE;
  view.general.size = GENERAL_INFO_SIZE;
  view.display.size = DISPLAY_INFO_SIZE;
  auto* type = reinterpret_cast<EXTENDED_INFO*>(view.type);
  type->size = sizeof view.type;
  type->productType = 15;
  return Velmora_GetAboutInfo(handle, &view.about, flags) == 1 &&
                 Velmora_GetInfo(handle, &view.general, nullptr, nullptr, 0, nullptr, &view.display,
                                 type, flags) == 1
             ? 1
             : 0;
}

class Type15Files : public StationTest {
 protected:
  void SetUp() override {
    StationTest::SetUp();
    codes_ = Codes(300);
    sim_.AddRecord(Type15Station::LoggerRecord(LoggerMemory(codes_), {}));
    sim_.SetSettings({0x89, 0, 5, 20, 99, 0, 4, 'Y', 'a', 'r', 'd'});
    sim_.Start();
    Open();
    Confirm();
  }

  std::string PathOf(const char* name) const {
    return (fs::path(::testing::TempDir()) / name).string();
  }
  int32_t Save(DEVICE_HANDLE* handle, const std::string& path, uint32_t fileType,
               FILE_SAVE_INFO settings = {}) {
    fs::remove(path);
    settings.size = FILE_SAVE_INFO_SIZE;
    settings.fileType = fileType;
    return Velmora_SaveFileEx(handle, path.c_str(), nullptr, &settings);
  }
  DEVICE_HANDLE* Load(const std::string& path) {
    DEVICE_HANDLE* loaded = Velmora_CreateDevice();
    extra_.push_back(loaded);
    EXPECT_EQ(Velmora_LoadFile(loaded, path.c_str(), nullptr, 0), 1) << std::hex
                                                                     << Velmora_GetLastError(loaded);
    return loaded;
  }

  std::vector<uint8_t> codes_;
};

TEST_F(Type15Files, TheStationSavedAndReloadedIdentical) {
  StationView live;
  ASSERT_EQ(ReadStation(handle_, live, 1), 1) << std::hex << Error();
  const std::string path = PathOf("station.vmd");
  ASSERT_EQ(Save(handle_, path, VMAPI_FILE_COMPACT), 1) << std::hex << Error();

  DEVICE_HANDLE* loaded = Load(path);
  ExpectVersion(loaded, 15, 2, 5);
  StationView file;
  ASSERT_EQ(ReadStation(loaded, file, 0), 1) << std::hex << Velmora_GetLastError(loaded);
  EXPECT_EQ(std::memcmp(&live.about, &file.about, sizeof live.about), 0);
  EXPECT_EQ(std::memcmp(&live.general, &file.general, sizeof live.general), 0);
  EXPECT_EQ(std::memcmp(&live.display, &file.display, sizeof live.display), 0);
  EXPECT_EQ(std::memcmp(live.type, file.type, sizeof live.type), 0);
  EXPECT_STREQ(file.general.modelCode, "NW-TB-8");
  EXPECT_EQ(V(file.general.limit), 1u);
}

TEST_F(Type15Files, AStoredLoggerSavedAndReloadedIdentical) {
  DEVICE_HANDLE* group = OpenGroup(0);
  ASSERT_NE(group, nullptr) << std::hex << Error();
  LoggerView live;
  ASSERT_EQ(ReadLogger(group, live), 1) << std::hex << Velmora_GetLastError(group);
  ExpectReadingsOf(live, codes_);
  const std::string path = PathOf("group.vmd");
  ASSERT_EQ(Save(group, path, VMAPI_FILE_COMPACT), 1) << std::hex << Velmora_GetLastError(group);

  DEVICE_HANDLE* loaded = Load(path);
  LoggerView file;
  ASSERT_EQ(ReadLogger(loaded, file), 1) << std::hex << Velmora_GetLastError(loaded);
  ExpectSameLogger(live, file);
}

TEST_F(Type15Files, TheStoredLoggersExportHoldsEveryReadingWithItsTime) {
  DEVICE_HANDLE* group = OpenGroup(0);
  ASSERT_NE(group, nullptr) << std::hex << Error();
  FILE_SAVE_INFO settings{};
  // Fixed date and time patterns (record offsets 16 and 80) and degrees Celsius.
  std::strcpy(reinterpret_cast<char*>(settings.exportSettings) + 4, "yyyy-MM-dd");
  std::strcpy(reinterpret_cast<char*>(settings.exportSettings) + 68, "HH:mm:ss");
  settings.exportUnit = 1;
  const std::string path = PathOf("group.csv");
  ASSERT_EQ(Save(group, path, 2, settings), 1) << std::hex << Velmora_GetLastError(group);
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  // Row by row in order: the reading's date and time worked out here, and its value.
  const int64_t start = int64_t{Minutes(2024, 2, 1, 8, 0)} * 60;
  size_t from = 0;
  for (size_t i = 0; i < codes_.size(); ++i) {
    const int64_t s = start + static_cast<int64_t>(i) * kIntervalSeconds;
    // The readings lie in February and March 2024.
    int64_t day = s / 86400 - Type13Logger::SecondsSince2000(2024, 1, 1) / 86400;
    int month = 1;
    for (int length : {31, 29, 31}) {
      if (day < length) break;
      day -= length;
      ++month;
    }
    char row[96];
    std::snprintf(row, sizeof row, "\"2024-%02d-%02d\",\"%02d:%02d:%02d\",\"%.1f\"\r\n", month,
                  static_cast<int>(day) + 1, static_cast<int>(s % 86400 / 3600),
                  static_cast<int>(s % 3600 / 60), static_cast<int>(s % 60), CelsiusOf(codes_[i]));
    const size_t at = text.find(row, from);
    ASSERT_NE(at, std::string::npos) << "reading " << i << ": " << row;
    from = at + 1;
  }
}

TEST_F(Type15Files, TheStationsOwnExportIsRefused) {
  StationView live;
  ASSERT_EQ(ReadStation(handle_, live, 1), 1) << std::hex << Error();
  for (uint32_t kind : {2u, 3u, 4u, 5u}) {
    SCOPED_TRACE(kind);
    const std::string path = PathOf("station.txt");
    EXPECT_EQ(Save(handle_, path, kind), 0);
    EXPECT_EQ(Error(), VMAPI_ERR_UNSUPPORTED);
    EXPECT_FALSE(fs::exists(path));
  }
}

}  // namespace
