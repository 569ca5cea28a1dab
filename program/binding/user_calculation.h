// CUserCalculation: the user's own calculated value. A formula over the reading gives a
// rate per time unit (`Interval` seconds); a reading's value is that rate over the seconds
// since the previous reading, and a range's value is the sum of its readings' values.
// Optional limits keep readings above or below them out of the sum.
//
// The definition is kept under "CalcValue<Id>" in the machine hive. Limits are stored in
// the C locale in the shortest form that reads back exactly; the older six-decimal form
// (with a comma where a locale put one) still reads. The formula is stored in pieces of
// 256 characters, at most kMaxPieces of them.
#pragma once

#include <cstdint>
#include <string>

#include "program/binding/formula_evaluator.h"

class CUserCalculation {
 public:
  // Bits of `flags`.
  static constexpr uint16_t kValid = 0x1;
  static constexpr uint16_t kCheckLimitMax = 0x2;
  static constexpr uint16_t kCheckLimitMin = 0x4;
  // Error of a value too large to scale.
  static constexpr uint32_t kErrOutOfRange = 0x100;
  static constexpr size_t kPieceLength = 256;
  static constexpr uint32_t kMaxPieces = CFormulaEvaluator::kMaxLength / kPieceLength;
  // The longest name the dialog takes (the store reads names of up to 259 characters).
  static constexpr size_t kMaxText = 255;

  explicit CUserCalculation(int32_t id = 1) : Id(id) {}
  // Takes flags, limits, name, interval, id and total, and compiles the formula anew.
  CUserCalculation(const CUserCalculation& other);
  CUserCalculation& operator=(const CUserCalculation& other);

  // Stores the text, compiles it and sets the valid bit to whether it compiled.
  void SetFormula(const std::string& text);
  bool IsValid() const { return (flags & kValid) != 0; }

  // The value of one reading over `seconds` into `value`; the error code (0 none). A
  // reading outside the limits has the value 0 and no error.
  uint32_t Evaluate(double reading, double& value, uint32_t seconds);
  // Adds one reading's value to `Total`; nothing once `ok` is false, which a failed
  // evaluation or a total out of range makes it.
  void AddReading(double reading, uint32_t seconds, bool& ok);

  void Save() const;
  void Load();
  // The key below the program's key that holds the definition.
  std::string KeyName() const;

  // A limit as it is stored, and a stored limit read back (the old "%f" forms too); false
  // leaves `value` as it was.
  static std::string FormatLimit(double value);
  static bool ParseLimit(const std::string& text, double& value);

  uint16_t flags = 0;
  double LimitMax = 0.0;
  double LimitMin = 0.0;
  std::string Name;
  std::string Formula;
  uint32_t Interval = 1;
  int32_t Id = 1;
  double Total = 0.0;
  CFormulaEvaluator Evaluator;
};
