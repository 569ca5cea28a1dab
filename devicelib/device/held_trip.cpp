#include "devicelib/device/held_trip.h"

#include <cstring>

namespace {

bool SameTime(const plat::SYSTEMTIME& a, const plat::SYSTEMTIME& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

bool SameDevice(const TRIP_IDENTITY& a, const TRIP_IDENTITY& b) {
  return a.productType == b.productType && std::strncmp(a.serial, b.serial, sizeof a.serial) == 0;
}

bool SameTrip(const TRIP_IDENTITY& a, const TRIP_IDENTITY& b) {
  // A number is compared where both reads found one: a read that did not bring it says
  // nothing against the trip.
  const bool numbered = a.tripNumberLength != 0 && a.tripNumberLength == b.tripNumberLength;
  return a.channelMask == b.channelMask && a.interval == b.interval &&
         SameTime(a.startTime, b.startTime) &&
         (!numbered || std::memcmp(a.tripNumber, b.tripNumber, a.tripNumberLength) == 0);
}

bool LoggedOn(const TRIP_IDENTITY& a, const TRIP_IDENTITY& b) {
  return a.readingCount != b.readingCount || !SameTime(a.firstReadingTime, b.firstReadingTime);
}
