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
#include "devicelib/product/capabilities.h"
#include "devicelib/product/product_family.h"
#include "devicelib/product/product_model.h"
#include "devicelib/loggers/type12/channel_set.h"
#include "devicelib/loggers/type12/model.h"

namespace {

// Where the readings walk's ring continues when the model does not say.
constexpr uint32_t kType12ReadingsAddress = type12::kFirstReadingAddress;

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
  return ReadModelRequest(reply, type12::kParamIdentity, toDevice);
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
  const int32_t found = CopyFirstReply(replies, out, [&](const CMemBlock& block) {
    return model_->BlockHoldsParameter(block, type12::kParamOptionByte, 0);
  });
  if (found >= 0) return found;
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
  const char* text = ChannelSetType12() != nullptr ? ChannelSetType12()->PasswordText() : "";
  CopyPasswordOut(buffer, size, text);
  return 1;
}

int32_t CDeviceType13::SetPassword(const char* text, int32_t length, uint16_t levels,
                                   uint32_t flags) {
  CChannelSetType12* set = ChannelSetType12();
  if (set == nullptr) {
    SetError(connection_, VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return 0;
  }
  const size_t n = GivenPasswordLength(text, length);
  // The logger keeps decimal digits only; anything else is refused before a byte is sent.
  for (size_t i = 0; i < n && text[i] != '\0'; ++i) {
    if (text[i] < '0' || text[i] > '9') {
      SetError(connection_, VMAPI_ERR_LINKAGE, 0, nullptr);
      return 0;
    }
  }
  // Nor is a password longer than the logger holds: it would keep only its first digits
  // and then refuse the password its owner typed.
  uint16_t longest = 0;
  if (AskModel(kCapPasswordMaxLength, &longest) && n > longest) {
    SetError(connection_, VMAPI_ERR_LINKAGE, 0, nullptr);
    return 0;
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

int32_t CDeviceType13::GetReadingLayout(READING_LAYOUT& layout, const READINGS_SOURCE&,
                                        uint16_t channel) {
  if (channelSet_ == nullptr) {
    SetError(connection_, VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return 0;
  }
  // One byte a reading; reading n lies at the oldest reading's address + n, the ring
  // continuing at the first readings address after the end of the memory.
  uint32_t wrap = kType12ReadingsAddress;
  AskModel(kCapRingStart, &wrap);
  layout.flags = kLayoutBytes;
  layout.sampleBits = 8;
  layout.sampleBytes = 1;
  layout.channelOffset[channel] = 0;
  layout.channelWidth[channel] = 8;
  layout.skipBits = channelSet_->StatusShort();
  layout.ringStart = channelSet_->StatusWord(0);
  layout.wrapAddress = wrap;
  return 1;
}
