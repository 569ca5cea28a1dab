/*
 * Reduces the listed multibit sensors to one common set of figures and converts between codes and
 * values with them. The constructor does all the comparing: the first multibit sensor supplies the
 * figures, and later ones tighten them or make the whole invalid. The other methods only read the
 * result. Straight scales convert with one multiplication by the base resolution, while
 * temperature sensors go through a 256-entry table, interpolated one way and searched by halving
 * the other way.
 */
#include "program/wizards/multibit_calc_info.h"

#include <algorithm>
#include <cmath>

#include "devicelib/include/vmapi_thermistor_tables.h"
#include "program/document/logger.h"
#include "program/document/numeric_utils.h"
#include "program/document/sensor_units.h"

CMultibitCalcInfo::CMultibitCalcInfo(const SENSOR_CONFIG_LIST* items, uint16_t scale) : items_(items), scale_(scale) {
  if (items == nullptr) return;
  const SENSOR_RECORD* first = nullptr;
  uint16_t firstMaxBits = 0;
  uint32_t firstMemory = 0;
  uint32_t firstOther = 0;
  // The first reason found is the one the pages give.
  auto fail = [this](Invalid why) {
    if (invalid_ == Invalid::kNone) invalid_ = why;
  };
  for (const SENSOR_CONFIG_ITEM* item : *items) {
    if (item == nullptr) continue;
    const SENSOR_RECORD& r = item->record;
    const SENSOR_UNIT_BLOCK* b = r.UnitBlock();
    if (b == nullptr || (b->Flags & kBlockMultibit) == 0) continue;
    // MaxReadings multiplies the bits per sample by this count, so sensors without a logger take
    // no room there.
    if (item->logger != nullptr) ++loggerItems_;
    const uint16_t maxBits = LoggerMaxBits(item->logger);
    const uint32_t memory = LoggerMemorySize(item->logger);
    const uint32_t other = item->logger != nullptr ? item->logger->OtherSensorBits() : 0;
    if (first == nullptr) {
      first = &r;
      // The reason starts as kNoSensor and has to be cleared here, because `fail` writes only over
      // kNone.
      invalid_ = Invalid::kNone;
      scaleLow_ = b->ScaleLow;
      scaleHigh_ = b->ScaleHigh;
      specLow_ = b->SpecLow;
      specHigh_ = b->SpecHigh;
      workingLow_ = b->WorkingLow;
      workingHigh_ = b->WorkingHigh;
      specText_ = r.FormatSpecLimits(false, true);
      workingText_ = r.FormatWorkingRange(true);
      rangeText_ = r.FormatSensorRange(false, true);
      unitsText_ = SensorUnitsText(r);
      displayDecimals_ = static_cast<uint16_t>(std::max(0, r.displayDecimals));
      if (r.SensorType == kSensorTemperature) {
        // The flag is set even when no table is found; the check after the loop then reports
        // kUnknownCurve.
        flags_ |= kCurve;
        curve_ = CurveTable(r.CurveCode());
      }
      bitsPerSample_ = r.BitsPerSample;
      maxBits_ = firstMaxBits = maxBits;
      memorySize_ = firstMemory = memory;
      otherBits_ = firstOther = other;
      continue;
    }
    const SENSOR_UNIT_BLOCK* fb = first->UnitBlock();
    if (b->ScaleLow != fb->ScaleLow || b->ScaleHigh != fb->ScaleHigh || SensorUnitsText(r) != unitsText_ ||
        (IsCurve() && (r.SensorType != kSensorTemperature || r.CurveCode() != first->CurveCode()))) {
      rangeText_.clear();
      fail(Invalid::kSensorsDiffer);
    }
    if (b->SpecLow != fb->SpecLow || b->SpecHigh != fb->SpecHigh) {
      specText_.clear();
      if (b->RangeLow > specLow_) specLow_ = b->SpecLow;
      if (b->RangeHigh < specHigh_) specHigh_ = b->SpecHigh;
      if (specLow_ > specHigh_) fail(Invalid::kSensorsDiffer);
    }
    if (b->WorkingLow != fb->WorkingLow || b->WorkingHigh != fb->WorkingHigh) workingText_.clear();
    // The most decimals and the fewest bits among the sensors are kept, so the shared figures suit
    // each of them.
    displayDecimals_ = std::max<uint16_t>(displayDecimals_, static_cast<uint16_t>(std::max(0, r.displayDecimals)));
    bitsPerSample_ = std::min(bitsPerSample_, r.BitsPerSample);
    // The comparison is with the first logger's figures, which stay as they were, and not with the
    // previous logger's.
    if (maxBits < firstMaxBits || memory < firstMemory || other > firstOther) fail(Invalid::kLoggersDiffer);
  }
  if (first == nullptr) return;
  // Nothing below may divide by zero: the bits must give codes and the scale a width.
  if (maxBits_ < 1 || maxBits_ > 16 || !(scaleHigh_ > scaleLow_)) fail(Invalid::kNoScale);
  if (IsCurve() && curve_ == nullptr) fail(Invalid::kUnknownCurve);
  if (invalid_ == Invalid::kNone) {
    flags_ |= kValid;
    // A scale of 0 to 100 gives 100 / 255 = 0.392 at 8 bits and 100 / 4079 = 0.0245 at 12.
    baseResolution_ = (scaleHigh_ - scaleLow_) / MaxCode(maxBits_);
  }
}

CMultibitCalcInfo::~CMultibitCalcInfo() = default;

uint32_t CMultibitCalcInfo::MaxCode(int bits) {
  if (bits < 1 || bits > 16) return 0;
  // Above 8 bits the count is 255 times a power of two: 12 bits give 4096 - 16 = 4080 codes, so
  // the highest is 4079. Callers that divide by the result must first rule out 0.
  const uint32_t codes = bits <= 8 ? (1u << bits) : (1u << bits) - (1u << (bits - 8));
  return codes - 1;
}

const int16_t* CMultibitCalcInfo::CurveTable(uint16_t curveCode) {
  // CelsiusAt and CodeAt index up to kTableSize - 1, so the bank's tables must have exactly this
  // length.
  static_assert(VMAPI_THERMISTOR_TABLE_LENGTH == kTableSize);
  if (curveCode == VMAPI_THERMISTOR_NO_CODE) return nullptr;
  for (int i = 0; i < VMAPI_THERMISTOR_TABLE_COUNT; ++i) {
    if (VMAPI_THERMISTOR_TYPE2_CODES[i] == curveCode) return VMAPI_THERMISTOR_TABLES[i];
  }
  return nullptr;
}

int CMultibitCalcInfo::ResolutionDecimals() const {
  int decimals = displayDecimals_;
  if (!IsValid() || !(baseResolution_ > 0)) return decimals;
  // The first decimal place that shows a digit of the finest resolution, and the next.
  const int first = static_cast<int>(std::ceil(-std::log10(baseResolution_)));
  // With a base resolution of 0.0245 and 1 decimal, 0.245 rounds to 0; the first digit is at place
  // 2, so 3 decimals are used. With 2 decimals 2.45 rounds to 2 and nothing changes.
  if (std::round(baseResolution_ * std::pow(10.0, decimals)) == 0) decimals = std::max(decimals, first + 1);
  return decimals;
}

double CMultibitCalcInfo::Resolution(int bits) const {
  if (!IsValid()) return 0.0;
  const int b = bits < 0 ? bitsPerSample_ : bits;
  const uint32_t maxCode = MaxCode(b);
  if (maxCode == 0) return 0.0;
  // Fewer bits coarsen the step, but a narrow working range cannot make it finer than the base.
  // With a base of 0.0245, a range of 0 to 5 at 12 bits would give 0.0012 and stays at 0.0245.
  return std::max(baseResolution_, (workingHigh_ - workingLow_) / maxCode);
}

uint32_t CMultibitCalcInfo::MaxReadings() const {
  const uint64_t t = otherBits_ + uint64_t{bitsPerSample_} * loggerItems_;
  if (t == 0) return 0;
  // The memory size is in bytes. With 32768 bytes, 16 other bits and two 12-bit sensors, 262144 /
  // 40 gives 6553 whole readings. The 64-bit product keeps a large memory from overflowing.
  return static_cast<uint32_t>(uint64_t{memorySize_} * 8 / t);
}

double CMultibitCalcInfo::CelsiusAt(uint32_t code) const {
  if (curve_ == nullptr) return 0.0;
  const uint32_t maxCode = MaxCode(maxBits_);
  code = std::min(code, maxCode);
  if (maxBits_ == 8) return curve_[code] * 0.1;
  // Codes are stretched to 0..65535, where table entries lie 257 apart (255 * 257 = 65535). At 12
  // bits code 2040 becomes 32776, which is entry 127 plus 137/257 of the way to entry 128. The cap
  // at 254 lets the top code reach entry 255 without reading past it.
  const double e = std::round(static_cast<double>(code) / maxCode * 65535.0);
  const int f = std::min(254, static_cast<int>(std::floor(e / 257.0)));
  const double tenths = curve_[f] + (curve_[f + 1] - curve_[f]) * (e - 257.0 * f) / 257.0;
  return tenths * 0.1;
}

double CMultibitCalcInfo::ValueAt(uint32_t code) const {
  return RoundToDecimals(ConvertTemperatureUnits(CelsiusAt(code), scale_, kUnitCelsius), 1);
}

uint32_t CMultibitCalcInfo::CodeAt(double value) const {
  if (curve_ == nullptr) return 0;
  const uint32_t maxCode = MaxCode(maxBits_);
  // Compared in tenths of a degree, the table's own steps, so that a value read from the
  // table finds its entry again.
  const double c = ConvertTemperatureUnits(value, kUnitCelsius, scale_) * 10.0;
  auto compare = [c](double tenths) { return std::fabs(c - tenths) < 1e-6 ? 0 : (c < tenths ? -1 : 1); };
  // Values at or beyond the ends of the table get the end codes, so in the search below the value
  // lies strictly between entries `lo` and `hi`.
  if (compare(curve_[0]) <= 0) return 0;
  if (compare(curve_[kTableSize - 1]) >= 0) return maxCode;
  int hi = kTableSize - 1, lo = 0, mid = 0;
  while (hi - lo > 1) {
    mid = (hi + lo) / 2;
    const int side = compare(curve_[mid]);
    if (side < 0) hi = mid;
    else if (side > 0) lo = mid;
    else break;
  }
  const double shown = RoundToDecimals(value, 1);
  auto showsValue = [&](uint32_t code) { return std::fabs(ValueAt(code) - shown) < 1e-9; };
  if (maxBits_ == 8) {
    // A value shown in another scale lies between two entries: the one that shows it.
    for (int code : {mid, lo, hi}) {
      if (showsValue(static_cast<uint32_t>(code))) return static_cast<uint32_t>(code);
    }
    // No candidate shows the value, so the entry probed last is the answer.
    return static_cast<uint32_t>(mid);
  }
  // Between the two table entries, among the codes of the finer scale.
  uint32_t upper = static_cast<uint32_t>(uint64_t(hi) * maxCode / 255);
  if (upper < maxCode) ++upper;
  uint32_t lower = static_cast<uint32_t>(uint64_t(lo) * maxCode / 255);
  if (lower > 0) --lower;
  // Set beforehand because the loop does not run when the bounds are already neighbours.
  uint32_t middle = lower;
  while (upper - lower > 1) {
    middle = (upper + lower) / 2;
    const int side = compare(CelsiusAt(middle) * 10.0);
    if (side < 0) upper = middle;
    else if (side > 0) lower = middle;
    else return middle;
  }
  // The search ends between two neighbours: the one that shows the value asked for.
  for (uint32_t code : {middle, lower, upper}) {
    if (showsValue(code)) return code;
  }
  return middle;
}

uint32_t CMultibitCalcInfo::CodeOf(double value) const {
  if (IsCurve()) return CodeAt(value);
  if (!IsValid() || baseResolution_ <= 0) return 0;
  const double code = (value - scaleLow_) / baseResolution_;
  // Values at or below the low end, and any that are not a number, give 0. The rest are cut down,
  // not rounded: on a scale of 0 to 100 at 8 bits, 50 gives 127.5 and so code 127.
  if (!(code > 0)) return 0;
  return static_cast<uint32_t>(std::min<double>(code, MaxCode(maxBits_)));
}

double CMultibitCalcInfo::ValueOfCode(uint32_t code) const {
  if (IsCurve()) return ValueAt(code);
  // As long as the information is not valid the base resolution is 0, and each code gives the low
  // end of the scale.
  return code * baseResolution_ + scaleLow_;
}
