// Small numeric helpers shared by the document, the views and the reports: integer
// powers, rounding half away from zero to a number of decimals, bit and interval
// arithmetic, and the significant decimals of a number text.
#pragma once

#include <cstdint>
#include <string>

// base to the power |exponent| in 32-bit integers; a negative exponent gives 1 / that
// power in integer division (0 unless the power is 1 or -1).
int IntegerPower(int base, int exponent);
double IntPowerAsReal(int base, int exponent);

// x rounded half away from zero to n decimals (n below 0: to multiples of 10^-n). The
// half is judged on the stored double itself, so 2.675, held as 2.67499..., goes down.
double RoundToDecimals(double x, short n);

// Index of the highest set bit (0 for 0 and 1).
int HighestBitIndex(uint16_t value);

// 86400, 3600, 60 or 1: the largest of these that divides the seconds.
uint32_t GetIntervalUnit(uint32_t seconds);
// The largest common divisor of two intervals in seconds (the other when one is 0).
uint32_t CommonIntervalDivisor(uint32_t a, uint32_t b);

// The digits after the decimal point once blanks around the number and trailing zeros are
// removed; 0 without a point.
int CountSignificantDecimals(const char* text);
// The significant digits of a number text (from its first to its last digit other than
// '0', leaving out the characters that are no digits) and, in `position`, where the first
// of them stands: digits after the decimal separator count from 1, digits before it from
// 0 down (1200 gives 2 at -4, 12.5 gives 3 at -2, 0.025 gives 2 at 2). Without a
// significant digit the count is 0 and the position 2,147,483,647. The separator is the
// settings' decimal separator unless one is given.
int CountSignificantDigits(const std::string& text, int& position);
int CountSignificantDigits(const std::string& text, int& position, const std::string& separator);
// Strips `c` from the end of the text; the new length.
size_t TrimTrailingChar(char* text, char c);
size_t TrimTrailingChar(std::string& text, char c);

// Every ASCII digit becomes '8'; other characters (multi-byte ones included) stay.
void ReplaceDigitsWithEight(std::string& text);
