// The base station saved as a compact data file and loaded back into a handle without a
// port; the station itself, which has no readings, is not exported.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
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
  // The bytes are used as an EXTENDED_INFO through a cast, so the array needs that type's
  // alignment.
  alignas(EXTENDED_INFO) uint8_t type[32] = {};
};

// Each record has to carry its size before the calls, and the type record its product type as
// well. The result is 1 only when both calls return 1; if the first fails, the second is not made.
// The tests pass flags 1 for the live station and 0 for a loaded file.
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
    // One stored logger, which the general record later reports as a limit of 1.
    sim_.AddRecord(Type15Station::LoggerRecord(LoggerMemory(Codes(300)), {}));
    // The values 5, 20 and 99 are the three display values; the 4 just before the text is the
    // length of "Yard".
    sim_.SetSettings({0x89, 0, 5, 20, 99, 0, 4, 'Y', 'a', 'r', 'd'});
    sim_.Start();
    Open();
    Confirm();
  }

  std::string PathOf(const char* name) const {
    return (fs::path(::testing::TempDir()) / name).string();
  }
  // The old file is removed first, so one found afterwards was written by this call. The caller's
  // settings are a copy, and their size and file type are overwritten here.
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
    // An ASSERT cannot be used in a function that returns a value, so a failed load is reported
    // and the handle still returned.
    EXPECT_EQ(Velmora_LoadFile(loaded, path.c_str(), nullptr, 0), 1) << std::hex
                                                                     << Velmora_GetLastError(loaded);
    return loaded;
  }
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
  // Comparing whole records also catches differences in fields that have no expectation of their
  // own.
  EXPECT_EQ(std::memcmp(&live.about, &file.about, sizeof live.about), 0);
  EXPECT_EQ(std::memcmp(&live.general, &file.general, sizeof live.general), 0);
  EXPECT_EQ(std::memcmp(&live.display, &file.display, sizeof live.display), 0);
  EXPECT_EQ(std::memcmp(live.type, file.type, sizeof live.type), 0);
  // Fixed values, since two equally wrong views would still compare equal.
  EXPECT_STREQ(file.general.modelCode, "NW-TB-8");
  EXPECT_EQ(V(file.general.limit), 1u);
}

TEST_F(Type15Files, TheStationsOwnExportIsRefused) {
  StationView live;
  // A successful read first shows that the station answers, so the refusals below are not a lost
  // connection.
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
