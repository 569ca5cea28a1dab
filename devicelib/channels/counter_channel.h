// Pulse counter channels: the pulses counted over a logging interval become a rate in user
// units (K units per N pulses, per T seconds). A logger stores counts in few bits, so the
// channel works out a prescale from its full-scale settings that keeps the largest count
// of an interval within what the logger can store.
#pragma once

#include <cstdint>
#include <string>

#include "devicelib/channels/sensor_channel.h"

// Properties of counter channels beyond the base ones.
inline constexpr uint32_t kPropPulses = 7;                // uint32_t N (0 as 1)
inline constexpr uint32_t kPropPrescaleMultiplier = 8;    // uint16_t (0 as 1)
inline constexpr uint32_t kPropPrescaleShift = 9;         // uint16_t, type 1 variant
inline constexpr uint32_t kPropFactor = 10;               // uint32_t F: the logging interval, seconds
inline constexpr uint32_t kPropFullScale = 11;            // double
inline constexpr uint32_t kPropInterval = 12;             // uint32_t seconds
inline constexpr uint32_t kPropIntervalIndex = 13;        // uint16_t, see IntervalIndexOf
inline constexpr uint32_t kPropScale = 14;                // double K (0 as 1)
inline constexpr uint32_t kPropCountShift = 15;           // uint16_t, type 2 variant
inline constexpr uint32_t kPropValueWidthBytes = 16;      // uint16_t
inline constexpr uint32_t kPropTimeBase = 17;             // uint32_t T, seconds
inline constexpr uint32_t kPropTimeBaseIndex = 18;        // uint16_t

// Interval indexes: 0 = 1 second, 1 = a minute, 2 = an hour, 3 = a day.
// Any other number of seconds has index 0xFFFF; any other index stands for 0xFFFFFFFF seconds.
uint16_t IntervalIndexOf(uint32_t seconds);
uint32_t IntervalSecondsOf(uint16_t index);

class CCounterChannel : public CSensorChannel {
 public:
  // args.bits: the bits of the stored count; args.period: the logging interval (0: 60 s).
  bool RawToValue(uint16_t* status, double& out, uint32_t raw,
                  const ChannelArgs& args = {}) const override;
  // Numeric layout of the values of 8-bit stored counts over a minute.
  bool BuildDisplayTable(uint8_t* table, int32_t& size, int16_t mode) const override;
  // The stored counts (prescaled) of a value over args.period with args.bits.
  bool ValueToRaw(uint16_t& lower, uint16_t& upper, double value, uint16_t unit, bool reserved,
                  const ChannelArgs& args = {}) const override;
  // 2^bits - 1 whatever the flag.
  uint32_t GetMaxRawCode(uint16_t bits, bool reserved) const override;
  // What the value width can hold, scaled by the value decimals.
  bool GetFullRange(double& low, double& high, const ChannelArgs& args = {}) const override;
  // 0 and the full-scale value.
  bool GetRange(double& low, double& high, const ChannelArgs& args = {}) const override;
  bool GetLimits(double& low, double& high, const ChannelArgs& args = {}) const override;
  std::string GetSensorText() const override;
  uint16_t GetKind() const override;
  bool IsUnitSupported(uint16_t unit) const override;
  bool GetProperty(uint32_t index, void* out) const override;
  bool SetProperty(uint32_t index, const void* in) override;

  // Works out the full-scale count and the prescale; the base has none.
  virtual bool Recompute();
  // A stored count of `bits` bits to the real count, and back. Only 1 to 16 bits are valid
  // (16 leaves the count as it is).
  virtual bool Unprescale(uint16_t& count, uint16_t bits) const = 0;
  virtual bool Prescale(uint16_t& count, uint16_t bits) const = 0;

  // How many halvings bring count within the largest count the full-scale settings allow.
  uint16_t GetPrescaleShift(uint32_t count) const;

  double FullScaleCount() const { return fullScaleCount_; }
  uint16_t PrescaleMultiplier() const { return multiplier_; }
  uint16_t PrescaleShift() const { return shift1_; }

 protected:
  explicit CCounterChannel(CConnection* owner);

  double ScaleK() const { return scaleK_ == 0.0 ? 1.0 : scaleK_; }
  double TimeBase() const { return timeBase_ == 0 ? 1.0 : timeBase_; }

  double fullScale_ = 0.0;
  double fullScaleCount_ = 0.0;
  double scaleK_ = 0.0;
  uint32_t pulses_ = 1;
  uint16_t multiplier_ = 1;
  uint16_t shift1_ = 0;
  uint16_t shift2_ = 0;
  uint16_t valueWidth_ = 2;
  uint32_t timeBase_ = 0;
  uint32_t interval_ = 0;
  uint32_t factor_ = 1;
};

// Product types 1 and 5: counts are stored multiplied and shifted.
class CCounterChannelType1 : public CCounterChannel {
 public:
  explicit CCounterChannelType1(CConnection* owner);
  // The largest count of a logging interval: (N / K) x full scale / interval x F, with the
  // interval in seconds (1 when 0 or unknown) and F the logging interval in seconds.
  // Counts below 256 need no prescale.
  bool Recompute() override;
  bool Unprescale(uint16_t& count, uint16_t bits) const override;
  bool Prescale(uint16_t& count, uint16_t bits) const override;
};

// Product types 2 and 6: counts are stored shifted.
class CCounterChannelType2 : public CCounterChannel {
 public:
  explicit CCounterChannelType2(CConnection* owner);
  bool Recompute() override;
  bool Unprescale(uint16_t& count, uint16_t bits) const override;
  bool Prescale(uint16_t& count, uint16_t bits) const override;
};
