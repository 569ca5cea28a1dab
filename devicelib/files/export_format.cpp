/*
 * Turns numbers, printf-style templates and code-page texts into the strings that exports are
 * assembled from. The append functions add to the caller's string, and FixedText and UnsignedText
 * wrap them for callers wanting a new one. FillReportTemplate sends its numeric arguments through
 * the same two appenders, so a number inside a sentence looks like one in a table. Digits come
 * from std::to_chars or are built by hand, both of which ignore the process locale. No state is
 * kept between calls.
 */
#include "devicelib/files/export_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "devicelib/locale/calendar.h"
#include "platform/text_codec.h"

// The cast reads the word as signed, so 0xFFFF counts as -1 and clamps to 0 rather than to the
// maximum.
int ExportDecimals(const CHANNEL_RECORD& record) {
  const int decimals = static_cast<int16_t>(record.decimals);
  return std::clamp(decimals, 0, kMaxExportDecimals);
}

void AppendFixed(std::string& out, double value, int decimals) {
  // The clamped count indexes both seven-entry tables below, so it must stay within 0 to 6.
  decimals = std::clamp(decimals, 0, kMaxExportDecimals);
  if (std::isnan(value)) {
    out += "nan";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return;
  }
  // Most readings have a few digits: scaled by the decimals they are an integer of at most
  // nine digits plus a fraction, whose rounding the product's error (below 2^-53 of it,
  // under 1.2e-7) cannot tip unless the fraction lies within 1e-6 of a half. Those, and
  // larger values, go the exact way.
  static constexpr double kScales[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6};
  static constexpr uint32_t kPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
  const double scaled = std::fabs(value) * kScales[decimals];
  // The limit also keeps the whole part plus a rounding carry inside uint32_t. Example: 21.456
  // with 2 decimals scales to 2145.6, rounds to 2146 and is written as "21", "." and "46".
  if (scaled < 1e9) {
    const double whole = std::floor(scaled);
    const double fraction = scaled - whole;
    if (std::fabs(fraction - 0.5) > 1e-6) {
      const auto digits = static_cast<uint32_t>(whole) + (fraction > 0.5 ? 1u : 0u);
      char text[24];
      char* end = text;
      // The sign depends on the rounded digits: -0.04 with one decimal scales to 0.4, rounds to 0
      // and gives "0.0".
      if (std::signbit(value) && digits != 0) *end++ = '-';
      end = std::to_chars(end, text + sizeof text, digits / kPowers[decimals]).ptr;
      if (decimals > 0) {
        *end++ = '.';
        // Filling from the right keeps leading zeros: 1.05 with 2 decimals has the remainder 5,
        // written as "05".
        uint32_t rest = digits % kPowers[decimals];
        for (int k = decimals - 1; k >= 0; --k) {
          end[k] = static_cast<char>('0' + rest % 10);
          rest /= 10;
        }
        end += decimals;
      }
      out.append(text, end);
      return;
    }
  }
  // Room for any double: 309 integer digits, a sign, a point and the decimals.
  char buffer[352];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
  // A tiny negative can reach this path too: -0.5 without decimals has a fraction of exactly a
  // half, and its "-0" becomes "0".
  if (text.starts_with('-') && text.find_first_not_of("0.", 1) == std::string_view::npos) text.remove_prefix(1);
  out += text;
}

void AppendUnsigned(std::string& out, uint64_t value) {
  // A 64-bit value has at most 20 digits, so the conversion cannot run out of room.
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

std::string FixedText(double value, int decimals) {
  std::string text;
  AppendFixed(text, value, decimals);
  return text;
}

std::string UnsignedText(uint64_t value) {
  std::string text;
  AppendUnsigned(text, value);
  return text;
}

std::string FillReportTemplate(std::string_view pattern, std::initializer_list<TemplateArg> args) {
  std::string out;
  const TemplateArg* next = args.begin();
  size_t i = 0;
  while (i < pattern.size()) {
    const char c = pattern[i];
    if (c != '%') {
      out += c;
      ++i;
      continue;
    }
    if (pattern.substr(i, 2) == "%%") {
      out += '%';
      i += 2;
      continue;
    }
    // The directives the report texts hold.
    TemplateArg::Kind kind;
    size_t length;
    if (pattern.substr(i, 2) == "%s") {
      kind = TemplateArg::Kind::kText;
      length = 2;
    } else if (pattern.substr(i, 4) == "%.*f") {
      kind = TemplateArg::Kind::kFixed;
      length = 4;
    } else if (pattern.substr(i, 3) == "%lu") {
      kind = TemplateArg::Kind::kUnsigned;
      length = 3;
    } else if (pattern.substr(i, 2) == "%u" || pattern.substr(i, 2) == "%d") {
      kind = TemplateArg::Kind::kUnsigned;
      length = 2;
    } else {
      // An unknown directive loses nothing: the percent sign is copied here and the following
      // characters pass as plain text.
      out += c;
      ++i;
      continue;
    }
    // A mismatch does not use up the argument, which waits for the next directive: "%u %s" with
    // the single text "A" gives "%u A".
    if (next == args.end() || next->kind != kind) {
      out.append(pattern.substr(i, length));
    } else {
      switch (kind) {
        case TemplateArg::Kind::kText: out.append(next->text); break;
        case TemplateArg::Kind::kFixed: AppendFixed(out, next->value, next->decimals); break;
        case TemplateArg::Kind::kUnsigned: AppendUnsigned(out, next->number); break;
      }
      ++next;
    }
    i += length;
  }
  return out;
}

std::string RecodeText(std::string_view text, unsigned from, unsigned to) {
  if (from == to || text.empty()) return std::string(text);
  // Bytes below 0x80 are taken to mean the same in both code pages, which spares most plain texts
  // the trip through UTF-8.
  const bool ascii = std::all_of(text.begin(), text.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) return std::string(text);
  const std::optional<std::string> utf8 = plat::CodePageToUtf8(from, text);
  // If either conversion step fails, the caller gets the original bytes, still in the source code
  // page.
  if (!utf8) return std::string(text);
  std::optional<std::string> converted = plat::Utf8ToCodePage(to, *utf8);
  return converted ? std::move(*converted) : std::string(text);
}

std::string_view FieldText(const char* field, size_t size) {
  // The result points into the record and must not outlive it. A field filled to its last byte
  // without a NUL yields all `size` bytes.
  return std::string_view(field, strnlen(field, size));
}

