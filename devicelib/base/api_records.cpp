#include "devicelib/base/api_records.h"

#include <cstdlib>
#include <cstring>

#include "devicelib/base/byte_order.h"
#include "devicelib/base/error_reporting.h"

void ClearSizedRecord(void* record, uint32_t size) {
  if (record == nullptr || size <= 4) return;
  std::memset(static_cast<uint8_t*>(record) + 4, 0, size - 4);
}

const void* SkipSizedRecords(const void* first, uint32_t n) {
  const uint8_t* at = static_cast<const uint8_t*>(first);
  if (at == nullptr) return nullptr;
  for (uint32_t i = 0; i < n; ++i) {
    at += LoadNative<uint32_t>(at);
  }
  return at;
}

void* SkipSizedRecords(void* first, uint32_t n) {
  return const_cast<void*>(SkipSizedRecords(static_cast<const void*>(first), n));
}

uint32_t ExtendedInfoSize(uint32_t productType) {
  switch (productType) {
    case 1: return 36;
    case 2: return 2132;
    case 3: case 4: return 52;
    case 5: case 9: case 11: return 1178;
    case 7: return 46;
    case 10: return 60;
    case 12: case 13: case 14: return 34;
    default: return 0;
  }
}

bool AllocExtendedInfo(CConnection* errorTarget, EXTENDED_INFO** out, uint32_t productType) {
  *out = nullptr;
  uint32_t size = ExtendedInfoSize(productType);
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
  if (mask == 0 || (mask & 1) != 0) return 0;
  for (uint16_t bit = 1; bit <= 13; ++bit) {
    if ((mask & (1u << bit)) != 0) return bit;
  }
  return (mask & 0x4000) != 0 ? 14 : 15;
}

bool IsValidTemperatureUnit(uint32_t unit) {
  uint16_t code = static_cast<uint16_t>(unit & 0xFFFF);
  return code == 1 || code == 2 || code == 8;
}
