// A product model: what the library knows of one product type's devices apart from the
// exchange itself — the memory layout and where each parameter lives, the identity and
// versions, the capabilities, the decoding of gathered memory into the API records and the
// encoding of the caller's records into blocks to write, and the model name.
//
// The virtual operations below are the ones every product type fills in or inherits;
// those without a body here are the product type's own. Every operation that answers
// false has recorded its error on the owner connection unless its comment says otherwise.
//
// Parameters are named by a parameter id and an argument (for instance a channel index)
// that mean something only together, and only for their product type.
//
// A product type states what it can in tables (ProductTables): its product type, its fixed
// capability answers and its parameter rows. The defaults here answer from them, so that a
// model overrides only what its type does otherwise: the capabilities it computes, the places
// its versions or the argument move (PlaceParam) and the value forms that are its own
// (GetOwnParam, SetOwnParam).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "devicelib/product/capabilities.h"
#include "devicelib/product/param_row.h"
#include "devicelib/product/product_model_base.h"
#include "platform/systemtime.h"
#include "vmapi.h"

class CBlockTransfer;
class CChannelSet;
class CDevice;
class CMemBlock;
class CMemBlockList;
class CParamLocation;
class CRequestBlocks;
class CSensorChannel;

// What a product type states of itself in tables: the product type it answers as, its fixed
// capability answers and its parameters, one row at each id (ParamRowsAreSound).
struct ProductTables {
  uint32_t productType = 0;
  std::span<const CapabilityRow> capabilities;
  std::span<const ParamRow> params;
};

// A place of a device's memory that describes the trip the logger is on and moves while
// it logs (its count, its write and oldest pointers, the newest reading's time, the wrapped
// flag), or that only a new trip changes (its start, its number). Key 2 names a tagged item
// by its key and a place within its data; the other keys name a memory address.
struct TRIP_PLACE {
  int32_t key = 0;
  uint32_t address = 0;  // keys 1 and 3 to 10
  uint32_t item = 0;     // key 2: the item's key
  uint32_t offset = 0;   // key 2: the first byte within the item's data
  uint32_t length = 0;
  uint8_t mask = 0xFF;   // a place of one byte: the bits that belong to the trip
};

class CProductModel : public CProductModelBase {
 public:
  // The factory passes zeros; the versions are learnt when the device is identified. The
  // secondary version gets the same owner and sub code 0.
  CProductModel(CConnection* owner, uint16_t major, uint16_t minor, uint16_t subCode,
                uint16_t secondaryMajor, uint16_t secondaryMinor);
  // Versions 0, answering from the type's tables.
  CProductModel(CConnection* owner, const ProductTables& tables);
  ~CProductModel() override;

  // The product type OR 0x10000.
  uint32_t GetProductId() const override;
  // The type's capability table, then GetCommonCapability. A product type that computes
  // answers gives them first and passes every other code on to this.
  bool GetCapability(uint32_t code, void* out) const override;

  // The product type this model describes: the tables' unless the type says otherwise.
  virtual uint32_t GetProductType() const;
  // Mode is 0 in every call. False when this library cannot serve the device's
  // versions (the version error is recorded). Default: every version is served (the
  // owner's error cleared).
  virtual bool CheckFirmwareVersion(uint32_t mode);
  // For a request whose request block carries kMemBlockCheckPortSpeed; fastest is the
  // highest rate the port offers (all bits set: no limit). Default true.
  virtual bool CheckPortSpeed(CRequestBlocks& request, uint32_t fastest);
  // Decodes the received blocks into the information request.
  virtual bool DecodeInfo(INFO_REQUEST* request, CMemBlockList& blocks, CDevice& device) = 0;
  // Default: VMAPI_ERR_UNSUPPORTED.
  virtual bool DecodeExtendedInfo(EXTENDED_REQUEST* request, CMemBlockList& blocks,
                                  CDevice& device);
  // Fills one request (reply, request and expected block) for an area code of the
  // product type's own.
  virtual bool BuildReadRequest(CRequestBlocks& request, uint32_t area, uint32_t reserved) = 0;
  // One request built by BuildReadRequest, with block flag kMemBlockReadFromDevice set
  // to flagA and flag 0x1000 to flagB on all three blocks, added to the transfer's lists.
  // False, the transfer unchanged, when the request cannot be made or built.
  virtual bool BuildReadRequestList(CBlockTransfer& transfer, uint32_t area, uint32_t reserved,
                                    bool flagA, bool flagB);
  // The blocks to read for an information request.
  virtual bool BuildInfoRequest(CBlockTransfer& transfer, INFO_REQUEST* request) = 0;
  // Default: clears the request's two result words (size needed and second result)
  // and records VMAPI_ERR_UNSUPPORTED.
  virtual bool BuildExtendedInfoRequest(CBlockTransfer& transfer, EXTENDED_REQUEST* request);
  // Fills the plan with the blocks to write for an information request (programming).
  virtual bool EncodeInfo(CBlockTransfer& transfer, INFO_REQUEST* request, CDevice& device) = 0;
  // Default: VMAPI_ERR_UNSUPPORTED.
  virtual bool EncodeExtendedInfo(CBlockTransfer& transfer, EXTENDED_REQUEST* request,
                                  CDevice& device);
  // A command block of the few types that have them. Default: VMAPI_ERR_UNSUPPORTED.
  virtual bool BuildCommandBlock(CMemBlock& block, uint32_t parameterId, uint32_t argument);
  // Fills the request's sub-records with the type's defaults. Default false, nothing
  // recorded.
  virtual bool InitInfoDefaults(INFO_REQUEST* request);
  // Takes what a reply carries (identity, clock, state) into the model.
  virtual bool ParseReplyBlock(CMemBlock& reply, uint32_t argument) = 0;
  // On the reply block before the exchange. Default true.
  virtual bool PrepareReply(CMemBlock& reply);
  // Once per request, on the request block. Clearing the block's key cancels the
  // exchange, which then succeeds with nothing sent.
  virtual bool PrepareRequest(CMemBlock& request) = 0;
  // On the expected block before every attempt. Default: PrepareRequest(block).
  virtual bool PrepareResend(CMemBlock& expected);
  // Sets the firmware version and sub code from the identity reply, sets or clears the
  // secondary version, then CheckFirmwareVersion(0).
  virtual bool ParseVersionReply(CMemBlock& reply) = 0;
  // Reads the secondary version from the status reply, then CheckFirmwareVersion(0).
  // Default true: the type has no status block.
  virtual bool ParseStatusReply(CMemBlock& reply);
  // Sets the block's address and range length (not its key) to the parameter's, growing
  // the buffer to hold it. False when GetParameterLocation refuses the parameter.
  virtual bool GetParameterDescriptor(CMemBlock& block, uint32_t parameterId, uint32_t argument);
  // Where the parameter lies (FindParamRow): key, address, length, the mask of a one-byte
  // place and whether the bit is stored inverted. out arrives empty (key, address and
  // length 0, masks 0xFF).
  virtual bool GetParameterLocation(CParamLocation& out, uint32_t parameterId,
                                    uint32_t argument);
  // GetParameter on the first block of the list that holds the parameter; false, nothing
  // recorded, when none does.
  virtual bool FindAndGetParameter(void* out, const CMemBlockList& blocks, uint32_t parameterId,
                                   uint32_t argument);
  // Reads a parameter from a block that holds all of its place, as its row's form gives it
  // out (ReadParamValue, or GetOwnParam for a form of the type's own); out null only checks.
  // False, nothing recorded, for a parameter without a place, not read, or not held.
  virtual bool GetParameter(void* out, const CMemBlock& block, uint32_t parameterId,
                            uint32_t argument);
  // True when the parameter exists (length other than 0), has the block's key and
  // starts inside the block's range (it may reach past its end). Nothing recorded.
  virtual bool BlockHoldsParameter(const CMemBlock& block, uint32_t parameterId,
                                   uint32_t argument);
  // SetParameter on the first block of the list that holds the parameter; false,
  // nothing recorded, when none does.
  virtual bool FindAndSetParameter(CMemBlockList& blocks, uint32_t value, uint32_t parameterId,
                                   uint32_t argument);
  // Writes a number into a block that holds the parameter: the value narrowed to the width
  // its row takes it in at (kParamIn8, kParamIn16, kParamIn32), through SetParameterData. A
  // parameter with no such width records VMAPI_ERR_PARAMETER; one without a row answers false.
  virtual bool SetParameter(CMemBlock& block, uint32_t value, uint32_t parameterId,
                            uint32_t argument);
  // The pointer form of SetParameter: in points at the value as the row's form takes it in
  // (WriteParamValue, or SetOwnParam); in null only checks that the block holds the place.
  virtual bool SetParameterData(CMemBlock& block, const void* in, uint32_t parameterId,
                                uint32_t argument = 0);
  // The model code text of the information and about records (it depends on the
  // channels fitted); at most size - 1 characters and a NUL.
  virtual bool BuildModelName(char* buffer, uint32_t size, const CChannelSet* channels) = 0;

  // ---- the parameter rows ----

  // The row the type states at the id; null for an id without one.
  const ParamRow* DeclaredParam(uint32_t parameterId) const;
  // The row of a parameter with its place for the argument and the versions (PlaceParam);
  // false when it has none.
  bool FindParamRow(uint32_t parameterId, uint32_t argument, ParamRow& row) const;
  // The first block of the list that holds the parameter (BlockHoldsParameter); null when
  // none does.
  const CMemBlock* FirstBlockHolding(const CMemBlockList& blocks, uint32_t parameterId,
                                     uint32_t argument);
  // SetParameterData on the first block of the list that holds the parameter; false,
  // nothing recorded, when none does.
  bool FindAndSetParameterData(CMemBlockList& blocks, const void* in, uint32_t parameterId,
                               uint32_t argument);

  // ---- the trip ----

  // The places of the device's memory that a logger moves while it logs on its trip, or
  // that a new trip changes, as the type's layout puts them now. A type whose devices log
  // no trip of their own has none (here: none); one that has some logs on while it is read,
  // and a read of its trip from the device fixes the trip a handle holds (HELD_TRIP).
  virtual void GetTripPlaces(std::vector<TRIP_PLACE>& places) const;
  // Adds the place of a parameter (its row for the argument and the versions): false,
  // nothing added, when it has none now.
  bool AddTripPlace(std::vector<TRIP_PLACE>& places, uint32_t parameterId,
                    uint32_t argument = 0) const;
  // Takes from another model of the same product type what a decode of the memory images
  // cannot give back: what the device's own replies told it of the logger's clock, where
  // the trip depends on it. Here: nothing.
  virtual void TakeClockOf(const CProductModel& other);
  // True when the last decode found the logger's ring wrapped: its newest readings go over
  // its oldest. Here: false.
  virtual bool RingWrapped() const;
  // Where the type keeps the number of the trip its logger is on: false (place as it was)
  // for a type that keeps none. Here: false.
  virtual bool GetTripNumberPlace(TRIP_PLACE& place) const;
  // The place of a parameter (its row for the argument and the versions): false, place as
  // it was, when it has none now.
  bool PlaceOfParam(TRIP_PLACE& place, uint32_t parameterId, uint32_t argument = 0) const;

  // ---- common operations (not virtual) ----

  // The capability answers every product type shares; anything else goes to the version
  // layer. Values are written only when out is not null. The fixed answers are a table in
  // product_model.cpp; computed are kCapHumidityResolution (u16 8 when the model answers
  // kCapHumidityPages, else false), kCapOverwriteSetting (the model's answer to
  // kCapOverwriteWhenFull) and kCapSecondaryMajor and kCapSecondaryMinor (the secondary
  // version's). None of the false answers records an error, except those passed on to
  // other codes.
  bool GetCommonCapability(uint32_t code, void* out) const;

  // Fills the version record of a version read. A null record or a size below
  // VERSION_INFO_SHORT_SIZE records VMAPI_ERR_PARAMETER and answers false. The sub codes
  // (bytes 18 and 20) are written only where the record's size covers them.
  bool GetVersionInfo(VERSION_INFO* record) const;

  // Repairs the range of measurement block k of a channel record after decoding, using the
  // channel that converts the record's raw codes: a range end outside the block's limits
  // is reset to the channel's full range (0 to 100 for humidity), the top is held at the
  // upper limit, an inverted range is reset, and the step is rounded to the record's
  // decimals (at least one unit of the last decimal). A channel kind without a full range
  // records VMAPI_ERR_SENSOR_UNSUPPORTED; a null argument or k past the blocks records
  // VMAPI_ERR_PARAMETER.
  bool NormalizeChannelRanges(CHANNEL_RECORD* record, uint32_t k,
                              const CSensorChannel* channel) const;

  const ProductTables& Tables() const { return tables_; }

 protected:
  // The logger's time now by a general record's clock source (GENERAL_CLOCK_*): UTC moved by
  // offset seconds for the logger's own clock and a time given, the local time, or UTC;
  // VMAPI_ERR_LINKAGE for another source.
  bool ClockNow(uint16_t source, int32_t offset, plat::SYSTEMTIME& out) const;

  // ---- the parameter hooks of a type ----

  // Moves the declared row's place where the type's versions, layout or the argument say;
  // false when the parameter has no place now. Here: the row as declared, false for a row
  // of no length.
  virtual bool PlaceParam(uint32_t parameterId, uint32_t argument, ParamRow& row) const;
  // The bytes of the block from the row's place on, as far as both the block's range and
  // its data reach; empty when the place is in another block or before this one.
  virtual std::span<const uint8_t> PlaceBytes(const CMemBlock& block, const ParamRow& row) const;
  // The forms of the type's own: the value of the place's bytes into out (never null), or
  // in into the bytes. Here: false.
  virtual bool GetOwnParam(void* out, const CMemBlock& block, const ParamRow& row,
                           std::span<const uint8_t> bytes, uint32_t argument);
  virtual bool SetOwnParam(CMemBlock& block, const ParamRow& row, std::span<uint8_t> bytes,
                           const void* in, uint32_t argument);

 public:
  // ---- fields ----
  // 1 when the model describes a logger held in a reader and opened as a data group. A
  // device that re-creates its model hands the flag on to the new one.
  uint32_t StoredLoggerFlag() const { return storedLogger_; }
  void SetStoredLoggerFlag(uint32_t flag) { storedLogger_ = flag; }
  CProductModelBase& Secondary() { return secondary_; }
  const CProductModelBase& Secondary() const { return secondary_; }

 private:
  uint32_t storedLogger_ = 0;
  CProductModelBase secondary_;
  ProductTables tables_;
};
