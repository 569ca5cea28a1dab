// The readings request records as the readings walks fill them: their three entry kinds,
// the fields both layouts share, the status bits a reading earns against its limits, and
// the store of one entry.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vmapi_records.h"

class CSensorChannel;

// Bytes of one entry of a reading kind (READING_KIND_*).
size_t ReadingEntrySize(uint32_t kind);

// The caller's entries pointer, unit and count of a request of either layout.
void*& ReadingEntriesOf(void* request, uint32_t kind);
uint16_t& ReadingUnitOf(void* request, uint32_t kind);
uint32_t& ReadingCountOf(void* request);

// Zeroes a request after its size word, keeping the caller's entries pointer.
void ClearReadingsRequest(void* request, uint32_t kind);
// Clears a request as ClearReadingsRequest does and gives it the unit of the channel it
// asks for: the unit it asked for when the channel takes it (the channel then shows that
// unit), else the channel's display unit; 0 without a channel. Returns the unit.
uint16_t PrepareReadingsRequest(void* request, uint32_t kind, CSensorChannel* channel);

// Fills the out fields of a request's head: unit used, interval (kinds 0 and 1), counter
// flag (kinds 0 and 1), time of the first reading returned, the zone difference in
// seconds, and the channel's unit text (cut to its 8 bytes). The count is the walk's.
void FillReadingsHeader(void* request, uint32_t kind, uint16_t unit, uint32_t interval,
                        bool counter, const SYSTEMTIME& firstTime, int32_t zone,
                        const char (&unitText)[8]);

// The limit and alarm bits of a value against its measurement block.
uint16_t ReadingLimitStatus(double value, const MEASUREMENT_BLOCK& block);

// Writes entry e of the entries array: the value, and for kinds 1 and 2 the status, and
// for kind 2 the time.
void StoreReadingEntry(void* entries, uint32_t kind, uint32_t e, double value, uint16_t status,
                       const SYSTEMTIME& time);
