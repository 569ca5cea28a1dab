// An independent calendar for the tests' oracles: the proleptic Gregorian calendar counted
// in days since 1 January 1970, with nothing of the library's own date code.
#pragma once

#include <cstdint>

namespace testsupport {

struct Civil {
  int64_t year, month, day, hour, minute, second;
};

// Days since 1970-01-01 of a date (negative before it).
inline int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2 ? 1 : 0;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Seconds since 1970-01-01 00:00 of a date and time.
inline int64_t SecondsFromCivil(int64_t y, int64_t mo, int64_t d, int64_t h = 0, int64_t mi = 0,
                                int64_t s = 0) {
  return DaysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
}

// The date and time of seconds since 1970-01-01 00:00 (negative before it).
inline Civil CivilFromSeconds(int64_t seconds) {
  const int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
  const int64_t rest = seconds - days * 86400;
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp + (mp < 10 ? 3 : -9);
  return {yoe + era * 400 + (m <= 2 ? 1 : 0), m, d, rest / 3600, rest / 60 % 60, rest % 60};
}

}  // namespace testsupport
