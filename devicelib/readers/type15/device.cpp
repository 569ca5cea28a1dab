#include "devicelib/readers/type15/device.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "devicelib/base/error_reporting.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/base/sized_record.h"
#include "devicelib/device/device_passwords.h"
#include "devicelib/memory/block_transfer.h"
#include "devicelib/memory/mem_block_list.h"
#include "devicelib/memory/memory_image.h"
#include "devicelib/memory/sparse_image.h"
#include "devicelib/memory/request_blocks.h"
#include "devicelib/product/product_factories.h"
#include "devicelib/product/product_model.h"
#include "devicelib/readers/fast_link/fast_link.h"
#include "devicelib/readers/type15/channel_set.h"
#include "devicelib/readers/type15/model.h"
#include "devicelib/readers/type15/type15.h"
#include "devicelib/transport/port.h"

using namespace type15;

CDeviceType15::CDeviceType15(CConnection* connection)
    : CAddressedDevice(connection, kProductType) {
  channelSet_ = new (std::nothrow) CChannelSetType15(connection);
  SetPasswordRule(&kPasswordRule);
}

CModelType15* CDeviceType15::Model15() const { return dynamic_cast<CModelType15*>(model_); }

CChannelSetType15* CDeviceType15::Passwords() const {
  return static_cast<CChannelSetType15*>(channelSet_);
}

int32_t CDeviceType15::GetReadings(uint32_t, void*, uint16_t, int32_t, int32_t, int32_t, ReadSource) {
  return 0;
}

int32_t CDeviceType15::ReadStatus(CMemBlock* out, ReadSource) {
  if (out != nullptr) out->Clear();
  return 1;
}

// ---- information ----

int32_t CDeviceType15::ReadWhatIsProgrammed(const INFO_REQUEST&, GENERAL_INFO& current) {
  ABOUT_INFO about{};
  about.size = ABOUT_INFO_SIZE;
  INFO_REQUEST own{};
  own.about = &about;
  if (!ReadStation(&own, ReadSource::kImages)) return 0;
  current.productType = about.productType;
  std::memcpy(current.serial, about.serial, sizeof current.serial);
  DISPLAY_INFO display{};
  display.size = DISPLAY_INFO_SIZE;
  INFO_REQUEST settings{};
  settings.display = &display;
  return ReadStation(&settings, ReadSource::kDevice);
}

bool CDeviceType15::KnowTransferSize(const INFO_REQUEST* request) {
  // The directory and the records are read in pieces of the station's block limit, which
  // its comm settings tell: on a live line they are asked first when still unknown.
  const bool transfers = request != nullptr && (request->general != nullptr || selectedGroup_ != 0);
  const CModelType15* model = Model15();
  if (!transfers || !IsDeviceConnection() || (model != nullptr && model->Link().BlockLimit() != 0)) {
    return true;
  }
  INFO_REQUEST identity{};
  return CDevice::GetInfo(&identity, ReadSource::kDevice) != 0;
}

int32_t CDeviceType15::GetInfo(INFO_REQUEST* request, ReadSource source) {
  const int32_t read = ReadStation(request, source);
  if (read && request != nullptr && request->general != nullptr && selectedGroup_ == 0) {
    if (CModelType15* model = Model15()) model->TakeWhatWasRead();
  }
  return read;
}

int32_t CDeviceType15::ReadStation(INFO_REQUEST* request, ReadSource source) {
  if (!KnowTransferSize(request)) return 0;
  // The station's store changes while it works (loggers collected, replaced, deleted): a
  // read of the station itself from the device takes its directory as it is now, not as
  // an earlier read left it (a read asked once takes it as the running call found it). A
  // stored logger's record is found through that directory. A look asks the station only
  // for what holds a trip's places, so it takes the directory the handle read.
  CModelType15* model = Model15();
  const bool takesDirectory = source == ReadSource::kDevice || source == ReadSource::kAskedOnce;
  if (takesDirectory && request != nullptr && request->general != nullptr && selectedGroup_ == 0 &&
      IsDeviceConnection() && model != nullptr) {
    model->ForgetDirectory();
  }
  return CDevice::GetInfo(request, source);
}

// ---- the clear ----

int32_t CDeviceType15::SetInfo(INFO_REQUEST* request, ReadSource source) {
  const GENERAL_INFO* general = request != nullptr ? request->general : nullptr;
  if (general != nullptr && (GetField(general, &GENERAL_INFO::flags) & kGeneralClearRecords) != 0 &&
      IsDeviceConnection() && Model15() != nullptr && !ClearWhatWasRead()) {
    return 0;
  }
  return CAddressedDevice::SetInfo(request, source);
}

int32_t CDeviceType15::ClearWhatWasRead() {
  CModelType15* model = Model15();
  if (!UpdateArea(kBeginUpdateShape, kAreaDirectory)) return 0;
  const std::optional<Listing> listed = ListedNow();
  if (!listed) return 0;
  if (*listed == Listing::kAsRead) {
    // Nothing goes between that read and the clear. Whatever the clear's reply says, the
    // directory the images hold is no longer the station's.
    ForgetDirectory();
    CBlockTransfer plan(true, true, true);
    if (!model->AddCommand(plan, kClearRecordsShape, true, kClearAllPayload, sizeof kClearAllPayload,
                           kMemBlockSendOnce) ||
        !model->AddAreaUpdate(plan, kEndUpdateShape, kAreaDirectory) ||
        !WriteMemoryBlocks(&plan, ReadSource::kDevice)) {
      return 0;
    }
  } else if (!UpdateArea(kEndUpdateShape, kAreaDirectory)) {
    return 0;
  } else if (*listed == Listing::kOther) {
    return RefuseClear();
  }
  // The records read are gone: what the station lists from now on is not what was read.
  model->ForgetRecords();
  model->ForgetWhatWasRead();
  return 1;
}

int32_t CDeviceType15::RefuseClear() {
  // The same clear made again must not take what the station lists by then for what the
  // caller read.
  Model15()->ForgetWhatWasRead();
  // What it lists now is read anew by the next read of the station.
  ForgetDirectory();
  SetError(connection_, VMAPI_ERR_COLLECTED_SINCE_READ, 0, kStationCollected);
  return 0;
}

void CDeviceType15::ForgetDirectory() {
  if (CModelType15* model = Model15()) model->ForgetDirectory();
  for (CMemoryImage* image : {&WorkingImage(), &DeviceImage()}) {
    if (CSparseImage* part = image->PartForKey(kKeyDirectory)) part->Clear();
  }
}

bool CDeviceType15::AskStation(CRequestBlocks& blocks, uint16_t flags) {
  fastlink::AddFlags(blocks, kMemBlockReadFromDevice | flags);
  return CAddressedDevice::Transact(&blocks, ReadSource::kDevice) != 0;
}

bool CDeviceType15::UpdateArea(const fastlink::CommandShape& shape, uint8_t area) {
  CRequestBlocks blocks(true, true, true);
  return blocks.IsComplete() && Model15()->BuildCommand(blocks, shape, &area, 1) && AskStation(blocks);
}

std::optional<Listing> CDeviceType15::ListedNow() {
  // At the rate the station listens at: these few bytes go in one or two reads.
  CModelType15* model = Model15();
  const bool read = model->ForEachDirectoryPiece(model->BytesToReadAgain(), [&](uint32_t at, uint32_t count) {
    CRequestBlocks blocks(true, true, true);
    return blocks.IsComplete() &&
           model->BuildMemoryRead(blocks, kAreaDirectory, at, static_cast<uint16_t>(count), kKeyDirectory, at) &&
           AskStation(blocks);
  });
  if (!read) return std::nullopt;
  const Listing listed = model->ListedNow();
  const std::vector<CModelType15::ReadHead> heads = model->HeadsToCheck();
  if (listed != Listing::kAsRead || heads.empty()) return listed;
  if (!UpdateArea(kBeginUpdateShape, kAreaRecords)) return std::nullopt;
  const uint32_t chunk = model->Link().ChunkBytes(true);
  bool same = true;
  for (const CModelType15::ReadHead& head : heads) {
    const uint32_t size = static_cast<uint32_t>(head.head.size());
    for (uint32_t at = 0; same && at < size;) {
      const uint32_t count = std::min(chunk, size - at);
      CRequestBlocks blocks(true, true, true);
      if (!blocks.IsComplete() ||
          !model->BuildMemoryRead(blocks, kAreaRecords, head.address + at, static_cast<uint16_t>(count),
                                  kKeyRecordHead, at) ||
          !AskStation(blocks, kMemBlockNotInImage)) {
        return std::nullopt;
      }
      const CMemBlock* reply = blocks.Reply();
      same = reply->PayloadLength() >= count &&
             std::equal(head.head.begin() + at, head.head.begin() + at + count, reply->GetDataAt(0));
      at += count;
    }
  }
  if (!UpdateArea(kEndUpdateShape, kAreaRecords)) return std::nullopt;
  return same ? Listing::kAsRead : Listing::kOther;
}

CommandOutcome CDeviceType15::CheckCommand(const CMemBlock& request) {
  if (Model15() == nullptr || fastlink::CodeOf(request) != kClearRecords) return CommandOutcome::kUnknown;
  const std::optional<Listing> listed = ListedNow();
  if (listed == Listing::kNone) return CommandOutcome::kTaken;
  return listed == Listing::kAsRead ? CommandOutcome::kNotTaken : CommandOutcome::kUnknown;
}

int32_t CDeviceType15::Transact(CRequestBlocks* blocks, ReadSource source) {
  CPort* port = GetPort();
  if (port == nullptr || (port->Flags() & kPortSingleAttempt) != 0 || blocks == nullptr ||
      blocks->Request() == nullptr || !CModelType15::ReadsRecords(*blocks->Request())) {
    return CAddressedDevice::Transact(blocks, source);
  }
  // A read of the records that goes unanswered may lie past them now (the station
  // collected meanwhile): it is not sent again before the plan has read the logger's
  // directory entry, which it goes back to.
  port->SetFlags(kPortSingleAttempt, true);
  const int32_t done = CAddressedDevice::Transact(blocks, source);
  if (GetPort() == port) port->SetFlags(kPortSingleAttempt, false);
  return done;
}

int32_t CDeviceType15::HandleReply(CMemBlock* block, const SYSTEMTIME* time) {
  const int32_t handled = CAddressedDevice::HandleReply(block, time);
  if (const CModelType15* model = Model15(); model != nullptr && selectedGroup_ > model->StoredCount()) {
    selectedGroup_ = model->StoredCount();
  }
  return handled;
}

// ---- stored loggers ----

int32_t CDeviceType15::SelectDataGroup(uint32_t group) {
  const CModelType15* model = Model15();
  if (group != 0 && (model == nullptr || group > model->StoredCount())) {
    SetError(connection_, VMAPI_ERR_UNSUPPORTED, group, nullptr);
    return 0;
  }
  selectedGroup_ = group;
  return 1;
}

CDevice* CDeviceType15::OpenDataGroup(CConnection* connection, uint32_t group, uint32_t readInfo,
                                      intptr_t argument) {
  SelectDataGroup(0);
  // The station itself first: its serial number names it in the password cache, and its
  // directory says where the loggers' records lie. The station collects its loggers while
  // it is read, so the logger is placed by the directory as the station holds it now:
  // with the directory known, its header and the logger's entry are read again (17
  // bytes, not its 2,048), with the flag or without it.
  ABOUT_INFO station{};
  station.size = ABOUT_INFO_SIZE;
  GENERAL_INFO general{};
  general.size = GENERAL_INFO_SIZE;
  INFO_REQUEST own{};
  own.about = &station;
  own.general = &general;
  if (!KnowTransferSize(&own)) return nullptr;
  if (CModelType15* model = Model15()) model->CheckEntryOf(group);
  const int32_t stationRead = CDevice::GetInfo(&own, argument != 0 ? ReadSource::kDevice : ReadSource::kImages);
  CModelType15* model = Model15();
  // A read that failed before its plan was made leaves no check for a later read.
  if (model != nullptr) model->CheckEntryOf(0);
  if (!stationRead) return nullptr;
  if (model == nullptr || connection == nullptr) {
    SetError(connection_, VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return nullptr;
  }
  if (!CheckPasswordLevel(kPasswordLevels, station.serial, kProductType, nullptr)) {
    SetError(connection_, VMAPI_ERR_AUTHORITY, 0, nullptr);
    return nullptr;
  }

  // The logger's record, read into the main images from its first byte on (over what an
  // earlier record left there; a station loaded from a file keeps the one it holds). A
  // record the station changed or moved while it was read is read again, as the directory
  // read with it places it, a few times at most; a logger the station no longer lists
  // then is refused as the station's change.
  uint32_t productType = 0;
  uint32_t length = 0;
  for (uint32_t attempt = 1;; ++attempt) {
    if (!SelectDataGroup(group)) {
      if (attempt > 1) model->RefuseChanged(group);
      return nullptr;
    }
    if (IsDeviceConnection()) {
      WorkingImage().Main().Clear();
      DeviceImage().Main().Clear();
    }
    ABOUT_INFO about{};
    about.size = ABOUT_INFO_SIZE;
    GENERAL_INFO info{};
    info.size = GENERAL_INFO_SIZE;
    INFO_REQUEST logger{};
    if (readInfo != 0) {
      logger.general = &info;
    } else {
      logger.about = &about;
    }
    const int32_t read = GetInfo(&logger, ReadSource::kDevice);
    length = model->RecordLength();
    SelectDataGroup(0);
    if (read) {
      productType = readInfo != 0 ? info.productType : about.productType;
      break;
    }
    if (!model->RecordChanged() || attempt == kRecordReadAttempts) return nullptr;
  }

  std::vector<uint8_t> record(length);
  if (length == 0 || !WorkingImage().Main().Read(record.data(), 0, length, kImageReadStrict)) {
    SetError(connection_, VMAPI_ERR_DATA_BLOCK_MISSING, group, nullptr);
    return nullptr;
  }
  CMemBlockList blocks;
  if (!model->ConvertStoredRecord(record.data(), length, blocks, true)) return nullptr;
  // What a clear through this handle may erase: this record, and the directory as read.
  model->RememberRecord(group, record.data(), length);
  model->TakeWhatWasRead();

  // A device of the logger's own type on the new connection, its images rebuilt from the
  // record and its model told what the logger's replies said (its clock among them).
  std::unique_ptr<CDevice> device(CreateDeviceObject(connection, productType));
  if (device == nullptr || !device->CreateProductFamily() || !device->CreateProductModel()) {
    SetError(connection_, VMAPI_ERR_NO_DEVICE, productType, nullptr);
    return nullptr;
  }
  device->Model()->SetStoredLoggerFlag(1);
  for (uint32_t i = 0; i < blocks.GetCount(); ++i) {
    CMemBlock* block = blocks.ElementAt(i);
    if (!device->StoreImageBlock(block, 1) || !device->HandleReply(block, &lastExchange_)) {
      SetError(connection_, VMAPI_ERR_DATA_BLOCK_CORRUPT, group, nullptr);
      return nullptr;
    }
  }
  return device.release();
}

// ---- password ----

uint16_t CDeviceType15::HasPassword() {
  const CChannelSetType15* set = Passwords();
  if (set == nullptr) return kPasswordStateUnknown;
  char text[32] = {};
  const int32_t read = GetPassword(text, sizeof text, 0xFFFF, ReadSource::kImages);
  WipePassword(text, sizeof text);
  if (read == 0) return 0;
  return set->Protected() ? kPasswordLevels : 0;
}
