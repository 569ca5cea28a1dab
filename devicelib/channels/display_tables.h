// The display tables that loggers with a liquid-crystal display are programmed with: one
// 2-byte entry per 8-bit raw code (512 bytes), each byte holding two 4-bit display
// positions, high nibble first. Nibbles 0-9 are digits, 0xE a blank and 0xF a minus sign;
// the temperature layout adds its own codes for the leading position and the unit sign.
#pragma once

#include <cstdint>

inline constexpr int32_t kDisplayTableSize = 512;
inline constexpr int32_t kDisplayTableEntries = 256;

// Unit-sign nibbles of the temperature layout.
inline constexpr uint8_t kDisplaySignCelsius = 0xC;
inline constexpr uint8_t kDisplaySignFahrenheit = 0xF;
inline constexpr uint8_t kDisplaySignNone = 0xE;

// How the numeric layout turns a value into display digits.
enum class NumericDisplayStyle {
  kRounded,   // linear, temperature and thermocouple channels: nearest, blanks leading zeros
  kTruncated  // counters: toward zero
};

// Numeric layout: the value in units of the last displayed decimal (the value is taken as
// the decimal number it prints as), limited to -999..9999, as four BCD positions with
// leading zeros blanked and a minus sign in front of negative values.
void EncodeNumericDisplay(uint8_t entry[2], double value, uint16_t displayDecimals,
                          NumericDisplayStyle style);

// Temperature layout: a leading position that stands for the hundreds and the sign, the
// tens and units, the tenths below 100 and the unit sign (kDisplaySign*).
void EncodeTemperatureDisplay(uint8_t entry[2], double value, uint8_t unitSign);

// The unit sign linear and thermocouple channels show for a unit.
uint8_t DisplaySignForUnit(uint16_t unit);

// The fixed 116-byte display tables of formula temperature channels (58 little-endian
// 16-bit values), by native unit; null for a unit other than Celsius and Fahrenheit.
inline constexpr int32_t kFormulaDisplayTableSize = 116;
const uint8_t* FormulaDisplayTable(uint16_t nativeUnit);
