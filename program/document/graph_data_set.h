// CGraphDataSet: what a document's views draw from: the selection's entries that show a
// sensor, one series per shown enabled sensor, and the common time base (start, end, the
// largest common divisor of the intervals and its unit) in the document's time zone.
#pragma once

#include <cstdint>
#include <vector>

#include "program/binding/sys_time.h"

struct SELECTION_ENTRY;
class CLogger;
struct READINGS_REQUEST_KIND2;

class CGraphDataSet {
 public:
  // State bits.
  static constexpr uint16_t kValid = 0x0001;
  static constexpr uint16_t kSingleBase = 0x0006;   // bits 1 and 2
  static constexpr uint16_t kAllLocal = 0x0008;
  static constexpr uint16_t kSomeNotLocal = 0x0010;
  // The trips lie too far apart for one grid at their common interval (not valid then).
  static constexpr uint16_t kNoCommonTimeBase = 0x0020;
  // The most slots a common grid may have beyond the longest trip's readings: trips
  // years apart at short intervals would need millions of empty rows and columns.
  static constexpr uint32_t kMaxGridSlots = 1u << 22;

  struct Series {
    uint16_t entry;
    uint16_t sensor;
  };

  // Display flags from the settings, then built for the settings' time zone.
  CGraphDataSet();

  void Build(int zoneIndex, bool daylight);
  // Frees the series and entries; the time base is no longer valid.
  void Free();
  void Reserve(size_t n);
  void Push(SELECTION_ENTRY* entry);

  size_t EntryCount() const { return entries_.size(); }
  SELECTION_ENTRY* Entry(size_t index) const { return entries_[index]; }
  size_t SeriesCount() const { return series_.size(); }
  const Series& SeriesAt(size_t index) const { return series_[index]; }

  // The readings of the common time grid: span / interval + 1; 0 when no logger has
  // readings.
  uint32_t GetGridCount() const;
  // The start, moved into the zone of `biasMinutes` when some logger's times are not local.
  void GetStartTime(CSysTime& out, int32_t biasMinutes) const;
  SELECTION_ENTRY* GetSeriesEntry(size_t series) const;
  const READINGS_REQUEST_KIND2* GetSeriesChannel(size_t series) const;

  uint16_t displayFlags = 0;
  uint16_t secondDisplayFlags = 0;
  int32_t bias = 0;  // minutes
  uint16_t state = 0;
  uint32_t mostReadings = 0;
  uint32_t span = 0;  // seconds
  int32_t intervalUnit = 1;
  int32_t commonInterval = 0;
  CSysTime start;
  CSysTime end;

 private:
  std::vector<SELECTION_ENTRY*> entries_;
  std::vector<Series> series_;
};
