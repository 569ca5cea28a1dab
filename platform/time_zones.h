// The time zones of the tz database as the system lists them for users: one zone per
// group of places that share their rules (the groups the Windows zone list has), with its
// biases in the Windows sign (UTC = local + bias), the rules of its standard and daylight
// time, and a text naming its places. Read through ICU.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/systemtime.h"

namespace plat {

// A zone's data as the system stores it for each zone (44 bytes).
struct TIME_ZONE_DATA {
  int32_t bias = 0;          // minutes, UTC = local + bias
  int32_t standardBias = 0;  // added to the bias in standard time
  int32_t daylightBias = 0;  // added to the bias in daylight time
  SYSTEMTIME standardDate{};  // when standard time starts (month 0: never)
  SYSTEMTIME daylightDate{};  // when daylight time starts (month 0: never)
};
static_assert(sizeof(TIME_ZONE_DATA) == 44);

struct SystemTimeZone {
  TIME_ZONE_DATA data;
  // "(UTC+10:00) Brisbane, Lindeman": the standard offset, then the zone's places.
  std::string display;
};

// The zones, named in the language of the ISO 639 code (English for a language ICU has no
// names in). A transition the weekday form cannot express (a fixed day of the month)
// leaves the zone without daylight rules. Read once per language; empty when ICU has no
// zone data.
std::vector<SystemTimeZone> SystemTimeZones(const std::string& language);

}  // namespace plat
