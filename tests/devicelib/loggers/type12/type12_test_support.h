// What the end-to-end tests of the type 12-14 loggers share: a comm profile with quick
// timing, and the logger's own time and temperature formulas worked out in the test.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "devicelib/context/comm_profile.h"
#include "platform/systemtime.h"
#include "tests/devicelib/support/quick_profile.h"
#include "tests/devices/type13_logger.h"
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

}  // namespace type12test
