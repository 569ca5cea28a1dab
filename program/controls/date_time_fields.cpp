/*
 * Splits a Windows date and time picture into tokens and supplies the per-field rules for locking,
 * typing, stepping and formatting them. ParseDateTimePicture makes the list, and the other
 * functions work on one token or field at a time and keep no state. StepField and SetFieldNumber
 * change one field of a time: the first wraps within the field without carrying into the next, the
 * second rejects a number outside the field's limits. Neither knows of a permitted range, so the
 * caller has to check the result before using it.
 */
#include "program/controls/date_time_fields.h"

#include "platform/clock.h"
#include "program/binding/sys_time.h"

namespace {

// Case matters: M is the month and m the minute, h the 12-hour and H the 24-hour clock. A letter
// not listed is plain text.
DtField FieldOfLetter(char c) {
  switch (c) {
    case 'd': return DtField::kDay;
    case 'M': return DtField::kMonth;
    case 'y': return DtField::kYear;
    case 'h': return DtField::kHour12;
    case 'H': return DtField::kHour24;
    case 'm': return DtField::kMinute;
    case 's': return DtField::kSecond;
    case 't': return DtField::kAmPm;
    default: return DtField::kLiteral;
  }
}

// Text joins a literal that is already last, so two literals do not stand side by side in the
// list.
void AppendLiteral(std::vector<DtToken>& tokens, const std::string& text) {
  if (text.empty()) return;
  if (!tokens.empty() && tokens.back().field == DtField::kLiteral) {
    tokens.back().picture += text;
  } else {
    tokens.push_back({DtField::kLiteral, text});
  }
}

// A day past the end of the record's month becomes the month's last day.
void FitDay(plat::SYSTEMTIME& t) {
  // 31 March moved to April becomes 30 April. A month length of 0 or less leaves the day as it is.
  const int last = CSysTime::DaysInMonth(t.wYear, t.wMonth);
  if (last > 0 && t.wDay > last) t.wDay = static_cast<plat::WORD>(last);
}

int Wrap(int value, int low, int high) {
  const int span = high - low + 1;
  int offset = (value - low) % span;
  // The remainder of a negative number is negative in C++, so it is lifted by one span. Wrap(0, 1,
  // 31) has offset -1, then 30, and gives 31.
  if (offset < 0) offset += span;
  return low + offset;
}

}  // namespace

// Each run of one letter becomes a token that keeps its picture, as the run length sets the
// format. For example, "d 'de' MMMM" gives a day "d", the literal " de " and a month "MMMM".
std::vector<DtToken> ParseDateTimePicture(const std::string& picture) {
  std::vector<DtToken> tokens;
  for (size_t i = 0; i < picture.size();) {
    const char c = picture[i];
    if (c == '\'') {
      std::string text;
      ++i;
      // Two quotes in a row outside quoted text stand for one apostrophe and open nothing.
      if (i < picture.size() && picture[i] == '\'') {
        AppendLiteral(tokens, "'");
        ++i;
        continue;
      }
      // Quoted text runs to the next single quote, or to the end of the picture if none follows. A
      // doubled quote inside it is one apostrophe.
      while (i < picture.size()) {
        if (picture[i] == '\'') {
          if (i + 1 < picture.size() && picture[i + 1] == '\'') {
            text += '\'';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        text += picture[i++];
      }
      AppendLiteral(tokens, text);
      continue;
    }
    size_t run = 1;
    while (i + run < picture.size() && picture[i + run] == c) ++run;
    DtField field = FieldOfLetter(c);
    // One or two d are the day number; three or more are the name of the weekday, which cannot be
    // edited.
    if (field == DtField::kDay && run >= 3) field = DtField::kDayName;
    if (field == DtField::kLiteral) {
      AppendLiteral(tokens, picture.substr(i, run));
    } else {
      tokens.push_back({field, picture.substr(i, run)});
    }
    i += run;
  }
  return tokens;
}

uint32_t LockBitOf(DtField field) {
  switch (field) {
    case DtField::kYear: return kDtLockYear;
    case DtField::kMonth: return kDtLockMonth;
    case DtField::kDay: return kDtLockDay;
    case DtField::kHour12:
    case DtField::kHour24:
    // Both hour forms and the AM/PM mark change wHour, so they share one lock bit.
    case DtField::kAmPm: return kDtLockHour;
    case DtField::kMinute: return kDtLockMinute;
    case DtField::kSecond: return kDtLockSecond;
    default: return 0;
  }
}

bool IsEditableField(DtField field, uint32_t lockMask) {
  if (field == DtField::kLiteral || field == DtField::kDayName) return false;
  return (LockBitOf(field) & lockMask) == 0;
}

bool IsDateField(DtField field) {
  return field == DtField::kDay || field == DtField::kMonth || field == DtField::kYear;
}

bool IsNumericField(const DtToken& token) {
  switch (token.field) {
    case DtField::kDay:
    case DtField::kYear:
    case DtField::kHour12:
    case DtField::kHour24:
    case DtField::kMinute:
    case DtField::kSecond: return true;
    // With three or more M the month shows as a name, so it can be stepped but not typed.
    case DtField::kMonth: return token.picture.size() <= 2;
    default: return false;
  }
}

// One or two y take two digits, a longer run takes four.
int TypedDigits(const DtToken& token) { return token.field == DtField::kYear && token.picture.size() >= 3 ? 4 : 2; }

bool PictureHasDayNumber(const std::vector<DtToken>& tokens) {
  for (const DtToken& t : tokens) {
    if (t.field == DtField::kDay) return true;
  }
  return false;
}

std::string FieldText(const DtToken& token, const plat::SYSTEMTIME& value, const plat::WinLocaleData& locale,
                      bool dayInPicture) {
  switch (token.field) {
    case DtField::kLiteral: return token.picture;
    case DtField::kMonth:
      // Some languages write the month name differently beside a day number. Tokens are formatted
      // one by one, so the formatter cannot see whether the picture has a day; dayInPicture tells
      // it here. Without a genitive name the ordinary one is used.
      if (token.picture.size() >= 4 && dayInPicture && value.wMonth >= 1 && value.wMonth <= 12) {
        const std::string& genitive = locale.genitiveMonthNames[value.wMonth - 1];
        if (!genitive.empty()) return genitive;
      }
      [[fallthrough]];
    case DtField::kDay:
    case DtField::kDayName:
    // A value the formatter refuses gives empty text.
    case DtField::kYear: return plat::FormatDate(value, token.picture, locale).value_or(std::string());
    default: return plat::FormatTime(value, token.picture, locale).value_or(std::string());
  }
}

plat::SYSTEMTIME StepField(const plat::SYSTEMTIME& value, DtField field, int delta) {
  plat::SYSTEMTIME out = value;
  switch (field) {
    case DtField::kDay:
      // The day wraps inside its own month: 31 January stepped up becomes 1 January. The value
      // must hold a real month, as its length sets the span.
      out.wDay = static_cast<plat::WORD>(Wrap(out.wDay + delta, 1, CSysTime::DaysInMonth(out.wYear, out.wMonth)));
      break;
    case DtField::kMonth:
      out.wMonth = static_cast<plat::WORD>(Wrap(out.wMonth + delta, 1, 12));
      // 31 January stepped up becomes 29 February in 2024 and 28 February in 2023.
      FitDay(out);
      break;
    case DtField::kYear: {
      const int year = out.wYear + delta;
      // A step beyond the system limits leaves the year unchanged, which the caller sees as a
      // value that did not move.
      if (year >= plat::kMinSystemTimeYear && year <= plat::kMaxSystemTimeYear) out.wYear = static_cast<plat::WORD>(year);
      FitDay(out);
      break;
    }
    case DtField::kHour12:
    case DtField::kHour24: out.wHour = static_cast<plat::WORD>(Wrap(out.wHour + delta, 0, 23)); break;
    // Adding 12 hours swaps the halves either way, so delta is not used: 9 becomes 21, and 21
    // becomes 9.
    case DtField::kAmPm: out.wHour = static_cast<plat::WORD>((out.wHour + 12) % 24); break;
    case DtField::kMinute: out.wMinute = static_cast<plat::WORD>(Wrap(out.wMinute + delta, 0, 59)); break;
    case DtField::kSecond: out.wSecond = static_cast<plat::WORD>(Wrap(out.wSecond + delta, 0, 59)); break;
    default: break;
  }
  return out;
}

// Works on a copy, so value is untouched when the result is false.
bool SetFieldNumber(plat::SYSTEMTIME& value, const DtToken& token, int number) {
  plat::SYSTEMTIME out = value;
  switch (token.field) {
    case DtField::kDay:
      // The length of the month is not looked at: 31 passes in April too, and the caller's
      // validity check has to refuse it.
      if (number < 1 || number > 31) return false;
      out.wDay = static_cast<plat::WORD>(number);
      break;
    case DtField::kMonth:
      if (number < 1 || number > 12) return false;
      out.wMonth = static_cast<plat::WORD>(number);
      FitDay(out);
      break;
    case DtField::kYear:
      if (TypedDigits(token) == 2) {
        if (number < 0 || number > 99) return false;
        // The two digits keep the century of the present year: 05 typed over 1998 gives 1905.
        number += out.wYear / 100 * 100;
      }
      if (number < plat::kMinSystemTimeYear || number > plat::kMaxSystemTimeYear) return false;
      out.wYear = static_cast<plat::WORD>(number);
      FitDay(out);
      break;
    case DtField::kHour12:
      if (number < 1 || number > 12) return false;
      // The half of the day is kept, and 12 counts as 0 within it. Typing 12 gives hour 0 in the
      // morning and 12 in the afternoon; typing 3 at 17:00 gives 15.
      out.wHour = static_cast<plat::WORD>(number % 12 + (out.wHour >= 12 ? 12 : 0));
      break;
    case DtField::kHour24:
      if (number < 0 || number > 23) return false;
      out.wHour = static_cast<plat::WORD>(number);
      break;
    case DtField::kMinute:
      if (number < 0 || number > 59) return false;
      out.wMinute = static_cast<plat::WORD>(number);
      break;
    case DtField::kSecond:
      if (number < 0 || number > 59) return false;
      out.wSecond = static_cast<plat::WORD>(number);
      break;
    default: return false;
  }
  value = out;
  return true;
}
