// The model that the family's two single-channel loggers, types 3 and 4, share: one header
// of settings ahead of a ring of one-byte readings, both read and written in the family's
// frames. What it does once for both: the header's parameters in their common forms, the
// read plans, the decoding of the header into the API records and the programming of the
// records into the header, clock command and restart. A type gives its layouts (where each
// parameter lies), its parameter ids, its own value forms and what differs in its records.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "devicelib/loggers/family134/model.h"

class CMemBlockList;
class CSensorChannel;


class CModelHeaderLogger : public CModelFamily134 {
 public:
  // What a type states of its header beyond its product tables: the parameters the shared
  // steps name, the ids a read request cannot name and the start modes it reports.
  struct Traits {
    family134::HeaderParams params;
    std::span<const uint32_t> unreadable;
    StartModes startModes;
  };

  // The interval's step and its longest, in seconds.
  static constexpr uint32_t kIntervalStep = family134::kIntervalStepSeconds;
  static constexpr uint32_t kIntervalMost = family134::kIntervalMinutesMax * kIntervalStep;
  // The capability codes both types answer alike: the longest interval and its step where
  // the layout keeps minutes beyond the first hour.
  static constexpr uint32_t kCapLongInterval = 43;
  static constexpr uint32_t kCapIntervalStep = 44;

  // The description's and the text's length.
  static constexpr uint16_t kTextBytes = 16;
  // The alarm counts, kept as count - 1 in a nibble.
  static constexpr uint16_t kAlarmCountMost = 15;
  // The channel record's alarm flags (offset 26), each from its bit of the header.
  static constexpr uint16_t kAlarmFlag02 = 0x02;
  static constexpr uint16_t kAlarmFlag04 = 0x04;
  static constexpr uint16_t kAlarmFlag08 = 0x08;
  static constexpr uint16_t kAlarmFlag10 = 0x10;

  // The tables' capabilities are the type's own answers, given before both types' answers.
  CModelHeaderLogger(CConnection* owner, const ProductTables& tables, const Traits& traits);
  ~CModelHeaderLogger() override;

  // ---- CProductModel ----
  bool BuildReadRequest(CRequestBlocks& request, uint32_t parameterId, uint32_t reserved) override;
  bool BuildInfoRequest(CBlockTransfer& transfer, INFO_REQUEST* request) override;
  // The family's set and the header of the blocks (DecodedSet), the header's state
  // (TakeHeaderState), the set's channel, the records (DecodeHeader), the readings stored
  // (TakeStoredReadings), then the status block and the clock (DecodeReceivedBlocks).
  bool DecodeInfo(INFO_REQUEST* request, CMemBlockList& blocks, CDevice& device) override;
  // The version parts, then the clock part (SaveClockImage) with the type's word.
  bool SaveImage(CDataFile& stream) override;
  bool LoadImage(CDataFile& stream) override;
  // The family's set of the request (ProgrammedSet), a start the logger can take
  // (CheckProgrammedStart), then EncodeHeader; a programming that ends, however, leaves no
  // new password waiting.
  bool EncodeInfo(CBlockTransfer& transfer, INFO_REQUEST* request, CDevice& device) override;
  // A version reply into the clock and versions (TakeVersionReply), a header into the
  // readings area size (TakeHeaderArea).
  bool ParseReplyBlock(CMemBlock& reply, uint32_t argument) override;
  // The header's status byte, count of reading bytes, newest reading's and start times,
  // trip number and interval.
  void GetTripPlaces(std::vector<TRIP_PLACE>& places) const override;
  // The header's trip number.
  bool GetTripNumberPlace(TRIP_PLACE& place) const override;

  // ---- CModelFamily134 ----
  uint32_t VersionRequestId() const override { return params_.statusBlock; }
  uint32_t HeaderVersionId() const override { return params_.hardware; }
  uint32_t ReadingAreaStart() const override { return HeaderLength(); }
  uint32_t ReadingAreaEnd() const override { return HeaderLength() + AreaSize(); }
  // The status block's start, after the delay the header counts, in the type's start modes.
  bool ReportedStartNow(CDevice& device, const CChannelSetFamily134& set,
                        ReportedStart& start) override;

  // ---- the layout ----
  virtual uint32_t HeaderLength() const = 0;
  virtual uint32_t AreaSize() const = 0;
  uint16_t HardwareVersion() const { return Secondary().MajorVersion(); }

  // The channel set's one temperature channel, of the header's sensor code, when the blocks
  // hold the header (none otherwise); the enabled-channel word 1.
  bool BuildChannelSet(CChannelSetFamily134& set, const CMemBlockList& blocks);
  // The interval in seconds the header holds (at least a minute).
  uint32_t IntervalSeconds(const CMemBlock& header);

 protected:
  // ---- what each type gives ----
  // Where a parameter lies in the header of the current layout (PlaceParam), and the value
  // forms of its own (GetOwnParam, SetOwnParam, after the family's).

  // The readings area size of a header the logger sent (false: it cannot be).
  virtual bool TakeHeaderArea(const CMemBlock& header) = 0;
  // The readings area size a saved image held: taken (false: the file is refused).
  virtual bool TakeImageArea(uint32_t area, CDataFile& stream);
  // The reads of the stored readings from start to end (the bytes stored behind the header):
  // the ring taken as not wrapped, cut to the area's end.
  virtual bool AddReadingReads(CBlockTransfer& transfer, CChannelSet& set, uint32_t start,
                               uint64_t end, uint64_t areaEnd);

  // What the header says of the model's state: the status byte, and what else the type keeps.
  virtual void TakeHeaderState(const CMemBlock& header);
  // The header into the request's records.
  virtual bool DecodeHeader(INFO_REQUEST* request, const CMemBlock& header) = 0;
  // The readings stored, into the set's reading area; notReady when the logger must not be
  // programmed now.
  virtual bool TakeStoredReadings(const CMemBlock& header, CChannelSetFamily134& set,
                                  bool& notReady) = 0;
  // The plan of a programming: the header's edits, the clock command and the restart.
  virtual bool EncodeHeader(CBlockTransfer& transfer, INFO_REQUEST* request, CDevice& device,
                            CChannelSetFamily134* set) = 0;
  // The channel mode as the set's channel is built: true for the sensor mode (flag 2 over
  // the 125-degree limit). The status byte may take the channel's bit.
  virtual bool TakeChannelMode() = 0;

  // ---- steps of the types' own operations ----

  // False, with VMAPI_ERR_TOO_HOT, when the logger on the line has not said it is ready:
  // bit 1 of byte 10 of the status block it sent last. (A stored clock command holds the
  // readings limit there, not the readiness.) A device held in a file is no logger to
  // protect: its file may come from one that was not ready.
  bool CheckReady(CDevice& device) const;
  // The zone the computer is in now into the header, for a programming that sets the
  // logger's clock (the general record's clock mode): its standard bias in half hours and
  // whether daylight time is in effect, recorded. A clock left as it runs keeps the zone
  // recorded with it.
  void EncodeZone(CMemBlock& header, const GENERAL_INFO* general);
  // The channel record's alarm flags into their header bits, and the measurement block's
  // two alarm values as the channel's raw thresholds.
  void EncodeAlarmBits(CMemBlock& header, const CHANNEL_RECORD& record);
  void EncodeThresholds(CMemBlock& header, const CSensorChannel& channel,
                        const MEASUREMENT_BLOCK& block);

  // The defaults of an information request both types give: the product type in the about
  // and general records, the general record's fixed values and its flags but generalKept
  // cleared, and the logging record's intervals, options supported (options), start modes and
  // its start-time flag cleared.
  void PutHeaderDefaults(INFO_REQUEST* request, uint16_t generalKept, uint16_t options) const;
  // The readings record's flags: those kept of the caller's, and those set.
  struct ReadingsFlags {
    uint16_t kept;
    uint16_t set;
  };
  // The trip as the header holds it into the readings record: count readings, the interval
  // apart, the latest at the header's latest reading and first (given back) before it, the
  // start time, the zone and the set's enabled-channel word; times counted from base. Gives
  // back the interval in seconds.
  uint32_t FillReadingsInfo(INFO_REQUEST* request, const CMemBlock& header, const CChannelSet& set,
                            uint16_t base, uint32_t count, int32_t zone, const ReadingsFlags& flags,
                            plat::SYSTEMTIME& first);
  // The general record's zone flags: none recorded, or recorded and whether in daylight time.
  uint16_t ZoneFlags(uint16_t flags, bool recorded, const CMemBlock& header);
  // The channel record's temperature block from the header: the limits (scaled to degrees
  // Fahrenheit by scale) and the third value at least minThird (DecodeTemperatureBlock), the
  // thresholds and the ranges; its texts, their lengths, display unit and options cleared.
  void DecodeChannelLimits(CHANNEL_RECORD& record, CSensorChannel& channel,
                           const CMemBlock& header, double scale, double minThird);
  // The channel record's alarm flags and counts from the header; second: the layout has the
  // second count.
  void DecodeAlarms(CHANNEL_RECORD& record, const CMemBlock& header, bool second);

  // The fixed answers of the type's table and of both types' (kHeaderCapabilities), and
  // the capabilities both answer alike (the password levels, the clock reference, the long
  // interval and its step where longIntervals); nothing for another code.
  std::optional<bool> AnswerHeaderCapability(uint32_t code, void* out, bool longIntervals) const;
  // The version reply into the clock and the versions; false for another block.
  bool TakeVersionReply(CMemBlock& reply, uint32_t argument);

  const Traits& traits_;
  const family134::HeaderParams& params_;
  // The readings area size as the header last gave it (0 until known), kept in the saved
  // image.
  uint32_t areaSize_ = 0;

 private:
  void ForgetReadingArea() override { areaSize_ = 0; }
};
