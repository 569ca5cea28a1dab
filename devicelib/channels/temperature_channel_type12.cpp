/*
 * Converts codes by a straight-line formula in the channel's native unit, then into the display
 * unit. The native unit has to be set through SetProperty first: it starts at 0, and until then
 * readings, codes and display tables fail. The reported range is fixed and depends on neither the
 * native unit nor the code limits.
 */
#include "devicelib/channels/temperature_channel_type12.h"

#include <cmath>
#include <cstring>

#include "devicelib/base/byte_order.h"
#include "devicelib/channels/display_tables.h"
#include "devicelib/channels/sensor_channel_settings.h"

namespace {

// The reported range is narrower than what a code can hold: in native Celsius these ends are codes
// 8 and 228, while 0 to 255 would span -44 to 83.5 degrees.
constexpr double kLowCelsius = -40.0;
constexpr double kHighCelsius = 70.0;

}  // namespace

CTemperatureChannelType12::CTemperatureChannelType12(CConnection* owner) : CSensorChannel(owner) {
  const uint16_t scale = ChannelDefaultTempScale();
  if (IsUnitSupported(scale)) displayUnit_ = scale;
}

bool CTemperatureChannelType12::RawToValue(uint16_t*, double& out, uint32_t raw,
                                           const ChannelArgs&) const {
  double value;
  if (nativeUnit_ == kUnitCelsius) {
    // Code 128 gives (128 - 88) * 0.5 = 20 degrees Celsius; in native Fahrenheit code 116 gives 68
    // degrees, the same temperature.
    value = (static_cast<double>(raw) - 88.0) * 0.5;
  } else if (nativeUnit_ == kUnitFahrenheit) {
    value = static_cast<double>(raw) - 48.0;
  } else {
    out = 0.0;
    return false;
  }
  ConvertTemperature(value, displayUnit_, nativeUnit_);
  out = value;
  return true;
}

bool CTemperatureChannelType12::ConvertToUnit(double& value, uint16_t unit) const {
  if (!IsUnitSupported(unit)) return false;
  return ConvertTemperature(value, unit, displayUnit_);
}

bool CTemperatureChannelType12::BuildDisplayTable(uint8_t* table, int32_t& size, int16_t) const {
  // The size is set before the null check, so a caller can pass no table to learn how much room it
  // needs.
  size = kFormulaDisplayTableSize;
  if (table == nullptr) return true;
  const uint8_t* fixed = FormulaDisplayTable(nativeUnit_);
  if (fixed == nullptr) {
    std::memset(table, 0, kFormulaDisplayTableSize);
    return false;
  }
  std::memcpy(table, fixed, kFormulaDisplayTableSize);
  return true;
}

bool CTemperatureChannelType12::ValueToRaw(uint16_t& lower, uint16_t& upper, double value,
                                           uint16_t unit, bool, const ChannelArgs&) const {
  if (nativeUnit_ != kUnitCelsius && nativeUnit_ != kUnitFahrenheit) {
    // Without a native unit there is no formula; the sign alone picks the end, and the result is
    // false.
    lower = upper = value < 0 ? 0 : 255;
    return false;
  }
  if (!IsTemperatureUnit(unit)) unit = displayUnit_;
  ConvertTemperature(value, nativeUnit_, unit);
  const double code = nativeUnit_ == kUnitCelsius ? value * 2.0 + 88.0 : value + 48.0;
  if (!(code >= 0.0)) {  // below the range, or not a number
    lower = upper = 0;
  } else if (code > 255.0) {
    lower = upper = 255;
  } else {
    // The lower code is cut off and the upper one rounded to nearest, so they differ only when the
    // fraction rounds up: 20.3 Celsius is code 128.6 and gives 128 and 129, while 20.2 is 128.4
    // and gives 128 twice. Rounding to one decimal first keeps a floating-point 127.9999999 from
    // being cut to 127.
    lower = static_cast<uint16_t>(std::trunc(RoundToStep(code, 1)));
    upper = static_cast<uint16_t>(RoundToStep(code, 0));
  }
  return true;
}

bool CTemperatureChannelType12::GetFullRange(double& low, double& high,
                                             const ChannelArgs& args) const {
  double lo = kLowCelsius;
  double hi = kHighCelsius;
  // A unit that is no temperature unit makes the conversion fail without touching the value, so
  // the ends then stay in Celsius.
  ConvertTemperature(lo, args.unit, kUnitCelsius);
  ConvertTemperature(hi, args.unit, kUnitCelsius);
  low = RoundToStep(lo, 1);
  high = RoundToStep(hi, 1);
  return true;
}

bool CTemperatureChannelType12::GetRange(double& low, double& high, const ChannelArgs& args) const {
  return GetFullRange(low, high, args);
}

bool CTemperatureChannelType12::GetLimits(double& low, double& high,
                                          const ChannelArgs& args) const {
  return GetFullRange(low, high, args);
}

std::string CTemperatureChannelType12::GetSensorText() const { return "D"; }

uint16_t CTemperatureChannelType12::GetKind() const { return kChannelTemperature; }

bool CTemperatureChannelType12::IsUnitSupported(uint16_t unit) const {
  return IsTemperatureUnit(unit);
}

bool CTemperatureChannelType12::GetProperty(uint32_t index, void* out) const {
  // Index 7 means something else in CTemperatureChannel, which answers it through the result and
  // ignores out; here the unit is written to out.
  if (index != kPropNativeUnit) return CSensorChannel::GetProperty(index, out);
  if (out == nullptr) return false;
  StoreNative(out, nativeUnit_);
  return true;
}

bool CTemperatureChannelType12::SetProperty(uint32_t index, const void* in) {
  if (index != kPropNativeUnit) return CSensorChannel::SetProperty(index, in);
  if (in == nullptr) return false;
  const uint16_t unit = LoadNative<uint16_t>(in);
  // Kelvin is refused although it is a valid display unit, because neither formula covers it. The
  // old native unit then stays.
  if (unit != kUnitCelsius && unit != kUnitFahrenheit) return false;
  nativeUnit_ = unit;
  return true;
}
