/*
 * Frames requests for a logger, checks and unframes its replies, and keeps the records they carry
 * in images from which later queries can be answered. FrameRequest and ReserveReplyFrame prepare
 * an exchange; CheckReplyChecksum needs the frame still whole, so it belongs before UnframeReply.
 * StoreImageBlock splits a query reply into single records, and ReadReplyFromImage joins such
 * records into a reply of the same form. The model decides whether frames carry a sum, and version
 * exchanges go without one. GetInfo leaves a reference year that StoreImageBlock uses when it adds
 * a clock year record.
 */
#include "devicelib/loggers/type2/device.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "devicelib/base/api_records.h"
#include "devicelib/base/byte_order.h"
#include "devicelib/base/check_sum.h"
#include "devicelib/base/connection.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/device/unpack_reading.h"
#include "devicelib/loggers/type2/channel_set.h"
#include "devicelib/loggers/type2/codes.h"
#include "devicelib/loggers/type2/model.h"
#include "devicelib/memory/block_transfer.h"
#include "devicelib/memory/mem_block_list.h"
#include "devicelib/memory/request_blocks.h"
#include "devicelib/product/product_factories.h"
#include "devicelib/product/product_family.h"

using namespace type2;

namespace {

// A frame carries the XOR of its counted bytes and, where the model says so, the sum of
// every byte before it.
uint8_t Xor(const uint8_t* p, uint32_t n) {
  return static_cast<uint8_t>(CCheckSum::ValueOf(kCheckSumXor8, p, n));
}
uint8_t Sum(const uint8_t* p, uint32_t n) {
  return static_cast<uint8_t>(CCheckSum::ValueOf(kCheckSumSum8, p, n));
}

}  // namespace

CDeviceType2::CDeviceType2(CConnection* connection) : CDevice(connection, 2) {
  // The nothrow form leaves channelSet_ null when memory runs out, so methods that use the channel
  // set test it first.
  channelSet_ = new (std::nothrow) CChannelSetType2(connection);
  SetPasswordRule(&kPasswordRule);
}

CChannelSetType2* CDeviceType2::ChannelSetType2() const {
  // The static cast needs no check because the constructor stores this very type; a null pointer
  // stays null.
  return static_cast<CChannelSetType2*>(channelSet_);
}

// Gives null both when no model is set and when the model is of another type, so callers must test
// the result.
CModelType2* CDeviceType2::ModelType2() const { return dynamic_cast<CModelType2*>(model_); }

uint16_t CDeviceType2::GetChecksumKind() { return kFrameFormat.checksumKind; }

bool CDeviceType2::HasSum() const { return AskModel(kCapDropReplyChecksum, nullptr); }

// codeAt is 0 for a bare block and kFrameLead for a framed one. A block too short to hold the code
// byte counts as no version frame.
bool CDeviceType2::IsVersionFrame(const CMemBlock& block, uint32_t codeAt) const {
  return block.DataLength() > codeAt && block.Data()[codeAt] == kVersionRequest;
}

// ---- framing ----

int32_t CDeviceType2::FrameRequest(CMemBlock* block) {
  if (block == nullptr) return 1;
  // The lead byte comes from the family and the sum depends on the model, so no frame can be built
  // without both. A null block, by contrast, passes as success.
  if (model_ == nullptr || family_ == nullptr) return 0;
  const uint32_t h = block->HeaderLength();
  // The last header byte is the count. A request shorter than its header, such as the single code
  // byte built by ReadIdentity, has no count and goes out without an XOR.
  if (h != 0 && block->DataLength() >= h) {
    // The XOR of the bytes the count names, as far as the request holds them.
    const uint32_t count = std::min<uint32_t>(block->Data()[h - 1], block->DataLength() - h);
    if (!block->AppendByte(Xor(block->Data() + h, count))) return 0;
  }
  // Must be settled before the two inserts below, which move the code byte from offset 0 to offset
  // 2.
  const bool version = IsVersionFrame(*block, 0);
  // Each insert goes to offset 0, so the unit byte goes in first and the lead byte ends up in
  // front of it.
  if (!block->InsertByte(static_cast<uint8_t>(unitByte_), 0) ||
      !block->InsertByte(family_->GetLeadByte(), 0)) {
    return 0;
  }
  // The sum comes last because it covers the lead, the unit byte and the XOR too. A request {code,
  // 2, a, b} with a two-byte header becomes lead, unit, code, 2, a, b, a^b, sum.
  if (HasSum() && !version && !block->AppendByte(Sum(block->Data(), block->DataLength()))) return 0;
  return 1;
}

int32_t CDeviceType2::FramePacket(CMemBlock* block, int32_t) {
  if (block == nullptr) return 1;
  if (family_ == nullptr) return 0;
  const uint32_t h = block->HeaderLength();
  bool whole = false;
  // A query block is sent as its code byte alone, without count, XOR or sum.
  if (block->TestFlags(kBlockQuery)) {
    if (block->DataLength() > 1) block->SetLength(1);
  } else if (h != 0 && block->DataLength() >= h) {
    // The reply's count names the request's bytes and the data behind them. Only a
    // reply the block holds whole (an acknowledgement) gets its XOR: the data of a read
    // is not here to sum.
    uint8_t& count = block->Data()[h - 1];
    // With a two-byte header, a count of 1 and 32 data bytes to follow, the count becomes 33. The
    // block holds 3 bytes, not 35, so it isn't whole. With no data to follow the count stays 1,
    // and 3 equals 2 + 1, so the XOR is added.
    count = static_cast<uint8_t>(count + (block->Length() > 0 ? block->Length() : 0));
    // Taken before the XOR is appended, since that changes the length compared here; the sum
    // further down relies on the same answer.
    whole = block->DataLength() == h + count;
    if (whole && !block->AppendByte(Xor(block->Data() + h, count))) return 0;
  }
  if (!block->InsertByte(static_cast<uint8_t>(unitByte_), 0) ||
      !block->InsertByte(family_->GetLeadByte(), 0)) {
    return 0;
  }
  if (whole && HasSum() && !block->AppendByte(Sum(block->Data(), block->DataLength()))) return 0;
  return 1;
}

// Undoes FrameRequest from the outside in: the sum, then the lead and unit bytes, then the XOR.
int32_t CDeviceType2::UnframeRequest(CMemBlock* block) {
  if (block == nullptr || block->DataLength() < kFrameLead) return 1;
  // The version test uses offset kFrameLead and so has to come before the erase.
  if (HasSum() && !IsVersionFrame(*block, kFrameLead)) block->SetLength(block->DataLength() - 1);
  block->Erase(0, kFrameLead);
  const uint32_t h = block->HeaderLength();
  // A request that ends within or right at its header has no XOR to take off, as with the lone
  // version code.
  if (h != 0 && block->DataLength() > h) block->SetLength(block->DataLength() - 1);
  return 1;
}

// Reverses FramePacket. It doesn't ask whether the model uses a sum: once the count is back to the
// block's own bytes, whatever lies behind them is trailer.
int32_t CDeviceType2::UnframePacket(CMemBlock* block, int32_t) {
  if (block == nullptr || block->DataLength() < kFrameLead) return 1;
  block->Erase(0, kFrameLead);
  const uint32_t h = block->HeaderLength();
  if (block->TestFlags(kBlockQuery) || h == 0 || block->DataLength() < h) return 1;
  uint8_t& count = block->Data()[h - 1];
  // Takes out the data length that FramePacket added: 33 less 32 gives 1 again.
  count = static_cast<uint8_t>(count - (block->Length() > 0 ? block->Length() : 0));
  // A whole frame carried its XOR and sum behind the counted bytes.
  if (block->DataLength() > h + count) block->SetLength(h + count);
  return 1;
}

int32_t CDeviceType2::UnframeReply(CMemBlock* block) {
  if (block == nullptr || block->DataLength() < kFrameLead) return 1;
  const bool version = IsVersionFrame(*block, kFrameLead);
  // One byte for the XOR and one more for the sum. The code byte is looked at before the erase,
  // while it still lies behind the lead.
  uint32_t trailer = 1 + (HasSum() && !version ? 1 : 0);
  block->Erase(0, kFrameLead);
  // Keeps the subtraction below from wrapping under zero when a reply is shorter than its trailer;
  // such a reply ends up empty.
  trailer = std::min(trailer, block->DataLength());
  block->SetLength(block->DataLength() - trailer);
  return 1;
}

int32_t CDeviceType2::CheckReplyChecksum(CMemBlock* block) {
  if (block == nullptr) return 1;
  const uint8_t* p = block->Data();
  const uint32_t n = block->DataLength();
  // The minimum length makes the code and count bytes readable before they are used.
  bool ok = n >= kFrameLead + kRequestHeader + 1 && p != nullptr;
  if (ok) {
    const bool sum = HasSum() && p[kFrameLead] != kVersionRequest;
    const uint32_t count = p[kFrameLead + 1];
    // With a count of 3 this is 2 + 2 + 3 + 1 = 8 bytes, or 9 with the sum.
    const uint32_t total = kFrameLead + kRequestHeader + count + 1 + (sum ? 1 : 0);
    // The length comparison must stay first: it proves that the counted bytes and the XOR lie
    // inside the block before they are read. The sum covers every byte but itself.
    ok = n == total && Xor(p + kFrameLead + kRequestHeader, count) == p[kFrameLead + kRequestHeader + count] &&
         (!sum || Sum(p, n - 1) == p[n - 1]);
  }
  if (ok) return 1;
  SetError(connection_, VMAPI_ERR_INVALID_RESPONSE, 0, nullptr);
  return 0;
}

// Enlarges the expected reply by the bytes that UnframeReply takes off again: the lead, the XOR
// and, where used, the sum.
int32_t CDeviceType2::ReserveReplyFrame(CRequestBlocks* blocks) {
  if (blocks == nullptr || blocks->Reply() == nullptr || blocks->Request() == nullptr) return 1;
  CMemBlock* reply = blocks->Reply();
  // The request tells whether this is a version exchange, as the reply has not arrived yet. It is
  // looked at unframed, hence offset 0.
  const bool version = IsVersionFrame(*blocks->Request(), 0);
  const uint32_t extra = kFrameLead + 1 + (HasSum() && !version ? 1 : 0);
  if (!reply->SetLength(reply->DataLength() + extra)) {
    SetError(connection_, VMAPI_ERR_OUT_OF_MEMORY, reply->DataLength() + extra, nullptr);
    return 0;
  }
  return 1;
}

// ---- identity and status ----

int32_t CDeviceType2::ReadIdentity(CMemBlock* reply, ReadSource source) {
  return ExchangeBuiltRequest(reply, false, source, [&](CRequestBlocks& blocks) {
    CMemBlock& target = *blocks.Reply();
    CMemBlock& request = *blocks.Request();
    request.SetRange(kKeyRecords, kVersionRequest, 1);
    const uint8_t code = kVersionRequest;
    target.Clear();
    // The header length set below is longer than this one data byte, which is how FrameRequest and
    // UnframeRequest know that there is no XOR to handle.
    if (!request.SetData(&code, 1) || !target.SetLength(kVersionReplyBytes) ||
        !target.Reserve(kVersionReplyBytes + 8)) {
      SetError(connection_, VMAPI_ERR_OUT_OF_MEMORY, kVersionReplyBytes + 8, nullptr);
      return false;
    }
    request.SetRequest(kProfileType, kChecksumKind, 0, kItemVersion, 1);
    request.SetHeaderLength(kRequestHeader);
    target.SetRange(kKeyRecords, kVersionRequest, kVersionReplyBytes);
    target.SetRequest(kProfileType, kChecksumKind, 0, kItemVersion, 1);
    target.SetHeaderLength(kRequestHeader);
    return true;
  });
}

int32_t CDeviceType2::ReadStatus(CMemBlock* out, ReadSource source) {
  return ReadBlockHolding(out, kParamVersionText, kParamVersionText, source);
}

// Makes up the version reply that a logger of this model would give and stores it, so the identity
// can come from the image. The start record itself is not used.
int32_t CDeviceType2::ApplyStartRecord(const START_RECORD*) {
  if (model_ == nullptr) {
    SetError(connection_, VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return 0;
  }
  // Major version in the high four bits, minor in the low four: 2.5 gives 0x25.
  const uint8_t firmware = static_cast<uint8_t>((model_->MajorVersion() & 0xF) << 4 |
                                                (model_->MinorVersion() & 0xF));
  // The count of 3 covers the firmware byte and the two bytes of kReadingBytes, high byte first.
  // No XOR or sum follows, as images hold unframed blocks.
  uint8_t bytes[kRequestHeader + 3] = {kVersionRequest, 3, firmware};
  PutU16BE(bytes + 3, static_cast<uint16_t>(kReadingBytes));
  CMemBlock block;
  block.SetRange(kKeyRecords, kVersionRequest, sizeof bytes);
  block.SetHeaderLength(kRequestHeader);
  if (!block.SetData(bytes, sizeof bytes)) {
    SetError(connection_, VMAPI_ERR_OUT_OF_MEMORY, sizeof bytes, nullptr);
    return 0;
  }
  StoreImageBlock(&block, 1);
  return 1;
}

// ---- records in the images ----

int32_t CDeviceType2::StoreImageBlock(const CMemBlock* block, int32_t both) {
  if (block == nullptr) return 0;
  if (block->Key() != kKeyRecords || block->DataLength() < kRequestHeader ||
      (block->Data()[0] != kQueryRecords && block->Data()[0] != kWriteRecord)) {
    return CDevice::StoreImageBlock(block, both);
  }
  CModelType2* model = ModelType2();
  if (model == nullptr) {
    SetError(connection_, VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return 0;
  }
  const uint8_t* data = block->Data();
  // A query reply ends in the logger's status byte; a record write holds one record.
  const bool reply = data[0] == kQueryRecords;
  uint32_t end = block->DataLength();
  if (reply) {
    // Leaves the status byte out of the range walked below, so it is not taken for the start of a
    // record.
    --end;
    if (data[end] != 0) {
      SetError(connection_, VMAPI_ERR_INVALID_RESPONSE, data[end], nullptr);
      return 0;
    }
  }
  // Two bytes must remain, because the record length is worked out from the second one.
  for (uint32_t pos = kRequestHeader; pos + 1 < end;) {
    const uint8_t* rec = data + pos;
    // The second byte counts byte pairs: a value of 4 means 8 data bytes plus the fixed overhead.
    const uint32_t length = kRecordOverhead + 2u * rec[1];
    // A record cut off by the end of the block is not stored, and the walk ends without an error.
    if (pos + length > end) break;
    uint8_t check = 0;
    // The last byte of a record is the XOR of all bytes before it, separate from the XOR of the
    // frame.
    for (uint32_t k = 0; k + 1 < length; ++k) check ^= rec[k];
    if (check != rec[length - 1]) {
      SetError(connection_, VMAPI_ERR_INVALID_RESPONSE, rec[0], nullptr);
      return 0;
    }
    CMemBlock one;
    one.SetRange(kKeyRecords, rec[0], static_cast<int32_t>(length));
    one.SetFlags(block->Flags());
    if (!one.SetData(rec, length)) {
      SetError(connection_, VMAPI_ERR_OUT_OF_MEMORY, length, nullptr);
      return 0;
    }
    // The base class is named on purpose: this override would read the record's code as a frame
    // code and might try to split the record again.
    CDevice::StoreImageBlock(&one, both);
    if (rec[0] == kRecFirstReading && !model->FAtLeast(2, 5)) {
      // Older firmware keeps no clock year; a device held in a file needs one. Without a
      // reference year, a year the image holds already (programmed with the readings of
      // a file) is kept rather than guessed from the clock reference.
      const TAGGED_ITEM* held = workingImage_.Tagged().Find(kRecClockYear);
      CMemBlock year;
      if ((referenceYear_ != 0 || held == nullptr || held->data.empty()) &&
          model->BuildClockYear(year, referenceYear_)) {
        CDevice::StoreImageBlock(&year, both);
      }
    }
    pos += length;
  }
  return 1;
}

// Builds a query reply from stored records, in the order the request names them. A result of 0
// means the image can't answer.
int32_t CDeviceType2::ReadReplyFromImage(CRequestBlocks* blocks) {
  if (blocks == nullptr || blocks->Request() == nullptr || blocks->Reply() == nullptr) return 0;
  const CMemBlock& request = *blocks->Request();
  if (request.Key() != kKeyRecords || request.DataLength() < kRequestHeader ||
      (request.Data()[0] != kQueryRecords && request.Data()[0] != kWriteRecord)) {
    return CDevice::ReadReplyFromImage(blocks);
  }
  CModelType2* model = ModelType2();
  if (model == nullptr) {
    SetError(connection_, VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return 0;
  }
  if (request.TestFlags(kMemBlockNotInImage) || request.Data()[0] != kQueryRecords) return 0;
  const bool live = IsDeviceConnection();
  std::vector<uint8_t> bytes = {kQueryRecords, 0};
  // Limits the count to the codes the request really holds, so the loop can't read past its end.
  const uint32_t count = std::min<uint32_t>(request.Data()[1], request.DataLength() - kRequestHeader);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t code = request.Data()[kRequestHeader + i];
    const TAGGED_ITEM* item = workingImage_.Tagged().Find(code);
    if (item != nullptr && !item->data.empty()) {
      bytes.insert(bytes.end(), item->data.begin(), item->data.end());
      continue;
    }
    // With a logger connected, one missing record gives up the whole reply instead of filling the
    // gap.
    if (live) return 0;
    // This record is simply left out, so the reply is shorter than the request implies.
    if (code == kRecEnableBits) continue;
    CMemBlock year;
    if (!model->BuildClockYear(year, 0)) return 0;
    bytes.insert(bytes.end(), year.Data(), year.Data() + year.DataLength());
  }
  // The zero status byte that StoreImageBlock expects at the end of a query reply; it is part of
  // the count.
  bytes.push_back(0);
  // The count is a single byte. Records of 7 and 9 bytes plus the status byte give 17; more than
  // 255 can't be expressed, so no reply is made.
  if (bytes.size() - 2 > 0xFF) return 0;
  bytes[1] = static_cast<uint8_t>(bytes.size() - 2);
  CMemBlock& reply = *blocks->Reply();
  if (!reply.SetData(bytes.data(), bytes.size())) return 0;
  reply.SetHeaderLength(kRequestHeader);
  reply.SetPrefixLength(0);
  return 1;
}

// ---- information ----

int32_t CDeviceType2::GetInfo(INFO_REQUEST* request, ReadSource source) {
  const int32_t result = CDevice::GetInfo(request, source);
  // The size test makes sure the caller's structure is large enough to hold the start time before
  // it is read.
  if (result != 0 && request != nullptr && request->readingsInfo != nullptr &&
      request->readingsInfo->size >= READINGS_INFO_SIZE) {
    referenceYear_ = request->readingsInfo->startTime.wYear;
  }
  return result;
}

int32_t CDeviceType2::SetInfo(INFO_REQUEST* request, ReadSource source) {
  const int32_t result = CDevice::SetInfo(request, source);
  // An upgrade whose pages all went out is done; one that failed part way stays planned,
  // so that the next programming writes what is missing.
  if (result != 0 && ModelType2() != nullptr) ModelType2()->ClearPendingUpgrade();
  return result;
}

int32_t CDeviceType2::ReadWhatIsProgrammed(const INFO_REQUEST& request, GENERAL_INFO& current) {
  CModelType2* model = ModelType2();
  // The size test shows that the caller's structure reaches as far as the flags; a shorter one
  // can't ask for an upgrade.
  const bool upgrade = request.general != nullptr &&
                       request.general->size >= offsetof(GENERAL_INFO, flags) + sizeof request.general->flags &&
                       (request.general->flags & kGeneralFlagUpgrade) != 0;
  if (model == nullptr || upgrade || model->UpgradePending()) {
    return CDevice::ReadWhatIsProgrammed(request, current);
  }
  // The mode holds for this one base call. The result is kept in a variable so that the mode is
  // cleared after a failed read as well.
  model->SetProgrammingRead(true);
  const int32_t result = CDevice::ReadWhatIsProgrammed(request, current);
  model->SetProgrammingRead(false);
  return result;
}

int32_t CDeviceType2::Transact(CRequestBlocks* blocks, ReadSource source) {
  // What the programming neither compares with nor writes: what an earlier read of the
  // call's logger found still holds.
  if (source == ReadSource::kAskedOnce && blocks != nullptr && blocks->Request() != nullptr &&
      blocks->Request()->TestFlags(kBlockLoggersOwn)) {
    source = ReadSource::kImages;
  }
  return CDevice::Transact(blocks, source);
}

int32_t CDeviceType2::GetCurrentReadings(CURRENT_READING* entries, uint32_t* mask) {
  uint16_t n = 0;
  if (!AskModel(kCapChannelCount, &n) || n == 0) {
    SetError(connection_, VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return 0;
  }
  if (mask == nullptr || entries == nullptr) {
    SetError(connection_, VMAPI_ERR_PARAMETER, 0, nullptr);
    return 0;
  }
  n = std::min<uint16_t>(n, 16);
  // The values come through the channels; a connection that has not read them yet reads
  // the configuration first, else nothing would be asked and nothing given.
  if (channelSet_ != nullptr && channelSet_->ChannelCount() == 0) {
    GENERAL_INFO general{};
    general.size = GENERAL_INFO_SIZE;
    INFO_REQUEST configuration{};
    configuration.general = &general;
    if (!GetInfo(&configuration, ReadSource::kImages)) return 0;
  }
  // The caller's entries are packed, one for each requested channel, while this array is indexed
  // by channel. With mask 0b101, entries[0] belongs to channel 0 and entries[1] to channel 2.
  std::vector<CURRENT_READING> own(n);
  uint32_t next = 0;
  for (uint16_t i = 0; i < n; ++i) {
    own[i].size = CURRENT_READING_SIZE;
    if ((*mask >> i & 1) != 0) own[i].unit = entries[next++].unit;
  }
  INFO_REQUEST request{};
  request.currentReadings = own.data();
  request.channelCount = n;
  request.channelMask = *mask;
  if (!GetInfo(&request, ReadSource::kImages)) return 0;
  // The second pass walks the mask in the same order as the first, so each result returns to the
  // entry its unit came from.
  next = 0;
  uint32_t filled = 0;
  for (uint16_t j = 0; j < n; ++j) {
    if ((*mask >> j & 1) == 0) continue;
    entries[next++] = own[j];
    filled |= 1u << j;
  }
  *mask = filled;
  return 1;
}

// ---- password ----

// ---- stored readings ----

int32_t CDeviceType2::GetReadingLayout(READING_LAYOUT& layout, const READINGS_SOURCE& source,
                                       uint16_t channel) {
  CModelType2* model = ModelType2();
  if (channelSet_ == nullptr || model == nullptr) {
    SetError(connection_, VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return 0;
  }
  // The base layout has to come first: the widths it sets are tested below, and channels not
  // matched there keep its offsets.
  if (!CDevice::GetReadingLayout(layout, source, channel)) return 0;
  if (model->F() == 0x0204 || model->L() == 0x0234) {
    // These loggers store a sample's channels by their kind codes.
    static constexpr uint16_t kOrder[] = {kCode16, kCode17, kCode19, kCode18, kCodeSeriesA};
    // Offsets are in bits. Channels of 12 and 10 bits start at 0 and 12 when packed; with whole
    // bytes the first takes 16, so the second starts at 16.
    uint32_t running = 0;
    for (uint16_t code : kOrder) {
      for (uint16_t i = 0; i < source.channelCount && i < kLayoutChannels; ++i) {
        const CSensorChannel* c = channelSet_->GetChannel(i);
        const CHANNEL_RECORD& r = source.records[i];
        if (c == nullptr || c->KindCode() != code || (r.flags & CHANNEL_FLAG_ENABLED) == 0 ||
            layout.channelWidth[i] == 0) {
          continue;
        }
        layout.channelOffset[i] = running;
        running += model->WholeByteChannels() ? (r.resolution + 7u) / 8 * 8 : r.resolution;
        // Each kind code places one channel at most, the first enabled one that matches.
        break;
      }
    }
  }
  layout.skipBits = 0;
  layout.wrapAddress = 0;
  // Until the memory has wrapped, the readings start at 0; after that, the first status word gives
  // the start.
  layout.ringStart = model->Wrapped() ? channelSet_->StatusWord(0) : 0;
  return 1;
}
