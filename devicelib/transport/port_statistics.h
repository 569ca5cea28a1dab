// What a port tells its connection's callback after each exchange (notification
// VMAPI_NOTIFY_STATISTICS, the record's address as the value). The counters are a
// fixed little-endian layout of 40 bytes at the start of the record, so a callback can
// read them by offset; the two blocks behind them are this library's own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "devicelib/base/mem_block.h"

struct PORT_COUNTERS {
  uint32_t FirstAttemptSuccesses;  // exchanges that succeeded at their first attempt
  uint32_t HighestAttempt;         // highest attempt number seen
  uint32_t FirstByteMs;            // last receive: from its start to its first byte (0: none)
  uint32_t SleepMs;                // last receive: time slept while polling
  uint32_t ReceiveMs;              // last receive: its duration
  uint32_t ReceiveBudgetMs;        // last receive: its final time budget
  uint32_t FailedExchanges;
  uint32_t TotalExchanges;
  uint32_t SinceLastReplyMs;       // end of the previous reply to this exchange (0: none)
  uint8_t LastResult;              // bit 0: the last exchange succeeded
  uint8_t reserved[3];
};
static_assert(sizeof(PORT_COUNTERS) == 40);
static_assert(offsetof(PORT_COUNTERS, FirstByteMs) == 8);
static_assert(offsetof(PORT_COUNTERS, SinceLastReplyMs) == 32);
static_assert(offsetof(PORT_COUNTERS, LastResult) == 36);

inline constexpr uint8_t kPortLastExchangeSucceeded = 0x01;

struct PORT_STATISTICS {
  PORT_COUNTERS counters{};
  CMemBlock unused;     // kept empty
  CMemBlock lastReply;  // the last reply, its data length the bytes actually received

  // What an open starts from: counters zero, the first block empty. The last reply
  // stays until the next exchange replaces it.
  void ClearCounters() {
    counters = PORT_COUNTERS{};
    unused.Clear();
  }
};
