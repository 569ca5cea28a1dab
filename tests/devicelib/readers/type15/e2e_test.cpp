// The base station (product type 15) end to end: identified on a simulated station and its
// own records read, through the library's C API only.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/devicelib/readers/type15/type15_test_support.h"

namespace {

using namespace type15test;

class Type15EndToEnd : public StationTest {
 protected:
  void SetUp() override {
    StationTest::SetUp();
    sim_.Start();
  }
};

TEST_F(Type15EndToEnd, FoundInTheDefaultOrderAndAfterEachOtherType) {
  for (const std::vector<uint32_t>& order :
       {std::vector<uint32_t>{}, {1, 2, 3, 7, 10, 13, 14, 15}, {7, 15}, {14, 13, 15}, {15}}) {
    SCOPED_TRACE(order.size());
    Open(order);
    ExpectVersion(handle_, 15, 2, 5);
    // The other types' frames never moved the station off its default rate.
    EXPECT_EQ(sim_.ListeningRate(), 9600u);
  }
}

TEST_F(Type15EndToEnd, EveryRecordOfTheStation) {
  sim_.SetSettings({0x80 | 0x0C, 0x80, 12, 25, 140, 0, 10, 'C', 'o', 'l', 'd', ' ', 's', 't', 'o', 'r', 'e'});
  sim_.SetIdentityByte(24, 42);    // 4.2 V
  sim_.SetIdentityByte(28, 0x05);  // status bits 0 and 2
  for (int i = 0; i < 2; ++i) sim_.AddRecord(Type15Station::LoggerRecord(LoggerMemory(Codes(3)), {}));
  Open();
  GENERAL_INFO general{};
  general.size = GENERAL_INFO_SIZE;
  LOGGING_INFO logging{};
  logging.size = LOGGING_INFO_SIZE;
  READINGS_INFO trip{};
  trip.size = READINGS_INFO_SIZE;
  std::vector<CHANNEL_RECORD> channels(16);
  for (CHANNEL_RECORD& c : channels) c.size = CHANNEL_RECORD_SIZE;
  DISPLAY_INFO display{};
  display.size = DISPLAY_INFO_SIZE;
  std::vector<uint8_t> extended(32, 0);
  auto* type = reinterpret_cast<EXTENDED_INFO*>(extended.data());
  type->size = 32;
  type->productType = 15;
  ASSERT_EQ(Velmora_ConfirmPassword(handle_, "", 0xFFFF, 0x3), 1) << std::hex << Error();
  ASSERT_EQ(Velmora_GetInfo(handle_, &general, &logging, &trip, 16, channels.data(), &display, type, 1),
            1)
      << std::hex << Error();

  EXPECT_EQ(V(general.productType), 15u);
  EXPECT_EQ(V(general.productValue), 2u);  // a display record
  EXPECT_STREQ(general.serial, "8765-4321");  // bytes 21 43 65 87, most significant first
  EXPECT_STREQ(general.description, "Cold store");
  EXPECT_STREQ(general.modelCode, "NW-TB-8");  // 868 MHz
  EXPECT_EQ(V(general.flags) & 0x0001, 0x0001);  // battery good
  EXPECT_EQ(V(general.readyPercent), 42);
  EXPECT_EQ(V(general.maxDescriptionLength), 42);
  EXPECT_EQ(V(general.maxTextLength2), 42);
  EXPECT_EQ(V(general.limit), 2u);  // stored loggers

  // The settings record: the station's values within their bounds, in minutes and seconds.
  EXPECT_EQ(V(display.flags), 0x0F);
  EXPECT_EQ(V(display.unitMask), 3);
  EXPECT_EQ(V(display.templateValue), 2);  // Fahrenheit
  EXPECT_EQ(V(display.value1), 12.0);
  EXPECT_EQ(V(display.value2), 25.0);
  EXPECT_EQ(V(display.value3), 140.0);
  auto at = [&](size_t offset) {
    double d = 0;
    std::memcpy(&d, reinterpret_cast<const uint8_t*>(&display) + offset, sizeof d);
    return d;
  };
  const double expected[] = {0, 0, 0, 30, 180, 255, 60, 5};
  const size_t offsets[] = {36, 44, 52, 60, 68, 76, 84, 92};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(at(offsets[i]), expected[i]) << offsets[i];

  // The type record: display modes, modes offered, status, unit, band and battery value.
  auto u32 = [&](size_t offset) {
    uint32_t v = 0;
    std::memcpy(&v, extended.data() + offset, sizeof v);
    return v;
  };
  auto u16 = [&](size_t offset) { return static_cast<uint16_t>(u32(offset)); };
  double value = 0;
  std::memcpy(&value, extended.data() + 24, sizeof value);
  EXPECT_EQ(u32(4), 15u);
  EXPECT_EQ(u32(8), 0x0Cu | 0x20u);
  EXPECT_EQ(u32(12), 0x2Bu);  // the seconds mode is read, never sent, so not offered
  EXPECT_EQ(u16(16), 0x06);  // bits 0 and 1 swapped, bit 2 kept
  EXPECT_EQ(u16(20), 2);
  EXPECT_EQ(u16(22), 868);
  EXPECT_DOUBLE_EQ(value, 4.2);

  // The first channel shows the station's unit; the station logs nothing itself.
  EXPECT_EQ(V(channels[0].displayUnit), 2);
  EXPECT_EQ(V(trip.readingCount), 0u);
  EXPECT_EQ(V(logging.interval), 0u);

  // The about record.
  ABOUT_INFO about{};
  about.size = ABOUT_INFO_SIZE;
  ASSERT_EQ(Velmora_GetAboutInfo(handle_, &about, 1), 1) << std::hex << Error();
  EXPECT_EQ(V(about.productType), 15u);
  EXPECT_STREQ(about.serial, "8765-4321");
  EXPECT_STREQ(about.description, "Cold store");
}

TEST_F(Type15EndToEnd, TheModelNameByBandAndTheBatteryFlag) {
  struct Case {
    uint8_t band;
    uint8_t status;
    const char* name;
    uint16_t batteryGood;
  };
  const Case cases[] = {{1, 0x00, "NW-TB-9", 1}, {2, 0x20, "NW-TB-8", 0}, {3, 0x00, "NW-TB-4", 1},
                        {0, 0x00, "NW-TB", 1},   {7, 0x20, "NW-TB", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim_.SetIdentityByte(9, c.band);
    sim_.SetIdentityByte(28, c.status);
    Open();
    GENERAL_INFO general{};
    ASSERT_EQ(ReadGeneral(general), 1) << std::hex << Error();
    EXPECT_STREQ(general.modelCode, c.name);
    EXPECT_EQ(V(general.flags) & 0x0001, c.batteryGood);
  }
}

TEST_F(Type15EndToEnd, EveryRequestGoesAtTheRateTheStationListensAt) {
  ASSERT_EQ(SetStoredProfile(fastlinktest::HeldRateProfile(15, kRetries), 15, COMM_KIND_SERIAL), 1);
  Open();
  GENERAL_INFO general{};
  ASSERT_EQ(ReadGeneral(general), 1) << std::hex << Error();
  // The long reads went at the fast rate, each switch at the rate the station listened at,
  // and the plan left the station at its default rate.
  uint32_t settingsRate = 0;
  uint32_t listening = 9600;
  for (const LoggedFrame& f : sim_.Log().Frames(Direction::ToDevice)) {
    if (f.bytes.size() < 8) continue;
    EXPECT_EQ(f.lineRate, listening) << testsupport::Hex(f.bytes);
    if (f.bytes[3] == 0xA2) settingsRate = f.lineRate;
    if (f.bytes[3] == 0xBA) listening = f.bytes[6] == 0x80 ? 115200 : 9600;
  }
  EXPECT_EQ(settingsRate, 115200u);
  EXPECT_EQ(sim_.MisheardCount(), 0);
  EXPECT_EQ(sim_.ListeningRate(), 9600u);
}

TEST_F(Type15EndToEnd, AStationWithoutFastRatesNeverGetsASwitch) {
  sim_.SetCommSettings(0x08, 256);  // nothing above 9,600
  Open();
  GENERAL_INFO general{};
  ASSERT_EQ(ReadGeneral(general), 1) << std::hex << Error();
  EXPECT_TRUE(Requests(0xBA).empty());
  for (const LoggedFrame& f : sim_.Log().Frames(Direction::ToDevice)) EXPECT_EQ(f.lineRate, 9600u);
}

TEST_F(Type15EndToEnd, TheIdentifyGoesToAddressZeroAndTheRestToTheStationsAddress) {
  sim_.SetAddress(0x1234);
  Open();
  GENERAL_INFO general{};
  ASSERT_EQ(ReadGeneral(general), 1) << std::hex << Error();
  // The station moves to another address: each identify learns it with one request (the
  // station answers at the address it was asked at), and the rest follows it.
  sim_.SetAddress(0x0A0B);
  sim_.Log().Clear();
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Velmora_GetVersionInfo(handle_, nullptr), 1) << std::hex << Error();
  EXPECT_EQ(Requests(0xA0).size(), 3u);
  ASSERT_EQ(ReadGeneral(general), 1) << std::hex << Error();
  for (const LoggedFrame& f : sim_.Log().Frames(Direction::ToDevice)) {
    const uint16_t address = static_cast<uint16_t>(f.bytes[1] | f.bytes[2] << 8);
    EXPECT_EQ(address, f.bytes[3] == 0xA0 ? 0 : 0x0A0B) << testsupport::Hex(f.bytes);
  }
}

}  // namespace

namespace {

// A station keeps the rate it was last set to: one whose reply to a change of rate was
// lost listens at a fast rate, where an identify at its default rate does not reach it. A
// fresh handle finds it there, brings it back, and reads it.
struct LeftAt {
  const char* name;
  uint8_t mask;
  uint32_t rate;
};

class StationLeftAtAFastRate : public StationTest, public ::testing::WithParamInterface<LeftAt> {};

TEST_P(StationLeftAtAFastRate, AFreshHandleFindsItAndLeavesItAtItsDefaultRate) {
  sim_.SetCommSettings(GetParam().mask, 256);
  sim_.Start();
  sim_.ListenAt(GetParam().rate);
  Open();
  GENERAL_INFO general{};
  ASSERT_EQ(ReadGeneral(general), 1) << std::hex << Error();
  EXPECT_EQ(V(general.productType), 15u);
  EXPECT_EQ(sim_.ListeningRate(), 9600u);
  // Found, the station is not looked for again.
  sim_.ResetCounts();
  Open();
  ASSERT_EQ(ReadGeneral(general), 1) << std::hex << Error();
  EXPECT_EQ(sim_.MisheardCount(), 0);
  EXPECT_EQ(sim_.ListeningRate(), 9600u);
}

INSTANTIATE_TEST_SUITE_P(Rates, StationLeftAtAFastRate,
                         ::testing::Values(LeftAt{"at_115200", 0x88, 115200},
                                           LeftAt{"at_57600", 0x48, 57600},
                                           LeftAt{"at_19200", 0x18, 19200}),
                         [](const auto& info) { return std::string(info.param.name); });

// A station that answers at its default rate, if badly, is there: it is not looked for at
// the fast rates, and the call fails with what its replies did.
TEST_F(StationTest, AStationThatAnswersBadlyIsNotLookedForAtTheFastRates) {
  sim_.Start();
  sim_.SetCorruptChecksum(simdev::Arm::Always);
  Open();
  GENERAL_INFO general{};
  EXPECT_EQ(ReadGeneral(general), 0);
  EXPECT_EQ(sim_.MisheardCount(), 0);
  EXPECT_EQ(sim_.CountOf(0xBA), 0);
  EXPECT_GT(sim_.CountOf(0xA0), 0);
}

}  // namespace
