/*
 * Checks formula compiling and evaluation against a hand-written table, against the limits of
 * nesting and length, and against Python, then checks CUserCalculation with formulas in the same
 * notation. Each formula goes through Compile, which answers a fault position or kNoFault, and
 * then Evaluate, which returns an error code and hands the value back by reference. For the
 * comparison a seeded generator writes every formula in both notations, one script evaluates them
 * all, and its output lines are matched to the formulas by order alone.
 */
#include "program/binding/formula_evaluator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "program/binding/user_calculation.h"

namespace {

// Zero cannot stand for success, because it is a real fault position: "" and "+$" both fail at 0.
constexpr int32_t kCompiles = CFormulaEvaluator::kNoFault;

// Compile faults and evaluation results in one table: the fault position, and for a
// formula that compiles the value and error at a reading.
struct Case {
  const char* text;
  // Zero-based index into text. Where the text ends too early it is the index of the last
  // character: "($" gives 1, three blanks give 2.
  int32_t fault;
  // Not read, like the two fields below, when a fault is expected; those rows just hold zeros.
  double reading;
  double value;
  int32_t error;
};

// A sign belongs to its operand before a power is taken: "-2 ^ 2" is 4, and "2 ^ -1 ^ 2" is 2 ^ 1
// = 2. A failing step still yields a value for the rest of the formula: sqrt of -4 gives back -4
// and a division by zero gives 0, so "1 / ($ - $) + 3" ends at 3 together with the error. A number
// may have 18 digits; the 19th is the fault, at index 18.
const Case kCases[] = {
    {"$ * 1.8 + 32", kCompiles, 10.0, 50.0, 0},
    {"", 0, 0, 0, 0},
    {"   ", 2, 0, 0, 0},
    {"($", 1, 0, 0, 0},
    {"$+", 1, 0, 0, 0},
    {"+$", 0, 0, 0, 0},
    {"$)", 1, 0, 0, 0},
    {"2 3", 2, 0, 0, 0},
    {"$ * 0", 4, 0, 0, 0},
    {"$ * 0.0", 4, 0, 0, 0},
    {"$ * 00", 4, 0, 0, 0},
    {"$ * .", 4, 0, 0, 0},
    {"$ * 1.2.3", 4, 0, 0, 0},
    {"$ % 2", 2, 0, 0, 0},
    {"- - 2", 2, 0, 0, 0},
    {"SQRT($)", 0, 0, 0, 0},
    {"sqrt($)", kCompiles, -4.0, -4.0, CFormulaEvaluator::kErrDomain},
    {"sqrt($)", kCompiles, 16.0, 4.0, 0},
    {"log($)", kCompiles, 0.0, 0.0, CFormulaEvaluator::kErrDomain},
    {"log10($)", kCompiles, 1000.0, 3.0, 0},
    {"log($)", kCompiles, std::exp(2.0), 2.0, 0},
    {"exp($)", kCompiles, 0.0, 1.0, 0},
    {"abs($)", kCompiles, -2.5, 2.5, 0},
    {"1 / ($ - $)", kCompiles, 7.0, 0.0, CFormulaEvaluator::kErrDivideByZero},
    {"1 / ($ - $) + 3", kCompiles, 7.0, 3.0, CFormulaEvaluator::kErrDivideByZero},
    {"-2 ^ 2", kCompiles, 0, 4.0, 0},
    {"2 ^ -1", kCompiles, 0, 0.5, 0},
    {"2 * -3", kCompiles, 0, -6.0, 0},
    // Every accepted token takes part: "*" and "/" take a power, "^" groups from the right.
    {"$ * 2 ^ 2", kCompiles, 3.0, 12.0, 0},
    {"2 ^ 3 ^ 2", kCompiles, 0, 512.0, 0},
    {"$ / 2 ^ 3 * 4", kCompiles, 16.0, 8.0, 0},
    {"2 * -3 ^ 2", kCompiles, 0, 18.0, 0},
    {"2 ^ -1 ^ 2", kCompiles, 0, 2.0, 0},
    {"$ - 1 - 2", kCompiles, 10.0, 7.0, 0},
    {"(($ + 1)) * (2)", kCompiles, 1.0, 4.0, 0},
    {"5. + .5", kCompiles, 0, 5.5, 0},
    {"123456789012345678", kCompiles, 0, 123456789012345678.0, 0},
    {"1234567890123456789", 18, 0, 0, 0},
};

TEST(FormulaEvaluatorTest, CompileFaultsAndValuesFollowTheTable) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    CFormulaEvaluator e;
    ASSERT_EQ(e.Compile(c.text), c.fault);
    if (c.fault != kCompiles) {
      EXPECT_FALSE(e.HasFormula());
      continue;
    }
    // Starts at a value no row expects, so the rows that expect 0.0 with an error prove that
    // Evaluate writes the value even when it fails.
    double value = -1.0;
    EXPECT_EQ(e.Evaluate(c.reading, value), c.error);
    EXPECT_DOUBLE_EQ(value, c.value);
  }
}

TEST(FormulaEvaluatorTest, WithoutAFormulaEvaluationSaysSo) {
  CFormulaEvaluator e;
  double value = 1.0;
  EXPECT_EQ(e.Evaluate(1.0, value), CFormulaEvaluator::kErrNoFormula);
  ASSERT_EQ(e.Compile("$"), kCompiles);
  // The failed compile must also drop the "$" accepted just before, or the next Evaluate would
  // still answer with the old formula.
  ASSERT_EQ(e.Compile("$ +"), 2);
  EXPECT_EQ(e.Evaluate(1.0, value), CFormulaEvaluator::kErrNoFormula);
}

TEST(FormulaEvaluatorTest, DeepNestingAndLongTextsAreRefusedWhenCompiling) {
  CFormulaEvaluator e;
  const std::string deep = std::string(10000, '(') + "$" + std::string(10000, ')');
  EXPECT_NE(e.Compile(deep), kCompiles);
  EXPECT_FALSE(e.HasFormula());

  const int limit = CFormulaEvaluator::kMaxDepth;
  const std::string deepest = std::string(limit, '(') + "$" + std::string(limit, ')');
  ASSERT_EQ(e.Compile(deepest), kCompiles);
  double value = 0.0;
  EXPECT_EQ(e.Evaluate(2.5, value), 0);
  EXPECT_EQ(value, 2.5);
  // With one bracket more, the fault is the opening bracket that exceeds the depth; limit brackets
  // stand before it, so its index is limit.
  EXPECT_EQ(e.Compile("(" + deepest + ")"), limit);

  std::string chain = "$";
  while (chain.size() < CFormulaEvaluator::kMaxLength - 1) chain += "+1";
  // The chain's length is always odd, so the loop can overshoot by one and the cut can leave a "+"
  // without an operand, which is then dropped. For a limit of 11 it grows to 11, is cut to 10 and
  // ends at 9.
  chain.resize(CFormulaEvaluator::kMaxLength - 1);
  if (chain.back() == '+') chain.pop_back();
  ASSERT_EQ(e.Compile(chain), kCompiles);
  // The chain is one or two characters below the limit, so four more pass it either way; the fault
  // is the first index beyond the allowed length.
  EXPECT_EQ(e.Compile(chain + "+1+1"), static_cast<int32_t>(CFormulaEvaluator::kMaxLength));

  // The longest chain of powers, each grouping to its right, evaluates.
  std::string powers = "1.2";
  while (powers.size() + 4 <= CFormulaEvaluator::kMaxLength) powers += "^1.2";
  // Grouping from the left would multiply the exponents and grow without bound, so the value also
  // proves the grouping.
  ASSERT_EQ(e.Compile(powers), kCompiles);
  EXPECT_EQ(e.Evaluate(0.0, value), 0);
  EXPECT_NEAR(value, 1.2577, 1e-3);  // the tower of 1.2 converges
}

// Python's grammar agrees with ours where every number holds a point, "^" is "**" and no
// sign stands before the base of a power (Python's sign takes the whole power).
class FormulaGenerator {
 public:
  explicit FormulaGenerator(uint32_t seed) : random_(seed) {}

  // Both texts are built in step from the same random picks; depth is how many brackets or
  // function calls may nest.
  void Make(std::string& ours, std::string& python, int depth) {
    ours.clear();
    python.clear();
    Sum(ours, python, depth);
  }

 private:
  // Uniform over 0 to n - 1; n must be at least 1.
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

  void Sum(std::string& o, std::string& p, int depth) {
    Product(o, p, depth);
    for (int n = Pick(3); n > 0; --n) {
      const char* op = Pick(2) == 0 ? " + " : " - ";
      o += op;
      p += op;
      Product(o, p, depth);
    }
  }
  void Product(std::string& o, std::string& p, int depth) {
    // The first factor takes no sign, so none opens a formula or follows "+" or "-".
    Power(o, p, depth, false);
    for (int n = Pick(3); n > 0; --n) {
      const char* op = Pick(2) == 0 ? " * " : " / ";
      o += op;
      p += op;
      Power(o, p, depth, true);
    }
  }
  // Python's power goes through P(), which refuses what our power gives as not a number
  // or infinite and Python as complex or an exception.
  void Power(std::string& o, std::string& p, int depth, bool signAllowed) {
    if (Pick(4) == 0) {
      // The base is built apart because Python's text needs "P(" in front of it.
      std::string base;
      std::string pyBase;
      Primary(base, pyBase, depth);
      char exponent[32];
      // The fraction is 1 to 99, so the exponent runs from 0.1 to 3.99 and is never zero, which
      // Compile refuses as a number.
      std::snprintf(exponent, sizeof exponent, "%d.%d", Pick(4), 1 + Pick(99));
      o += base + " ^ " + exponent;
      p += "P(" + pyBase + ", " + exponent + ")";
      return;
    }
    if (signAllowed && Pick(4) == 0) {
      o += "-";
      p += "-";
    }
    Primary(o, p, depth);
  }
  void Primary(std::string& o, std::string& p, int depth) {
    static const char* const kFunctions[][2] = {{"sqrt(", "math.sqrt("}, {"log(", "math.log("},
                                                {"exp(", "math.exp("},   {"log10(", "math.log10("},
                                                {"abs(", "abs("},        {"(", "("}};
    // At depth 0 only the reading and plain numbers remain, which ends the recursion through Sum.
    const int kind = depth > 0 ? Pick(4) : Pick(2);
    if (kind == 0) {
      o += "$";
      p += "x";
    } else if (kind == 1) {
      char text[32];
      std::snprintf(text, sizeof text, "%d.%d", 1 + Pick(20), Pick(100));
      o += text;
      p += text;
    } else {
      const auto& f = kFunctions[Pick(6)];
      o += f[0];
      p += f[1];
      Sum(o, p, depth - 1);
      o += ")";
      p += ")";
    }
  }

  std::mt19937 random_;
};

std::string FindPython() {
  for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"}) {
    const std::string path = std::string(dir) + "python3";
    if (std::filesystem::exists(path)) return path;
  }
  // An empty path tells the caller to skip the test.
  return {};
}

TEST(FormulaEvaluatorTest, AgreesWithPythonOnGeneratedFormulas) {
  const std::string python = FindPython();
  if (python.empty()) GTEST_SKIP() << "python3 is not installed: the differential test does not run";
  const auto folder = std::filesystem::temp_directory_path() / ("velmora-formula-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto script = folder / "eval.py";
  const auto output = folder / "out.txt";

  FormulaGenerator generator(20261215);
  struct Formula {
    std::string ours;
    double reading;
  };
  std::vector<Formula> formulas;
  {
    std::ofstream py(script);
    py << "import math\nrows = []\n"
       << "def P(a, b):\n    r = a ** b\n    if isinstance(r, complex): raise OverflowError\n    return r\n";
    for (int i = 0; i < 3000; ++i) {
      std::string ours;
      std::string expr;
      generator.Make(ours, expr, 2);
      // Six readings from -3.5 to 2.75 in turn. The third prints as "-1", an integer in Python, so
      // a formula that stays integer there is written as "skip".
      const double reading = (i % 6) * 1.25 - 3.5;
      formulas.push_back({ours, reading});
      char x[64];
      std::snprintf(x, sizeof x, "%.17g", reading);
      py << "x = " << x << "\ntry:\n    v = " << expr << "\n"
         << "    rows.append(repr(float(v)) if isinstance(v, float) else 'skip')\n"
         << "except ZeroDivisionError:\n    rows.append('zero')\n"
         << "except ValueError:\n    rows.append('domain')\n"
         << "except Exception:\n    rows.append('skip')\n";
    }
    py << "open(" << '"' << output.string() << '"' << ", 'w').write('\\n'.join(rows) + '\\n')\n";
  }
  const std::string command = python + " " + script.string();
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(output);
  std::string line;
  int compared = 0;
  for (const Formula& f : formulas) {
    // Each formula's try block appends exactly one row, so a missing line means the pairing is
    // broken.
    ASSERT_TRUE(std::getline(in, line));
    SCOPED_TRACE(f.ours + " at " + std::to_string(f.reading));
    CFormulaEvaluator e;
    ASSERT_EQ(e.Compile(f.ours), kCompiles);
    double value = 0.0;
    const int32_t error = e.Evaluate(f.reading, value);
    // Only some error is required, not the matching kind.
    if (line == "zero" || line == "domain") {
      EXPECT_NE(error, 0);
    } else if (line != "skip") {
      const double expected = std::strtod(line.c_str(), nullptr);
      if (!std::isfinite(expected) || error != 0) continue;
      // The tolerance is absolute up to 1 and relative above: 5000 allows 5e-9.
      EXPECT_NEAR(value, expected, 1e-12 * std::max(1.0, std::fabs(expected)));
      ++compared;
    }
  }
  // Enough formulas fall in the range both compute for the comparison to mean something.
  EXPECT_GT(compared, 500);
  std::filesystem::remove_all(folder);
}

TEST(UserCalculationTest, ValuesScaleByTimeUnitAndLimitsKeepReadingsOut) {
  CUserCalculation calc;
  calc.SetFormula("$ * 1.8 + 32");
  ASSERT_TRUE(calc.IsValid());
  double value = 0.0;
  EXPECT_EQ(calc.Evaluate(10.0, value, 60), 0u);
  // 10 gives 50, times 60 is 3000; an Interval of 60 divides that back to 50.
  EXPECT_EQ(value, 3000.0);
  calc.Interval = 60;
  EXPECT_EQ(calc.Evaluate(10.0, value, 60), 0u);
  EXPECT_EQ(value, 50.0);

  // Readings on a limit take part; beyond it they add nothing and are no error.
  calc.SetFormula("$");
  calc.Interval = 1;
  calc.LimitMin = 5.0;
  calc.LimitMax = 8.0;
  struct Limit {
    uint16_t checks;
    double reading;
    double value;
  } limits[] = {{CUserCalculation::kCheckLimitMin, 4.9, 0.0},
                {CUserCalculation::kCheckLimitMin, 5.0, 5.0},
                {CUserCalculation::kCheckLimitMin, 9.0, 9.0},
                {CUserCalculation::kCheckLimitMax, 8.0, 8.0},
                {CUserCalculation::kCheckLimitMax, 8.1, 0.0},
                {CUserCalculation::kCheckLimitMax, 1.0, 1.0}};
  for (const Limit& l : limits) {
    SCOPED_TRACE(l.reading);
    // Assigning the whole word keeps the formula valid and leaves one limit active, so 9.0 passes
    // although it exceeds LimitMax.
    calc.flags = static_cast<uint16_t>(CUserCalculation::kValid | l.checks);
    EXPECT_EQ(calc.Evaluate(l.reading, value, 1), 0u);
    EXPECT_EQ(value, l.value);
  }

  // Without this a leftover limit check could drop the reading before the power overflows a
  // double.
  calc.flags &= CUserCalculation::kValid;
  calc.SetFormula("$ ^ 400");
  EXPECT_EQ(calc.Evaluate(10.0, value, 1), CUserCalculation::kErrOutOfRange);
  EXPECT_EQ(value, 0.0);
}

TEST(UserCalculationTest, AFailingReadingStopsTheTotal) {
  CUserCalculation calc;
  calc.SetFormula("1 / ($ - 3)");
  bool ok = true;
  calc.AddReading(4.0, 0, ok);
  // 1 / (5 - 3) = 0.5 times 10 adds 5; the reading before it had a factor of 0 and added nothing.
  calc.AddReading(5.0, 10, ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(calc.Total, 5.0);
  calc.AddReading(3.0, 10, ok);
  EXPECT_FALSE(ok);
  // This reading alone would add 10, but ok is still false from the division by zero, so the total
  // stays.
  calc.AddReading(4.0, 10, ok);
  EXPECT_EQ(calc.Total, 5.0);

  // A copy compiles its own formula and keeps the total apart.
  CUserCalculation copy(calc);
  EXPECT_TRUE(copy.IsValid());
  copy.Total = 0.0;
  // ok must be set again by the caller. The copy then adds 1 / (13 - 3) * 20 = 2.
  ok = true;
  copy.AddReading(13.0, 20, ok);
  EXPECT_EQ(copy.Total, 2.0);
  EXPECT_EQ(calc.Total, 5.0);
}

}  // namespace
