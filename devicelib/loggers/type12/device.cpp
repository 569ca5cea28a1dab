#include "devicelib/loggers/type12/device.h"

#include <cstring>
#include <memory>
#include <new>

#include "devicelib/base/api_records.h"
#include "devicelib/memory/block_transfer.h"
#include "devicelib/base/check_sum.h"
#include "devicelib/base/connection.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/device/readings_request.h"
#include "devicelib/memory/mem_block_list.h"
#include "devicelib/memory/request_blocks.h"
#include "devicelib/channels/sensor_channel.h"
#include "devicelib/device/unpack_reading.h"
#include "devicelib/channels/units.h"
#include "devicelib/locale/calendar.h"
#include "devicelib/product/product_factories.h"
#include "devicelib/product/product_family.h"
#include "devicelib/product/product_model.h"
#include "devicelib/loggers/type12/channel_set.h"
#include "devicelib/loggers/type12/model.h"

namespace {

// Where the readings walk's ring continues when the model does not say.
constexpr uint32_t kType12ReadingsAddress = type12::kFirstReadingAddress;

// A password length that means "up to the terminating zero".
constexpr int32_t kZeroTerminated = 0xFFFF;

// The largest buffer the readings walk builds from the image (the logger has 2 KB; an
// image loaded from a file may claim more).
constexpr uint64_t kMaxReadingBuffer = 0x00100000;

}  // namespace

CDeviceType13::CDeviceType13(CConnection* connection, uint32_t productType)
    : CDevice(connection), productType_(productType) {
  channelSet_ = new (std::nothrow) CChannelSetType12(connection);
}

CDeviceType13::~CDeviceType13() {
  delete channelSet_;
  channelSet_ = nullptr;
}

CChannelSetType12* CDeviceType13::ChannelSetType12() const {
  return static_cast<CChannelSetType12*>(channelSet_);
}

int32_t CDeviceType13::CreateProductFamily() {
  SetFamily(::CreateProductFamily(connection_, productType_));
  return family_ != nullptr ? 1 : 0;
}

int32_t CDeviceType13::GetCurrentReadings(CURRENT_READING*, uint32_t*) {
  SetError(connection_, VMAPI_ERR_UNSUPPORTED, 0, nullptr);
  return 0;
}

uint16_t CDeviceType13::GetChecksumKind() { return type12::kFrameFormat.checksumKind; }

uint16_t CDeviceType13::GetStatusFlag() {
  return channelSet_ != nullptr && (channelSet_->StatusFlags() & kType12DeviceStatusFlag) != 0
             ? 1
             : 0;
}

int32_t CDeviceType13::FramePacket(CMemBlock* block, int32_t withChecksum) {
  if (block == nullptr) return 1;
  if (family_ == nullptr) return 0;
  if (!block->InsertByte(family_->GetLeadByte(), 0)) return 0;
  if (withChecksum == 0) return 1;
  uint8_t sum = 0;
  for (uint32_t i = 0; i < block->DataLength(); ++i) sum = static_cast<uint8_t>(sum + block->Data()[i]);
  return block->AppendByte(sum) ? 1 : 0;
}

// ---- identity and status ----

int32_t CDeviceType13::ReadIdentity(CMemBlock* reply, int32_t toDevice) {
  if (model_ == nullptr) {
    SetError(connection_, VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return 0;
  }
  CMemBlock own;
  CRequestBlocks blocks(false, true, true);
  if (!blocks.IsComplete()) {
    SetError(connection_, VMAPI_ERR_OUT_OF_MEMORY, 336, nullptr);
    return 0;
  }
  blocks.SetBlock(kRequestReply, reply != nullptr ? reply : &own, false);
  if (!model_->BuildReadRequest(blocks, type12::kParamIdentity, 0)) return 0;
  if ((flags_ & kDeviceAnnounceLong) != 0 && connection_->Notify(VMAPI_NOTIFY_START, 1) != 0) {
    SetError(connection_, VMAPI_ERR_CANCELLED, 0, nullptr);
    return 0;
  }
  return Transact(&blocks, toDevice);
}

int32_t CDeviceType13::ReadStatus(CMemBlock* out, int32_t toDevice) {
  if (model_ == nullptr) {
    SetError(connection_, VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return 0;
  }
  CBlockTransfer transfer(true, true, true);
  if (!transfer.IsComplete()) {
    SetError(connection_, VMAPI_ERR_OUT_OF_MEMORY, 336, nullptr);
    return 0;
  }
  // On a live line the variant code is read too: types 13 and 14 answer the same status
  // request, and only the variant tells them apart. A logger of the other variant
  // answers "no answer", so that the identify loop goes on to the other type instead of
  // opening it as this one.
  const bool live = IsDeviceConnection() != 0;
  if (live && !model_->BuildReadRequestList(transfer, type12::kParamVariant, 0, false, false)) {
    return 0;
  }
  if (!model_->BuildReadRequestList(transfer, type12::kParamOptionByte, 0, false, false) ||
      !ReadMemoryBlocks(&transfer, toDevice)) {
    return 0;
  }
  const CMemBlockList& replies = *transfer.Replies();
  if (live) {
    uint32_t variant = 0;
    if (!model_->FindAndGetParameter(&variant, replies, type12::kParamVariant, 0)) {
      SetError(connection_, VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
      return 0;
    }
    const uint32_t loggerType = variant == 0 ? 13u : 14u;
    if (loggerType != productType_) {
      SetError(connection_, VMAPI_ERR_NO_ANSWER, 0, nullptr);
      return 0;
    }
  }
  for (uint32_t i = 0; i < replies.GetCount(); ++i) {
    const CMemBlock* block = replies.ElementAt(i);
    if (block == nullptr || !model_->BlockHoldsParameter(*block, type12::kParamOptionByte, 0)) {
      continue;
    }
    if (out != nullptr && !out->Assign(*block)) {
      SetError(connection_, VMAPI_ERR_OUT_OF_MEMORY, block->Capacity(), nullptr);
      return 0;
    }
    return 1;
  }
  SetError(connection_, VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
  return 0;
}

// ---- password ----

int32_t CDeviceType13::GetPassword(char* buffer, uint16_t size, uint16_t levels,
                                   int32_t toDevice) {
  INFO_REQUEST request{};
  if (!GetInfo(&request, toDevice)) return 0;
  uint16_t index = levels;
  AskModel(kCapPasswordIndex, &index);
  if (buffer == nullptr || size == 0) return 1;
  const char* text = ChannelSetType12() != nullptr ? ChannelSetType12()->PasswordText() : "";
  size_t n = std::strlen(text);
  if (n > size - 1u) n = size - 1u;
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
  return 1;
}

int32_t CDeviceType13::SetPassword(const char* text, int32_t length, uint16_t levels,
                                   uint32_t flags) {
  CChannelSetType12* set = ChannelSetType12();
  if (set == nullptr) {
    SetError(connection_, VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return 0;
  }
  size_t n = 0;
  if (text != nullptr) {
    n = length == kZeroTerminated || length < 0 ? std::strlen(text) : static_cast<size_t>(length);
  }
  // The logger keeps decimal digits only; anything else is refused before a byte is sent.
  for (size_t i = 0; i < n && text[i] != '\0'; ++i) {
    if (text[i] < '0' || text[i] > '9') {
      SetError(connection_, VMAPI_ERR_LINKAGE, 0, nullptr);
      return 0;
    }
  }
  set->SetPasswordText(text, n);
  set->SetStatusFlag(kType12PasswordLevel1, (levels & 0x1) != 0);
  set->SetStatusFlag(kType12PasswordLevel2, (levels & 0x2) != 0);
  set->SetStatusFlag(kType12PasswordPending, true);
  INFO_REQUEST request{};
  const int32_t result = SetInfo(&request, static_cast<int32_t>(flags));
  // A change that did not reach the logger is no longer pending: the next read shows
  // the password the logger really holds.
  if (result == 0) set->SetStatusFlag(kType12PasswordPending, false);
  return result;
}

// ---- stored readings ----

int32_t CDeviceType13::GetReadings(uint32_t kind, void* request, uint16_t channel, int32_t first,
                                   int32_t last, int32_t recentCount, int32_t toDevice) {
  if (kind > READING_KIND_TIMED || channel >= kLayoutChannels) {
    SetError(connection_, VMAPI_ERR_PARAMETER, 0, nullptr);
    return 0;
  }
  if ((family_ == nullptr || model_ == nullptr) && !GetVersionInfo(nullptr, 0)) return 0;
  if (model_ == nullptr) {
    SetError(connection_, VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return 0;
  }

  // 1. The configuration, with channel records in the unit asked for.
  uint16_t channelCount = 0;
  if (!AskModel(kCapChannelCount, &channelCount) || channelCount == 0) return 0;
  if (channelCount > kLayoutChannels) channelCount = kLayoutChannels;
  const uint16_t askedUnit = request != nullptr ? ReadingUnitOf(request, kind) : 0;
  std::unique_ptr<CHANNEL_RECORD[]> records(new (std::nothrow) CHANNEL_RECORD[channelCount]());
  if (records == nullptr) {
    SetError(connection_, VMAPI_ERR_OUT_OF_MEMORY, uint32_t{channelCount} * CHANNEL_RECORD_SIZE,
             nullptr);
    return 0;
  }
  for (uint16_t i = 0; i < channelCount; ++i) {
    records[i].size = CHANNEL_RECORD_SIZE;
    for (MEASUREMENT_BLOCK& block : records[i].blocks) block.unit = askedUnit;
  }
  READINGS_INFO info{};
  info.size = READINGS_INFO_SIZE;
  INFO_REQUEST x{};
  x.readingsInfo = &info;
  x.channels = records.get();
  x.channelCount = channelCount;
  x.readingKind = static_cast<uint16_t>(kind);
  if (!GetInfo(&x, 0)) return 0;

  // 2. The stored readings of the range into the working image.
  const READING_RANGE range = ResolveReadingRange(info.readingCount, first, last, recentCount);
  x.channelCount = 1;
  x.readings = static_cast<READINGS_REQUEST*>(request);
  x.channelMask = 1u << channel;
  x.recentCount = recentCount;
  x.first = range.first;
  x.last = range.last;
  if (request != nullptr) ReadingCountOf(request) = 0;
  if (!GetInfo(&x, toDevice)) return 0;

  // 3. Nothing more without an array.
  if (request == nullptr || ReadingEntriesOf(request, kind) == nullptr) return 1;
  auto* out = static_cast<uint8_t*>(ReadingEntriesOf(request, kind));
  ReadingCountOf(request) = 0;
  CSensorChannel* const asked = channelSet_ != nullptr ? channelSet_->GetChannel(channel) : nullptr;
  if (asked == nullptr) {
    SetError(connection_, VMAPI_ERR_PARAMETER, channel, nullptr);
    return 0;
  }
  const uint16_t unit = IsTemperatureUnit(askedUnit) ? askedUnit : asked->GetDisplayUnit();
  ReadingUnitOf(request, kind) = unit;

  // 4. The reading memory, every byte at its own address.
  const CSparseImage& image = workingImage_.Main();
  if (image.IsEmpty() || image.SpanLength() == 0) {
    if (range.count == 0) return 1;
    SetError(connection_, VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return 0;
  }
  const uint64_t total = uint64_t{image.SpanStart()} + image.SpanLength();
  std::unique_ptr<uint8_t[]> buffer;
  if (total <= kMaxReadingBuffer) buffer.reset(new (std::nothrow) uint8_t[total]());
  if (buffer == nullptr) {
    SetError(connection_, VMAPI_ERR_OUT_OF_MEMORY, static_cast<uint32_t>(total), nullptr);
    return 0;
  }
  image.Read(buffer.get() + image.SpanStart(), image.SpanStart(), image.SpanLength(),
             kImageReadSpan);
  uint32_t wrap = kType12ReadingsAddress;
  AskModel(kCapRingStart, &wrap);

  // One byte a reading; reading n lies at the oldest reading's address + n, the ring
  // continuing at the first readings address after the end of the memory.
  READING_LAYOUT layout;
  layout.flags = kLayoutBytes;
  layout.sampleBits = 8;
  layout.sampleBytes = 1;
  layout.channelOffset[channel] = 0;
  layout.channelWidth[channel] = 8;
  layout.skipBits = channelSet_->StatusShort();
  layout.ringStart = channelSet_->StatusWord(0);
  layout.wrapAddress = wrap;
  layout.buffer = buffer.get();
  layout.totalBytes = static_cast<uint32_t>(total);
  layout.totalBits = static_cast<uint32_t>(total * 8);

  // 5. The entries.
  const CHANNEL_RECORD& record = records[0];
  const MEASUREMENT_BLOCK& limits = record.blocks[LowestBitIndex(record.kindSelected) %
                                                  MEASUREMENT_BLOCK_COUNT];
  plat::SYSTEMTIME time = info.firstReadingTime;
  // The first entry is reading range.first, not the oldest one.
  AdvanceSystemTime(time, uint64_t{range.first} * info.interval);

  for (uint32_t e = 0; e < range.count; ++e) {
    const uint32_t t = range.first + e;
    uint16_t status = 0;
    double value = 0.0;
    if (t < record.firstValidReading) {
      status = READING_BEFORE_FIRST_VALID;
    } else {
      uint32_t raw = 0;
      UnpackReading(&raw, &status, t, channel, &layout);
      if (!asked->RawToValue(&status, value, raw)) value = 0.0;
      ConvertTemperature(value, unit, asked->GetDisplayUnit());
      if (value != 0.0) value = RoundToStep(value, static_cast<int16_t>(record.decimals));
      if (kind != READING_KIND_VALUES) status |= ReadingLimitStatus(value, limits);
    }
    StoreReadingEntry(out, kind, e, value, status, time);
    if (kind == READING_KIND_TIMED) AddSecondsToSystemTime(time, static_cast<int32_t>(info.interval));
    ReadingCountOf(request) = e + 1;
  }
  return 1;
}
