// A simulated logger that logs on its own while it answers: at its interval as its clock
// passes the reading times, and on demand between two frames. A logger type derives from
// it beside SimulatedDevice and tells it, with its own locks held, where its trip stands
// and how it logs one more set; what follows from that is the same for every type.
//
// Logging is lazy and needs no thread of its own: the readings the clock has reached are
// logged before the logger answers a frame, and at once when the test moves the clock
// (SetClock, AdvanceClock), turns logging on, logs (LogOn, LogMore), starts a trip
// (NewTrip) or reads the record (Logged). The clock may run in real time
// (SetClockRunning(true)) or be moved by the test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "tests/devices/trip_record.h"

namespace simdev {

class TripLogger {
 public:
  virtual ~TripLogger() = default;

  // The codes of the sets the logger makes up (see CodeSource); each type says its default.
  void SetCodes(CodeSource codes);
  // The logger logs n more sets of its trip now, with codes from SetCodes, exactly as its
  // LogOn logs them, at the trip's next interval times; a clock behind the newest of them
  // is moved to it.
  void LogMore(size_t n);
  // While on, the logger logs a set at each interval of its trip (the first at its start)
  // that its clock reaches. Off by default.
  void SetLogging(bool on);
  // The logger's clock moves on by this many seconds.
  void AdvanceClock(int64_t seconds);
  // Every set of the current trip that the logger logged (LogOn, LogMore, its running
  // clock), those due by its clock logged first.
  LoggedTrip Logged();

 protected:
  // Runs f with every lock that the logger's memory and clock need held; the hooks below
  // and the steps after them run only inside it.
  virtual void Locked(const std::function<void()>& f) = 0;
  // Whether the logger can log at all now (its memory is whole, it is running).
  virtual bool CanLogLocked() = 0;
  // Makes the record follow the trip the memory holds (TripRecord::Follow).
  virtual void FollowTripLocked() = 0;
  // The time of the next reading of the trip, seconds since 1970.
  virtual int64_t NextReadingLocked() = 0;
  // The enabled channels and the largest code of an ordinary reading (for the default codes).
  virtual size_t ChannelsLocked() = 0;
  virtual uint32_t LargestCodeLocked() = 0;
  // Logs sets (a code per enabled channel, channel 0 first) as the type's LogOn does, and
  // adds them to the record.
  virtual void LogCodesLocked(const std::vector<std::vector<uint32_t>>& sets) = 0;
  // The logger's clock in seconds since 1970, and setting it (it runs on from there when
  // it runs).
  virtual int64_t TripClockLocked() = 0;
  virtual void SetTripClockLocked(int64_t seconds) = 0;
  // The sets the memory holds whole.
  virtual size_t CapacityLocked() = 0;

  // Logs n sets with made-up codes.
  void LogMadeUpLocked(size_t n);
  // Logs every set due by the clock, when logging is on.
  void CatchUpLocked();

  TripRecord record_;

 private:
  bool logging_ = false;
};

}  // namespace simdev
