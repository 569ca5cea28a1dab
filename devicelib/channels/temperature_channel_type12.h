// The temperature channel of product types 12 to 14, which converts by formula: a code is
// half a degree Celsius from -44 (native Celsius) or one degree Fahrenheit from -48
// (native Fahrenheit). Its display table is fixed per native unit.
#pragma once

#include <cstdint>
#include <string>

#include "devicelib/channels/sensor_channel.h"

// The native unit (uint16_t, 1 or 2).
inline constexpr uint32_t kPropNativeUnit = 7;

class CTemperatureChannelType12 : public CSensorChannel {
 public:
  // The display unit starts as the library's default temperature scale.
  explicit CTemperatureChannelType12(CConnection* owner);

  bool RawToValue(uint16_t* status, double& out, uint32_t raw,
                  const ChannelArgs& args = {}) const override;
  bool ConvertToUnit(double& value, uint16_t unit) const override;
  // 116 bytes: the fixed table of the native unit.
  bool BuildDisplayTable(uint8_t* table, int32_t& size, int16_t mode) const override;
  bool ValueToRaw(uint16_t& lower, uint16_t& upper, double value, uint16_t unit, bool reserved,
                  const ChannelArgs& args = {}) const override;
  // -40 to 70 degrees Celsius in args.unit.
  bool GetFullRange(double& low, double& high, const ChannelArgs& args = {}) const override;
  bool GetRange(double& low, double& high, const ChannelArgs& args = {}) const override;
  bool GetLimits(double& low, double& high, const ChannelArgs& args = {}) const override;
  std::string GetSensorText() const override;
  uint16_t GetKind() const override;
  bool IsUnitSupported(uint16_t unit) const override;
  bool GetProperty(uint32_t index, void* out) const override;
  bool SetProperty(uint32_t index, const void* in) override;

  uint16_t NativeUnit() const { return nativeUnit_; }

 private:
  uint16_t nativeUnit_ = 0;
};
