// A comm profile with quick timing for the tests on simulated devices: a product type's
// default serial profile without transmit delays, with short receive windows and one
// reply window for every step. Each family's tests choose the reply window, the idle
// period and the retries their simulator needs, and change what else they need after.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "devicelib/context/comm_profile.h"
#include "vmapi.h"

namespace testsupport {

inline COMM_PROFILE QuickProfile(uint32_t productType, uint16_t retries, uint16_t replyWindowMs,
                                 uint16_t maxIdleMs) {
  COMM_PROFILE p{};
  MakeDefaultCommProfile(p, productType, COMM_KIND_SERIAL);
  p.RetryCount = retries;
  p.TxDelay = p.TxIncrement = p.TxMsgConstant = p.TxMsgIncrement = 0;
  p.TxMultiplier = 1;
  p.RxDelay = 2;
  p.RxIncrement = p.RxMsgIncrement = 0;
  p.RxMultiplier = 2;
  std::fill(std::begin(p.Tx2RxDelay), std::end(p.Tx2RxDelay), replyWindowMs);
  p.PreMessageDelay = p.PostMessageDelay = 0;
  p.RetryDelay = 1;
  p.RetryIncrement = 0;
  p.StartupDelay = p.WakeupDelay = 0;
  p.RxMaxIdlePeriod = maxIdleMs;
  return p;
}

}  // namespace testsupport
