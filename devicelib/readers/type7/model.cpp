// Identity, versions, capabilities, the parameter table, and the requests and replies of
// the type-7 model.
#include "devicelib/readers/type7/model.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "devicelib/base/bcd.h"
#include "devicelib/base/byte_order.h"
#include "devicelib/base/connection.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/memory/block_transfer.h"
#include "devicelib/memory/param_location.h"
#include "devicelib/memory/request_blocks.h"
#include "devicelib/product/channel_set.h"
#include "platform/clock.h"
#include "platform/module.h"

using namespace type7;
using fastlink::CodeOf;
using fastlink::ParametersOf;
using fastlink::ReplyCode;

namespace {

// The maker's model codes by hardware class (2, 1, any other).
constexpr char kModelCodeClass2[] = "PT-72H";
constexpr char kModelCodeClass1[] = "PT-71";
constexpr char kModelCodeOther[] = "PT-70";


}  // namespace

// The result is false on every call, so a caller can report the error and fail in one return
// statement.
bool type7::RefuseUnknownList(CConnection* owner) {
  // The module is named by its file: where it is installed is nothing a caller's message
  // should show.
  SetError(owner, VMAPI_ERR_MODULE_OUTDATED, 0, plat::ModuleFileName("VMAPI32A.DLL").c_str());
  return false;
}

// The key ties a memory block to its area. Areas without a case share the tagged key, and
// CutToLevel leaves blocks under that key at their full length.
int32_t type7::KeyOfArea(uint8_t area) {
  switch (area) {
    case kAreaChecklist: return kKeyChecklist;
    case kAreaReadings: return kKeyReadings;
    case kAreaPasswords: return kKeyPasswords;
    case 4: return 6;
    case 5: return 5;
    case 240: return 7;
    case 241: return 8;
    default: return kMemKeyTagged;
  }
}

CModelType7::CModelType7(CConnection* owner)
    : CProductModel(owner, ProductTables{kProductType, kCapabilities, kParams}),
      classPart_(owner, 0, 0, 0),
      link_(kLink) {
  // The order here fixes which limit sits at which index of textLimits_. The limits are read
  // straight from the capability table, since no instrument has reported a version yet.
  const Capability defaults[4] = {kCapTextLimit1, kCapTextLimit2, kCapUserNameBytes, kCapTextLimit4};
  for (int i = 0; i < 4; ++i) {
    uint16_t value = 0;
    AnswerCapability(kCapabilities, defaults[i], &value);
    textLimits_[i] = value;
  }
}

CModelType7::~CModelType7() = default;

// Compares major first, so a higher major passes whatever its minor. The answer follows the
// version that ParseVersionReply stores, and the item size reported by GetCapability changes with
// it.
bool CModelType7::NewLayout() const {
  return MajorVersion() > kNewLayoutMajor ||
         (MajorVersion() == kNewLayoutMajor && MinorVersion() >= kNewLayoutMinor);
}

bool CModelType7::StoredCountFits() const {
  // The product is taken in 64 bits so that a large count cannot wrap round and seem to fit. A
  // count can fail in two ways: above the fixed capacity, or needing more bytes than the level of
  // the readings area.
  if (storedCount_ <= kReadingCapacity && uint64_t{storedCount_} * ReadingBytes() <= Level(kAreaReadings)) {
    return true;
  }
  SetError(Owner(), VMAPI_ERR_MEMORY_CORRUPT, kAreaReadings, nullptr);
  return false;
}

bool CModelType7::Online() const {
  return !IsBadConnection(Owner()) && Owner()->Descriptor().IsDeviceConnection();
}

// Answers that depend on the instrument's version or reading size are worked out here, ahead of
// the base class and its fixed table.
bool CModelType7::GetCapability(uint32_t code, void* out) const {
  if (code == kCapListFlags) {
    // The answer is the return value alone and out is not written. Versions 0.0 and 1.0 give
    // false; 1.1 and 2.0 give true.
    return !(MajorVersion() <= 1 && MinorVersion() == 0);
  }
  if (code == kCapItemBytes) {
    return PutCapability(out, static_cast<uint16_t>(NewLayout() ? kItemBytes : kOldItemBytes));
  }
  if (code == kCapReadingBytes) return PutCapability(out, static_cast<uint16_t>(ReadingBytes()));
  if (code == kCapReadingsBytes) return PutCapability(out, ReadingBytes() * kReadingCapacity);
  return CProductModel::GetCapability(code, out);
}

// Runs after both the identify reply and the layout read. It leaves the outcome in the owner's
// error state, including a code of 0 on full success, which replaces an earlier error.
bool CModelType7::CheckFirmwareVersion(uint32_t) {
  const uint16_t hardwareClass = classPart_.MajorVersion();
  // The class arrives with a check byte that must repeat it: 2 with 2 passes, while 2 with 1 or 3
  // with 3 is reported as no device.
  if (hardwareClass > 2 || classPart_.MinorVersion() != hardwareClass) {
    SetError(Owner(), VMAPI_ERR_NO_DEVICE, 0, nullptr);
    return false;
  }
  // Any hardware number but 0 is refused, and the number itself becomes the error text. Five
  // digits and the terminator fit the buffer.
  if (hardware_ != 0) {
    char text[8];
    std::snprintf(text, sizeof text, "%hu", hardware_);
    SetError(Owner(), VMAPI_ERR_HARDWARE_VERSION, 0, text);
    return false;
  }
  if (LayoutMajor() != 0 || LayoutMinor() != 0) {
    // A warning: the lists of another layout are refused where they are decoded.
    char text[16];
    std::snprintf(text, sizeof text, "%hu.%hu", LayoutMajor(), LayoutMinor());
    SetError(Owner(), VMAPI_ERR_INIT_VERSION, 0, text);
    return true;
  }
  SetError(Owner(), 0, 0, nullptr);
  return true;
}

bool CModelType7::CheckPortSpeed(CRequestBlocks& request, uint32_t fastest) {
  return link_.LimitBaudRate(request, fastest);
}

// ---- requests ----

bool CModelType7::BuildCommand(CRequestBlocks& blocks, const fastlink::CommandShape& shape,
                               const uint8_t* payload, uint32_t length) const {
  if (!fastlink::BuildCommand(blocks, kLink, shape, payload, length, Owner())) return false;
  if (shape.code == kBeginUpdate || shape.code == kEndUpdate) {
    // Opening or closing an update acts each time it arrives (an end of the stored
    // readings' update clears them): after a bad reply the instrument is asked first.
    blocks.Request()->SetFlags(blocks.Request()->Flags() | kMemBlockSendOnce);
  }
  // The wait grows with the level of the checklist area, whichever update is being closed, so it
  // is only as current as the last levels taken. The field has 16 bits: a wait of 70000 is held at
  // 65535 instead of wrapping to 4464.
  if (shape.code == kEndUpdate) {
    // The instrument reorganises its memory before it answers.
    const double wait = kEndUpdateWaitMs + kEndUpdateWaitPerByte * Level(kAreaChecklist);
    blocks.Reply()->SetExtraReceiveTime(static_cast<uint16_t>(wait < 0xFFFF ? wait : 0xFFFF));
  }
  return true;
}

bool CModelType7::BuildMemoryRead(CRequestBlocks& blocks, uint8_t area, uint32_t address,
                                  uint16_t count) const {
  return fastlink::BuildMemoryTransfer(blocks, kLink,
                                       {kReadMemory, kReadMemoryDelay, KeyOfArea(area), area},
                                       address, count, nullptr, Owner());
}

bool CModelType7::BuildMemoryWrite(CRequestBlocks& blocks, uint8_t area, uint32_t address,
                                   uint16_t count, const uint8_t* data) const {
  // Null has to be caught here, because BuildMemoryRead passes null data to the same transfer
  // builder to mean that there is nothing to send.
  if (data == nullptr) {
    SetError(Owner(), VMAPI_ERR_PARAMETER, 0, nullptr);
    return false;
  }
  return fastlink::BuildMemoryTransfer(blocks, kLink,
                                       {kWriteMemory, kWriteMemoryDelay, KeyOfArea(area), area},
                                       address, count, data, Owner());
}

bool CModelType7::AddRequest(CBlockTransfer& plan, CRequestBlocks& blocks) const {
  return link_.AddToPlan(plan, blocks, false, Owner());
}

bool CModelType7::AddWrapped(CBlockTransfer& plan, CRequestBlocks& blocks) const {
  return link_.FastWrap(plan, blocks, Owner());
}

bool CModelType7::AddCommand(CBlockTransfer& plan, const fastlink::CommandShape& shape,
                             bool wrapped, const uint8_t* payload, uint32_t length) const {
  // The lambda hands the building step to link_, which supplies the blocks. It captures by
  // reference, so shape and payload must stay valid until AddBuilt has run it.
  return link_.AddBuilt(plan, wrapped, Owner(), [&](CRequestBlocks& blocks) {
    return BuildCommand(blocks, shape, payload, length);
  });
}

// Makes a block shaped like the reply to a two-byte read at address 0 of the checklist area, with
// both data bytes zero. Its key and address are the ones ParseStatusReply insists on. Other
// parameters return false without setting an error.
bool CModelType7::BuildCommandBlock(CMemBlock& block, uint32_t parameterId, uint32_t) {
  if (parameterId != kParamLayout) return false;
  const uint8_t bytes[fastlink::kCommandHeader + fastlink::kParameterBytes + 2] = {
      ReplyCode(kReadMemory), fastlink::kParameterBytes + 2, 0, kAreaChecklist, 0, 0, 0, 0, 0, 2, 0,
      0, 0};
  block.Clear();
  if (!block.SetData(bytes, sizeof bytes)) {
    SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, sizeof bytes, nullptr);
    return false;
  }
  block.SetRequest(kProductType, fastlink::kChecksumKind, 0, kReadMemoryDelay, 1);
  // Key, address and length here must agree with the area, address and count in the bytes above,
  // since CutToLevel reads both.
  block.SetRange(kKeyChecklist, 0, 2);
  block.SetHeaderLength(fastlink::kCommandHeader);
  block.SetPrefixLength(fastlink::kParameterBytes);
  return true;
}

bool CModelType7::BuildReadRequest(CRequestBlocks& request, uint32_t parameterId, uint32_t) {
  if (request.Reply() == nullptr || request.Request() == nullptr) {
    SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return false;
  }
  // Only the identify command is built here; a request for a particular parameter returns false
  // with no error set.
  if (parameterId != kParamNone) return false;
  return BuildCommand(request, kIdentifyShape);
}

// ---- preparing requests and replies ----

void CModelType7::CutToLevel(CMemBlock& block, bool frameLength) const {
  // Trims a memory transfer to the part of its area in use. With a level of 100, a transfer of 20
  // bytes at address 90 becomes one of 10, and one at address 100 or beyond loses its key.
  // Commands and areas under other keys pass unchanged.
  const int32_t key = block.Key();
  if (key != kKeyChecklist && key != kKeyReadings && key != kKeyPasswords) return;
  uint8_t* parameters = ParametersOf(block);
  if (parameters == nullptr) return;
  const uint8_t area = parameters[fastlink::kParamArea];
  if (area >= kAreaCount) return;
  const uint64_t level = levels_[area];
  const uint32_t address = GetU32(parameters + fastlink::kParamAddress);
  const uint32_t count = GetU16(parameters + fastlink::kParamCount);
  // The sum is made in 64 bits, so an address near the 32-bit limit cannot wrap and slip under the
  // level.
  if (uint64_t{address} + count <= level) return;
  if (address >= level) {
    // Nothing of the transfer is left. The empty key is the mark PrepareRequest looks for, and it
    // then leaves the request unstamped.
    block.SetKey(kMemKeyNone);
    return;
  }
  const uint32_t cut = static_cast<uint32_t>(level - address);
  // The count in the parameter bytes and the range of the block change together; if they differed,
  // parameters would be looked up in a range the instrument was not asked for.
  PutU16(parameters + fastlink::kParamCount, static_cast<uint16_t>(cut));
  block.SetRange(key, address, static_cast<int32_t>(cut));
  const uint8_t code = CodeOf(block);
  const uint32_t head = uint32_t{fastlink::kCommandHeader} + fastlink::kParameterBytes;
  if (code == kWriteMemory || (code == ReplyCode(kReadMemory) && block.DataLength() > head)) {
    // The data follow the parameter bytes: the block ends with the cut.
    block.SetLength(head + cut);
  }
  // The frame length counts the parameter bytes plus the data, low byte first. A read request
  // carries no data, so its frame length stays as it was. An expected read reply gets the new
  // length even while its data are still absent.
  if (code == kWriteMemory || (frameLength && code == ReplyCode(kReadMemory))) {
    const uint32_t length = fastlink::kParameterBytes + cut;
    block.Data()[1] = static_cast<uint8_t>(length);
    block.Data()[2] = static_cast<uint8_t>(length >> 8);
  }
}

bool CModelType7::PrepareRequest(CMemBlock& request) {
  // Cutting comes first, so that the stamp is made on the final count and length. The clock is
  // filled in before the stamp for the same reason.
  CutToLevel(request, true);
  if (request.Key() == kMemKeyNone) return true;
  if (CodeOf(request) == kSetClock && request.PayloadLength() >= kClockFieldBytes) {
    StampClock(request.GetDataAt(0));
  }
  link_.StampRequest(request);
  return true;
}

bool CModelType7::PrepareReply(CMemBlock& reply) {
  CutToLevel(reply, true);
  link_.StampReply(reply);
  return true;
}

bool CModelType7::PrepareResend(CMemBlock& expected) {
  CutToLevel(expected, true);
  return true;
}

// ---- replies ----

void CModelType7::TakeLevels(const CMemBlock& block) {
  // Each entry holds the area in its first byte and a 32-bit level from its third. Entries for
  // unknown areas are skipped, and a trailing piece shorter than an entry is ignored.
  const uint32_t payload = block.PayloadLength();
  const uint8_t* p = block.GetDataAt(0);
  for (uint32_t at = 0; at + kLevelEntryBytes <= payload; at += kLevelEntryBytes) {
    const uint8_t area = p[at];
    if (area >= kAreaCount) continue;
    const uint32_t level = GetU32(p + at + 2);
    // A level above the memory size cannot be right and is stored as 0, after which CutToLevel
    // drops every non-empty transfer for that area. The identify reply must therefore be parsed
    // before any levels.
    levels_[area] = level > memorySize_ ? 0 : level;
  }
}

bool CModelType7::ParseReplyBlock(CMemBlock& reply, uint32_t argument) {
  // A nonzero argument lets link_ take the reply and dates a clock reading by the exchange time.
  // With zero, the current UTC time is used, and only if no time is held yet, so parsing again
  // does not move it.
  if (argument != 0) link_.TakeReply(reply);
  if (reply.Key() != kKeyReply) return true;
  const uint8_t code = CodeOf(reply);
  if (code == ReplyCode(kIdentify)) {
    GetParameter(&memorySize_, reply, kParamMemorySize, 0);
    GetParameter(&storedCount_, reply, kParamStoredCount, 0);
  } else if (code == ReplyCode(kReadClock)) {
    if (argument != 0) {
      clockRead_ = exchangeTime_;
    } else if (clockRead_.wYear == 0) {
      clockRead_ = plat::GetClock().UtcNow();
    }
  } else if (code == ReplyCode(kReadCommSettings)) {
    link_.TakeCommSettings(reply.GetDataAt(0), reply.PayloadLength());
  } else if (code == kWriteLevels || code == ReplyCode(kReadLevels)) {
    TakeLevels(reply);
  }
  return true;
}

bool CModelType7::ParseVersionReply(CMemBlock& reply) {
  if (CodeOf(reply) != ReplyCode(kIdentify) || reply.DataLength() <= kIdentifyBytes) {
    SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return false;
  }
  const uint8_t* p = reply.GetDataAt(0);
  if (reply.PayloadLength() < kIdentifyBytes) {
    SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return false;
  }
  // The version bytes are BCD, so 0x12 means 12. The class bytes below are kept raw, as
  // CheckFirmwareVersion only compares them.
  SetVersion(FromBcd(p[kIdMajor]), FromBcd(p[kIdMinor]));
  SetSubCode(GetU16(p + kIdSubCode));
  classPart_.SetVersion(p[kIdClass], p[kIdClassCheck]);
  hardware_ = p[kIdHardware];
  memorySize_ = GetU32(p + 12);
  // Forgets the layout of an instrument identified earlier; ParseStatusReply fills it in once the
  // checklist area has been read.
  Secondary().SetVersion(0, 0);
  return CheckFirmwareVersion(0);
}

bool CModelType7::ParseStatusReply(CMemBlock& reply) {
  uint8_t layout = 0;
  if (reply.Key() != kKeyChecklist || reply.Address() != 0 ||
      !GetParameter(&layout, reply, kParamLayout, 0)) {
    SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return false;
  }
  // One byte holds both numbers, major in the high four bits: 0x21 is layout 2.1.
  Secondary().SetVersion(layout >> 4, layout & 0x0F);
  return CheckFirmwareVersion(0);
}

// ---- parameters ----

bool CModelType7::PlaceParam(uint32_t parameterId, uint32_t argument, ParamRow& row) const {
  // Per-entry parameters repeat at a fixed stride, with argument as the zero-based entry. An
  // address beyond 32 bits is refused rather than wrapped onto another entry. A row of length 0
  // counts as absent.
  if (IsPerEntry(parameterId)) {
    const uint64_t address = row.address + uint64_t{kParamPerEntry} * argument;
    if (address > UINT32_MAX) return false;
    row.address = static_cast<uint32_t>(address);
  }
  return row.length != 0;
}

// Gives the place as an offset into the block's payload, with UINT64_MAX meaning that it is not
// there. A row at address 0x110 in a block starting at 0x100 gives 16.
uint64_t CModelType7::PlaceOffset(const CMemBlock& block, const ParamRow& row) const {
  // A command reply's payload starts at address 0, whatever the block's address.
  const uint64_t base = row.key == kKeyReply ? 0 : block.Address();
  if (block.Key() != row.key || row.address < base) return UINT64_MAX;
  return row.address - base;
}

std::span<const uint8_t> CModelType7::PlaceBytes(const CMemBlock& block, const ParamRow& row) const {
  const uint64_t offset = PlaceOffset(block, row);
  // A memory block holds the places that start in its range, as far as its data reach.
  if (offset == UINT64_MAX || offset >= block.PayloadLength() ||
      (row.key != kKeyReply && block.Length() >= 0 &&
       offset >= static_cast<uint64_t>(block.Length()))) {
    return {};
  }
  // The span runs to the end of the payload, not to the end of the parameter.
  return {block.GetDataAt(static_cast<uint32_t>(offset)),
          static_cast<size_t>(block.PayloadLength() - offset)};
}

bool CModelType7::BlockHoldsParameter(const CMemBlock& block, uint32_t parameterId,
                                      uint32_t argument) {
  // Asks whether the block's range covers the start of the parameter, not whether data have
  // arrived, so a memory block without data can still answer true. Command replies have no such
  // range and are judged by payload length.
  ParamRow row;
  if (!FindParamRow(parameterId, argument, row)) return false;
  const uint64_t offset = PlaceOffset(block, row);
  if (offset == UINT64_MAX) return false;
  if (row.key == kKeyReply) return offset < block.PayloadLength();
  if (block.Length() == kMemLengthOpen) return true;
  return block.Length() > 0 && offset < static_cast<uint64_t>(block.Length());
}

bool CModelType7::GetOwnParam(void* out, const CMemBlock&, const ParamRow& row,
                              std::span<const uint8_t> bytes, uint32_t) {
  const uint8_t* p = bytes.data();
  switch (row.form) {
    case kFormScaled: {
      double factor = 1.0;
      GetCapability(row.id == kParamSetting1 ? kCapSetting1Unit : kCapSetting2Unit, &factor);
      StoreNative<double>(out, p[0] * factor);
      return true;
    }
    case kFormByteReal: StoreNative<double>(out, static_cast<double>(p[0])); return true;
    case kFormClock: {
      // Zeroing first matters, because the weekday and milliseconds are not filled in. The byte at
      // index 3 is passed over.
      plat::SYSTEMTIME t{};
      t.wSecond = FromBcd(p[0]);
      t.wMinute = FromBcd(p[1]);
      t.wHour = FromBcd(p[2]);
      t.wDay = FromBcd(p[4]);
      t.wMonth = FromBcd(p[5]);
      t.wYear = static_cast<uint16_t>(100 * FromBcd(p[8]) + FromBcd(p[7]) + p[6]);
      StoreNative(out, t);
      return true;
    }
    case kFormSerial: {
      char text[16];
      // The bytes are stored lowest first and printed highest first: 78 56 34 12 in hex becomes
      // 1234-5678. The caller's buffer needs 10 bytes, terminator included.
      std::snprintf(text, sizeof text, "%.2X%.2X-%.2X%.2X", p[3], p[2], p[1], p[0]);
      std::memcpy(out, text, std::strlen(text) + 1);
      return true;
    }
    default: return false;
  }
}

bool CModelType7::SetParameter(CMemBlock& block, uint32_t value, uint32_t parameterId,
                               uint32_t argument) {
  const ParamRow* row = DeclaredParam(parameterId);
  // The value comes in as a number, so a text parameter cannot be set through this call.
  if (row == nullptr || row->form == ParamForm::kText) return false;
  return SetParameterData(block, &value, parameterId, argument);
}

// ---- model name ----

bool CModelType7::BuildModelName(char* buffer, uint32_t size, const CChannelSet* channels) {
  if (channels == nullptr) {
    SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return false;
  }
  // A missing or empty buffer counts as success with nothing written, but only once channels has
  // passed its null check. The channels play no other part in the name.
  if (buffer == nullptr || size == 0) return true;
  const char* code = HardwareClass() == 2   ? kModelCodeClass2
                     : HardwareClass() == 1 ? kModelCodeClass1
                                            : kModelCodeOther;
  // A buffer that is too small gets a shortened name, still terminated.
  std::snprintf(buffer, size, "%s", code);
  return true;
}
