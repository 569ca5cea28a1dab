#include "devicelib/files/export_statistics.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <new>

#include "devicelib/base/api_records.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/device/unpack_reading.h"
#include "vmapi_out_of_spec.h"

namespace {

// Status bits of a reading that is not there: one before the trip's first valid reading,
// or one the logger could not give.
constexpr uint16_t kReadingAbsent = READING_BEFORE_FIRST_VALID | kReadingUnreadable;

// Whole band widths between a limit and a value `distance` beyond it.
double BandSteps(double distance, double width) {
  if (width == 0) return 0;
  const double steps = std::trunc(distance / width);
  // NaN (an infinite distance over an infinite width) and anything beyond 32 bits land in
  // the last band that can be counted.
  if (!(steps < 4294967296.0)) return 4294967295.0;
  return steps;
}

}  // namespace

CExportStatistics::~CExportStatistics() { Clear(); }

void CExportStatistics::Clear() { channels_.clear(); }

bool CExportStatistics::BandOf(double value, double high, double low, double width,
                               double& lowEdge, double& highEdge) {
  if (!(width > 0) || std::isinf(width)) width = 0;
  if (value > high) {
    lowEdge = high + BandSteps(value - high, width) * width;
    highEdge = lowEdge + width;
  } else if (value < low) {
    highEdge = low - BandSteps(low - value, width) * width;
    lowEdge = highEdge - width;
  } else {
    return false;
  }
  // Only an infinite limit with an enormous width gets here.
  return !std::isnan(lowEdge) && !std::isnan(highEdge);
}

bool CExportStatistics::Compute(uint16_t channelCount, const READINGS_REQUEST* requests,
                                const CHANNEL_RECORD* records, uint32_t interval) {
  Clear();
  if (channelCount == 0 || requests == nullptr || records == nullptr) {
    SetError(owner_, VMAPI_ERR_PARAMETER, 0, nullptr);
    return false;
  }
  try {
    channels_.resize(channelCount);
  } catch (const std::bad_alloc&) {
    SetError(owner_, VMAPI_ERR_PARAMETER, 0, nullptr);
    return false;
  }

  for (uint16_t c = 0; c < channelCount; ++c) {
    const CHANNEL_RECORD& record = records[c];
    if ((record.flags & CHANNEL_FLAG_ENABLED) == 0) continue;
    const READINGS_REQUEST& request = requests[c];
    const auto* values = static_cast<const READING_VALUE_STATUS*>(request.entries);
    const uint32_t first = record.firstValidReading;
    // A channel without a reading to start from: nothing to export (a logger that has
    // logged nothing yet), which the caller hears as such.
    if (values == nullptr || first >= request.count) {
      Clear();
      SetError(owner_, VMAPI_ERR_NO_LOG_DATA, 0, nullptr);
      return false;
    }
    const size_t blockIndex =
        std::min<size_t>(LowestBitIndex(record.kindSelected), MEASUREMENT_BLOCK_COUNT - 1);
    const MEASUREMENT_BLOCK& block = record.blocks[blockIndex];
    const double high = block.highLimit;
    const double low = block.lowLimit;
    const double width = VMAPI_OutOfSpecBandWidth(block.alarmC);  // from the block's increment

    CHANNEL_STATISTICS& stats = channels_[c];
    // Bands by low edge while counting; a channel far out of its specification can have
    // as many bands as readings.
    std::map<double, OUT_OF_SPEC_BAND> bands;
    double sum = 0;
    for (uint32_t r = first; r < request.count; ++r) {
      // An absent reading counts nowhere, as in the program's reports.
      if ((values[r].status & kReadingAbsent) != 0) continue;
      const double v = values[r].value;
      if (stats.readingCount == 0) {
        stats.highest = v;
        stats.lowest = v;
        sum = v;
      } else {
        sum += v;
        if (v > stats.highest) stats.highest = v;
        if (v < stats.lowest) stats.lowest = v;
      }
      ++stats.readingCount;
      double lowEdge = 0;
      double highEdge = 0;
      if (!BandOf(v, high, low, width, lowEdge, highEdge)) continue;
      try {
        auto [it, added] = bands.try_emplace(lowEdge, OUT_OF_SPEC_BAND{0, lowEdge, highEdge, 0});
        ++it->second.readingCount;
        it->second.seconds += VMAPI_OutOfSpecSeconds(interval, r == first || r + 1 == request.count);
      } catch (const std::bad_alloc&) {
        // That one reading stays out of the bands; the rest goes on.
        SetError(owner_, VMAPI_ERR_OUT_OF_MEMORY,
                 static_cast<uint32_t>((bands.size() + 1) * sizeof(OUT_OF_SPEC_BAND)), nullptr);
      }
    }
    stats.mean = stats.readingCount != 0 ? sum / stats.readingCount : sum;
    try {
      stats.bands.reserve(bands.size());
      for (const auto& [edge, band] : bands) stats.bands.push_back(band);
    } catch (const std::bad_alloc&) {
      SetError(owner_, VMAPI_ERR_OUT_OF_MEMORY,
               static_cast<uint32_t>(bands.size() * sizeof(OUT_OF_SPEC_BAND)), nullptr);
      stats.bands.clear();
    }
  }
  return true;
}
