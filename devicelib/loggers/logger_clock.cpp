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
    default: return SecondsBetweenSystemTimes(given, utc);
  }
}

bool LoggerTimeForMode(uint16_t clockMode, int32_t clockOffset, plat::SYSTEMTIME& out) {
  plat::Clock& clock = plat::GetClock();
  switch (clockMode) {
    case GENERAL_CLOCK_KEEP:
    case GENERAL_CLOCK_GIVEN:
      out = clock.UtcNow();
      AddSecondsToSystemTime(out, clockOffset);
      return true;
    case GENERAL_CLOCK_LOCAL: out = clock.LocalNow(); return true;
    case GENERAL_CLOCK_UTC: out = clock.UtcNow(); return true;
    default: return false;
  }
}
