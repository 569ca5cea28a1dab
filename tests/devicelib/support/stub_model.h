// A product model that answers nothing from a device: enough for code that only asks that
// a model of a product type exists, or for tests that override the one step they watch.
#pragma once

#include <cstdint>

#include "devicelib/product/product_model.h"

class StubModel : public CProductModel {
 public:
  StubModel(CConnection* owner, uint32_t type) : CProductModel(owner, 0, 0, 0, 0, 0), type_(type) {}
  uint32_t GetProductType() const override { return type_; }
  bool CheckFirmwareVersion(uint32_t) override { return true; }
  bool DecodeInfo(INFO_REQUEST*, CMemBlockList&, CDevice&) override { return false; }
  bool BuildReadRequest(CRequestBlocks&, uint32_t, uint32_t) override { return false; }
  bool BuildInfoRequest(CBlockTransfer&, INFO_REQUEST*) override { return false; }
  bool EncodeInfo(CBlockTransfer&, INFO_REQUEST*, CDevice&) override { return false; }
  bool ParseReplyBlock(CMemBlock&, uint32_t) override { return false; }
  bool PrepareRequest(CMemBlock&) override { return false; }
  bool ParseVersionReply(CMemBlock&) override { return false; }
  bool ParseStatusReply(CMemBlock&) override { return false; }
  bool GetParameterLocation(CParamLocation&, uint32_t, uint32_t) override { return false; }
  bool GetParameter(void*, const CMemBlock&, uint32_t, uint32_t) override { return false; }
  bool SetParameter(CMemBlock&, uint32_t, uint32_t, uint32_t) override { return false; }
  bool BuildModelName(char*, uint32_t, const CChannelSet*) override { return false; }

 private:
  uint32_t type_;
};
