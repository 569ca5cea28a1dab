/*
 * Stores, compares and renews the user's last two trip start and finish choices. Saving and
 * loading go through one registry DWORD per field, with dates and times packed into 32 bits each,
 * and the pair versions add ".1" and ".2" to the key prefix. RememberStartFinish shifts the pair
 * and stamps the new entry with the current time. ResolveStartFinish later uses the distance
 * between that stamp and the start time to move the choice to the present, and picks methods from
 * the allowed bits.
 */
#include "program/wizards/start_finish_settings.h"

#include <algorithm>
#include <cstring>

#include "platform/clock.h"
#include "program/binding/registry_key.h"

namespace {

// Each field counts, weekday and milliseconds included, so two records of the same date and time
// differ if only one has its weekday filled in.
bool SameBytes(const plat::SYSTEMTIME& a, const plat::SYSTEMTIME& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

int SecondsOfDay(const plat::SYSTEMTIME& t) { return t.wHour * 3600 + t.wMinute * 60 + t.wSecond; }

}  // namespace

// Year in the upper 16 bits, then a byte each for month and day: 15 March 2024 becomes 0x07E8030F.
// Later dates therefore give larger numbers.
uint32_t PackDate(const plat::SYSTEMTIME& t) {
  return static_cast<uint32_t>(t.wYear) << 16 | static_cast<uint32_t>(t.wMonth & 0xFF) << 8 | (t.wDay & 0xFF);
}

// One byte per part with the hour on top: 09:30:15.000 becomes 0x091E0F00.
uint32_t PackTime(const plat::SYSTEMTIME& t) {
  return static_cast<uint32_t>(t.wHour & 0xFF) << 24 | static_cast<uint32_t>(t.wMinute & 0xFF) << 16 |
         static_cast<uint32_t>(t.wSecond & 0xFF) << 8 | (t.wMilliseconds & 0xFF);
}

// Sets only year, month and day. The time fields and the weekday keep what the record held, so a
// full load needs UnpackTime as well.
void UnpackDate(uint32_t d, plat::SYSTEMTIME& t) {
  t.wYear = static_cast<uint16_t>(d >> 16);
  t.wMonth = static_cast<uint16_t>((d >> 8) & 0xFF);
  t.wDay = static_cast<uint16_t>(d & 0xFF);
}

void UnpackTime(uint32_t v, plat::SYSTEMTIME& t) {
  t.wHour = static_cast<uint16_t>(v >> 24);
  t.wMinute = static_cast<uint16_t>((v >> 16) & 0xFF);
  t.wSecond = static_cast<uint16_t>((v >> 8) & 0xFF);
  t.wMilliseconds = static_cast<uint16_t>(v & 0xFF);
}

// With the weekday zeroed, copies of the same date and time match byte for byte whichever weekday
// their sources carried.
void CopyDateTimeClearWeekday(plat::SYSTEMTIME& dst, const plat::SYSTEMTIME& src) {
  dst = src;
  dst.wDayOfWeek = 0;
}

// Returns 1 for different and 0 for equal, the reverse of StartFinishPairEqual. The stamp is
// compared too, so the same choice remembered at two moments counts as different.
int StartFinishDiffers(const START_FINISH_SETTINGS& a, const START_FINISH_SETTINGS& b) {
  return a.startMethod != b.startMethod || a.finishMethod != b.finishMethod || a.startDelay != b.startDelay ||
                 a.finishDelay != b.finishDelay || a.finishCount != b.finishCount || a.interval != b.interval ||
                 !SameBytes(a.startTime, b.startTime) || !SameBytes(a.finishTime, b.finishTime) ||
                 !SameBytes(a.definedAt, b.definedAt)
             ? 1
             : 0;
}

void CopyStartFinish(START_FINISH_SETTINGS& dst, const START_FINISH_SETTINGS& src) { dst = src; }

void LoadStartFinish(const CRegistryKey& key, const std::string& prefix, START_FINISH_SETTINGS& r) {
  auto read = [&](const char* suffix) { return key.ReadDword((prefix + suffix).c_str(), 0); };
  r.startMethod = static_cast<uint16_t>(read(".Start.Method"));
  r.finishMethod = static_cast<uint16_t>(read(".Finish.Method"));
  r.startDelay = read(".Start.Delay");
  r.finishDelay = read(".Finish.Delay");
  r.finishCount = read(".Finish.Count");
  r.interval = read(".Interval");
  // A stored date of 0 unpacks to year 0, which ResolveStartFinish takes as no start time.
  UnpackDate(read(".Start.Date"), r.startTime);
  UnpackTime(read(".Start.Time"), r.startTime);
  UnpackDate(read(".Finish.Date"), r.finishTime);
  UnpackTime(read(".Finish.Time"), r.finishTime);
  UnpackDate(read(".Defined.Date"), r.definedAt);
  UnpackTime(read(".Defined.Time"), r.definedAt);
}

// The suffixes and the packing must stay matched with LoadStartFinish, or saved choices are no
// longer found.
void SaveStartFinish(CRegistryKey& key, const std::string& prefix, const START_FINISH_SETTINGS& r) {
  auto write = [&](const char* suffix, uint32_t value) { key.WriteDword((prefix + suffix).c_str(), value); };
  write(".Start.Method", r.startMethod);
  write(".Finish.Method", r.finishMethod);
  write(".Start.Delay", r.startDelay);
  write(".Finish.Delay", r.finishDelay);
  write(".Finish.Count", r.finishCount);
  write(".Interval", r.interval);
  write(".Start.Date", PackDate(r.startTime));
  write(".Start.Time", PackTime(r.startTime));
  write(".Finish.Date", PackDate(r.finishTime));
  write(".Finish.Time", PackTime(r.finishTime));
  write(".Defined.Date", PackDate(r.definedAt));
  write(".Defined.Time", PackTime(r.definedAt));
}

void LoadStartFinishPair(const CRegistryKey& key, const std::string& prefix, START_FINISH_SETTINGS pair[2]) {
  LoadStartFinish(key, prefix + ".1", pair[0]);
  LoadStartFinish(key, prefix + ".2", pair[1]);
}

void SaveStartFinishPair(CRegistryKey& key, const std::string& prefix, const START_FINISH_SETTINGS pair[2]) {
  SaveStartFinish(key, prefix + ".1", pair[0]);
  SaveStartFinish(key, prefix + ".2", pair[1]);
}

int StartFinishPairEqual(const START_FINISH_SETTINGS a[2], const START_FINISH_SETTINGS b[2]) {
  return StartFinishDiffers(a[0], b[0]) == 0 && StartFinishDiffers(a[1], b[1]) == 0 ? 1 : 0;
}

void CopyStartFinishPair(START_FINISH_SETTINGS dst[2], const START_FINISH_SETTINGS src[2]) {
  dst[0] = src[0];
  dst[1] = src[1];
}

// The shift must come first, or the earlier choice is lost. `record` must not refer to pair[1],
// which is overwritten before `record` is read. Its own stamp is replaced.
void RememberStartFinish(START_FINISH_SETTINGS pair[2], const START_FINISH_SETTINGS& record) {
  pair[1] = pair[0];
  pair[0] = record;
  pair[0].definedAt = CSysTime(plat::LocalNow());
}

void ResolveStartFinish(const START_FINISH_SETTINGS pair[2], START_FINISH_SETTINGS& out, uint16_t allowedStart,
                        uint16_t allowedFinish) {
  const START_FINISH_SETTINGS& r = pair[0];
  const START_FINISH_SETTINGS& p = pair[1];

  if (allowedStart == 0) {
    out.startMethod = 0;
  } else {
    // A remembered method is cut down to the allowed bits; with none remembered, the allowed
    // trigger bits are proposed.
    uint16_t m = r.startMethod != 0 ? static_cast<uint16_t>(r.startMethod & allowedStart)
                                    : static_cast<uint16_t>(allowedStart & 0x07);
    // Nothing usable is left, so a delay is preferred to a fixed time, and that to triggers. For
    // example, remembered 0x08 with 0x17 allowed gives 0, and then 0x10.
    if (m == 0) {
      if ((allowedStart & 0x10) != 0) {
        m = 0x10;
      } else if ((allowedStart & 0x08) != 0) {
        m = 0x08;
      } else {
        m = static_cast<uint16_t>(allowedStart & 0x07);
      }
    }
    out.startMethod = m;
  }
  out.startDelay = r.startDelay;

  // The clock is read once, so the day and time-of-day steps below work from the same moment.
  const CSysTime now(plat::LocalNow());
  CSysTime start = now;
  if (r.startTime.wYear == 0) {
    start = now;
  } else if (r.startMethod != 0 && p.startMethod != 0 && r.startTime.wHour == p.startTime.wHour &&
             r.startTime.wMinute == p.startTime.wMinute && r.startTime.wSecond == p.startTime.wSecond) {
    // The user starts at a fixed time of day: the same number of days ahead as last
    // time, and never a time of day that has passed today.
    const int days = CSysTime(r.startTime).DiffDays(CSysTime(r.definedAt));
    start.AddDays(days);
    // With 0 days ahead, a start of 08:00:00 and a present time of 09:30:00, 34200 > 28800 moves
    // the proposal to tomorrow. At exactly 08:00:00 it stays today.
    if (days <= 0 && SecondsOfDay(now) > SecondsOfDay(r.startTime)) start.AddDays(1);
    start.wHour = r.startTime.wHour;
    start.wMinute = r.startTime.wMinute;
    start.wSecond = r.startTime.wSecond;
    start.wMilliseconds = r.startTime.wMilliseconds;
  } else {
    // Without a fixed time of day the lead time is kept: a start set at 10:00 for 10:45 is
    // proposed 2700 seconds from now.
    start.AddSeconds64(CSysTime(r.startTime).DiffSeconds64(CSysTime(r.definedAt)));
  }
  out.startTime = start;

  // With no method remembered, the lowest allowed bit wins: 0x0C gives 4.
  if (allowedFinish == 0) {
    out.finishMethod = 0;
  } else if (r.finishMethod != 0) {
    out.finishMethod = r.finishMethod;
  } else if ((allowedFinish & 1) != 0) {
    out.finishMethod = 1;
  } else if ((allowedFinish & 2) != 0) {
    out.finishMethod = 2;
  } else if ((allowedFinish & 4) != 0) {
    out.finishMethod = 4;
  } else {
    out.finishMethod = static_cast<uint16_t>(allowedFinish & 8);
  }
  out.finishCount = r.finishCount;
  out.finishDelay = r.finishDelay;
  out.interval = r.interval;

  if (r.finishTime.wYear == 0) {
    CSysTime finish = start;
    // The cast makes the product 64-bit; 86400 times 60000 would already overflow 32 bits.
    finish.AddSeconds64(static_cast<int64_t>(r.finishDelay) * r.finishCount);
    out.finishTime = finish;
  } else {
    out.finishTime = r.finishTime;
  }
  // The proposal keeps the old stamp; RememberStartFinish puts a new one on the record it is
  // given.
  out.definedAt = r.definedAt;
}
