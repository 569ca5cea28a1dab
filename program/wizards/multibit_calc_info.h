// CMultibitCalcInfo: what the multibit pages compute for the listed multibit sensors: the
// codes a number of bits gives, the resolution of the working range at those bits, the
// readings the logger's memory then holds, and the value of a code and the code of a
// value, on a straight scale or along a sensor's characterisation curve.
//
// The information is valid only when the sensors agree (scale, units, curve), their loggers
// can hold what the first one's holds, and nothing would divide by zero: maximum bits from
// 1 to 16 and a scale that is not empty. A curve sensor is valid only with its curve's
// table, which its sensor code names in the thermistor bank. What makes it not valid is
// kept, for the pages to tell the user.
#pragma once

#include <cstdint>
#include <string>

#include "program/wizards/sensor_config_item.h"

class CMultibitCalcInfo {
 public:
  static constexpr uint8_t kCurve = 0x01;
  static constexpr uint8_t kValid = 0x02;
  static constexpr int kTableSize = 256;

  // Why the information is not valid.
  enum class Invalid : uint8_t {
    kNone,            // it is valid
    kNoSensor,        // no multibit sensor is listed
    kSensorsDiffer,   // scale, units, curve, or specifications that leave no room
    kLoggersDiffer,   // a later logger holds less, or its other sensors take more
    kNoScale,         // no maximum bits from 1 to 16, or an empty scale
    kUnknownCurve,    // a temperature sensor whose code names no curve
  };

  // Builds from the list; `scale` is the settings' temperature scale (1, 2 or 8) in which
  // curve values are shown.
  CMultibitCalcInfo(const SENSOR_CONFIG_LIST* items, uint16_t scale);
  virtual ~CMultibitCalcInfo();

  // codes(b) - 1: 2^b - 1 up to 8 bits, 2^b - 2^(b-8) - 1 above; 0 for b outside 1-16.
  static uint32_t MaxCode(int bits);
  // The characterisation curve a type-2 sensor code names (a rising table of tenths of a
  // degree Celsius); null for a code without a table.
  static const int16_t* CurveTable(uint16_t curveCode);

  bool IsValid() const { return (flags_ & kValid) != 0; }
  bool IsCurve() const { return (flags_ & kCurve) != 0; }
  Invalid WhyNotValid() const { return invalid_; }
  // The decimals a resolution is shown with: the display decimals, or as many more as the
  // finest resolution needs to show two significant digits rather than 0.
  int ResolutionDecimals() const;
  // 0 when not valid; else the larger of the base resolution and the working range over
  // MaxCode(bits); bits below 0: the current bits per sample.
  double Resolution(int bits = -1) const;
  uint32_t MaxReadings() const;
  // Curve sensors: a code's value in the scale, to a tenth, and a value's code.
  double ValueAt(uint32_t code) const;
  uint32_t CodeAt(double value) const;
  uint32_t CodeOf(double value) const;
  double ValueOfCode(uint32_t code) const;

  uint8_t flags_ = 0;
  const SENSOR_CONFIG_LIST* items_ = nullptr;
  double scaleHigh_ = 0, workingHigh_ = 0, specHigh_ = 0, specLow_ = 0, workingLow_ = 0, scaleLow_ = 0;
  double baseResolution_ = 0;
  const int16_t* curve_ = nullptr;
  uint16_t maxBits_ = 0;
  uint16_t bitsPerSample_ = 0;
  uint16_t displayDecimals_ = 0;
  uint32_t otherBits_ = 0;
  uint32_t memorySize_ = 0;
  uint32_t loggerItems_ = 0;
  uint16_t scale_ = 1;
  std::string rangeText_, workingText_, specText_, unitsText_;

 private:
  Invalid invalid_ = Invalid::kNoSensor;

  // ValueAt in °C, not rounded.
  double CelsiusAt(uint32_t code) const;
};
