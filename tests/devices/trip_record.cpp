/*
 * Makes up reading codes, counts the readings due by a clock, and keeps the record of one trip.
 */
#include "tests/devices/trip_record.h"

#include <algorithm>

namespace simdev {

uint32_t OrdinaryCode(size_t index, size_t channel, uint32_t largest) {
  // The middle three quarters of the range, above its lowest sixteenth.
  const uint32_t low = largest / 16;
  // For largest 1023, low is 63 and span 765, giving codes 63 to 827. The minimum of 1 avoids a
  // modulo by zero when largest is below 4.
  const uint32_t span = std::max<uint32_t>(1, largest / 4 * 3);
  return low + static_cast<uint32_t>((index * 37 + channel * 101 + 11) % span);
}

size_t ReadingsDue(int64_t next, int64_t interval, int64_t now) {
  if (interval <= 0 || now < next) return 0;
  // The reading at next itself adds the one: next 100, interval 60 and now 220 give 3.
  return static_cast<size_t>((now - next) / interval) + 1;
}

std::vector<uint32_t> TripRecord::NextCodes(size_t ahead, size_t channels, uint32_t largest) const {
  const size_t index = Count() + ahead;
  if (codes_) return codes_(index);
  std::vector<uint32_t> codes(channels);
  for (size_t c = 0; c < channels; ++c) codes[c] = OrdinaryCode(index, c, largest);
  return codes;
}

void TripRecord::Begin(int64_t start, int64_t interval, size_t earlier) {
  trip_ = LoggedTrip{};
  trip_.start = start;
  trip_.interval = interval;
  trip_.earlier = earlier;
  begun_ = true;
}

void TripRecord::Follow(int64_t start, int64_t interval, size_t earlier) {
  // A different earlier count alone changes nothing, because it grows as the same trip is logged.
  if (!begun_ || start != trip_.start || interval != trip_.interval) Begin(start, interval, earlier);
}

void TripRecord::Add(std::vector<uint32_t> codes, int64_t time) {
  trip_.sets.push_back(LoggedSet{std::move(codes), time});
}

LoggedTrip TripRecord::Trip(size_t capacity) const {
  LoggedTrip trip = trip_;
  trip.held = std::min(Count(), capacity);
  return trip;
}

}  // namespace simdev
