// The product model of the base station (see type15.h for its commands, replies and
// records). What it knows is learnt from the station's replies or a saved image: identity
// and versions, the radio band, the rates it offers and the rate it listens at, its
// directory of stored loggers, and the clock offset programming sends.
//
// The pieces live in several files: identity, requests and replies in model.cpp, the
// read plans (the directory and a stored logger's record) in plans.cpp, the station's
// records in decode.cpp, programming in encode.cpp, a stored logger's record rebuilt as a
// type-14 logger's replies in stored.cpp and the saved image part in image.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "devicelib/memory/sparse_image.h"
#include "devicelib/product/product_model.h"
#include "devicelib/readers/fast_link/addressed_device.h"
#include "devicelib/readers/fast_link/fast_link.h"
#include "devicelib/readers/type15/type15.h"
#include "platform/systemtime.h"

class CMemBlockList;

class CModelType15 : public CProductModel, public fastlink::CLinkedModel {
 public:
  explicit CModelType15(CConnection* owner);
  ~CModelType15() override;

  // ---- CProductModel ----
  // The common image header, the base part, the clock-read time, the band, the rate mask,
  // the negotiated rate and the identity word.
  bool LoadImage(CDataFile& stream) override;
  bool SaveImage(CDataFile& stream) override;
  bool GetCapability(uint32_t code, void* out) const override;
  // The set-rate request's rate lowered to the port's; false for any other request.
  bool CheckPortSpeed(CRequestBlocks& request, uint32_t fastest) override;
  // A selected stored logger whose record this plan read: DecodeStoredLogger; otherwise
  // the station's own records (decode.cpp).
  bool DecodeInfo(INFO_REQUEST* request, CMemBlockList& blocks, CDevice& device) override;
  // Flag 0: the identify request; anything else nothing to read (false, no error).
  bool BuildReadRequest(CRequestBlocks& request, uint32_t flag, uint32_t reserved) override;
  // Flag 0: the identify (behind a set-rate request back to the default rate when the
  // station may listen elsewhere).
  bool BuildReadRequestList(CBlockTransfer& transfer, uint32_t flag, uint32_t reserved,
                            bool notFromImage, bool flagB) override;
  // The identify and comm settings, the settings, the clock and (once) the directory, and
  // the record of a selected stored logger (plans.cpp).
  bool BuildInfoRequest(CBlockTransfer& transfer, INFO_REQUEST* request) override;
  // Password, description and settings, clock (encode.cpp); the clear of the stored
  // loggers is the device's own sequence.
  bool EncodeInfo(CBlockTransfer& transfer, INFO_REQUEST* request, CDevice& device) override;
  bool InitInfoDefaults(INFO_REQUEST* request) override;
  // Identity, clock, comm settings and directory pieces from what passes by; argument 1
  // for a block that came over the line.
  bool ParseReplyBlock(CMemBlock& reply, uint32_t argument) override;
  bool PrepareReply(CMemBlock& reply) override;
  // The rate stamp; a set-clock request gets the time, and a read of the records is
  // dropped once the record being read changed.
  bool PrepareRequest(CMemBlock& request) override;
  // The reply-match block is sent as built.
  bool PrepareResend(CMemBlock& expected) override;
  bool ParseVersionReply(CMemBlock& reply) override;
  // The station has no addressable parameters: true without a location.
  bool GetParameterLocation(CParamLocation& out, uint32_t parameterId, uint32_t argument) override;
  // "NW-TB", and "-%hu" of the band in hundreds of MHz when the band is known.
  bool BuildModelName(char* buffer, uint32_t size, const CChannelSet* channels) override;

  // ---- fastlink::CLinkedModel ----
  fastlink::CFastLink& Link() override { return link_; }
  bool BuildIdentify(CRequestBlocks& blocks) override { return BuildReadRequest(blocks, 0, 0); }

  // ---- the type's own operations ----

  // One command of the station into blocks; VMAPI_ERR_INCOMPLETE_OBJECT without a reply
  // or request block.
  bool BuildCommand(CRequestBlocks& blocks, const fastlink::CommandShape& shape,
                    const uint8_t* payload = nullptr, uint32_t length = 0) const;
  // A memory read of an area: count bytes at address, the reply kept under block key `key`
  // at imageAddress.
  bool BuildMemoryRead(CRequestBlocks& blocks, uint8_t area, uint32_t address, uint16_t count,
                       int32_t key, uint32_t imageAddress) const;
  // Adds a command to the plan as it is, or inside the fast link's wrapper; flags go on
  // its blocks.
  bool AddCommand(CBlockTransfer& plan, const fastlink::CommandShape& shape, bool wrapped,
                  const uint8_t* payload = nullptr, uint32_t length = 0, uint16_t flags = 0) const;
  // Reads length bytes of an area from address on, each read at most the link's transfer
  // size and the last one cut at the end (a piece of the directory ends between two of
  // its entries where it can), each inside the wrapper and carrying flags; the pieces land
  // in the image under block key `key`, a record's from address 0 on, joined by their
  // offsets, the directory's at their own addresses. With `placedBy` (a stored logger; the
  // directory's area open), each read follows a read of that logger's directory entry
  // and, when it fails, goes back to it.
  bool AddAreaReads(CBlockTransfer& plan, uint8_t area, uint32_t address, uint32_t length,
                    int32_t key, uint16_t flags = 0, uint32_t placedBy = 0) const;
  // Opens an area for the update commands, or closes it again.
  bool AddAreaUpdate(CBlockTransfer& plan, const fastlink::CommandShape& shape, uint8_t area,
                     uint16_t flags = 0) const;
  // Stored logger `group`'s directory entry, or the directory's header and that entry,
  // read from the station while the directory's area is open: where the record lies now,
  // and how many loggers the station holds.
  bool AddEntryRead(CBlockTransfer& plan, uint32_t group) const;
  bool AddDirectoryCheck(CBlockTransfer& plan, uint32_t group) const;
  // Whether a request reads the records' area.
  static bool ReadsRecords(const CMemBlock& request);

  // The directory: all of it read, the number of stored loggers it lists, and where the
  // record of stored logger `group` (1-based) lies. A group outside 1 .. count, an entry
  // not in use, or a record length of 0 or past kFullRecordBytes places none: FindRecord
  // answers false, RecordOf records VMAPI_ERR_DATA_BLOCK_MISSING as well.
  bool DirectoryKnown() const;
  uint32_t StoredCount() const { return storedCount_; }
  bool FindRecord(uint32_t group, uint32_t& address, uint32_t& length) const;
  bool RecordOf(uint32_t group, uint32_t& address, uint32_t& length) const;
  // Forgets the directory (the records it listed are gone or changed).
  void ForgetDirectory();
  // The next plan that reads the station's information, the directory being known, reads
  // its header and stored logger `group`'s entry again from the station.
  void CheckEntryOf(uint32_t group) { checkGroup_ = group; }
  // The length of the record the last plan read (0 when it read none).
  uint32_t RecordLength() const { return recordLength_; }
  // Whether the record the last plan read changed or moved while it was read (the stored
  // logger's decode then failed).
  bool RecordChanged() const { return recordChanged_; }
  // Refuses stored logger `group`: the station changed its stored loggers while they were
  // read (VMAPI_ERR_CHANGED_WHILE_READ with kStationChanged). False.
  bool RefuseChanged(uint32_t group) const;

  // The clear of the stored loggers (type15.h). What the handle read: the directory's
  // count and entries as its last read of the station or of a stored logger left them
  // (TakeWhatWasRead), or nothing (ForgetWhatWasRead). A clear reads the directory's
  // start again as far as BytesToReadAgain (its header at least); ListedNow compares.
  void TakeWhatWasRead();
  void ForgetWhatWasRead() { read_.clear(); }
  uint32_t BytesToReadAgain() const;
  type15::Listing ListedNow() const;
  // The records of stored loggers the handle read, by group: the directory entry that
  // placed each when it was read, and its head (kRecordHeadBytes at most). A record the
  // station writes anew at the same place and with the same length leaves its entry as it
  // was, but not its head: a clear compares the heads of the records the handle read whose
  // entries are as it read the directory (HeadsToCheck: where each lies and the head
  // read) with what the station holds, and ForgetRecords once the clear went.
  struct ReadHead {
    uint32_t address = 0;
    std::vector<uint8_t> head;
  };
  void RememberRecord(uint32_t group, const uint8_t* record, uint32_t length);
  std::vector<ReadHead> HeadsToCheck() const;
  void ForgetRecords() { readRecords_.clear(); }
  // Calls read(address, count) for each piece of a read of the directory's first `bytes`
  // (each at most the link's transfer size, ending between entries where it can); false
  // as soon as one read fails.
  bool ForEachDirectoryPiece(uint32_t bytes,
                             const std::function<bool(uint32_t, uint32_t)>& read) const;

  // Rebuilds a stored logger's record as the replies a type-14 logger sends when it is read
  // directly (key 3 identity and clock, key 4 configuration, and with readings the key-1
  // reading memory), appended to out. False with VMAPI_ERR_DATA_BLOCK_MISSING for no record
  // or one shorter than its length says, VMAPI_ERR_DATA_BLOCK_CORRUPT for a record too short
  // for a piece or with ring positions outside the ring, or the type-14 model's error.
  bool ConvertStoredRecord(const uint8_t* record, uint32_t count, CMemBlockList& out,
                           bool readings) const;
  // The information of the stored logger whose record the key-1 replies hold, decoded by a
  // model of its own product type.
  bool DecodeStoredLogger(INFO_REQUEST* request, CMemBlockList& blocks, CDevice& device);
  // The station's own records.
  bool DecodeStationInfo(INFO_REQUEST* request, CMemBlockList& blocks);
  // Setting k (0 to 2) of a settings payload as a settings record of this size shows it:
  // held to the record's bounds.
  static double ShownSetting(const uint8_t* settings, const DISPLAY_INFO* record, uint32_t size,
                             int k);

  // The clock payload of now plus the clock offset (encode.cpp).
  void StampClock(uint8_t* payload) const;
  int32_t ClockOffset() const { return clockOffset_; }
  uint16_t Band() const { return band_; }
  uint32_t IdentityWord() const { return identity_; }
  const fastlink::CFastLink& Link() const { return link_; }
  // Transfers go over a line (at most the link's size each) or come from a saved image.
  bool Online() const;

 private:
  // The directory's count of stored loggers, once all of it is known.
  void CountStoredLoggers();
  // While the plan reads a record: marks it changed once the directory no longer places
  // it where the plan reads it.
  void CheckRecordPlace();
  // Whether the record the plan read is one state of the station's record: the directory
  // read after it places it where it was read, and its head read after its last piece is
  // the head its first piece brought. Otherwise RecordChanged and RefuseChanged.
  bool RecordHeld(const std::vector<uint8_t>& record, const CMemBlockList& blocks);
  // The text the station gets as its password while its protection is off.
  static std::vector<uint8_t> OpenPassword();

  plat::SYSTEMTIME clockRead_{};
  uint16_t band_ = 0;
  uint32_t identity_ = 0;
  fastlink::CFastLink link_;
  uint32_t storedCount_ = 0;
  int32_t clockOffset_ = 0;
  // The record of a stored logger the current plan reads: its group, where it lies and its
  // length (0 for none), how much of its head is read again after it (0: none), whether the
  // directory is read with it, and whether it turned out to have changed.
  uint32_t recordGroup_ = 0;
  uint32_t recordAddress_ = 0;
  uint32_t recordLength_ = 0;
  uint32_t headChecked_ = 0;
  bool directoryChecked_ = false;
  bool recordChanged_ = false;
  // The stored logger whose entry the next station read checks.
  uint32_t checkGroup_ = 0;
  // The directory's count and entries as the handle read them (empty: none read).
  std::vector<uint8_t> read_;
  // The records the handle read, by group: the entry that placed each, and its head.
  struct ReadRecord {
    std::vector<uint8_t> entry;
    std::vector<uint8_t> head;
  };
  std::map<uint32_t, ReadRecord> readRecords_;
  CSparseImage directory_;
};
