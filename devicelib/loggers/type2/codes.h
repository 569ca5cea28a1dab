// The value codes of the type-2 logger that are more than a number: the clock and interval
// of its records, the version text of its initialisation page, its password (scrambled in
// the pages of initialisation version 2), its serial number and the texts of its model
// code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "devicelib/loggers/type2/type2.h"
#include "devicelib/product/password_rule.h"
#include "platform/systemtime.h"
#include "vmapi_errors.h"

namespace type2 {

// ---- clock (records 4, 6, 10 and 11) ----
inline constexpr size_t kClockBytes = 6;

// The six clock bytes of a time: BCD seconds, minutes, hours, the day with the year's
// remainder by 4 in bits 6 and 7, the month, and a zero.
void EncodeClock(const plat::SYSTEMTIME& time, uint8_t out[kClockBytes]);
// The time of six clock bytes. The bytes keep only the year's remainder by 4: the year is
// the one with that remainder nearest to the reference year (ties to the earlier one); a
// reference of 0 stands for the computer's year. A day or month of 0 stands for the last
// day of the month before or the last month of the year before. False (out cleared) for
// bytes no clock shows: a digit above 9, seconds or minutes above 59, hours above 23, a
// day above 31 or a month above 12.
bool DecodeClock(const uint8_t in[kClockBytes], uint16_t referenceYear, plat::SYSTEMTIME& out);

// ---- interval (record 5) ----
// The interval in seconds of a value byte (BCD) and a unit byte (2 seconds, 3 minutes,
// 4 hours, 5 days; a unit below 3 counts as seconds); 0 counts as 1.
uint32_t DecodeInterval(uint8_t value, uint8_t unit);
// The value and unit the logger keeps for an interval: the largest unit that holds it
// exactly in at most two digits; false when none does (the logger cannot keep it).
// 0 becomes 1 second.
bool EncodeInterval(uint32_t seconds, uint8_t& value, uint8_t& unit);

// ---- version text (parameter 12) ----
inline constexpr size_t kVersionBytes = 12;
// The initialisation version of the 12 text bytes; false when they are not a version text.
bool ParseVersionText(const uint8_t in[kVersionBytes], uint16_t& major, uint16_t& minor);
void FormatVersionText(uint16_t major, uint16_t minor, uint8_t out[kVersionBytes]);

// ---- password (parameter 14) ----
inline constexpr size_t kPasswordBytes = 21;
inline constexpr size_t kPasswordLength = 20;
// The 21 stored bytes of a password of initialisation version 2: a count byte of 20 and
// the 20 characters (blank-filled) scrambled one after the other.
void ScramblePassword(const char* text, size_t length, uint8_t out[kPasswordBytes]);
// The 20 characters behind the 21 stored bytes (not terminated).
void UnscramblePassword(const uint8_t in[kPasswordBytes], char out[kPasswordLength]);
// The password that stands for the logger's own whenever the stored one is unreadable: a
// library setting ("Software\Ombrelo\Devices\Dravik", value "DefaultPassword"), "PLUMAV"
// unless set to another text of 1 to 20 printable characters.
std::string DefaultPassword();
// The password the logger keeps and gives back as it was typed: at most 20 characters,
// none of them a control character. Bit 0 of the levels asked for makes programming need
// it (kType2SettingsProtection), bit 1 the readings (kType2Protection); the logger keeps
// the second as its protection bit, and reads back both from it.
inline constexpr PasswordRule kPasswordRule{.longest = kPasswordLength,
                                            .chars = PasswordChars::kNoControl,
                                            .levels = {0x1, 0x2},
                                            .refusal = VMAPI_ERR_LINKAGE};

// ---- serial number (parameter 28) ----
// "abcd-efg" from bytes 0 to 3 and 5 to 7; out holds at least 16 bytes.
void FormatSerial(const uint8_t in[kSerialBytes], char* out, size_t size);
// The last 8 characters of a text of more than 7; otherwise eight '0' characters.
void EncodeSerial(const char* text, uint8_t out[kSerialBytes]);

// ---- channel type codes of the old channel layout (parameter 24) ----
// The channel kind, sub-kind and kind code of a type code (oldInit: initialisation version
// 2); kind 0 for none.
struct OldType {
  uint16_t kind;
  uint16_t subKind;
  uint16_t code;
};
OldType OldTypeOf(uint16_t typeCode, bool oldInit);

// ---- model code ----
// The texts the model code is made of.
inline constexpr const char* kModelPrefixScaled = "DK-";
inline constexpr const char* kModelPrefixBytes = "DR-";
inline constexpr const char* kModelPrefixBits = "DX-";
inline constexpr const char* kModelCountOne = "1C-";
inline constexpr const char* kModelCountTwo = "2C-";
inline constexpr const char* kModelCountHumidity = "MH-";
inline constexpr const char* kModelCountPaired = "%uP-";
inline constexpr const char* kModelCountPlain = "%uE-";
inline constexpr char kModelLetterCelsius = 'W';
inline constexpr char kModelLetterOther = 'V';

}  // namespace type2
