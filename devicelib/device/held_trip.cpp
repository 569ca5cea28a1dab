/*
 * Compares two decodes of a device's information: whether they show the same device and trip, and
 * how far that trip moved on. LoggedSince rests on the other three comparisons, checking identity
 * first, then movement, then counting readings. No state is kept between calls.
 */
#include "devicelib/device/held_trip.h"

#include <cstring>

#include "devicelib/locale/calendar.h"
#include "devicelib/product/channel_set.h"
#include "devicelib/product/product_model.h"

// Defined where both unique_ptr targets are complete types, which deleting them needs.
HELD_TRIP::HELD_TRIP() = default;
HELD_TRIP::~HELD_TRIP() = default;

bool SameDevice(const TRIP_IDENTITY& a, const TRIP_IDENTITY& b) {
  // The bound lets a serial fill all 16 bytes without a terminator.
  return a.productType == b.productType && std::strncmp(a.serial, b.serial, sizeof a.serial) == 0;
}

bool SameTrip(const TRIP_IDENTITY& a, const TRIP_IDENTITY& b) {
  // A number is compared where both reads found one: a read that did not bring it says
  // nothing against the trip.
  const bool numbered = a.tripNumberLength != 0 && a.tripNumberLength == b.tripNumberLength;
  return a.channelMask == b.channelMask && a.interval == b.interval &&
         a.startTime == b.startTime &&
         (!numbered || std::memcmp(a.tripNumber, b.tripNumber, a.tripNumberLength) == 0);
}

bool LoggedOn(const TRIP_IDENTITY& a, const TRIP_IDENTITY& b) {
  return a.readingCount != b.readingCount || a.firstReadingTime != b.firstReadingTime;
}

uint32_t LoggedSince(const TRIP_IDENTITY& before, const TRIP_IDENTITY& now) {
  if (!before.knowsTrip || !now.knowsTrip || !SameDevice(before, now) || !SameTrip(before, now)) {
    return UINT32_MAX;
  }
  if (!LoggedOn(before, now)) return 0;
  if (now.interval == 0) {
    // Without an interval only a grown count can give the number.
    return now.readingCount > before.readingCount ? now.readingCount - before.readingCount
                                                  : UINT32_MAX;
  }
  // From the newest reading then to the newest now, an interval a reading.
  const int64_t moved =
      int64_t{SecondsBetweenSystemTimes(now.firstReadingTime, before.firstReadingTime)} +
      (int64_t{now.readingCount} - int64_t{before.readingCount}) * now.interval;
  if (moved <= 0) return UINT32_MAX;
  // Rounds a part interval up: at 60 seconds, 290 moved gives 349 / 60 = 5.
  const int64_t readings = (moved + now.interval - 1) / now.interval;
  return readings >= UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(readings);
}
