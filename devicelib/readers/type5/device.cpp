#include "devicelib/readers/type5/device.h"

#include <memory>
#include <new>

#include "devicelib/base/byte_order.h"
#include "devicelib/base/connection.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/device/device_passwords.h"
#include "devicelib/memory/mem_block_list.h"
#include "devicelib/product/product_factories.h"
#include "devicelib/product/product_family.h"
#include "devicelib/readers/type5/channel_set.h"
#include "devicelib/readers/type5/model.h"

using namespace type5;

CReaderDevice::CReaderDevice(CConnection* connection, uint32_t productType)
    : CDevice(connection, productType) {
  channelSet_ = new (std::nothrow) CChannelSetType5(connection);
  SetPasswordRule(&kPasswordRule);
}

CChannelSetType5* CReaderDevice::ReaderChannels() const {
  return static_cast<CChannelSetType5*>(channelSet_);
}

CReaderModel* CReaderDevice::ReaderModel() const { return dynamic_cast<CReaderModel*>(model_); }

int32_t CReaderDevice::GetReadings(uint32_t, void*, uint16_t, int32_t, int32_t, int32_t, ReadSource) {
  return 0;
}

uint16_t CReaderDevice::GetChecksumKind() { return kChecksumKind; }

int32_t CReaderDevice::SelectDataGroup(uint32_t group) {
  if (group > groups_) {
    SetError(connection_, VMAPI_ERR_UNSUPPORTED, group, nullptr);
    return 0;
  }
  selectedGroup_ = group;
  return 1;
}

int32_t CReaderDevice::HandleReply(CMemBlock* block, const SYSTEMTIME* time) {
  if (block != nullptr && block->DataLength() >= kVersionReplyBytes &&
      block->Data()[0] == kVersionCommand) {
    const uint8_t* p = block->Data() + 1;
    groups_ = GetU16BE(p + kVersionGroups);
  }
  return CDevice::HandleReply(block, time);
}

// ---- identity and status ----

int32_t CReaderDevice::ReadIdentity(CMemBlock* reply, ReadSource source) {
  return ReadModelRequest(reply, kParamVersion, source);
}

// The configuration read holds the hardware version.
int32_t CReaderDevice::ReadStatus(CMemBlock* out, ReadSource source) {
  return ReadBlockHolding(out, kParamHardwareMinor, kParamHardwareMinor, source);
}

// ---- information ----

void CReaderDevice::ForgetDataArea() {
  workingImage_.Main().Clear();
  deviceImage_.Main().Clear();
}

int32_t CReaderDevice::CheckDataGroupAccess(ReadSource source) {
  // The reader itself first: its serial text names the cache entry, and its configuration
  // tells the used data length.
  const uint32_t group = selectedGroup_;
  selectedGroup_ = 0;
  ABOUT_INFO about{};
  about.size = ABOUT_INFO_SIZE;
  const int32_t read = CDevice::GetAboutInfo(&about, source);
  selectedGroup_ = group;
  if (!read) return 0;
  if (!CheckPasswordLevel(kPasswordLevels, about.serial, about.productType, nullptr)) {
    SetError(connection_, VMAPI_ERR_AUTHORITY, 0, nullptr);
    return 0;
  }
  return 1;
}

int32_t CReaderDevice::GetInfo(INFO_REQUEST* request, ReadSource source) {
  if (selectedGroup_ != 0 && request != nullptr && !CheckDataGroupAccess(source)) return 0;
  return CDevice::GetInfo(request, source);
}

CDevice* CReaderDevice::OpenDataGroup(CConnection* connection, uint32_t group, uint32_t readInfo,
                                      intptr_t argument) {
  struct Reselect {
    CReaderDevice* device;
    ~Reselect() { device->selectedGroup_ = 0; }
  } reselect{this};
  CReaderModel* reader = ReaderModel();
  if (reader == nullptr || group == 0 || !SelectDataGroup(group)) {
    if (reader == nullptr) SetError(connection_, VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    if (group == 0) SetError(connection_, VMAPI_ERR_UNSUPPORTED, 0, nullptr);
    return nullptr;
  }
  // Asked of the reader itself, the group is what the reader holds now: what the images
  // kept of its data area may be what it held before it collected, replaced or lost a
  // logger, so it is forgotten. The reader's own records need no second read: the
  // identity exchange that opens every call on a live line has just read its version
  // (the count of loggers the selection above was checked against) and its configuration
  // (the used length of its area). A reader rebuilt from a file has nothing but its
  // images and keeps them.
  if (argument != 0 && IsDeviceConnection()) ForgetDataArea();

  // The record, read as far as the record after it (or the end of the area) and decoded
  // by a model of the logger's own type. The walk goes through what the images hold of
  // the area and asks the reader only for what they lack: the loggers opened one after
  // the other from one reading of the reader read each part of its area once.
  uint32_t loggerType = 0;
  if (readInfo != 0) {
    GENERAL_INFO general{};
    general.size = GENERAL_INFO_SIZE;
    INFO_REQUEST request{};
    request.general = &general;
    const int32_t read = GetInfo(&request, ReadSource::kImages);
    if (request.channelSet != nullptr && request.channelSet != channelSet_) delete request.channelSet;
    if (!read) return nullptr;
    loggerType = general.productType;
  } else {
    ABOUT_INFO about{};
    about.size = ABOUT_INFO_SIZE;
    if (!GetAboutInfo(&about, ReadSource::kImages)) return nullptr;
    loggerType = about.productType;
  }
  selectedGroup_ = 0;

  // The data area as the reads brought it.
  const CSparseImage& image = workingImage_.Main();
  if (image.IsEmpty() || image.SpanLength() == 0) {
    SetError(connection_, VMAPI_ERR_DATA_BLOCK_MISSING, group, nullptr);
    return nullptr;
  }
  const uint32_t length = image.SpanLength();
  std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[length]());
  if (copy == nullptr) {
    SetError(connection_, VMAPI_ERR_OUT_OF_MEMORY, length, nullptr);
    return nullptr;
  }
  image.Read(copy.get(), image.SpanStart(), length, kImageReadSpan);

  CMemBlockList blocks;
  if (!reader->BuildStoredLoggerBlocks(blocks, group, copy.get(), length)) return nullptr;
  std::unique_ptr<CDevice> device(CreateDeviceObject(connection, loggerType));
  if (device == nullptr) {
    SetError(connection_, VMAPI_ERR_NO_DEVICE, loggerType, nullptr);
    return nullptr;
  }
  for (uint32_t i = 0; i < blocks.GetCount(); ++i) {
    if (!device->StoreImageBlock(blocks.ElementAt(i), 1)) {
      SetError(connection_, VMAPI_ERR_OUT_OF_MEMORY, blocks.ElementAt(i)->Capacity(), nullptr);
      return nullptr;
    }
  }
  // The blocks reach the logger's model as the replies they stand for as well: what a
  // logger tells only in its replies (the clock of a type-14 logger) is not kept by the
  // images, which hold the bytes alone.
  if (device->CreateProductFamily() && device->CreateProductModel()) {
    device->Model()->SetStoredLoggerFlag(1);
    for (uint32_t i = 0; i < blocks.GetCount(); ++i) device->HandleReply(blocks.ElementAt(i), nullptr);
  }
  return device.release();
}

// ---- password ----

uint16_t CReaderDevice::HasPassword() {
  char stored[kDevicePasswordBufferSize] = {};
  const int32_t read = GetPassword(stored, sizeof stored, kAllPasswordLevels, ReadSource::kImages);
  WipePassword(stored, sizeof stored);
  if (read == 0 || channelSet_ == nullptr) return 0;
  return (channelSet_->StatusFlags() & CChannelSetType5::kProtected) != 0 ? kPasswordLevels : 0;
}
