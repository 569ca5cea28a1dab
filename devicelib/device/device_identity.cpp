// The identity side of CDevice: who the device is and which trip it holds, what a read
// from the device that finds them changed does to the images, and the proof a device
// gives after its line was lost in the middle of an operation.
#include <cstdint>
#include <cstring>
#include <memory>

#include "devicelib/base/connection.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/locale/calendar.h"
#include "devicelib/device/device.h"
#include "devicelib/product/channel_set.h"
#include "devicelib/product/product_factories.h"
#include "devicelib/product/product_family.h"
#include "devicelib/product/product_model.h"
#include "devicelib/transport/port.h"

namespace {

bool SameTime(const SYSTEMTIME& a, const SYSTEMTIME& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

bool SameDevice(const TRIP_IDENTITY& a, const TRIP_IDENTITY& b) {
  return a.productType == b.productType && std::strncmp(a.serial, b.serial, sizeof a.serial) == 0;
}

// The same trip: what stays fixed while it runs is unchanged (its start, its interval and
// the channels it logs). The count grows, and on a full ring the first reading moves on
// with every reading logged.
bool SameTrip(const TRIP_IDENTITY& a, const TRIP_IDENTITY& b) {
  return a.channelMask == b.channelMask && a.interval == b.interval &&
         SameTime(a.startTime, b.startTime);
}

// The same trip, logged on: more readings, or the oldest overwritten.
bool LoggedOn(const TRIP_IDENTITY& a, const TRIP_IDENTITY& b) {
  return a.readingCount != b.readingCount || !SameTime(a.firstReadingTime, b.firstReadingTime);
}

}  // namespace

void CDevice::BeginOperation() {
  const CPort* port = GetPort();
  operationLosses_ = port != nullptr ? port->LossCount() : 0;
}

void CDevice::TakeIdentity(const INFO_REQUEST& request, int32_t toDevice) {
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
  }
  const bool otherDevice = readDevice && identity_.knowsDevice && !SameDevice(identity_, next);
  // A trip known of another device is not this device's trip.
  if (otherDevice && !readTrip) next.knowsTrip = false;
  // Another device's status is its own: the next call reads it from the device.
  if (otherDevice) statusIdentity_.clear();
  if (toDevice != 0) {
    const bool sameTrip = !readTrip || !identity_.knowsTrip || SameTrip(identity_, next);
    const bool loggedOn = readTrip && identity_.knowsTrip && LoggedOn(identity_, next);
    if (otherDevice || !sameTrip || (loggedOn && !keepRing_)) KeepOnlyFresh(*freshRanges_);
  }
  identity_ = next;
  if (readTrip) {
    tripHeld_ = true;
  } else if (otherDevice) {
    tripHeld_ = false;
  }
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

uint32_t CDevice::LoggedSince(const TRIP_IDENTITY& before) const {
  const TRIP_IDENTITY& now = identity_;
  if (!before.knowsTrip || !now.knowsTrip || !SameDevice(before, now) || !SameTrip(before, now)) {
    return UINT32_MAX;
  }
  if (!LoggedOn(before, now)) return 0;
  if (now.interval == 0) {
    return now.readingCount > before.readingCount ? now.readingCount - before.readingCount
                                                  : UINT32_MAX;
  }
  // From the newest reading then to the newest now, an interval a reading.
  const int64_t moved =
      int64_t{SecondsBetweenSystemTimes(now.firstReadingTime, before.firstReadingTime)} +
      (int64_t{now.readingCount} - int64_t{before.readingCount}) * now.interval;
  if (moved <= 0) return UINT32_MAX;
  const int64_t readings = (moved + now.interval - 1) / now.interval;
  return readings >= UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(readings);
}

bool CDevice::HoldsTrip() const {
  return tripHeld_ && identity_.knowsTrip && !takingTrip_ && IsDeviceConnection();
}

void CDevice::HoldTrip(CMemBlock& reply) const {
  if (model_ == nullptr || !HoldsTrip()) return;
  std::vector<TRIP_PLACE> places;
  model_->GetTripPlaces(places);
  const uint32_t length = reply.DataLength();
  for (const TRIP_PLACE& place : places) {
    if (place.key != reply.Key() || place.length == 0) continue;
    const uint8_t mask = place.length == 1 ? place.mask : 0xFF;
    if (place.key == kMemKeyTagged) {
      // An item's data begins with its key.
      const TAGGED_ITEM* held = deviceImage_.Tagged().Find(place.item);
      if (held == nullptr || length == 0 || reply.Data()[0] != place.item) continue;
      for (uint32_t i = 0; i < place.length; ++i) {
        const uint64_t at = uint64_t{place.offset} + i;
        if (at >= length || at >= held->data.size()) break;
        uint8_t& byte = reply.Data()[at];
        byte = static_cast<uint8_t>((byte & ~mask) | (held->data[at] & mask));
      }
      continue;
    }
    const CSparseImage* part = deviceImage_.PartForKey(place.key);
    if (part == nullptr) continue;
    // The reply's payload lies at its address in memory, as far as both its range and its
    // data reach; a place may lie partly in it.
    uint64_t end = reply.PayloadLength();
    if (reply.Length() >= 0 && static_cast<uint64_t>(reply.Length()) < end) end = reply.Length();
    for (uint32_t i = 0; i < place.length; ++i) {
      const uint64_t address = uint64_t{place.address} + i;
      if (address < reply.Address() || address - reply.Address() >= end) continue;
      uint8_t held = 0;
      if (!part->Read(&held, static_cast<uint32_t>(address), 1, kImageReadStrict)) continue;
      uint8_t* byte = reply.GetDataAt(static_cast<uint32_t>(address - reply.Address()));
      *byte = static_cast<uint8_t>((*byte & ~mask) | (held & mask));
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
  // The same logger on the same trip. Readings logged while it was away leave what the
  // handle holds true, unless the ring dropped its oldest ones for them: then the places
  // read before no longer match those read after, and the reading starts over.
  if (identity_.knowsTrip && !SameTime(identity_.firstReadingTime, now.firstReadingTime)) {
    tripMoved_ = true;
  }
  operationLosses_ = port->LossCount();
  if (!IsBadConnection(connection_)) connection_->Error().Set(0, 0, nullptr);
  return true;
}
