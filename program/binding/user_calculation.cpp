/*
 * Applies a user's formula to readings, scales the result by time and sums it in Total. SetFormula
 * compiles the text and records in kValid whether that worked; Evaluate checks the limits and runs
 * the compiled form, and AddReading adds the outcome. Save and Load keep the settings under a
 * registry key named after Id, so Id must be set before either call. Total is not stored.
 */
#include "program/binding/user_calculation.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "program/binding/registry_key.h"

namespace {

constexpr double kMaxDouble = std::numeric_limits<double>::max();
constexpr uint32_t kTextBuffer = 260;

}  // namespace

CUserCalculation::CUserCalculation(const CUserCalculation& other)
    : flags(other.flags),
      LimitMax(other.LimitMax),
      LimitMin(other.LimitMin),
      Name(other.Name),
      Interval(other.Interval),
      Id(other.Id),
      Total(other.Total) {
  // SetFormula compiles the text anew for this object, so kValid reflects its own Evaluator. Of
  // the copied flags only the two limit bits are kept besides it; other bits are dropped.
  const uint16_t limits = flags & (kCheckLimitMax | kCheckLimitMin);
  SetFormula(other.Formula);
  flags = static_cast<uint16_t>((flags & kValid) | limits);
}

CUserCalculation& CUserCalculation::operator=(const CUserCalculation& other) {
  if (this != &other) {
    // Going through the copy constructor compiles the formula once in the temporary, whose
    // Evaluator is then moved here together with the matching text and flags.
    CUserCalculation copy(other);
    flags = copy.flags;
    LimitMax = copy.LimitMax;
    LimitMin = copy.LimitMin;
    Name = std::move(copy.Name);
    Formula = std::move(copy.Formula);
    Interval = copy.Interval;
    Id = copy.Id;
    Total = copy.Total;
    Evaluator = std::move(copy.Evaluator);
  }
  return *this;
}

void CUserCalculation::SetFormula(const std::string& text) {
  Formula = text;
  // A formula that does not compile is still kept as text; only kValid is cleared.
  const bool compiled = Evaluator.Compile(Formula) == CFormulaEvaluator::kNoFault;
  flags = static_cast<uint16_t>(compiled ? (flags | kValid) : (flags & ~kValid));
}

uint32_t CUserCalculation::Evaluate(double reading, double& value, uint32_t seconds) {
  value = 0.0;
  // The limits apply to the reading, not to the formula's result, and a reading equal to a limit
  // is accepted. One outside gives value 0 and no error, so AddReading adds nothing and stays ok.
  if (((flags & kCheckLimitMax) != 0 && reading > LimitMax) || ((flags & kCheckLimitMin) != 0 && reading < LimitMin))
    return 0;
  double v = 0.0;
  if (const int32_t error = Evaluator.Evaluate(reading, v); error != 0) return static_cast<uint32_t>(error);
  // The formula's result counts per Interval seconds: 120 with Interval 60 is 2 per second, and 30
  // seconds give 60. An Interval of 0 divides by 1.
  v /= Interval != 0 ? Interval : 1;
  // NaN fails the comparison too: a value that is not a number is out of range.
  const double bound = seconds == 0 ? std::numeric_limits<double>::infinity() : kMaxDouble / seconds;
  if (bound > std::fabs(v)) {
    value = v * seconds;
    return 0;
  }
  return kErrOutOfRange;
}

void CUserCalculation::AddReading(double reading, uint32_t seconds, bool& ok) {
  // `ok` is carried from call to call: after one failure later readings are skipped and Total
  // keeps its last good value until the caller sets `ok` again.
  if (!ok) return;
  double value = 0.0;
  ok = Evaluate(reading, value, seconds) == 0;
  if (!ok) return;
  // Subtracting from the maximum checks for room before adding, so Total never becomes infinite
  // here.
  if (kMaxDouble - std::fabs(Total) > std::fabs(value) && std::fabs(Total + value) < kMaxDouble) {
    Total += value;
  } else {
    ok = false;
  }
}

std::string CUserCalculation::KeyName() const { return "CalcValue" + std::to_string(Id); }

std::string CUserCalculation::FormatLimit(double value) {
  char buffer[64];
  // Without a precision, to_chars writes the shortest text that reads back as the same double,
  // with a decimal point in any locale.
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

bool CUserCalculation::ParseLimit(const std::string& text, double& value) {
  std::string s = text;
  // The six-decimal form written under a locale with a decimal comma.
  if (s.find('.') == std::string::npos && s.find(',') != std::string::npos && s.find(',') == s.rfind(','))
    s[s.find(',')] = '.';
  size_t start = 0;
  while (start < s.size() && (s[start] == ' ' || s[start] == '\t')) ++start;
  // from_chars takes no plus sign.
  if (start < s.size() && s[start] == '+') ++start;
  double parsed = 0.0;
  const auto [ptr, ec] = std::from_chars(s.data() + start, s.data() + s.size(), parsed);
  // from_chars also accepts "inf" and "nan", which isfinite turns away. Text after the number is
  // ignored, and on failure `value` is left unchanged.
  if (ec != std::errc() || ptr == s.data() + start || !std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}

void CUserCalculation::Save() const {
  CRegistryKey key(KeyName().c_str(), CRegistryKey::kWriteAccess, plat::RegHive::LocalMachine);
  if (!key.IsOpen()) return;
  key.WriteDword("CheckLimitMax", (flags & kCheckLimitMax) != 0 ? 1 : 0);
  key.WriteDword("CheckLimitMin", (flags & kCheckLimitMin) != 0 ? 1 : 0);
  key.WriteDword("Interval", Interval);
  key.WriteString("LimitMax", FormatLimit(LimitMax).c_str());
  key.WriteString("LimitMin", FormatLimit(LimitMin).c_str());
  uint32_t pieces = 0;
  // The cut matches the most pieces Load will read back.
  const std::string formula = Formula.substr(0, kMaxPieces * kPieceLength);
  for (size_t at = 0; at < formula.size(); at += kPieceLength) {
    char name[16];
    // The counter is raised before use, so names start at Formula001, as Load expects.
    std::snprintf(name, sizeof name, "Formula%03u", ++pieces);
    key.WriteString(name, formula.substr(at, kPieceLength).c_str());
  }
  key.WriteDword("FStrings", pieces == 0 ? 1 : pieces);
  key.WriteString("Name", Name.c_str());
}

void CUserCalculation::Load() {
  CRegistryKey key(KeyName().c_str(), CRegistryKey::kReadAccess, plat::RegHive::LocalMachine);
  auto setBit = [this](uint16_t bit, bool on) { flags = static_cast<uint16_t>(on ? (flags | bit) : (flags & ~bit)); };
  setBit(kCheckLimitMax, key.ReadDword("CheckLimitMax", (flags & kCheckLimitMax) != 0 ? 1 : 0) != 0);
  setBit(kCheckLimitMin, key.ReadDword("CheckLimitMin", (flags & kCheckLimitMin) != 0 ? 1 : 0) != 0);
  Interval = key.ReadDword("Interval", Interval);
  // Keeps the stored setting in line with Evaluate, which treats 0 as 1.
  if (Interval == 0) Interval = 1;
  char buffer[kTextBuffer];
  key.ReadString("LimitMax", buffer, sizeof buffer, "0");
  // A limit that cannot be read becomes 0, but its check flag stays as loaded.
  if (!ParseLimit(buffer, LimitMax)) LimitMax = 0.0;
  key.ReadString("LimitMin", buffer, sizeof buffer, "0");
  if (!ParseLimit(buffer, LimitMin)) LimitMin = 0.0;
  // The count is stored text like any other: no more pieces are read than a formula may
  // hold, so a damaged count costs nothing.
  const uint32_t stored = key.ReadDword("FStrings", 0);
  const uint32_t pieces = stored < 1 ? 1 : (stored > kMaxPieces ? kMaxPieces : stored);
  std::string formula;
  for (uint32_t n = 1; n <= pieces; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "Formula%03u", n);
    key.ReadString(name, buffer, sizeof buffer, "");
    formula += buffer;
  }
  key.ReadString("Name", buffer, sizeof buffer, "");
  Name = buffer;
  // Compiling waits until all pieces are joined, since a single piece need not be a complete
  // formula. This also sets kValid, which is not stored.
  SetFormula(formula);
}
