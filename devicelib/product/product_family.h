// How a request to a device of one product type is framed: the number of header bytes in
// front of a frame's payload and the lead byte every request frame starts with. One family
// object per device; several product types can share a family class and then differ only in
// the product type they report.
#pragma once

#include <cstdint>

#include "devicelib/base/lib_object.h"

class CConnection;

// How the frames of a product type's family look: the header bytes in front of a frame's
// payload, the lead byte every request starts with, and the checksum kind of its frames
// (0 where the type's device is not part of the library yet). A header length of 0 means
// the type has no family.
struct FrameFormat {
  uint16_t headerLength = 0;
  uint8_t leadByte = 0;
  uint16_t checksumKind = 0;
};
inline constexpr FrameFormat kNoFamily{};

class CProductFamily : public CLibObject {
 public:
  // owner: the connection errors are reported on (not owned).
  CProductFamily(CConnection* owner, uint32_t productType)
      : owner_(owner), productType_(productType) {}
  ~CProductFamily() override;

  // The number of header bytes in front of a frame's payload.
  virtual uint16_t GetHeaderLength() const = 0;
  // The first byte of every request frame.
  virtual uint8_t GetLeadByte() const = 0;

  CConnection* Owner() const { return owner_; }
  uint32_t ProductType() const { return productType_; }

 private:
  CConnection* owner_;
  uint32_t productType_;
};

// A family described by its two framing values alone; every family of the library's own
// product types is one of these, made by CreateProductFamily from its table.
class CFramedFamily : public CProductFamily {
 public:
  CFramedFamily(CConnection* owner, uint32_t productType, uint16_t headerLength,
                uint8_t leadByte)
      : CProductFamily(owner, productType), headerLength_(headerLength), leadByte_(leadByte) {}
  ~CFramedFamily() override;

  uint16_t GetHeaderLength() const override { return headerLength_; }
  uint8_t GetLeadByte() const override { return leadByte_; }

 private:
  uint16_t headerLength_;
  uint8_t leadByte_;
};
