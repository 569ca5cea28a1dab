// The time arithmetic the older data-file readers share, checked by an independent
// calendar: counts of seconds and spans of readings are taken in 64 bits, whatever their
// size.
#include <gtest/gtest.h>

#include <cstdint>

#include "devicelib/files/older_file_load.h"
#include "tests/devicelib/files/older_file_fixture.h"

namespace {

using namespace olderfiles;

TEST(OlderFileLoad, StoredSecondsAreEightHoursAheadOfUtc) {
  for (const uint32_t stored : {0u, 28800u, 1000000000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(stored);
    EXPECT_EQ(TimeText(OlderFileTime(stored)), TimeText(TimeOfSeconds(int64_t{stored} - 28800)));
  }
  EXPECT_EQ(TimeText(OlderFileTime(0)), "1969-12-31 16:00:00");
}

TEST(OlderFileLoad, SpansOfReadingsBeyondThirtyTwoBitsOfSeconds) {
  const plat::SYSTEMTIME last = TimeOfSeconds(SecondsOf(2003, 5, 6, 9, 8, 0));
  struct Case {
    int64_t readings;
    int64_t interval;
  };
  // 59,999 and 65,534 days are more seconds than 32 bits count.
  for (const Case& k : {Case{60000, 86400}, Case{65535, 86400}, Case{2, 900}}) {
    SCOPED_TRACE(k.readings);
    const int64_t span = (k.readings - 1) * k.interval;
    EXPECT_EQ(TimeText(ShiftedTime(last, -span)),
              TimeText(TimeOfSeconds(SecondsOf(2003, 5, 6, 9, 8, 0) - span)));
  }
  // A span reaching before the calendar's first year leaves the time as it was.
  EXPECT_EQ(TimeText(ShiftedTime(last, -int64_t{65534} * 99 * 86400)), TimeText(last));
}

}  // namespace
