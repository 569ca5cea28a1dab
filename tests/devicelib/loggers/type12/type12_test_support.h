// What the end-to-end tests of the type 12-14 loggers share: a comm profile with quick
// timing, and the logger's own time and temperature formulas worked out in the test.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "devicelib/context/comm_profile.h"
#include "platform/systemtime.h"
#include "tests/devices/type13_logger.h"
#include "vmapi.h"

namespace type12test {

// Quick timing on the profile every exchange of these types uses, with a few retries.
inline COMM_PROFILE QuickProfile(uint16_t retries = 3) {
  COMM_PROFILE p{};
  MakeDefaultCommProfile(p, 12, COMM_KIND_SERIAL);
  p.RetryCount = retries;
  p.TxDelay = p.TxIncrement = p.TxMsgConstant = p.TxMsgIncrement = 0;
  p.TxMultiplier = 1;
  p.RxDelay = 2;
  p.RxIncrement = p.RxMsgIncrement = 0;
  p.RxMultiplier = 2;
  std::fill(std::begin(p.Tx2RxDelay), std::end(p.Tx2RxDelay), uint16_t{150});
  p.Tx2RxDelayCount = 3;
  p.PreMessageDelay = p.PostMessageDelay = 0;
  p.RetryDelay = 1;
  p.RetryIncrement = 0;
  p.StartupDelay = p.WakeupDelay = 0;
  p.RxMaxIdlePeriod = 60;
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
