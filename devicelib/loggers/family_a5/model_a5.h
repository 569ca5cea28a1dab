// The part of the product models of types 1 and 3 that their shared frames and clock make
// the same: the version reply's versions, the logger clock and how programming sets it, the
// status byte, and the requests of the family (version command, memory reads and writes,
// the clock-and-start command and the sub-commands) with their reply and expected blocks.
#pragma once

#include <cstdint>

#include "devicelib/loggers/family_a5/family_a5.h"
#include "devicelib/product/product_model.h"
#include "platform/systemtime.h"

class CBlockTransfer;
class CMemBlock;
class CRequestBlocks;

// How programming sets the logger clock (the general record's clock modes): kept as it
// runs, the computer's local time, UTC, or the time the caller gave.
enum class A5ClockSource : uint16_t { kLogger = 0, kLocal = 1, kUtc = 2, kGiven = 3 };

class CModelFamilyA5 : public CProductModel {
 public:
  CModelFamilyA5(CConnection* owner, uint32_t productType);
  ~CModelFamilyA5() override;

  uint32_t GetProductType() const override { return productType_; }
  // Code kCapClockReference (the 16-byte clock reference) only.
  bool SetCapability(uint32_t code, const void* value) override;
  // The clock-and-start command gets the logger's time as it is sent.
  bool PrepareRequest(CMemBlock& request) override;

  // ---- the type's own answers the family's operations use ----

  // The parameter id whose read request is the version command, and the one the status
  // read takes the header's version from.
  virtual uint32_t VersionRequestId() const = 0;
  virtual uint32_t HeaderVersionId() const = 0;
  // The first address of the reading area and where it ends (the ring wraps there).
  virtual uint32_t ReadingAreaStart() const = 0;
  virtual uint32_t ReadingAreaEnd() const = 0;

  // ---- requests ----

  // A memory read request of block (key, address, length set): cut to the chunk length at
  // its address and to the end of memory; VMAPI_ERR_INCOMPLETE_OBJECT for a length above
  // the chunk length. Address bytes by AddressBytes.
  bool BuildMemoryRead(CMemBlock& block) const;
  // A memory write request of the data at block's key and address, cut to WriteLength.
  bool BuildMemoryWrite(CMemBlock& block, const uint8_t* data, uint32_t length) const;
  // Adds a read to the plan: the request, its expected echo and a zeroed reply with room
  // for the data.
  bool AddReadRequest(CBlockTransfer& transfer, const CMemBlock& request) const;
  // Adds a request the logger echoes (a write, the clock-and-start command) to the plan;
  // its reply and expected blocks are the request itself.
  bool AddEchoedRequest(CBlockTransfer& transfer, const CMemBlock& request) const;
  // Adds the sub-command [F0, code, n, 0, data] answered by 0xF0; extraReceiveMs lengthens
  // its reply window.
  bool AddSubCommand(CBlockTransfer& transfer, uint8_t code, const uint8_t* data, uint8_t n,
                     uint16_t extraReceiveMs) const;
  // Fills request's three blocks with the version command.
  bool BuildVersionRequest(CRequestBlocks& request) const;
  // A new clock-and-start command block (key 2, address 0xE0, 12 bytes).
  bool BuildClockCommand(CMemBlock& block) const;

  // The two address bytes of a request at address; false when the logger has none.
  virtual bool AddressBytes(uint32_t address, uint8_t& high, uint8_t& low) const = 0;
  // The bytes a write at address may carry.
  virtual uint32_t WriteLength(uint32_t address) const = 0;
  // The size of the logger's memory (0: unknown).
  virtual uint32_t MemorySize() const = 0;

  // ---- the version reply ----

  // True for a block that is the version reply (the status block).
  static bool IsVersionReply(const CMemBlock& block);
  // Takes firmware major, minor and sub code from the reply's bytes 9 and 10.
  void TakeVersions(const uint8_t* reply);
  // Takes a received version reply into the clock state: the reference time (the exchange
  // time, or now when the block came from the image and none is held), the clock minutes and
  // seconds; the clock source goes back to the logger's own.
  void TakeClock(const CMemBlock& reply, bool received);

  // ---- the logger clock ----

  // The logger's time now by the clock source, its minutes counted from 1 January of
  // 1990 + yearOffset; VMAPI_ERR_LINKAGE for an unknown source.
  bool GetLoggerTime(plat::SYSTEMTIME& out, uint16_t yearOffset) const;
  // The time the clock command sets the logger to when it is sent at `utc`.
  plat::SYSTEMTIME ClockSetting(const plat::SYSTEMTIME& utc) const;
  // Chooses the clock source and offset of a programming from the general record's clock
  // mode (none: the logger keeps its time).
  void ChooseClock(uint16_t clockMode, const plat::SYSTEMTIME* given);
  // The year offset all times of a programming count from (FitYearOffset); records
  // VMAPI_ERR_BAD_TIMES for times no offset holds.
  bool FitYearOffset(std::span<const plat::SYSTEMTIME> times, uint16_t current,
                     uint16_t& offset) const;
  // Minutes of a time since 1 January of 1990 + the year offset; 0 for none.
  uint32_t MinutesSinceBase(const plat::SYSTEMTIME& time, uint16_t yearOffset) const;

  // ---- state ----
  uint8_t StatusByte() const { return status_; }
  void SetStatusByte(uint8_t status) { status_ = status; }
  uint16_t YearOffset() const { return yearOffset_; }
  void SetYearOffset(uint16_t offset) { yearOffset_ = offset; }
  A5ClockSource ClockSource() const { return clockSource_; }
  int32_t ClockOffset() const { return clockOffset_; }
  int32_t UtcOffset() const { return utcOffset_; }
  const plat::SYSTEMTIME& ClockReference() const { return clockReference_; }

 protected:
  uint32_t productType_;
  uint32_t clockMinutes_ = 0;
  uint16_t clockSeconds_ = 0;
  uint8_t status_ = 0;
  A5ClockSource clockSource_ = A5ClockSource::kLogger;
  int32_t clockOffset_ = 0;   // seconds the clock command subtracts from UTC
  int32_t utcOffset_ = 0;     // seconds, local minus UTC, as the logger keeps it (type 1)
  uint16_t yearOffset_ = 0;
  plat::SYSTEMTIME clockReference_{};
  // Whole seconds the clock command's time runs ahead of the moment it is stamped.
  uint8_t clockLead_ = 1;
};
