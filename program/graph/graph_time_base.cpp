/*
 * Lays every series on one grid of equally long slots and turns slots back into label text. Of
 * builds the grid from the data set; Place then finds the slot of a series' first reading and the
 * slots between its readings. Slot arithmetic is signed and rounds towards the floor, since a slot
 * may lie before the grid's start.
 */
#include "program/graph/graph_time_base.h"

#include <cmath>

#include "platform/win_format.h"
#include "program/document/brenic_doc.h"
#include "program/document/lang_text.h"
#include "program/document/logger.h"
#include "program/document/logger_selection.h"
#include "program/graph/graph_sensor_plot.h"
#include "program/binding/app_settings.h"

namespace {

int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  // C++ division cuts towards zero: -7 / 3 gives -2, and this step makes it -3. The divisor must
  // not be 0.
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

}  // namespace

// With firstSlot 4 and 3 slots per reading, slot 9 gives reading 2 (slot 10) here and reading 1
// (slot 7) from LastReadingAtOrBefore.
int64_t CSeriesPlacement::FirstReadingAtOrAfter(int64_t slot) const {
  return CeilDiv(slot - firstSlot, slotsPerReading);
}

int64_t CSeriesPlacement::LastReadingAtOrBefore(int64_t slot) const {
  return FloorDiv(slot - firstSlot, slotsPerReading);
}

CGraphTimeBase CGraphTimeBase::Of(CBrenicDoc& doc) {
  CGraphTimeBase base;
  const CGraphDataSet& data = doc.DataSet();
  base.bias = doc.GetTimeZoneBias();
  data.GetStartTime(base.start, base.bias);
  base.dateMode = (data.state & CGraphDataSet::kSingleBase) == CGraphDataSet::kSingleBase;
  base.unit = data.intervalUnit > 0 ? static_cast<uint32_t>(data.intervalUnit) : 1;
  // Returning here leaves hasTimeAxis false and keeps the division below from meeting a zero
  // interval.
  if (data.mostReadings == 0 || data.commonInterval <= 0) return base;
  base.interval = static_cast<uint32_t>(data.commonInterval);
  base.intervals = data.span / base.interval;
  base.hasTimeAxis = true;
  return base;
}

bool CGraphTimeBase::Place(CBrenicDoc& doc, const CGraphSensorPlot& plot, CSeriesPlacement& out) const {
  if (!hasTimeAxis) return false;
  const CLogger* logger = plot.Logger();
  if (logger == nullptr) return false;
  // An interval that is no multiple of the grid's would put readings between slots.
  const uint32_t own = logger->Interval();
  // A trip with readings but no interval has no place in time.
  if (own == 0 || own % interval != 0) return false;
  const SELECTION_ENTRY* entry = doc.DataSet().GetSeriesEntry(plot.series);
  CSysTime first = logger->GetFirstReadingTime(bias);
  if (entry != nullptr) first.AddSeconds(entry->offset);
  // A first reading off the grid goes to the slot before it: 90 seconds before the start, with
  // 60-second slots, is slot -2.
  out.firstSlot = FloorDiv(first.DiffSeconds64(start), interval);
  out.slotsPerReading = own / interval;
  out.count = plot.summary != nullptr ? plot.summary->Count() : plot.ReadingCount();
  return out.count > 0;
}

CSysTime CGraphTimeBase::SlotTime(int64_t slot) const {
  CSysTime time = start;
  // The product is formed in 64 bits; in 32 bits a long trip could overflow before the split
  // below.
  int64_t seconds = slot * static_cast<int64_t>(interval);
  // AddSeconds takes an int: long spans go in whole days first.
  while (seconds > 86400LL * 10000) {
    time.AddDays(10000);
    seconds -= 86400LL * 10000;
  }
  time.AddSeconds(static_cast<int>(seconds));
  return time;
}

std::string CGraphTimeBase::DateText(int64_t slot) const {
  const CAppSettings* settings = GetAppSettings();
  const CSysTime time = SlotTime(slot);
  const plat::WinLocaleData names = settings != nullptr ? settings->m_localeInfo.names : plat::EnglishUsLocaleData();
  const std::string pattern = settings != nullptr ? settings->GetDateFormatPattern() : "M/d/yyyy";
  return plat::FormatDate(time, pattern, names).value_or("");
}

std::string CGraphTimeBase::TimeText(int64_t slot) const {
  const CAppSettings* settings = GetAppSettings();
  const CSysTime time = SlotTime(slot);
  const plat::WinLocaleData names = settings != nullptr ? settings->m_localeInfo.names : plat::EnglishUsLocaleData();
  const std::string pattern = settings != nullptr ? settings->GetTimeFormatPattern(true) : "h:mm:ss tt";
  return plat::FormatTime(time, pattern, names).value_or("");
}

std::string CGraphTimeBase::ElapsedText(int64_t slot) const {
  // Partial units are dropped: slot 3 of 1800 seconds, counted in hours, reads 1.
  const int64_t value = slot * static_cast<int64_t>(interval) / static_cast<int64_t>(unit == 0 ? 1 : unit);
  return std::to_string(value);
}

std::string CGraphTimeBase::SlotText(int64_t slot, bool display) const {
  if (dateMode) return DateText(slot) + " " + TimeText(slot);
  return ElapsedText(slot) + " " + LoadIntervalUnitName(unit * 2, display);
}
