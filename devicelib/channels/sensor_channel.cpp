/*
 * Holds the state and default behaviour shared by the sensor channel kinds, which derive from it
 * and supply the conversions. Raw codes pass through FullCode, which applies the shift and the
 * lower code limit, before a kind converts them. The setters and SetProperty write the same
 * fields, and the limits are checked against the resolution in force at that moment, so the
 * resolution has to be set first. FillDisplayTable runs a kind's own conversion over the table's
 * entries, and the text methods build on each other, from name and unit name to caption.
 */
#include "devicelib/channels/sensor_channel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "devicelib/base/byte_order.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/locale/report_texts.h"

namespace {

// Report text ids of the unit names.
constexpr int kTextCelsius = 39;
constexpr int kTextFahrenheit = 40;
constexpr int kTextPercentRh = 41;
constexpr int kTextKelvin = 43;

}  // namespace

CSensorChannel::CSensorChannel(CConnection* owner) : owner_(owner) {}

CSensorChannel::~CSensorChannel() = default;

bool CSensorChannel::ConvertToUnit(double&, uint16_t unit) const { return IsUnitSupported(unit); }

uint16_t CSensorChannel::GetSensorCode() const { return sensorCode_; }

// The leading :: selects the library function of the same name; without it the method would call
// itself.
uint32_t CSensorChannel::GetMaxRawCode(uint16_t bits, bool reserved) const {
  return ::GetMaxRawCode(bits == 0xFFFF ? resolution_ : bits, reserved);
}

bool CSensorChannel::GetLimits(double& low, double& high, const ChannelArgs& args) const {
  return GetFullRange(low, high, args);
}

uint16_t CSensorChannel::GetDisplayUnit() const { return displayUnit_; }

uint16_t CSensorChannel::GetKindMask() const { return GetKind(); }

// The base supports no unit, so SetDisplayUnit changes nothing until a kind overrides this. A
// kind's constructor can still set displayUnit_ directly.
bool CSensorChannel::IsUnitSupported(uint16_t) const { return false; }

void CSensorChannel::SetInputMode(uint16_t mode) { inputMode_ = mode; }

bool CSensorChannel::SetSensorCode(uint16_t code) {
  sensorCode_ = code;
  return true;
}

void CSensorChannel::SetResolution(uint16_t bits) { resolution_ = bits == 0 ? 8 : bits; }

void CSensorChannel::SetShift(uint16_t bits) { shift_ = bits; }

// A pair out of order is dropped as a whole: 50 and 20 give 0 and the largest code m. In an
// ordered pair a too large upper code becomes m while a lower code under m is kept.
void CSensorChannel::SetCodeRange(uint16_t lower, uint16_t upper) {
  const uint32_t m = GetMaxRawCode(0xFFFF, true);
  const bool ordered = lower < upper;
  lowerCode_ = ordered && lower < m ? lower : 0;
  upperCode_ = static_cast<uint16_t>(ordered && upper <= m ? upper : std::min<uint32_t>(m, 0xFFFF));
}

void CSensorChannel::SetDisplayUnit(uint16_t unit) {
  if (IsUnitSupported(unit)) displayUnit_ = unit;
}

void CSensorChannel::SelectKind(uint16_t) {}

bool CSensorChannel::GetProperty(uint32_t index, void* out) const {
  if (out == nullptr) return false;
  switch (index) {
    case kPropLowerCodeLimit: StoreNative<uint16_t>(out, lowerCode_); return true;
    case kPropUpperCodeLimit: StoreNative<uint16_t>(out, upperCode_); return true;
    case kPropInputMode: StoreNative<uint16_t>(out, inputMode_); return true;
    case kPropResolution: StoreNative<uint16_t>(out, resolution_ == 0 ? 8 : resolution_); return true;
    case kPropValueDecimals: StoreNative<uint16_t>(out, valueDecimals_); return true;
    case kPropDisplayDecimals: StoreNative<uint16_t>(out, displayDecimals_); return true;
    case kPropNameTextId: StoreNative<uint16_t>(out, nameTextId_); return true;
    default: return false;
  }
}

// The limits are checked one at a time against the stored partner, so order matters when both go
// up. With an upper limit of 100, writing a lower limit of 150 stores 0; writing the upper limit
// of 200 first lets 150 stand.
bool CSensorChannel::SetProperty(uint32_t index, const void* in) {
  if (in == nullptr) return false;
  const uint16_t value = LoadNative<uint16_t>(in);
  switch (index) {
    case kPropLowerCodeLimit:
      lowerCode_ = value;
      if (lowerCode_ >= upperCode_ || lowerCode_ >= GetMaxRawCode(0xFFFF, true)) lowerCode_ = 0;
      return true;
    case kPropUpperCodeLimit:
      upperCode_ = value;
      if (lowerCode_ < upperCode_ && GetMaxRawCode(0xFFFF, true) < upperCode_) upperCode_ = 0xFFFF;
      return true;
    case kPropInputMode: inputMode_ = value; return true;
    case kPropResolution: resolution_ = value == 0 ? 8 : value; return true;
    case kPropValueDecimals: valueDecimals_ = value; return true;
    case kPropDisplayDecimals: displayDecimals_ = value; return true;
    case kPropNameTextId: nameTextId_ = value; return true;
    default: return false;
  }
}

void CSensorChannel::ClearFlags(uint32_t mask) { flags_ &= ~mask; }

// True when at least one bit of the mask is set, not only when all are; a mask of 0 gives false.
bool CSensorChannel::TestFlags(uint32_t mask) const { return (flags_ & mask) != 0; }

void CSensorChannel::SetFlags(uint32_t mask, bool on) {
  if (on) {
    flags_ |= mask;
  } else {
    flags_ &= ~mask;
  }
}

bool CSensorChannel::GetName(char* out, size_t size) const {
  if (out == nullptr || size == 0) return false;
  // Cleared before the check for a name, so a caller that ignores the result still finds a
  // terminated string.
  out[0] = '\0';
  if (nameTextId_ == 0) return false;
  GetLibraryText(nameTextId_, out, size, 0);
  return true;
}

bool CSensorChannel::GetUnitName(char* out, size_t size) const {
  if (out == nullptr || size == 0) return false;
  int text = 0;
  switch (GetDisplayUnit()) {
    case kUnitCelsius: text = kTextCelsius; break;
    case kUnitFahrenheit: text = kTextFahrenheit; break;
    case kUnitPercentRh: text = kTextPercentRh; break;
    case kUnitKelvin: text = kTextKelvin; break;
    default: break;
  }
  if (text != 0) {
    GetLibraryText(text, out, size, 0);
  } else {
    // Units without a library text, including 0, use the channel's own text, which is empty until
    // SetUnitText is called.
    std::snprintf(out, size, "%s", unitText_);
  }
  return true;
}

bool CSensorChannel::GetCaption(char* out, size_t size, const char* unitText) const {
  if (out == nullptr || size == 0) return false;
  if (!GetName(out, size)) return false;
  // The name is copied out first because out is both the source of the name and the target of the
  // caption, and snprintf must not read from the buffer it writes. A caption that is too long is
  // cut to size - 1 characters.
  std::string caption = out;
  if (unitText != nullptr) {
    caption += " (";
    caption += unitText;
    caption += ")";
  } else {
    char unit[64];
    GetUnitName(unit, sizeof unit);
    caption += " (";
    caption += unit;
    caption += ")";
  }
  std::snprintf(out, size, "%s", caption.c_str());
  return true;
}

void CSensorChannel::SetUnitText(const char* text) {
  std::snprintf(unitText_, sizeof unitText_, "%s", text == nullptr ? "" : text);
}

void CSensorChannel::ReportError(int32_t code) const { SetError(owner_, code, 0, nullptr); }

// With a lower limit of 10 and a shift of 2, raw 20 becomes 10 + 80 = 90. The sum is formed in 64
// bits so that it cannot wrap before it is held at 0xFFFF. Shifts of 32 and more are handled
// apart, since shifting a 64-bit value by 64 or more is undefined; there raw 0 stays 0 and other
// codes end at 0xFFFF.
uint16_t CSensorChannel::FullCode(uint32_t raw) const {
  const uint64_t shifted = shift_ >= 32 ? (raw == 0 ? 0 : 0xFFFFFFFFull) : uint64_t{raw} << shift_;
  return static_cast<uint16_t>(std::min<uint64_t>(lowerCode_ + shifted, 0xFFFF));
}

bool CSensorChannel::FillDisplayTable(uint8_t* table, int32_t& size, int16_t mode,
                                      bool numericOnly, NumericDisplayStyle style,
                                      uint8_t unitSign,
                                      const std::function<bool(uint16_t, double&)>& convert) const {
  // Set before the null test, so a caller can pass a null table to learn how large a buffer it
  // needs.
  size = kDisplayTableSize;
  if (table == nullptr) return true;
  bool all = true;
  for (int i = 0; i < kDisplayTableEntries; ++i) {
    const uint16_t code = i < lowerCode_ ? 0 : static_cast<uint16_t>(i);
    double value = 0.0;
    // A failed conversion does not end the loop: the entry encodes whatever convert left in value,
    // or 0.0 if it left it alone, and only the final result tells of the failure.
    if (!convert(code, value)) all = false;
    uint8_t* entry = table + 2 * i;
    if (mode == 0 || numericOnly) {
      EncodeNumericDisplay(entry, value, displayDecimals_, style);
    } else {
      EncodeTemperatureDisplay(entry, value, unitSign);
    }
  }
  return all;
}
