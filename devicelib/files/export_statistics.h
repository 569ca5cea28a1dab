// The figures an export prints for each enabled channel: the number of readings, their
// mean, highest and lowest value, and the out-of-specification bands: slices one band
// width (the measurement block's increment) wide beyond the specification limits, each
// with the number of readings that fell into it and the time they stand for, by the rules
// of vmapi_out_of_spec.h. One object lives in every
// export writer, filled once after the readings.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "devicelib/base/lib_object.h"
#include "vmapi.h"

struct OUT_OF_SPEC_BAND {
  uint32_t readingCount;
  double lowEdge;
  double highEdge;
  uint64_t seconds;  // the time its readings stand for
};

struct CHANNEL_STATISTICS {
  uint32_t readingCount = 0;  // the readings present
  double mean = 0;  // 0 when the count is 0
  double highest = 0;
  double lowest = 0;
  // Ascending by low edge; no two share a low edge.
  std::vector<OUT_OF_SPEC_BAND> bands;
};

class CExportStatistics : public CLibObject {
 public:
  // Errors go to owner (not owned; an unusable one sends them to the thread's last error).
  explicit CExportStatistics(CConnection* owner) : owner_(owner) {}
  ~CExportStatistics() override;

  // Clears, then fills every channel whose record is enabled (flags bit 0) from its
  // readings request: readings from the record's first reading index up to the request's
  // count, `interval` seconds apart, leaving out those whose status marks them absent
  // (a channel of absent readings only has a count of 0). VMAPI_ERR_PARAMETER for a count
  // of 0 or missing arrays. A channel whose first reading cannot be read (no buffer, or
  // the first index not below the count) clears everything and fails without a code of
  // its own.
  bool Compute(uint16_t channelCount, const READINGS_REQUEST* requests,
               const CHANNEL_RECORD* records, uint32_t interval);
  void Clear();

  uint16_t ChannelCount() const { return static_cast<uint16_t>(channels_.size()); }
  // The figures of a channel; null beyond the count.
  const CHANNEL_STATISTICS* Channel(uint16_t index) const {
    return index < channels_.size() ? &channels_[index] : nullptr;
  }

  // The band a value outside the specification falls into: above the high limit the band
  // [high + k w, high + (k + 1) w), below the low limit (low - (k + 1) w, low - k w], k
  // the whole number of band widths between the limit and the value. A width that is not
  // a positive number counts as 0 (both edges on the limit); k is held to 0..2^32 - 1
  // however far (or infinitely far) the value lies. False for a value within the limits
  // (the limits included), for one that is not a number, and when an edge comes out as
  // no number (an infinite limit).
  static bool BandOf(double value, double high, double low, double width, double& lowEdge,
                     double& highEdge);

 private:
  CConnection* owner_;
  std::vector<CHANNEL_STATISTICS> channels_;
};
