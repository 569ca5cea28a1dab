/*
 * Converts between codes and temperatures by way of the thermocouple voltage, as codes are
 * proportional to voltage and not to temperature. Both directions first compute the voltage at the
 * high end, which scales the code range, and then apply the type K functions in Celsius. The ends
 * of the channel are kept in the display unit, so each conversion starts by bringing the high end
 * back to Celsius, and a change of unit has to convert the ends as well.
 */
#include "devicelib/channels/thermocouple_channel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// ITS-90 type K, 0 to 1372 degrees Celsius, in microvolts: E = sum c_i t^i + a0 exp(a1 (t - a2)^2).
constexpr double kEmfC[] = {
    -1.7600413686e+01, 3.8921204975e+01,  1.8558770032e-02,  -9.9457592874e-05,
    3.1840945719e-07,  -5.6072844889e-10, 5.6075059059e-13,  -3.2020720003e-16,
    9.7151147152e-20,  -1.2104721275e-23,
};
constexpr double kEmfA0 = 1.185976e+02;
constexpr double kEmfA1 = -1.183432e-04;
constexpr double kEmfA2 = 1.269686e+02;

// Inverse, E in microvolts: 0 to 20644 (0 to 500 degrees Celsius) and 20644 to 54886.
constexpr double kInverseLow[] = {
    0.0,           2.508355e-02,  7.860106e-08,  -2.503131e-10, 8.315270e-14,
    -1.228034e-17, 9.804036e-22,  -4.413030e-26, 1.057734e-30,  -1.052755e-35,
};
constexpr double kInverseHigh[] = {
    -1.318058e+02, 4.830222e-02,  -1.646031e-06, 5.464731e-11,
    -9.650715e-16, 8.802193e-21,  -3.110810e-26,
};
// Below this voltage the first inverse polynomial applies; from it on, the second.
constexpr double kInverseSplit = 20644.0;
constexpr double kEmfTop = 54886.0;

template <size_t N>
double Polynomial(const double (&c)[N], double x) {
  double sum = 0.0;
  // Horner's scheme from the highest coefficient down; the unsigned index is tested before it is
  // decremented, so the loop ends after c[0].
  for (size_t i = N; i-- > 0;) sum = sum * x + c[i];
  return sum;
}

}  // namespace

bool TypeKEmf(double& microvolts, double celsius) {
  // At 0 the polynomial (about -17.6) and the exponential term (about 17.6) cancel only
  // approximately, so the exact 0 is set here.
  if (celsius == 0.0) {
    microvolts = 0.0;
    return true;
  }
  // Written as a negation so that NaN fails too. There is no upper check: values above 1372
  // degrees are still computed.
  if (!(celsius > 0.0)) {
    microvolts = 0.0;
    return false;
  }
  const double d = celsius - kEmfA2;
  microvolts = Polynomial(kEmfC, celsius) + kEmfA0 * std::exp(kEmfA1 * d * d);
  return true;
}

bool TypeKTemperature(double& celsius, double microvolts) {
  if (!(microvolts >= 0.0) || microvolts > kEmfTop) return false;
  celsius = microvolts < kInverseSplit ? Polynomial(kInverseLow, microvolts)
                                       : Polynomial(kInverseHigh, microvolts);
  return true;
}

CThermocoupleChannel::CThermocoupleChannel(CConnection* owner) : CLinearChannel(owner) {}

double CThermocoupleChannel::HighEndCelsius() const {
  double t = highEnd_;
  ConvertTemperature(t, kUnitCelsius, displayUnit_);
  return t;
}

bool CThermocoupleChannel::RawToValue(uint16_t* status, double& out, uint32_t raw,
                                      const ChannelArgs&) const {
  double emax = 0.0;
  // The result is ignored: a high end at or below 0 Celsius leaves emax at 0, and every code then
  // reads as 0 Celsius before the cap.
  TypeKEmf(emax, HighEndCelsius());
  const double e = FullCode(raw) * emax / GetMaxRawCode(0xFFFF, true);
  if (e < 0.0) {
    out = 0.0;
    if (status != nullptr) *status |= kReadingNegativeVoltage;
    return false;
  }
  double t = 0.0;
  // Reached with a voltage beyond the inverse functions, which takes a high end above their range.
  // The reading is then the high end, flagged as top, with a false result.
  if (!TypeKTemperature(t, e)) {
    if (status != nullptr) *status |= kReadingAtTop;
    out = highEnd_;
    return false;
  }
  ConvertTemperature(t, displayUnit_, kUnitCelsius);
  // The inverse functions are approximations, so the largest code may come out slightly above the
  // high end.
  if (t > highEnd_) t = highEnd_;
  out = RoundToStep(t, 0);
  return true;
}

bool CThermocoupleChannel::BuildDisplayTable(uint8_t* table, int32_t& size, int16_t mode) const {
  return FillTable(table, size, mode, [this](uint16_t code, double& value) {
    return RawToValue(nullptr, value, code);
  });
}

bool CThermocoupleChannel::ValueToRaw(uint16_t& lower, uint16_t& upper, double value,
                                      uint16_t unit, bool reserved, const ChannelArgs&) const {
  double emax = 0.0;
  TypeKEmf(emax, HighEndCelsius());
  const uint32_t max = GetMaxRawCode(0xFFFF, reserved);
  // This also guards the division by emax below.
  if (!(emax > 0.0)) {
    lower = upper = 0;
    return false;
  }
  ConvertTemperature(value, kUnitCelsius, unit);
  double e = 0.0;
  // Below 0 Celsius the call fails but still sets e to 0, which leads to code 0. Above the high
  // end e exceeds emax, and the bound passed to ClampedCodes holds the code at max.
  TypeKEmf(e, value);
  ClampedCodes(lower, upper, max / emax * e, max);
  return true;
}

bool CThermocoupleChannel::GetFullRange(double& low, double& high, const ChannelArgs& args) const {
  // The top is the smallest of the upper code limit and both largest codes. The low end is read at
  // code 0, whatever the lower limit is.
  const uint32_t top = std::min(
      std::min(uint32_t{upperCode_},
               GetMaxRawCode(static_cast<uint16_t>(std::min(resolution_ + shift_, 0xFFFE)), true)),
      GetMaxRawCode(0xFFFF, true));
  double lo = 0.0;
  double hi = 0.0;
  if (!RawToValue(nullptr, lo, 0)) return false;
  if (!RawToValue(nullptr, hi, top)) return false;
  ConvertTemperature(lo, args.unit, displayUnit_);
  ConvertTemperature(hi, args.unit, displayUnit_);
  low = lo;
  high = hi;
  return true;
}

bool CThermocoupleChannel::GetRange(double& low, double& high, const ChannelArgs& args) const {
  return GetFullRange(low, high, args);
}

bool CThermocoupleChannel::GetLimits(double& low, double& high, const ChannelArgs& args) const {
  return GetFullRange(low, high, args);
}

std::string CThermocoupleChannel::GetSensorText() const {
  // Large enough for any double: "%.0f" writes at most 309 digits and a sign.
  char text[400];
  std::snprintf(text, sizeof text, "%.0f", HighEndCelsius());
  std::string digits = text;
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  // All trailing zeros go, not just the hundreds: 1200 gives "K12", 1372 stays "K1372", and a high
  // end of 0 leaves "K" alone.
  return "K" + digits;
}

uint16_t CThermocoupleChannel::GetKind() const { return kChannelThermocouple; }

bool CThermocoupleChannel::IsUnitSupported(uint16_t unit) const { return IsTemperatureUnit(unit); }

void CThermocoupleChannel::SetDisplayUnit(uint16_t unit) {
  // The ends are converted while displayUnit_ still names their old unit. With no unit set yet
  // they are taken to be in the new one already. An unsupported unit changes neither the ends nor
  // displayUnit_.
  if (displayUnit_ != 0) {
    ConvertTemperature(lowEnd_, unit, displayUnit_);
    ConvertTemperature(highEnd_, unit, displayUnit_);
  }
  if (IsUnitSupported(unit)) displayUnit_ = unit;
}

bool CThermocoupleChannel::GetProperty(uint32_t index, void* out) const {
  if (index != kPropThermocoupleType) return CLinearChannel::GetProperty(index, out);
  if (out == nullptr) return false;
  std::memcpy(out, &thermocoupleType_, sizeof thermocoupleType_);
  return true;
}

bool CThermocoupleChannel::SetProperty(uint32_t index, const void* in) {
  if (index == kPropThermocoupleType) return false;
  return CLinearChannel::SetProperty(index, in);
}
