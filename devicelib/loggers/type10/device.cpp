#include "devicelib/loggers/type10/device.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "devicelib/base/api_records.h"
#include "devicelib/base/byte_order.h"
#include "devicelib/base/check_sum.h"
#include "devicelib/base/connection.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/base/sized_record.h"
#include "devicelib/device/unpack_reading.h"
#include "devicelib/loggers/type10/channel_set.h"
#include "devicelib/loggers/type10/model.h"
#include "devicelib/memory/block_transfer.h"
#include "devicelib/memory/mem_block_list.h"
#include "devicelib/memory/request_blocks.h"
#include "devicelib/product/product_factories.h"
#include "devicelib/product/product_family.h"

using namespace type10;


CDeviceType10::CDeviceType10(CConnection* connection) : CDevice(connection, kProductType) {
  channelSet_ = new (std::nothrow) CChannelSetType10(connection);
  SetPasswordRule(&kPasswordRule);
}

CChannelSetType10* CDeviceType10::ChannelSetType10() const {
  return static_cast<CChannelSetType10*>(channelSet_);
}

uint16_t CDeviceType10::GetChecksumKind() { return kFrameFormat.checksumKind; }

// ---- framing ----

bool CDeviceType10::InsertHeader(CMemBlock& block) const {
  return block.InsertByte(kAddressByte, 0) && block.InsertByte(family_->GetLeadByte(), 0);
}

int32_t CDeviceType10::FrameRequest(CMemBlock* block) {
  if (block == nullptr) return 1;
  if (model_ == nullptr || family_ == nullptr || !InsertHeader(*block)) return 0;
  CPacketCheckSum sum(GetChecksumKind());
  return sum.AppendToBlock(*block) != 0 ? 1 : 0;
}

int32_t CDeviceType10::FramePacket(CMemBlock* block, int32_t withChecksum) {
  if (block == nullptr) return 1;
  if (family_ == nullptr || !InsertHeader(*block)) return 0;
  if (withChecksum == 0) return 1;
  CPacketCheckSum sum(GetChecksumKind());
  return sum.AppendToBlock(*block) != 0 ? 1 : 0;
}

// ---- identity and status ----

int32_t CDeviceType10::ReadIdentity(CMemBlock* reply, ReadSource source) {
  return ReadModelRequest(reply, kParamIdentity, source);
}

CommandOutcome CDeviceType10::CheckCommand(const CMemBlock& request) {
  CMemBlock reply;
  if (model_ == nullptr || request.Key() != kKeyRecords || request.Address() != kRestart ||
      !ReadIdentity(&reply, ReadSource::kDevice) || reply.DataLength() < kIdentityReplyBytes) {
    return CommandOutcome::kUnknown;
  }
  // The status the logger gives now, not the one the model decoded before the stop. A
  // restarted logger logs, or waits for its start (a delay, a time); one that was not
  // restarted is still stopped by the run control byte written before.
  const uint8_t status = reply.Data()[kIdentityStatus];
  return (status & (kStatusLogging | kStatusStartPending)) != 0 ? CommandOutcome::kTaken
                                                                : CommandOutcome::kUnknown;
}

int32_t CDeviceType10::ReadStatus(CMemBlock* out, ReadSource source) {
  // The configuration is read with flag 0x1000; when no reply holds the version the read
  // fails with nothing recorded.
  const auto holdsVersion = [&](const CMemBlock& block) {
    return model_->BlockHoldsParameter(block, kParamInitVersion, 0);
  };
  return ReadFirstReply(out, kParamConfig, true, source, holdsVersion) == 1 ? 1 : 0;
}

int32_t CDeviceType10::GetAboutInfo(ABOUT_INFO* record, ReadSource source) {
  auto* model = static_cast<CModelType10*>(model_);
  const bool identity = ReachesDevice(source) && record != nullptr && model != nullptr && IsDeviceConnection();
  if (identity) model->SetIdentityRead(true);
  const int32_t result = CDevice::GetAboutInfo(record, source);
  if (identity) model->SetIdentityRead(false);
  return result;
}

// ---- the read before a programming ----

int32_t CDeviceType10::ReadWhatIsProgrammed(const INFO_REQUEST& request, GENERAL_INFO& current) {
  auto* model = static_cast<CModelType10*>(model_);
  if (model == nullptr) return CDevice::ReadWhatIsProgrammed(request, current);
  model->SetProgrammingRead(true);
  const int32_t result = CDevice::ReadWhatIsProgrammed(request, current);
  model->SetProgrammingRead(false);
  return result;
}

int32_t CDeviceType10::Transact(CRequestBlocks* blocks, ReadSource source) {
  // The logger's own rest of its configuration and its calibration block: no programming
  // changes them, so what an earlier read of the call's device found still holds.
  if (source == ReadSource::kAskedOnce && blocks != nullptr && blocks->Request() != nullptr &&
      blocks->Request()->TestFlags(kBlockLoggersOwn)) {
    source = ReadSource::kImages;
  }
  return CDevice::Transact(blocks, source);
}

// ---- the memory images ----

int32_t CDeviceType10::StoreImageBlock(const CMemBlock* block, int32_t both) {
  if (block == nullptr) return 0;
  const uint8_t* data = block->Data();
  const uint32_t n = block->DataLength();
  if (block->Key() != kKeyRecords || n < 3 ||
      (data[0] != kReadRecordsReply && data[0] != kWriteRecords)) {
    return CDevice::StoreImageBlock(block, both);
  }
  if (data[0] == kWriteRecords) {
    // Records a live logger was given no longer hold what it answered before: they are
    // forgotten, so that the next read asks the logger instead of the images.
    if (!IsDeviceConnection()) return 1;
    const uint8_t none = 0;
    ForEachRecord(data, n, [&](uint8_t tag, const uint8_t*, uint32_t) {
      workingImage_.Tagged().Set(tag, 0, &none);
      deviceImage_.Tagged().Set(tag, 0, &none);
    });
    return 1;
  }
  bool stored = true;
  ForEachRecord(data, n, [&](uint8_t tag, const uint8_t* value, uint32_t length) {
    const uint8_t* record = value - kRecordHeader;
    CMemBlock item;
    item.SetRange(kKeyRecords, tag, static_cast<int32_t>(kRecordHeader + length));
    stored = stored && item.SetData(record, kRecordHeader + length) &&
             CDevice::StoreImageBlock(&item, both) != 0;
  });
  return stored ? 1 : 0;
}

int32_t CDeviceType10::ReadReplyFromImage(CRequestBlocks* blocks) {
  if (blocks == nullptr || blocks->Request() == nullptr || blocks->Reply() == nullptr) return 0;
  CMemBlock& request = *blocks->Request();
  CMemBlock& reply = *blocks->Reply();
  request.SetProductType(kProductType);
  request.SetChecksumKind(kChecksumKind);
  if (request.Key() != kKeyRecords || request.DataLength() == 0) {
    return CDevice::ReadReplyFromImage(blocks);
  }
  if (request.TestFlags(kMemBlockNotInImage)) return 0;
  const uint8_t* data = request.Data();
  const CTaggedItemList& items = workingImage_.Tagged();
  if (data[0] != kReadRecords) {
    // The reply kept under its own code: the request code and one.
    if (items.ToPacket(reply, static_cast<uint8_t>(data[0] + 1)) == 0) return 0;
    reply.SetHeaderLength(0);
    reply.SetPrefixLength(0);
    return 1;
  }
  const uint32_t count = request.DataLength() >= 3 ? GetU16BE(data + 1) : 0;
  std::vector<uint8_t> built = {kReadRecordsReply, 0, 0};
  for (uint32_t i = 0; i < count && 3 + i < request.DataLength(); ++i) {
    const uint8_t tag = data[3 + i];
    const TAGGED_ITEM* item = items.Find(tag);
    if (item == nullptr || item->data.empty()) {
      // A data file may lack the battery counter; nothing else may be missing.
      if (tag == kRecordBattery && !IsDeviceConnection()) continue;
      return 0;
    }
    built.insert(built.end(), item->data.begin(), item->data.end());
  }
  PutU16BE(built.data() + 1, static_cast<uint16_t>(built.size() - 3));
  if (!reply.SetData(built.data(), built.size())) return 0;
  reply.SetRange(kKeyRecords, kReadRecordsReply, static_cast<int32_t>(built.size()));
  reply.SetHeaderLength(0);
  reply.SetPrefixLength(0);
  return 1;
}

// ---- current readings ----

int32_t CDeviceType10::GetCurrentReadings(CURRENT_READING* entries, uint32_t* mask) {
  if (entries == nullptr || mask == nullptr) {
    SetError(connection_, VMAPI_ERR_PARAMETER, 0, nullptr);
    return 0;
  }
  uint16_t n = 0;
  if (!AskModel(kCapChannelCount, &n) || n == 0) return 0;
  std::unique_ptr<CURRENT_READING[]> records(new (std::nothrow) CURRENT_READING[n]());
  if (records == nullptr) {
    SetError(connection_, VMAPI_ERR_OUT_OF_MEMORY, n * CURRENT_READING_SIZE, nullptr);
    return 0;
  }
  for (uint16_t i = 0; i < n; ++i) {
    records[i].size = CURRENT_READING_SIZE;
    records[i].unit = (*mask & (1u << i)) != 0 ? entries[i].unit : 0;
  }
  INFO_REQUEST request{};
  request.currentReadings = records.get();
  request.channelCount = n;
  request.channelMask = *mask;
  if (!GetInfo(&request, ReadSource::kImages)) return 0;
  *mask = request.channelMask;
  uint16_t out = 0;
  for (uint16_t i = 0; i < n && i < kLayoutChannels; ++i) {
    if ((request.channelMask & (1u << i)) != 0) entries[out++] = records[i];
  }
  return 1;
}

// ---- password ----

// ---- stored readings ----

int32_t CDeviceType10::GetReadingLayout(READING_LAYOUT& layout, const READINGS_SOURCE& source,
                                        uint16_t channel) {
  if (channelSet_ == nullptr) {
    SetError(connection_, VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return 0;
  }
  uint32_t words = 0;
  bool asked = false;
  for (uint16_t i = 0; i < source.channelCount && i < kLayoutChannels; ++i) {
    const CHANNEL_RECORD& r = source.records[i];
    if (r.kindSelected == 0 || (r.flags & CHANNEL_FLAG_ENABLED) == 0) continue;
    layout.channelOffset[i] = words * 16;
    layout.channelWidth[i] = 16;
    asked = asked || i == channel;
    ++words;
  }
  // A channel that does not log has no word in the samples.
  if (!asked || words == 0) {
    SetError(connection_, VMAPI_ERR_PARAMETER, channel, nullptr);
    return 0;
  }
  layout.flags = kLayoutBytes;
  layout.sampleBits = words * 16;
  layout.sampleBytes = words * kWordBytes;
  // The ring's words lie at their memory addresses; a wrapped ring starts at its oldest
  // whole sample (the set's first status word, bits from the ring's start).
  layout.ringStart = kReadingsAddress * 8 + channelSet_->StatusWord(0);
  layout.wrapAddress = kReadingsAddress;
  return 1;
}
