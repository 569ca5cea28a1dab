/*
 * Turns the type-2 logger's packed bytes into library values and back: clock times, intervals, the
 * version text, the password and the serial number, and maps the type codes of the old channel
 * layout. The functions keep no state between calls, but DecodeClock may ask the platform clock
 * for a year and DefaultPassword reads a library setting. The two password functions must mirror
 * each other step for step, since both draw the key of a byte from the scrambled byte before it.
 */
#include "devicelib/loggers/type2/codes.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "devicelib/base/bcd.h"
#include "devicelib/context/lib_reg_key.h"
#include "devicelib/locale/calendar.h"
#include "devicelib/channels/sensor_channel.h"
#include "devicelib/loggers/type2/type2.h"
#include "platform/clock.h"

namespace type2 {
namespace {

// The scrambler of the password bytes. The library and every logger it programs keep to
// these; changing one makes every stored password unreadable.
constexpr unsigned kScrambleRotation = 3;
constexpr uint8_t kScrambleStep = 0x35;
constexpr uint8_t kScrambleAdd = 0x5C;
constexpr uint8_t kScrambleSeed = 0xC3;

constexpr char kDefaultPassword[] = "PLUMAV";
constexpr char kPasswordKey[] = "Devices\\Dravik";
constexpr char kPasswordValue[] = "DefaultPassword";

uint8_t RotateRight(uint8_t b, unsigned n) {
  return static_cast<uint8_t>((b >> n) | (b << (8 - n)));
}
uint8_t RotateLeft(uint8_t b, unsigned n) {
  return static_cast<uint8_t>((b << n) | (b >> (8 - n)));
}

// The key mixes in the scrambled byte before it, so equal characters can give different bytes. For
// n = 1 the seed stands in: 0x35 + 0xC3 + 0x5C = 0x154, cut to 0x54.
uint8_t Key(size_t n, uint8_t previous) {
  return static_cast<uint8_t>(n * kScrambleStep + previous + kScrambleAdd);
}

}  // namespace

void EncodeClock(const plat::SYSTEMTIME& t, uint8_t out[kClockBytes]) {
  out[0] = ToBcd(t.wSecond);
  out[1] = ToBcd(t.wMinute);
  out[2] = ToBcd(t.wHour);
  // Bits 6 and 7 are free because BCD days stop at 0x31. Day 15 of 2023 gives 0x15 | 3 << 6 =
  // 0xD5.
  out[3] = static_cast<uint8_t>(ToBcd(t.wDay) | (t.wYear % 4) << 6);
  out[4] = ToBcd(t.wMonth);
  out[5] = 0;
}

bool DecodeClock(const uint8_t in[kClockBytes], uint16_t referenceYear, plat::SYSTEMTIME& out) {
  out = plat::SYSTEMTIME{};
  const uint8_t dayBits = in[3] & 0x3F;
  const uint8_t monthBits = in[4] & 0x1F;
  if (!IsBcd(in[0]) || !IsBcd(in[1]) || !IsBcd(in[2]) || !IsBcd(dayBits) || !IsBcd(monthBits)) {
    return false;
  }
  const unsigned second = FromBcd(in[0]);
  const unsigned minute = FromBcd(in[1]);
  const unsigned hour = FromBcd(in[2]);
  const unsigned day = FromBcd(dayBits);
  const unsigned month = FromBcd(monthBits);
  if (second > 59 || minute > 59 || hour > 23 || day > 31 || month > 12) return false;
  // The nearest year to the reference with the remainder the clock keeps: at most two
  // years from it, the earlier one on a tie.
  int reference = referenceYear != 0 ? referenceYear : plat::GetClock().UtcNow().wYear;
  const int remainder = in[3] >> 6;
  // With the reference 2024, remainder 3 gives 2023, remainder 2 gives 2022 (the tie), and
  // remainder 1 gives 2021, which the next line moves to 2025.
  int year = reference - ((reference - remainder) % 4 + 4) % 4;  // at or below, same remainder
  if (reference - year > 2) year += 4;
  if (year < 1 || year > 9999) return false;
  out.wYear = static_cast<uint16_t>(year);
  out.wMonth = static_cast<uint16_t>(month == 0 ? 1 : month);
  out.wDay = static_cast<uint16_t>(day == 0 ? 1 : day);
  out.wHour = static_cast<uint16_t>(hour);
  out.wMinute = static_cast<uint16_t>(minute);
  out.wSecond = static_cast<uint16_t>(second);
  // A zero day was set to 1 above to make a valid date and is now stepped back: day 0 of March is
  // 1 March less a day, the end of February.
  if (day == 0 && AddDaysToSystemTime(out, -1) == 0) return false;
  if (month == 0 && !AddMonthsToSystemTime(out, -1)) return false;
  return true;
}

uint32_t DecodeInterval(uint8_t value, uint8_t unit) {
  uint32_t seconds = FromBcd(value);
  // The tests cascade, so a larger unit passes through the factors of the smaller ones: 0x15 in
  // hours is 15 * 60 * 60 = 54000 seconds.
  if (unit > kIntervalSeconds) seconds *= 60;
  if (unit > kIntervalMinutes) seconds *= 60;
  if (unit > kIntervalHours) seconds *= 24;
  return seconds == 0 ? 1 : seconds;
}

bool EncodeInterval(uint32_t seconds, uint8_t& value, uint8_t& unit) {
  if (seconds == 0) seconds = 1;
  struct Unit {
    uint8_t code;
    uint32_t seconds;
  };
  static constexpr Unit kUnits[] = {{kIntervalDays, 86400},
                                    {kIntervalHours, 3600},
                                    {kIntervalMinutes, 60},
                                    {kIntervalSeconds, 1}};
  // Exactly, in the largest unit that divides it, when two digits hold the count.
  for (const Unit& u : kUnits) {
    // 7200 seconds become 2 hours and 5400 become 90 minutes. 100 seconds are neither whole
    // minutes nor a two-digit count, so they are refused.
    if (seconds % u.seconds == 0 && seconds / u.seconds <= 99) {
      value = ToBcd(seconds / u.seconds);
      unit = u.code;
      return true;
    }
  }
  return false;
}

bool ParseVersionText(const uint8_t in[kVersionBytes], uint16_t& major, uint16_t& minor) {
  // Byte 0 is skipped unchecked; FormatVersionText writes 11 there, the number of characters that
  // follow.
  const uint8_t* text = in + 1;
  for (size_t i = 0; i < 7; ++i) {
    if (std::tolower(text[i]) != kVersionWord[i]) return false;
  }
  auto digit = [&](size_t i) { return text[i] >= '0' && text[i] <= '9'; };
  if (!digit(7) || text[8] != '.' || !digit(9) || !digit(10)) return false;
  major = static_cast<uint16_t>(text[7] - '0');
  minor = static_cast<uint16_t>((text[9] - '0') * 10 + (text[10] - '0'));
  return true;
}

void FormatVersionText(uint16_t major, uint16_t minor, uint8_t out[kVersionBytes]) {
  char text[16];
  std::snprintf(text, sizeof text, "%c%s%.1hu.%.2hu", 11, kVersionWord,
                static_cast<unsigned short>(major % 10), static_cast<unsigned short>(minor % 100));
  std::memcpy(out, text, kVersionBytes);
}

void ScramblePassword(const char* text, size_t length, uint8_t out[kPasswordBytes]) {
  uint8_t plain[kPasswordBytes];
  std::memset(plain, ' ', sizeof plain);
  // A text longer than 20 characters is cut and a null one gives 20 blanks. Index 0 stays unused
  // so that plain and out share their positions.
  for (size_t i = 0; i < length && i < kPasswordLength && text != nullptr; ++i) {
    plain[1 + i] = static_cast<uint8_t>(text[i]);
  }
  uint8_t previous = kScrambleSeed;
  for (size_t n = 1; n < kPasswordBytes; ++n) {
    out[n] = static_cast<uint8_t>(RotateRight(plain[n], kScrambleRotation) ^ Key(n, previous));
    previous = out[n];
  }
  out[0] = static_cast<uint8_t>(kPasswordLength);
  std::memset(plain, 0, sizeof plain);
}

void UnscramblePassword(const uint8_t in[kPasswordBytes], char out[kPasswordLength]) {
  for (size_t n = kPasswordLength; n >= 1; --n) {
    const uint8_t previous = n == 1 ? kScrambleSeed : in[n - 1];
    out[n - 1] = static_cast<char>(RotateLeft(static_cast<uint8_t>(in[n] ^ Key(n, previous)),
                                              kScrambleRotation));
  }
}

std::string DefaultPassword() {
  CLibRegKey key;
  std::string text = kDefaultPassword;
  if (key.Open(kPasswordKey, CLibRegKey::Access::kRead)) {
    text = key.ReadString(kPasswordValue, kDefaultPassword);
  }
  bool ok = !text.empty() && text.size() <= kPasswordLength;
  // One blank, control or non-ASCII character rejects the whole text in favour of the built-in
  // one.
  for (unsigned char c : text) ok = ok && c >= 0x20 && c < 0x7F && c != ' ';
  return ok ? text : std::string(kDefaultPassword);
}

void FormatSerial(const uint8_t in[kSerialBytes], char* out, size_t size) {
  if (out == nullptr || size == 0) return;
  char text[kSerialBytes + 1];
  for (size_t i = 0; i < kSerialBytes; ++i) {
    const uint8_t c = in[i];
    // Byte 4 is shown as a dash whatever it holds.
    text[i] = i == 4 ? '-' : (c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
  }
  text[kSerialBytes] = '\0';
  std::snprintf(out, size, "%s", text);
}

void EncodeSerial(const char* text, uint8_t out[kSerialBytes]) {
  const size_t n = text != nullptr ? std::strlen(text) : 0;
  if (n > 7) {
    std::memcpy(out, text + n - kSerialBytes, kSerialBytes);
  } else {
    std::memset(out, '0', kSerialBytes);
  }
}

OldType OldTypeOf(uint16_t t, bool oldInit) {
  if (t == 1 || t == 2) return {kChannelTemperature, static_cast<uint16_t>(t - 1), static_cast<uint16_t>(t + 15)};
  if (t == 3) return {kChannelTemperature, 2, kCode19};
  if (t == 4) return {kChannelTemperature, 3, kCode18};
  if (t >= 16 && t <= 19) {
    // Codes 18 and 19 carry the sub-kinds 3 and 2, crossed just as types 4 and 3 are above.
    const uint16_t sub = t == 19 ? 2 : t == 18 ? 3 : static_cast<uint16_t>(t - 16);
    return {kChannelTemperature, sub, t};
  }
  if (t == 24) return {kChannelHumidity, 0, kCodeSeriesA};
  // The version decides the meaning: type 6 is humidity in version 2 and temperature later.
  if (oldInit) {
    if (t >= 5 && t <= 7) return {kChannelHumidity, 0, kCodeSeriesA};
    if (t == 8) return {kChannelTemperature, 0, kCode16};
  } else {
    if (t == 5) return {kChannelHumidity, 0, kCodeSeriesA};
    if (t == 6) return {kChannelTemperature, 0, kCode16};
    if (t == 11) return {kChannelTemperature, 1, kCode17};
  }
  return {0, 0, 0};
}

}  // namespace type2
