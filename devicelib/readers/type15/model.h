// The product model of the base station (see type15.h for its commands and replies). What
// it knows is learnt from the station's replies or a saved image: identity and versions,
// the radio band, the rates it offers and the rate it listens at.
#pragma once

#include <cstdint>

#include "devicelib/product/product_model.h"
#include "devicelib/readers/fast_link/addressed_device.h"
#include "devicelib/readers/fast_link/fast_link.h"
#include "devicelib/readers/type15/type15.h"
#include "platform/systemtime.h"

class CModelType15 : public CProductModel, public fastlink::CLinkedModel {
 public:
  explicit CModelType15(CConnection* owner);
  ~CModelType15() override;

  // ---- CProductModel ----
  // The common image header, the base part, the clock-read time, the band, the rate mask,
  // the negotiated rate and the identity word.
  bool LoadImage(CDataFile& stream) override;
  bool SaveImage(CDataFile& stream) override;
  bool GetCapability(uint32_t code, void* out) const override;
  uint32_t GetProductType() const override { return type15::kProductType; }
  // Every firmware version is served.
  bool CheckFirmwareVersion(uint32_t mode) override;
  // The set-rate request's rate lowered to the port's; false for any other request.
  bool CheckPortSpeed(CRequestBlocks& request, uint32_t fastest) override;
  bool DecodeInfo(INFO_REQUEST* request, CMemBlockList& blocks, CDevice& device) override;
  // Flag 0: the identify request; anything else nothing to read (false, no error).
  bool BuildReadRequest(CRequestBlocks& request, uint32_t flag, uint32_t reserved) override;
  // Flag 0: the identify (behind a set-rate request back to the default rate when the
  // station may listen elsewhere).
  bool BuildReadRequestList(CBlockTransfer& transfer, uint32_t flag, uint32_t reserved,
                            bool notFromImage, bool flagB) override;
  bool BuildInfoRequest(CBlockTransfer& transfer, INFO_REQUEST* request) override;
  // Programming is not part of the library yet: VMAPI_ERR_UNSUPPORTED.
  bool EncodeInfo(CBlockTransfer& transfer, INFO_REQUEST* request, CDevice& device) override;
  bool ParseReplyBlock(CMemBlock& reply, uint32_t argument) override;
  bool PrepareReply(CMemBlock& reply) override;
  bool PrepareRequest(CMemBlock& request) override;
  bool ParseVersionReply(CMemBlock& reply) override;
  // The station has no status block: true.
  bool ParseStatusReply(CMemBlock& reply) override;
  // The station has no addressable parameters: true without a location.
  bool GetParameterLocation(CParamLocation& out, uint32_t parameterId, uint32_t argument) override;
  bool GetParameter(void* out, const CMemBlock& block, uint32_t parameterId,
                    uint32_t argument) override;
  bool SetParameter(CMemBlock& block, uint32_t value, uint32_t parameterId,
                    uint32_t argument) override;
  // "NW-TB", and "-%hu" of the band in hundreds of MHz when the band is known.
  bool BuildModelName(char* buffer, uint32_t size, const CChannelSet* channels) override;

  // ---- fastlink::CLinkedModel ----
  fastlink::CFastLink& Link() override { return link_; }
  bool BuildIdentify(CRequestBlocks& blocks) override { return BuildReadRequest(blocks, 0, 0); }

  uint16_t Band() const { return band_; }
  uint32_t IdentityWord() const { return identity_; }

 private:
  bool AddCommand(CBlockTransfer& plan, const fastlink::CommandShape& shape, bool wrapped) const;

  plat::SYSTEMTIME clockRead_{};
  uint16_t band_ = 0;
  uint32_t identity_ = 0;
  fastlink::CFastLink link_;
};
