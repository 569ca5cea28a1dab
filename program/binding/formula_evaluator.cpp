/*
 * Turns a formula's text into a checked token list and computes its value for a reading. Compile
 * takes tokens from NextToken, maps them to classes with ClassOf and lets CheckTokenOrder refuse a
 * misplaced one; the list is stored once the whole text has passed. Evaluate then descends through
 * Sum, Product, Power and Primary, which share position_ and error_ and return to Sum for
 * parentheses. Because that walk writes members, one object cannot evaluate on two threads at
 * once.
 */
#include "program/binding/formula_evaluator.h"

#include <charconv>
#include <cmath>

namespace {

// A function's text includes its parenthesis, so one token opens the group and a plain ")" closes
// it; "sqrt (" with a space matches nothing.
struct TokenText {
  const char* text;
  int32_t code;
};
// Tried in this order; the first that starts at the position wins ("log10(" is never
// reached before "log(" fails, as "log(" does not match "log10(").
constexpr TokenText kTokens[] = {
    {"$", CFormulaEvaluator::kReading}, {"(", CFormulaEvaluator::kOpen},   {")", CFormulaEvaluator::kClose},
    {"+", CFormulaEvaluator::kPlus},    {"-", CFormulaEvaluator::kMinus},  {"*", CFormulaEvaluator::kTimes},
    {"/", CFormulaEvaluator::kDivide},  {"^", CFormulaEvaluator::kPower},  {"sqrt(", CFormulaEvaluator::kSqrt},
    {"log(", CFormulaEvaluator::kLog},  {"exp(", CFormulaEvaluator::kExp}, {"log10(", CFormulaEvaluator::kLog10},
    {"abs(", CFormulaEvaluator::kAbs},
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int32_t CFormulaEvaluator::ClassOf(int32_t code) {
  switch (code) {
    case kReading:
    case kNumber: return kClassOperand;
    case kOpen: return kClassOpen;
    case kClose: return kClassClose;
    // Minus has a class of its own because it may start an operand. Plus may not: "+5" is refused
    // at position 0.
    case kMinus: return kClassMinus;
    case kPlus:
    case kTimes:
    case kDivide:
    case kPower: return kClassOperator;
    case kSqrt:
    case kLog:
    case kExp:
    case kLog10:
    case kAbs: return kClassFunction;
    default: return kClassNone;
  }
}

// A failure shows as the default type 14, which is kInvalid, with `position` unmoved.
FORMULA_ITEM CFormulaEvaluator::NextToken(std::string_view text, size_t& position) {
  FORMULA_ITEM item;
  if (position >= text.size()) return item;
  const char c = text[position];
  if (IsDigit(c) || c == '.') {
    size_t end = position;
    int points = 0;
    // A longer run is split: 20 digits give an 18-digit number, and Compile then refuses the
    // remaining two, since an operand cannot follow an operand.
    while (end < text.size() && end - position < kMaxNumberLength && (IsDigit(text[end]) || text[end] == '.')) {
      if (text[end] == '.') ++points;
      ++end;
    }
    double value = 0.0;
    // from_chars reads "5." and ".5" but not "."; it ignores the locale.
    const auto [ptr, ec] = std::from_chars(text.data() + position, text.data() + end, value);
    // "1.2.3" is scanned whole and fails on its two points. A literal zero is refused as well, so
    // "0" does not compile.
    if (points <= 1 && ec == std::errc() && ptr == text.data() + end && value != 0.0) {
      item.type = kNumber;
      item.value = value;
      position = end;
    }
    return item;
  }
  for (const TokenText& t : kTokens) {
    if (text.substr(position).starts_with(t.text)) {
      item.type = t.code;
      position += std::string_view(t.text).size();
      return item;
    }
  }
  return item;
}

bool CFormulaEvaluator::CheckTokenOrder(int32_t type, bool first, int32_t previous, int& depth) {
  bool allowed = false;
  // A minus may come here but no other operator. kClassNone would pass this test, so Compile has
  // to reject kInvalid before calling.
  if (first || previous == kClassOpen || previous == kClassFunction || previous == kClassOperator) {
    allowed = type != kClassClose && type != kClassOperator;
  } else if (previous == kClassClose || previous == kClassOperand) {
    allowed = type == kClassClose || type == kClassMinus || type == kClassOperator;
  } else if (previous == kClassMinus) {
    // No second sign: "2*-3" passes, "2--3" fails at offset 2.
    allowed = type == kClassOpen || type == kClassOperand || type == kClassFunction;
  }
  if (!allowed) return false;
  if (type == kClassOpen || type == kClassFunction) ++depth;
  if (type == kClassClose && --depth < 0) return false;
  return true;
}

int32_t CFormulaEvaluator::Compile(std::string_view text) {
  items_.clear();
  count_ = 0;
  if (text.empty()) return 0;
  if (text.size() > kMaxLength) return static_cast<int32_t>(kMaxLength);
  std::vector<FORMULA_ITEM> items;
  items.reserve(text.size());
  int depth = 0;
  int32_t previous = kClassNone;
  size_t position = 0;
  for (;;) {
    while (position < text.size() && IsSpace(text[position])) ++position;
    if (position >= text.size()) break;
    const size_t start = position;
    const FORMULA_ITEM item = NextToken(text, position);
    const int32_t type = ClassOf(item.type);
    // `depth` already counts this token, so 64 nested parentheses pass and the 65th is the fault.
    if (item.type == kInvalid || !CheckTokenOrder(type, items.empty(), previous, depth) || depth > kMaxDepth)
      return static_cast<int32_t>(start);
    items.push_back(item);
    previous = type;
  }
  // Catches an unclosed parenthesis, a trailing operator and a text of white space alone. The last
  // character is reported: 2 for "2*(".
  if (depth != 0 || (previous != kClassClose && previous != kClassOperand))
    return static_cast<int32_t>(text.size() - 1);
  items_ = std::move(items);
  count_ = static_cast<int32_t>(items_.size());
  return kNoFault;
}

// `value` is written even when an error is returned, so check the code first. During the walk a
// later error replaces an earlier one.
int32_t CFormulaEvaluator::Evaluate(double reading, double& value) {
  reading_ = reading;
  error_ = 0;
  position_ = 0;
  value = 0.0;
  if (count_ == 0) return kErrNoFormula;
  value = Sum();
  // A compiled list is read to its end; anything left over is a token out of place.
  if (position_ < count_ && error_ == 0) error_ = kErrUnexpected;
  return error_;
}

double CFormulaEvaluator::Sum() {
  double result = Product();
  // Looping groups from the left: 10 - 4 - 3 is 3. A ")" ends the loop and is left for Primary.
  for (int32_t t = Peek(); t == kPlus || t == kMinus; t = Peek()) {
    ++position_;
    const double right = Product();
    result = t == kPlus ? result + right : result - right;
  }
  return result;
}

double CFormulaEvaluator::Product() {
  double result = Power();
  for (int32_t t = Peek(); t == kTimes || t == kDivide; t = Peek()) {
    ++position_;
    const double right = Power();
    if (t == kTimes) {
      result *= right;
    } else if (right == 0.0) {
      // A zero divisor gives 0 and the error; the product goes on.
      result = 0.0;
      error_ = kErrDivideByZero;
    } else {
      result /= right;
    }
  }
  return result;
}

// The sign is applied before "^" is looked at, so a reading of 3 gives 9 for -$^2. A chain of "^"
// recurses once per operator, bounded by kMaxLength rather than kMaxDepth; 2^3^2 is 2^9 = 512.
double CFormulaEvaluator::Power() {
  bool negate = false;
  if (const int32_t t = Peek(); t == kPlus || t == kMinus) {
    negate = t == kMinus;
    ++position_;
  }
  double base = Primary();
  if (negate) base = -base;
  if (Peek() != kPower) return base;
  ++position_;
  // The exponent is itself a power (with its own sign), so "^" groups from the right.
  return std::pow(base, Power());
}

double CFormulaEvaluator::Primary() {
  if (position_ >= count_) {
    error_ = kErrUnexpected;
    return 0.0;
  }
  const FORMULA_ITEM& item = items_[static_cast<size_t>(position_++)];
  switch (item.type) {
    case kReading: return reading_;
    case kNumber: return item.value;
    case kOpen:
    case kSqrt:
    case kLog:
    case kExp:
    case kLog10:
    case kAbs: break;
    default: error_ = kErrUnexpected; return 0.0;
  }
  // Plain parentheses and functions both hold a full sum. `item` stays valid through the recursion
  // because evaluation does not change items_.
  double v = Sum();
  if (Peek() != kClose) error_ = kErrMissingClose;
  ++position_;
  switch (item.type) {
    case kSqrt:
      // On a domain error v keeps the argument, so sqrt(-4) yields -4 along with kErrDomain.
      if (v < 0.0) error_ = kErrDomain;
      else v = std::sqrt(v);
      break;
    case kLog:
    case kLog10:
      if (v <= 0.0) error_ = kErrDomain;
      else v = item.type == kLog ? std::log(v) : std::log10(v);
      break;
    case kExp: v = std::exp(v); break;
    case kAbs: v = std::fabs(v); break;
    default: break;
  }
  return v;
}
