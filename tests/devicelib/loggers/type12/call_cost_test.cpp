// What one call costs, and that every call still speaks to the logger: a readings call, a
// save and an export decode the logger's information once; a call after the logger was
// unplugged or swapped finds out on the wire instead of answering from the memory image.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <unistd.h>
#include <string>
#include <vector>

#include "devicelib/device/device.h"
#include "tests/devicelib/loggers/type12/type12_test_support.h"
#include "tests/devices/type13_logger.h"
#include "vmapi.h"

namespace {

namespace fs = std::filesystem;
using simdev::Direction;
using simdev::Type13Config;
using simdev::Type13Logger;
using type12test::QuickProfile;

// The simulated logger and the library handle have to meet on the same port number, so both take
// it from here.
constexpr unsigned kCom = 42;

// Variant 0 gives a logger identified as type 13, variant 1 one identified as type 14. The start
// is kept in minutes since 2000, hence the division by 60.
Type13Config Config(uint8_t variant) {
  Type13Config c;
  c.variant = variant;
  c.intervalMinutes = 10;
  c.startMinutes = static_cast<uint32_t>(Type13Logger::SecondsSince2000(2024, 5, 1, 6, 0) / 60);
  return c;
}

std::vector<uint8_t> Memory(uint8_t variant, size_t readings) {
  std::vector<uint8_t> m = Type13Logger::MakeMemory(Config(variant));
  std::vector<uint8_t> codes(readings);
  // The codes run from 60 to 149 and start over: reading 89 gets 149, reading 90 gets 60 again, so
  // they fit a byte however many readings are asked for.
  for (size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<uint8_t>(60 + i % 90);
  Type13Logger::LogReadings(m, codes);
  return m;
}

class CallCost : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SetStoredProfile(QuickProfile(2), 12, COMM_KIND_SERIAL), 1);
    sim_.SetLineRate(0);
    sim_.SetMemory(Memory(0, 300));
    sim_.Start();
    handle_ = Velmora_CreateDevice();
    ASSERT_NE(handle_, nullptr);
    ASSERT_EQ(Velmora_InitSerialConnection(handle_, kCom, nullptr, 0), 1);
    // Both types are listed, so the swap test cannot fail merely because type 14 was left out of
    // the order.
    const uint32_t order[] = {13, 14};
    ASSERT_EQ(Velmora_SetIdentifyOrder(handle_, order, 2), 1);
    ASSERT_EQ(Velmora_ConfirmPassword(handle_, "", 0, 0x3), 1) << std::hex << Error();
    // The process id keeps test runs going on at the same time out of each other's files.
    dir_ = fs::temp_directory_path() / ("velmora-cost-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // gtest calls TearDown even when an assertion in SetUp failed, so the handle may still be null
    // here.
    if (handle_ != nullptr) Velmora_CloseDevice(handle_);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  int32_t Error() const { return Velmora_GetLastError(handle_); }
  // A running total read from the device behind the handle, past the C API; only the difference
  // across a call means anything.
  uint32_t Decodes() const { return handle_->device->DecodeCount(); }
  size_t Requests() { return sim_.Log().Frames(Direction::ToDevice).size(); }

  int32_t ReadAll(std::vector<READING_ENTRY>& entries) {
    entries.assign(Type13Logger::kReadingCapacity + 1, READING_ENTRY{});
    READINGS_REQUEST_KIND2 request{};
    request.size = READINGS_REQUEST_KIND2_SIZE64;
    request.unit = 1;
    request.entries = entries.data();
    // Start 0 with the largest end value asks for all readings of channel 0, and the count comes
    // back in the request.
    const int32_t ok =
        Velmora_GetReadingsEx(handle_, READING_KIND_TIMED, &request, 0, 0, 0xFFFFFFFFu, 0);
    // A failed call leaves the vector empty, so blank entries are not taken for readings.
    entries.resize(ok == 1 ? request.count : 0);
    return ok;
  }

  int32_t Save(uint32_t fileType, const std::string& name) {
    FILE_SAVE_INFO settings{};
    settings.size = FILE_SAVE_INFO_SIZE;
    settings.fileType = fileType;
    return Velmora_SaveFileEx(handle_, (dir_ / name).c_str(), nullptr, &settings);
  }

  // The simulator outlives the handle: TearDown closes the handle before the members are
  // destroyed.
  Type13Logger sim_{kCom};
  DEVICE_HANDLE* handle_ = nullptr;
  fs::path dir_;
};

// The readings are downloaded before anything is measured, so the cases all start from a filled
// image. The count must rise by exactly one: two would be repeated work, none would mean the call
// decoded nothing.
TEST_F(CallCost, EachCallDecodesTheInformationOnce) {
  std::vector<READING_ENTRY> entries;
  ASSERT_EQ(ReadAll(entries), 1) << std::hex << Error();  // the download itself
  ASSERT_EQ(entries.size(), 300u);

  struct Case {
    const char* name;
    std::function<int32_t()> call;
  };
  const Case cases[] = {
      {"readings", [&] { return ReadAll(entries); }},
      {"compact file", [&] { return Save(0x100001, "trip.lcf"); }},
      {"comma-delimited export", [&] { return Save(2, "trip.csv"); }},
      {"formatted text report", [&] { return Save(3, "trip.txt"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t before = Decodes();
    ASSERT_EQ(c.call(), 1) << std::hex << Error();
    EXPECT_EQ(Decodes() - before, 1u);
  }
}

// Once the readings are in the image, asking for them again costs the wire no more than
// the check that the logger still answers.
TEST_F(CallCost, ReadingsAlreadyDownloadedCostOnlyTheProbe) {
  std::vector<READING_ENTRY> entries;
  ASSERT_EQ(ReadAll(entries), 1) << std::hex << Error();
  size_t before = Requests();
  // With no record to fill, this call serves as the measure of a bare check; the readings call
  // below must send just as many frames.
  ASSERT_EQ(Velmora_GetVersionInfo(handle_, nullptr), 1) << std::hex << Error();
  const size_t probe = Requests() - before;
  EXPECT_GT(probe, 0u);  // the probe itself goes to the logger

  before = Requests();
  ASSERT_EQ(ReadAll(entries), 1) << std::hex << Error();
  EXPECT_EQ(Requests() - before, probe);
  EXPECT_EQ(entries.size(), 300u);
}

TEST_F(CallCost, ALoggerUnpluggedBetweenTwoCallsIsNoticedOnTheSecond) {
  GENERAL_INFO general{};
  general.size = GENERAL_INFO_SIZE;
  ASSERT_EQ(Velmora_GetInfo(handle_, &general, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0),
            1)
      << std::hex << Error();
  // The silence has to last, since a retry that got its answer would let the call succeed.
  sim_.SetSilent(simdev::Arm::Always);
  EXPECT_EQ(Velmora_GetInfo(handle_, &general, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0),
            0);
  EXPECT_NE(Error(), 0);
}

// The port keeps answering and the handle stays open, so only what the logger sends can give the
// swap away.
TEST_F(CallCost, ALoggerSwappedForTheOtherVariantIsNoticedOnTheSecondCall) {
  GENERAL_INFO general{};
  general.size = GENERAL_INFO_SIZE;
  ASSERT_EQ(Velmora_GetInfo(handle_, &general, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0),
            1)
      << std::hex << Error();
  ASSERT_EQ(general.productType, 13u);
  sim_.SetMemory(Memory(1, 20));  // a type-14 logger now answers on the port
  EXPECT_EQ(Velmora_GetInfo(handle_, &general, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0),
            0);
  EXPECT_NE(Error(), 0);
}

}  // namespace
