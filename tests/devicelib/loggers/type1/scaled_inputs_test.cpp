// The scaled inputs of type-1 loggers read through the C API: a counter input (firmware
// 4.0) keeps its alarm thresholds as counts of pulses a time base.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "tests/devicelib/loggers/type1/a5_test_support.h"
#include "tests/devicelib/support/device_records.h"

namespace {

using namespace a5test;
using testsupport::DeviceRecords;

constexpr unsigned kCom = 48;
constexpr size_t kCounterBlock = 2;  // the counter's measurement block

class ScaledInputs : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(UseQuickProfiles()); }
  void TearDown() override {
    if (handle_ != nullptr) Velmora_CloseDevice(handle_);
    if (sim_ != nullptr) sim_->Stop();
  }
  void Use(simdev::A5Layout layout, const Bytes& memory) {
    if (handle_ != nullptr) Velmora_CloseDevice(handle_);
    handle_ = nullptr;
    if (sim_ != nullptr) sim_->Stop();
    sim_.reset();
    sim_ = std::make_unique<A5Logger>(kCom, layout);
    sim_->SetLineRate(0);
    sim_->SetMemory(memory);
    sim_->Start();
  }
  // The counter of firmware 4.0, or the linear input of firmware 2.2.
  void Use(bool counter) {
    if (counter) {
      Use(simdev::A5Type1Layout(4, 0, 0, 8192, 0x1F00), Type1CounterMemory(10, 0));
    } else {
      Use(simdev::A5Type1Layout(2, 2, 0, 8192, 0x1F00), Type1LinearMemory());
    }
  }
  // A new handle, as each Program and Configure opens one, and every record read from it.
  DeviceRecords ReadFresh() {
    if (handle_ != nullptr) Velmora_CloseDevice(handle_);
    handle_ = Velmora_CreateDevice();
    EXPECT_NE(handle_, nullptr);
    uint32_t order[] = {1};
    EXPECT_EQ(Velmora_InitSerialConnection(handle_, kCom, nullptr, 0), 1);
    EXPECT_EQ(Velmora_SetIdentifyOrder(handle_, order, 1), 1);
    EXPECT_EQ(Velmora_ConfirmPassword(handle_, "", 0, 0x3), 1) << std::hex << Error();
    DeviceRecords r;
    EXPECT_EQ(testsupport::ReadDeviceRecords(handle_, 1, 2, EXTENDED_INFO_TYPE1_SIZE, r), 1) << std::hex << Error();
    EXPECT_EQ(r.channels.size(), 2u);
    return r;
  }
  int32_t Write(DeviceRecords& r) {
    return Velmora_SetInfo(handle_, &r.general, &r.logging, &r.readings, 2, r.channels.data(), &r.display,
                           r.Extended(), 1);
  }
  int32_t Error() const { return Velmora_GetLastError(handle_); }

  std::unique_ptr<A5Logger> sim_;
  DEVICE_HANDLE* handle_ = nullptr;
};

// The counter's thresholds are kept as counts of pulses a time base (its segment holds 8
// and 2): with one pulse a unit they read 8 and 2 units.
TEST_F(ScaledInputs, ACountersThresholdsReadAsTheirCountsGiveThem) {
  Use(true);
  const DeviceRecords r = ReadFresh();
  if (HasFailure()) return;
  EXPECT_DOUBLE_EQ(V(r.channels[1].blocks[kCounterBlock].alarmA), 8.0);
  EXPECT_DOUBLE_EQ(V(r.channels[1].blocks[kCounterBlock].alarmB), 2.0);
}

}  // namespace
