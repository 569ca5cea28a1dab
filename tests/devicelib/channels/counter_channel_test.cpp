// Pulse counters: the prescale worked out from the full-scale settings (checked against the
// pulses a logger counts in one logging interval at full scale), rates from counts and
// counts from rates, and the interval indexes.
#include "devicelib/channels/counter_channel.h"

#include <gtest/gtest.h>

#include <cmath>

#include "devicelib/base/connection.h"
#include "vmapi_errors.h"

namespace {

template <typename T>
void Set(CCounterChannel& channel, uint32_t index, T value) {
  ASSERT_TRUE(channel.SetProperty(index, &value)) << index;
}

template <typename T>
T Get(const CCounterChannel& channel, uint32_t index) {
  T value{};
  EXPECT_TRUE(channel.GetProperty(index, &value)) << index;
  return value;
}

class CounterChannelTest : public ::testing::Test {
 protected:
  CConnection connection_{0};
  CCounterChannelType1 type1_{&connection_};
  CCounterChannelType2 type2_{&connection_};
};

TEST_F(CounterChannelTest, PrescaleFitsAFullScaleIntervalIntoEightBits) {
  // The full-scale value is a rate per interval (the rate's time base); F is the logging
  // interval in seconds. A logger counts V x N / K / interval x F pulses in one logging
  // interval at full scale.
  const struct {
    uint32_t pulses;
    double k, fullScale;
    uint32_t interval, factor;
    uint16_t shift, multiplier;
  } kCases[] = {
      {1, 1.0, 100.0, 0, 1, 0, 1},        // below 256: no prescale
      {1, 1.0, 1000.0, 0, 1, 6, 251},
      {4, 2.0, 500.0, 0, 1, 6, 251},      // 1000 pulses
      {1, 1.0, 10.0, 1, 60, 6, 151},      // 10 a second over a minute: 600 pulses
      {1, 1.0, 600.0, 60, 60, 6, 151},    // 600 a minute over a minute
      {1, 1.0, 600.0, 3600, 60, 0, 1},    // 600 an hour over a minute: 10 pulses
      {1, 1.0, 86400.0, 86400, 600, 6, 151},
      {1, 1.0, 7200.0, 7200, 60, 0, 1},   // an interval without an index
      {1, 0.0, 1000.0, 0, 0, 6, 251},     // K and F of 0 count as 1
      {1, 1.0, 1e6, 0, 1, 0, 3922},       // beyond 16 bits: no shift
  };
  for (const auto& c : kCases) {
    Set<uint32_t>(type1_, kPropPulses, c.pulses);
    Set<double>(type1_, kPropScale, c.k);
    Set<double>(type1_, kPropFullScale, c.fullScale);
    Set<uint32_t>(type1_, kPropInterval, c.interval);
    Set<uint32_t>(type1_, kPropFactor, c.factor);
    const double k = c.k == 0.0 ? 1.0 : c.k;
    const double perInterval = c.fullScale * c.pulses / k /
                               (c.interval == 0 ? 1.0 : c.interval) * (c.factor == 0 ? 1 : c.factor);
    EXPECT_DOUBLE_EQ(type1_.FullScaleCount(), perInterval) << c.fullScale;
    EXPECT_EQ(type1_.PrescaleShift(), c.shift) << c.fullScale << " over " << c.interval;
    EXPECT_EQ(type1_.PrescaleMultiplier(), c.multiplier) << c.fullScale << " over " << c.interval;
    EXPECT_EQ(Get<uint16_t>(type1_, kPropPrescaleShift), c.shift);
    // The largest stored count unprescales to about the full-scale count.
    if (c.shift != 0 && perInterval <= 65535.0) {
      uint16_t count = 255;
      ASSERT_TRUE(type1_.Unprescale(count, 8));
      EXPECT_NEAR(count, perInterval, perInterval / 255.0) << c.fullScale;
    }
  }
}

TEST_F(CounterChannelTest, PrescaleBothWays) {
  Set<double>(type1_, kPropFullScale, 1000.0);  // shift 6, multiplier 251
  const struct {
    CCounterChannel* channel;
    uint16_t bits, stored, count;
  } kCases[] = {
      {&type1_, 8, 255, 1000},  // 255 x 251 >> 6
      {&type1_, 8, 0, 0},
      {&type1_, 15, 10, 39},
      {&type1_, 16, 255, 255},  // 16 bits are stored as counted
      {&type2_, 8, 10, 80},     // shift 3
      {&type2_, 16, 10, 10},
  };
  Set<uint16_t>(type2_, kPropCountShift, 3);
  for (const auto& c : kCases) {
    uint16_t count = c.stored;
    ASSERT_TRUE(c.channel->Unprescale(count, c.bits));
    EXPECT_EQ(count, c.count) << c.stored;
    ASSERT_TRUE(c.channel->Prescale(count, c.bits));
    EXPECT_LE(count, c.stored) << c.count;
    EXPECT_GE(count + 1, c.stored) << c.count;
  }
  for (uint16_t bits : {0, 17, 0xFFFF}) {
    uint16_t count = 5;
    EXPECT_FALSE(type1_.Unprescale(count, bits)) << bits;
    EXPECT_FALSE(type2_.Prescale(count, bits)) << bits;
    EXPECT_EQ(count, 5);
  }
}

TEST_F(CounterChannelTest, RatesFromCounts) {
  Set<uint32_t>(type2_, kPropPulses, 2);
  Set<double>(type2_, kPropScale, 0.5);
  Set<uint32_t>(type2_, kPropTimeBase, 3600);
  Set<double>(type2_, kPropFullScale, 1000.0);
  const struct {
    uint32_t raw;
    uint16_t bits;
    uint32_t period;
    double value;
    uint16_t status;
  } kCases[] = {
      {20, 16, 60, 300.0, 0},  // 0.5 x (3600 / 60) x 20 / 2
      {20, 16, 0, 300.0, 0},   // period 0 is a minute
      {20, 16, 600, 30.0, 0},
      {1, 16, 7, 128.6, 0},    // 128.571... to one decimal
      {100, 16, 60, 1000.0, kReadingAtTop},  // 1500 held at full scale
  };
  for (const auto& c : kCases) {
    ChannelArgs args;
    args.bits = c.bits;
    args.period = c.period;
    uint16_t status = 0;
    double value = -1.0;
    ASSERT_TRUE(type2_.RawToValue(&status, value, c.raw, args)) << c.raw;
    EXPECT_DOUBLE_EQ(value, c.value) << c.raw << " over " << c.period;
    EXPECT_EQ(status, c.status) << c.raw;
  }
  ChannelArgs bad;
  bad.bits = 0;
  double value = 7.0;
  EXPECT_FALSE(type2_.RawToValue(nullptr, value, 20, bad));
  EXPECT_EQ(value, 0.0);
  EXPECT_EQ(connection_.Error().Code(), VMAPI_ERR_GENERAL);

  // And back: a rate to the counts of a logging interval.
  const struct {
    double value;
    uint32_t period;
    uint16_t truncated, rounded;
  } kBack[] = {
      {300.0, 60, 20, 20}, {310.0, 60, 20, 21}, {-5.0, 60, 0, 0}, {1e12, 60, 0xFFFF, 0xFFFF},
  };
  for (const auto& c : kBack) {
    ChannelArgs args;
    args.bits = 16;
    args.period = c.period;
    uint16_t lo = 1;
    uint16_t hi = 1;
    ASSERT_TRUE(type2_.ValueToRaw(lo, hi, c.value, kUnitNative, false, args)) << c.value;
    EXPECT_EQ(lo, c.truncated) << c.value;
    EXPECT_EQ(hi, c.rounded) << c.value;
  }
}

TEST_F(CounterChannelTest, IntervalIndexesAndProperties) {
  Set<uint16_t>(type1_, kPropIntervalIndex, 2);
  EXPECT_EQ(Get<uint32_t>(type1_, kPropInterval), 3600u);
  Set<uint32_t>(type1_, kPropInterval, 7200);
  EXPECT_EQ(Get<uint16_t>(type1_, kPropIntervalIndex), 0xFFFF);
  Set<uint16_t>(type1_, kPropTimeBaseIndex, 9);
  EXPECT_EQ(Get<uint32_t>(type1_, kPropTimeBase), 0xFFFFFFFFu);
  Set<uint32_t>(type1_, kPropTimeBase, 86400);
  EXPECT_EQ(Get<uint16_t>(type1_, kPropTimeBaseIndex), 3);
  for (uint16_t i = 0; i < 4; ++i) EXPECT_EQ(IntervalIndexOf(IntervalSecondsOf(i)), i);

  Set<uint32_t>(type1_, kPropPulses, 0);
  EXPECT_EQ(Get<uint32_t>(type1_, kPropPulses), 1u);
  Set<uint16_t>(type1_, kPropPrescaleMultiplier, 0);
  EXPECT_EQ(Get<uint16_t>(type1_, kPropPrescaleMultiplier), 1);

  EXPECT_EQ(type1_.GetMaxRawCode(8, true), 255u);
  EXPECT_EQ(type1_.GetMaxRawCode(12, true), 4095u);
  EXPECT_EQ(type1_.GetMaxRawCode(0xFFFF, false), 0xFFFFu);
  Set<uint16_t>(type1_, kPropValueDecimals, 1);
  double low = -1.0;
  double high = 0.0;
  ASSERT_TRUE(type1_.GetFullRange(low, high));
  EXPECT_EQ(low, 0.0);
  EXPECT_DOUBLE_EQ(high, 6553.5);
  Set<double>(type1_, kPropFullScale, 250.0);
  ASSERT_TRUE(type1_.GetRange(low, high));
  EXPECT_EQ(high, 250.0);
  EXPECT_EQ(type1_.GetKind(), kChannelCounter);
  EXPECT_EQ(type1_.GetSensorText(), "");
}

TEST_F(CounterChannelTest, PrescaleShiftKeepsCountsUnderTheLimit) {
  Set<uint32_t>(type2_, kPropTimeBase, 60);
  Set<double>(type2_, kPropScale, 1.0);
  Set<uint32_t>(type2_, kPropPulses, 1);
  Set<double>(type2_, kPropFullScale, 6000.0);  // limit 60 x 65535 / 6000 = 655
  EXPECT_EQ(type2_.GetPrescaleShift(655), 0);
  EXPECT_EQ(type2_.GetPrescaleShift(656), 1);
  EXPECT_EQ(type2_.GetPrescaleShift(3000), 3);
  Set<double>(type2_, kPropFullScale, 0.0);  // no limit but 16 bits
  EXPECT_EQ(type2_.GetPrescaleShift(70000), 1);
  Set<double>(type2_, kPropFullScale, -5.0);
  EXPECT_EQ(type2_.GetPrescaleShift(70000), 17);  // down to 0
}

TEST_F(CounterChannelTest, DisplayTableShowsStoredCountsOverAMinute) {
  Set<uint32_t>(type1_, kPropTimeBase, 60);
  Set<double>(type1_, kPropScale, 1.0);
  Set<double>(type1_, kPropFullScale, 200.0);  // no prescale
  Set<uint16_t>(type1_, kPropDisplayDecimals, 1);
  uint8_t table[kDisplayTableSize];
  int32_t size = 0;
  ASSERT_TRUE(type1_.BuildDisplayTable(table, size, 1));  // the mode does not matter
  EXPECT_EQ(size, kDisplayTableSize);
  EXPECT_EQ(table[2 * 123], 0x12);  // 123.0
  EXPECT_EQ(table[2 * 123 + 1], 0x30);
  EXPECT_EQ(table[2 * 250], 0x20);  // held at 200.0
  EXPECT_EQ(table[2 * 250 + 1], 0x00);
  EXPECT_EQ(table[2 * 3], 0xEE);  // 3.0
  EXPECT_EQ(table[2 * 3 + 1], 0x30);
}

TEST_F(CounterChannelTest, Type2FullScaleCount) {
  Set<uint32_t>(type2_, kPropPulses, 2);
  Set<double>(type2_, kPropScale, 4.0);
  Set<uint32_t>(type2_, kPropTimeBase, 60);
  Set<double>(type2_, kPropFullScale, 100.0);
  Set<uint32_t>(type2_, kPropInterval, 10);
  EXPECT_DOUBLE_EQ(type2_.FullScaleCount(), 300.0);  // (2 / (4 / 60)) x (100 / 10)
  EXPECT_EQ(type2_.PrescaleMultiplier(), 1);
}

}  // namespace
