// The product model of the type-2 loggers (see type2.h for the logger's records, pages,
// parameters and frames).
//
// The pieces live in several files: versions, capabilities, records, parameters and the
// request packets in model.cpp; reading the information in decode.cpp; programming, the
// password and the initialisation upgrade in encode.cpp; the saved image part in image.cpp;
// the value codes (clock, interval, version text, password, serial) in codes.cpp.
#pragma once

#include <vector>
#include <cstdint>

#include "devicelib/base/mem_block.h"
#include "devicelib/loggers/type2/type2.h"
#include "devicelib/product/product_model.h"
#include "platform/systemtime.h"

class CChannelSetType2;
class CMemoryImage;

class CModelType2 : public CProductModel {
 public:
  explicit CModelType2(CConnection* owner);
  ~CModelType2() override;

  // ---- CProductModel ----

  // The model part of a saved device image: the two version headers, then the resolution,
  // the series flags, the interval, the memory position, the enable mask and seven times.
  bool LoadImage(CDataFile& stream) override;
  bool SaveImage(CDataFile& stream) override;
  bool GetCapability(uint32_t code, void* out) const override;
  // Only kCapClockReference: the SYSTEMTIME becomes the clock reference.
  bool SetCapability(uint32_t code, const void* value) override;
  // L 0.00, 2.52, 3.00 and 3.01 are served; any other is VMAPI_ERR_INIT_VERSION with
  // the version as context. Every firmware is served.
  bool CheckFirmwareVersion(uint32_t mode) override;
  // True for the initialisation versions the library serves: 2.52, 3.00, 3.01, and 0.00 (a
  // logger not yet initialised).
  bool InitVersionServed() const;
  bool DecodeInfo(INFO_REQUEST* request, CMemBlockList& blocks, CDevice& device) override;
  // One read of the page or bytes that hold a parameter (the area is a parameter id, the
  // argument its index): kParamBatteryCounter, kParamReadingsMode (firmware below 3 only;
  // otherwise nothing is added and the answer is true), kParamSerial and kParamPage read
  // what they name; the other parameters read their page. A page this L does not have adds
  // nothing (true).
  bool BuildReadRequest(CRequestBlocks& request, uint32_t area, uint32_t argument) override;
  bool BuildReadRequestList(CBlockTransfer& transfer, uint32_t area, uint32_t argument,
                            bool flagA, bool flagB) override;
  bool BuildInfoRequest(CBlockTransfer& transfer, INFO_REQUEST* request) override;
  bool EncodeInfo(CBlockTransfer& transfer, INFO_REQUEST* request, CDevice& device) override;
  bool InitInfoDefaults(INFO_REQUEST* request) override;
  // Takes the memory state, the enable mask, the clock reference, the counter read times
  // and the humidity series flags from query replies.
  bool ParseReplyBlock(CMemBlock& reply, uint32_t argument) override;
  // The records of the trip: the logging state (with the wrap), the interval, the start,
  // the memory position and the first and last readings' times.
  void GetTripPlaces(std::vector<TRIP_PLACE>& places) const override;
  // Drops the reads of humidity pages no channel uses (firmware 3), and puts the logger's
  // time into a clock write.
  bool PrepareRequest(CMemBlock& request) override;
  // Whether the records of a query reply (data up to its status byte at end) are codes
  // the last query asked, in its order.
  bool AnswersQuery(const uint8_t* data, uint32_t end) const;
  // The expected block needs no preparing.
  bool PrepareResend(CMemBlock& expected) override;
  bool ParseVersionReply(CMemBlock& reply) override;
  bool ParseStatusReply(CMemBlock& reply) override;
  bool BuildModelName(char* buffer, uint32_t size, const CChannelSet* channels) override;

  // ---- the type's own operations ----

  // True when the firmware has the record (the list end 255 and codes outside the table:
  // false; those outside the table record VMAPI_ERR_INCOMPLETE_OBJECT).
  bool SupportsRecord(uint32_t code) const;
  // The reply length a query reserves for the record (0 for a code outside the table).
  uint32_t ReservedLength(uint32_t code) const;
  // Adds one query of the codes the firmware has (a list ended by kRecListEnd) with its
  // expected block and its reply, each with the block flags. True with nothing added when
  // none remains; a code outside the table is VMAPI_ERR_INCOMPLETE_OBJECT.
  bool AddQuery(CBlockTransfer& transfer, const uint8_t* codes, bool flagA, bool flagB);
  // Adds a readings read of [start, start + length) in the positions of the firmware (bits
  // from firmware 3 on, else bytes).
  bool AddReadingsRead(CBlockTransfer& transfer, uint32_t start, uint32_t length);
  // A record write for a code: the record (code, word count, data, check byte) as the
  // request's payload, padded to whole words. With check set and a record the firmware does
  // not have, the block's key becomes 0 (nothing to write). Length -1: the reserved reply
  // length's data.
  bool BuildRecordWrite(CMemBlock& block, uint8_t code, const uint8_t* data, int32_t length,
                        bool check);
  // Adds the write of a new record unless force is false and old holds the same record.
  bool AddRecordWrite(CBlockTransfer& transfer, const CMemBlock& record, const CMemBlock* old,
                      bool force, uint16_t control = 0);
  // Adds the memory write of block (key, address, 1 to 128 bytes of payload).
  bool AddMemoryWrite(CBlockTransfer& transfer, const CMemBlock& block, uint16_t control = 0);
  // Rewrites the five pages (page n in pages[n], an empty block for a page not held) in
  // the layout of initialisation version 3.00; false, pages unchanged, when they are not of
  // an older version. A missing page 0 becomes one that holds only the version text 3.00
  // (false).
  bool UpgradeInitialisation(CMemBlock (&pages)[type2::kPageCountMost]);
  // An upgrade planned but not yet written whole: the pages it leads to, kept until a
  // programming that writes them has succeeded (see CDeviceType2::SetInfo).
  bool UpgradePending() const { return upgradePending_; }
  void ClearPendingUpgrade();
  // The pages (bit n: page n) in which a programming of the request's records sets a
  // field: the others it leaves as the images hold them.
  uint32_t ProgrammedPages(const INFO_REQUEST& request);
  // The read before a programming asks the logger for what the programming compares its
  // writes with (the records and pages it sets) and marks the rest of the read plan, the
  // logger's own, kBlockLoggersOwn.
  void SetProgrammingRead(bool on) { programmingRead_ = on; }
  // A record 29 of year (below firmware 2.05 only; false otherwise). Year 0: the clock
  // reference's.
  bool BuildClockYear(CMemBlock& block, uint16_t year);
  // The clock bytes' time with the clock year of the records (0: none known).
  bool DecodeClockBytes(const uint8_t* bytes, plat::SYSTEMTIME& out) const;
  // The logger's time now: UTC plus the clock offset.
  plat::SYSTEMTIME LoggerTimeNow() const;

  // ---- versions ----
  uint16_t F() const { return static_cast<uint16_t>(MajorVersion() << 8 | MinorVersion()); }
  uint16_t L() const {
    return static_cast<uint16_t>(Secondary().MajorVersion() << 8 | Secondary().MinorVersion());
  }
  bool FAtLeast(uint16_t major, uint16_t minor) const { return F() >= (major << 8 | minor); }
  bool OldChannelLayout() const;
  // Whole bytes per channel in a sample (firmware below 3).
  bool WholeByteChannels() const { return MajorVersion() < 3; }
  bool BitPositions() const { return MajorVersion() >= 3; }

  // ---- state ----
  uint16_t ResolutionBits() const { return resolution_; }
  void SetResolutionBits(uint16_t bits) { resolution_ = bits; }
  bool Wrapped() const { return (modelFlags_ & kModelWrapped) != 0; }
  bool RingWrapped() const override { return Wrapped(); }
  uint32_t EnableMask() const { return enableMask_; }
  bool MaskByIndex() const { return (stateFlags_ & kStateMaskByIndex) != 0; }
  int32_t IntervalSeconds() const { return interval_; }
  int32_t MemoryPosition() const { return position_; }
  double SupplyVoltage() const { return voltage_; }
  int32_t ClockOffset() const { return clockOffset_; }
  const plat::SYSTEMTIME& ClockReference() const { return clockReference_; }
  uint16_t ClockYear() const { return clockYear_; }
  void SetClockYear(uint16_t year) { clockYear_ = year; }

 protected:
  // The place of the versions' layout (type2.h); the humidity pages, the old layout's labels,
  // the pages and their check bytes by their number.
  bool PlaceParam(uint32_t parameterId, uint32_t argument, ParamRow& row) const override;
  // The readings-mode flag, the display codes, the serial text and the password.
  bool GetOwnParam(void* out, const CMemBlock& block, const ParamRow& row,
                   std::span<const uint8_t> bytes, uint32_t argument) override;
  bool SetOwnParam(CMemBlock& block, const ParamRow& row, std::span<uint8_t> bytes,
                   const void* in, uint32_t argument) override;

 private:
  friend class CDeviceType2;
  static constexpr uint32_t kModelWrapped = 0x100;
  static constexpr uint16_t kStateMaskByIndex = 0x1;
  static constexpr uint16_t kStateRebuild = 0x2;

  // Decoding pieces (decode.cpp).
  bool DecodeRecords(INFO_REQUEST* request, const CMemBlock& block, CDevice& device,
                     struct DecodeState& state);
  bool DecodeChannelRecord(INFO_REQUEST* request, const uint8_t* rec, uint32_t length,
                           struct DecodeState& state);
  bool DecodePage(INFO_REQUEST* request, const CMemBlock& block, struct DecodeState& state);
  bool FinishDecode(INFO_REQUEST* request, CDevice& device, struct DecodeState& state);
  // What a decode puts into a channel record of its own from the configuration record rec
  // (its length bytes, check byte last) of the channel c it made from it, with the channel's
  // sub-kind and flag word: kinds, decimals, limits, the interval cut and the texts.
  void RecordFromConfig(CHANNEL_RECORD& record, const uint8_t* rec, uint32_t length,
                        const CSensorChannel& c, uint16_t subKind, uint16_t word) const;
  // The rest of channel record i as a decode finishes it from the channel c (null: none):
  // enabled or not, its ranges in the units its measurement blocks ask for, its limits
  // converted from the logger's display scale.
  void FillChannelRecord(CHANNEL_RECORD& record, CSensorChannel* c, bool enabled,
                         uint16_t displayScale, uint32_t i);
  // Channel record i as a decode gives it of the configuration record held (a record block),
  // the channel c that decode made and the logger's display scale, in the units the
  // caller's record asks for.
  void ChannelRecordAsRead(CHANNEL_RECORD& out, const CHANNEL_RECORD& asked, const CMemBlock& held,
                           CSensorChannel& c, bool fahrenheit, uint32_t i);
  // Programming pieces (encode.cpp).
  // Writes configuration record 81 + index: as the logger holds it, with the fields the
  // caller's record changed from what the logger's record reads as encoded anew (the
  // logger's display scale held: heldFahrenheit; the one programmed: fahrenheit).
  bool EncodeChannelRecord(CBlockTransfer& transfer, const CHANNEL_RECORD& record,
                           CSensorChannel& channel, uint32_t index, CDevice& device,
                           bool fahrenheit, bool heldFahrenheit);
  // The data bytes of a configuration record for a channel record and its channel, values
  // scaled by 10^dp: the fixed fields (dataLength of them) and the name and unit text
  // behind them; false for a kind the record cannot hold.
  bool ChannelRecordData(const CHANNEL_RECORD& record, CSensorChannel& channel, bool fahrenheit,
                         int dp, uint8_t* data, uint32_t& length, uint32_t& dataLength);
  void StoreCurrentValue(INFO_REQUEST* request, uint16_t index, uint32_t raw,
                         struct DecodeState& state);

  uint32_t modelFlags_ = 0;
  // The codes of the last query sent: a reply that carries any other record answers
  // another request (one that came late on the line), not this one.
  std::vector<uint8_t> queried_;
  uint16_t resolution_ = 0;
  uint16_t stateFlags_ = 0;
  uint32_t seriesA_ = 0;
  uint32_t seriesB_ = 0;
  int32_t interval_ = 1;
  int32_t position_ = -1;
  uint32_t enableMask_ = 0;
  int32_t clockOffset_ = 0;
  double voltage_ = 3.0;
  plat::SYSTEMTIME clockReference_{};
  plat::SYSTEMTIME counterLatest_[3] = {};
  plat::SYSTEMTIME counterPrevious_[3] = {};
  // The clock year of the last record 29 seen (0 for none): the reference of the clock
  // bytes of the same reply.
  uint16_t clockYear_ = 0;
  bool upgradePending_ = false;
  bool programmingRead_ = false;
  CMemBlock pendingPages_[type2::kPageCountMost];
};
