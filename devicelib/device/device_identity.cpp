// The identity side of CDevice: who the device is and which trip it holds, what a read
// from the device that finds them changed does to the images, and the proof a device
// gives after its line was lost in the middle of an operation.
#include <cstring>
#include <memory>

#include "devicelib/base/connection.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/device/device.h"
#include "devicelib/product/product_factories.h"
#include "devicelib/product/product_family.h"
#include "devicelib/transport/port.h"

namespace {

bool SameTime(const SYSTEMTIME& a, const SYSTEMTIME& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

bool SameDevice(const TRIP_IDENTITY& a, const TRIP_IDENTITY& b) {
  return a.productType == b.productType && std::strncmp(a.serial, b.serial, sizeof a.serial) == 0;
}

// The same trip: what fixes it is unchanged; the count may differ.
bool SameTrip(const TRIP_IDENTITY& a, const TRIP_IDENTITY& b) {
  return a.channelMask == b.channelMask && a.interval == b.interval &&
         SameTime(a.firstReadingTime, b.firstReadingTime) && SameTime(a.startTime, b.startTime);
}

}  // namespace

void CDevice::BeginOperation() {
  const CPort* port = GetPort();
  operationLosses_ = port != nullptr ? port->LossCount() : 0;
}

void CDevice::TakeIdentity(const INFO_REQUEST& request, int32_t toDevice) {
  TRIP_IDENTITY next = identity_;
  bool readDevice = false;
  if (request.about != nullptr && request.about->serial[0] != '\0') {
    readDevice = true;
    next.knowsDevice = true;
    next.productType = request.about->productType != 0 ? request.about->productType
                       : family_ != nullptr            ? family_->ProductType()
                                                       : productType_;
    std::memcpy(next.serial, request.about->serial, sizeof next.serial);
  }
  const READINGS_INFO* readings = request.readingsInfo;
  const bool readTrip = readings != nullptr;
  if (readTrip) {
    next.knowsTrip = true;
    next.channelMask = readings->channelMask;
    next.interval = readings->interval;
    next.firstReadingTime = readings->firstReadingTime;
    next.startTime = readings->startTime;
    next.readingCount = readings->readingCount;
  }
  const bool otherDevice = readDevice && identity_.knowsDevice && !SameDevice(identity_, next);
  // A trip known of another device is not this device's trip.
  if (otherDevice && !readTrip) next.knowsTrip = false;
  if (toDevice != 0) {
    const bool otherTrip = readTrip && identity_.knowsTrip &&
                           (!SameTrip(identity_, next) || identity_.readingCount != next.readingCount);
    if (otherDevice || otherTrip) KeepOnlyFresh(*freshRanges_);
  }
  identity_ = next;
}

void CDevice::KeepOnlyFresh(const std::vector<FRESH_RANGE>& fresh) {
  for (int32_t key = kMemKeyMain; key <= kMemKeyLastSection; ++key) {
    if (key == kMemKeyTagged) continue;
    std::vector<IMAGE_RANGE> keep;
    for (const FRESH_RANGE& range : fresh) {
      if (range.key == key) keep.push_back({range.address, range.length});
    }
    for (CMemoryImage* image : {&workingImage_, &deviceImage_}) {
      CSparseImage* part = image->PartForKey(key);
      // Without the memory to copy what stays, the part is forgotten whole: the device
      // is asked again for what a later read needs.
      if (part != nullptr && !part->KeepOnly(keep)) part->Clear();
    }
  }
}

bool CDevice::ProveSameDevice() {
  CPort* port = GetPort();
  if (!identity_.knowsDevice || port == nullptr) {
    SetError(connection_, VMAPI_ERR_COMMUNICATION, 0, nullptr);
    return false;
  }
  std::unique_ptr<CDevice> probe(CreateDeviceObject(connection_, productType_));
  if (probe == nullptr) {
    SetError(connection_, VMAPI_ERR_OUT_OF_MEMORY, 0, nullptr);
    return false;
  }
  // The probe talks over this device's port and reports nothing to the caller's
  // progress; what it reads is its own, and only compared here.
  probe->SetFlags(0);
  probe->holder_ = holder_;
  probe->allLevelsGranted_ = true;
  probe->operationLosses_ = port->LossCount();
  ABOUT_INFO about{};
  about.size = ABOUT_INFO_SIZE;
  READINGS_INFO readings{};
  readings.size = READINGS_INFO_SIZE;
  INFO_REQUEST request{};
  request.about = &about;
  if (identity_.knowsTrip) request.readingsInfo = &readings;
  const bool read = probe->GetVersionInfo(nullptr, 1) != 0 && probe->GetInfo(&request, 1) != 0;
  if (request.channelSet != nullptr && request.channelSet != probe->channelSet_) delete request.channelSet;
  const TRIP_IDENTITY now = probe->identity_;
  probe->holder_ = nullptr;  // lent, not given
  probe.reset();
  if (!read) {
    if (IsBadConnection(connection_) || connection_->Error().Code() == 0) {
      SetError(connection_, VMAPI_ERR_COMMUNICATION, 0, nullptr);
    }
    return false;
  }
  if (!now.knowsDevice || !SameDevice(identity_, now) ||
      (identity_.knowsTrip && (!now.knowsTrip || !SameTrip(identity_, now)))) {
    SetError(connection_, VMAPI_ERR_DIFFERENT_DEVICE, 0, nullptr);
    return false;
  }
  operationLosses_ = port->LossCount();
  if (!IsBadConnection(connection_)) connection_->Error().Set(0, 0, nullptr);
  return true;
}
