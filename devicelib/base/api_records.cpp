/*
 * Walks, clears and fills the records of a request, whose layouts are told apart by the size each
 * record states at its start. Channel records lie one after another and are reached by adding up
 * those sizes, so clearing leaves the size fields alone and the walk still works afterwards. A
 * decode begins with ClearDecodedRecords or ClearRecordsKeepingUnits and then writes its values.
 * ShowDeviceUnit belongs after the clearing, which would otherwise wipe the display unit it sets.
 */
#include "devicelib/base/api_records.h"

#include <cstdlib>
#include <cstring>

#include "devicelib/base/byte_order.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/base/product_type_rows.h"
#include "devicelib/base/sized_record.h"

void ClearSizedRecord(void* record, uint32_t size) {
  // Without this test a size of 3 would make size - 4 wrap around to 4294967295.
  if (record == nullptr || size <= 4) return;
  std::memset(static_cast<uint8_t*>(record) + 4, 0, size - 4);
}

const void* SkipSizedRecords(const void* first, uint32_t n) {
  const uint8_t* at = static_cast<const uint8_t*>(first);
  if (at == nullptr) return nullptr;
  for (uint32_t i = 0; i < n; ++i) {
    // Sizes of 40 and 48 with n = 2 lead to byte 88. Every record stepped over must hold a valid
    // size: a size of 0 would leave the walk on the same record. LoadNative allows records at any
    // alignment.
    at += LoadNative<uint32_t>(at);
  }
  return at;
}

void* SkipSizedRecords(void* first, uint32_t n) {
  return const_cast<void*>(SkipSizedRecords(static_cast<const void*>(first), n));
}

namespace {

// The measurement block of the temperature kind.
constexpr size_t kTemperatureBlock = 3;

// The sizes the public header states. The base station (type 15) is left out: its record
// is filled only when a caller brings one, the library's own reads and files make none.
constexpr ProductTypeValue<uint32_t> kExtendedInfoSizes[] = {
    {{1}, EXTENDED_INFO_TYPE1_SIZE},   {{2}, EXTENDED_INFO_TYPE2_SIZE},
    {{3}, EXTENDED_INFO_TYPE3_SIZE},   {{4}, EXTENDED_INFO_TYPE4_SIZE},
    {{5}, EXTENDED_INFO_TYPE5_SIZE},   {{7}, EXTENDED_INFO_TYPE7_SIZE},
    {{9}, EXTENDED_INFO_TYPE9_SIZE},   {{10}, EXTENDED_INFO_TYPE10_SIZE},
    {{11}, EXTENDED_INFO_TYPE11_SIZE}, {{12}, EXTENDED_INFO_TYPE12_SIZE},
    {{13}, EXTENDED_INFO_TYPE13_SIZE}, {{14}, EXTENDED_INFO_TYPE14_SIZE},
};

}  // namespace

uint32_t ExtendedInfoSize(uint32_t productType) {
  return ValueForProductType(kExtendedInfoSizes, productType, 0u);
}

bool AllocExtendedInfo(CConnection* errorTarget, EXTENDED_INFO** out, uint32_t productType) {
  *out = nullptr;
  uint32_t size = ExtendedInfoSize(productType);
  // Success with a null record is a normal outcome, for example for type 15, so callers must test
  // the pointer as well as the result.
  if (size == 0) return true;
  auto* record = static_cast<EXTENDED_INFO*>(std::calloc(1, size));
  if (record == nullptr) {
    SetError(errorTarget, VMAPI_ERR_OUT_OF_MEMORY, size, nullptr);
    return false;
  }
  record->size = size;
  record->productType = productType;
  *out = record;
  return true;
}

uint16_t LowestBitIndex(uint16_t mask) {
  // An empty mask and one with bit 0 set both give 0, so a caller that must tell them apart has to
  // test the mask itself. A mask of 0x0028 gives 3.
  if (mask == 0 || (mask & 1) != 0) return 0;
  for (uint16_t bit = 1; bit <= 13; ++bit) {
    if ((mask & (1u << bit)) != 0) return bit;
  }
  // Only bits 14 and 15 can be left here: 0xC000 gives 14 and 0x8000 gives 15.
  return (mask & 0x4000) != 0 ? 14 : 15;
}

bool IsValidTemperatureUnit(uint32_t unit) {
  // The high half is dropped, so 0x00010002 passes as 2.
  uint16_t code = static_cast<uint16_t>(unit & 0xFFFF);
  return code == 1 || code == 2 || code == 8;
}

namespace {

// The information records cleared after their size fields.
void ClearInformation(INFO_REQUEST* request) {
  ClearRecord(request->about);
  ClearRecord(request->general);
  ClearRecord(request->logging);
  ClearRecord(request->readingsInfo);
  ClearRecord(request->display);
  ClearRecord(request->extended);
}

}  // namespace

void ClearDecodedRecords(INFO_REQUEST* request) {
  ClearInformation(request);
  for (uint16_t i = 0; request->channels != nullptr && i < request->channelCount; ++i) {
    auto* record = static_cast<CHANNEL_RECORD*>(SkipSizedRecords(request->channels, i));
    // A shorter record may end before the fields below, so it is left alone; the walk still steps
    // over it by its own size.
    if (record->size < CHANNEL_RECORD_SIZE) continue;
    record->flags &= static_cast<uint16_t>(~CHANNEL_FLAG_ENABLED);
    record->kindsSupported = 0;
    record->kindSelected = 0;
    for (MEASUREMENT_BLOCK& block : record->blocks) block.flags = 0;
  }
}

CHANNEL_RECORD* FirstChannelRecord(INFO_REQUEST* request) {
  if (request->channels == nullptr || request->channelCount == 0) return nullptr;
  // Only the first record is judged: when it is too short the result is null, even if a whole one
  // follows.
  return request->channels->size >= CHANNEL_RECORD_SIZE ? request->channels : nullptr;
}

uint16_t* ReadingsUnitOf(INFO_REQUEST* request) {
  if (request->readings == nullptr) return nullptr;
  // The timed kind has a layout of its own, so readingKind must already describe the record that
  // readings points to.
  if (request->readingKind == READING_KIND_TIMED) {
    return &reinterpret_cast<READINGS_REQUEST_KIND2*>(request->readings)->unit;
  }
  return &request->readings->unit;
}

void PutDescription(INFO_REQUEST* request, const char* text) {
  PutTextField(request->about, &ABOUT_INFO::description, text);
  PutGeneralDescription(request->general, text);
}

void PutGeneralDescription(GENERAL_INFO* general, const char* text) {
  if (general == nullptr) return;
  const size_t width = general->size < GENERAL_INFO_SIZE ? GENERAL_INFO_OLD_DESCRIPTION_LENGTH
                                                         : sizeof general->description;
  PutTextClipped(general, general->size, MemberOffset(&GENERAL_INFO::description), width, text);
}

void PutGeneralLimit(GENERAL_INFO* general, uint32_t limit) {
  if (general == nullptr) return;
  if (general->size >= GENERAL_INFO_SIZE) {
    PutField(general, &GENERAL_INFO::limit, limit);
  } else if (general->size > GENERAL_INFO_OLD_LIMIT_OFFSET) {
    PutFieldAt<uint32_t>(general, general->size, GENERAL_INFO_OLD_LIMIT_OFFSET, limit);
  }
}

void ClearRecordsKeepingUnits(INFO_REQUEST* request) {
  // The unit must be read before the clearing zeroes it. A unit of 8 is kept, while 5 becomes 0,
  // which ShowDeviceUnit later takes as no unit asked for.
  uint16_t* readingsUnit = ReadingsUnitOf(request);
  const uint16_t keptUnit =
      readingsUnit != nullptr && IsValidTemperatureUnit(*readingsUnit) ? *readingsUnit : 0;
  ClearInformation(request);
  ClearRecord(request->currentReadings);
  if (request->readings != nullptr) {
    ClearSizedRecord(request->readings, request->readings->size);
    *readingsUnit = keptUnit;
  }
  for (uint16_t i = 0; request->channels != nullptr && i < request->channelCount; ++i) {
    auto* record = static_cast<CHANNEL_RECORD*>(SkipSizedRecords(request->channels, i));
    if (record->size < CHANNEL_RECORD_SIZE) continue;
    // Kept without a check, unlike the readings unit; ShowDeviceUnit replaces a value that is no
    // scale, but in the first channel only.
    const uint16_t unit = record->blocks[kTemperatureBlock].unit;
    ClearSizedRecord(record, record->size);
    record->blocks[kTemperatureBlock].unit = unit;
  }
}

void ShowDeviceUnit(INFO_REQUEST* request, uint16_t unit) {
  if (CHANNEL_RECORD* channel = FirstChannelRecord(request)) {
    channel->displayUnit = unit;
    MEASUREMENT_BLOCK& block = channel->blocks[kTemperatureBlock];
    if (!IsValidTemperatureUnit(block.unit)) block.unit = unit;
  }
  // Only 0 counts as unset here, so any other value stays, even one that is no scale.
  if (uint16_t* readings = ReadingsUnitOf(request); readings != nullptr && *readings == 0) {
    *readings = unit;
  }
  CURRENT_READING* current = request->currentReadings;
  if (current != nullptr && !IsValidTemperatureUnit(GetField(current, &CURRENT_READING::unit))) {
    PutField(current, &CURRENT_READING::unit, unit);
  }
}
