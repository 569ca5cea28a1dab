// The product model of the type-1 loggers (see type1.h for the generations, the memory map
// and the parameters). The pieces live in several files: identity, capabilities, parameters
// and packets in model.cpp, the channels built from the configuration in channels.cpp,
// reading the information in decode.cpp, programming in encode.cpp and the saved image part
// in image.cpp.
#pragma once

#include <cstdint>

#include "devicelib/loggers/family134/model.h"
#include "devicelib/loggers/type1/type1.h"

class CChannelSetFamily134;
class CMemBlock;
class CMemBlockList;
class CSensorChannel;

class CModelType1 : public CModelFamily134 {
 public:
  explicit CModelType1(CConnection* owner);
  ~CModelType1() override;

  // ---- CProductModel ----

  // major 1: the sub code plus 'a' (minor not 0) or 'c'; major 3: plus 'a' or 'b'; others
  // plus 'a'.
  char GetRevisionLetter() const override;
  bool GetCapability(uint32_t code, void* out) const override;
  // Majors 1 (minors 0-2), 2 (0-5), 3 (0-3), 4 (0) and 9 (0-1); major 5 answers
  // VMAPI_ERR_NO_ANSWER (a type-3 logger); a logger initialised to a version other than 0
  // is refused (VMAPI_ERR_INIT_VERSION).
  bool CheckFirmwareVersion(uint32_t mode) override;
  bool DecodeInfo(INFO_REQUEST* request, CMemBlockList& blocks, CDevice& device) override;
  bool BuildReadRequest(CRequestBlocks& request, uint32_t parameterId, uint32_t reserved) override;
  bool BuildInfoRequest(CBlockTransfer& transfer, INFO_REQUEST* request) override;
  bool EncodeInfo(CBlockTransfer& transfer, INFO_REQUEST* request, CDevice& device) override;
  bool InitInfoDefaults(INFO_REQUEST* request) override;
  bool ParseReplyBlock(CMemBlock& reply, uint32_t argument) override;
  // The header's count of reading bytes, status byte, newest reading's and start times,
  // trip counter and interval.
  void GetTripPlaces(std::vector<TRIP_PLACE>& places) const override;
  // The header's trip counter.
  bool GetTripNumberPlace(TRIP_PLACE& place) const override;
  // Segment blocks go to the segment's address (none: nothing is sent); the clock
  // command gets its time.
  bool PrepareReply(CMemBlock& reply) override;
  bool PrepareRequest(CMemBlock& request) override;
  bool PrepareResend(CMemBlock& expected) override;
  bool ParseVersionReply(CMemBlock& reply) override;
  // Takes the initialisation version from the header block.
  bool ParseStatusReply(CMemBlock& reply) override;
  // The table's reads; the high byte of the step only for a counter input, and the second
  // channel's sensor code 15 where it is the counter.
  bool GetParameter(void* out, const CMemBlock& block, uint32_t parameterId,
                    uint32_t argument) override;
  bool SetParameterData(CMemBlock& block, const void* in, uint32_t parameterId,
                        uint32_t argument = 0) override;
  bool BuildModelName(char* buffer, uint32_t size, const CChannelSet* channels) override;
  bool LoadImage(CDataFile& stream) override;
  bool SaveImage(CDataFile& stream) override;

  // ---- CModelFamily134 ----
  uint32_t VersionRequestId() const override { return type1::kParamVersionCommand; }
  uint32_t HeaderVersionId() const override { return type1::kParamInitVersion; }
  uint32_t ReadingAreaStart() const override { return HeaderSize(); }
  uint32_t ReadingAreaEnd() const override { return HeaderSize() + capacity_; }
  bool AddressBytes(uint32_t address, uint8_t& high, uint8_t& low) const override;
  uint32_t WriteLength(uint32_t address) const override;
  uint32_t MemorySize() const override;
  // The start of the status block the working image holds, in the logger's local time.
  bool ReportedStartNow(CDevice& device, const CChannelSetFamily134& set,
                        ReportedStart& start) override;

  // ---- the type's own operations ----

  // A number, signed number or real parameter as a double (0, found false, when not held).
  double Real(const CMemBlock& block, uint32_t parameterId, uint32_t channel, bool* found);

  uint32_t HeaderSize() const;
  uint32_t Capacity() const { return capacity_; }
  uint32_t SegmentBase() const { return segmentBase_; }
  uint16_t Channels() const;
  // Sets the reading capacity from the capacity code (majors 2-4; majors 1 and 9 keep
  // 2,000) and recomputes the segment base; false when the memory size is 0.
  bool SetReadingCapacity(uint32_t code);
  // True for a segment block whose identity block holds together (format 1, length 19,
  // its check byte); takes the segment descriptor from it.
  bool CheckSegmentIdentity(const CMemBlock& segment);
  // The interval in seconds of a header block.
  uint32_t IntervalSeconds(const CMemBlock& header);
  // The decimals a counter input's values are shown with: its decimal exponent, and one
  // more for each power of ten its full scale leaves room for in 16 bits (channels.cpp).
  static uint16_t CounterDecimals(double fullScale, int exponent);
  // Builds the channels of the header and segment into the set (channels.cpp).
  bool BuildChannelSet(CChannelSetFamily134& set, const CMemBlock& header, const CMemBlock* segment);
  // The status flags of reader decoding and programming (kinds 0 to 7).
  bool GetStatusFlag(const CMemBlock& header, uint32_t kind, uint32_t channel);
  bool SetStatusFlag(CMemBlock& header, uint32_t kind, bool value, uint32_t channel);

  bool Answers(uint32_t code) const { return GetCapability(code, nullptr); }

 protected:
  // Where a parameter lives for this generation and channel (type1::kPlaces); false when it
  // has none.
  bool PlaceParam(uint32_t id, uint32_t channel, ParamRow& row) const override;
  // The alarm delay, the serial text and the step.
  bool GetOwnParam(void* out, const CMemBlock& block, const ParamRow& row,
                   std::span<const uint8_t> bytes, uint32_t argument) override;
  bool SetOwnParam(CMemBlock& block, const ParamRow& row, std::span<uint8_t> bytes,
                   const void* in, uint32_t argument) override;

 private:
  // True when the logger and the channel meet a place's rule.
  bool PlaceApplies(type1::PlaceRule rule, uint32_t channel) const;
  // True for the newer header (majors 2 and 3 from minors 4 and 3 on).
  bool NewerHeader() const;
  // False for the step's high byte where the channel is no counter input.
  bool StepHighHeld(const CMemBlock& block, uint32_t parameterId, uint32_t channel);
  // Takes the capacity and the status byte of a header block. The reading count is left
  // to the header: the trip a download fixed is held by the handle (it decodes the header
  // the trip was read with), not by the model.
  bool ParseHeader(CMemBlock& header);
  bool ApplySegmentBase(CMemBlock& block) const;

  // decode.cpp
  // The start a read reports of the status byte and a status block: the block's start time
  // counted from the set's clock year, in the logger's local time.
  ReportedStart ReportStatusStart(uint8_t status, const uint8_t* statusBlock,
                                  const CChannelSetFamily134& set) const;
  // The channels a status byte enables: at least 1, at most the model's.
  uint16_t EnabledChannels(uint8_t status) const;
  // The readings limit a header with this status byte shows, in reading sets of n channels:
  // a wrapped memory shows the sets it holds, any other its limit.
  uint32_t ShownReadingsLimit(const CMemBlock& header, uint8_t status, uint32_t n);
  // The reading bytes a header with this status byte shows for n channels: a wrapped memory
  // its capacity less a set, any other its bytes used, cut to the memory and the capacity
  // (each cut reported when report is set).
  uint32_t ShownReadingBytes(const CMemBlock& header, uint8_t status, uint32_t n, bool report);
  bool DecodeHeader(INFO_REQUEST* request, const CMemBlock& header, const CMemBlock* segment,
                    uint32_t& readingCount, uint16_t& enabledChannels, int32_t& zone);
  bool DecodeChannelRecord(CHANNEL_RECORD& record, uint32_t index, const CSensorChannel* previous,
                           CSensorChannel* channel, const CMemBlock& header,
                           const CMemBlock* segment, bool alarmData, bool displayOptions);

  uint32_t segmentBase_ = 0;
  uint32_t capacityCode_ = 0;
  uint32_t capacity_ = 0;
  uint16_t lastCounter_ = 0;
  uint16_t flags_ = 0;  // kFlagInitVersionRead
  plat::SYSTEMTIME previousCounterRead_{};
  plat::SYSTEMTIME latestCounterRead_{};
  uint16_t segmentFormat_ = 0;
  uint16_t segmentLength_ = 0;
};
