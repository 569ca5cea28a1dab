// Composite channels: which sub-channel is active after each selection, and what is
// forwarded to it, to the thermistor, or to all three.
#include "devicelib/channels/composite_channel.h"

#include <gtest/gtest.h>

#include <memory>

#include "devicelib/base/connection.h"
#include "devicelib/channels/linear_channel.h"

namespace {

class CompositeChannelTest : public ::testing::Test {
 protected:
  CConnection connection_{0};
  CCompositeChannel channel_{&connection_, 1};
};

TEST_F(CompositeChannelTest, SelectionsChooseTheActiveSubChannel) {
  EXPECT_EQ(channel_.GetKindMask(), kChannelComposite);
  EXPECT_EQ(channel_.GetKind(), kChannelTemperature);
  // Each step starts from the state the previous one left.
  enum class Op { kSelect, kMode };
  const struct {
    Op op;
    uint16_t argument;
    uint16_t kind, inputMode;
  } kSteps[] = {
      {Op::kSelect, 16, kChannelThermocouple, 3},
      {Op::kSelect, 4, kChannelTemperature, 3},  // no bit of 25: mode kept
      {Op::kSelect, 16, kChannelThermocouple, 3},
      {Op::kMode, 3, kChannelLinear, 3},  // a mode wins over the thermocouple
      {Op::kMode, 0, kChannelTemperature, 0},
      {Op::kSelect, 1, kChannelLinear, 3},
      {Op::kSelect, 8, kChannelTemperature, 0},
      {Op::kSelect, 17, kChannelTemperature, 0},  // 1 + 16 is neither
      {Op::kSelect, 0x41, kChannelLinear, 3},     // only the bits of 25 count
  };
  for (const auto& s : kSteps) {
    if (s.op == Op::kSelect) {
      channel_.SelectKind(s.argument);
    } else {
      channel_.SetInputMode(s.argument);
    }
    EXPECT_EQ(channel_.ActiveKind(), s.kind) << s.argument;
    EXPECT_EQ(channel_.GetKind(), s.kind) << s.argument;
    EXPECT_EQ(channel_.InputMode(), s.inputMode) << s.argument;
  }
}

TEST_F(CompositeChannelTest, ConversionsGoToTheActiveSubChannel) {
  ASSERT_TRUE(channel_.SetSensorCode(9));  // all three accept; thermistor table 0
  channel_.SelectKind(kChannelLinear);
  const double high = 100.0;
  ASSERT_TRUE(channel_.SetProperty(kPropHighEnd, &high));  // the linear one's
  double value = 0.0;
  ASSERT_TRUE(channel_.RawToValue(nullptr, value, 51));
  EXPECT_DOUBLE_EQ(value, 20.0);
  EXPECT_EQ(channel_.GetDisplayUnit(), kUnitNative);
  // The thermistor answers for the sensor whatever is active.
  EXPECT_EQ(channel_.GetSensorCode(), 9);
  EXPECT_EQ(channel_.GetSensorText(), "D");

  channel_.SelectKind(kChannelTemperature);
  ASSERT_TRUE(channel_.RawToValue(nullptr, value, 128));
  EXPECT_DOUBLE_EQ(value, 11.3);
  double got = 0.0;
  EXPECT_FALSE(channel_.GetProperty(kPropHighEnd, &got));  // index 7 asks the thermistor's letter

  channel_.SelectKind(kChannelThermocouple);
  const double tcHigh = 1200.0;
  ASSERT_TRUE(channel_.SetProperty(kPropHighEnd, &tcHigh));
  ASSERT_TRUE(channel_.RawToValue(nullptr, value, 255));
  EXPECT_EQ(value, 1200.0);
  EXPECT_EQ(channel_.GetSensorText(), "D");
  // The linear one kept its own high end.
  ASSERT_TRUE(channel_.Linear()->GetProperty(kPropHighEnd, &got));
  EXPECT_EQ(got, 100.0);
}

TEST_F(CompositeChannelTest, SettingsReachAllThree) {
  channel_.SetResolution(12);
  channel_.SetShift(1);
  channel_.SetCodeRange(5, 300);
  channel_.SetFlags(0x6, true);
  channel_.ClearFlags(0x2);
  for (CSensorChannel* sub : {channel_.Linear(), channel_.Temperature(), channel_.Thermocouple()}) {
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->Resolution(), 12);
    EXPECT_EQ(sub->Shift(), 1);
    EXPECT_EQ(sub->LowerCodeLimit(), 5);
    EXPECT_EQ(sub->UpperCodeLimit(), 300);
    EXPECT_TRUE(sub->TestFlags(0x4));
    EXPECT_FALSE(sub->TestFlags(0x2));
  }
  EXPECT_EQ(channel_.Resolution(), 12);
  EXPECT_TRUE(channel_.TestFlags(0x4));
  EXPECT_EQ(channel_.GetMaxRawCode(0xFFFF, true), 4079u);

  // A unit is kept when any sub-channel has it and offered to all.
  EXPECT_TRUE(channel_.IsUnitSupported(kUnitNative));
  EXPECT_TRUE(channel_.IsUnitSupported(kUnitKelvin));
  EXPECT_FALSE(channel_.IsUnitSupported(kUnitPercentRh));
  channel_.SetDisplayUnit(kUnitFahrenheit);
  EXPECT_EQ(channel_.Linear()->GetDisplayUnit(), kUnitNative);
  EXPECT_EQ(channel_.Temperature()->GetDisplayUnit(), kUnitFahrenheit);
  EXPECT_EQ(channel_.Thermocouple()->GetDisplayUnit(), kUnitFahrenheit);

  // A code the thermistor refuses fails the whole; its own code is not touched.
  EXPECT_FALSE(channel_.SetSensorCode(4));
  EXPECT_TRUE(channel_.SetSensorCode(6));
  EXPECT_EQ(channel_.GetSensorCode(), 6);
}

TEST(CompositeWithoutThermistorTest, WhatWouldGoToTheThermistorFails) {
  CConnection connection(0);
  CCompositeChannel channel(&connection, 7);  // product type 7 has no thermistor class
  EXPECT_TRUE(channel.IsComplete());
  EXPECT_EQ(channel.Temperature(), nullptr);
  double value = 3.0;
  EXPECT_FALSE(channel.RawToValue(nullptr, value, 10));
  EXPECT_EQ(channel.GetSensorText(), "");
  EXPECT_EQ(channel.GetSensorCode(), 0xFFFF);
  EXPECT_FALSE(channel.SetSensorCode(9));
  double low = 0.0;
  double high = 0.0;
  EXPECT_FALSE(channel.GetRange(low, high));
  channel.SelectKind(kChannelLinear);
  EXPECT_TRUE(channel.RawToValue(nullptr, value, 10));
}

TEST_F(CompositeChannelTest, ANarrowedKindMaskKeepsTheInputToItsKinds) {
  // An input wired to a thermistor that pairs with a humidity sensor is a temperature
  // input only: neither its mode nor a selection makes it linear again.
  channel_.SelectKind(kChannelThermocouple);
  channel_.SetKindMask(kChannelTemperature);
  EXPECT_EQ(channel_.GetKindMask(), kChannelTemperature);
  EXPECT_EQ(channel_.GetKind(), kChannelTemperature);
  const struct {
    bool select;
    uint16_t argument;
    uint16_t kind;
  } kSteps[] = {
      {true, kChannelLinear, kChannelTemperature},
      {true, kChannelThermocouple, kChannelTemperature},
      {false, 3, kChannelTemperature},
      {false, 0, kChannelTemperature},
  };
  for (const auto& s : kSteps) {
    if (s.select) {
      channel_.SelectKind(s.argument);
    } else {
      channel_.SetInputMode(s.argument);
    }
    EXPECT_EQ(channel_.GetKind(), s.kind) << s.argument;
  }
  // Linear and thermocouple only: the temperature selection gives way to the linear one.
  channel_.SetKindMask(kChannelLinear | kChannelThermocouple);
  EXPECT_EQ(channel_.GetKind(), kChannelLinear);
  channel_.SelectKind(kChannelThermocouple);
  EXPECT_EQ(channel_.GetKind(), kChannelThermocouple);
  channel_.SetInputMode(0);
  EXPECT_EQ(channel_.GetKind(), kChannelLinear);
  // Bits outside 25, or none of its bits, leave all three kinds.
  channel_.SetKindMask(0x40);
  EXPECT_EQ(channel_.GetKindMask(), kChannelComposite);
  channel_.SelectKind(kChannelTemperature);
  EXPECT_EQ(channel_.GetKind(), kChannelTemperature);
}

}  // namespace
