// The identity side of CDevice: who the device is and which trip it holds, what a read
// from the device that finds them changed does to the images, and the proof a device
// gives after its line was lost in the middle of an operation.
#include <cstdint>
#include <cstring>
#include <memory>

#include "devicelib/base/connection.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/device/device.h"
#include "devicelib/product/channel_set.h"
#include "devicelib/product/product_factories.h"
#include "devicelib/product/product_family.h"
#include "devicelib/product/product_model.h"
#include "devicelib/transport/port.h"

void CDevice::BeginOperation(bool programming) {
  const CPort* port = GetPort();
  operationLosses_ = port != nullptr ? port->LossCount() : 0;
  asked_.clear();
  if (!programming) return;
  ReleaseTrip();
  // What the call compares its writes with is what the device holds: its status too.
  statusIdentity_.clear();
}

void CDevice::TakeIdentity(const INFO_REQUEST& request, ReadSource source) {
  // With a data group selected the records are those of a logger the device stores, not
  // the device's own: who the device is, and what its images hold, stay as they were.
  if (request.dataGroup != 0) return;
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
    next.tripNumberLength = 0;
    TRIP_PLACE place;
    if (model_ != nullptr && model_->GetTripNumberPlace(place) && place.key != kMemKeyTagged &&
        place.length != 0 && place.length <= sizeof next.tripNumber) {
      const CSparseImage* part = workingImage_.PartForKey(place.key);
      if (part != nullptr &&
          part->Read(next.tripNumber, place.address, place.length, kImageReadStrict)) {
        next.tripNumber[0] &= place.mask;
        next.tripNumberLength = static_cast<uint8_t>(place.length);
      }
    }
  }
  const bool otherDevice = readDevice && identity_.knowsDevice && !SameDevice(identity_, next);
  // A trip known of another device is not this device's trip.
  if (otherDevice && !readTrip) next.knowsTrip = false;
  // Another device's status is its own: the next call reads it from the device.
  if (otherDevice) statusIdentity_.clear();
  // A look fixes nothing: what the images held stays. A read that took anything from the
  // device, all of it or what the call had not asked yet, says what the device holds now.
  if (source == ReadSource::kDevice || source == ReadSource::kAskedOnce) {
    const bool sameTrip = !readTrip || !identity_.knowsTrip || SameTrip(identity_, next);
    if (otherDevice || !sameTrip) KeepOnlyFresh(*freshRanges_);
  }
  identity_ = next;
  // The trip held is another device's: it goes.
  if (otherDevice) ReleaseTrip();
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
  // A look: what the probe's identity exchange did not just bring comes from the device,
  // and the probe fixes no trip.
  const bool read = probe->GetVersionInfo(nullptr, 1) != 0 && probe->GetInfo(&request, ReadSource::kLookAtTrip) != 0;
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
  // The same logger on the same trip. What it logged while it was away leaves the trip
  // the handle holds as it was; where the logger wrote over readings of it, the readings
  // read (ReadTripRing) find so.
  operationLosses_ = port->LossCount();
  if (!IsBadConnection(connection_)) connection_->Error().Set(0, 0, nullptr);
  return true;
}
