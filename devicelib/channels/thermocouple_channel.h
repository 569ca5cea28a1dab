// Type K thermocouple channels: a linear channel whose codes are proportional to the
// thermocouple's voltage, converted through the ITS-90 reference functions. The high and
// low ends are the channel's highest and lowest temperatures in the display unit; the
// largest code stands for the voltage at the high end.
#pragma once

#include <cstdint>
#include <string>

#include "devicelib/channels/linear_channel.h"

// The thermocouple type (uint16_t, read-only).
inline constexpr uint32_t kPropThermocoupleType = 11;

// Type K reference function, 0 to 1372 degrees Celsius: the voltage in microvolts. 0 and
// true at 0; 0 and false below 0.
bool TypeKEmf(double& microvolts, double celsius);

// Type K inverse functions: the temperature in Celsius of a voltage of 0 to 54886
// microvolts (0 to 1372 degrees Celsius); false outside.
bool TypeKTemperature(double& celsius, double microvolts);

class CThermocoupleChannel : public CLinearChannel {
 public:
  explicit CThermocoupleChannel(CConnection* owner);

  // A whole temperature in the display unit; no higher than the high end.
  bool RawToValue(uint16_t* status, double& out, uint32_t raw,
                  const ChannelArgs& args = {}) const override;
  bool BuildDisplayTable(uint8_t* table, int32_t& size, int16_t mode) const override;
  // Temperatures above the high end give the largest code, below 0 Celsius code 0.
  bool ValueToRaw(uint16_t& lower, uint16_t& upper, double value, uint16_t unit, bool reserved,
                  const ChannelArgs& args = {}) const override;
  // All three: the temperatures of the lowest and highest codes, in args.unit.
  bool GetFullRange(double& low, double& high, const ChannelArgs& args = {}) const override;
  bool GetRange(double& low, double& high, const ChannelArgs& args = {}) const override;
  bool GetLimits(double& low, double& high, const ChannelArgs& args = {}) const override;
  // "K" and the high end in Celsius without its trailing zeros (1200: "K12").
  std::string GetSensorText() const override;
  uint16_t GetKind() const override;
  bool IsUnitSupported(uint16_t unit) const override;
  // Converts the ends into the new unit first.
  void SetDisplayUnit(uint16_t unit) override;
  bool GetProperty(uint32_t index, void* out) const override;
  bool SetProperty(uint32_t index, const void* in) override;

 private:
  double HighEndCelsius() const;

  uint16_t thermocoupleType_ = 0xFFFF;
};
