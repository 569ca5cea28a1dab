/*
 * Lets one readings walk serve both request layouts and the three entry kinds. The kind alone
 * decides how the untyped request pointer is cast, so it must match the record passed in.
 * Preparing a request zeroes its head, so it has to come before the header is filled; entries go
 * to the caller's own array.
 */
#include "devicelib/device/readings_request.h"

#include <cstring>

#include "devicelib/channels/sensor_channel.h"

size_t ReadingEntrySize(uint32_t kind) {
  return kind == READING_KIND_VALUES         ? sizeof(double)
         : kind == READING_KIND_VALUE_STATUS ? sizeof(READING_VALUE_STATUS)
                                             : sizeof(READING_ENTRY);
}

void*& ReadingEntriesOf(void* request, uint32_t kind) {
  if (kind == READING_KIND_TIMED) return static_cast<READINGS_REQUEST_KIND2*>(request)->entries;
  return static_cast<READINGS_REQUEST*>(request)->entries;
}

uint16_t& ReadingUnitOf(void* request, uint32_t kind) {
  if (kind == READING_KIND_TIMED) return static_cast<READINGS_REQUEST_KIND2*>(request)->unit;
  return static_cast<READINGS_REQUEST*>(request)->unit;
}

// The entry count sits at the same place in both request layouts.
uint32_t& ReadingCountOf(void* request) { return static_cast<READINGS_REQUEST*>(request)->count; }

void ClearReadingsRequest(void* request, uint32_t kind) {
  // Taken before the memset, which wipes the pointer field as well.
  void* entries = ReadingEntriesOf(request, kind);
  const size_t size = kind == READING_KIND_TIMED ? sizeof(READINGS_REQUEST_KIND2)
                                                 : sizeof(READINGS_REQUEST);
  std::memset(static_cast<uint8_t*>(request) + 4, 0, size - 4);
  ReadingEntriesOf(request, kind) = entries;
}

uint16_t PrepareReadingsRequest(void* request, uint32_t kind, CSensorChannel* channel) {
  uint16_t& unit = ReadingUnitOf(request, kind);
  // Read before the clear, which zeroes the unit. The reference still points into the request, so
  // assigning to it below stores the unit there, and without a channel it stays 0.
  const uint16_t asked = unit;
  ClearReadingsRequest(request, kind);
  if (channel == nullptr) return 0;
  if (channel->IsUnitSupported(asked)) channel->SetDisplayUnit(asked);
  unit = channel->GetDisplayUnit();
  return unit;
}

void FillReadingsHeader(void* request, uint32_t kind, uint16_t unit, uint32_t interval,
                        bool counter, const SYSTEMTIME& firstTime, int32_t zone,
                        const char (&unitText)[8]) {
  char text[8] = {};
  // At most 7 characters are copied into the zeroed buffer, so the text stays terminated even when
  // the source fills all 8 bytes.
  std::memcpy(text, unitText, strnlen(unitText, sizeof text - 1));
  if (kind == READING_KIND_TIMED) {
    auto* r = static_cast<READINGS_REQUEST_KIND2*>(request);
    r->unit = unit;
    r->firstTime = firstTime;
    // A negative zone keeps its bit pattern: -3600 is stored as 4294963696.
    r->zero = static_cast<uint32_t>(zone);
    std::memcpy(r->unitText, text, sizeof r->unitText);
  } else {
    auto* r = static_cast<READINGS_REQUEST*>(request);
    r->unit = unit;
    r->interval = interval;
    r->isCounter = counter ? 1 : 0;
    r->firstTime = firstTime;
    r->zero = static_cast<uint32_t>(zone);
    std::memcpy(r->unitText, text, sizeof r->unitText);
  }
}

uint16_t ReadingLimitStatus(double value, const MEASUREMENT_BLOCK& block) {
  uint16_t status = 0;
  // Limits are exclusive and thresholds inclusive: with both high bounds at 30, a value of 30
  // earns only the threshold bit.
  if (value > block.highLimit) status |= READING_ABOVE_HIGH_LIMIT;
  if (value < block.lowLimit) status |= READING_BELOW_LOW_LIMIT;
  if (value >= block.highThreshold) status |= READING_AT_HIGH_THRESHOLD;
  if (value <= block.lowThreshold) status |= READING_AT_LOW_THRESHOLD;
  return status;
}

void StoreReadingEntry(void* entries, uint32_t kind, uint32_t e, double value, uint16_t status,
                       const SYSTEMTIME& time) {
  // The caller must have room for entry e; the step is the kind's whole entry size.
  uint8_t* entry = static_cast<uint8_t*>(entries) + ReadingEntrySize(kind) * e;
  std::memcpy(entry, &value, sizeof value);
  // The status follows the 8-byte value and the time follows the 2-byte status; copying bytes asks
  // no alignment of the caller's array.
  if (kind != READING_KIND_VALUES) std::memcpy(entry + 8, &status, sizeof status);
  if (kind == READING_KIND_TIMED) std::memcpy(entry + 10, &time, sizeof time);
}
