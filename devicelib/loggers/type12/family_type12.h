// The framing of the type-13 and type-14 loggers: every request goes out as the lead byte
// 0xA3, the request bytes and an 8-bit sum of everything before it; every reply comes back
// with the same lead byte, one status byte, its data and the same kind of sum. Product type
// 12 (a logger known only from a reader or a data file) has no family.
#pragma once

#include <cstdint>

#include "devicelib/loggers/product_family.h"

inline constexpr uint8_t kType12LeadByte = 0xA3;
inline constexpr uint16_t kType12HeaderLength = 1;

class CFamilyType12 : public CFramedFamily {
 public:
  // productType: 13 or 14, the type the family reports.
  CFamilyType12(CConnection* owner, uint32_t productType)
      : CFramedFamily(owner, productType, kType12HeaderLength, kType12LeadByte) {}
  ~CFamilyType12() override;
};
