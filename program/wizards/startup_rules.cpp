/*
 * Works out which interval, start and finish settings a group of loggers accepts together.
 * GatherStartupLimits comes first and narrows the limits over the whole list; the proposals and
 * checks then work from that result. CheckInterval and CheckStart return 0 for an acceptable value
 * and a message number otherwise, while ComputeFinish returns its message beside the reading
 * count. A table of product types adds rules on the form of an interval, which CheckInterval
 * enforces and IntervalForDuration rounds up to.
 */
#include "program/wizards/startup_rules.h"

#include <algorithm>

#include "program/document/logger.h"

namespace {

constexpr uint32_t kMinute = 60;
constexpr uint32_t kHour = 3600;
constexpr uint32_t kDay = 86400;
// A timed start needs this much time before the logger's clock reaches it.
constexpr int kUploadMargin = 60;

uint32_t RoundUp(uint32_t value, uint32_t unit) {
  // The sum is 64-bit so that values near the 32-bit maximum do not wrap. With unit 60, 61 becomes
  // 120 and 120 stays; the unit must not be 0.
  return static_cast<uint32_t>((uint64_t{value} + unit - 1) / unit * unit);
}

// The interval forms a product type takes beyond its range: a table, so that a new
// type adds a row.
enum class IntervalForm : uint8_t { kAny, kWholeMinutes, kDravik, kOrbis };
struct IntervalRow {
  uint32_t type;
  IntervalForm form;
};
constexpr IntervalRow kIntervalRows[] = {{1, IntervalForm::kWholeMinutes}, {3, IntervalForm::kWholeMinutes},
                                         {4, IntervalForm::kWholeMinutes}, {2, IntervalForm::kDravik},
                                         {10, IntervalForm::kOrbis}};

IntervalForm FormOf(uint32_t type) {
  for (const IntervalRow& row : kIntervalRows) {
    if (row.type == type) return row.form;
  }
  return IntervalForm::kAny;
}

}  // namespace

// Entries must not be null. Product type and reading limit come from the first logger alone; the
// other limits are combined over the list.
StartupLimits GatherStartupLimits(const std::vector<const CLogger*>& loggers) {
  StartupLimits l;
  bool first = true;
  for (const CLogger* logger : loggers) {
    const TRIP_INFO& trip = logger->Trip();
    if (first) {
      l.type = logger->ProductType();
      l.interval = trip.interval;
      l.readingsLimit = trip.readingLimit;
      l.capacity = logger->GetReadingCapacity();
      // A set bit 0 in the selected options means the beeper is off.
      l.beeperOn = (trip.optionsSelected & 1) == 0;
    } else {
      // 0 marks differing intervals and stays once set: 60 and 300 give 0, which InitialInterval
      // then replaces.
      if (trip.interval != l.interval) l.interval = 0;
      l.capacity = std::min(l.capacity, logger->GetReadingCapacity());
      if (((trip.optionsSelected & 1) == 0) != l.beeperOn) l.beeperOn = false;
    }
    // The record is packed: its fields are copied before they are compared.
    const uint32_t shortest = trip.shortestInterval, longest = trip.longestInterval;
    const uint32_t minActivation = trip.productValue1, maxActivation = trip.productValue2;
    // The ranges are intersected: 10 to 3600 and 60 to 1800 leave 60 to 1800. Ranges that do not
    // meet leave the smallest above the largest, which later code tests for.
    l.smallest = std::max(l.smallest, shortest);
    l.largest = std::min(l.largest, longest);
    l.minActivation = std::max(l.minActivation, minActivation);
    l.maxActivation = std::min(l.maxActivation, maxActivation);
    l.startModes = static_cast<uint16_t>(l.startModes & trip.startModesSupported);
    l.continuous = l.continuous && (trip.optionsSupported & 2) != 0;
    l.beeper = l.beeper && (trip.optionsSupported & 1) != 0;
    first = false;
  }
  // An empty list offers no way to start.
  if (first) l.startModes = 0;
  // Whether all loggers support the beeper is known only after the loop.
  if (!l.beeper) l.beeperOn = false;
  return l;
}

uint32_t InitialInterval(const StartupLimits& limits, uint32_t remembered) {
  // Loggers of different intervals with nothing remembered start from the smallest they
  // allow, never from 0.
  uint32_t interval = remembered != 0 ? remembered : limits.interval;
  if (interval == 0) interval = limits.smallest;
  // std::clamp requires its lower bound not to exceed its upper one, so loggers with no common
  // range skip it.
  if (limits.largest >= limits.smallest) interval = std::clamp(interval, limits.smallest, limits.largest);
  return std::max<uint32_t>(interval, 1);
}

uint32_t CheckInterval(const StartupLimits& limits, uint32_t i) {
  if (i < limits.smallest || i > limits.largest || i == 0) return 14388;
  switch (FormOf(limits.type)) {
    case IntervalForm::kWholeMinutes:
      // Below a minute any second count passes, from there only whole minutes: 45 and 120 pass, 90
      // does not. The message depends on whether the loggers allow less than a minute at all.
      if (i >= kMinute && i % kMinute != 0) return limits.smallest > 59 ? 14390 : 14391;
      return 0;
    case IntervalForm::kDravik:
      // Up to 99 seconds, minutes or hours, or any whole number of days. 5940 passes as 99
      // minutes; 6000 is 100 minutes and no whole hour, so it fails; 7200 passes as 2 hours.
      if (i <= 99) return 0;
      if (i % kMinute == 0 && i / kMinute <= 99) return 0;
      if (i % kHour == 0 && i / kHour <= 99) return 0;
      if (i % kDay == 0) return 0;
      return 14389;
    case IntervalForm::kOrbis:
      // Up to 255 seconds, then whole minutes below an hour, then up to 255 whole hours, then
      // multiples of 60 hours. 300 passes, 5400 fails, and 300 hours passes as 5 times 60.
      if (i < 256) return 0;
      if (i < kHour) return i % kMinute == 0 ? 0 : 14392;
      if (i % kHour != 0) return 14392;
      if (i / kHour <= 255) return 0;
      return i % (60 * kHour) == 0 && i / (60 * kHour) <= 255 ? 0 : 14392;
    case IntervalForm::kAny:
      return 0;
  }
  return 0;
}

uint32_t IntervalForDuration(const StartupLimits& limits, uint32_t seconds) {
  const uint32_t capacity = std::max<uint32_t>(limits.capacity, 1);
  // Rounded up so that the readings fit the memory: 86400 seconds over 1000 readings need 87, not
  // 86.
  uint32_t i = static_cast<uint32_t>((uint64_t{seconds} + capacity - 1) / capacity);
  if (limits.smallest > 59) i = RoundUp(i, kMinute);
  switch (FormOf(limits.type)) {
    case IntervalForm::kDravik:
      // The unit follows the size of the interval: 100 becomes 120, 4000 becomes 7200 and 90000
      // becomes 172800.
      if (i > 99) i = RoundUp(i, i >= kDay ? kDay : i >= kHour ? kHour : kMinute);
      break;
    case IntervalForm::kOrbis:
      if (i > 255) i = RoundUp(i, i >= kHour ? kHour : kMinute);
      break;
    default:
      if (limits.smallest < 60 && i > 59) i = RoundUp(i, kMinute);
      break;
  }
  // The limits have the last word over the rounding. A duration of 0 arrives here as 0 and is
  // raised to the smallest interval.
  if (limits.largest >= limits.smallest) i = std::clamp(i, limits.smallest, limits.largest);
  return i;
}

uint32_t DurationOfReadings(uint32_t readings, uint32_t interval) {
  if (readings == 0) return 0;
  // The first reading falls at time 0, so 5 readings at 60 seconds span 240. Longer spans stop at
  // the 32-bit maximum.
  return static_cast<uint32_t>(std::min<uint64_t>(uint64_t{readings - 1} * interval, 0xFFFFFFFF));
}

uint32_t ReadingsOfDuration(uint32_t duration, uint32_t interval, uint32_t capacity) {
  // The counterpart of DurationOfReadings: 240 seconds at 60 give 5 readings, and so do 299. A
  // capacity of 0 sets no limit.
  const uint32_t n = duration / std::max<uint32_t>(interval, 1) + 1;
  return capacity != 0 ? std::min(n, capacity) : n;
}

uint32_t ReadingsUntil(const CSysTime& finish, const CSysTime& start, uint32_t interval) {
  const int64_t span = finish.DiffSeconds64(start);
  if (span <= 0) return 0;
  const uint64_t step = std::max<uint32_t>(interval, 1);
  // Rounded up, with no reading counted at the finish itself: 240 seconds at 60 give 4 readings
  // and 250 give 5.
  return static_cast<uint32_t>(std::min<uint64_t>((static_cast<uint64_t>(span) + step - 1) / step, 0xFFFFFFFF));
}

uint32_t CheckStart(const StartupLimits& limits, const StartChoice& start, const CSysTime& now,
                    const std::vector<int32_t>& offsets) {
  switch (start.code) {
    case 0x20:
      if (start.delay < limits.minActivation) return 14382;
      if (start.delay > limits.maxActivation) return 14383;
      return 0;
    case 0x10:
      // Product type 2 takes delays down to 30 seconds; the others need 60.
      if (limits.type != 2 && start.delay < 60) return 14394;
      if (start.delay < 30) return 14393;
      return 0;
    case 0x08:
      // Each offset moves the present to one logger's clock, and the start must suit all of them.
      // With an offset of 30 at 12:00:00 the earliest moment is 12:01:30, so 12:01:00 is refused.
      for (int32_t offset : offsets) {
        CSysTime due(now);
        due.AddSeconds64(int64_t{offset} + kUploadMargin);
        if (due.IsLater(start.time) != 0) return 14393;
      }
      return 0;
    default:
      return 0;
  }
}

FinishResult ComputeFinish(const StartupLimits& limits, uint32_t interval, const StartChoice& start,
                           const FinishChoice& finish, const CSysTime& now) {
  FinishResult r;
  const uint32_t step = std::max<uint32_t>(interval, 1);
  const CSysTime reference = start.code == 0x08 ? start.time : now;
  int64_t n = 0;
  switch (finish.code) {
    case 8:
      // This finish has no count of its own, so the capacity is reported and the checks below are
      // skipped.
      r.readings = limits.capacity;
      return r;
    case 2:
      n = finish.duration / step;
      break;
    case 4:
      // A start delay shortens the time left for readings: a finish 3600 seconds ahead with a 600
      // second delay gives 50 readings at 60. The arithmetic is signed, so a finish before the
      // start turns negative and is refused below.
      n = (finish.time.DiffSeconds64(reference) - (start.code == 0x10 ? int64_t{start.delay} : 0)) / step;
      break;
    default:
      n = std::max<int64_t>(finish.readings, 0);
      break;
  }
  if (n <= 0) {
    r.message = 14384;
    return r;
  }
  // A capacity of 0 sets no limit. The message tells which kind of finish asked for too many
  // readings.
  if (limits.capacity != 0 && n > limits.capacity) {
    r.message = finish.code == 2 ? 14386 : finish.code == 4 ? 14387 : 14385;
    return r;
  }
  r.readings = static_cast<uint32_t>(n);
  return r;
}
