// The product model of the hand-held probe instrument (see type7.h for its commands,
// areas and parameters). Everything it knows is learnt from the instrument's replies or
// from a saved image: identity and versions, the rates it offers and the rate it listens
// at, its memory size, the lengths (levels) of its areas, the count of stored readings,
// its text limits and the offset of its clock.
//
// The pieces live in several files: identity, parameters, requests and replies in
// model.cpp, the request plans in plans.cpp, the information records in decode.cpp,
// programming in encode.cpp, the lists (checklist, users, stored readings) in lists.cpp
// over the area codecs of areas.cpp, and the saved image part in image.cpp.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "devicelib/product/product_model.h"
#include "devicelib/readers/fast_link/addressed_device.h"
#include "devicelib/readers/fast_link/fast_link.h"
#include "devicelib/readers/type7/areas.h"
#include "devicelib/readers/type7/type7.h"
#include "platform/systemtime.h"

class CChannelSetType7;
class CMemBlock;
class CMemoryImage;

namespace type7 {
// Records VMAPI_ERR_MODULE_OUTDATED with the library module's path as its context: a list
// or record form this library does not know. False.
bool RefuseUnknownList(CConnection* owner);
// Forgets the command item of that code an image holds (a pending request, a reply), when
// it holds one: discarding an item it does not hold would leave an empty one behind.
void ForgetCommand(CMemoryImage& image, uint8_t code);
// The command item of that code an image holds as a block the parameters read from; false
// when it holds none.
bool HeldCommand(const CMemoryImage& image, uint8_t code, CMemBlock& out);
}  // namespace type7

class CModelType7 : public CProductModel, public fastlink::CLinkedModel {
 public:
  explicit CModelType7(CConnection* owner);
  ~CModelType7() override;

  // ---- CProductModel ----

  // The common image header, the layout part, the clock-read time, the class part, the
  // hardware version, the negotiated rate and its mask, the memory size, the stored count
  // and the four levels.
  bool LoadImage(CDataFile& stream) override;
  bool SaveImage(CDataFile& stream) override;
  bool GetCapability(uint32_t code, void* out) const override;
  // The hardware class and its check byte (VMAPI_ERR_NO_DEVICE), the hardware version
  // (VMAPI_ERR_HARDWARE_VERSION); a layout other than 0.0 leaves VMAPI_ERR_INIT_VERSION as
  // a warning and passes.
  bool CheckFirmwareVersion(uint32_t mode) override;
  // The set-rate request's rate lowered to the port's; false for any other request.
  bool CheckPortSpeed(CRequestBlocks& request, uint32_t fastest) override;
  bool DecodeInfo(INFO_REQUEST* request, CMemBlockList& blocks, CDevice& device) override;
  bool DecodeExtendedInfo(EXTENDED_REQUEST* request, CMemBlockList& blocks, CDevice& device) override;
  // kParamNone builds the identify request; anything else nothing (false, no error).
  bool BuildReadRequest(CRequestBlocks& request, uint32_t parameterId, uint32_t reserved) override;
  // kParamFirstGroup or kParamLayout: the comm settings, the levels (wrapped) and the
  // area-1 header; kParamNone: the identify (behind a set-rate request back to the default
  // rate when the instrument may listen elsewhere).
  bool BuildReadRequestList(CBlockTransfer& transfer, uint32_t parameterId, uint32_t reserved,
                            bool notFromImage, bool flagB) override;
  bool BuildInfoRequest(CBlockTransfer& transfer, INFO_REQUEST* request) override;
  bool BuildExtendedInfoRequest(CBlockTransfer& transfer, EXTENDED_REQUEST* request) override;
  // What a write of the lists rebuilds: the settings (the unit of the records) and areas 1
  // and 3 whole, at the levels the call's status read found.
  bool BuildListsRead(CBlockTransfer& transfer);
  // What a write of the lists plans: what the instrument holds once it went through, and
  // the area 1 it reads between its writes when the checklist gives way first (empty when
  // it does not).
  struct ListWrite {
    type7::ListAreas to;
    std::vector<uint8_t> between;
  };
  // The write of a list (kind 1 or 4, the caller's records) or of every list as it was
  // read (kind 0, from read), built on base and planned over what the instrument holds
  // (only what differs goes out, ordered so that its lists read after every step). The
  // request's channel set says who writes, and with which rights.
  bool PlanListWrite(CBlockTransfer& plan, const EXTENDED_REQUEST& request, CDevice& device,
                     const type7::ListAreas& base, const type7::ListAreas& instrument,
                     const type7::ListAreas* read, ListWrite& out);
  // Areas 1 and 3 as an image holds them, at the levels (pending: at the lengths of a level
  // write the image holds still to go out).
  type7::ListAreas ImageLists(const CMemoryImage& image, bool pending) const;
  // Whether the areas read as a user table a user can log on with: area 1 whole, area 3
  // whole, a password entry for every user.
  bool ListsReadable(std::span<const uint8_t> area1, std::span<const uint8_t> area3) const;
  // The user table of the areas into the channel set (the user who logged on stays
  // selected when it holds the same name); a table that does not read empties it as a
  // damaged one (false).
  bool TakeUsersOf(std::span<const uint8_t> area1, std::span<const uint8_t> area3,
                   CChannelSetType7& users) const;
  // What tells whether an update's end was taken, all from the instrument: the identity
  // (its stored count), the levels, and areas 1 and 3 when asked, at the levels held.
  bool BuildUpdateCheck(CBlockTransfer& transfer, bool area1, bool area3);
  // The identify's stored count fits the memory: no more readings than it has room for,
  // nor more than its readings area holds. Otherwise VMAPI_ERR_MEMORY_CORRUPT (extended
  // value: the readings area) and false.
  bool StoredCountFits() const;
  bool EncodeInfo(CBlockTransfer& transfer, INFO_REQUEST* request, CDevice& device) override;
  bool EncodeExtendedInfo(CBlockTransfer& transfer, EXTENDED_REQUEST* request, CDevice& device) override;
  // kParamLayout: an area-1 header of layout 0.0 (for an instrument without area 1).
  bool BuildCommandBlock(CMemBlock& block, uint32_t parameterId, uint32_t argument) override;
  bool InitInfoDefaults(INFO_REQUEST* request) override;
  // Identity, clock, comm settings and levels from what passes by; argument 1 for a
  // block that came over the line (and the rate it came at).
  bool ParseReplyBlock(CMemBlock& reply, uint32_t argument) override;
  bool PrepareReply(CMemBlock& reply) override;
  bool PrepareRequest(CMemBlock& request) override;
  bool PrepareResend(CMemBlock& expected) override;
  bool ParseVersionReply(CMemBlock& reply) override;
  // The layout version from the area-1 header block.
  bool ParseStatusReply(CMemBlock& reply) override;
  // A command reply's parameters lie in its payload from 0 on, whatever the block's address.
  bool BlockHoldsParameter(const CMemBlock& block, uint32_t parameterId,
                           uint32_t argument) override;
  // Every parameter's value as u32 but the password's (refused, nothing recorded).
  bool SetParameter(CMemBlock& block, uint32_t value, uint32_t parameterId,
                    uint32_t argument) override;
  bool BuildModelName(char* buffer, uint32_t size, const CChannelSet* channels) override;

  // ---- the type's own operations ----

  // One command or memory transfer into blocks (fastlink::BuildCommand).
  bool BuildCommand(CRequestBlocks& blocks, const fastlink::CommandShape& shape,
                    const uint8_t* payload = nullptr, uint32_t length = 0) const;
  bool BuildMemoryRead(CRequestBlocks& blocks, uint8_t area, uint32_t address, uint16_t count) const;
  bool BuildMemoryWrite(CRequestBlocks& blocks, uint8_t area, uint32_t address, uint16_t count,
                        const uint8_t* data) const;
  // Adds a command or transfer to the plan as it is, or wrapped (fastlink FastWrap).
  bool AddRequest(CBlockTransfer& plan, CRequestBlocks& blocks) const;
  bool AddWrapped(CBlockTransfer& plan, CRequestBlocks& blocks) const;
  bool AddCommand(CBlockTransfer& plan, const fastlink::CommandShape& shape, bool wrapped,
                  const uint8_t* payload = nullptr, uint32_t length = 0) const;
  // Reads of an area from address 0 up to length in transfers of the link's size, each
  // wrapped.
  bool AddAreaReads(CBlockTransfer& plan, uint8_t area, uint32_t length) const;
  // Writes of bytes into an area from address on, the same way.
  bool AddAreaWrites(CBlockTransfer& plan, uint8_t area, const std::vector<uint8_t>& bytes,
                     uint32_t address = 0) const;
  // The stored readings: the bytes the stored count takes, at most the area-2 level.
  bool AddStoredReadingsRead(CBlockTransfer& plan) const;
  // The settings and area 1, then what the list of that kind keeps besides: the stored
  // readings (kind 2) or area 3 (kind 4).
  bool AddListReads(CBlockTransfer& plan, uint32_t kind) const;
  // Puts the instrument back to its default rate at the end of a plan.
  bool EndPlan(CBlockTransfer& plan) const { return link_.EndPlan(plan, Owner()); }

  // The settings-record and type-record defaults (decode.cpp).
  void FillDefaults(INFO_REQUEST* request) const;
  // The clock payload of now plus the clock offset (encode.cpp).
  void StampClock(uint8_t* payload) const;
  // A clock reply's time (decode.cpp); false for a block without the clock.
  bool ReadClock(const CMemBlock& reply, plat::SYSTEMTIME& out) const;

  // ---- fastlink::CLinkedModel ----
  fastlink::CFastLink& Link() override { return link_; }
  bool BuildIdentify(CRequestBlocks& blocks) override { return BuildReadRequest(blocks, type7::kParamNone, 0); }

  // ---- state ----
  const fastlink::CFastLink& Link() const { return link_; }
  // Firmware 1.20 and later: 16-byte items and 10-byte readings.
  bool NewLayout() const;
  uint32_t ReadingBytes() const { return NewLayout() ? type7::kReadingBytes : type7::kOldReadingBytes; }
  uint32_t MemorySize() const { return memorySize_; }
  uint32_t StoredCount() const { return storedCount_; }
  void SetStoredCount(uint32_t count) { storedCount_ = count; }
  uint32_t Level(uint32_t area) const { return area < type7::kAreaCount ? levels_[area] : 0; }
  void SetLevel(uint32_t area, uint32_t level) {
    if (area < type7::kAreaCount) levels_[area] = level;
  }
  int32_t ClockOffset() const { return clockOffset_; }
  void SetClockOffset(int32_t seconds) { clockOffset_ = seconds; }
  // The time of the exchange whose reply the next ParseReplyBlock takes.
  void NoteExchangeTime(const plat::SYSTEMTIME& time) { exchangeTime_ = time; }
  uint16_t HardwareClass() const { return classPart_.MajorVersion(); }
  uint16_t LayoutMajor() const { return Secondary().MajorVersion(); }
  uint16_t LayoutMinor() const { return Secondary().MinorVersion(); }
  // The stored readings have been saved (the device says so): writing the lists, which
  // gives their memory to the areas anew, loses nothing.
  void SetReadingsSaved(bool saved) { readingsSaved_ = saved; }
  // Reads go over a line (transfers of the link's size) or come from a saved image.
  bool Online() const;

 protected:
  // The rights and the password of entry n lie kParamPerEntry bytes further per entry.
  bool PlaceParam(uint32_t parameterId, uint32_t argument, ParamRow& row) const override;
  std::span<const uint8_t> PlaceBytes(const CMemBlock& block, const ParamRow& row) const override;
  // The scaled settings, setting 3, the clock and the serial number.
  bool GetOwnParam(void* out, const CMemBlock& block, const ParamRow& row,
                   std::span<const uint8_t> bytes, uint32_t argument) override;

 private:
  // The offset of the row's place in the block's data; UINT64_MAX for a place in another
  // block or before this one.
  uint64_t PlaceOffset(const CMemBlock& block, const ParamRow& row) const;
  // The level entries of a level reply or request.
  void TakeLevels(const CMemBlock& block);
  // Cuts a memory transfer to its area's level; drops it when it starts past it.
  void CutToLevel(CMemBlock& block, bool frameLength) const;

  CProductModelBase classPart_;  // hardware class, class check byte, 0
  plat::SYSTEMTIME clockRead_{};
  plat::SYSTEMTIME exchangeTime_{};
  uint16_t hardware_ = 0;
  fastlink::CFastLink link_;
  uint32_t memorySize_ = 0;
  uint32_t storedCount_ = 0;
  uint32_t levels_[type7::kAreaCount] = {};
  int32_t clockOffset_ = 0;
  uint16_t textLimits_[4];
  bool readingsSaved_ = false;
};
