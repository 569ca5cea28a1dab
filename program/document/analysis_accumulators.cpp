/*
 * Three running totals over a sensor's readings, each kept so that the result can be worked out
 * from a few sums without storing the readings. Temperatures are converted on entry, to kelvin for
 * the kinetic mean and to Celsius for the growth and decay rates. Shelf life needs a fixed order:
 * Reset picks the product and days, SetCapacity turns them into a budget, AddReading spends it and
 * GetRemaining scales the spent share back to days.
 */
#include "program/document/analysis_accumulators.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "program/document/sensor_units.h"
#include "program/document/shelf_life_products.h"
#include "program/binding/app_settings.h"

namespace {

constexpr double kActivation = -10000.0;  // -dH/R in kelvin
// One second in hours, 1/3600.
constexpr double kPerHour = 0.0002777777777777778;
// One minute in hours, 1/60.
constexpr double kMinuteStep = 0.016666666666666666;
constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

// The PHI coefficients, 32-bit floats widened to double.
constexpr double F(float v) { return static_cast<double>(v); }

double ToCelsius(double value, uint16_t unit) { return ConvertTemperatureUnits(value, kUnitCelsius, unit); }

}  // namespace

// ---- mean kinetic temperature ---------------------------------------------------------

void CMktAccumulator::AddReading(double reading, uint16_t unit) {
  ++count_;
  const double kelvin = ConvertTemperatureUnits(reading, kUnitKelvin, unit);
  // Only the sum and the count are kept, which is why Merge can simply add them.
  sum_ += std::exp(kActivation / kelvin);
}

double CMktAccumulator::GetResult(uint16_t unit) const {
  if (count_ == 0) return kNoValue;
  // The exponential gives warmer readings more weight: 293.15 K and 303.15 K give about 299.4 K,
  // above their plain mean of 298.15 K.
  const double kelvin = kActivation / std::log(sum_ / count_);
  return ConvertTemperatureUnits(kelvin, unit, kUnitKelvin);
}

// ---- process hygiene index ------------------------------------------------------------

double CPhiAccumulator::AerobicRate(double t) {
  // Each band includes its lower end and leaves the upper one to the next. At 20 degrees the root
  // is 0.0513 x 20 - 0.17 = 0.856, so the rate is about 0.733 per hour.
  if (t >= 7.0 && t < 30.0) {
    const double r = F(0.0513f) * t - F(0.17f);
    return r * r;
  }
  if (t >= 30.0 && t < 40.0) {
    const double r = F(0.027f) * t + F(0.55f);
    return r * r;
  }
  if (t >= 40.0 && t <= 47.0) return F(2.66f);
  return 0.0;
}

double CPhiAccumulator::AnaerobicRate(double t) {
  // The bands differ from the aerobic ones: the change comes at 30.5 and growth ends at 45, not
  // 47. At 20 degrees the rate is 0.716 squared, about 0.513 per hour.
  if (t >= 7.0 && t < 30.5) {
    const double r = F(0.0433f) * t - F(0.15f);
    return r * r;
  }
  if (t >= 30.5 && t < 40.0) {
    const double r = F(0.0163f) * t + F(0.676f);
    return r * r;
  }
  if (t >= 40.0 && t <= 45.0) return F(1.77f);
  return 0.0;
}

void CPhiAccumulator::AddAerobic(double celsius, double hours) {
  if (hours == 0.0) return;
  aerobic_ += hours * AerobicRate(celsius);
}

void CPhiAccumulator::AddAnaerobic(double celsius, double hours) {
  if (hours == 0.0) return;
  anaerobic_ += hours * AnaerobicRate(celsius);
}

void CPhiAccumulator::AddInterval(double current, double previous, uint32_t seconds, uint16_t unit) {
  const double a = ToCelsius(current, unit);
  const double b = ToCelsius(previous, unit);
  // A length of 0 counts as one hour; 1800 seconds give 0.5.
  const double hours = seconds == 0 ? 1.0 : seconds * kPerHour;
  // At a constant temperature the rate is constant, so one product covers the interval.
  if (a == b) {
    AddAerobic(a, hours);
    AddAnaerobic(a, hours);
    return;
  }
  // The interval in steps of a minute, each at the value half a minute into it on the
  // straight line through the two readings.
  auto split = [&](void (CPhiAccumulator::*add)(double, double)) {
    // From 10 to 16 degrees in 180 seconds, the steps stand at 11, 13 and 15 degrees, each for
    // 1/60 hour.
    for (uint32_t off = 0; off < seconds; off += 60) {
      const uint32_t left = seconds - off;
      const double stepHours = left > 60 ? kMinuteStep : left * kPerHour;
      const double t = b + (a - b) * (off + 30.0) / seconds;
      (this->*add)(t, stepHours);
    }
  };
  // Splitting is skipped where both ends lie outside the growth range on the same side, as the
  // rate is 0 all the way, and for intervals of a minute or less, which take the rate at the
  // current reading.
  if ((a < 7.0 && b < 7.0) || (a > 47.0 && b > 47.0) || seconds <= 60)
    AddAerobic(a, hours);
  else
    split(&CPhiAccumulator::AddAerobic);
  // The upper limits differ, so one interval may be split for one total and taken whole for the
  // other: 46 to 46.5 degrees over ten minutes is split only for the aerobic one.
  if ((a < 7.0 && b < 7.0) || (a >= 45.0 && b >= 45.0) || seconds <= 60)
    AddAnaerobic(a, hours);
  else
    split(&CPhiAccumulator::AddAnaerobic);
}

double CPhiAccumulator::GetAerobic(int* status, uint16_t) const {
  if (status != nullptr) *status = 0;
  return aerobic_;
}

double CPhiAccumulator::GetAnaerobic(int* status, uint16_t) const {
  if (status != nullptr) *status = 0;
  return anaerobic_;
}

// ---- shelf life -------------------------------------------------------------------------

int CShelfLifeAccumulator::Reset() {
  CAppSettings* settings = GetAppSettings();
  if (settings == nullptr) return Reset(-1, std::string());
  const int index = settings->m_nShelfLifeSelection;
  std::string text;
  // An index outside the list leaves the text empty, so the Reset below returns 0.
  if (index >= 0 && index < static_cast<int>(settings->m_shelfLifeMaxDays.size()))
    text = settings->m_shelfLifeMaxDays[static_cast<size_t>(index)];
  return Reset(index, text);
}

int CShelfLifeAccumulator::Reset(int index, const std::string& maxDaysText) {
  // Everything is cleared before the text is parsed, so a failed parse leaves no totals from an
  // earlier run.
  capacity = 0.0;
  consumed = 0.0;
  freezeCount = 0;
  maxDays = 0.0;
  productIndex = index;
  double days = 0.0;
  bool parsed = false;
  if (CAppSettings* settings = GetAppSettings()) {
    parsed = settings->ParseNumber(days, maxDaysText);
  } else if (!maxDaysText.empty()) {
    char* end = nullptr;
    days = std::strtod(maxDaysText.c_str(), &end);
    // The whole text must be a number: "14" passes, "14d" does not.
    parsed = end != maxDaysText.c_str() && *end == '\0';
  }
  if (!parsed || maxDaysText.empty()) return 0;
  maxDays = days;
  return 1;
}

void CShelfLifeAccumulator::SetCapacity() {
  const CShelfLifeProduct* product = GetShelfLifeProduct(productIndex);
  if (product == nullptr) {
    capacity = 0.0;
    return;
  }
  const double middle = (product->idealLow + product->idealHigh) * 0.5;
  // A budget in rate times hours, so 10 days allow 240 hours at the ideal rate. It uses maxDays
  // and productIndex, so Reset has to come first.
  capacity = product->Rate(middle) * maxDays * 24.0;
}

void CShelfLifeAccumulator::AddReading(double reading, uint16_t unit, uint32_t seconds) {
  const CShelfLifeProduct* product = GetShelfLifeProduct(productIndex);
  if (product == nullptr) return;
  const double t = ToCelsius(reading, unit);
  // Same measure as the capacity, rate times hours, so the two can be divided.
  consumed += product->Rate(t) * seconds * kPerHour;
  if (product->HasFreezingPoint() && t <= product->freezing) ++freezeCount;
}

double CShelfLifeAccumulator::GetRemaining(double leastDaysUsed) const {
  if (capacity == 0.0 || !std::isfinite(capacity)) return kNoValue;
  // With a capacity of 240, 60 consumed and 10 days, 2.5 days are used and 7.5 remain.
  // Overspending gives a negative result.
  double used = consumed * maxDays / capacity;
  if (used < leastDaysUsed) used = leastDaysUsed;
  return maxDays - used;
}
