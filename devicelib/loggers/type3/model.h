// The product model of the type-3 loggers (see type3.h for the layouts and parameters).
// Identity, capabilities, parameters and packets live in model.cpp, reading the information
// in decode.cpp, programming in encode.cpp and the saved image part in image.cpp.
#pragma once

#include <cstdint>

#include "devicelib/loggers/family134/model.h"
#include "devicelib/loggers/type3/type3.h"

class CChannelSetFamily134;
class CMemBlock;
class CMemBlockList;

class CModelType3 : public CModelFamily134 {
 public:
  explicit CModelType3(CConnection* owner);
  ~CModelType3() override;

  // ---- CProductModel ----

  bool GetCapability(uint32_t code, void* out) const override;
  // Major 5 with minors 0 to 2; the majors of type 1 answer VMAPI_ERR_NO_ANSWER; a
  // hardware version above 2 is refused (VMAPI_ERR_INIT_VERSION).
  bool CheckFirmwareVersion(uint32_t mode) override;
  bool DecodeInfo(INFO_REQUEST* request, CMemBlockList& blocks, CDevice& device) override;
  bool BuildReadRequest(CRequestBlocks& request, uint32_t parameterId, uint32_t reserved) override;
  bool BuildInfoRequest(CBlockTransfer& transfer, INFO_REQUEST* request) override;
  bool EncodeInfo(CBlockTransfer& transfer, INFO_REQUEST* request, CDevice& device) override;
  bool InitInfoDefaults(INFO_REQUEST* request) override;
  bool ParseReplyBlock(CMemBlock& reply, uint32_t argument) override;
  bool GetParameterLocation(CParamLocation& out, uint32_t parameterId, uint32_t argument) override;
  bool GetParameter(void* out, const CMemBlock& block, uint32_t parameterId,
                    uint32_t argument) override;
  bool SetParameter(CMemBlock& block, uint32_t value, uint32_t parameterId,
                    uint32_t argument) override;
  bool BuildModelName(char* buffer, uint32_t size, const CChannelSet* channels) override;
  bool LoadImage(CDataFile& stream) override;
  bool SaveImage(CDataFile& stream) override;

  // ---- CModelFamily134 ----
  uint32_t VersionRequestId() const override { return type3::kParamStatusBlock; }
  uint32_t HeaderVersionId() const override { return type3::kParamHardware; }
  uint32_t ReadingAreaStart() const override { return HeaderLength(); }
  uint32_t ReadingAreaEnd() const override { return HeaderLength() + AreaSize(); }
  bool AddressBytes(uint32_t address, uint8_t& high, uint8_t& low) const override;
  uint32_t WriteLength(uint32_t address) const override;
  uint32_t MemorySize() const override { return type3::kMemorySize; }
  bool SetParameterData(CMemBlock& block, const void* in, uint32_t parameterId,
                        uint32_t selector) override;

  // ---- the type's own operations ----

  uint32_t Number(const CMemBlock& block, uint32_t parameterId, uint32_t selector = 0,
                  bool* found = nullptr);
  const type3::Layout& LayoutOf() const;
  bool LongHeader() const { return LayoutOf().longHeader; }
  uint32_t HeaderLength() const { return LayoutOf().headerBytes; }
  uint32_t AreaSize() const { return LayoutOf().areaBytes; }
  uint16_t HardwareVersion() const { return Secondary().MajorVersion(); }
  uint32_t IntervalSeconds(const CMemBlock& header);
  bool BuildChannelSet(CChannelSetFamily134& set, const CMemBlockList& blocks);

 private:
  void ForgetReadingArea() override { sizeScratch_ = 0; }
  struct Loc {
    uint32_t address = 0;
    int32_t length = 0;
    uint8_t mask = 0xFF;
  };
  bool Locate(uint32_t id, uint32_t selector, Loc& out) const;
  const uint8_t* Bytes(const CMemBlock& block, const Loc& loc) const;
  bool DecodeHeader(INFO_REQUEST* request, const CMemBlock& header, uint32_t& readings,
                    plat::SYSTEMTIME& first, int32_t& zone);

  uint32_t sizeScratch_ = 0;
};
