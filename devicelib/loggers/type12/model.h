// The product model of the single-channel temperature loggers of product types 12, 13 and
// 14: 2,048 bytes of memory (a 64-byte configuration block, a 116-byte display table and a
// ring of 1,868 one-byte readings) beside a small register space (clock, identity and a
// control register). Types 13 and 14 are two variants of one logger, told apart by the
// variant code in its configuration; type 12 has a model but no device of its own.
//
// In the memory images the configuration block and display table are block key 4, the
// register space key 3 and the readings key 1 (the main image), each at its own address.
// Numbers in the logger's memory are little-endian.
//
// The pieces live in several files: identity, parameters and packets in model.cpp,
// reading the information in decode.cpp, programming in encode.cpp, the saved image part
// in image.cpp and the value codes (password, serial number) in codes.cpp.
#pragma once

#include <cstdint>

#include "devicelib/product/product_family.h"
#include "devicelib/product/product_model.h"
#include "platform/systemtime.h"

class CMemBlock;

namespace type12 {

// Memory map.
inline constexpr uint32_t kMemorySize = 2048;
inline constexpr uint32_t kConfigSize = 64;
inline constexpr uint32_t kDisplayTableAddress = 64;
inline constexpr uint32_t kDisplayTableBytes = 116;
inline constexpr uint32_t kFirstReadingAddress = 180;
inline constexpr uint32_t kReadingCapacity = 1868;  // kMemorySize - kFirstReadingAddress

// Register space (block key 3; the address byte sent for it carries 0x80).
inline constexpr uint32_t kClockAddress = 144;
inline constexpr uint32_t kIdentityAddress = 160;
inline constexpr uint32_t kConditionAddress = 162;
inline constexpr uint32_t kControlAddress = 164;

// Block keys of the three areas.
inline constexpr int32_t kKeyReadings = 1;
inline constexpr int32_t kKeyRegisters = 3;
inline constexpr int32_t kKeyConfig = 4;

// The product type whose comm profile times every exchange of the three types.
inline constexpr uint16_t kProfileType = 12;
// Checksum kind of every frame: the 8-bit sum.
inline constexpr uint16_t kChecksumKind = 2;
// The frames of types 13 and 14: lead byte 0xA3, one header byte, the 8-bit sum. Type 12
// (known only from a reader or a data file) has no family.
inline constexpr FrameFormat kFrameFormat{1, 0xA3, kChecksumKind};

// Parameter ids the device object and the tests name (the full table is in the model).
inline constexpr uint32_t kParamChannelOptions = 0;
inline constexpr uint32_t kParamStatusWord = 10;
inline constexpr uint32_t kParamRadioCode = 11;
inline constexpr uint32_t kParamVariant = 12;      // read while probing (BuildReadRequest)
inline constexpr uint32_t kParamWritePosition = 13;
inline constexpr uint32_t kParamTripNumber = 14;
inline constexpr uint32_t kParamDescription = 15;
inline constexpr uint32_t kParamOldestReading = 16;
inline constexpr uint32_t kParamDisplayTable = 18;
inline constexpr uint32_t kParamReadings = 21;
inline constexpr uint32_t kParamInterval = 22;
inline constexpr uint32_t kParamStatusByte = 23;
inline constexpr uint32_t kParamStoredReadings = 25;
inline constexpr uint32_t kParamReadingLimit = 26;
inline constexpr uint32_t kParamPassword = 27;
inline constexpr uint32_t kParamSerial = 28;
inline constexpr uint32_t kParamStartDelay = 29;
inline constexpr uint32_t kParamStartTime = 30;
inline constexpr uint32_t kParamThirdAlarm = 31;
inline constexpr uint32_t kParamOptionByte = 38;   // read by the status request
inline constexpr uint32_t kParamClock = 39;
inline constexpr uint32_t kParamCondition = 40;
inline constexpr uint32_t kParamIdentity = 41;     // read by the identity request

// Status byte bits.
inline constexpr uint8_t kStatusCelsius = 0x80;
inline constexpr uint8_t kStatusWrapped = 0x40;
inline constexpr uint8_t kStatusStartNow = 0x20;
inline constexpr uint8_t kStatusReprogramming = 0x02;

// The latest minute count the logger's 24-bit clock holds, and the context text of the
// error (VMAPI_ERR_BAD_TIMES) that refuses a time outside it.
inline constexpr uint32_t kClockMinuteLimit = 0xFFFFFF;
inline constexpr char kClockRangeText[] =
    "the logger clock holds 2000-01-01 00:00 to 2031-11-24 20:15 only";

}  // namespace type12

class CModelType12 : public CProductModel {
 public:
  // productType 12, 13 or 14. Every field starts at 0 except the variant code: 1 for
  // types 12 and 14, 0 for type 13.
  CModelType12(CConnection* owner, uint32_t productType);
  ~CModelType12() override;

  // ---- slots ----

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
  bool PrepareRequest(CMemBlock& request) override;
  bool ParseVersionReply(CMemBlock& reply) override;
  // Takes the hardware version from the block read for kParamOptionByte.
  bool ParseStatusReply(CMemBlock& reply) override;
  bool GetParameterLocation(CParamLocation& out, uint32_t parameterId,
                            uint32_t argument) override;
  // out: see the parameter table; null only checks.
  bool GetParameter(void* out, const CMemBlock& block, uint32_t parameterId,
                    uint32_t argument) override;
  // The numeric parameters take their value here (u32 inputs whole; byte, u16 and i16
  // inputs from its low bits); texts, byte runs, the password and the third alarm (a
  // double) go through SetParameterData and answer VMAPI_ERR_PARAMETER here.
  bool SetParameter(CMemBlock& block, uint32_t value, uint32_t parameterId,
                    uint32_t argument) override;
  bool BuildModelName(char* buffer, uint32_t size, const CChannelSet* channels) override;

  // ---- the type's own operations ----

  // The pointer form of SetParameter: in points at the parameter's input type (text,
  // 116 bytes, double, u16, u32, i16 or byte as listed in the table); null only checks.
  bool SetParameterData(CMemBlock& block, const void* in, uint32_t parameterId);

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
  uint8_t RadioCode() const { return radio_; }
  uint8_t IdentityByte2() const { return identity2_; }
  uint8_t HardwareVersionFlag() const { return hardwareFlag_; }
  uint16_t ClockSource() const { return clockSource_; }
  int32_t ClockOffset() const { return clockOffset_; }
  const plat::SYSTEMTIME& ClockReference() const { return clockReference_; }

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
};
