/*
 * Maps raw codes onto the span from the low end to the high end, and back. RawToValue expands a
 * code with FullCode and passes it to CodeToValue, which scales, rounds, limits and sets the
 * status flags; display tables and GetRange use the same method. Both directions take their
 * largest code from GetMaxRawCode, so the limited code range affects them all. Nothing derived is
 * cached, so a property change acts on the next call.
 */
#include "devicelib/channels/linear_channel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "devicelib/base/byte_order.h"
#include "vmapi_errors.h"

namespace {

int64_t ShiftDown(int64_t v, uint16_t shift) {
  // Shifting by the full width or more is undefined, so large shifts give what an ever longer
  // shift ends in: -1 for a negative value, 0 otherwise.
  if (shift >= 63) return v < 0 ? -1 : 0;
  return v >> shift;
}

}  // namespace

CLinearChannel::CLinearChannel(CConnection* owner) : CSensorChannel(owner) {
  displayUnit_ = kUnitNative;
}

bool CLinearChannel::CodeToValue(uint16_t* status, double& out, uint16_t code) const {
  if (highEnd_ < lowEnd_) {
    out = lowEnd_;
    ReportError(VMAPI_ERR_GENERAL);
    return false;
  }
  // The sum is capped before narrowing so that it cannot wrap to a small width or become 0xFFFF,
  // which GetRange and ValueToRaw pass in place of a bit count.
  const uint32_t c = GetMaxRawCode(static_cast<uint16_t>(std::min(resolution_ + shift_, 0xFFFE)), true);
  // In the limited code range c is 204, so over 0 to 10 code 102 gives 5. Code 255 would give 12.5
  // and is cut back to 10 with the top flag.
  out = RoundToStep(lowEnd_ + static_cast<double>(code) / c * (highEnd_ - lowEnd_), valueDecimals_);
  if (out > highEnd_) {
    out = highEnd_;
    if (status != nullptr) *status |= kReadingAtTop;
  } else if (status != nullptr) {
    if (code <= lowerCode_) {
      *status |= kReadingAtBottom;
    } else {
      const int64_t u = upperCode_ != 0xFFFF && upperCode_ < c ? upperCode_ : c;
      // Comparing after the shift ignores the low bits: with a shift of 4, a lower code of 0 and a
      // top of 4095, codes from 4080 up count as the top. With no shift and no narrowed code range
      // this test is skipped, and only a value above the high end is flagged.
      if ((shift_ != 0 || lowerCode_ != 0 || u < c) &&
          ShiftDown(int64_t{code} - lowerCode_, shift_) >= ShiftDown(u - lowerCode_, shift_)) {
        *status |= kReadingAtTop;
      }
    }
  }
  return true;
}

bool CLinearChannel::RawToValue(uint16_t* status, double& out, uint32_t raw,
                                const ChannelArgs&) const {
  return CodeToValue(status, out, FullCode(raw));
}

void CLinearChannel::ClampedCodes(uint16_t& truncated, uint16_t& rounded, double x, uint32_t max) {
  const double top = std::min<double>(max, 0xFFFF);
  // Outside [0, max] the codes would leave the code range (and a cast would be undefined).
  const double t = std::isnan(x) ? 0.0 : std::clamp(std::trunc(x), 0.0, top);
  const double r = std::isnan(x) ? 0.0 : std::clamp(std::trunc(x + 0.5), 0.0, top);
  truncated = static_cast<uint16_t>(t);
  rounded = static_cast<uint16_t>(r);
}

bool CLinearChannel::ValueToRaw(uint16_t& lower, uint16_t& upper, double value, uint16_t,
                                bool reserved, const ChannelArgs&) const {
  // An empty or reversed range uses a span of 1, which avoids a division by zero.
  const double span = highEnd_ > lowEnd_ ? highEnd_ - lowEnd_ : 1.0;
  const uint32_t max = GetMaxRawCode(0xFFFF, reserved);
  // With a max of 204 and a range of 0 to 10, the value 3.33 gives 67.93, so lower is 67 and upper
  // is 68.
  ClampedCodes(lower, upper, max * (value - lowEnd_) / span, max);
  return true;
}

uint32_t CLinearChannel::GetMaxRawCode(uint16_t bits, bool reserved) const {
  if (LimitedCodeRange()) return kLimitedMaxRawCode;
  return CSensorChannel::GetMaxRawCode(bits, reserved);
}

bool CLinearChannel::GetFullRange(double& low, double& high, const ChannelArgs&) const {
  // A width of two bytes gives 65536 codes, hence -32768 to 32767 before rounding.
  const double codes = std::ldexp(1.0, 8 * valueWidth_);
  low = RoundToStep(-codes / 2.0, valueDecimals_);
  high = RoundToStep(codes / 2.0 - 1.0, valueDecimals_);
  return true;
}

bool CLinearChannel::GetRange(double& low, double& high, const ChannelArgs&) const {
  // The configured upper code may lie below what the resolution allows, so the smallest bound
  // wins. The results go to locals first, which leaves low and high untouched when a conversion
  // fails.
  const uint32_t top = std::min({uint32_t{upperCode_},
                                 GetMaxRawCode(static_cast<uint16_t>(std::min(resolution_ + shift_, 0xFFFE)), true),
                                 GetMaxRawCode(0xFFFF, true)});
  double lo = 0.0;
  double hi = 0.0;
  if (!CodeToValue(nullptr, lo, 0)) return false;
  if (!CodeToValue(nullptr, hi, static_cast<uint16_t>(top))) return false;
  low = lo;
  high = hi;
  return true;
}

bool CLinearChannel::GetLimits(double& low, double& high, const ChannelArgs&) const {
  low = lowEnd_;
  high = highEnd_;
  return true;
}

bool CLinearChannel::FillTable(uint8_t* table, int32_t& size, int16_t mode,
                               const std::function<bool(uint16_t, double&)>& convert) const {
  return FillDisplayTable(table, size, mode, false, NumericDisplayStyle::kRounded,
                          DisplaySignForUnit(displayUnit_), convert);
}

bool CLinearChannel::BuildDisplayTable(uint8_t* table, int32_t& size, int16_t mode) const {
  return FillTable(table, size, mode, [this](uint16_t code, double& value) {
    return CodeToValue(nullptr, value, code);
  });
}

std::string CLinearChannel::GetSensorText() const { return "U"; }

uint16_t CLinearChannel::GetKind() const { return kChannelLinear; }

bool CLinearChannel::IsUnitSupported(uint16_t unit) const { return unit == kUnitNative; }

bool CLinearChannel::GetProperty(uint32_t index, void* out) const {
  switch (index) {
    case kPropLimitedCodeRange:
      // The return value is the setting itself, so false means off rather than failure, and out is
      // not touched.
      return LimitedCodeRange();
    case kPropHighEnd:
    case kPropLowEnd:
      if (out == nullptr) return false;
      std::memcpy(out, index == kPropHighEnd ? &highEnd_ : &lowEnd_, sizeof(double));
      return true;
    case kPropValueWidth:
      if (out == nullptr) return false;
      std::memcpy(out, &valueWidth_, sizeof valueWidth_);
      return true;
    default:
      return CSensorChannel::GetProperty(index, out);
  }
}

bool CLinearChannel::SetProperty(uint32_t index, const void* in) {
  switch (index) {
    case kPropLimitedCodeRange: {
      if (in == nullptr) return false;
      const uint32_t on = LoadNative<uint32_t>(in);
      linearFlags_ = on != 0 ? (linearFlags_ | 1) : (linearFlags_ & ~1);
      return true;
    }
    // The ends are not checked against each other, so they can be written in either order;
    // CodeToValue reports an error while the high end is below the low end.
    case kPropHighEnd:
    case kPropLowEnd:
      if (in == nullptr) return false;
      (index == kPropHighEnd ? highEnd_ : lowEnd_) = LoadNative<double>(in);
      return true;
    case kPropValueWidth:
      if (in == nullptr) return false;
      valueWidth_ = LoadNative<decltype(valueWidth_)>(in);
      return true;
    default:
      return CSensorChannel::SetProperty(index, in);
  }
}
