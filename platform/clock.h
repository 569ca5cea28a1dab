// The one clock the system reads: UTC now, the local zone in Windows terms (bias and
// daylight state), local time and a monotonic millisecond count. The system clock reads
// the process time zone (TZ); tests install a FakeClock with SetClockForTesting.
// Also the conversions between SYSTEMTIME and milliseconds or seconds since 1970 (UTC).
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <mutex>

#include "platform/systemtime.h"

namespace plat {

// The state of the local zone with the Windows numbering, so that stored flags read as
// before: Unknown when the zone keeps no daylight time at all.
enum class DaylightState : uint16_t { Unknown = 0, Standard = 1, Daylight = 2 };

// The local zone at one instant. Biases have the Windows sign: UTC = local time + bias,
// so a zone east of Greenwich has a negative bias (Berlin: -60).
struct ZoneInfo {
  int32_t bias = 0;          // standard-time bias in minutes, without the daylight part
  int32_t daylightBias = 0;  // added to bias while daylight time is in effect (usually -60)
  DaylightState state = DaylightState::Unknown;

  // The bias in effect at that instant.
  int32_t CurrentBias() const {
    return state == DaylightState::Daylight ? bias + daylightBias : bias;
  }
  friend bool operator==(const ZoneInfo&, const ZoneInfo&) = default;
};

// Years a SYSTEMTIME may hold in a conversion, as on Windows.
constexpr WORD kMinSystemTimeYear = 1601;
constexpr WORD kMaxSystemTimeYear = 30827;

// True when every field except the day of week is in range (years as above).
bool IsValidSystemTime(const SYSTEMTIME& st);
// Milliseconds since 1970-01-01 00:00 UTC; false (out untouched) for an invalid record.
// The day of week is not read.
bool SystemTimeToMs(const SYSTEMTIME& st, int64_t& ms);
// The record of an instant, day of week included; false (out untouched) outside the years.
bool MsToSystemTime(int64_t ms, SYSTEMTIME& st);
// The same in whole seconds; milliseconds are dropped towards the past, and set to 0.
bool SystemTimeToTimeT(const SYSTEMTIME& st, time_t& t);
bool TimeTToSystemTime(time_t t, SYSTEMTIME& st);

class Clock {
 public:
  virtual ~Clock() = default;

  // UTC milliseconds since 1970.
  virtual int64_t NowMs() const = 0;
  // Milliseconds of a clock that never jumps; only differences mean anything.
  virtual int64_t MonotonicMs() const = 0;
  // The local zone at a UTC instant.
  virtual ZoneInfo ZoneAt(int64_t utcMs) const = 0;

  ZoneInfo Zone() const { return ZoneAt(NowMs()); }
  // The standard-time bias now, without the daylight part (what Windows calls the bias).
  int32_t BiasMinutes() const { return Zone().bias; }
  DaylightState Daylight() const { return Zone().state; }
  SYSTEMTIME UtcNow() const;
  SYSTEMTIME LocalNow() const;

  int64_t UtcToLocalMs(int64_t utcMs) const;
  // A local time that occurs twice (the hour after daylight time ends) is read as standard
  // time; one that does not occur (the hour skipped when it starts) with the bias before.
  int64_t LocalToUtcMs(int64_t localMs) const;
  // False (out untouched) for an invalid record or a result outside the years.
  bool UtcToLocal(const SYSTEMTIME& utc, SYSTEMTIME& local) const;
  bool LocalToUtc(const SYSTEMTIME& local, SYSTEMTIME& utc) const;
};

// The computer's clocks: CLOCK_REALTIME, CLOCK_MONOTONIC and the process time zone.
class SystemClock : public Clock {
 public:
  int64_t NowMs() const override;
  int64_t MonotonicMs() const override;
  ZoneInfo ZoneAt(int64_t utcMs) const override;
};

// A clock for tests: a set UTC time, a fixed zone at every instant and a monotonic count,
// all changed only by the test. Safe to read from several threads.
class FakeClock : public Clock {
 public:
  explicit FakeClock(int64_t nowMs = 0, ZoneInfo zone = {}) : now_(nowMs), zone_(zone) {}

  int64_t NowMs() const override { return now_.load(); }
  int64_t MonotonicMs() const override { return monotonic_.load(); }
  ZoneInfo ZoneAt(int64_t utcMs) const override;

  void SetNowMs(int64_t ms) { now_.store(ms); }
  // False (nothing changed) for an invalid record.
  bool SetNow(const SYSTEMTIME& utc);
  void SetZone(const ZoneInfo& zone);
  void SetMonotonicMs(int64_t ms) { monotonic_.store(ms); }
  // Moves both the UTC time and the monotonic count forward.
  void Advance(int64_t ms);

 private:
  std::atomic<int64_t> now_;
  std::atomic<int64_t> monotonic_{0};
  mutable std::mutex zoneMutex_;
  ZoneInfo zone_;
};

// The clock in use: the system clock unless a test installed another.
Clock& GetClock();
// Installs a clock for the whole process; nullptr puts the system clock back. The caller
// keeps the clock alive until it is replaced.
void SetClockForTesting(Clock* clock);

// The local time of a stamp a data file keeps (its UTC time and the daylight state it was
// taken in: 2 daylight time) as the signature lists show it: the UTC time less the
// computer's standard bias now, an hour later when taken in daylight time. False (local
// untouched) for an invalid record or a result outside the years.
bool StampedLocalTime(const SYSTEMTIME& utc, uint16_t daylight, SYSTEMTIME& local);

// Shorthands through GetClock().
inline SYSTEMTIME UtcNow() { return GetClock().UtcNow(); }
inline SYSTEMTIME LocalNow() { return GetClock().LocalNow(); }
inline ZoneInfo CurrentZone() { return GetClock().Zone(); }
inline int64_t MonotonicMs() { return GetClock().MonotonicMs(); }

}  // namespace plat
