/*
 * Converts pulse counts into rates and back, and derives the scaling that lets a large count be
 * stored in few bits. RawToValue widens the stored count through Unprescale and then applies the
 * rate formula; ValueToRaw runs the formula backwards and ends in Prescale. The two derived types
 * differ in that scaling: one multiplies and shifts, the other only shifts. SetProperty calls
 * Recompute to refresh the full-scale count and, for the first type, the multiplier and shift that
 * later conversions use.
 */
#include "devicelib/channels/counter_channel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "devicelib/base/byte_order.h"
#include "vmapi_errors.h"

namespace {

constexpr uint32_t kUnknownSeconds = 0xFFFFFFFF;
constexpr uint16_t kUnknownIndex = 0xFFFF;
constexpr uint32_t kIndexSeconds[] = {1, 60, 3600, 86400};
// Stored counts of the display table are 8-bit.
constexpr uint16_t kDisplayCountBits = 8;

uint16_t Saturate16(uint64_t v) { return static_cast<uint16_t>(std::min<uint64_t>(v, 0xFFFF)); }

// Callers pass counts of at most 16 bits, so shifts up to 47 lose nothing. From 48 on the result
// is the largest value, which still saturates after Prescale divides it by a 16-bit multiplier.
uint64_t ShiftUp(uint64_t v, uint16_t shift) {
  if (v == 0) return 0;
  return shift >= 48 ? UINT64_MAX : v << shift;
}

uint64_t ShiftDown(uint64_t v, uint16_t shift) { return shift >= 64 ? 0 : v >> shift; }

// A double count held to 0..65535 (0 for a value that is not a number).
uint16_t CountOf(double x) {
  // The negated test also catches a NaN, for which x > 0.0 is false, before it can reach the cast.
  if (!(x > 0.0)) return 0;
  if (x > 65535.0) return 0xFFFF;
  return static_cast<uint16_t>(x);
}

}  // namespace

uint16_t IntervalIndexOf(uint32_t seconds) {
  for (uint16_t i = 0; i < 4; ++i) {
    if (kIndexSeconds[i] == seconds) return i;
  }
  return kUnknownIndex;
}

uint32_t IntervalSecondsOf(uint16_t index) {
  return index < 4 ? kIndexSeconds[index] : kUnknownSeconds;
}

CCounterChannel::CCounterChannel(CConnection* owner) : CSensorChannel(owner) {
  displayUnit_ = kUnitNative;
}

// Computes K x (T / period) x count / N. With K = 2, T = 60, a period of 30 and N = 4, a real
// count of 10 gives 2 x 2 x 10 / 4 = 10. A width that Unprescale refuses sets out to 0 and reports
// an error.
bool CCounterChannel::RawToValue(uint16_t* status, double& out, uint32_t raw,
                                 const ChannelArgs& args) const {
  uint16_t count = Saturate16(raw);
  if (!Unprescale(count, args.bits)) {
    out = 0.0;
    ReportError(VMAPI_ERR_GENERAL);
    return false;
  }
  const double period = args.period == 0 ? 60.0 : args.period;
  double value = ScaleK() * (TimeBase() / period) * count / pulses_;
  // Rounding comes before the limit, so a value rounded up past full scale is still cut back. The
  // full scale starts at 0 and must be set before positive values can come through.
  value = RoundToStep(value, static_cast<int16_t>(valueDecimals_));
  if (value > fullScale_) {
    value = fullScale_;
    if (status != nullptr) *status |= kReadingAtTop;
  }
  out = value;
  return true;
}

// Each code passes through the virtual Unprescale, so the table reflects the multiplier and shifts
// in force when it is built.
bool CCounterChannel::BuildDisplayTable(uint8_t* table, int32_t& size, int16_t mode) const {
  return FillDisplayTable(table, size, mode, true, NumericDisplayStyle::kTruncated,
                          kDisplaySignNone, [this](uint16_t code, double& value) {
                            ChannelArgs args;
                            args.bits = kDisplayCountBits;
                            args.period = 0;
                            return RawToValue(nullptr, value, code, args);
                          });
}

bool CCounterChannel::ValueToRaw(uint16_t& lower, uint16_t& upper, double value, uint16_t, bool,
                                 const ChannelArgs& args) const {
  const double period = args.period == 0 ? 60.0 : args.period;
  // This is the RawToValue formula solved for the count. A result of 12.6 gives lower 12 and upper
  // 13, while 12.4 gives 12 for both.
  const double count = (period / TimeBase()) * value * (pulses_ / ScaleK());
  lower = CountOf(std::trunc(count));
  upper = CountOf(std::trunc(count + 0.5));
  const bool lowerOk = Prescale(lower, args.bits);
  const bool upperOk = Prescale(upper, args.bits);
  return lowerOk && upperOk;
}

uint32_t CCounterChannel::GetMaxRawCode(uint16_t bits, bool) const {
  if (bits == 0xFFFF) return 0xFFFF;
  return ::GetMaxRawCode(bits, false);
}

bool CCounterChannel::GetFullRange(double& low, double& high, const ChannelArgs&) const {
  const double decimals = DoublePower(10.0, valueDecimals_);
  low = 0.0;
  // Two bytes and one decimal give a high end of 65535 / 10 = 6553.5.
  high = RoundToStep((std::ldexp(1.0, 8 * valueWidth_) - 1.0) / decimals,
                     static_cast<int16_t>(valueDecimals_));
  return true;
}

bool CCounterChannel::GetRange(double& low, double& high, const ChannelArgs&) const {
  low = 0.0;
  high = fullScale_;
  return true;
}

bool CCounterChannel::GetLimits(double& low, double& high, const ChannelArgs& args) const {
  return GetRange(low, high, args);
}

std::string CCounterChannel::GetSensorText() const { return {}; }

uint16_t CCounterChannel::GetKind() const { return kChannelCounter; }

bool CCounterChannel::IsUnitSupported(uint16_t unit) const { return unit == kUnitNative; }

bool CCounterChannel::Recompute() { return false; }

// The limit is T x K x 65535 / (N x full scale), truncated. With T x K = 60 and N x full scale =
// 600 it is 6553, so a count of 20000 is halved to 10000 and then 5000, giving 2. A zero K, T or
// full scale keeps the limit at 65535.
uint16_t CCounterChannel::GetPrescaleShift(uint32_t count) const {
  const double nv = pulses_ * fullScale_;
  const double tk = timeBase_ * scaleK_;
  double limit = 65535.0;
  if (nv != 0.0 && tk != 0.0) limit = std::trunc(tk * 65535.0 / nv);
  if (!(limit >= 0.0)) limit = 0.0;
  uint16_t halvings = 0;
  while (count > limit && count != 0) {
    count >>= 1;
    ++halvings;
  }
  return halvings;
}

bool CCounterChannel::GetProperty(uint32_t index, void* out) const {
  if (index < kPropPulses) return CSensorChannel::GetProperty(index, out);
  if (out == nullptr) return false;
  switch (index) {
    case kPropPulses: StoreNative<uint32_t>(out, pulses_); return true;
    case kPropPrescaleMultiplier: StoreNative<uint16_t>(out, multiplier_ == 0 ? 1 : multiplier_); return true;
    case kPropPrescaleShift: StoreNative<uint16_t>(out, shift1_); return true;
    case kPropFactor: StoreNative<uint32_t>(out, factor_); return true;
    case kPropFullScale: StoreNative<double>(out, fullScale_); return true;
    case kPropInterval: StoreNative<uint32_t>(out, interval_); return true;
    case kPropIntervalIndex: StoreNative<uint16_t>(out, IntervalIndexOf(interval_)); return true;
    case kPropScale: StoreNative<double>(out, scaleK_); return true;
    case kPropCountShift: StoreNative<uint16_t>(out, shift2_); return true;
    case kPropValueWidthBytes: StoreNative<uint16_t>(out, valueWidth_); return true;
    case kPropTimeBase: StoreNative<uint32_t>(out, timeBase_); return true;
    case kPropTimeBaseIndex: StoreNative<uint16_t>(out, IntervalIndexOf(timeBase_)); return true;
    default: return false;
  }
}

// Cases that break go on to Recompute; those that return directly store a value Recompute does not
// read. In CCounterChannelType1 Recompute overwrites the multiplier and shift, so explicit values
// for these must be written after the other settings or they are lost.
bool CCounterChannel::SetProperty(uint32_t index, const void* in) {
  if (index < kPropPulses) return CSensorChannel::SetProperty(index, in);
  if (in == nullptr) return false;
  switch (index) {
    case kPropPulses: {
      const uint32_t n = LoadNative<uint32_t>(in);
      // RawToValue divides by pulses_, so it must never become 0.
      pulses_ = n == 0 ? 1 : n;
      break;
    }
    case kPropPrescaleMultiplier: {
      const uint16_t m = LoadNative<uint16_t>(in);
      multiplier_ = m == 0 ? 1 : m;
      return true;
    }
    case kPropPrescaleShift: shift1_ = LoadNative<uint16_t>(in); return true;
    case kPropFactor: factor_ = LoadNative<uint32_t>(in); break;
    case kPropFullScale: fullScale_ = LoadNative<double>(in); break;
    case kPropInterval: interval_ = LoadNative<uint32_t>(in); break;
    case kPropIntervalIndex: interval_ = IntervalSecondsOf(LoadNative<uint16_t>(in)); break;
    case kPropScale: scaleK_ = LoadNative<double>(in); break;
    case kPropCountShift: shift2_ = LoadNative<uint16_t>(in); return true;
    case kPropValueWidthBytes: valueWidth_ = LoadNative<uint16_t>(in); return true;
    case kPropTimeBase: timeBase_ = LoadNative<uint32_t>(in); break;
    case kPropTimeBaseIndex: timeBase_ = IntervalSecondsOf(LoadNative<uint16_t>(in)); break;
    default: return false;
  }
  Recompute();
  return true;
}

CCounterChannelType1::CCounterChannelType1(CConnection* owner) : CCounterChannel(owner) {
  multiplier_ = 1;
  shift1_ = 0;
}

bool CCounterChannelType1::Recompute() {
  // Pulses counted in one logging interval at full scale. The full-scale value is a rate
  // per interval (the loggers' rate time base, so the divisor is its length in seconds) and
  // F is the logging interval in seconds.
  const uint32_t seconds = interval_ == 0 || interval_ == kUnknownSeconds ? 1 : interval_;
  double count = (pulses_ / ScaleK()) * fullScale_;
  count = count / seconds * (factor_ == 0 ? 1 : factor_);
  fullScaleCount_ = count;
  // The negated test also sends a NaN count here, keeping it away from the logarithm and the
  // casts.
  if (!(count >= 256.0)) {
    multiplier_ = 1;
    shift1_ = 0;
    return true;
  }
  // Scale the largest count onto 8 bits, keeping as many bits of precision as 16 allow.
  const double bits = std::trunc(std::log2(65535.0 / count));
  // For a count of 1000, log2(65.535) is just over 6, so the shift is 6, and 64000 / 255 + 0.5
  // truncates to a multiplier of 251. Prescale then stores 64000 / 251 = 254, and Unprescale
  // returns 254 x 251 / 64 = 996. A count above 65535 makes the logarithm negative, and the shift
  // stays 0.
  shift1_ = static_cast<uint16_t>(bits > 0.0 ? bits : 0.0);
  const double m = std::trunc(std::ldexp(count, shift1_) / 255.0 + 0.5);
  multiplier_ = static_cast<uint16_t>(std::clamp(m, 1.0, 65535.0));
  return true;
}

// The width only decides whether scaling applies: 1 to 15 bits all use the same multiplier and
// shift. The product is formed in 64 bits because 65535 x 65535 overflows an int.
bool CCounterChannelType1::Unprescale(uint16_t& count, uint16_t bits) const {
  if (bits == 16) return true;
  if (bits < 1 || bits > 15) return false;
  const uint64_t m = multiplier_ == 0 ? 1 : multiplier_;
  count = Saturate16(ShiftDown(uint64_t{count} * m, shift1_));
  return true;
}

// Shifting up before the division keeps precision. The result is held to 16 bits, not to the given
// width.
bool CCounterChannelType1::Prescale(uint16_t& count, uint16_t bits) const {
  if (bits == 16) return true;
  if (bits < 1 || bits > 15) return false;
  const uint64_t m = multiplier_ == 0 ? 1 : multiplier_;
  count = Saturate16(ShiftUp(count, shift1_) / m);
  return true;
}

CCounterChannelType2::CCounterChannelType2(CConnection* owner) : CCounterChannel(owner) {
  multiplier_ = 1;
  shift1_ = 0;
}

// Sets only the full-scale count; shift2_ comes from its own property. With N = 1, K = 1, T = 60,
// a full scale of 600 and an interval of 60, the count is 60 x 10 = 600.
bool CCounterChannelType2::Recompute() {
  const double t = timeBase_ == 0 ? 1.0 : timeBase_;
  double kPerT = scaleK_ / t;
  if (kPerT == 0.0) kPerT = 1.0;
  const double interval = interval_ == 0 ? 1.0 : interval_;
  fullScaleCount_ = (pulses_ / kPerT) * (fullScale_ / interval);
  return true;
}

bool CCounterChannelType2::Unprescale(uint16_t& count, uint16_t bits) const {
  if (bits == 16) return true;
  if (bits < 1 || bits > 15) return false;
  count = Saturate16(ShiftUp(count, shift2_));
  return true;
}

// The bits shifted out are lost: with shift2_ = 3, counts 800 to 807 all store as 100 and read
// back as 800.
bool CCounterChannelType2::Prescale(uint16_t& count, uint16_t bits) const {
  if (bits == 16) return true;
  if (bits < 1 || bits > 15) return false;
  count = Saturate16(ShiftDown(count, shift2_));
  return true;
}
