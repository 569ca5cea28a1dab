// The common time grid of a graph: the document's data set's start, its base interval
// (the largest that divides every logger's) and the number of intervals it spans, and
// where each series' readings lie on that grid. A data set without a base interval has no
// time axis: nothing is placed on it, so nothing divides by zero.
#pragma once

#include <cstdint>
#include <string>

#include "program/binding/sys_time.h"

class CBrenicDoc;
class CGraphSensorPlot;

// One series on the grid: reading j lies at slot firstSlot + j x slotsPerReading.
struct CSeriesPlacement {
  int64_t firstSlot = 0;
  int64_t slotsPerReading = 1;
  int64_t count = 0;

  int64_t SlotOf(int64_t reading) const { return firstSlot + reading * slotsPerReading; }
  // The first reading at or after `slot` and the last at or before it (either may lie
  // outside 0 to count - 1).
  int64_t FirstReadingAtOrAfter(int64_t slot) const;
  int64_t LastReadingAtOrBefore(int64_t slot) const;
};

struct CGraphTimeBase {
  static CGraphTimeBase Of(CBrenicDoc& doc);

  // Places a series' readings; false when it has none or no time axis.
  bool Place(CBrenicDoc& doc, const CGraphSensorPlot& plot, CSeriesPlacement& out) const;
  // The time of a slot in the document's zone.
  CSysTime SlotTime(int64_t slot) const;
  // The labels of a slot: the date and the time (date-and-time mode), or the elapsed
  // count of the interval unit.
  std::string DateText(int64_t slot) const;
  std::string TimeText(int64_t slot) const;
  std::string ElapsedText(int64_t slot) const;
  // "date time", or "count Units".
  std::string SlotText(int64_t slot, bool display) const;

  bool hasTimeAxis = false;   // readings and a base interval
  bool dateMode = false;      // one time base for every logger: labels are dates and times
  uint32_t interval = 0;      // seconds
  uint32_t intervals = 0;     // span / interval
  uint32_t unit = 1;          // 86400, 3600, 60 or 1
  int32_t bias = 0;           // the document's zone, minutes
  CSysTime start;
};
