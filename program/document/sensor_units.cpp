/*
 * Converts temperature values by way of Celsius as the common scale, converts temperature
 * differences by a factor alone, and maps unit codes to symbol ids, to list positions and back
 * from typed text. A code outside the three temperature scales leaves a number unchanged in both
 * conversions. Nothing is remembered between calls; the symbols for parsing are fetched through
 * DisplayText each time.
 */
#include "program/document/sensor_units.h"

#include <QString>

#include "program/binding/resource_module.h"

namespace {

// 1.8 and 5/9 as the single floats the spans were always converted with.
constexpr double kFahrenheitPerDegree = 1.7999999523162842;
constexpr double kDegreePerFahrenheit = 0.5555555702727522;
// The double-precision 5/9 for values. The rounded span factor above differs from it from about
// the eighth digit on, so swapping the two changes results slightly.
constexpr double kFahrenheitToCelsius = 0.5555555555555556;

bool IsTemperature(uint16_t unit) {
  return unit == kUnitCelsius || unit == kUnitFahrenheit || unit == kUnitKelvin;
}

QString Upper(const std::string& text) { return QString::fromStdString(text).toUpper(); }

}  // namespace

double ConvertTemperatureUnits(double value, uint16_t target, uint16_t source) {
  if (target == source || !IsTemperature(target) || !IsTemperature(source)) return value;
  // Fahrenheit to Kelvin takes both steps: 212 becomes 100 here and 373.15 in the switch. A
  // Celsius source keeps its value until the switch.
  double celsius = value;
  if (source == kUnitFahrenheit) celsius = (value - 32.0) * kFahrenheitToCelsius;
  if (source == kUnitKelvin) celsius = value - 273.15;
  switch (target) {
    case kUnitFahrenheit: return celsius * 1.8 + 32.0;
    case kUnitKelvin: return celsius + 273.15;
    default: return celsius;
  }
}

double ConvertTemperatureSpan(double value, uint16_t target, uint16_t source) {
  if (target == source) return value;
  // Celsius and Kelvin degrees have the same size, so a span between them reaches the last return
  // unchanged. A span of 10 Celsius gives about 18 Fahrenheit, without the offset of 32.
  const bool fromDegree = source == kUnitCelsius || source == kUnitKelvin;
  const bool toDegree = target == kUnitCelsius || target == kUnitKelvin;
  if (fromDegree && target == kUnitFahrenheit) return value * kFahrenheitPerDegree;
  if (source == kUnitFahrenheit && toDegree) return value * kDegreePerFahrenheit;
  return value;
}

int32_t GetUnitStringId(uint16_t unit) {
  switch (unit) {
    case kUnitCelsius: return 14020;
    case kUnitFahrenheit: return 14021;
    case kUnitHumidity: return 14023;
    case kUnitKelvin: return 14022;
    default: return -1;
  }
}

uint16_t ParseTemperatureUnit(const std::string& text, bool notFound) {
  const QString upper = Upper(text);
  const struct {
    uint32_t id;
    uint16_t unit;
  } symbols[3] = {{14020, kUnitCelsius}, {14021, kUnitFahrenheit}, {14022, kUnitKelvin}};
  for (const auto& s : symbols) {
    const QString symbol = DisplayText(s.id);
    // An empty symbol is skipped; otherwise an empty text would match it and be taken for that
    // unit.
    if (!symbol.isEmpty() && upper == symbol.toUpper()) return s.unit;
  }
  return notFound ? kUnitCustom : 0;
}

int UnitBitToListPosition(uint16_t unitBit) {
  switch (unitBit) {
    case 1: return 3;
    case 2: return 2;
    case 4: return 5;
    case 8: return 1;
    case 16: return 4;
    default: return 0;
  }
}
