// Type-1 loggers end to end: a simulated 0xA5 logger on a pseudo-terminal, reached through
// the library's C API only. Expected values come from the logger's memory as the test laid
// it out and from formulas worked out here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "tests/devicelib/loggers/type1/a5_test_support.h"

namespace {

using namespace a5test;
using simdev::A5Type1Layout;

constexpr unsigned kCom = 43;

class Type1EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(UseQuickProfiles());
    sim_.SetLineRate(0);
    sim_.SetMemory(Type1SmallMemory(header_));
    sim_.Start();
    Open({1});
  }
  void TearDown() override {
    if (handle_ != nullptr) Velmora_CloseDevice(handle_);
  }
  void Open(std::vector<uint32_t> order) {
    if (handle_ != nullptr) Velmora_CloseDevice(handle_);
    handle_ = Velmora_CreateDevice();
    ASSERT_NE(handle_, nullptr);
    ASSERT_EQ(Velmora_InitSerialConnection(handle_, kCom, nullptr, 0), 1);
    ASSERT_EQ(Velmora_SetIdentifyOrder(handle_, order.data(), static_cast<uint32_t>(order.size())), 1);
  }
  int32_t Error() const { return Velmora_GetLastError(handle_); }

  Type1SmallHeader header_;
  simdev::A5Logger sim_{kCom, A5Type1Layout(1, 2)};
  DEVICE_HANDLE* handle_ = nullptr;
};

TEST_F(Type1EndToEnd, Smoke) {
  VERSION_INFO v{};
  v.size = VERSION_INFO_SIZE;
  ASSERT_EQ(Velmora_GetVersionInfo(handle_, &v), 1) << std::hex << Error();
  EXPECT_EQ(v.productType, 1u);
  ASSERT_EQ(Velmora_ConfirmPassword(handle_, "", 0, 0x3), 1) << std::hex << Error();
  GENERAL_INFO g{};
  g.size = GENERAL_INFO_SIZE;
  ASSERT_EQ(Velmora_GetInfo(handle_, &g, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0), 1)
      << std::hex << Error();
  EXPECT_STREQ(g.serial, "0512-3AB");
  EXPECT_STREQ(g.description, "Cold room 1");
}

}  // namespace
