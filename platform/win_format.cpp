/*
 * Formats dates, times and numbers as text from caller-supplied pictures and locale data, keeping
 * no state between calls. FormatDate and FormatTime check the fields and then share one scanner,
 * Format, which walks the picture in runs of equal characters. FormatNumber works on the digits as
 * text from start to end, so no binary rounding comes in and the length is not bound by a numeric
 * type. It parses, rounds, strips leading zeros, groups and adds the sign, in that order.
 */
#include "platform/win_format.h"

#include <cstddef>
#include <vector>

#include "platform/civil_date.h"

namespace plat {

namespace {

// Pads with zeros but does not shorten: 7 with two digits gives "07", 12 with one gives "12".
void AppendNumber(std::string& out, unsigned value, std::size_t minDigits) {
  std::string digits = std::to_string(value);
  if (digits.size() < minDigits) out.append(minDigits - digits.size(), '0');
  out += digits;
}

// The first character (one UTF-8 sequence) of a text.
std::string_view FirstCharacter(std::string_view text) {
  if (text.empty()) return text;
  // UTF-8 continuation bytes have 10 as their top bits; counting them in keeps a designator's
  // first character whole when it takes several bytes.
  std::size_t n = 1;
  while (n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) ++n;
  return text.substr(0, n);
}

enum class Fields { kDate, kTime };

// True when the picture holds a day-number element (d or dd) outside quotes.
bool HasDayNumber(std::string_view picture) {
  bool quoted = false;
  for (std::size_t i = 0; i < picture.size();) {
    char c = picture[i];
    if (c == '\'') {
      // A doubled quote flips the state twice and leaves it as it was, which agrees with Format
      // reading it as one literal quote.
      quoted = !quoted;
      ++i;
      continue;
    }
    std::size_t run = 1;
    while (i + run < picture.size() && picture[i + run] == c) ++run;
    // Runs of three or more are weekday names and do not count as a day number.
    if (!quoted && c == 'd' && run <= 2) return true;
    i += run;
  }
  return false;
}

std::string Format(const SYSTEMTIME& t, std::string_view picture, const WinLocaleData& locale,
                   Fields fields) {
  std::string out;
  // Settled for the whole picture before the scan, because the day number may come after the
  // month, as in "MMMM d".
  const bool genitive = fields == Fields::kDate && HasDayNumber(picture);
  for (std::size_t i = 0; i < picture.size();) {
    const char c = picture[i];
    if (c == '\'') {
      // A quoted literal; '' stands for one quote, inside quotes or out.
      ++i;
      if (i < picture.size() && picture[i] == '\'') {
        out += '\'';
        ++i;
        continue;
      }
      // Copies up to the closing quote, so 'o''clock' gives o'clock. A quote left open takes the
      // rest of the picture as literal text.
      while (i < picture.size()) {
        if (picture[i] == '\'') {
          if (i + 1 < picture.size() && picture[i + 1] == '\'') {
            out += '\'';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        out += picture[i++];
      }
      continue;
    }
    std::size_t run = 1;
    while (i + run < picture.size() && picture[i + run] == c) ++run;
    const std::string_view letters = picture.substr(i, run);
    // The position moves past the run here, so a case that writes an element can continue straight
    // to the next run; a break from the switch leads to copying the run as it stands.
    i += run;
    if (fields == Fields::kDate) {
      switch (c) {
        case 'd':
          if (run <= 2) {
            AppendNumber(out, t.wDay, run);
          } else {
            const int weekday = DayOfWeek(t.wYear, t.wMonth, t.wDay);
            out += run == 3 ? locale.abbreviatedDayNames[weekday] : locale.dayNames[weekday];
          }
          continue;
        case 'M':
          if (run <= 2) {
            AppendNumber(out, t.wMonth, run);
          } else if (run == 3) {
            // The index relies on FormatDate having let through only months 1 to 12.
            out += locale.abbreviatedMonthNames[t.wMonth - 1];
          } else {
            const std::string& g = locale.genitiveMonthNames[t.wMonth - 1];
            out += genitive && !g.empty() ? g : locale.monthNames[t.wMonth - 1];
          }
          continue;
        case 'y':
          if (run == 1) {
            AppendNumber(out, t.wYear % 10, 1);
          } else if (run == 2) {
            AppendNumber(out, t.wYear % 100, 2);
          } else {
            AppendNumber(out, t.wYear, 4);
          }
          continue;
        default:
          break;
      }
    } else {
      switch (c) {
        case 'h': {
          // Hours 0 and 12 both leave 0 and are shown as 12; 13 leaves 1.
          unsigned hour = t.wHour % 12;
          AppendNumber(out, hour == 0 ? 12 : hour, run >= 2 ? 2 : 1);
          continue;
        }
        case 'H':
          AppendNumber(out, t.wHour, run >= 2 ? 2 : 1);
          continue;
        case 'm':
          AppendNumber(out, t.wMinute, run >= 2 ? 2 : 1);
          continue;
        case 's':
          AppendNumber(out, t.wSecond, run >= 2 ? 2 : 1);
          continue;
        case 't': {
          // Noon (12) takes pm and midnight (0) takes am.
          const std::string& designator = t.wHour < 12 ? locale.am : locale.pm;
          out += run == 1 ? std::string(FirstCharacter(designator)) : designator;
          continue;
        }
        default:
          break;
      }
    }
    out += letters;
  }
  return out;
}

// Splits a grouping number into its sizes, first group (next to the separator) first.
std::vector<unsigned> GroupSizes(unsigned grouping) {
  std::vector<unsigned> sizes;
  // 32 gives {3, 2} and 0 gives {0}, so the list has at least one entry.
  for (std::string digits = std::to_string(grouping); char d : digits) sizes.push_back(d - '0');
  return sizes;
}

// Takes bare integer digits, without sign or decimal part, since boundaries are measured from the
// right end of the text.
std::string GroupDigits(const std::string& digits, const WinNumberFormat& format) {
  std::vector<unsigned> sizes = GroupSizes(format.grouping);
  if (sizes.empty() || sizes[0] == 0) return digits;
  // Group boundaries counted from the right.
  std::vector<std::size_t> cuts;
  std::size_t pos = 0;
  for (std::size_t k = 0;; ++k) {
    unsigned size;
    if (k < sizes.size()) {
      size = sizes[k];
    } else if (sizes.back() != 0) {
      size = sizes.back();
    } else {
      break;
    }
    // A 0 inside the sizes ends the grouping; it also means pos grows on every round, so the loop
    // ends.
    if (size == 0) break;
    pos += size;
    // A boundary at the very left is not a cut: "123" in threes stays "123" and does not become
    // ",123".
    if (pos >= digits.size()) break;
    cuts.push_back(pos);
  }
  std::string out;
  // The cuts rise from the right while the output is written from the left, so they are used from
  // the last one back. For "1234567" in threes, the cuts 3 and 6 put separators before the 5 and
  // the 2, the 2 first.
  std::size_t next = cuts.size();
  for (std::size_t i = 0; i < digits.size(); ++i) {
    const std::size_t fromRight = digits.size() - i;
    if (next > 0 && fromRight == cuts[next - 1]) {
      out += format.thousandSeparator;
      --next;
    }
    out += digits[i];
  }
  return out;
}

}  // namespace

int DayOfWeek(int year, int month, int day) {
  return DayOfWeekFromDays(DaysFromCivil(year, month, day));
}

// The genitive month names stay empty, so MMMM uses monthNames, and the number format keeps the
// defaults of WinNumberFormat.
WinLocaleData EnglishUsLocaleData() {
  WinLocaleData d;
  d.dayNames = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  d.abbreviatedDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  d.monthNames = {"January", "February", "March",     "April",   "May",      "June",
                  "July",    "August",   "September", "October", "November", "December"};
  d.abbreviatedMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  d.am = "AM";
  d.pm = "PM";
  return d;
}

std::optional<std::string> FormatDate(const SYSTEMTIME& time, std::string_view picture,
                                      const WinLocaleData& locale) {
  // The month is tested first, so the month length is looked up only for months 1 to 12.
  if (time.wMonth < 1 || time.wMonth > 12 || time.wDay < 1 ||
      time.wDay > DaysInGregorianMonth(time.wYear, time.wMonth)) {
    return std::nullopt;
  }
  return Format(time, picture, locale, Fields::kDate);
}

std::optional<std::string> FormatTime(const SYSTEMTIME& time, std::string_view picture,
                                      const WinLocaleData& locale) {
  // The fields are unsigned, so upper bounds are enough. Milliseconds are checked although no
  // picture element writes them.
  if (time.wHour > 23 || time.wMinute > 59 || time.wSecond > 59 || time.wMilliseconds > 999) {
    return std::nullopt;
  }
  return Format(time, picture, locale, Fields::kTime);
}

std::optional<std::string> FormatNumber(std::string_view number, const WinNumberFormat& format) {
  if (format.negativeOrder > 4) return std::nullopt;
  bool negative = false;
  std::size_t i = 0;
  if (i < number.size() && number[i] == '-') {
    negative = true;
    ++i;
  }
  std::string integer;
  std::string fraction;
  bool point = false;
  for (; i < number.size(); ++i) {
    const char c = number[i];
    // A second point fails both tests and ends in nullopt. "5." and ".5" both pass.
    if (c == '.' && !point) {
      point = true;
    } else if (c >= '0' && c <= '9') {
      (point ? fraction : integer) += c;
    } else {
      return std::nullopt;
    }
  }
  if (integer.empty() && fraction.empty()) return std::nullopt;

  // Round half away from zero at numDigits decimals, on the digits themselves.
  const std::size_t keep = format.numDigits;
  if (fraction.size() > keep) {
    // The first dropped digit alone decides, and as the sign is already set aside, rounding up
    // moves away from zero for negative numbers too.
    const bool up = fraction[keep] >= '5';
    fraction.resize(keep);
    if (up) {
      // Integer and fraction are joined so that a carry can cross the point: "9.996" at two
      // decimals becomes "999", then "1000", and is split again into "10" and "00".
      std::string all = integer + fraction;
      std::size_t k = all.size();
      while (k > 0 && all[k - 1] == '9') all[--k] = '0';
      // All digits were 9, or there were none, as for ".5" at no decimals, which becomes "1".
      if (k == 0) {
        all.insert(all.begin(), '1');
      } else {
        ++all[k - 1];
      }
      integer = all.substr(0, all.size() - keep);
      fraction = all.substr(all.size() - keep);
    }
  }
  // The fraction has at most keep digits by now, so the subtraction cannot wrap.
  fraction.append(keep - fraction.size(), '0');

  // Leading zeros go before grouping, or they would be counted into the groups; "007" becomes "7"
  // and "000" becomes empty.
  const std::size_t first = integer.find_first_not_of('0');
  integer = first == std::string::npos ? std::string() : integer.substr(first);
  // Judged after rounding, so "-0.004" at two decimals gives "0.00" without a sign.
  const bool zero = integer.empty() && fraction.find_first_not_of('0') == std::string::npos;

  std::string text;
  if (!integer.empty()) {
    text = GroupDigits(integer, format);
  } else if (format.leadingZero || keep == 0) {
    // With no decimals the 0 is written even when leadingZero is off, as the text would otherwise
    // be empty.
    text = "0";
  }
  if (keep > 0) text += format.decimalSeparator + fraction;

  if (!negative || zero) return text;
  const std::string& sign = format.negativeSign;
  switch (format.negativeOrder) {
    case 0: return "(" + text + ")";
    case 1: return sign + text;
    case 2: return sign + " " + text;
    case 3: return text + sign;
    // Only order 4 gets here, since larger values were refused at the start.
    default: return text + " " + sign;
  }
}

}  // namespace plat
