#include "program/document/numeric_utils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "program/binding/app_settings.h"

int IntegerPower(int base, int exponent) {
  unsigned e = exponent < 0 ? 0u - static_cast<unsigned>(exponent) : static_cast<unsigned>(exponent);
  // Wrapping 32-bit products, as the callers' decimal counts never reach them.
  uint32_t result = 1;
  uint32_t b = static_cast<uint32_t>(base);
  while (e != 0) {
    if ((e & 1u) != 0) result *= b;
    b *= b;
    e >>= 1;
  }
  const auto power = static_cast<int32_t>(result);
  if (exponent >= 0) return power;
  return power == 0 ? 0 : 1 / power;
}

double IntPowerAsReal(int base, int exponent) { return IntegerPower(base, exponent); }

namespace {

// The exact value of a/b, where a and b are doubles and q their rounded quotient, compared
// with q: the sign of a - q * b.
int QuotientResidualSign(double a, double b, double q) {
  const double r = std::fma(-q, b, a);
  if (r == 0.0) return 0;
  return (r > 0.0) == (b > 0.0) ? 1 : -1;
}

// s rounded half away from zero, where the exact value is s plus a residual of the sign
// given (the rounding error of the multiplication or division that made s).
double RoundScaled(double s, int residualSign) {
  if (std::fabs(s) >= 2147483647.0) {
    char text[400];
    std::snprintf(text, sizeof text, "%.0f", s);
    return std::strtod(text, nullptr);
  }
  const double whole = std::trunc(s);
  const double fraction = std::fabs(s - whole);
  double r = whole;
  if (fraction > 0.5) {
    r = whole + (s < 0 ? -1.0 : 1.0);
  } else if (fraction == 0.5) {
    // Exactly a half as stored: the residual tells on which side the true value lies.
    const bool awayFromZero = residualSign == 0 || (residualSign > 0) == (s > 0);
    if (awayFromZero) r = whole + (s < 0 ? -1.0 : 1.0);
  }
  return r;
}

}  // namespace

double RoundToDecimals(double x, short n) {
  if (!std::isfinite(x)) return x;
  if (n >= 0) {
    const double k = IntegerPower(10, n);
    const double s = x * k;
    // The product's rounding error, exactly: x * k - s.
    const double error = std::fma(x, k, -s);
    const int sign = error == 0.0 ? 0 : (error > 0.0 ? 1 : -1);
    return RoundScaled(s, sign) / k;
  }
  const double k = IntegerPower(10, -n);
  const double s = x / k;
  return RoundScaled(s, QuotientResidualSign(x, k, s)) * k;
}

int HighestBitIndex(uint16_t value) {
  int index = 0;
  while (value > 1) {
    value >>= 1;
    ++index;
  }
  return index;
}

uint32_t GetIntervalUnit(uint32_t seconds) {
  for (uint32_t unit : {86400u, 3600u, 60u}) {
    if (seconds % unit == 0) return unit;
  }
  return 1;
}

uint32_t CommonIntervalDivisor(uint32_t a, uint32_t b) {
  while (b != 0) {
    const uint32_t t = a % b;
    a = b;
    b = t;
  }
  return a;
}

int CountSignificantDecimals(const char* text) {
  if (text == nullptr) return 0;
  while (*text == ' ') ++text;
  const char* point = std::strchr(text, '.');
  if (point == nullptr) return 0;
  size_t end = std::strlen(point);
  while (end > 1 && point[end - 1] == ' ') --end;
  while (end > 1 && point[end - 1] == '0') --end;
  return static_cast<int>(end - 1);
}

int CountSignificantDigits(const std::string& text, int& position, const std::string& separator) {
  const size_t sep = separator.empty() ? std::string::npos : text.find(separator);
  auto significant = [](char c) { return c >= '1' && c <= '9'; };
  const auto firstIt = std::find_if(text.begin(), text.end(), significant);
  if (firstIt == text.end()) {
    position = std::numeric_limits<int>::max();
    return 0;
  }
  const int first = static_cast<int>(firstIt - text.begin());
  const int last = static_cast<int>(text.size() - 1 - (std::find_if(text.rbegin(), text.rend(), significant) - text.rbegin()));
  auto inSeparator = [&](int i) {
    return sep != std::string::npos && static_cast<size_t>(i) >= sep && static_cast<size_t>(i) < sep + separator.size();
  };
  int others = 0;
  for (int i = first; i <= last; ++i) {
    const char c = text[static_cast<size_t>(i)];
    if ((c < '0' || c > '9') && !inSeparator(i)) ++others;
  }
  if (sep == std::string::npos) {
    position = first + others - static_cast<int>(text.size());
    return last - first + 1 - others;
  }
  const int s = static_cast<int>(sep);
  position = first + others - s;
  const bool between = s > first && s < last;
  return last - first - others + (between ? 0 : 1);
}

int CountSignificantDigits(const std::string& text, int& position) {
  const CAppSettings* settings = GetAppSettings();
  const std::string separator =
      settings != nullptr && !settings->m_localeFormats.decimalSeparator.empty() ? settings->m_localeFormats.decimalSeparator : ".";
  return CountSignificantDigits(text, position, separator);
}

size_t TrimTrailingChar(char* text, char c) {
  if (text == nullptr) return 0;
  size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == c) text[--n] = '\0';
  return n;
}

size_t TrimTrailingChar(std::string& text, char c) {
  while (!text.empty() && text.back() == c) text.pop_back();
  return text.size();
}

void ReplaceDigitsWithEight(std::string& text) {
  // Bytes of multi-byte UTF-8 characters are all above 0x7F, so no digit is part of one.
  for (char& c : text) {
    if (c >= '0' && c <= '9') c = '8';
  }
}
