// The product model of the loggers of product type 10 (see type10.h for the logger's
// memory, commands, records and parameters).
//
// The pieces live in several files: identity, parameters and packets in model.cpp,
// reading the information in decode.cpp, programming in encode.cpp and the saved image
// part in image.cpp.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "devicelib/loggers/type10/type10.h"
#include "devicelib/product/product_model.h"
#include "platform/systemtime.h"

class CMemBlock;
class CTableChannel;

// One record of a record write: its tag and its value (a time for the clock and the start,
// a byte or a u32 for the others).
struct Type10Record {
  uint8_t tag;
  uint32_t value = 0;
  plat::SYSTEMTIME time{};
};

// The logger's channels as its configuration has them: enabled (channel 0 as its enable
// code), fitted and the sensor code of each, the count of enabled ones, and the logger's
// channel behind each channel index (channel 0, then the fitted channels 1 and 2).
struct Type10Channels {
  uint8_t enabled[type10::kChannels] = {};
  bool fitted[type10::kChannels] = {};
  uint8_t code[type10::kChannels] = {};
  uint32_t enabledCount = 0;
  uint16_t physical[type10::kChannels] = {};
  uint16_t count = 0;
};

class CModelType10 : public CProductModel {
 public:
  explicit CModelType10(CConnection* owner);
  ~CModelType10() override;

  // ---- CProductModel ----

  // Sub codes 0 to 25 stand for the revision letters a to z; from 26 on there is no
  // letter and the sub code is 26 less.
  uint16_t GetSubCode() const override;
  char GetRevisionLetter() const override;
  // The model part of a saved device image (45 bytes, image.cpp).
  bool LoadImage(CDataFile& stream) override;
  bool SaveImage(CDataFile& stream) override;
  bool GetCapability(uint32_t code, void* out) const override;
  // Passes until the status read gave an initialisation version other than 0, which this
  // library does not serve (VMAPI_ERR_INIT_VERSION with the version as its text).
  bool CheckFirmwareVersion(uint32_t mode) override;
  bool DecodeInfo(INFO_REQUEST* request, CMemBlockList& blocks, CDevice& device) override;
  // kParamIdentity: the identity read; kParamCalibration: the calibration block (its address
  // filled in when it is sent); parameters without a location and the firmware-2 ones: no
  // request (false, nothing recorded); any other: configuration bytes 0 to 191.
  bool BuildReadRequest(CRequestBlocks& request, uint32_t parameterId,
                        uint32_t reserved) override;
  // False, nothing recorded, when readings are asked before the ring is known.
  bool BuildInfoRequest(CBlockTransfer& transfer, INFO_REQUEST* request) override;
  bool EncodeInfo(CBlockTransfer& transfer, INFO_REQUEST* request, CDevice& device) override;
  // Takes the clock from a record reply, the versions from an identity reply, and the
  // address shift, ring and calibration address from the first configuration block.
  bool ParseReplyBlock(CMemBlock& reply, uint32_t argument) override;
  // The next write index, the newest reading's time, the start and the interval in the
  // configuration, and the wrapped bit of the identity reply's status byte.
  void GetTripPlaces(std::vector<TRIP_PLACE>& places) const override;
  // The calibration read takes its address (dropped without one); a clock record going
  // out takes the logger's time.
  bool PrepareReply(CMemBlock& reply) override;
  bool PrepareRequest(CMemBlock& request) override;
  bool ParseVersionReply(CMemBlock& reply) override;
  bool ParseStatusReply(CMemBlock& reply) override;
  bool BuildModelName(char* buffer, uint32_t size, const CChannelSet* channels) override;

  // ---- the type's own operations ----

  uint16_t GetClockBaseYear() const { return type10::kClockBaseYear; }
  // The time of a clock record's seven bytes.
  static plat::SYSTEMTIME ClockRecordTime(const uint8_t* bytes);
  // The logger's time now, by the time source; VMAPI_ERR_LINKAGE for an unknown source.
  bool GetLoggerTime(plat::SYSTEMTIME& out) const;

  // The requests of the wire, each added to the plan with its reply and expected blocks.
  // A memory read of count bytes at address (block key `key`); the count is cut to the
  // read limit and the chip. flags go onto the three blocks.
  bool AddMemoryRead(CBlockTransfer& transfer, uint32_t address, uint32_t count, int32_t key,
                     uint16_t flags = 0) const;
  // A write of count bytes (at most kWriteMost, inside one page) of the configuration.
  bool AddMemoryWrite(CBlockTransfer& transfer, uint32_t address, const uint8_t* data,
                      uint32_t count) const;
  // A record read; uncached: always from the logger.
  bool AddRecordRead(CBlockTransfer& transfer, bool uncached,
                     std::initializer_list<uint8_t> tags) const;
  bool AddRecordWrite(CBlockTransfer& transfer, std::initializer_list<Type10Record> records) const;
  bool AddRestartCommand(CBlockTransfer& transfer) const;
  // The identity request into a request set (reply, request and expected blocks).
  bool BuildIdentity(CRequestBlocks& request) const;

  // The channels of a configuration block. A humidity channel enabled on channel 1 or 2
  // enables channel 0, which counts as enabled when no channel is; firmware 1 serves two
  // channels, and channel 1 gives way when both others are fitted or all three enabled.
  Type10Channels MapChannels(const CMemBlock& config);

  // The plan of the ring's words [first, end) (word indexes), cut at the read limit and
  // at every chip boundary.
  bool AddRingReads(CBlockTransfer& transfer, uint32_t first, uint32_t end) const;

  // A read of the about record from the logger (a same-device check) plans the logger's
  // identity and its first configuration block alone, and decodes nothing else; every
  // other read plans and decodes the whole configuration.
  void SetIdentityRead(bool on) { identityRead_ = on; }
  // The read before a programming asks the logger for the first configuration block (the
  // call's identity exchange brought it), the programmed bytes past it and the records;
  // the rest of the configuration and the calibration block it marks kBlockLoggersOwn.
  void SetProgrammingRead(bool on) { programmingRead_ = on; }

  // ---- state ----
  bool FirmwareAfter10() const { return MajorVersion() > 1 || MinorVersion() > 0; }
  uint16_t InitVersion() const { return Secondary().MajorVersion(); }
  uint16_t ModelFlags() const { return modelFlags_; }
  uint8_t StatusByte() const { return status_; }
  bool RingWrapped() const override { return (status_ & type10::kStatusWrapped) != 0; }
  uint8_t ResolutionCode() const { return resolution_; }
  uint8_t AddressShift() const { return shift_; }
  uint16_t TimeSource() const { return timeSource_; }
  uint32_t Capacity() const { return capacity_; }
  uint32_t NextIndex() const { return nextIndex_; }
  int32_t ClockOffset() const { return clockOffset_; }
  uint32_t CalibrationAddress() const { return calibrationAddress_; }
  const plat::SYSTEMTIME& ReceptionTime() const { return receptionTime_; }

  // Model flags: the initialisation version has been read.
  static constexpr uint16_t kFlagInitVersion = 0x0001;
  // The next write index before it is known.
  static constexpr uint32_t kIndexUnknown = 0xFFFFFFFFu;

 protected:
  // Channel parameters take the channel index as argument; the firmware-2 ones need it.
  bool PlaceParam(uint32_t parameterId, uint32_t argument, ParamRow& row) const override;
  // The word written a byte, the packed times, the serial number and the enable codes.
  bool GetOwnParam(void* out, const CMemBlock& block, const ParamRow& row,
                   std::span<const uint8_t> bytes, uint32_t argument) override;
  bool SetOwnParam(CMemBlock& block, const ParamRow& row, std::span<uint8_t> bytes,
                   const void* in, uint32_t argument) override;

 private:
  // The configuration parse of DecodeInfo (decode.cpp) and what it needs.
  struct DecodeState;
  bool ParseConfig(DecodeState& state, INFO_REQUEST* request, const CMemBlock& config,
                   const CMemBlockList& blocks);
  bool BuildHumidity(CTableChannel& channel, const CMemBlockList& blocks, uint16_t index,
                     DecodeState& state);
  void DecodeRecords(DecodeState& state, INFO_REQUEST* request, const CMemBlock& reply);
  // The whole minutes from the logger's time to start, at least 1.
  uint32_t MinutesUntil(const plat::SYSTEMTIME& start) const;

  uint32_t spare_ = 0;
  bool identityRead_ = false;
  bool programmingRead_ = false;
  uint16_t modelFlags_ = 0;
  uint8_t status_ = 0;
  uint8_t resolution_ = 0;
  uint8_t shift_ = type10::kDefaultAddressShift;
  uint16_t timeSource_ = 0;
  uint32_t capacity_ = 0;
  uint32_t nextIndex_ = kIndexUnknown;
  int32_t clockOffset_ = 0;
  uint32_t calibrationAddress_ = 0;
  plat::SYSTEMTIME receptionTime_{};
  // The run control byte a programming stopped the logger to set, until the record that
  // sets it has gone out (0xFFFF: none pending).
  uint16_t pendingRun_ = 0xFFFF;
};
