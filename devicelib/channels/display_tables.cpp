/*
 * Encodes measured values as the two-byte entries of a logger's display table. Both encoders turn
 * the value into a limited whole number through ScaleDecimal, which works on the printed decimal
 * digits, and then split that number into nibbles with integer arithmetic. Formula channels bypass
 * the encoders and use one of two constant tables built at compile time.
 */
#include "devicelib/channels/display_tables.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "devicelib/base/byte_order.h"
#include "devicelib/channels/units.h"

namespace {

// value x 10^decimals as the decimal number the value prints as (its shortest round-trip
// form), rounded half away from zero or truncated, and limited to [low, high].
int64_t ScaleDecimal(double value, int decimals, bool truncate, int64_t low, int64_t high) {
  if (std::isnan(value)) return 0;
  if (std::isinf(value)) return value < 0 ? low : high;
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
  // to_chars writes no terminating zero, so result.ptr bounds the text; the string then supplies
  // the terminator atoi needs.
  const std::string form(text, result.ptr);
  // form: [-]d[.ddd]e(+|-)xx
  const bool negative = form[0] == '-';
  const size_t e = form.find('e');
  std::string digits;
  for (size_t i = negative ? 1 : 0; i < e; ++i) {
    if (form[i] != '.') digits.push_back(form[i]);
  }
  // The number is 0.d1d2d3... x 10^point.
  const int point = std::atoi(form.c_str() + e + 1) + 1 + decimals;
  // Eighteen digits still fit in an int64_t; a longer whole part goes straight to the limit on its
  // side.
  if (point > 18) return negative ? low : high;
  int64_t whole = 0;
  // Collects the digits before the moved decimal point, padding with zeros when they run out. For
  // 1.005 with 2 decimals, digits is 1005 and point is 3, so whole is 100 and the next digit, 5,
  // rounds it to 101. Multiplying the double by 100 would land just below 100.5 and round to 100.
  for (int i = 0; i < point; ++i) {
    whole = whole * 10 + (i < static_cast<int>(digits.size()) ? digits[i] - '0' : 0);
  }
  // A negative point means less than a tenth of the last place, so nothing rounds up, and it must
  // not be used as an index.
  if (!truncate && point >= 0 && point < static_cast<int>(digits.size()) && digits[point] >= '5') {
    ++whole;
  }
  if (negative) whole = -whole;
  if (whole < low) return low;
  if (whole > high) return high;
  return whole;
}

// Little-endian bytes of 58 16-bit values.
constexpr std::array<uint8_t, kFormulaDisplayTableSize> LittleEndian(
    const std::array<uint16_t, kFormulaDisplayTableSize / 2>& values) {
  std::array<uint8_t, kFormulaDisplayTableSize> bytes{};
  for (size_t i = 0; i < values.size(); ++i) {
    PutLE(bytes.data() + 2 * i, 2, values[i]);
  }
  return bytes;
}

// A list that is too short still compiles and is padded with zeros, so keep all 58 values when
// editing.
constexpr std::array<uint8_t, kFormulaDisplayTableSize> kFormulaCelsius = LittleEndian({
    0,     430,   489,   553,   625,   704,   793,   891,   998,   1117,  1250,  1397,
    1560,  1741,  1937,  2156,  2397,  2660,  2943,  3256,  3607,  4002,  4281,  4697,
    5161,  5670,  6219,  6808,  7448,  8141,  8896,  9709,  10586, 11534, 12530, 13584,
    14711, 15916, 17202, 18576, 20034, 21621, 23267, 25011, 26860, 28812, 30874, 33059,
    35358, 37768, 40322, 42942, 45762, 48669, 51770, 55006, 58353, 65535,
});

constexpr std::array<uint8_t, kFormulaDisplayTableSize> kFormulaFahrenheit = LittleEndian({
    0,     430,   495,   568,   649,   741,   845,   959,   1088,  1233,  1397,  1578,
    1781,  2004,  2257,  2538,  2842,  3179,  3563,  4002,  4312,  4793,  5318,  5905,
    6532,  7222,  7975,  8805,  9709,  10683, 11747, 12866, 14062, 15360, 16751, 18256,
    19858, 21621, 23450, 25401, 27486, 29696, 32053, 34567, 37202, 40031, 42942, 46075,
    49318, 52820, 56463, 60243, 65535, 65535, 65535, 65535, 65535, 65535,
});

}  // namespace

void EncodeNumericDisplay(uint8_t entry[2], double value, uint16_t displayDecimals,
                          NumericDisplayStyle style) {
  const bool truncate = style == NumericDisplayStyle::kTruncated;
  const int64_t r = ScaleDecimal(value, displayDecimals, truncate, -999, 9999);
  const int64_t m = r < 0 ? -r : r;
  const int64_t h = m / 100;
  const int64_t t = m % 100;
  uint8_t b0 = static_cast<uint8_t>((h / 10) << 4 | (h % 10));
  uint8_t b1 = static_cast<uint8_t>((t / 10) << 4 | (t % 10));
  // The lower limit of -999 keeps the first position free for negative values. The minus goes next
  // to the hundreds digit or takes its place: -123 gives F1 23, and -53 gives EF 53.
  if (r < 0) {
    b0 |= (b0 & 0x0F) != 0 ? 0xF0 : 0xEF;
  } else if ((b0 & 0xF0) == 0) {
    b0 |= 0xE0;
    if ((b0 & 0x0F) == 0) {
      b0 |= 0x0E;
      // Only rounded values without decimals lose a zero in the tens: 5 becomes EE E5, but 0.5
      // with one decimal becomes EE 05. The last digit is never blanked, so zero still shows.
      if (!truncate && displayDecimals == 0 && (b1 & 0xF0) == 0) b1 |= 0xE0;
    }
  }
  entry[0] = b0;
  entry[1] = b1;
}

void EncodeTemperatureDisplay(uint8_t entry[2], double value, uint8_t unitSign) {
  double t;
  if (value < -99.0) {
    t = -99.0;
  } else if (value > 299.0) {
    t = 299.0;
  } else {
    t = RoundToStep(value, value < 100.0 ? 1 : 0);
  }
  // Work in exact tenths from here on.
  const int64_t tenths = ScaleDecimal(t, 1, false, -990, 2990);
  const int64_t k = tenths / 100;  // tens, toward zero
  // Only 10.0 to 99.9 puts a plain digit in the leading nibble; other ranges have their own codes,
  // such as 0xA for 0 to 9.9. In Celsius, 25.3 is 253 tenths and encodes as 25 3C, and 5.3 as A5
  // 3C.
  int lead;
  if (tenths <= -100) {
    lead = 0xC;
  } else if (tenths < 0) {
    lead = 0xB;
  } else if (tenths >= 2000) {
    lead = 0xE;
  } else if (tenths >= 1000) {
    lead = 0xD;
  } else if (tenths >= 100) {
    lead = static_cast<int>(k);
  } else {
    lead = 0xA;
  }
  uint8_t b0 = static_cast<uint8_t>(lead << 4);
  int64_t r = tenths - 100 * k;  // units and tenths, in tenths
  int64_t u;
  if (r > 100) {
    u = r / 100;
    b0 |= static_cast<uint8_t>(static_cast<int8_t>(u));
    r -= 100 * u;
    r /= 10;  // whole units remain
  } else {
    u = r / 10;
    b0 |= static_cast<uint8_t>(static_cast<int8_t>(u));
    r -= 10 * u;  // the tenths digit
  }
  entry[0] = b0;
  entry[1] = static_cast<uint8_t>(((r * 16) & 0xF0) | (unitSign & 0x0F));
}

// Tests bits, so a mask holding both units shows Fahrenheit.
uint8_t DisplaySignForUnit(uint16_t unit) {
  if (unit & kUnitFahrenheit) return kDisplaySignFahrenheit;
  if (unit & kUnitCelsius) return kDisplaySignCelsius;
  return kDisplaySignNone;
}

// Compares for equality, unlike DisplaySignForUnit, so a unit with extra bits gets null. The
// tables are static and the caller must not free them.
const uint8_t* FormulaDisplayTable(uint16_t nativeUnit) {
  if (nativeUnit == kUnitCelsius) return kFormulaCelsius.data();
  if (nativeUnit == kUnitFahrenheit) return kFormulaFahrenheit.data();
  return nullptr;
}
