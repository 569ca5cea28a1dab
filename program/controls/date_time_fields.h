// The fields of a Windows date-and-time picture ("dd/MM/yyyy HH:mm:ss", "d MMMM yyyy
// h:mm tt") as the date-time control edits them: literal text between the fields, the
// fields themselves, their text for a value (through the platform's picture formatter),
// their ranges and the lock bit that keeps each one from being edited.
#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/systemtime.h"
#include "platform/win_format.h"

enum class DtField { kLiteral, kDay, kDayName, kMonth, kYear, kHour12, kHour24, kMinute, kSecond, kAmPm };

struct DtToken {
  DtField field = DtField::kLiteral;
  std::string picture;  // the letters ("dd", "MMMM") or, for a literal, its text
};

// The tokens of a picture; quoted text and any other character become literals.
std::vector<DtToken> ParseDateTimePicture(const std::string& picture);

// Lock bits of the fields (the day of the week is never edited; AM/PM goes with the hour).
inline constexpr uint32_t kDtLockYear = 0x01;
inline constexpr uint32_t kDtLockMonth = 0x02;
inline constexpr uint32_t kDtLockDay = 0x04;
inline constexpr uint32_t kDtLockHour = 0x08;
inline constexpr uint32_t kDtLockMinute = 0x10;
inline constexpr uint32_t kDtLockSecond = 0x20;
uint32_t LockBitOf(DtField field);
// Whether the user may edit the field under the lock mask.
bool IsEditableField(DtField field, uint32_t lockMask);
bool IsDateField(DtField field);
bool IsNumericField(const DtToken& token);
// How many digits the user types into a numeric field (2, or 4 for a long year).
int TypedDigits(const DtToken& token);

// The token's text for `value`; `dayInPicture` says whether the whole picture holds a
// day number (month names then take their form after a day).
std::string FieldText(const DtToken& token, const plat::SYSTEMTIME& value, const plat::WinLocaleData& locale,
                      bool dayInPicture);
// Whether a picture holds d or dd outside quotes.
bool PictureHasDayNumber(const std::vector<DtToken>& tokens);

// `value` with the field moved by `delta` steps: day, month, minute, second and hour
// wrap inside their range; the year does not; AM/PM moves by twelve hours. A day past
// the end of a new month becomes its last day.
plat::SYSTEMTIME StepField(const plat::SYSTEMTIME& value, DtField field, int delta);
// `value` with the field set to a typed number (the hour of a 12-hour field keeps the
// half of the day; a two-digit year keeps the century); false when the number does not
// fit the field.
bool SetFieldNumber(plat::SYSTEMTIME& value, const DtToken& token, int number);
