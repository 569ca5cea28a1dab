// Rounding half away from zero, checked against Python's decimal module on the exact value
// of each double; integer powers; interval units and common divisors; number texts.
#include "program/document/numeric_utils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct RoundCase {
  double x;
  short n;
};

// Python's decimal module, given each double exactly, rounds it with ROUND_HALF_UP (half
// away from zero) to n places; the results come back as the nearest doubles.
std::vector<double> PythonRounding(const std::vector<RoundCase>& cases) {
  std::string input;
  for (const RoundCase& c : cases) {
    char line[64];
    std::snprintf(line, sizeof line, "%.17g %d\n", c.x, c.n);
    input += line;
  }
  char inputPath[] = "/tmp/velmora-round-XXXXXX";
  int fd = ::mkstemp(inputPath);
  EXPECT_GE(fd, 0);
  FILE* f = ::fdopen(fd, "w");
  std::fputs(input.c_str(), f);
  std::fclose(f);
  const std::string script =
      "import sys\n"
      "from decimal import Decimal, ROUND_HALF_UP\n"
      "for line in open(sys.argv[1]):\n"
      "    x, n = line.split()\n"
      "    q = Decimal(1).scaleb(-int(n))\n"
      "    print(repr(float(Decimal(float(x)).quantize(q, rounding=ROUND_HALF_UP))))\n";
  const std::string command = "python3 -c '" + script + "' " + inputPath;
  std::vector<double> results;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char line[128];
    while (std::fgets(line, sizeof line, p) != nullptr) results.push_back(std::strtod(line, nullptr));
    ::pclose(p);
  }
  std::remove(inputPath);
  return results;
}

TEST(RoundToDecimals, AgreesWithPythonDecimalOnTheStoredValue) {
  std::vector<RoundCase> cases = {
      {2.346, 2}, {-2.346, 2}, {1264.5, -2}, {0.5, 0},   {-0.5, 0},   {2.345, 2}, {4.35, 1},
      {1.005, 2}, {0.285, 2},  {8.675, 2},   {1.115, 2}, {-1.115, 2}, {2.5, 0},   {-2.5, 0},
      {1250, -2}, {-1250, -2}, {149.5, -2},  {0.0, 3},   {123.456, 9}, {-0.05, 1}, {0.15, 1},
  };
  std::mt19937 random(20240301);
  for (int i = 0; i < 3000; ++i) {
    const short n = static_cast<short>(random() % 7);
    const long long units = static_cast<long long>(random() % 20000001) - 10000000;
    // A decimal text with one more place than kept, so that many are halves in decimal.
    const double x = static_cast<double>(units) / std::pow(10.0, n + 1);
    cases.push_back({x, n});
  }
  const std::vector<double> expected = PythonRounding(cases);
  ASSERT_EQ(expected.size(), cases.size()) << "python3 must be installed";
  for (size_t i = 0; i < cases.size(); ++i) {
    ASSERT_EQ(RoundToDecimals(cases[i].x, cases[i].n), expected[i])
        << "x=" << cases[i].x << " n=" << cases[i].n;
  }
}

TEST(RoundToDecimals, PartsEdgeCases) {
  EXPECT_EQ(RoundToDecimals(2.346, 2), 2.35);
  EXPECT_EQ(RoundToDecimals(-2.346, 2), -2.35);
  EXPECT_EQ(RoundToDecimals(1264.5, -2), 1300);
  EXPECT_EQ(RoundToDecimals(0.5, 0), 1);
  EXPECT_EQ(RoundToDecimals(-0.5, 0), -1);
  // The half is judged on the stored double: 2.675 is held as 2.67499... and goes down,
  // 2.345 is held as 2.34500000000000019... and goes up.
  EXPECT_EQ(RoundToDecimals(2.675, 2), 2.67);
  EXPECT_EQ(RoundToDecimals(1.005, 2), 1.0);
  EXPECT_EQ(RoundToDecimals(2.345, 2), 2.35);
  // Beyond the 32-bit range the text form rounds.
  EXPECT_EQ(RoundToDecimals(3e12, 2), 3e12);
}

TEST(IntegerPower, RepeatedSquaringAndNegativeExponents) {
  EXPECT_EQ(IntegerPower(10, 3), 1000);
  EXPECT_EQ(IntegerPower(10, 9), 1000000000);
  EXPECT_EQ(IntegerPower(2, -1), 0);
  EXPECT_EQ(IntegerPower(1, -5), 1);
  EXPECT_EQ(IntegerPower(-1, -3), -1);
  EXPECT_EQ(IntegerPower(7, 0), 1);
  EXPECT_EQ(IntPowerAsReal(3, 4), 81.0);
}

TEST(IntervalArithmetic, UnitsDivisorsAndBits) {
  EXPECT_EQ(GetIntervalUnit(7200), 3600u);
  EXPECT_EQ(GetIntervalUnit(90), 1u);
  EXPECT_EQ(GetIntervalUnit(86400), 86400u);
  EXPECT_EQ(GetIntervalUnit(0), 86400u);
  EXPECT_EQ(CommonIntervalDivisor(600, 900), 300u);
  EXPECT_EQ(CommonIntervalDivisor(7, 7), 7u);
  EXPECT_EQ(CommonIntervalDivisor(86400, 3600), 3600u);
  // Primes above those a short table would hold still divide exactly.
  EXPECT_EQ(CommonIntervalDivisor(257 * 3, 257 * 5), 257u);
  EXPECT_EQ(CommonIntervalDivisor(600, 0), 600u);
  EXPECT_EQ(HighestBitIndex(0), 0);
  EXPECT_EQ(HighestBitIndex(1), 0);
  EXPECT_EQ(HighestBitIndex(0x0010), 4);
  EXPECT_EQ(HighestBitIndex(0x8000), 15);
}

TEST(NumberTexts, SignificantDecimalsTrimmingAndWidestDigits) {
  EXPECT_EQ(CountSignificantDecimals(" 10.250 "), 2);
  EXPECT_EQ(CountSignificantDecimals("12.500"), 1);
  EXPECT_EQ(CountSignificantDecimals("3.000"), 0);
  EXPECT_EQ(CountSignificantDecimals("1200"), 0);
  EXPECT_EQ(CountSignificantDecimals("-0.025"), 3);
  char text[] = "1.500";
  EXPECT_EQ(TrimTrailingChar(text, '0'), 3u);
  EXPECT_STREQ(text, "1.5");
  std::string label = "12°C, 3:45 ½";
  ReplaceDigitsWithEight(label);
  EXPECT_EQ(label, "88°C, 8:88 ½");
}

TEST(NumberTexts, SignificantDigitsAndWhereTheFirstStands) {
  struct Case {
    const char* text;
    const char* separator;
    int count;
    int position;
  } cases[] = {
      {"0.025", ".", 2, 2},  {"12.5", ".", 3, -2},  {"1200", ".", 2, -4},
      {"12,5", ",", 3, -2},  {"1,234.5", ".", 5, -4}, {"-0.0300", ".", 1, 2},
      {"5.", ".", 1, -1},    {"0.000", ".", 0, 2147483647}, {"", ".", 0, 2147483647},
  };
  for (const Case& c : cases) {
    int position = 0;
    EXPECT_EQ(CountSignificantDigits(c.text, position, c.separator), c.count) << c.text;
    EXPECT_EQ(position, c.position) << c.text;
  }
}

}  // namespace
