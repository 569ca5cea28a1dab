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
#include "devicelib/loggers/type12/codes.h"
#include "devicelib/loggers/type12/model.h"

namespace {

// Where the readings walk's ring continues when the model does not say.
constexpr uint32_t kType12ReadingsAddress = type12::kFirstReadingAddress;

}  // namespace

CDeviceType13::CDeviceType13(CConnection* connection, uint32_t productType)
    : CDevice(connection, productType) {
  channelSet_ = new (std::nothrow) CChannelSetType12(connection);
  SetPasswordRule(&type12::kPasswordRule);
}

CChannelSetType12* CDeviceType13::ChannelSetType12() const {
  return static_cast<CChannelSetType12*>(channelSet_);
}

uint16_t CDeviceType13::GetChecksumKind() { return type12::kFrameFormat.checksumKind; }

uint16_t CDeviceType13::GetStatusFlag() {
  return channelSet_ != nullptr && (channelSet_->StatusFlags() & kType12DeviceStatusFlag) != 0
             ? 1
             : 0;
}

// ---- identity and status ----

int32_t CDeviceType13::ReadIdentity(CMemBlock* reply, ReadSource source) {
  return ReadModelRequest(reply, type12::kParamIdentity, source);
}

int32_t CDeviceType13::ReadStatus(CMemBlock* out, ReadSource source) {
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
      !ReadMemoryBlocks(&transfer, source)) {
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
