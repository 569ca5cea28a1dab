/*
 * Turns a clock mode into a signed offset in seconds, measured against a single UTC reading.
 */
#include "devicelib/loggers/logger_clock.h"

#include "devicelib/locale/calendar.h"
#include "platform/clock.h"
#include "vmapi.h"

int32_t ClockOffsetForMode(uint16_t clockMode, const plat::SYSTEMTIME& given) {
  plat::Clock& clock = plat::GetClock();
  const plat::SYSTEMTIME utc = clock.UtcNow();
  switch (clockMode) {
    case GENERAL_CLOCK_LOCAL: return SecondsBetweenSystemTimes(clock.LocalNow(), utc);
    case GENERAL_CLOCK_UTC: return 0;
    // A given time 10 seconds behind utc yields -10.
    default: return SecondsBetweenSystemTimes(given, utc);
  }
}

