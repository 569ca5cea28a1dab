/*
 * Turns the pushed selection entries into a flat list of series and one time base for all of them.
 * Entries are pushed first, then Build derives series, start, end, interval and state afresh; the
 * getters only read that result. The entries are borrowed pointers, so they must outlive their use
 * here. Series refer to entries by index, which is why a change of the entries calls for another
 * Build.
 */
#include "program/document/graph_data_set.h"

#include <algorithm>
#include <cstdint>

#include "program/document/logger.h"
#include "program/document/logger_selection.h"
#include "program/document/numeric_utils.h"
#include "program/document/time_zone_list.h"
#include "program/binding/app_settings.h"

CGraphDataSet::CGraphDataSet() {
  CAppSettings* settings = GetAppSettings();
  if (settings != nullptr) {
    displayFlags = settings->m_wCalculatedValues;
    secondDisplayFlags = settings->m_wCustomValue;
  }
  Build(settings != nullptr ? settings->m_nTimeZoneIndex : -1,
        settings != nullptr && (settings->m_wFlags & CAppSettings::kUseDaylightTime) != 0);
}

void CGraphDataSet::Free() {
  series_.clear();
  entries_.clear();
  state &= static_cast<uint16_t>(~kValid);
}

// Besides reserving room this cuts the list to the first n entries, and 0 empties the whole set.
// The series are left as they were until the next Build.
void CGraphDataSet::Reserve(size_t n) {
  if (n == 0) {
    Free();
    return;
  }
  if (entries_.size() > n) entries_.resize(n);
  entries_.reserve(n);
}

void CGraphDataSet::Push(SELECTION_ENTRY* entry) {
  if (entry != nullptr && entry->channelMask != 0) entries_.push_back(entry);
}

void CGraphDataSet::Build(int zoneIndex, bool daylight) {
  // Daylight time takes an hour off the zone's bias: 300 minutes become 240. A negative index
  // means no zone and a bias of 0.
  bias = zoneIndex < 0 ? 0 : TimeZoneBias(zoneIndex) - (daylight ? 60 : 0);
  state = 0;
  mostReadings = 0;
  commonInterval = 0;
  span = 0;
  intervalUnit = 1;
  series_.clear();
  // An empty set counts as valid, with no series and a zero span.
  if (entries_.empty()) {
    state = kValid;
    return;
  }
  bool agree = true;
  bool started = false;
  for (size_t e = 0; e < entries_.size(); ++e) {
    const SELECTION_ENTRY* entry = entries_[e];
    const CLogger* logger = entry->logger;
    if (logger == nullptr) continue;
    const bool local = (logger->StatusFlags() & CLogger::kStatusTimesLocal) != 0;
    if (!local) state |= kSomeNotLocal;
    bool contributed = false;
    for (uint16_t s = 0; s < logger->SensorCount(); ++s) {
      if (!logger->Sensor(s).IsEnabled() || (static_cast<uint32_t>(entry->channelMask) & (1u << s)) == 0)
        continue;
      series_.push_back({static_cast<uint16_t>(e), s});
      contributed = true;
    }
    // An entry without a shown, enabled sensor has no say in the start, end, interval or longest
    // trip.
    if (!contributed) continue;
    const uint32_t readings = logger->ReadingCount();
    const uint32_t interval = logger->Interval();
    CSysTime t = logger->GetFirstReadingTime(bias);
    t.AddSeconds(entry->offset);
    if (!started) {
      started = true;
      start = end = t;
      commonInterval = static_cast<int32_t>(interval);
      // The last reading lies one interval less than the count after the first: 10 readings at 60
      // s end 540 s after the start.
      if (readings > 0) end.AddSeconds(static_cast<int>(interval * (readings - 1)));
      state |= kSingleBase;
      if (local) state |= kAllLocal;
    } else {
      // The order matters: t is the trip's first reading here and is then moved on to its last, to
      // be compared with the end.
      if (t.IsBefore(start)) start = t;
      if (readings > 0) t.AddSeconds(static_cast<int>(interval * (readings - 1)));
      if (end.IsBefore(t)) end = t;
      commonInterval = static_cast<int32_t>(CommonIntervalDivisor(static_cast<uint32_t>(commonInterval), interval));
      if (agree) {
        // In the loop kAllLocal holds the kind of the first contributing logger; one of the other
        // kind ends the agreement for good.
        if (local != ((state & kAllLocal) != 0)) {
          agree = false;
        } else if ((state & kSingleBase) != 0 && entry->offset != 0) {
          state &= static_cast<uint16_t>(~kSingleBase);
        }
      }
    }
    mostReadings = std::max(mostReadings, readings);
  }
  if (agree) {
    // From here the bit says that the contributing loggers are of one kind, be it local or not.
    state |= kAllLocal;
  } else {
    state &= static_cast<uint16_t>(~(kAllLocal | kSingleBase));
  }
  if (!started) {
    state &= static_cast<uint16_t>(~kAllLocal);
    state |= kValid;
    return;
  }
  // The 64-bit difference is kept for the limit check below, since span is clamped to 32 bits.
  const int64_t seconds = end.DiffSeconds64(start);
  span = static_cast<uint32_t>(std::clamp<int64_t>(seconds, 0, UINT32_MAX));
  if (commonInterval > 0) intervalUnit = static_cast<int32_t>(GetIntervalUnit(static_cast<uint32_t>(commonInterval)));
  // A grid of readings needs a step: without one the time base is refused rather than
  // divided by zero.
  if (commonInterval == 0 && mostReadings > 1) return;
  if (mostReadings > 0 && seconds > 0) {
    // Trips covering 31,536,000 s at a common interval of 1 s need 31,536,001 slots, beyond the
    // 4,194,304 allowed, and are refused unless one trip has that many readings itself. At 60 s it
    // is 525,601 slots, which fits.
    const int64_t gridSlots = seconds / (commonInterval > 0 ? commonInterval : 1) + 1;
    if (seconds > UINT32_MAX || gridSlots > std::max<int64_t>(kMaxGridSlots, mostReadings)) {
      state |= kNoCommonTimeBase;
      return;
    }
  }
  state |= kValid;
}

uint32_t CGraphDataSet::GetGridCount() const {
  if (mostReadings == 0) return 0;
  const uint32_t step = commonInterval > 0 ? static_cast<uint32_t>(commonInterval) : 1;
  // Both ends count: a span of 540 s at 60 s gives 540 / 60 + 1 = 10.
  return span / step + 1;
}

void CGraphDataSet::GetStartTime(CSysTime& out, int32_t biasMinutes) const {
  out = start;
  if ((state & kSomeNotLocal) != 0) out.AddMinutes(biasMinutes - bias);
}

SELECTION_ENTRY* CGraphDataSet::GetSeriesEntry(size_t series) const {
  // Both indexes are checked because Reserve can shorten the entries while the series still refer
  // to the old ones.
  if (series >= series_.size() || series_[series].entry >= entries_.size()) return nullptr;
  return entries_[series_[series].entry];
}

const READINGS_REQUEST_KIND2* CGraphDataSet::GetSeriesChannel(size_t series) const {
  const SELECTION_ENTRY* entry = GetSeriesEntry(series);
  if (entry == nullptr || entry->logger == nullptr) return nullptr;
  return entry->logger->ChannelData(series_[series].sensor);
}
