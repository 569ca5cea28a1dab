// CFormulaEvaluator: the user's formula over one reading. The text is compiled once into a
// token list (numbers without sign or exponent, "$" for the reading, + - * / ^, parentheses
// and the functions sqrt, log, exp, log10 and abs); evaluation walks that list by recursive
// descent for each reading, with no allocation. "*" and "/" take a power as their right
// operand, "^" groups from the right, and a sign belongs to the base it stands before, also
// after "*" or "/": 2 * -3 ^ 2 is 2 * ((-3) ^ 2) = 18.
//
// Texts are bounded: a stored formula may come from anywhere, so a text longer than
// kMaxLength or nesting parentheses deeper than kMaxDepth does not compile, and neither
// the token list nor the evaluation's recursion can grow without limit.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

struct FORMULA_ITEM {
  int32_t type = 14;
  double value = 0.0;
};

class CFormulaEvaluator {
 public:
  // Token codes.
  enum : int32_t {
    kReading = 0, kOpen, kClose, kPlus, kMinus, kTimes, kDivide, kPower,
    kSqrt, kLog, kExp, kLog10, kAbs, kNumber, kInvalid
  };
  // Token classes.
  enum : int32_t { kClassNone = 0, kClassOpen = 1, kClassClose = 2, kClassMinus = 4, kClassOperator = 8,
                   kClassOperand = 16, kClassFunction = 32 };
  // Evaluation errors.
  enum : int32_t { kErrDomain = 1, kErrDivideByZero = 2, kErrNoFormula = 3, kErrMissingClose = 4,
                   kErrUnexpected = 5 };
  static constexpr int32_t kNoFault = -1;
  static constexpr size_t kMaxLength = 4096;
  static constexpr int kMaxDepth = 64;
  static constexpr size_t kMaxNumberLength = 18;

  CFormulaEvaluator() = default;
  virtual ~CFormulaEvaluator() = default;
  CFormulaEvaluator(const CFormulaEvaluator&) = default;
  CFormulaEvaluator& operator=(const CFormulaEvaluator&) = default;

  // Replaces the token list; the position of the first fault in `text`, or kNoFault when
  // it compiles. A text that does not compile leaves no tokens.
  int32_t Compile(std::string_view text);
  // The token at `position` (white space not skipped) and the position after it.
  static FORMULA_ITEM NextToken(std::string_view text, size_t& position);
  // Whether a token of class `type` may follow one of class `previous` (ignored for the
  // first token); `depth` counts the open parentheses and functions.
  static bool CheckTokenOrder(int32_t type, bool first, int32_t previous, int& depth);
  static int32_t ClassOf(int32_t code);

  // The formula's value for `reading` into `value`; the error code (0 none). Without a
  // compiled formula the error is kErrNoFormula.
  int32_t Evaluate(double reading, double& value);
  bool HasFormula() const { return count_ > 0; }
  int32_t Count() const { return count_; }

 private:
  double Sum();
  double Product();
  double Power();
  double Primary();
  int32_t Peek() const { return position_ < count_ ? items_[static_cast<size_t>(position_)].type : kInvalid; }

  std::vector<FORMULA_ITEM> items_;
  int32_t count_ = 0;
  double reading_ = 0.0;
  int32_t error_ = 0;
  int32_t position_ = 0;
};
