// The base station (product type 15) end to end: a simulated station on a
// pseudo-terminal, reached through the library's C API only.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "devicelib/context/comm_profile.h"
#include "tests/devices/type15_station.h"
#include "vmapi.h"

namespace {

using simdev::Direction;
using simdev::LoggedFrame;
using simdev::Type15Station;

constexpr unsigned kCom = 48;

COMM_PROFILE QuickProfile() {
  COMM_PROFILE p{};
  MakeDefaultCommProfile(p, 15, COMM_KIND_SERIAL);
  p.RetryCount = 3;
  p.TxDelay = p.TxIncrement = p.TxMsgConstant = p.TxMsgIncrement = 0;
  p.TxMultiplier = 2;  // the port holds a request's rate a millisecond a byte
  p.RxDelay = 2;
  p.RxIncrement = p.RxMsgIncrement = 0;
  p.RxMultiplier = 2;
  std::fill(std::begin(p.Tx2RxDelay), std::end(p.Tx2RxDelay), uint16_t{400});
  p.PreMessageDelay = p.PostMessageDelay = 0;
  p.RetryDelay = 1;
  p.StartupDelay = p.WakeupDelay = 0;
  p.RxMaxIdlePeriod = 60;
  return p;
}

template <typename T>
T V(T value) {
  return value;
}

class Type15EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SetStoredProfile(QuickProfile(), 15, COMM_KIND_SERIAL), 1);
    sim_.SetPacing(false);
    sim_.SetCommSettings(0x88, 256);
    sim_.Start();
  }
  void TearDown() override {
    if (handle_ != nullptr) Velmora_CloseDevice(handle_);
  }
  void Open(const std::vector<uint32_t>& order) {
    if (handle_ != nullptr) Velmora_CloseDevice(handle_);
    handle_ = Velmora_CreateDevice();
    ASSERT_NE(handle_, nullptr);
    ASSERT_EQ(Velmora_InitSerialConnection(handle_, kCom, nullptr, 0), 1);
    if (!order.empty()) {
      ASSERT_EQ(Velmora_SetIdentifyOrder(handle_, order.data(), static_cast<uint32_t>(order.size())),
                1);
    }
  }
  int32_t Error() const { return Velmora_GetLastError(handle_); }

  Type15Station sim_{kCom};
  DEVICE_HANDLE* handle_ = nullptr;
};

TEST_F(Type15EndToEnd, FoundInTheDefaultOrderAndAfterTheOtherTypes) {
  for (const std::vector<uint32_t>& order :
       {std::vector<uint32_t>{}, {7, 13, 14, 15}, {15}}) {
    SCOPED_TRACE(order.size());
    Open(order);
    VERSION_INFO version{};
    version.size = VERSION_INFO_SIZE;
    ASSERT_EQ(Velmora_GetVersionInfo(handle_, &version), 1) << std::hex << Error();
    EXPECT_EQ(V(version.productType), 15u);
    EXPECT_EQ(V(version.firmwareMajor), 2);
    EXPECT_EQ(V(version.firmwareMinor), 5);
    EXPECT_EQ(sim_.MisheardCount(), 0);
  }
}

TEST_F(Type15EndToEnd, TheStationsIdentityAndDescription) {
  Open({15});
  GENERAL_INFO general{};
  general.size = sizeof general;
  ASSERT_EQ(Velmora_GetInfo(handle_, &general, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1), 1)
      << std::hex << Error();
  EXPECT_EQ(V(general.productType), 15u);
  EXPECT_STREQ(general.serial, "8765-4321");  // bytes 21 43 65 87, most significant first
  EXPECT_STREQ(general.description, "Cold store");
  EXPECT_STREQ(general.modelCode, "NW-TB-8");  // 868 MHz
  EXPECT_EQ(general.flags & 0x0001, 0x0001);  // battery good

  // Every request went at the rate the station listened at, the settings at the fast one.
  bool fast = false;
  for (const LoggedFrame& f : sim_.Log().Frames(Direction::ToDevice)) {
    if (f.bytes.size() > 3 && f.bytes[3] == 0xA2) fast = f.lineRate == 115200;
  }
  EXPECT_TRUE(fast);
  EXPECT_EQ(sim_.MisheardCount(), 0);
  EXPECT_EQ(sim_.ListeningRate(), 9600u);

  // A station on an unknown band has no band in its model name.
  sim_.SetIdentityByte(9, 0);
  sim_.SetIdentityByte(28, 0x20);  // battery low
  ASSERT_EQ(Velmora_GetInfo(handle_, &general, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1), 1);
  EXPECT_STREQ(general.modelCode, "NW-TB");
  EXPECT_EQ(general.flags & 0x0001, 0);
}

}  // namespace
