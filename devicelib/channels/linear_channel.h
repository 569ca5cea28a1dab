// Linear channels: raw codes map linearly onto a user range (voltage, current and similar
// inputs), in the sensor's own unit.
#pragma once

#include <cstdint>
#include <string>

#include "devicelib/channels/sensor_channel.h"

// Properties of linear (and thermocouple) channels beyond the base ones.
inline constexpr uint32_t kPropHighEnd = 7;           // double
inline constexpr uint32_t kPropLimitedCodeRange = 8;  // answered as the result; set from a uint32_t
inline constexpr uint32_t kPropValueWidth = 9;        // uint16_t, bytes
inline constexpr uint32_t kPropLowEnd = 10;           // double

// With the limited code range, the largest raw code is this, whatever the resolution.
inline constexpr uint32_t kLimitedMaxRawCode = 204;

class CLinearChannel : public CSensorChannel {
 public:
  explicit CLinearChannel(CConnection* owner);

  bool RawToValue(uint16_t* status, double& out, uint32_t raw,
                  const ChannelArgs& args = {}) const override;
  bool BuildDisplayTable(uint8_t* table, int32_t& size, int16_t mode) const override;
  // Values outside the range give the first or last code.
  bool ValueToRaw(uint16_t& lower, uint16_t& upper, double value, uint16_t unit, bool reserved,
                  const ChannelArgs& args = {}) const override;
  uint32_t GetMaxRawCode(uint16_t bits, bool reserved) const override;
  // What the value width can hold, rounded to the value decimals.
  bool GetFullRange(double& low, double& high, const ChannelArgs& args = {}) const override;
  bool GetRange(double& low, double& high, const ChannelArgs& args = {}) const override;
  // The low end and the high end.
  bool GetLimits(double& low, double& high, const ChannelArgs& args = {}) const override;
  std::string GetSensorText() const override;
  uint16_t GetKind() const override;
  bool IsUnitSupported(uint16_t unit) const override;
  bool GetProperty(uint32_t index, void* out) const override;
  bool SetProperty(uint32_t index, const void* in) override;

  // The value of a full code, rounded to the value decimals.
  bool CodeToValue(uint16_t* status, double& out, uint16_t code) const;

  double HighEnd() const { return highEnd_; }
  double LowEnd() const { return lowEnd_; }
  uint16_t ValueWidth() const { return valueWidth_; }
  bool LimitedCodeRange() const { return (linearFlags_ & 1) != 0; }

 protected:
  // Codes over the range for ValueToRaw: value x max / span, clamped to [0, max].
  static void ClampedCodes(uint16_t& truncated, uint16_t& rounded, double x, uint32_t max);
  // Builds a display table over RawToValue-like conversions with the unit sign of the
  // display unit.
  bool FillTable(uint8_t* table, int32_t& size, int16_t mode,
                 const std::function<bool(uint16_t, double&)>& convert) const;

  double highEnd_ = 32767.0;
  double lowEnd_ = 0.0;
  uint16_t valueWidth_ = 2;
  uint16_t linearFlags_ = 0;  // bit 0: limited code range
};
