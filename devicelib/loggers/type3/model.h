// The product model of the type-3 loggers (see type3.h for the layouts and parameters): the
// family's header logger (family134/header_logger.h) with the type's layouts, its own value
// forms, the wrapped ring and its records. Identity, capabilities, parameters and packets
// live in model.cpp, reading the information in decode.cpp, programming in encode.cpp and
// the saved image part in image.cpp.
#pragma once

#include <cstdint>
#include <string>

#include "devicelib/loggers/family134/header_logger.h"
#include "devicelib/loggers/type3/type3.h"

class CChannelSetFamily134;
class CMemBlock;
class CMemBlockList;

class CModelType3 : public CModelHeaderLogger {
 public:
  explicit CModelType3(CConnection* owner);
  ~CModelType3() override;

  // ---- CProductModel ----

  bool GetCapability(uint32_t code, void* out) const override;
  // Major 5 with minors 0 to 2; the majors of type 1 answer VMAPI_ERR_NO_ANSWER; a
  // hardware version above 2 is refused (VMAPI_ERR_INIT_VERSION).
  bool CheckFirmwareVersion(uint32_t mode) override;
  bool DecodeInfo(INFO_REQUEST* request, CMemBlockList& blocks, CDevice& device) override;
  bool InitInfoDefaults(INFO_REQUEST* request) override;
  bool ParseReplyBlock(CMemBlock& reply, uint32_t argument) override;
  bool BuildModelName(char* buffer, uint32_t size, const CChannelSet* channels) override;
  bool LoadImage(CDataFile& stream) override;
  bool SaveImage(CDataFile& stream) override;

  // ---- CModelFamily134 ----
  bool AddressBytes(uint32_t address, uint8_t& high, uint8_t& low) const override;
  uint32_t WriteLength(uint32_t address) const override;
  uint32_t MemorySize() const override { return type3::kMemorySize; }

  // ---- CModelHeaderLogger ----
  uint32_t HeaderLength() const override { return LayoutOf().headerBytes; }
  uint32_t AreaSize() const override { return LayoutOf().areaBytes; }

  // ---- the type's own operations ----

  const type3::Layout& LayoutOf() const;
  bool LongHeader() const { return LayoutOf().longHeader; }

 protected:
  bool FormOf(uint32_t parameterId, family134::HeaderForm& form) const override;
  bool Locate(uint32_t parameterId, uint32_t selector, Place& out) const override;
  bool ReadRefused(uint32_t parameterId) const override;
  bool TakeChannelMode() override;
  bool EncodeHeader(CBlockTransfer& transfer, INFO_REQUEST* request, CDevice& device,
                    CChannelSetFamily134* set) override;
  bool GetOwnForm(void* out, const CMemBlock& block, const uint8_t* p, const Place& at,
                  family134::HeaderForm form) override;
  bool SetOwnForm(CMemBlock& block, uint8_t* p, const Place& at, const void* in,
                  family134::HeaderForm form) override;
  // The factory password (family134::FactoryPassword).
  std::string DamagedPasswordText() const override;
  // A wrapped ring is read from its oldest reading to the area's end, then from the area's
  // start to the newest.
  bool AddReadingReads(CBlockTransfer& transfer, CChannelSet& set, uint32_t start, uint64_t end,
                       uint64_t areaEnd) override;

 private:
  void ForgetReadingArea() override { sizeScratch_ = 0; }
  bool DecodeHeader(INFO_REQUEST* request, const CMemBlock& header, uint32_t& readings,
                    plat::SYSTEMTIME& first, int32_t& zone);

  uint32_t sizeScratch_ = 0;
};
