// Text pieces every export writer builds its lines from. Numbers are always written with
// "." and without grouping, whatever locale the process runs in, so that every program
// reading an export gets the same values; the report texts that are printf templates are
// filled in here for the same reason.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/systemtime.h"
#include "vmapi.h"

// The most decimals an export writes for a value: a channel record asking for more gets
// this many, so that no record can ask for a field of hundreds of digits.
inline constexpr int kMaxExportDecimals = 6;

// The decimals of a channel's values: the record's decimals word, 0 when it is below 1,
// at most kMaxExportDecimals.
int ExportDecimals(const CHANNEL_RECORD& record);

// Appends value with exactly `decimals` digits after the point (0: no point), rounded to
// nearest; "nan", "inf" and "-inf" for values that are not numbers. A value that rounds to
// zero has no sign ("0.0", never "-0.0"), as the program shows it on screen and on paper.
void AppendFixed(std::string& out, double value, int decimals);
void AppendUnsigned(std::string& out, uint64_t value);
std::string FixedText(double value, int decimals);
std::string UnsignedText(uint64_t value);

// One value for FillReportTemplate.
struct TemplateArg {
  enum class Kind { kText, kFixed, kUnsigned };
  Kind kind;
  std::string_view text;
  double value = 0;
  int decimals = 0;
  uint64_t number = 0;

  static TemplateArg Text(std::string_view t) { return {Kind::kText, t}; }
  static TemplateArg Fixed(double v, int d) { return {Kind::kFixed, {}, v, d}; }
  static TemplateArg Unsigned(uint64_t n) { return {Kind::kUnsigned, {}, 0, 0, n}; }
};

// A report text written as a printf template: each %s, %.*f, %lu (also %u, %d) takes
// the next argument in turn, "%%" is one percent sign; a directive without an argument
// left, or of another kind than its argument, is written as it stands.
std::string FillReportTemplate(std::string_view pattern, std::initializer_list<TemplateArg> args);

// A text of code page `from` in code page `to` (unchanged when they are the same, or
// when either is unknown).
std::string RecodeText(std::string_view text, unsigned from, unsigned to);

// A fixed text field of a record: up to its first NUL, never beyond `size` bytes.
std::string_view FieldText(const char* field, size_t size);

