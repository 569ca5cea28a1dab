// The numbers of the exports against the C library's printf in the C locale, with one
// difference: a value that rounds to zero is written without a sign, as the program shows
// it on screen and on paper.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include "devicelib/files/export_format.h"

namespace {

std::string Printf(double value, int decimals) {
  char text[512];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// What printf writes, less the sign of a text whose digits are all 0.
std::string UnsignedZero(std::string text) {
  if (!text.empty() && text[0] == '-' && text.find_first_not_of("0.", 1) == std::string::npos) text.erase(0, 1);
  return text;
}

std::string Fixed(double value, int decimals) {
  std::string text;
  AppendFixed(text, value, decimals);
  return text;
}

TEST(ExportFormatTest, FixedValuesAreWhatPrintfWritesWithoutASignOnZero) {
  const double denormal = std::numeric_limits<double>::denorm_min();
  const struct {
    double value;
    int decimals;
  } cases[] = {
      {0.0, 1},        {-0.0, 1},       {-0.04, 1},      {0.05, 1},      {0.25, 1},
      {0.35, 1},       {2.5, 0},        {3.5, 0},        {-2.5, 0},      {0.125, 2},
      {1.005, 2},      {-1.005, 2},     {999999999.4, 0}, {999999999.5, 0}, {1e9, 0},
      {99999.99995, 4}, {123.4567895, 6}, {1e300, 2},      {-1e20, 1},     {denormal, 6},
      {4.35, 1},       {-3.5, 1},       {1e-7, 6},       {0.9999996, 6}, {2147483647.5, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " with " << c.decimals);
    EXPECT_EQ(Fixed(c.value, c.decimals), UnsignedZero(Printf(c.value, c.decimals)));
  }
  // Readings as loggers give them: values of a few digits, many near a half.
  std::mt19937_64 random(20040315);
  std::uniform_real_distribution<double> wide(-1e10, 1e10);
  std::uniform_int_distribution<int> thousandths(-2000000, 2000000);
  for (int i = 0; i < 200000; ++i) {
    const int decimals = i % 7;
    const double value = i % 2 == 0 ? wide(random) / std::pow(10.0, i % 11)
                                    : thousandths(random) / 1000.0 + (i % 3 == 0 ? 5e-4 : 0.0);
    ASSERT_EQ(Fixed(value, decimals), UnsignedZero(Printf(value, decimals))) << value << " with " << decimals;
  }
}

TEST(ExportFormatTest, AValueThatRoundsToZeroHasNoSign) {
  const struct {
    double value;
    int decimals;
    const char* want;
  } cases[] = {
      {-0.0, 1, "0.0"},          {-0.04, 1, "0.0"},        {-0.0, 0, "0"},
      {-0.5, 0, "0"},            {-0.4999999, 0, "0"},     {-1e-300, 6, "0.000000"},
      {-4.9999999e-7, 6, "0.000000"},  // near a half: the exact way
      {-0.06, 1, "-0.1"},        {-0.05000001, 1, "-0.1"}, {-0.5000001, 0, "-1"},
      {-3.5, 1, "-3.5"},         {0.0, 2, "0.00"},         {-2e9, 0, "-2000000000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Fixed(c.value, c.decimals), c.want) << c.value << " with " << c.decimals;
  }
}

}  // namespace
