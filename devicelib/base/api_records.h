// Helpers shared by every code that fills or walks the API records.
#pragma once

#include <cstdint>

#include "vmapi.h"

// Zeroes a caller's record after its size field; nothing for sizes up to 4.
void ClearSizedRecord(void* record, uint32_t size);

// Before a decode fills a request afresh: every information record cleared, and each
// channel record (of the full size) disabled, with no kinds and no measurement flags; the
// rest of a channel record (units asked for, texts) stays.
void ClearDecodedRecords(INFO_REQUEST* request);

// The record n places after first in an array of records that each begin with their
// own u32 size (channel records, reading entries). A null start stays null.
void* SkipSizedRecords(void* first, uint32_t n);
const void* SkipSizedRecords(const void* first, uint32_t n);

// Allocates (calloc; release with free) a zeroed extended-information record of the
// product type's size with its size and product type filled in. A product type
// without such a record gives *out = null and success. When memory runs out the
// error goes to errorTarget (extended value: the size) and the result is false.
bool AllocExtendedInfo(CConnection* errorTarget, EXTENDED_INFO** out, uint32_t productType);

// Size of the product type's extended-information record; 0 when it has none.
uint32_t ExtendedInfoSize(uint32_t productType);

// Turns a one-bit kind or field mask into an index: 0 for an empty mask or one with
// bit 0 set; else the lowest set bit, 1 to 13; beyond that 14 when bit 14 is set and
// 15 otherwise.
uint16_t LowestBitIndex(uint16_t mask);

// True for the temperature scales 1 (Celsius), 2 (Fahrenheit) and 8 (Kelvin), judged
// on the low 16 bits.
bool IsValidTemperatureUnit(uint32_t unit);

// The first channel record of a request when its size holds a whole record, else null.
CHANNEL_RECORD* FirstChannelRecord(INFO_REQUEST* request);
// The unit word of the request's readings record by its reading kind; null without one.
uint16_t* ReadingsUnitOf(INFO_REQUEST* request);
// Before the decode of a device that shows one temperature unit: every record cleared
// after its size field, except the units the caller asked for: a readings record's unit
// that is a scale, and each whole channel record's temperature block unit.
void ClearRecordsKeepingUnits(INFO_REQUEST* request);
// A device's description into the about record and the information record (the older,
// shorter form of the latter keeps its 32-byte field).
void PutDescription(INFO_REQUEST* request, const char* text);
// The description into the information record alone, as PutDescription; null: nothing.
void PutGeneralDescription(GENERAL_INFO* general, const char* text);
// The information record's limit word, in the older form where its size reaches that form's
// offset; null: nothing.
void PutGeneralLimit(GENERAL_INFO* general, uint32_t limit);
// A device that shows one temperature unit gives it to the records that ask for none of
// their own: the first channel record's display unit (and its temperature block's unit
// when that is not a scale), the readings record's unit when 0, the current reading's
// unit when it is not a scale.
void ShowDeviceUnit(INFO_REQUEST* request, uint16_t unit);
