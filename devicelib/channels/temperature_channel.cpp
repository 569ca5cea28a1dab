/*
 * Turns raw thermistor codes into temperatures and back through one table, whose entries 0 to 255
 * hold tenths of a degree Celsius. A sensor code or letter has to pick the table first; until then
 * both conversions fail with VMAPI_ERR_INCOMPLETE_OBJECT. CodeToTemperature does the forward step
 * for readings, display tables and GetRange alike, with its result in displayUnit_.
 * TemperatureToCode inverts it by searching the table and then, for finer codes, CodeToTemperature
 * itself. The product classes at the end differ mainly in the code map they hand to the base.
 */
#include "devicelib/channels/temperature_channel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "devicelib/channels/sensor_channel_settings.h"
#include "vmapi_errors.h"

namespace {

// Marks a table index for which the product type has no sensor. GetTableCode also returns it for
// an index out of range, and GetTableLetter turns it into an empty text.
constexpr uint16_t kNone = 0xFFFF;

// Sensor code of each table index, by product type (type 2's is the bank's own, which the
// program shares).
constexpr uint16_t kType1Codes[kThermistorTableCount] = {
    9, 0, 1, 6, 11, 10, 12, 3, 2, 13, kNone, kNone, kNone, kNone, 14, 8};
constexpr uint16_t kType3Codes[kThermistorTableCount] = {
    9,     kNone, kNone, kNone, kNone, kNone, kNone, kNone,
    kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone};

// v >> shift for a signed difference, without undefined shifts.
int64_t ShiftDown(int64_t v, uint16_t shift) {
  // Shifting a 64-bit value by 64 or more is undefined. From 63 on only the sign would be left
  // anyway, so the result is fixed at -1 or 0.
  if (shift >= 63) return v < 0 ? -1 : 0;
  return v >> shift;
}

}  // namespace

CTemperatureChannel::CTemperatureChannel(CConnection* owner, const uint16_t* codes,
                                         bool hasLetterDProperty)
    : CSensorChannel(owner), codes_(codes), hasLetterDProperty_(hasLetterDProperty) {
  displayUnit_ = kUnitCelsius;
}

bool CTemperatureChannel::SelectTableByIndex(uint16_t index) {
  if (index >= kThermistorTableCount) {
    // A failed selection clears index and pointer together, so that GetTableCode and
    // GetTableLetter report nothing for the current table either.
    tableIndex_ = kNoTable;
    table_ = nullptr;
    return false;
  }
  tableIndex_ = index;
  table_ = kThermistorTables[index];
  return true;
}

bool CTemperatureChannel::SelectTableByLetter(const char* text) {
  if (text == nullptr || *text == '\0') return false;
  for (uint16_t i = 0; i < kThermistorTableCount; ++i) {
    // An index without a sensor yields an empty letter and is skipped, so a letter of the bank
    // that this product type lacks can't be selected. The whole text has to be that one letter.
    const std::string letter = GetTableLetter(i);
    if (!letter.empty() && letter == text) return SelectTableByIndex(i);
  }
  return false;
}

bool CTemperatureChannel::SelectTableByCode(uint16_t code) {
  for (uint16_t i = 0; i < kThermistorTableCount; ++i) {
    if (GetTableCode(i) == code) return SelectTableByIndex(i);
  }
  return false;
}

uint16_t CTemperatureChannel::GetTableCode(uint16_t index) const {
  // After a failed selection tableIndex_ is itself kNoTable, which the range check below then
  // catches. Before the first selection it is 0 while table_ is still null, so only table_ tells
  // whether a table is in use.
  if (index == kNoTable) index = tableIndex_;
  if (index >= kThermistorTableCount) return kNone;
  return codes_[index];
}

std::string CTemperatureChannel::GetTableLetter(uint16_t index) const {
  if (index == kNoTable) index = tableIndex_;
  if (index >= kThermistorTableCount || codes_[index] == kNone) return {};
  return std::string(1, kThermistorLetters[index]);
}

double CTemperatureChannel::FromCelsius(double celsius) const {
  ConvertTemperature(celsius, displayUnit_, kUnitCelsius);
  return celsius;
}

// Places a code between two neighbouring table entries. On the 16-bit scale entry i sits at 257 *
// i, since 65535 / 257 is 255. A scaled code of 300 gives s = 1 and a remainder of 43, so the
// result lies 43/257 of the way from entry 1 to entry 2.
double CTemperatureChannel::InterpolateCode(uint16_t code) const {
  const uint32_t m = CSensorChannel::GetMaxRawCode(resolution_ + shift_, true);
  // The code on a 16-bit scale, where each table step is 257 units wide.
  const double scaled = m == 0 ? 0.0 : std::trunc(static_cast<double>(code) / m * 65535.0 + 0.5);
  const int64_t p = static_cast<int64_t>(std::clamp(scaled, 0.0, 65535.0));
  const int64_t s = p / 257;
  const double a = EntryCelsius(static_cast<int>(std::min<int64_t>(s, 254)));
  const double b = EntryCelsius(static_cast<int>(std::min<int64_t>(s + 1, 255)));
  const double celsius = a + (b - a) * static_cast<double>(p - 257 * s) / 257.0;
  // Interpolation runs in Celsius, and rounding to one decimal comes last, in the display unit, so
  // that the conversion can't bring back extra decimals.
  return RoundToStep(FromCelsius(celsius), 1);
}

bool CTemperatureChannel::CodeToTemperature(uint16_t* status, double& out, uint16_t code,
                                            bool check) const {
  if (table_ == nullptr) {
    out = 0.0;
    ReportError(VMAPI_ERR_INCOMPLETE_OBJECT);
    return false;
  }
  const uint32_t n = uint32_t{resolution_} + shift_;
  // The cap keeps the cast to 16 bits from wrapping and from yielding 0xFFFF, the value
  // TemperatureToCode passes in place of a bit count.
  const uint32_t m = CSensorChannel::GetMaxRawCode(static_cast<uint16_t>(std::min<uint32_t>(n, 0xFFFE)), true);
  if (check) {
    // A code equal to the lower limit already counts as bottom, so with a limit of 0 code 0 gets
    // the flag. The flags are ORed into status, which keeps those already set by the caller.
    if (lowerCode_ >= code) {
      out = n == 8 ? RoundToStep(FromCelsius(EntryCelsius(std::min<int>(lowerCode_, 255))), 1)
                   : InterpolateCode(lowerCode_);
      if (status != nullptr) *status |= kReadingAtBottom;
      return true;
    }
    if (status != nullptr) {
      // An upper limit of 0xFFFF, or one not below the largest code, leaves the largest code as
      // the top.
      const int64_t upper = upperCode_ != 0xFFFF && upperCode_ < m ? upperCode_ : m;
      // Both differences lose their low shift_ bits before they are compared, so a code within the
      // same coarse step as the top counts as top. With a lower limit of 0, shift_ 2 and a top of
      // 1003, codes from 1000 on are flagged, as both sides give 250.
      if (ShiftDown(int64_t{code} - lowerCode_, shift_) >= ShiftDown(upper - lowerCode_, shift_)) {
        *status |= kReadingAtTop;
      }
    }
  }
  uint32_t ceiling = m;
  if (check && upperCode_ != 0xFFFF) ceiling = std::min<uint32_t>(m, upperCode_);
  // Below the ceiling an 8-bit code is the table index itself and needs no interpolation; this
  // entry is returned without rounding.
  if (code < ceiling) {
    out = n == 8 ? FromCelsius(EntryCelsius(code)) : InterpolateCode(code);
    return true;
  }
  // The largest code reads as the last entry directly. A finer code that has reached the upper
  // limit but not the largest code keeps its own interpolated temperature and gets only the flag.
  if (n == 8 || code >= m) {
    out = RoundToStep(FromCelsius(EntryCelsius(255)), 1);
  } else {
    out = InterpolateCode(code);
  }
  if (status != nullptr) *status |= kReadingAtTop;
  return true;
}

// Finds the two neighbouring codes that enclose a temperature, or one code twice when it is hit
// exactly. Temperatures outside the table still set both outputs to the nearer end, but return
// false; the exact end temperatures return true.
bool CTemperatureChannel::TemperatureToCode(uint16_t& lower, uint16_t& upper, double value,
                                            uint16_t unit, bool reserved) const {
  if (table_ == nullptr) {
    ReportError(VMAPI_ERR_INCOMPLETE_OBJECT);
    return false;
  }
  if (!IsTemperatureUnit(unit)) unit = displayUnit_;
  double celsius = value;
  ConvertTemperature(celsius, kUnitCelsius, unit);
  const uint16_t top = static_cast<uint16_t>(std::min<uint32_t>(GetMaxRawCode(0xFFFF, reserved), 0xFFFF));
  if (!(celsius >= EntryCelsius(0))) {  // below the table, or not a number
    lower = upper = 0;
    return false;
  }
  if (celsius > EntryCelsius(255)) {
    lower = upper = top;
    return false;
  }
  if (celsius == EntryCelsius(0)) {
    lower = upper = 0;
    return true;
  }
  if (celsius == EntryCelsius(255)) {
    lower = upper = top;
    return true;
  }
  int lo = 0;
  int hi = 255;
  // Bisection relies on entries that rise with the index. The value stays strictly between entry
  // lo and entry hi until the two are neighbours; an exact hit makes them equal, which ends the
  // loop.
  while (hi - lo > 1) {
    const int mid = (lo + hi) / 2;
    const double entry = EntryCelsius(mid);
    if (entry > celsius) {
      hi = mid;
    } else if (entry < celsius) {
      lo = mid;
    } else {
      lo = hi = mid;
    }
  }
  if (resolution_ == 8) {
    lower = static_cast<uint16_t>(lo);
    upper = static_cast<uint16_t>(hi);
    return true;
  }
  // Narrow the table interval down on the full code range.
  int64_t codeLo = int64_t{top} * lo / 255;
  // Scaling truncates, so the interval is widened by one code on each side where there is room.
  // With top 4095 and entries 100 and 101, the codes 1605 and 1621 become 1604 and 1622.
  int64_t codeHi = int64_t{top} * hi / 255;
  if (codeLo != 0) --codeLo;
  if (codeHi < top) ++codeHi;
  // CodeToTemperature answers in the display unit, so the target has to be in that unit too.
  const double target = FromCelsius(celsius);
  while (codeHi - codeLo > 1) {
    const int64_t mid = (codeLo + codeHi) / 2;
    double v = 0.0;
    // The code limits stay out of the search (check is false); otherwise all codes at or below the
    // lower limit would read alike and mislead it.
    CodeToTemperature(nullptr, v, static_cast<uint16_t>(mid), false);
    v = RoundToStep(v, 1);
    if (v > target) {
      codeHi = mid;
    } else if (v < target) {
      codeLo = mid;
    } else {
      codeLo = codeHi = mid;
    }
  }
  lower = static_cast<uint16_t>(codeLo);
  upper = static_cast<uint16_t>(codeHi);
  return true;
}

// Caps both ends at 125 degrees Celsius when the channel flag asks for it, and rounds them to one
// decimal even if they were lower. A unit other than Fahrenheit or Kelvin is taken as Celsius. An
// end of 302 Fahrenheit is 150 Celsius and comes back as 257.
void CTemperatureChannel::LimitTo125(double& low, double& high, uint16_t unit) const {
  if (!TestFlags(kChannelFlagLimit125)) return;
  const uint16_t from = unit == kUnitFahrenheit || unit == kUnitKelvin ? unit : kUnitCelsius;
  for (double* v : {&low, &high}) {
    double celsius = *v;
    ConvertTemperature(celsius, kUnitCelsius, from);
    if (celsius > 125.0) celsius = 125.0;
    ConvertTemperature(celsius, from, kUnitCelsius);
    *v = RoundToStep(celsius, 1);
  }
}

bool CTemperatureChannel::RawToValue(uint16_t* status, double& out, uint32_t raw,
                                     const ChannelArgs&) const {
  return CodeToTemperature(status, out, FullCode(raw), true);
}

bool CTemperatureChannel::ConvertToUnit(double& value, uint16_t unit) const {
  if (!IsUnitSupported(unit)) return false;
  return ConvertTemperature(value, unit, displayUnit_);
}

bool CTemperatureChannel::BuildDisplayTable(uint8_t* table, int32_t& size, int16_t mode) const {
  // Kelvin shares the Celsius sign. The table is filled without the code limits, so it doesn't
  // depend on them.
  const uint8_t sign = displayUnit_ == kUnitFahrenheit ? kDisplaySignFahrenheit : kDisplaySignCelsius;
  return FillDisplayTable(table, size, mode, false, NumericDisplayStyle::kRounded, sign,
                          [this](uint16_t code, double& value) {
                            return CodeToTemperature(nullptr, value, code, false);
                          });
}

bool CTemperatureChannel::ValueToRaw(uint16_t& lower, uint16_t& upper, double value,
                                     uint16_t unit, bool reserved, const ChannelArgs&) const {
  return TemperatureToCode(lower, upper, value, unit, reserved);
}

uint16_t CTemperatureChannel::GetSensorCode() const { return GetTableCode(kNoTable); }

bool CTemperatureChannel::GetFullRange(double& low, double& high, const ChannelArgs& args) const {
  if (table_ == nullptr) return false;
  const uint16_t unit =
      args.unit == kUnitFahrenheit || args.unit == kUnitKelvin ? args.unit : kUnitCelsius;
  low = EntryCelsius(0);
  high = EntryCelsius(255);
  ConvertTemperature(low, unit, kUnitCelsius);
  ConvertTemperature(high, unit, kUnitCelsius);
  LimitTo125(low, high, args.unit);
  return true;
}

bool CTemperatureChannel::GetRange(double& low, double& high, const ChannelArgs& args) const {
  // An upper limit of 0xFFFF falls back to the largest code through this minimum.
  const uint32_t top = std::min<uint32_t>(
      upperCode_, CSensorChannel::GetMaxRawCode(static_cast<uint16_t>(std::min(resolution_ + shift_, 0xFFFE)), true));
  double lo = 0.0;
  double hi = 0.0;
  if (!CodeToTemperature(nullptr, lo, lowerCode_, false)) return false;
  if (!CodeToTemperature(nullptr, hi, static_cast<uint16_t>(top), false)) return false;
  ConvertTemperature(lo, args.unit, displayUnit_);
  ConvertTemperature(hi, args.unit, displayUnit_);
  LimitTo125(lo, hi, args.unit);
  // The outputs are written only after both ends have been converted, so a failure leaves them as
  // they were.
  low = lo;
  high = hi;
  return true;
}

bool CTemperatureChannel::GetLimits(double& low, double& high, const ChannelArgs& args) const {
  const bool ok = GetFullRange(low, high, args);
  LimitTo125(low, high, args.unit);
  return ok;
}

std::string CTemperatureChannel::GetSensorText() const { return GetTableLetter(kNoTable); }

uint16_t CTemperatureChannel::GetKind() const { return kChannelTemperature; }

bool CTemperatureChannel::IsUnitSupported(uint16_t unit) const { return IsTemperatureUnit(unit); }

bool CTemperatureChannel::SetSensorCode(uint16_t code) {
  // The code is kept even when no table matches; the previous table then stays selected and the
  // result is false.
  sensorCode_ = code;
  return SelectTableByCode(code);
}

void CTemperatureChannel::SetDisplayUnit(uint16_t unit) {
  if (!IsUnitSupported(unit)) unit = ChannelDefaultTempScale();
  // If the default scale is no temperature unit either, the old unit stays.
  if (IsUnitSupported(unit)) displayUnit_ = unit;
}

bool CTemperatureChannel::GetProperty(uint32_t index, void* out) const {
  const std::string letter = GetTableLetter(kNoTable);
  switch (index) {
    // The answer is the return value. The test of table_ matters because a letter is already
    // reported for index 0 before any selection.
    case kPropTableIsVOrZ: return table_ != nullptr && (letter == "V" || letter == "Z");
    case kPropTableIsM: return table_ != nullptr && letter == "M";
    case kPropTableIsD:
      if (!hasLetterDProperty_) return false;
      return table_ != nullptr && letter == "D";
    default: return CSensorChannel::GetProperty(index, out);
  }
}

CTemperatureChannelType1::CTemperatureChannelType1(CConnection* owner)
    : CTemperatureChannel(owner, kType1Codes, true) {}

CTemperatureChannelType10::CTemperatureChannelType10(CConnection* owner)
    : CTemperatureChannel(owner, kType1Codes, true) {}

bool CTemperatureChannelType10::SetSensorCode(uint16_t code) {
  // Refused codes never reach the base, so both the stored code and the table stay unchanged. 0x12
  // has bit 4 set and fails, while 0x0E passes and selects index 14.
  if ((code & 0x00F0) != 0) return false;
  return CTemperatureChannel::SetSensorCode(code);
}

CTemperatureChannelType2::CTemperatureChannelType2(CConnection* owner)
    : CTemperatureChannel(owner, kThermistorType2Codes, false) {}

CTemperatureChannelType3::CTemperatureChannelType3(CConnection* owner)
    : CTemperatureChannel(owner, kType3Codes, false) {}

CTemperatureChannelType4::CTemperatureChannelType4(CConnection* owner)
    : CTemperatureChannel(owner, kType3Codes, false) {}
