#include "tests/devices/trip_logger.h"

namespace simdev {

void TripLogger::SetCodes(CodeSource codes) {
  Locked([&] { record_.SetCodes(std::move(codes)); });
}

void TripLogger::LogMore(size_t n) {
  Locked([&] {
    CatchUpLocked();
    if (n == 0 || !CanLogLocked()) return;
    LogMadeUpLocked(n);
    // The clock never stands behind a reading the logger holds.
    if (TripClockLocked() < record_.Newest()) SetTripClockLocked(record_.Newest());
  });
}

void TripLogger::SetLogging(bool on) {
  Locked([&] {
    // A logger that cannot tell where its trip stands says so here, not on its own thread.
    if (on && CanLogLocked()) FollowTripLocked();
    logging_ = on;
    CatchUpLocked();
  });
}

void TripLogger::AdvanceClock(int64_t seconds) {
  Locked([&] {
    SetTripClockLocked(TripClockLocked() + seconds);
    CatchUpLocked();
  });
}

LoggedTrip TripLogger::Logged() {
  LoggedTrip trip;
  Locked([&] {
    CatchUpLocked();
    trip = record_.Trip(CapacityLocked());
  });
  return trip;
}

void TripLogger::LogMadeUpLocked(size_t n) {
  FollowTripLocked();
  const size_t channels = ChannelsLocked();
  const uint32_t largest = LargestCodeLocked();
  std::vector<std::vector<uint32_t>> sets;
  for (size_t k = 0; k < n; ++k) sets.push_back(record_.NextCodes(k, channels, largest));
  LogCodesLocked(sets);
}

void TripLogger::CatchUpLocked() {
  if (!logging_ || !CanLogLocked()) return;
  FollowTripLocked();
  LogMadeUpLocked(ReadingsDue(NextReadingLocked(), record_.Interval(), TripClockLocked()));
}

}  // namespace simdev
