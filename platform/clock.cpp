#include "platform/clock.h"

#include <array>
#include <optional>
#include <utility>

#include "platform/civil_date.h"

namespace plat {

namespace {

constexpr int64_t kMsPerSecond = 1000;
constexpr int64_t kMsPerMinute = 60 * kMsPerSecond;
constexpr int64_t kMsPerDay = 24 * 60 * kMsPerMinute;

const int64_t kMinMs = DaysFromCivil(kMinSystemTimeYear, 1, 1) * kMsPerDay;
const int64_t kMaxMs = (DaysFromCivil(kMaxSystemTimeYear + 1, 1, 1) * kMsPerDay) - 1;

// The UTC offset (seconds east) and the daylight flag the C library gives for an instant.
struct Probe {
  long offset;
  bool dst;
};

std::optional<Probe> ProbeAt(time_t t) {
  struct tm tm {};
  if (localtime_r(&t, &tm) == nullptr) return std::nullopt;
  return Probe{tm.tm_gmtoff, tm.tm_isdst > 0};
}

}  // namespace

bool IsValidSystemTime(const SYSTEMTIME& st) {
  return st.wYear >= kMinSystemTimeYear && st.wYear <= kMaxSystemTimeYear && st.wMonth >= 1 &&
         st.wMonth <= 12 && st.wDay >= 1 && st.wDay <= DaysInGregorianMonth(st.wYear, st.wMonth) &&
         st.wHour < 24 && st.wMinute < 60 && st.wSecond < 60 && st.wMilliseconds < 1000;
}

bool SystemTimeToMs(const SYSTEMTIME& st, int64_t& ms) {
  if (!IsValidSystemTime(st)) return false;
  ms = DaysFromCivil(st.wYear, st.wMonth, st.wDay) * kMsPerDay +
       ((int64_t{st.wHour} * 60 + st.wMinute) * 60 + st.wSecond) * kMsPerSecond + st.wMilliseconds;
  return true;
}

bool MsToSystemTime(int64_t ms, SYSTEMTIME& st) {
  if (ms < kMinMs || ms > kMaxMs) return false;
  const int64_t days = FloorDiv(ms, kMsPerDay);
  int64_t rest = ms - days * kMsPerDay;
  const CivilDate date = CivilFromDays(days);
  SYSTEMTIME out{};
  out.wYear = static_cast<WORD>(date.year);
  out.wMonth = static_cast<WORD>(date.month);
  out.wDay = static_cast<WORD>(date.day);
  out.wDayOfWeek = static_cast<WORD>(DayOfWeekFromDays(days));
  out.wMilliseconds = static_cast<WORD>(rest % 1000);
  rest /= 1000;
  out.wSecond = static_cast<WORD>(rest % 60);
  rest /= 60;
  out.wMinute = static_cast<WORD>(rest % 60);
  out.wHour = static_cast<WORD>(rest / 60);
  st = out;
  return true;
}

bool SystemTimeToTimeT(const SYSTEMTIME& st, time_t& t) {
  int64_t ms = 0;
  if (!SystemTimeToMs(st, ms)) return false;
  t = static_cast<time_t>(FloorDiv(ms, kMsPerSecond));
  return true;
}

bool TimeTToSystemTime(time_t t, SYSTEMTIME& st) {
  const int64_t s = static_cast<int64_t>(t);
  if (s < FloorDiv(kMinMs, kMsPerSecond) || s > FloorDiv(kMaxMs, kMsPerSecond)) return false;
  return MsToSystemTime(s * kMsPerSecond, st);
}

// ---- Clock ----

SYSTEMTIME Clock::UtcNow() const {
  SYSTEMTIME st{};
  MsToSystemTime(NowMs(), st);  // a clock outside the years gives an all-zero record
  return st;
}

SYSTEMTIME Clock::LocalNow() const {
  SYSTEMTIME st{};
  MsToSystemTime(UtcToLocalMs(NowMs()), st);
  return st;
}

int64_t Clock::UtcToLocalMs(int64_t utcMs) const {
  return utcMs - int64_t{ZoneAt(utcMs).CurrentBias()} * kMsPerMinute;
}

int64_t Clock::LocalToUtcMs(int64_t localMs) const {
  // The zone near that local time offers at most two biases; a bias fits when the instant
  // it gives really has that bias. Standard time is tried first.
  const ZoneInfo near = ZoneAt(localMs);
  std::array<int32_t, 2> candidates = {near.bias, near.bias + near.daylightBias};
  const size_t count = near.state == DaylightState::Unknown ? 1 : 2;
  for (size_t i = 0; i < count; ++i) {
    const int64_t utc = localMs + int64_t{candidates[i]} * kMsPerMinute;
    if (ZoneAt(utc).CurrentBias() == candidates[i]) return utc;
  }
  // Skipped local time: read it with the bias in effect shortly before.
  const int64_t before = localMs + int64_t{near.bias} * kMsPerMinute - 12 * 60 * kMsPerMinute;
  return localMs + int64_t{ZoneAt(before).CurrentBias()} * kMsPerMinute;
}

bool Clock::UtcToLocal(const SYSTEMTIME& utc, SYSTEMTIME& local) const {
  int64_t ms = 0;
  return SystemTimeToMs(utc, ms) && MsToSystemTime(UtcToLocalMs(ms), local);
}

bool StampedLocalTime(const SYSTEMTIME& utc, uint16_t daylight, SYSTEMTIME& local) {
  int64_t ms = 0;
  if (!SystemTimeToMs(utc, ms)) return false;
  const int64_t minutes = -static_cast<int64_t>(GetClock().BiasMinutes()) + (daylight == 2 ? 60 : 0);
  return MsToSystemTime(ms + minutes * 60000, local);
}

bool Clock::LocalToUtc(const SYSTEMTIME& local, SYSTEMTIME& utc) const {
  int64_t ms = 0;
  return SystemTimeToMs(local, ms) && MsToSystemTime(LocalToUtcMs(ms), utc);
}

// ---- SystemClock ----

int64_t SystemClock::NowMs() const {
  struct timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  return int64_t{ts.tv_sec} * kMsPerSecond + ts.tv_nsec / 1000000;
}

int64_t SystemClock::MonotonicMs() const {
  struct timespec ts {};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * kMsPerSecond + ts.tv_nsec / 1000000;
}

ZoneInfo SystemClock::ZoneAt(int64_t utcMs) const {
  // Pick up a TZ that changed since the last call, as Windows follows a changed zone.
  tzset();
  const time_t t = static_cast<time_t>(FloorDiv(utcMs, kMsPerSecond));
  const std::optional<Probe> now = ProbeAt(t);
  if (!now) return ZoneInfo{};

  // The C library only says whether this instant is daylight time; the other offset of the
  // zone is found by looking at the months around it, nearest first.
  constexpr time_t kStep = 30 * 24 * 3600;
  std::optional<long> other;
  for (int k = 1; k <= 6 && !other; ++k) {
    for (const time_t probeAt : {t + k * kStep, t - k * kStep}) {
      const std::optional<Probe> p = ProbeAt(probeAt);
      if (p && p->dst != now->dst) {
        other = p->offset;
        break;
      }
    }
  }
  if (!other || *other == now->offset) {
    return ZoneInfo{static_cast<int32_t>(-now->offset / 60), 0, DaylightState::Unknown};
  }
  long standard = now->dst ? *other : now->offset;
  long daylight = now->dst ? now->offset : *other;
  // A zone whose data keeps daylight time in winter with a negative saving (Dublin) is seen
  // as Windows sees it: the smaller offset is standard time.
  if (daylight < standard) std::swap(standard, daylight);
  ZoneInfo zone;
  zone.bias = static_cast<int32_t>(-standard / 60);
  zone.daylightBias = static_cast<int32_t>(-(daylight - standard) / 60);
  zone.state = now->offset == daylight ? DaylightState::Daylight : DaylightState::Standard;
  return zone;
}

// ---- FakeClock ----

ZoneInfo FakeClock::ZoneAt(int64_t) const {
  std::lock_guard<std::mutex> lock(zoneMutex_);
  return zone_;
}

bool FakeClock::SetNow(const SYSTEMTIME& utc) {
  int64_t ms = 0;
  if (!SystemTimeToMs(utc, ms)) return false;
  now_.store(ms);
  return true;
}

void FakeClock::SetZone(const ZoneInfo& zone) {
  std::lock_guard<std::mutex> lock(zoneMutex_);
  zone_ = zone;
}

void FakeClock::Advance(int64_t ms) {
  now_.fetch_add(ms);
  monotonic_.fetch_add(ms);
}

// ---- the clock in use ----

namespace {
std::atomic<Clock*> g_installed{nullptr};
}  // namespace

Clock& GetClock() {
  static SystemClock systemClock;
  Clock* installed = g_installed.load(std::memory_order_acquire);
  return installed != nullptr ? *installed : systemClock;
}

void SetClockForTesting(Clock* clock) { g_installed.store(clock, std::memory_order_release); }

}  // namespace plat
