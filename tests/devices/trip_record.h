// What the simulated loggers share to log on their own: the codes of each reading set they
// make up, when a clock that runs reaches the next reading, and the record each keeps of
// the trip it logs, so that a test can compare what it downloaded with what was logged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace simdev {

// One reading set: a code per enabled channel (channel 0 first) and its time.
struct LoggedSet {
  std::vector<uint32_t> codes;
  int64_t time = 0;  // seconds since 1970-01-01, the logger's clock read as civil time
};

// The trip a logger logs, as it logged it.
struct LoggedTrip {
  int64_t start = 0;     // the first reading's time, seconds since 1970-01-01 (civil time)
  int64_t interval = 0;  // seconds between two readings
  // Sets the trip held before the record began: readings put into a memory directly (the
  // record of a trip made through NewTrip begins with it, at 0). Set k of `sets` is set
  // earlier + k of the trip.
  size_t earlier = 0;
  std::vector<LoggedSet> sets;  // oldest first
  // How many of the trip's newest sets the memory still holds: all of them until the ring
  // has wrapped, then as many as the ring holds whole.
  size_t held = 0;
};

// The codes of reading set `index` of a trip (counted from the trip's first set), one per
// enabled channel, channel 0 first.
using CodeSource = std::function<std::vector<uint32_t>(size_t index)>;

// A code that a channel whose largest code is `largest` gives as an ordinary reading, well
// away from both ends of its range (where the loggers keep their out-of-range and status
// codes); it changes from one set to the next and from channel to channel.
uint32_t OrdinaryCode(size_t index, size_t channel, uint32_t largest);

// How many readings a logger takes from the one due at `next`, one every `interval`, by the
// time its clock shows `now` (all three in the same unit): 0 when now is before next or
// there is no interval.
size_t ReadingsDue(int64_t next, int64_t interval, int64_t now);

// The record of one trip and the codes its next sets take. Not guarded: the logger that
// owns it keeps it under the lock of its memory.
class TripRecord {
 public:
  // Codes from `codes` from now on; an empty source brings back the default (OrdinaryCode
  // for each channel).
  void SetCodes(CodeSource codes) { codes_ = std::move(codes); }
  // The codes of the set that comes `ahead` sets after the last one logged, for a logger
  // with `channels` enabled channels whose largest code is `largest`.
  std::vector<uint32_t> NextCodes(size_t ahead, size_t channels, uint32_t largest) const;

  // A new trip from `start`, nothing logged yet.
  void Begin(int64_t start, int64_t interval, size_t earlier = 0);
  // The trip the logger's memory holds now: when the record has not begun, or holds
  // another trip (another start or interval), it begins again with the readings the
  // memory holds as earlier.
  void Follow(int64_t start, int64_t interval, size_t earlier);
  void Add(std::vector<uint32_t> codes, int64_t time);

  bool Begun() const { return begun_; }
  int64_t Start() const { return trip_.start; }
  int64_t Interval() const { return trip_.interval; }
  // Sets of the trip so far, earlier ones included.
  size_t Count() const { return trip_.earlier + trip_.sets.size(); }
  // The newest set's time; the start when none has been logged.
  int64_t Newest() const { return trip_.sets.empty() ? trip_.start : trip_.sets.back().time; }
  // The record, for a memory that holds `capacity` sets whole.
  LoggedTrip Trip(size_t capacity) const;

 private:
  CodeSource codes_;
  LoggedTrip trip_;
  bool begun_ = false;
};

}  // namespace simdev
