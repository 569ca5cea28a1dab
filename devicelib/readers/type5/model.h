// The product model of the readers of product types 5, 9 and 11 (see type5.h for the
// reader's frames, memory and parameters). CReaderModel knows every reader; the per-type
// models CModelType5, CModelType9 and CModelType11 add their model names and the loggers
// they keep.
//
// The pieces live in several files: identity, capabilities, parameters and requests in
// model.cpp, reading the reader's information and its sensor-type list in decode.cpp,
// programming in encode.cpp, the stored loggers of the data area in stored.cpp, the saved
// image part in image.cpp and the per-type models in types.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "devicelib/product/product_model.h"
#include "devicelib/readers/type5/type5.h"

class CMemBlock;
class CMemBlockList;
class CParamLocation;

class CReaderModel : public CProductModel {
 public:
  // State flags.
  static constexpr uint8_t kVersionFromImage = 0x01;  // the version came from a configuration block
  static constexpr uint8_t kDataGroupRead = 0x02;     // an information read asked for a data group
  static constexpr uint8_t kWalkEntered = 0x04;       // the current record's length is not complete

  CReaderModel(CConnection* owner, const type5::TypeRow& row);
  ~CReaderModel() override;

  // ---- CProductModel ----

  // 'a' + the sub code.
  char GetRevisionLetter() const override;
  bool GetCapability(uint32_t code, void* out) const override;
  // The common image header, the hardware version, then the hardware code and state flag
  // bit 0 (two 16-bit values, low byte first).
  bool LoadImage(CDataFile& stream) override;
  bool SaveImage(CDataFile& stream) override;
  // The hardware code (1 to the type's most; 0 too while the version came from a version
  // reply: VMAPI_ERR_NO_DEVICE otherwise), then the hardware version (0.0 or 0.1:
  // VMAPI_ERR_INIT_VERSION with "major.minor" otherwise).
  bool CheckFirmwareVersion(uint32_t mode) override;
  bool DecodeInfo(INFO_REQUEST* request, CMemBlockList& blocks, CDevice& device) override;
  bool DecodeExtendedInfo(EXTENDED_REQUEST* request, CMemBlockList& blocks,
                          CDevice& device) override;
  // kParamVersion: the version request; codes 4, 24 and 42: false without an error; any
  // other code up to 44: the read of configuration bytes 0 to 201; others false.
  bool BuildReadRequest(CRequestBlocks& request, uint32_t parameterId,
                        uint32_t reserved) override;
  // The version, the configuration, the memory-option byte where the firmware has one
  // and, for a data group, the data area up to the used data length (refused when the
  // length is unknown or reaches past the 24-bit addresses).
  bool BuildInfoRequest(CBlockTransfer& transfer, INFO_REQUEST* request) override;
  bool BuildExtendedInfoRequest(CBlockTransfer& transfer, EXTENDED_REQUEST* request) override;
  // Writes the configuration bytes that changed (a data group: VMAPI_ERR_UNSUPPORTED).
  bool EncodeInfo(CBlockTransfer& transfer, INFO_REQUEST* request, CDevice& device) override;
  // Always fails: VMAPI_ERR_UNSUPPORTED for a request with a channel set, else
  // VMAPI_ERR_INCOMPLETE_OBJECT.
  bool EncodeExtendedInfo(CBlockTransfer& transfer, EXTENDED_REQUEST* request,
                          CDevice& device) override;
  bool InitInfoDefaults(INFO_REQUEST* request) override;
  // The data-area walk for data-area blocks; a configuration block sets the used data
  // length.
  bool ParseReplyBlock(CMemBlock& reply, uint32_t argument) override;
  // Drops the data-area reads once the record after the wanted one is complete.
  bool PrepareRequest(CMemBlock& request) override;
  bool ParseVersionReply(CMemBlock& reply) override;
  // The version from a configuration block: the hardware code and version.
  bool ParseStatusReply(CMemBlock& reply) override;
  // The type's code, "-QV" and, for a memory option other than 0 and 2, "-XBK". Without a
  // channel set VMAPI_ERR_INCOMPLETE_OBJECT.
  bool BuildModelName(char* buffer, uint32_t size, const CChannelSet* channels) override;

  // ---- the reader's own operations ----

  // The class byte of a stored record as this type reads it.
  virtual uint8_t MapRecordClass(uint8_t classByte) const { return classByte; }
  // The temperature sensor sub-type of entry i of the sensor-type list; -1 for none.
  int32_t MapSensorTypeCode(uint32_t index) const;
  // The bytes in front of a stored record's identity.
  uint32_t GetRecordHeaderLength() const { return type5::kRecordHeader; }
  // Starts the data-area walk over for a wanted data group.
  void ResetDataWalk(uint32_t group);
  // Converts record `group` (from 1) of a copy of the data area into the blocks of the
  // stored logger's own model; true when at least one block was made.
  bool BuildStoredLoggerBlocks(CMemBlockList& out, uint32_t group, const uint8_t* data,
                               size_t length);
  // The information of the wanted data group, decoded by a model of the logger's type.
  bool DecodeStoredLoggerInfo(INFO_REQUEST* request, CMemBlockList& blocks, CDevice& device);

  // ---- the firmware generations ----
  bool NewerFirmware() const;
  bool LargeExtension() const;
  bool OptionFirmware() const;
  uint32_t DataStart() const;
  uint32_t ExtensionLength() const;
  // The block key of a read or write with command 0x22 or 0x33 of count bytes at address:
  // the configuration block's when it reaches into it, else the extension block's when it
  // reaches into that, else the data area's.
  int32_t KeyOfTransfer(uint32_t address, uint32_t count) const;

  // ---- state ----
  const type5::TypeRow& Row() const { return row_; }
  uint16_t HardwareCode() const { return hardwareCode_; }
  uint8_t StateFlags() const { return stateFlags_; }
  uint8_t MemoryOption() const { return memoryOption_; }
  uint32_t UsedLength() const { return usedLength_; }
  uint32_t RecordsPassed() const { return recordsPassed_; }
  uint32_t WantedGroup() const { return wantedGroup_; }

 protected:
  // The memory option and the extension lie where the firmware says, the option firmware's
  // parameters only there, message line n 25 bytes further per line.
  bool PlaceParam(uint32_t parameterId, uint32_t argument, ParamRow& row) const override;
  // The date format, the rounding step, the serial number, the range mode and the print unit.
  bool GetOwnParam(void* out, const CMemBlock& block, const ParamRow& row,
                   std::span<const uint8_t> bytes, uint32_t argument) override;
  bool SetOwnParam(CMemBlock& block, const ParamRow& row, std::span<uint8_t> bytes,
                   const void* in, uint32_t argument) override;
  // The code of the model name ("LB", "QG", ...).
  virtual const char* ModelCode() const = 0;
  // The logger product type a record class becomes in this type (0: not kept).
  virtual uint32_t StoredLoggerType(uint8_t mappedClass) const = 0;

 private:
  // Adds one request (reply, request and expected block) to the plan.
  bool AddTransfer(CBlockTransfer& transfer, uint8_t command, uint32_t address, uint32_t count,
                   const uint8_t* data) const;
  // Fills the three blocks of one request; the command chooses the block key (the data
  // command: the data area; the others KeyOfTransfer).
  bool FillTransfer(CRequestBlocks& blocks, uint8_t command, uint32_t address, uint32_t count,
                    const uint8_t* data) const;
  bool FillVersionRequest(CRequestBlocks& blocks) const;
  // The data-area walk over one reply block.
  void Walk(const CMemBlock& block);
  // Decodes the reader itself (data group 0).
  bool DecodeReader(INFO_REQUEST* request, const CMemBlockList& blocks);
  // The conversions of one stored record (stored.cpp).
  bool ConvertLoggerRecord(CMemBlockList& out, uint32_t loggerType, std::span<const uint8_t> record);
  bool ConvertClass9Record(CMemBlockList& out, std::span<const uint8_t> record);
  // Lets a model of the stored logger take the built blocks as its own device would:
  // every block, then its version from the identity and from the status block.
  bool FeedStoredLogger(CProductModel& model, CMemBlockList& blocks) const;

  const type5::TypeRow& row_;
  uint16_t hardwareCode_ = 0;
  uint8_t stateFlags_ = 0;
  uint8_t memoryOption_ = 0;
  uint32_t usedLength_ = type5::kUnknownLength;
  // The data-area walk.
  uint32_t recordAddress_ = 0;
  uint32_t wantedGroup_ = 0;
  uint32_t recordsPassed_ = 0;
  uint32_t recordLength_ = 0;
  // Of the blocks the last conversion built: the one the logger's status read gives.
  uint32_t statusBlock_ = 0;
};

class CModelType5 : public CReaderModel {
 public:
  explicit CModelType5(CConnection* owner);

 protected:
  const char* ModelCode() const override { return "LB"; }
  uint32_t StoredLoggerType(uint8_t mappedClass) const override;
};

class CModelType9 : public CReaderModel {
 public:
  explicit CModelType9(CConnection* owner);

 protected:
  // "QG" for hardware codes 1 and 2, else "??".
  const char* ModelCode() const override;
  uint32_t StoredLoggerType(uint8_t mappedClass) const override;
};

class CModelType11 : public CReaderModel {
 public:
  explicit CModelType11(CConnection* owner);

  // Class 1 is a class-8 record below firmware major 4.
  uint8_t MapRecordClass(uint8_t classByte) const override;

 protected:
  // "NW" above firmware major 3, else "NP".
  const char* ModelCode() const override;
  uint32_t StoredLoggerType(uint8_t mappedClass) const override;
};
