// The scaled inputs of type-1 loggers programmed through the C API: a counter input
// (firmware 4.0) and a linear input (firmware 2.2) keep their full scale or range, scale and
// limits as whole numbers at a decimal exponent, and show their values with more decimals
// where the range leaves room for them. Uploads of the records as read leave the logger's
// bytes and what it reads as they were, however many in a row; a counter's changed decimals
// go back as the exponent they are read from, decimals the logger cannot hold are refused
// with nothing sent, and alarm thresholds follow a conversion the caller changed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/devicelib/loggers/type1/a5_test_support.h"
#include "tests/devicelib/support/device_records.h"

namespace {

using namespace a5test;
using testsupport::DeviceRecords;
using testsupport::Hex;

constexpr unsigned kCom = 48;
constexpr size_t kExponent = 76;     // the counter's decimal exponent (low nibble)
constexpr size_t kFullScale = 74;
constexpr size_t kCounterUpper = 56;  // channel 1's upper limit
constexpr size_t kCounterBlock = 2;   // the measurement blocks of a counter and a linear input
constexpr size_t kLinearBlock = 0;

// The offsets at which two memories differ, with their bytes.
std::string Changed(const Bytes& before, const Bytes& after) {
  std::string out;
  for (size_t i = 0; i < before.size() && i < after.size(); ++i) {
    if (before[i] != after[i]) out += " " + std::to_string(i) + ": " + Hex(&before[i], 1) + " -> " + Hex(&after[i], 1);
  }
  return out;
}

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

TEST_F(ScaledInputs, UploadsOfTheRecordsAsReadLeaveTheInputAsItWas) {
  struct Input {
    const char* name;
    bool counter;
    size_t channel;
    size_t block;
    uint16_t decimals;
    double high;  // the full scale or the range's top
    double upper;
  };
  const Input inputs[] = {
      {"counter, exponent 0", true, 1, kCounterBlock, 3, 10.0, 10.0},
      {"linear input, exponent 1", false, 0, kLinearBlock, 2, 100.0, 80.0},
  };
  for (const Input& input : inputs) {
    SCOPED_TRACE(input.name);
    Use(input.counter);
    const Bytes before = sim_->Memory();
    for (int upload = 1; upload <= 3; ++upload) {
      SCOPED_TRACE(upload);
      DeviceRecords r = ReadFresh();
      if (HasFailure()) return;
      ASSERT_EQ(Write(r), 1) << std::hex << Error();
      EXPECT_EQ(Changed(before, sim_->Memory()), "");
      const DeviceRecords back = ReadFresh();
      if (HasFailure()) return;
      const CHANNEL_RECORD& c = back.channels[input.channel];
      EXPECT_EQ(V(c.decimals), input.decimals);
      EXPECT_DOUBLE_EQ(V(c.blocks[input.block].rangeDHigh), input.high);
      EXPECT_DOUBLE_EQ(V(c.blocks[input.block].highLimit), input.upper);
    }
  }
}

TEST_F(ScaledInputs, ACountersChangedDecimalsGoBackAsTheExponentTheyAreReadFrom) {
  struct Case {
    uint16_t decimals;
    int8_t exponent;  // the exponent the logger then holds
  };
  Use(true);
  // A full scale of 10 leaves room for three decimals more than its exponent.
  for (const Case c : {Case{4, 1}, Case{2, -1}, Case{6, 3}, Case{3, 0}}) {
    SCOPED_TRACE(c.decimals);
    DeviceRecords r = ReadFresh();
    if (HasFailure()) return;
    r.channels[1].decimals = c.decimals;
    ASSERT_EQ(Write(r), 1) << std::hex << Error();
    const Bytes m = sim_->Memory();
    EXPECT_EQ(m[kExponent] & 0x0F, c.exponent & 0x0F);
    const uint32_t kept = static_cast<uint32_t>(std::lround(10.0 * std::pow(10.0, c.exponent)));
    EXPECT_EQ(A5Logger::GetBE(m, kFullScale, 2), kept);
    EXPECT_EQ(A5Logger::GetBE(m, kCounterUpper, 2), kept);
    const DeviceRecords back = ReadFresh();
    if (HasFailure()) return;
    EXPECT_EQ(V(back.channels[1].decimals), c.decimals);
    EXPECT_DOUBLE_EQ(V(back.channels[1].blocks[kCounterBlock].rangeDHigh), 10.0);
    EXPECT_DOUBLE_EQ(V(back.channels[1].blocks[kCounterBlock].highLimit), 10.0);
  }
}

// Seven decimals would keep the full scale of 10 as 100,000, one as 0.1: neither fits the
// logger's 16 bits.
TEST_F(ScaledInputs, CounterDecimalsTheLoggerCannotHoldAreRefused) {
  Use(true);
  for (const uint16_t decimals : {7, 1}) {
    SCOPED_TRACE(decimals);
    DeviceRecords r = ReadFresh();
    if (HasFailure()) return;
    const Bytes before = sim_->Memory();
    sim_->ClearWrites();
    r.channels[1].decimals = decimals;
    EXPECT_EQ(Write(r), 0);
    EXPECT_EQ(Error(), VMAPI_ERR_SENSOR_VALUES);
    EXPECT_TRUE(sim_->Writes().empty()) << sim_->Writes().size() << " frames sent";
    EXPECT_EQ(Changed(before, sim_->Memory()), "");
  }
}

// The counter's thresholds are kept as counts of pulses a time base (its segment holds 8
// and 2): with one pulse a unit they read 8 and 2 units.
TEST_F(ScaledInputs, ACountersThresholdsReadAsTheirCountsGiveThem) {
  Use(true);
  const DeviceRecords r = ReadFresh();
  if (HasFailure()) return;
  EXPECT_DOUBLE_EQ(V(r.channels[1].blocks[kCounterBlock].alarmA), 8.0);
  EXPECT_DOUBLE_EQ(V(r.channels[1].blocks[kCounterBlock].alarmB), 2.0);
}

// The caller changes how the input converts (the counter's pulses a unit, the linear
// input's range) and leaves its alarm thresholds: the logger's codes for them move so that
// they keep their values.
TEST_F(ScaledInputs, ThresholdsFollowAConversionTheCallerChanged) {
  struct Input {
    const char* name;
    bool counter;
    size_t channel;
    size_t block;
    void (*change)(CHANNEL_RECORD&);
    double step;  // the value of one code after the change
  };
  const Input inputs[] = {
      {"counter, two pulses a unit", true, 1, kCounterBlock,
       [](CHANNEL_RECORD& c) { c.counterValue = 2; }, 0.5},
      {"linear input, range 0 to 200.0", false, 0, kLinearBlock,
       [](CHANNEL_RECORD& c) { c.blocks[kLinearBlock].rangeDHigh = 200.0; }, 200.0 / 255.0},
  };
  for (const Input& input : inputs) {
    SCOPED_TRACE(input.name);
    Use(input.counter);
    DeviceRecords r = ReadFresh();
    if (HasFailure()) return;
    const MEASUREMENT_BLOCK asRead = r.channels[input.channel].blocks[input.block];
    input.change(r.channels[input.channel]);
    ASSERT_EQ(Write(r), 1) << std::hex << Error();
    const DeviceRecords back = ReadFresh();
    if (HasFailure()) return;
    const MEASUREMENT_BLOCK& b = back.channels[input.channel].blocks[input.block];
    EXPECT_NEAR(V(b.alarmA), V(asRead.alarmA), input.step / 2);
    EXPECT_NEAR(V(b.alarmB), V(asRead.alarmB), input.step / 2);
  }
}

}  // namespace
