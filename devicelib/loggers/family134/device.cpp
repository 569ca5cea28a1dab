/*
 * Adds the family's bit order, echoed commands and image upkeep to the common device class, and
 * leaves building requests and decoding blocks to the model. An outgoing frame gets its bits
 * permuted if its block is flagged for it, and DecodeReply does the same to the reply. The tagged
 * image holds a version reply, which a stored clock command updates and a start record builds
 * anew, so that decoding from the images sees the present state. Identity, status, start record
 * and layout calls need a model and fail with an error without one.
 */
#include "devicelib/loggers/family134/device.h"

#include <cstring>
#include <new>

#include "devicelib/base/api_records.h"
#include "devicelib/base/byte_order.h"
#include "devicelib/base/connection.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/device/unpack_reading.h"
#include "devicelib/locale/calendar.h"
#include "devicelib/loggers/family134/channel_set.h"
#include "devicelib/loggers/family134/family134.h"
#include "devicelib/loggers/family134/model.h"
#include "devicelib/memory/block_transfer.h"
#include "devicelib/memory/mem_block_list.h"
#include "devicelib/memory/request_blocks.h"
#include "devicelib/product/capabilities.h"
#include "devicelib/product/product_factories.h"
#include "devicelib/product/product_family.h"

using namespace family134;

namespace {

// The start record's state bits and the status bits they become.
constexpr Family134StartRecordBits::Bit kStateBits[] = {
    {1u << 7, kStatusChannel0},  {1u << 8, kStatusChannel1},    {1u << 2, kStatusBit2},
    {1u << 6, kStatusBit2},      {1u << 10, kStatusWrapped},    {1u << 9, kStatusOverwrite},
    {1u << 3, kStatusStartSet},  {1u << 5, kStatusNoStartTime}, {1u << 1, kStatusLogging},
};
// Bits 0 and 4 of the start record go into the reply's flags byte, not into its status byte.
constexpr Family134StartRecordBits kStartRecordBits{kStateBits, 1u << 0, 1u << 4};

// Takes a request set's block out of it for the length of one call and puts it back.
class LentBlock {
 public:
  LentBlock(CRequestBlocks& blocks, int index) : blocks_(blocks), index_(index) {
    block_ = blocks.Block(index);
    owned_ = blocks.OwnsBlock(index);
    // Ownership is taken off before the slot is emptied, so the set does not count as owner of a
    // block that has to live until the destructor puts it back.
    blocks.SetFlags(static_cast<uint16_t>(blocks.Flags() & ~(kRequestOwnsBlock0 << index)));
    blocks.SetBlock(index, nullptr, false);
  }
  ~LentBlock() { blocks_.SetBlock(index_, block_, owned_); }
  // A copy would put the same block back a second time, with the same ownership.
  LentBlock(const LentBlock&) = delete;
  LentBlock& operator=(const LentBlock&) = delete;

 private:
  CRequestBlocks& blocks_;
  int index_;
  CMemBlock* block_ = nullptr;
  bool owned_ = false;
};

// The requests the logger answers by echoing the frame it got.
bool IsEchoed(const CMemBlock& request, bool clockEchoed) {
  // An empty request has no command byte to look at.
  if (request.DataLength() == 0) return false;
  const uint8_t command = request.Data()[0];
  return command == kWriteCommand || (command == kClockCommand && clockEchoed);
}

}  // namespace

CDeviceFamily134::CDeviceFamily134(CConnection* connection, uint32_t productType,
                                 CChannelSetFamily134* set)
    : CDevice(connection, productType) {
  channelSet_ = set;
  SetPasswordRule(&kPasswordRule);
}

// The cast is unchecked: channelSet_ must hold a set of this family, as the constructor's
// parameter ensures, or null.
CChannelSetFamily134* CDeviceFamily134::FamilySet() const {
  return static_cast<CChannelSetFamily134*>(channelSet_);
}

CModelFamily134* CDeviceFamily134::FamilyModel() const { return static_cast<CModelFamily134*>(model_); }

uint16_t CDeviceFamily134::GetChecksumKind() { return kChecksumKind; }

uint16_t CDeviceFamily134::GetStatusFlag() {
  return channelSet_ != nullptr && (channelSet_->StatusFlags() & kFamily134SerialFlag) != 0 ? 1 : 0;
}

// ---- framing ----

int32_t CDeviceFamily134::FrameRequest(CMemBlock* block) {
  // A missing block counts as done, a missing model as failure.
  if (block == nullptr) return 1;
  if (model_ == nullptr) return 0;
  return FramePacket(block, 1);
}

int32_t CDeviceFamily134::FramePacket(CMemBlock* block, int32_t withChecksum) {
  if (block == nullptr) return 1;
  // The base class completes the frame first, so the checksum is formed from the bytes before
  // their bits are permuted.
  if (CDevice::FramePacket(block, withChecksum) == 0) return 0;
  if (block->TestFlags(kBlockFlagBitReversed)) {
    // Behind the lead byte and the request header: for a read request only its sum.
    const uint8_t header = block->HeaderLength();
    // The header length is raised for this one call, so that the permutation leaves the request
    // header alone as well, and then set back, as later steps need the true length.
    block->SetHeaderLength(static_cast<uint8_t>(header + family_->GetHeaderLength()));
    PermuteBlockBits(*block);
    block->SetHeaderLength(header);
  }
  return 1;
}

int32_t CDeviceFamily134::DecodeReply(CMemBlock* block) {
  // The same permutation serves both directions. Here the block's own header length applies, with
  // nothing added.
  if (block != nullptr && block->TestFlags(kBlockFlagBitReversed)) PermuteBlockBits(*block);
  return 1;
}

int32_t CDeviceFamily134::SendRequest(CRequestBlocks* blocks, ReadSource source) {
  if (blocks == nullptr || blocks->Request() == nullptr || !IsEchoed(*blocks->Request(), EchoesClockCommand())) {
    return CDevice::SendRequest(blocks, source);
  }
  // The logger answers with the frame as it received it, the clock command with the time
  // stamped in as it went out: the echo is compared with what was sent, not with a copy
  // made before the stamp.
  LentBlock reply(*blocks, kRequestReply);
  // Both blocks are out of the set only while the base class sends; the destructors put them back
  // on return, on failure too.
  LentBlock expected(*blocks, kRequestExpected);
  return CDevice::SendRequest(blocks, source);
}

// Finds out whether the logger took a clock command by reading its version reply afresh from the
// device and comparing it with what was sent. The answer is "taken" or "unknown"; a mismatch is
// not reported as a refusal.
CommandOutcome CDeviceFamily134::CheckCommand(const CMemBlock& request) {
  if (request.Key() != kMemKeyTagged || request.DataLength() < kClockCommandBytes ||
      request.Data()[0] != kClockCommand) {
    return CommandOutcome::kUnknown;
  }
  CMemBlock reply;
  if (!ReadIdentity(&reply, ReadSource::kDevice) || !CModelFamily134::IsVersionReply(reply)) {
    return CommandOutcome::kUnknown;
  }
  const uint8_t* sent = request.Data();
  const uint8_t* now = reply.Data();
  // Only the masked status bits and the three start bytes are compared. The clock runs on between
  // command and reply, so it could differ even after success.
  const bool held =
      (now[kReplyStatus] & kClockStatusMask) == (sent[kClockStatus] & kClockStatusMask) &&
      std::memcmp(now + kReplyStart, sent + kClockStart, 3) == 0;
  // A logger that logs with the settings of a start the command armed may not have got
  // the command (its trip goes on) or may have begun the new trip already: nothing tells.
  const bool arms = (sent[kClockStatus] & kStatusStartSet) != 0;
  const bool logs = (now[kReplyStatus] & kStatusLogging) != 0;
  return held && !(arms && logs) ? CommandOutcome::kTaken : CommandOutcome::kUnknown;
}

// ---- identity and status ----

int32_t CDeviceFamily134::ReadIdentity(CMemBlock* reply, ReadSource source) {
  if (model_ == nullptr) {
    SetError(connection_, VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return 0;
  }
  return ExchangeBuiltRequest(reply, false, source, [&](CRequestBlocks& blocks) {
    return model_->BuildReadRequest(blocks, FamilyModel()->VersionRequestId(), 0);
  });
}

int32_t CDeviceFamily134::ReadStatus(CMemBlock* out, ReadSource source) {
  if (model_ == nullptr) {
    SetError(connection_, VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return 0;
  }
  const uint32_t id = FamilyModel()->HeaderVersionId();
  // The null destination makes GetParameter a mere test of whether the block holds the header
  // version.
  const int32_t found = ReadFirstReply(out, id, false, source, [&](const CMemBlock& block) {
    return model_->GetParameter(nullptr, block, id, 0);
  });
  if (found >= 0) return found;
  SetError(connection_, VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
  return 0;
}

// Stores the block through the base class and, for a clock command long enough to reach its status
// byte, brings the cached version reply into line. The base class's result is returned in either
// case.
int32_t CDeviceFamily134::StoreImageBlock(const CMemBlock* block, int32_t both) {
  const int32_t stored = CDevice::StoreImageBlock(block, both);
  if (block == nullptr || block->Key() != kMemKeyTagged || block->Address() != kClockCommand ||
      block->DataLength() < kClockStatus + 1) {
    return stored;
  }
  // The logger now runs with the command's clock, start time and status: the cached
  // version reply says so too.
  uint8_t reply[kVersionReplyBytes] = {};
  // Without a complete version reply in the image there is nothing to update.
  if (workingImage_.Tagged().CopyOut(reply, sizeof reply, kVersionCommand) != sizeof reply) {
    return stored;
  }
  // One copy covers seconds, clock, start time and status, so both layouts must keep these fields
  // in the same order and spacing.
  std::memcpy(reply + kReplySeconds, block->Data() + kClockSeconds, kClockStatus);
  workingImage_.Tagged().Set(kVersionCommand, sizeof reply, reply);
  return stored;
}

// Builds the version reply that a logger in the record's state would send and stores it in the
// images, so that later decoding needs no separate path for start records.
int32_t CDeviceFamily134::ApplyStartRecord(const START_RECORD* record) {
  if (model_ == nullptr) {
    SetError(connection_, VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return 0;
  }
  if (record == nullptr) {
    SetError(connection_, VMAPI_ERR_PARAMETER, 0, nullptr);
    return 0;
  }
  const Family134StartRecordBits& bits = StartRecordBits();
  uint8_t status = 0;
  for (const Family134StartRecordBits::Bit& bit : bits.status) {
    // Bits are gathered by OR, because several state bits may lead to one status bit: bits 2 and 6
    // both give kStatusBit2.
    if ((record->flags & bit.state) != 0) status |= bit.status;
  }
  uint8_t bytes[kVersionReplyBytes] = {kVersionCommand};
  bytes[kReplySeconds] = static_cast<uint8_t>(record->current.wSecond);
  // Both times count minutes from the same base year in three bytes, high byte first: 90 is stored
  // as 00 00 5A. Three bytes last for almost 32 years.
  PutBE(bytes + kReplyClock, 3, MinutesSinceYear(record->current, record->baseYear));
  PutBE(bytes + kReplyStart, 3, MinutesSinceYear(record->start, record->baseYear));
  bytes[kReplyStatus] = status;
  // Major version in the high four bits, minor in the low four: 2 and 5 give 0x25.
  bytes[kReplyFirmware] =
      static_cast<uint8_t>(model_->MajorVersion() << 4 | (model_->MinorVersion() & 0x0F));
  bytes[kReplyFlags] = static_cast<uint8_t>(
      model_->SubCode() << 4 | ((record->flags & bits.ready) != 0 ? kReplyReady : 0) |
      ((record->flags & bits.secondFlag) != 0 ? kReplySecondFlag : 0));
  CMemBlock block;
  if (!block.SetData(bytes, sizeof bytes)) {
    SetError(connection_, VMAPI_ERR_OUT_OF_MEMORY, sizeof bytes, nullptr);
    return 0;
  }
  block.SetRange(kMemKeyTagged, kVersionAddress, kVersionReplyBytes - 1);
  block.SetRequest(static_cast<uint16_t>(productType_), kChecksumKind, 0, kItemVersion, 1);
  block.SetFlags(kBlockFlagStatusBlock);
  // The model's decode steps take the logging and start bits from its own status byte, so it has
  // to change together with the stored reply.
  FamilyModel()->SetStatusByte(status);
  return StoreImageBlock(&block, 1);
}

const Family134StartRecordBits& CDeviceFamily134::StartRecordBits() const { return kStartRecordBits; }

// ---- current readings ----

int32_t CDeviceFamily134::GetCurrentReadings(CURRENT_READING* entries, uint32_t* mask) {
  uint16_t count = 0;
  if (!AskModel(kCapChannelCount, &count) || count == 0) {
    SetError(connection_, VMAPI_ERR_UNSUPPORTED, 0, nullptr);
    return 0;
  }
  if (entries == nullptr || mask == nullptr) {
    SetError(connection_, VMAPI_ERR_PARAMETER, 0, nullptr);
    return 0;
  }
  CURRENT_READING own[2] = {};
  uint32_t used = 0;
  for (uint32_t c = 0; c < 2; ++c) {
    own[c].size = CURRENT_READING_SIZE;
    // The caller's entries are packed, one per mask bit, while own is indexed by channel: with
    // mask 2, entries[0] gives the unit for channel 1.
    if ((*mask & (1u << c)) != 0) own[c].unit = entries[used++].unit;
  }
  INFO_REQUEST request{};
  request.currentReadings = own;
  request.channelMask = *mask & 0x3;
  request.channelCount = count < 2 ? count : 2;
  // Until this succeeds neither the caller's entries nor the mask is changed.
  if (!GetInfo(&request, ReadSource::kImages)) return 0;
  *mask = request.channelMask;
  uint32_t delivered = 0;
  for (uint32_t c = 0; c < 2; ++c) delivered += (*mask >> c) & 1;
  std::memcpy(entries, own, delivered * sizeof own[0]);
  return 1;
}

// ---- stored readings ----

int32_t CDeviceFamily134::GetReadingLayout(READING_LAYOUT& layout, const READINGS_SOURCE& source,
                                          uint16_t channel) {
  if (channelSet_ == nullptr || model_ == nullptr) {
    SetError(connection_, VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return 0;
  }
  // The base class fills the layout first; the ring's values below then replace what it put there.
  if (!CDevice::GetReadingLayout(layout, source, channel)) return 0;
  // Reading n lies n sets after the oldest; after the area's last byte the ring goes on
  // at its first.
  const uint32_t start = FamilyModel()->ReadingAreaStart();
  layout.wrapAddress = start;
  // The wrap address counts bytes, the ring start bits: an area at byte 256 with its oldest
  // reading at bit 20 gives 2068, which is bit 4 of byte 258.
  layout.ringStart = start * 8 + channelSet_->StatusWord(0);
  return 1;
}
