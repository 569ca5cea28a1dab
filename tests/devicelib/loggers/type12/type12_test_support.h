// What the end-to-end tests of the type 12-14 loggers share: a comm profile with quick
// timing, and the logger's own time and temperature formulas worked out in the test.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>

#include "devicelib/context/comm_profile.h"
#include "platform/systemtime.h"
#include "tests/devicelib/support/quick_profile.h"
#include "tests/devices/type13_logger.h"
#include "tests/support/civil_calendar.h"
#include "vmapi.h"

namespace type12test {

// Quick timing on the profile every exchange of these types uses, with a few retries.
inline COMM_PROFILE QuickProfile(uint16_t retries = 3) {
  COMM_PROFILE p = testsupport::QuickProfile(12, retries, 150, 60);
  p.Tx2RxDelayCount = 3;
  return p;
}

// Seconds since 2000-01-01 of a date and time.
inline int64_t SecondsOf(const plat::SYSTEMTIME& t) {
  return simdev::Type13Logger::SecondsSince2000(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                                                t.wSecond);
}

// The logger's own formula for a Celsius code: half degrees from -44.
inline double CelsiusOf(uint8_t code) { return -44.0 + code * 0.5; }

// The comma-delimited export's row of a reading taken at seconds since 2000-01-01 (dates as
// "yyyy-MM-dd", times as "HH:mm:ss", the value to a tenth), dated by the tests' own calendar.
inline std::string ExportRow(int64_t secondsSince2000, double value) {
  const testsupport::Civil t = testsupport::CivilFromSeconds(
      secondsSince2000 + testsupport::DaysFromCivil(2000, 1, 1) * 86400);
  char row[96];
  std::snprintf(row, sizeof row, "\"%04d-%02d-%02d\",\"%02d:%02d:%02d\",\"%.1f\"\r\n",
                static_cast<int>(t.year), static_cast<int>(t.month), static_cast<int>(t.day),
                static_cast<int>(t.hour), static_cast<int>(t.minute), static_cast<int>(t.second),
                value);
  return row;
}

}  // namespace type12test
