/*
 * Builds the link's requests together with the replies they await, and keeps track of the baud
 * rate at which the instrument listens. A builder empties the blocks, writes the request, gives
 * the reply its room and sets the bytes by which the reply is recognised. On an exchange,
 * StampRequest sets the rate or drops a needless set-rate request, LimitBaudRate caps it to the
 * port, StampReply sets the rate of the answer, and TakeReply updates the state, also when no
 * answer came. The plan methods place set-rate requests around other requests and leave it to the
 * stamping to drop those not needed.
 */
#include "devicelib/readers/fast_link/fast_link.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "devicelib/base/bcd.h"
#include "devicelib/base/byte_order.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/locale/calendar.h"
#include "devicelib/memory/block_transfer.h"
#include "devicelib/memory/mem_block_list.h"
#include "devicelib/memory/request_blocks.h"
#include "platform/clock.h"
#include "vmapi_errors.h"

namespace fastlink {
namespace {

// The rate of each bit of a mask, bit 0 first.
constexpr uint32_t kRates[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

// A reply whose length the frame itself announces: at least the frame header and the
// checksum, then the payload length at kFrameLengthOffset (two bytes, little-endian).
constexpr uint16_t kVariableLength =
    static_cast<uint16_t>((kFrameHeader + kCommandHeader + kChecksumBytes) |
                          (kFrameLengthOffset << 6) | (2u << 12));

// A wrapped request steps back one request (to the set-rate request back to the default
// rate) on failure.
constexpr uint16_t kWrappedControl =
    static_cast<uint16_t>(1 | (kWrappedRetries << kTransferBackStepBudgetShift));

// The three blocks of a request of the link, emptied, each carrying the product type, the
// checksum kind and the delay item.
bool Prepare(CRequestBlocks& blocks, const LinkProfile& link, uint16_t delayItem,
             CConnection* owner) {
  // Reply and request are required; the expected block is optional, and the loop passes over it
  // when it is absent.
  if (blocks.Reply() == nullptr || blocks.Request() == nullptr) {
    SetError(owner, VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return false;
  }
  for (int i = kRequestReply; i <= kRequestExpected; ++i) {
    CMemBlock* block = blocks.Block(i);
    if (block == nullptr) continue;
    block->SetLength(0);
    block->SetRequest(link.productType, kChecksumKind, 0, delayItem, 1);
    block->SetHeaderLength(kCommandHeader);
    block->SetPrefixLength(0);
    // A block may come from an earlier build. Were these flags left set, a reply of fixed length
    // would still be measured by a length field in its frame.
    block->SetFlags(static_cast<uint16_t>(block->Flags() & ~(kMemBlockVariableLengthReply |
                                                             kMemBlockLengthLittleEndian)));
    block->SetLengthDescriptor(0);
    block->SetTransferControl(0);
  }
  return true;
}

// code, payload length (u16) and the payload.
bool PutCommand(CMemBlock& block, uint8_t code, const uint8_t* payload, uint32_t length) {
  uint8_t head[kCommandHeader] = {code};
  // The length counts everything behind the three header bytes, memory parameters included: 8
  // parameter bytes and 256 data bytes give 264, sent as 0x08 0x01.
  PutU16(head + 1, static_cast<uint16_t>(length));
  return block.SetData(head, sizeof head) && (length == 0 || block.Append(payload, length));
}

bool NoMemory(CConnection* owner, uint32_t bytes) {
  SetError(owner, VMAPI_ERR_OUT_OF_MEMORY, bytes, nullptr);
  return false;
}

// The highest rate of the table that does not pass `fastest`; the lowest when all do.
uint32_t FastestRateUpTo(uint32_t fastest) {
  // Relies on the table rising: the last rate that fits is the highest. A limit of 50000 gives
  // 38400, and a limit of 1000 still gives 1200.
  uint32_t rate = kRates[0];
  for (uint32_t r : kRates) {
    if (r <= fastest) rate = r;
  }
  return rate;
}

}  // namespace

void StampClockField(uint8_t field[kClockFieldBytes], int32_t offset) {
  plat::SYSTEMTIME t = plat::GetClock().UtcNow();
  // The offset is added before the fields are split, so a shift past midnight also carries into
  // day, month and year.
  AddSecondsToSystemTime(t, offset);
  // The year is sent as its distance from the last multiple of four plus that multiple in two BCD
  // parts. 2027 gives 3 and 2024, so the last three bytes are 0x03, 0x24 and 0x20.
  const unsigned leap = t.wYear % 4;
  const unsigned base = t.wYear - leap;
  const uint8_t bytes[kClockFieldBytes] = {ToBcd(t.wSecond), ToBcd(t.wMinute), ToBcd(t.wHour),
                                           0,                ToBcd(t.wDay),    ToBcd(t.wMonth),
                                           static_cast<uint8_t>(leap), ToBcd(base % 100),
                                           ToBcd(base / 100)};
  std::memcpy(field, bytes, kClockFieldBytes);
}

// Searches from the top bit down, so the fastest rate in the mask wins: 0x48 has bits 3 and 6 set
// and gives 57600, not 9600. An empty mask gives the default rate.
uint32_t RateOfMask(uint8_t mask) {
  for (int bit = 7; bit >= 0; --bit) {
    if ((mask & (1u << bit)) != 0) return kRates[bit];
  }
  return kDefaultRate;
}

// The reverse of RateOfMask for a single rate: 9600 is entry 3 and gives 0x08. Rate 0 stays 0,
// which StampRequest later replaces by the negotiated rate.
uint8_t CodeOfRate(uint32_t rate) {
  if (rate == 0) return 0;
  for (uint32_t bit = 0; bit < 8; ++bit) {
    if (kRates[bit] == rate) return static_cast<uint8_t>(1u << bit);
  }
  // An unknown rate becomes the default one. kDefaultRate must stay in kRates, or this call would
  // never end.
  return CodeOfRate(kDefaultRate);
}

void AddFlags(CRequestBlocks& blocks, uint16_t flags) {
  if (flags == 0) return;
  for (int i = kRequestReply; i <= kRequestExpected; ++i) {
    if (CMemBlock* block = blocks.Block(i)) block->SetFlags(block->Flags() | flags);
  }
}

// The answer 0 means that the block holds no command of this link; callers test for it before they
// trust the bytes. Both checks are needed, since an emptied block still has its header length set.
uint8_t CodeOf(const CMemBlock& block) {
  if (block.HeaderLength() != kCommandHeader || block.DataLength() < kCommandHeader) return 0;
  return block.Data()[0];
}

const CMemBlock* LastReply(const CMemBlockList& blocks, uint8_t code) {
  const CMemBlock* found = nullptr;
  for (uint32_t i = 0; i < blocks.GetCount(); ++i) {
    const CMemBlock* block = blocks.ElementAt(i);
    // The scan goes on after a match, so with several replies of the same code the latest in the
    // list is returned.
    if (block != nullptr && block->Key() == kMemKeyTagged && CodeOf(*block) == code) found = block;
  }
  return found;
}

const uint8_t* ParametersOf(const CMemBlock& block) {
  // The cast only reuses the lookup below, which writes nothing to the block.
  return const_cast<const uint8_t*>(ParametersOf(const_cast<CMemBlock&>(block)));
}

uint8_t* ParametersOf(CMemBlock& block) {
  // A plain command has prefix length 0 and so gives null; the pointer is returned just for blocks
  // that carry the full set of memory parameters.
  if (CodeOf(block) == 0 || block.PrefixLength() != kParameterBytes ||
      block.DataLength() < uint32_t{kCommandHeader} + kParameterBytes) {
    return nullptr;
  }
  return block.Data() + kCommandHeader;
}

bool BuildCommand(CRequestBlocks& blocks, const LinkProfile& link, const CommandShape& shape,
                  const uint8_t* payload, uint32_t length, CConnection* owner) {
  if (!Prepare(blocks, link, shape.delayItem, owner)) return false;
  CMemBlock& reply = *blocks.Reply();
  CMemBlock& request = *blocks.Request();
  const uint8_t replyCode = ReplyCode(shape.code);
  const bool variable = shape.replyPayload == kVariableReply;
  const uint32_t replyPayload = variable ? 0 : static_cast<uint32_t>(shape.replyPayload);

  // Commands are kept under a tagged key with their code as the address. The reply is filed under
  // its own code, the one CAddressedDevice::ReadReplyFromImage looks for.
  request.SetRange(kMemKeyTagged, shape.code, static_cast<int32_t>(length));
  if (!PutCommand(request, shape.code, payload, length)) return NoMemory(owner, length + 3);

  reply.SetRange(kMemKeyTagged, replyCode, static_cast<int32_t>(replyPayload));
  // The reply block is filled with zeros to its full length beforehand. A variable reply starts
  // with the header alone and takes its length from the frame.
  std::vector<uint8_t> room(replyPayload, 0);
  if (!PutCommand(reply, replyCode, room.data(), replyPayload)) {
    return NoMemory(owner, replyPayload + 3);
  }
  if (variable) {
    reply.SetFlags(reply.Flags() | kMemBlockVariableLengthReply | kMemBlockLengthLittleEndian);
    reply.SetLengthDescriptor(kVariableLength);
  }
  if (CMemBlock* expected = blocks.Expected()) {
    expected->SetRange(kMemKeyTagged, replyCode, 0);
    uint8_t head[kCommandHeader + 1] = {replyCode};
    PutU16(head + 1, static_cast<uint16_t>(replyPayload));
    // How much of the reply must match depends on what is known beforehand. A variable reply is
    // matched by its code alone, a fixed one by code and length. With statusZero and a payload,
    // the zero behind the length is compared too, so a reply payload of 1 matches four bytes:
    // code, 1, 0, 0.
    const size_t matched = variable ? 1 : shape.statusZero && replyPayload != 0 ? sizeof head
                                                                                : kCommandHeader;
    if (!expected->SetData(head, matched)) return NoMemory(owner, sizeof head);
  }
  return true;
}

// Null data makes this a read; otherwise data must hold count bytes. Area, address and count lead
// the payload in both directions, and the range set on the block covers the data without them.
bool BuildMemoryTransfer(CRequestBlocks& blocks, const LinkProfile& link, const MemoryShape& shape,
                         uint32_t address, uint16_t count, const uint8_t* data, CConnection* owner) {
  if (!Prepare(blocks, link, shape.delayItem, owner)) return false;
  CMemBlock& reply = *blocks.Reply();
  CMemBlock& request = *blocks.Request();
  const uint8_t replyCode = ReplyCode(shape.code);
  uint8_t parameters[kParameterBytes] = {shape.area, 0};
  PutU32(parameters + kParamAddress, address);
  PutU16(parameters + kParamCount, count);
  const bool write = data != nullptr;

  std::vector<uint8_t> payload(parameters, parameters + kParameterBytes);
  if (write) payload.insert(payload.end(), data, data + count);
  request.SetRange(shape.key, address, count);
  request.SetPrefixLength(kParameterBytes);
  if (!PutCommand(request, shape.code, payload.data(), static_cast<uint32_t>(payload.size()))) {
    return NoMemory(owner, static_cast<uint32_t>(payload.size()) + 3);
  }

  CMemBlock* expected = blocks.Expected();
  if (write) {
    // A write is answered like a command; its reply is no memory of the device.
    const uint8_t status = 0;
    reply.SetRange(kMemKeyTagged, replyCode, 1);
    // The flag keeps the one-byte status out of the image; the written data travels in the
    // request, which carries the memory range.
    reply.SetFlags(reply.Flags() | kMemBlockNotInImage);
    if (!PutCommand(reply, replyCode, &status, 1)) return NoMemory(owner, 4);
    if (expected != nullptr) {
      expected->SetRange(kMemKeyTagged, replyCode, 0);
      // The match stops after code and length, so the status byte is not compared.
      const uint8_t head[kCommandHeader] = {replyCode, 1, 0};
      if (!expected->SetData(head, sizeof head)) return NoMemory(owner, 3);
    }
    return true;
  }
  // On a read the payload is just the parameters, so the reply block starts with them, followed by
  // zeros for the data to come.
  std::vector<uint8_t> room(payload);
  room.resize(kParameterBytes + count, 0);
  reply.SetRange(shape.key, address, count);
  reply.SetPrefixLength(kParameterBytes);
  if (!PutCommand(reply, replyCode, room.data(), static_cast<uint32_t>(room.size()))) {
    return NoMemory(owner, static_cast<uint32_t>(room.size()) + 3);
  }
  if (expected != nullptr) {
    expected->SetRange(shape.key, address, count);
    expected->SetPrefixLength(kParameterBytes);
    const uint32_t length = kParameterBytes + uint32_t{count};
    if (!PutCommand(*expected, replyCode, parameters, kParameterBytes)) return NoMemory(owner, 11);
    // The expected block holds only the parameters, but its length field must announce the whole
    // reply. PutCommand wrote 8 there; for a count of 256 it becomes 264. The reply is thus
    // recognised by code, full length and repeated parameters.
    PutU16(expected->Data() + 1, static_cast<uint16_t>(length));
  }
  return true;
}

// ---- the rate the instrument listens at ----

void CFastLink::TakeCommSettings(const uint8_t* payload, uint32_t length) {
  // The block limit is two bytes wide, so the payload must reach past its second byte; otherwise
  // the earlier settings stay.
  if (payload == nullptr || length <= kCommSettingsBlockLimit + 1) return;
  const uint8_t mask = payload[kCommSettingsMask];
  // A mask below kFastRatesMask is stored as 0, which makes StampRequest drop set-rate requests
  // unless a search is under way.
  mask_ = mask < kFastRatesMask ? 0 : mask;
  negotiated_ = mask_ != 0 ? RateOfMask(static_cast<uint8_t>(mask_)) : 0;
  blockLimit_ = GetU16(payload + kCommSettingsBlockLimit);
}

uint32_t CFastLink::ChunkBytes(bool online) const {
  constexpr uint32_t kMostPerTransfer = 0xFFFF;  // the count is 16 bits
  if (!online) return kMostPerTransfer;
  // The limit includes the parameters: 264 leaves 256 data bytes. This test comes first because
  // subtracting from a smaller limit would go below zero, and the clamp would turn that into the
  // largest size. A limit of 10 leaves 2, which the clamp raises to 8.
  if (blockLimit_ <= kParameterBytes) return kParameterBytes;
  return std::clamp<uint32_t>(blockLimit_ - kParameterBytes, kParameterBytes, kMostPerTransfer);
}

void CFastLink::StampRequest(CMemBlock& request) {
  const uint8_t code = CodeOf(request);
  if (code == 0) return;
  // Both requests start the negotiation over. Until TakeCommSettings has stored a new mask,
  // set-rate requests outside a search are dropped.
  if (code == kIdentify || code == kCommSettings) {
    mask_ = 0;
    negotiated_ = 0;
  }
  if (code == kIdentify) {
    // An instrument hears an identify only at the rate it listens at: a handle finds it at
    // the default rate unless it is looking for one left elsewhere.
    request.SetBaudRate(seeking_);
    return;
  }
  if (code != kSetBaudRate) {
    request.SetBaudRate(listening_);
    return;
  }
  uint8_t* rate = request.GetDataAt(0);
  // Tested before the mask, because during a search no mask has been learned yet and the set-rate
  // request must still go out.
  if (seeking_ != 0 && rate != nullptr) {
    request.SetBaudRate(seeking_);
    return;
  }
  if (mask_ == 0 || rate == nullptr || request.PayloadLength() < kSetBaudRatePayload) {
    // An emptied key marks the request as dropped. CAddressedDevice::SendRequest takes that as
    // success with nothing written.
    request.SetKey(kMemKeyNone);
    return;
  }
  // A code of 0 comes from BuildSetBaudRate with rate 0, as FastWrap uses it: the rate was not
  // known when the plan was built and is filled in now.
  if (*rate == 0) {
    if (negotiated_ == 0) negotiated_ = RateOfMask(static_cast<uint8_t>(mask_));
    *rate = CodeOfRate(negotiated_);
  }
  // Dropping is allowed only while the instrument's rate is certain. After a lost set-rate reply
  // possible_ is set, and the request has to go out even if it names the rate in listening_.
  if (possible_ == 0 && RateOfMask(*rate) == listening_) {
    // The instrument listens there already.
    request.SetKey(kMemKeyNone);
    return;
  }
  // Say listening_ is 9600 and a change to 57600 got no reply: possible_ is 57600, so the next
  // set-rate request goes out at 57600. If that is unanswered too, TakeReply clears possible_ and
  // the one after goes out at 9600.
  request.SetBaudRate(possible_ != 0 ? possible_ : listening_);
}

void CFastLink::StampReply(CMemBlock& reply) {
  const uint8_t code = CodeOf(reply);
  if (code == 0) return;
  if (code == ReplyCode(kIdentify)) {
    reply.SetBaudRate(seeking_);
  } else if (code == ReplyCode(kSetBaudRate)) {
    // Awaited at the rate the request sets (LimitBaudRate has fixed it).
    if (reply.BaudRate() == 0) {
      reply.SetBaudRate(negotiated_ != 0 ? negotiated_ : RateOfMask(static_cast<uint8_t>(mask_)));
    }
  } else {
    reply.SetBaudRate(listening_);
  }
}

bool CFastLink::LimitBaudRate(CRequestBlocks& blocks, uint32_t fastest) {
  CMemBlock* request = blocks.Request();
  if (request == nullptr || CodeOf(*request) != kSetBaudRate) return false;
  uint8_t* rate = request->GetDataAt(0);
  if (rate == nullptr || request->PayloadLength() < kSetBaudRatePayload) return false;
  // With a port limit of 60000, code 0x80 for 115200 is lowered to 57600, code 0x40. A code of 0
  // is left for StampRequest to fill.
  if (*rate != 0 && RateOfMask(*rate) > fastest) *rate = CodeOfRate(FastestRateUpTo(fastest));
  // The reply's rate must follow the lowered code, because StampReply keeps a rate that is already
  // set and would otherwise await the answer at the uncapped one.
  if (CMemBlock* reply = blocks.Reply()) reply->SetBaudRate(*rate != 0 ? RateOfMask(*rate) : 0);
  return true;
}

void CFastLink::TakeReply(const CMemBlock& reply) {
  const uint8_t code = CodeOf(reply);
  // The key and address tell what was awaited, the code what the block really holds. Comparing the
  // two is how a lost set-rate reply is noticed.
  const bool setRate = reply.Key() == kMemKeyTagged && reply.Address() == ReplyCode(kSetBaudRate);
  if (setRate) {
    const uint32_t target = reply.BaudRate() != 0 ? reply.BaudRate() : kDefaultRate;
    if (code == ReplyCode(kSetBaudRate)) {
      listening_ = target;
      possible_ = 0;
    } else if (possible_ != 0) {
      // Not heard where it might have been either: it stayed where it was.
      possible_ = 0;
    } else if (target != listening_) {
      possible_ = target;
    }
    return;
  }
  if (code == 0) return;
  // An identify answered during a search shows that the instrument listens at the rate being
  // tried, so the set-rate request that follows starts from there.
  if (code == ReplyCode(kIdentify)) listening_ = seeking_ != 0 ? seeking_ : kDefaultRate;
  // An answer at the rate the instrument was taken to listen at.
  possible_ = 0;
}

bool CFastLink::BuildSetBaudRate(CRequestBlocks& blocks, uint32_t rate, uint16_t skip,
                                 CConnection* owner) const {
  const uint8_t payload[kSetBaudRatePayload] = {CodeOfRate(rate), 0, 1, 0};
  if (!BuildCommand(blocks, link_, {kSetBaudRate, link_.setRateDelay, 1}, payload, sizeof payload,
                    owner)) {
    return false;
  }
  // Kept out of the image, since a change of rate concerns the line and not the device's memory.
  AddFlags(blocks, kMemBlockCheckPortSpeed | kOptionalReply | kMemBlockNotInImage);
  CMemBlock& request = *blocks.Request();
  request.SetFlags(request.Flags() | kMemBlockNoReplyNeeded);
  request.SetTransferControl(static_cast<uint16_t>(skip << kTransferCoveredEntriesShift));
  // For rate 0 the reply's rate stays 0 too, which tells StampReply to choose the negotiated one.
  blocks.Reply()->SetBaudRate(rate);
  return true;
}

bool CFastLink::AddToPlan(CBlockTransfer& plan, CRequestBlocks& blocks, bool wrapped,
                          CConnection* owner) const {
  if (wrapped) return FastWrap(plan, blocks, owner);
  if (!plan.AddRequest(blocks)) {
    SetError(owner, VMAPI_ERR_OUT_OF_MEMORY, 336, nullptr);
    return false;
  }
  return true;
}

bool CFastLink::AddBuilt(CBlockTransfer& plan, bool wrapped, CConnection* owner,
                         const std::function<bool(CRequestBlocks&)>& build) const {
  // The blocks are checked before build runs, so build can rely on all three being there. If it
  // fails, nothing is added to the plan.
  CRequestBlocks blocks(true, true, true);
  if (!blocks.IsComplete()) {
    SetError(owner, VMAPI_ERR_OUT_OF_MEMORY, 336, nullptr);
    return false;
  }
  return build(blocks) && AddToPlan(plan, blocks, wrapped, owner);
}

bool CFastLink::FastWrap(CBlockTransfer& plan, CRequestBlocks& wrapped, CConnection* owner) const {
  CRequestBlocks fast(true, true, true);
  CRequestBlocks back(true, true, true);
  if (!fast.IsComplete() || !back.IsComplete()) return NoMemory(owner, 336);
  // The plan order is fast, back, wrapped. The first request covers one entry, the return to the
  // default rate; the wrapped request steps back one entry on failure and so reaches that return
  // before it is tried again. Adding an entry in between would break both counts.
  if (!BuildSetBaudRate(fast, 0, 1, owner) || !BuildSetBaudRate(back, kDefaultRate, 0, owner)) {
    return false;
  }
  // Payload byte 2 was set to 1 by BuildSetBaudRate, so the extra wait is one times
  // kSetBaudRateWaitMs; taking it from the payload keeps the two in step.
  back.Request()->SetExtraPreWait(
      static_cast<uint16_t>(back.Request()->GetDataAt(2)[0] * kSetBaudRateWaitMs));
  if (wrapped.Request() == nullptr) return NoMemory(owner, 336);
  wrapped.Request()->SetTransferControl(kWrappedControl);
  // The three are added one by one, so on a false answer the plan may already hold the first ones.
  if (!plan.AddRequest(fast) || !plan.AddRequest(back) || !plan.AddRequest(wrapped)) {
    return NoMemory(owner, 336);
  }
  return true;
}

// Can be added without knowing the rate: if the instrument already listens at the default rate by
// the time this is stamped, StampRequest drops it.
bool CFastLink::EndPlan(CBlockTransfer& plan, CConnection* owner) const {
  CRequestBlocks back(true, true, true);
  if (!back.IsComplete()) return NoMemory(owner, 336);
  if (!BuildSetBaudRate(back, kDefaultRate, 0, owner)) return false;
  if (!plan.AddRequest(back)) return NoMemory(owner, 336);
  return true;
}

}  // namespace fastlink
