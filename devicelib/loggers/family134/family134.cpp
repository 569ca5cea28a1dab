/*
 * Converts between the loggers' raw bytes and the values the library works with: clock counts,
 * limits, read lengths and addresses, bit order and password digits. The clock steps build on one
 * another: FitYearOffset tries its times through ClockMinutesOf, and the offset it picks, added to
 * the base year, must also be given to ClockTimeOf to get the same moments back. The password
 * steps share one rule, which the factory text from the library settings has to meet as well. No
 * state is kept between calls.
 */
#include "devicelib/loggers/family134/family134.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstring>

#include "devicelib/base/byte_order.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/context/lib_reg_key.h"
#include "devicelib/locale/calendar.h"

namespace family134 {

namespace {

constexpr char kOptionsKey[] = "Options";
constexpr char kFactoryPasswordValue[] = "FactoryPassword";
constexpr char kFactoryPasswordDefault[] = "8062";

}  // namespace

bool IsType1Major(uint16_t major) {
  return std::find(std::begin(kType1Majors), std::end(kType1Majors), major) != std::end(kType1Majors);
}

void PutLimit(uint8_t* p, double v) {
  // No number is held as the lowest value, as readings mark one.
  const int32_t stored = v > 32767.0       ? 32767
                         : !(v >= -32768.0) ? -32768
                                           : static_cast<int32_t>(std::round(v));
  // The mask keeps the two's complement form of a negative value: -2.5 rounds to -3 and is stored
  // as FF FD.
  PutBE(p, 2, static_cast<uint32_t>(stored) & 0xFFFF);
}

uint32_t ReadChunkLength(uint32_t address) {
  // At address 8,100 only 92 bytes remain before the boundary, so 92 is the result; at 8,192 the
  // full 252 fit.
  return std::min(kReadMost, kReadBoundary - address % kReadBoundary);
}

uint8_t PagedAddressHigh(uint32_t address) {
  // Address 0x345 lies in page 3 and gives 0xA6. An address of 2,048 or more would spill into bit
  // 4 and above.
  return static_cast<uint8_t>(0xA0 | ((address >> 8) << 1));
}

// ---- clock ----

bool ClockMinutesOf(const plat::SYSTEMTIME& time, uint16_t baseYear, uint32_t& minutes,
                    uint32_t& seconds) {
  if (time.wMonth < 1 || time.wMonth > 12 || time.wYear < baseYear) return false;
  plat::SYSTEMTIME base{};
  base.wYear = baseYear;
  base.wMonth = 1;
  base.wDay = 1;
  // 2 January 1990 00:01:30 counted from 1990 is 86,490 seconds, which splits into 1,441 minutes
  // and 30 seconds.
  const int64_t total = int64_t{DaysBetweenSystemTimes(time, base)} * 86400 +
                        int64_t{time.wHour} * 3600 + int64_t{time.wMinute} * 60 + time.wSecond;
  if (total < 0 || total / 60 > kClockMinuteLimit) return false;
  minutes = static_cast<uint32_t>(total / 60);
  seconds = static_cast<uint32_t>(total % 60);
  return true;
}

plat::SYSTEMTIME ClockTimeOf(uint32_t minutes, uint32_t seconds, uint16_t baseYear) {
  plat::SYSTEMTIME t{};
  SetSystemTimeFromMinutes(t, static_cast<int32_t>(minutes & kClockMinuteLimit), baseYear);
  t.wSecond = static_cast<uint16_t>(seconds < 60 ? seconds : 59);
  return t;
}

bool FitYearOffset(std::span<const plat::SYSTEMTIME> times, uint16_t current, uint16_t& offset) {
  auto fits = [&](uint16_t y) {
    for (const plat::SYSTEMTIME& t : times) {
      uint32_t m = 0;
      uint32_t s = 0;
      if (!ClockMinutesOf(t, static_cast<uint16_t>(kClockBaseYear + y), m, s)) return false;
    }
    return true;
  };
  if (fits(current)) {
    offset = current;
    return true;
  }
  uint16_t earliest = 0xFFFF;
  for (const plat::SYSTEMTIME& t : times) earliest = std::min(earliest, t.wYear);
  if (earliest < kClockBaseYear || earliest == 0xFFFF) return false;
  // The latest base that still holds the earliest time leaves the most room for the others: for
  // times in 2021 and 2050 the offset becomes 31.
  const uint16_t y = static_cast<uint16_t>(earliest - kClockBaseYear);
  if (!fits(y)) return false;
  offset = y;
  return true;
}

void AddTimeSpan(plat::SYSTEMTIME& time, const plat::SYSTEMTIME& span) {
  // Months go first, since their length depends on the date they start from; a span of 1 year and
  // 2 months is added as 14 months.
  AddMonthsToSystemTime(time, span.wYear * 12 + span.wMonth);
  AddDaysToSystemTime(time, span.wDay);
  AddHoursToSystemTime(time, span.wHour);
  AddMinutesToSystemTime(time, span.wMinute);
  AddSecondsToSystemTime(time, span.wSecond);
  AddMillisecondsToSystemTime(time, span.wMilliseconds);
}

// ---- bit order ----

uint8_t ReverseBits(uint8_t byte) {
  uint8_t out = 0;
  for (int i = 0; i < 8; ++i) {
    // Bit i moves to bit 7 - i, so 0xA0 becomes 0x05; a second pass restores the byte.
    if ((byte & (1u << i)) != 0) out = static_cast<uint8_t>(out | (0x80u >> i));
  }
  return out;
}

void PermuteBlockBits(CMemBlock& block) {
  uint8_t* data = block.Data();
  for (uint32_t i = block.PayloadOffset(); i < block.DataLength(); ++i) data[i] = ReverseBits(data[i]);
}

// ---- password ----

bool DecodePassword(const uint8_t bytes[kPasswordBytes], char* out, const std::string& factory) {
  if (UnpackDigitPassword(kPasswordRule, bytes, out)) return true;
  const size_t m = std::min(factory.size(), kPasswordDigits);
  std::memcpy(out, factory.data(), m);
  out[m] = '\0';
  return false;
}

bool IsStorablePassword(const char* text) {
  // Counting stops at one character past the limit, enough to tell that a text is too long.
  return text == nullptr || IsPasswordKept(kPasswordRule, text, strnlen(text, kPasswordDigits + 1));
}

bool EncodePassword(const char* text, uint8_t bytes[kPasswordBytes]) {
  return IsStorablePassword(text) && PackDigitPassword(kPasswordRule, text, bytes);
}

std::string FactoryPassword() {
  CLibRegKey key;
  key.Open(kOptionsKey, CLibRegKey::Access::kRead);
  std::string text = key.ReadString(kFactoryPasswordValue, kFactoryPasswordDefault);
  return IsStorablePassword(text.c_str()) ? text : std::string(kFactoryPasswordDefault);
}

}  // namespace family134
