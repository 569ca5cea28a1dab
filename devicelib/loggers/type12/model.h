// The product model of the loggers of product types 12, 13 and 14 (see type12.h for the
// logger's memory, parameters and frames). Types 13 and 14 are told apart by the variant
// code in the configuration; a type-12 model answers as type 14 until a decode reads
// another variant.
//
// The pieces live in several files: identity, parameters and packets in model.cpp,
// reading the information in decode.cpp, programming in encode.cpp, the saved image part
// in image.cpp and the value codes (password, serial number) in codes.cpp.
#pragma once

#include <cstdint>
#include <optional>

#include "devicelib/loggers/type12/type12.h"
#include "devicelib/product/product_model.h"
#include "platform/systemtime.h"

class CMemBlock;

class CModelType12 : public CProductModel {
 public:
  // productType 12, 13 or 14. Every field starts at 0 except the variant code: 1 for
  // types 12 and 14, 0 for type 13.
  CModelType12(CConnection* owner, uint32_t productType);
  ~CModelType12() override;

  // ---- CProductModel ----

  // The model part of a saved device image (35 bytes): versions, clock source and
  // offset, variant code, identity byte 2, hardware-version flag, clock reference.
  bool LoadImage(CDataFile& stream) override;
  bool SaveImage(CDataFile& stream) override;
  bool GetCapability(uint32_t code, void* out) const override;
  // 14 while the variant code is not 0, else 13 (a type-12 model too).
  uint32_t GetProductType() const override;
  bool CheckFirmwareVersion(uint32_t mode) override;
  bool DecodeInfo(INFO_REQUEST* request, CMemBlockList& blocks, CDevice& device) override;
  // Parameter kParamOptionByte reads configuration 48-55, kParamVariant configuration
  // 16-23, kParamIdentity the identity block; any other parameter answers false.
  bool BuildReadRequest(CRequestBlocks& request, uint32_t parameterId,
                        uint32_t reserved) override;
  bool BuildInfoRequest(CBlockTransfer& transfer, INFO_REQUEST* request) override;
  bool EncodeInfo(CBlockTransfer& transfer, INFO_REQUEST* request, CDevice& device) override;
  // Takes the clock and the identity from what passes by (replies, blocks served from the
  // image, writes that went out); argument 0 for a block from the image.
  bool ParseReplyBlock(CMemBlock& reply, uint32_t argument) override;
  // The configuration's count of stored readings, write and oldest positions, status byte,
  // start, trip number and interval, and the status byte of the identity registers.
  void GetTripPlaces(std::vector<TRIP_PLACE>& places) const override;
  // The configuration's trip number.
  bool GetTripNumberPlace(TRIP_PLACE& place) const override;
  // The clock's source, offset and reference: only the register read from the logger gives
  // them, and a wrapped ring's count follows the clock.
  void TakeClockOf(const CProductModel& other) override;
  bool PrepareRequest(CMemBlock& request) override;
  bool ParseVersionReply(CMemBlock& reply) override;
  // Takes the hardware version from the block read for kParamOptionByte.
  bool ParseStatusReply(CMemBlock& reply) override;
  bool BuildModelName(char* buffer, uint32_t size, const CChannelSet* channels) override;

  // ---- the type's own operations ----

  // 2000: the logger's clock and start time count minutes from 1 January 2000.
  uint16_t GetClockBaseYear() const { return 2000; }
  // Bytes one write at address may carry: up to the next 16-byte boundary, at most 8.
  static uint32_t GetWriteLength(uint32_t address, int32_t key = type12::kKeyConfig);
  // Makes block (key, address and length set) a read request; the length is cut to the
  // end of the memory and the 8-byte boundary.
  bool BuildMemoryRead(CMemBlock& block) const;
  // Makes block (key and address set) a write request of the data, cut to the write
  // length. No data: VMAPI_ERR_PARAMETER.
  bool BuildMemoryWrite(CMemBlock& block, const uint8_t* data, uint32_t length) const;
  // The logger's time now, by the clock source; VMAPI_ERR_LINKAGE for an unknown source.
  bool GetLoggerTime(plat::SYSTEMTIME& out) const;
  // Adds one read (BuildMemoryRead) or write (BuildMemoryWrite) to the plan's lists with
  // its reply and expected blocks.
  bool AddReadRequest(CBlockTransfer& transfer, const CMemBlock& block) const;
  bool AddWriteRequest(CBlockTransfer& transfer, const CMemBlock& block) const;
  // Assembles the register block (key 3, 0-254) and the configuration block (key 4, 0-63)
  // from the received blocks.
  bool GatherImages(CMemBlock& registers, CMemBlock& config, const CMemBlockList& blocks) const;

  // ---- state ----
  uint8_t VariantCode() const { return variant_; }
  uint8_t StatusByte() const { return status_; }
  bool RingWrapped() const override { return (status_ & type12::kStatusWrapped) != 0; }
  uint8_t RadioCode() const { return radio_; }
  uint8_t IdentityByte2() const { return identity2_; }
  uint8_t HardwareVersionFlag() const { return hardwareFlag_; }
  uint16_t ClockSource() const { return clockSource_; }
  int32_t ClockOffset() const { return clockOffset_; }
  const plat::SYSTEMTIME& ClockReference() const { return clockReference_; }

 protected:
  // The password, the serial number, the third alarm and the markers (type12.h).
  bool GetOwnParam(void* out, const CMemBlock& block, const ParamRow& row,
                   std::span<const uint8_t> bytes, uint32_t argument) override;
  bool SetOwnParam(CMemBlock& block, const ParamRow& row, std::span<uint8_t> bytes,
                   const void* in, uint32_t argument) override;

 private:
  // Minutes and seconds of time since the clock's base; VMAPI_ERR_BAD_TIMES for a time the
  // 24-bit minute count cannot hold.
  bool ClockMinutesOf(const plat::SYSTEMTIME& time, uint32_t& minutes, uint32_t& seconds) const;

  uint32_t productType_;
  uint32_t spare_ = 0;
  uint16_t clockSource_ = 0;
  plat::SYSTEMTIME clockReference_{};
  int32_t clockOffset_ = 0;
  uint8_t variant_ = 0;
  uint8_t identity2_ = 0;
  uint8_t hardwareFlag_ = 0;
  uint8_t status_ = 0;
  uint8_t radio_ = 0;
  // The status byte the last programming plan leaves the logger with, until its final
  // status write has gone out; 0xFFFF: none pending.
  uint16_t resumeStatus_ = 0xFFFF;
  // The trip numbers the last two decodes reported in an extended record, the older first:
  // what the handle told its caller, against which programming tells a number the caller
  // changed from one it only passes back.
  std::optional<uint16_t> tripsReported_[2];
};
