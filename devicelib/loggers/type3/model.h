// The product model of the type-3 loggers (see type3.h for the layouts and parameters): the
// family's header logger (family134/header_logger.h) with the type's layouts, its own value
// forms, the wrapped ring and its records. Identity, capabilities, parameters and packets
// live in model.cpp, reading the information in decode.cpp and programming in encode.cpp;
// the saved image part (the area size, then the clock) is the header logger's.
#pragma once

#include <cstdint>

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
  bool InitInfoDefaults(INFO_REQUEST* request) override;
  bool BuildModelName(char* buffer, uint32_t size, const CChannelSet* channels) override;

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
  // ---- CModelHeaderLogger: the layouts and forms ----
  // The long or the short header's place, and the readings area after the header; the
  // selector picks the sensor code's high nibble, the short header keeps its own count mask
  // and, from hardware 1, its serial at 44.
  bool PlaceParam(uint32_t parameterId, uint32_t selector, ParamRow& row) const override;
  // The alarm counts, the third value, the description and the serial text.
  bool GetOwnParam(void* out, const CMemBlock& block, const ParamRow& row,
                   std::span<const uint8_t> bytes, uint32_t argument) override;
  bool SetOwnParam(CMemBlock& block, const ParamRow& row, std::span<uint8_t> bytes,
                   const void* in, uint32_t argument) override;

  // ---- CModelHeaderLogger: reading and programming ----

  // A wrapped ring is read from its oldest reading to the area's end, then from the area's
  // start to the newest.
  bool AddReadingReads(CBlockTransfer& transfer, CChannelSet& set, uint32_t start, uint64_t end,
                       uint64_t areaEnd) override;
  // The layout's area size, whatever the header says.
  bool TakeHeaderArea(const CMemBlock& header) override;
  // The short header's status bit 1 chooses the sensor mode.
  bool TakeChannelMode() override;
  bool DecodeHeader(INFO_REQUEST* request, const CMemBlock& header) override;
  // The readings limit and the count of readings a header with this status byte shows: a
  // wrapped ring shows the readings it holds for both, any other its limit and its bytes
  // stored, each held to the area (a cut count reported when report is set).
  uint32_t ShownReadingsLimit(const CMemBlock& header, uint8_t status);
  uint32_t ShownReadingCount(const CMemBlock& header, uint8_t status, bool report);
  // The bytes stored (the oldest reading one further on in a wrapped ring); a trip that was
  // downloaded is not ready to be programmed.
  bool TakeStoredReadings(const CMemBlock& header, CChannelSetFamily134& set,
                          bool& notReady) override;
  bool EncodeHeader(CBlockTransfer& transfer, INFO_REQUEST* request, CDevice& device,
                    CChannelSetFamily134* set) override;};
