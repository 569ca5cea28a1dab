/*
 * Sorts each sensor's readings that lie outside its specification into time totals: beyond the
 * lower limit, in bands of equal width next to the specification, and beyond the upper limit.
 * Build walks the shown readings of every track and feeds them to Statistics::Add. CellText later
 * turns those totals into text without reading the track again, so it shows the state of the last
 * Build.
 */
#include "program/reports/report_oos.h"

#include <algorithm>
#include <cmath>

#include "devicelib/include/vmapi_out_of_spec.h"
#include "program/document/logger.h"
#include "program/document/numeric_utils.h"
#include "program/binding/resource_module.h"

namespace {

// Band numbers beyond this are held at it: a band that far out cannot be told apart.
constexpr double kMaxBand = 4.0e15;

// Counts whole widths, so a distance of 0.8 with width 0.5 gives 1. The clamp comes before the
// cast because a huge quotient would not fit the integer.
int64_t BandNumber(double distance, double width) {
  const double n = std::trunc(distance / width);
  return static_cast<int64_t>(std::clamp(n, 0.0, kMaxBand));
}

}  // namespace

void CReportOOS::Statistics::Add(double x, bool half) {
  // Both ends of the specification count as inside.
  if (x >= specLow && x <= specHigh) return;
  const uint32_t d = VMAPI_OutOfSpecSeconds(interval, half ? 1 : 0);
  // The limits are tested before the bands, so a value exactly on a limit counts as beyond it and
  // gets no band.
  if (x <= lowLimit) {
    below += d;
  } else if (x >= highLimit) {
    above += d;
  } else if (x < specLow) {
    const int64_t n = BandNumber(specLow - x, width);
    // Keys below the specification start at -1 and those above at 0, so the two sides never share
    // a band. With specLow 2.0 and width 0.5, a value of 1.2 has n = 1, key -2 and the band 1.0 to
    // 1.5.
    Band& band = bands[-(n + 1)];
    band.low = specLow - static_cast<double>(n + 1) * width;
    band.high = specLow - static_cast<double>(n) * width;
    band.seconds += d;
  } else {
    const int64_t n = BandNumber(x - specHigh, width);
    Band& band = bands[n];
    band.low = specHigh + static_cast<double>(n) * width;
    band.high = specHigh + static_cast<double>(n + 1) * width;
    band.seconds += d;
  }
  total += d;
}

const CReportOOS::Band* CReportOOS::Statistics::BandAt(size_t index) const {
  if (index >= bands.size()) return nullptr;
  auto it = bands.begin();
  std::advance(it, static_cast<std::ptrdiff_t>(index));
  return &it->second;
}

void CReportOOS::LoadLabels() {
  title_.LoadString(8240);
  fromTo_.LoadString(8234);
  lessThan_.LoadString(8235);
  greaterThan_.LoadString(8236);
  none_.LoadString(8242);
}

void CReportOOS::Build() {
  CReport::Build();
  rows = 1;
  // Fresh records, so a second Build does not add to the totals of the first.
  elements_.assign(tracks_.size(), Statistics());
  for (size_t s = 0; s < tracks_.size(); ++s) {
    const CSeriesTrack& track = tracks_[s];
    Statistics& e = elements_[s];
    if (track.sensor != nullptr) {
      e.decimals = std::max<int>(0, track.sensor->Decimals);
      if (const SENSOR_UNIT_BLOCK* block = track.sensor->UnitBlock()) {
        e.lowLimit = block->WorkingLow;
        e.highLimit = block->WorkingHigh;
        e.specLow = block->SpecLow;
        e.specHigh = block->SpecHigh;
        e.width = VMAPI_OutOfSpecBandWidth(block->Increment);
      } else {
        e.width = 0.5;
      }
    }
    // Such a track keeps zero totals, and its column shows only the text for none.
    if (track.channel == nullptr) continue;
    e.interval = track.interval;
    uint32_t lo = 0;
    uint32_t hi = 0;
    track.ReadingsIn(firstReading, uint64_t{firstReading} + readingsShown, lo, hi);
    for (uint32_t j = lo; j < hi; ++j) {
      const READING_ENTRY* entry = track.Entry(j);
      if (entry == nullptr || (entry->status & kReadingAbsent) != 0) continue;
      // The flag goes to the ends of the range, even if the entry there is absent; the next
      // present reading does not inherit it.
      e.Add(entry->value, j == lo || j + 1 == hi);
    }
    // The grid section is as tall as its longest column; shorter columns return empty text below
    // their last entry.
    rows = std::max<uint32_t>(rows, static_cast<uint32_t>(1 + e.Rows()));
  }
}

// The count drops the remainder: 90 with a unit of 60 gives 1, and the name is then looked up for
// 180 instead of 90.
void CReportOOS::TimeInUnits(uint32_t t, uint32_t interval, unsigned long& count, std::string& unitName,
                             bool display) {
  const uint32_t unit = GetIntervalUnit(t);
  count = t / unit;
  const uint32_t named = t <= 1 ? interval : (t / unit <= 1 ? 2 * t : t);
  unitName = LoadIntervalUnitName(named, display);
}

std::string CReportOOS::CellText(int column, int row, bool display) const {
  if (column == 0) return row == 0 ? title_.Get(display) : std::string();
  const int e = column - static_cast<int>(firstValueColumn);
  if (e < 0 || static_cast<size_t>(e) >= elements_.size()) return {};
  const Statistics& s = elements_[static_cast<size_t>(e)];
  if (row == 0) return s.total != 0 ? FormatIntervalText(s.total, display) : none_.Get(display);
  // Without time below the lower limit its row is left out, so row 1 maps to b = 1, the first
  // band; b = 0 therefore occurs only when that time exists.
  const size_t b = s.below != 0 ? static_cast<size_t>(row - 1) : static_cast<size_t>(row);
  unsigned long count = 0;
  std::string name;
  if (b == 0) {
    TimeInUnits(s.below, s.interval, count, name, display);
    return FormatString(lessThan_.Get(display).c_str(), count, name.c_str(), s.decimals, s.lowLimit);
  }
  if (const Band* band = s.BandAt(b - 1)) {
    TimeInUnits(band->seconds, s.interval, count, name, display);
    return FormatString(fromTo_.Get(display).c_str(), count, name.c_str(), s.decimals, band->low, s.decimals,
                        band->high);
  }
  // With two bands this is b = 3: row 4 when the row for the lower limit is present, otherwise row
  // 3.
  if (b == s.bands.size() + 1 && s.above != 0) {
    TimeInUnits(s.above, s.interval, count, name, display);
    return FormatString(greaterThan_.Get(display).c_str(), count, name.c_str(), s.decimals, s.highLimit);
  }
  return {};
}

int CReportOOS::CellAlignment(int column, int /*row*/) const {
  return Qt::TextSingleLine | Qt::AlignVCenter | (column == 0 ? Qt::AlignHCenter : Qt::AlignRight);
}
