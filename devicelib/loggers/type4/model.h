// The product model of the type-4 loggers (see type4.h for the layouts and parameters): the
// family's header logger (family134/header_logger.h) with the type's six layouts, its own
// value forms, the variant and its records. Identity, capabilities, parameters and packets live in model.cpp, reading the information
// in decode.cpp, programming in encode.cpp and the saved image part in image.cpp; the texts
// of the serial number and the model code in codes.cpp.
#pragma once

#include <cstdint>
#include <string>

#include "devicelib/loggers/family134/header_logger.h"
#include "devicelib/loggers/type4/type4.h"

class CChannelSetFamily134;
class CMemBlock;
class CMemBlockList;

class CModelType4 : public CModelHeaderLogger {
 public:
  explicit CModelType4(CConnection* owner);
  ~CModelType4() override;

  // ---- CProductModel ----

  // 4, or 3 for a logger whose header names a variant.
  uint32_t GetProductType() const override;
  uint32_t GetProductId() const override { return type4::kProductId; }
  // One of the six firmware versions (else VMAPI_ERR_FIRMWARE_VERSION); once the header's
  // hardware version is known it must suit the firmware (else VMAPI_ERR_INIT_VERSION).
  bool CheckFirmwareVersion(uint32_t mode) override;
  // The variant's prefix or the type's, the sensor code and the memory in kilobytes.
  bool BuildModelName(char* buffer, uint32_t size, const CChannelSet* channels) override;
  bool GetCapability(uint32_t code, void* out) const override;
  bool InitInfoDefaults(INFO_REQUEST* request) override;

  // ---- CModelFamily134 ----
  bool AddressBytes(uint32_t address, uint8_t& high, uint8_t& low) const override;
  uint32_t WriteLength(uint32_t address) const override;
  // The addresses memory reads may reach: the memory size, or the readings area's end where
  // that lies beyond it (the 2,000-byte area of major 2 ends at 2,096 in a "2 KB" logger).
  uint32_t MemorySize() const override;

  // ---- the type's own operations ----

  // The layout of the firmware version (0 to 5), or -1 for a version of none.
  int LayoutIndex() const;
  uint32_t HeaderLength() const override;
  // The readings area: the size parameter's value for major 2, fixed for major 1.
  uint32_t AreaSize() const override;
  // Takes a readings area size: major 1 keeps its fixed size (true when the memory size is
  // known), major 2 takes 2,000, 4,000 or 8,000; anything else sets 0 and answers false.
  bool SetReadingAreaSize(uint32_t size);
  // The memory size the logger reports: 2,048 for major 1, else the readings area size
  // rounded up to whole kilobytes (0 while it is not known).
  uint32_t GetMemorySize() const;
  uint16_t VariantCode() const { return variant_; }
  // The model's status byte, asked by kind (type4::StatusQuestion) for the reader code that
  // holds stored type-4 loggers; selector is the channel index.
  uint32_t GetStatusFlag(uint32_t kind, uint32_t selector) const;

  // True when the layout holds the parameter.
  bool HasParameter(uint32_t parameterId) const;
  // Adds the clock command to the plan; the logger answers it with its command byte alone.
  bool AddClockCommand(CBlockTransfer& transfer, const CMemBlock& command) const;

 protected:
  // ---- CModelHeaderLogger: the layouts and forms ----

  // The place in the layout of the firmware version (the row's column); the header and the
  // readings area are as long as the layout says.
  bool PlaceParam(uint32_t parameterId, uint32_t selector, ParamRow& row) const override;
  // None: damaged digits read as the empty text.
  std::string DamagedPasswordText() const override { return {}; }
  // The limits and third value (tenths), the two texts (reversed where the capabilities
  // say) and the serial text; SetOwnParam also the zone held to what it holds.
  bool GetOwnParam(void* out, const CMemBlock& block, const ParamRow& row,
                   std::span<const uint8_t> bytes, uint32_t argument) override;
  bool SetOwnParam(CMemBlock& block, const ParamRow& row, std::span<uint8_t> bytes,
                   const void* in, uint32_t argument) override;

  // ---- CModelHeaderLogger: reading and programming ----

  // The size parameter's for major 2, the fixed one for major 1; another is refused
  // (VMAPI_ERR_MEMORY_CORRUPT).
  bool TakeHeaderArea(const CMemBlock& header) override;
  // The status byte and the variant code, where the header holds them.
  void TakeHeaderState(const CMemBlock& header) override;
  // Always the plain mode; the status byte's channel-0 bit is set.
  bool TakeChannelMode() override;
  bool DecodeHeader(INFO_REQUEST* request, const CMemBlock& header) override;
  // The bytes stored, within the area.
  bool TakeStoredReadings(const CMemBlock& header, CChannelSetFamily134& set,
                          bool& notReady) override;
  // A device rebuilt from a data file gets only its header, from the records.
  bool EncodeHeader(CBlockTransfer& transfer, INFO_REQUEST* request, CDevice& device,
                    CChannelSetFamily134* set) override;
  // Only a readings area size the logger can have; another refuses the file.
  bool TakeImageArea(uint32_t area, CDataFile& stream) override;

 private:
  // True when the text field of the form (description or user text) is kept back to front.
  bool TextReversed(ParamForm form) const;
  // The seconds the computer's UTC offset now exceeds the logger's recorded one; zero and
  // false when the logger recorded no zone.
  bool ZoneDifference(const CMemBlock& header, int32_t& seconds);

  uint16_t variant_ = 0;    // the header's variant code as last decoded
};
