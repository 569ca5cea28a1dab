// The identify loop finds a type-4 logger in each of its six layouts whatever the order
// around it; a hardware version the firmware does not go with is refused; a variant logger
// reports product type 3 and yet its data file loads back as type 4.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "tests/devicelib/loggers/type4/type4_test_support.h"

namespace {

using namespace type4test;
namespace fs = std::filesystem;

constexpr unsigned kCom = 47;

DEVICE_HANDLE* Open(const std::vector<uint32_t>& order) {
  DEVICE_HANDLE* h = Velmora_CreateDevice();
  if (h == nullptr) return nullptr;
  if (Velmora_InitSerialConnection(h, kCom, nullptr, 0) != 1 ||
      Velmora_SetIdentifyOrder(h, const_cast<uint32_t*>(order.data()),
                               static_cast<uint32_t>(order.size())) != 1) {
    Velmora_CloseDevice(h);
    return nullptr;
  }
  return h;
}

class Type4Identify : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(UseQuickProfiles(1));
    // The other types' probes go unanswered: their replies are not waited for long.
    for (uint32_t other : {1u, 3u, 13u}) {
      COMM_PROFILE p = QuickProfile(other, 1);
      std::fill(std::begin(p.Tx2RxDelay), std::end(p.Tx2RxDelay), uint16_t{100});
      ASSERT_EQ(SetStoredProfile(p, other, COMM_KIND_SERIAL), 1);
    }
    sim_.SetLineRate(0);
    sim_.Start();
  }
  void Use(const Map& m, const Header& h, size_t area = 2000) {
    const simdev::A5Layout layout = LayoutOf(m, area);
    sim_.SetLayout(layout);
    Header with = h;
    with.areaSize = static_cast<uint16_t>(area);
    sim_.SetMemory(MemoryOf(m, with, layout.memorySize));
  }
  simdev::A5Logger sim_{kCom, LayoutOf(kMaps[0])};
};

TEST_F(Type4Identify, EachLayoutIsFoundWhateverTheOrderAroundIt) {
  const std::vector<std::vector<uint32_t>> orders = {{4}, {3, 4}, {1, 3, 13, 4}};
  for (const Map& m : kMaps) {
    Use(m, Header{});
    for (const std::vector<uint32_t>& order : orders) {
      SCOPED_TRACE(testing::Message() << m.name << " order of " << order.size());
      DEVICE_HANDLE* h = Open(order);
      ASSERT_NE(h, nullptr);
      VERSION_INFO v{};
      v.size = VERSION_INFO_SIZE;
      EXPECT_EQ(Velmora_GetVersionInfo(h, &v), 1) << std::hex << Velmora_GetLastError(h);
      EXPECT_EQ(v.productType, 4u);
      EXPECT_EQ(v.firmwareMajor, m.major);
      EXPECT_EQ(v.firmwareMinor, m.minor);
      EXPECT_EQ(V(v.secondaryMajor), HardwareOf(m));
      Velmora_CloseDevice(h);
    }
  }
  // The probe is the status-block request, framed with its sum; the 0xA5 types' probes go
  // unanswered.
  const auto frames = sim_.Log().Frames(simdev::Direction::ToDevice);
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(testsupport::Hex(frames.front().bytes), "B3 A0 53");
}

TEST_F(Type4Identify, AHardwareVersionTheFirmwareDoesNotGoWithIsRefused) {
  struct Case {
    size_t layout;
    uint8_t hardware;
    bool accepted;
  };
  const Case cases[] = {
      {0, 0, true}, {0, 1, false}, {1, 1, true}, {1, 0, false},
      {3, 2, false}, {4, 0, true}, {4, 1, false}, {5, 3, false},
  };
  for (const Case& c : cases) {
    const Map& m = kMaps[c.layout];
    SCOPED_TRACE(testing::Message() << m.name << " hardware " << int{c.hardware});
    Header h;
    Use(m, h);
    Bytes memory = sim_.Memory();
    memory[m.flags] = static_cast<uint8_t>((memory[m.flags] & 0xF0) | c.hardware);
    sim_.SetMemory(memory);
    DEVICE_HANDLE* handle = Open({4});
    ASSERT_NE(handle, nullptr);
    VERSION_INFO v{};
    v.size = VERSION_INFO_SIZE;
    EXPECT_EQ(Velmora_GetVersionInfo(handle, &v), c.accepted ? 1 : 0);
    if (!c.accepted) {
      EXPECT_EQ(Velmora_GetLastError(handle), 0x20000033);
      char context[64] = {};
      Velmora_GetLastErrorContext(handle, context, sizeof context);
      EXPECT_EQ(std::string(context), std::to_string(c.hardware));
    }
    Velmora_CloseDevice(handle);
  }
}

// A logger whose header names a variant reports product type 3 once its header is read; the
// file it is saved to holds the device of type 4, which reloads with the variant unknown.
TEST_F(Type4Identify, AVariantReportsTypeThreeAndItsFileReloadsAsTypeFour) {
  std::string folder = (fs::temp_directory_path() / "velmora-type4-XXXXXX").string();
  ASSERT_NE(::mkdtemp(folder.data()), nullptr);
  for (uint8_t variant : {1, 2}) {
    SCOPED_TRACE(int{variant});
    Header h;
    h.variant = variant;
    Use(kMaps[5], h, 4000);
    sim_.SetClock(Minutes(2020, 2024, 3, 1), 0);
    DEVICE_HANDLE* live = Open({4});
    ASSERT_NE(live, nullptr);
    ASSERT_EQ(Velmora_ConfirmPassword(live, "", 0, 0x3), 1) << std::hex << Velmora_GetLastError(live);
    Records r;
    ASSERT_EQ(ReadRecords(live, r), 1) << std::hex << Velmora_GetLastError(live);
    EXPECT_EQ(r.general.productType, 3u);
    EXPECT_EQ(U32At(r.extended, 4), 3u);
    EXPECT_EQ(std::string(r.general.modelCode), variant == 1 ? "FNKV1-D-4" : "FNK04-D-4");
    VERSION_INFO v{};
    v.size = VERSION_INFO_SIZE;
    ASSERT_EQ(Velmora_GetVersionInfo(live, &v), 1);
    EXPECT_EQ(v.productType, 3u);

    const std::string path = (fs::path(folder) / "variant.lcf").string();
    FILE_SAVE_INFO settings{};
    settings.size = FILE_SAVE_INFO_SIZE;
    settings.fileType = VMAPI_FILE_COMPACT;
    ASSERT_EQ(Velmora_SaveFileEx(live, path.c_str(), nullptr, &settings), 1)
        << std::hex << Velmora_GetLastError(live);
    DEVICE_HANDLE* loaded = Velmora_CreateDevice();
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(Velmora_LoadFile(loaded, path.c_str(), nullptr, 0), 1)
        << std::hex << Velmora_GetLastError(loaded);
    v = {};
    v.size = VERSION_INFO_SIZE;
    ASSERT_EQ(Velmora_GetVersionInfo(loaded, &v), 1) << std::hex << Velmora_GetLastError(loaded);
    EXPECT_EQ(v.productType, 4u);
    Records back;
    ASSERT_EQ(ReadRecords(loaded, back), 1) << std::hex << Velmora_GetLastError(loaded);
    // Read from its image, the header names the variant again.
    EXPECT_STREQ(back.general.serial, r.general.serial);
    EXPECT_EQ(back.general.memoryCapacity, 4000u);
    Velmora_CloseDevice(loaded);
    Velmora_CloseDevice(live);
  }
  std::error_code ec;
  fs::remove_all(folder, ec);
}

}  // namespace
