// CDevice's part of a data file: the device section (a head with the device's identity
// and reading summary for readers that do not build a device, the product model's image
// data, the memory image and the caller's custom data), and the reading area that the
// readers of older files hand over once the section is loaded.
#include "devicelib/device/device_file_section.h"

#include <cstring>
#include <memory>
#include <new>

#include "devicelib/base/connection.h"
#include "devicelib/transport/connection_holder.h"
#include "devicelib/device/device.h"
#include "devicelib/device/scoped_flag.h"
#include "devicelib/device/device_records.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/stream/data_file.h"
#include "devicelib/product/channel_set.h"
#include "devicelib/product/product_model.h"
#include "vmapi.h"

namespace {

// The connection's error code, 0 for a connection that cannot hold one.
int32_t ErrorCodeOf(CConnection* connection) {
  return IsBadConnection(connection) ? 0 : connection->Error().Code();
}

void ClearErrorOf(CConnection* connection) {
  if (!IsBadConnection(connection)) connection->Error().Set(0, 0, nullptr);
}

}  // namespace

bool CDevice::WriteSectionHead(CDataFile* file, const DEVICE_RECORDS& records) {
  bool written = true;
  auto word = [&](uint16_t value) { written = file->WriteWord(value) && written; };

  file->SetSectionVersion(kDeviceSectionVersion);
  written = file->WriteDWord(kDeviceSectionVersion) && written;
  word(GetStatusFlag());
  if (model_ != nullptr) {
    word(model_->MajorVersion());
    word(model_->MinorVersion());
    word(model_->GetSubCode());
    word(model_->Secondary().MajorVersion());
    word(model_->Secondary().MinorVersion());
    word(model_->Secondary().GetSubCode());
  } else {
    for (int i = 0; i < 6; ++i) word(0);
  }

  const GENERAL_INFO& general = records.general;
  const READINGS_INFO& readings = records.readings;
  char serial[kDeviceSectionSerialSize] = {};
  std::memcpy(serial, general.serial, sizeof serial - 1);
  char description[kDeviceSectionDescriptionSize] = {};
  std::memcpy(description, general.description, sizeof description - 1);
  written = file->Write(serial, sizeof serial) && written;
  written = file->Write(description, sizeof description) && written;
  // The time the section calls the first reading's is the record's second time field.
  const SYSTEMTIME& first = readings.startTime;
  word(first.wYear);
  const uint8_t timeBytes[5] = {
      static_cast<uint8_t>(first.wMonth), static_cast<uint8_t>(first.wDay),
      static_cast<uint8_t>(first.wHour), static_cast<uint8_t>(first.wMinute),
      static_cast<uint8_t>(first.wSecond)};
  written = file->Write(timeBytes, sizeof timeBytes) && written;
  written = file->WriteDWord(readings.interval) && written;
  written = file->WriteDWord(readings.readingCount) && written;
  word(readings.enabledChannels);
  const uint8_t zeros[5] = {};
  written = file->Write(zeros, sizeof zeros) && written;
  return written;
}

int32_t CDevice::SaveToFile(CDataFile* file, const DEVICE_RECORDS* given) {
  if (file == nullptr) {
    SetError(connection_, VMAPI_ERR_PARAMETER, 0, nullptr);
    return 0;
  }
  // The records and the reading memory are read once for the whole section; a read that
  // fails fails the save, so that a section never claims what it does not hold.
  DEVICE_RECORDS own;
  if (given == nullptr) {
    RECORDS_REQUEST what;
    what.readingMemory = true;
    if (!ReadRecords(own, what)) return 0;
    given = &own;
  }
  const DEVICE_RECORDS& records = *given;
  if (records.readings.readingCount != 0 && !records.readingMemory) {
    SetError(connection_, VMAPI_ERR_NO_LOG_DATA, 0, nullptr);
    return 0;
  }
  ClearErrorOf(connection_);
  // The section holds the trip the handle holds: the model's part and the image are the
  // trip's.
  TripView view(*this);
  bool written = WriteSectionHead(file, records);
  if (model_ != nullptr) written = model_->SaveImage(*file) && written;
  written = workingImage_.Save(*file) && written;
  written = file->WriteDWord(customSize_) && written;
  if (customSize_ != 0) written = file->Write(customData_.get(), customSize_) && written;
  return written && ErrorCodeOf(connection_) == 0 ? 1 : 0;
}

int32_t CDevice::LoadFromFile(CDataFile* file) {
  if (file == nullptr) {
    SetError(connection_, VMAPI_ERR_PARAMETER, 0, nullptr);
    return 0;
  }
  if (CreateProductFamily() == 0) return 0;
  // A device rebuilt from a file has no port: every read is answered from its images.
  SetHolder(CreateConnectionHolder(connection_, kHolderPlain, nullptr));

  if (!ReadSectionHead(file)) return 0;

  if (model_ == nullptr && CreateProductModel() == 0) return 0;
  if (!model_->LoadImage(*file)) return 0;

  const IMAGE_MODEL_VERSION modelVersion{model_->MajorVersion(), model_->MinorVersion(),
                                         model_->Secondary().GetSubCode()};
  if (!workingImage_.Load(*file, &modelVersion)) return 0;
  if (!deviceImage_.Assign(workingImage_)) {
    SetError(connection_, VMAPI_ERR_OUT_OF_MEMORY, 0, nullptr);
    return 0;
  }
  if (ErrorCodeOf(connection_) != 0 || GetVersionInfo(nullptr, 0) == 0) return 0;

  uint32_t size = 0;
  if (!file->ReadDWord(size)) return 0;
  // The size comes from the file: a damaged one must not decide how much is allocated.
  if (size > kMaxCustomDataSize) {
    SetError(connection_, VMAPI_ERR_FILE_CORRUPT, size, file->Path().c_str());
    return 0;
  }
  std::unique_ptr<uint8_t[]> custom;
  if (size != 0) {
    custom.reset(new (std::nothrow) uint8_t[size]);
    if (!custom) {
      SetError(connection_, VMAPI_ERR_OUT_OF_MEMORY, size, nullptr);
      return 0;
    }
    if (!file->Read(custom.get(), size)) return 0;
  }
  customData_ = std::move(custom);
  customSize_ = size;
  return ErrorCodeOf(connection_) == 0 ? 1 : 0;
}

bool CDevice::ReadSectionHead(CDataFile* file) {
  uint32_t version = 0;
  if (!file->ReadDWord(version)) return false;
  file->SetSectionVersion(version);
  // The status flag and the head fields serve readers that do not build a device.
  uint8_t head[2 + kDeviceSectionSkippedSize];
  return file->Read(head, sizeof head);
}

int32_t CDevice::SetReadingArea(const uint8_t* bytes, uint32_t start, uint32_t bits) {
  if (model_ == nullptr || channelSet_ == nullptr) {
    SetError(connection_, VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return 0;
  }
  if (!model_->CheckFirmwareVersion(0)) return 0;
  channelSet_->SetReadingArea(start, bits);
  if (bytes == nullptr) return 1;
  uint32_t address = 0;
  if (!model_->GetCapability(kCapReadingAreaAddress, &address)) return 0;
  const uint32_t n = bits >> 3;
  if (!deviceImage_.Main().Write(bytes, address, n) ||
      !workingImage_.Main().Write(bytes, address, n)) {
    SetError(connection_, VMAPI_ERR_OUT_OF_MEMORY, n, nullptr);
    return 0;
  }
  return 1;
}
