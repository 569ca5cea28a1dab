// The trip side of CDevice: the trip a read of a logger's trip fixed (HELD_TRIP), the
// view through which the device answers from it, and the reading of a running logger's
// ring as one state of it.
//
// The device's images hold what the device last sent. A read of the readings record
// from them fixes the trip: a copy of the working image as that read left it becomes
// the trip's. The readings walk, a decode of the readings record without a read from
// the device and the device section a save writes go through a TripView, which puts
// the trip's image in place of the working image, so that what a download fixed is what
// the handle answers with and saves, whatever the logger logs meanwhile. Everything else
// (the identity exchange that opens every call, a same-device check, current readings,
// programming) sees what the device holds now.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include "devicelib/base/connection.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/device/device.h"
#include "devicelib/device/scoped_flag.h"
#include "devicelib/device/unpack_reading.h"
#include "devicelib/channels/units.h"
#include "devicelib/product/capabilities.h"
#include "devicelib/product/channel_set.h"
#include "devicelib/product/product_factories.h"
#include "devicelib/product/product_family.h"
#include "devicelib/product/product_model.h"

// ---- the view ----

CDevice::TripView::TripView(CDevice& device) : device_(device) {
  if (!device_.trip_.held || device_.trip_.inPlace) return;
  entered_ = true;
  device_.SwapTrip();
}

CDevice::TripView::~TripView() {
  if (entered_) device_.SwapTrip();
}

void CDevice::SwapTrip() {
  workingImage_.Swap(trip_.image);
  CProductModel* model = trip_.model.release();
  trip_.model.reset(model_);
  model_ = model;
  CChannelSet* channels = trip_.channels.release();
  trip_.channels.reset(channelSet_);
  channelSet_ = channels;
  trip_.inPlace = !trip_.inPlace;
}

// ---- taking, fixing and letting go ----

namespace {

// The connection's error record as it stood, put back when the keeper ends unless it was
// told to keep what happened since.
class ErrorKeeper {
 public:
  explicit ErrorKeeper(CConnection* connection) : connection_(connection) {
    if (IsBadConnection(connection_)) return;
    code_ = connection_->Error().Code();
    extended_ = connection_->Error().Extended();
    std::memcpy(context_, connection_->Error().Context(), kContextTextSize);
  }
  ~ErrorKeeper() {
    if (!keepNew_ && !IsBadConnection(connection_)) connection_->Error().Set(code_, extended_, context_);
  }
  ErrorKeeper(const ErrorKeeper&) = delete;
  ErrorKeeper& operator=(const ErrorKeeper&) = delete;
  void KeepNew() { keepNew_ = true; }

 private:
  CConnection* connection_;
  int32_t code_ = 0;
  uint32_t extended_ = 0;
  char context_[kContextTextSize] = {};
  bool keepNew_ = false;
};

}  // namespace

bool CDevice::HoldTrip(CMemoryImage& image, const TRIP_IDENTITY& identity) {
  const uint32_t productType = family_ != nullptr ? family_->ProductType() : productType_;
  std::unique_ptr<CProductModel> model(::CreateProductModel(connection_, productType));
  std::unique_ptr<CChannelSet> channels(::CreateChannelSet(productType_, connection_));
  if (model == nullptr || channels == nullptr || model_ == nullptr) {
    ReleaseTrip();
    SetError(connection_, VMAPI_ERR_OUT_OF_MEMORY, 0, nullptr);
    return false;
  }
  model->SetStoredLoggerFlag(model_->StoredLoggerFlag());
  // What the device's replies told of the logger's clock is no part of any image; the
  // device's own model learnt it with the read that found this trip.
  model->TakeClockOf(*model_);
  trip_.image.Swap(image);
  trip_.identity = identity;
  trip_.model = std::move(model);
  trip_.channels = std::move(channels);
  trip_.held = true;

  // The trip's model and channel set take what its image holds, as a device rebuilt from
  // a file does: its identity and status, then its readings record and channel records.
  // Nothing is announced or handed to the caller, so every level is open, and what the
  // caller's call left in the error record stays unless the decode fails.
  ErrorKeeper kept(connection_);
  const uint8_t flags = flags_;
  flags_ = 0;
  bool decoded = false;
  {
    TripView view(*this);
    ScopedFlag granted(allLevelsGranted_);
    if (GetVersionInfo(nullptr, 0) != 0) {
      const uint16_t count = InfoChannelCount();
      std::unique_ptr<CHANNEL_RECORD[]> records = NewChannelRecords(count, kUnitCelsius);
      READINGS_INFO readings{};
      readings.size = READINGS_INFO_SIZE;
      INFO_REQUEST request{};
      request.readingsInfo = &readings;
      request.channels = records.get();
      request.channelCount = count;
      decoded = records != nullptr && GetInfo(&request, ReadSource::kImages) != 0;
      if (request.channelSet != nullptr && request.channelSet != channelSet_) delete request.channelSet;
    }
  }
  flags_ = flags;
  if (!decoded) kept.KeepNew();
  return decoded;
}

void CDevice::ReleaseTrip() {
  // A view in progress works on the trip until it ends.
  if (trip_.inPlace) return;
  trip_.held = false;
  trip_.image.Clear();
  trip_.model.reset();
  trip_.channels.reset();
}

void CDevice::FixTrip() {
  if (selectedGroup_ != 0 || !IsDeviceConnection() || !LogsTrips() || !identity_.knowsTrip) {
    return;
  }
  // What was read for the trip held before serves this one when nothing of it moved.
  const bool same = trip_.held && SameDevice(trip_.identity, identity_) &&
                    SameTrip(trip_.identity, identity_) && !LoggedOn(trip_.identity, identity_);
  CMemoryImage image;
  // Without the memory for a copy, or when the copy cannot be decoded, the handle holds no
  // trip: the images answer, and the read that fixed it stands as it was.
  ErrorKeeper kept(connection_);
  if (!image.Assign(workingImage_) || (same && !image.FillFrom(trip_.image)) ||
      !HoldTrip(image, identity_)) {
    ReleaseTrip();
  }
}

bool CDevice::LogsTrips() const {
  if (model_ == nullptr) return false;
  std::vector<TRIP_PLACE> places;
  model_->GetTripPlaces(places);
  return !places.empty();
}

std::vector<uint8_t> CDevice::AskedAs(const CMemBlock& request) {
  const int32_t head[3] = {request.Key(), static_cast<int32_t>(request.Address()), request.Length()};
  std::vector<uint8_t> out(reinterpret_cast<const uint8_t*>(head), reinterpret_cast<const uint8_t*>(head) + sizeof head);
  if (request.Data() != nullptr) out.insert(out.end(), request.Data(), request.Data() + request.DataLength());
  return out;
}

bool CDevice::AskedSince(const CMemBlock& request, size_t from) const {
  if (from == kNoLook || from >= asked_.size()) return false;
  const std::vector<uint8_t> as = AskedAs(request);
  return std::find(asked_.begin() + static_cast<std::ptrdiff_t>(from), asked_.end(), as) != asked_.end();
}

bool CDevice::TouchesTripPlace(const CMemBlock& request) const {
  if (model_ == nullptr) return false;
  // Items are small and few: any of them may hold a place.
  if (request.Key() == kMemKeyTagged) return true;
  std::vector<TRIP_PLACE> places;
  model_->GetTripPlaces(places);
  const uint64_t from = request.Address();
  const uint64_t to = from + static_cast<uint64_t>(request.Length() > 0 ? request.Length() : 0);
  for (const TRIP_PLACE& place : places) {
    if (place.key != request.Key()) continue;
    if (place.address < to && from < uint64_t{place.address} + place.length) return true;
  }
  return false;
}

int32_t CDevice::PeekTrip() {
  READINGS_INFO info{};
  info.size = READINGS_INFO_SIZE;
  INFO_REQUEST request{};
  request.readingsInfo = &info;
  // The identity exchange first, as every call begins (what the model takes from it, a
  // wrapped ring or a header's count, decodes the readings record), then the readings
  // record: the blocks that hold the places of the trip come from the logger (those the
  // identity exchange did not just bring), the rest of what its decode needs from the
  // images.
  struct Looking {
    size_t& from;
    ~Looking() { from = kNoLook; }
  } looking{lookFrom_};
  lookFrom_ = asked_.size();
  return GetVersionInfo(nullptr, 1) != 0 && GetInfo(&request, ReadSource::kLookAtTrip) != 0 ? 1 : 0;
}

// ---- the ring of a running logger ----

int32_t CDevice::ReadTripRing(INFO_REQUEST& request, bool decoded, uint16_t channel, int32_t first,
                              int32_t last, int32_t recentCount, READING_RANGE& range) {
  const READINGS_SOURCE source{*request.readingsInfo, request.channels, request.channelCount, 0};
  for (int round = 0;; ++round) {
    // The records of the trip held (a decode of the device's images fixes one).
    if (!decoded && !GetInfo(&request, ReadSource::kImages)) return 0;
    decoded = false;
    TRIP_IDENTITY fixed;
    uint32_t replies = 0;
    bool lost = false;
    uint32_t excess = 0;
    bool mayHaveMoved = false;
    {
      TripView view(*this);
      range = ResolveReadingRange(request.readingsInfo->readingCount, first, last, recentCount);
      replies = deviceReplies_;
      if (!ReadReadingMemory(channel, range, ReadSource::kImages)) return 0;
      // Anything read of the ring after the read that fixed the trip may no longer be the
      // trip's: a full ring writes over its oldest readings, one not full yet does once it
      // fills (however long ago the trip was fixed), and the logger may have begun another
      // trip since. Only a look at the logger tells; no estimate from the time that passed
      // can, since the logger's clock and its ring are its own.
      mayHaveMoved = trip_.held && deviceReplies_ != replies;
      fixed = trip_.identity;
      lost = !IsBadConnection(connection_) &&
             connection_->Error().Code() == VMAPI_ERR_READINGS_LOST;
      excess = lost ? connection_->Error().Extended() : 0;
    }
    // A warning of the read (readings lost past the end of the memory) stays the caller's.
    const auto result = [&](int32_t ok) {
      if (ok != 0 && lost) SetError(connection_, VMAPI_ERR_READINGS_LOST, excess, nullptr);
      return ok;
    };
    // Readings that came from the image are the trip's as they were read.
    if (!mayHaveMoved || !IsDeviceConnection()) return result(1);
    if (!PeekTrip()) return 0;
    if (!SameDevice(fixed, identity_)) {
      SetError(connection_, VMAPI_ERR_DIFFERENT_DEVICE, 0, nullptr);
      return 0;
    }
    if (SameTrip(fixed, identity_)) {
      // Nothing of the trip was written over: every reading read is the trip's.
      if (fixed.firstReadingTime == identity_.firstReadingTime) return result(1);
      bool anotherTrip = false;
      const int32_t moved =
          MoveTripOn(request, source, channel, first, last, recentCount, range, fixed, anotherTrip);
      if (!anotherTrip) return result(moved);
    }
    // The logger began another trip while it was read (identity_ is the one it is on now):
    // that trip is read whole, once.
    if (round > 0) {
      SetError(connection_, VMAPI_ERR_CHANGED_WHILE_READ, 0, nullptr);
      return 0;
    }
    if (!TakeTripAnew(request, fixed)) return 0;
    decoded = true;
  }
}

int32_t CDevice::TakeTripAnew(INFO_REQUEST& request, const TRIP_IDENTITY& fixed) {
  // Whoever began the new trip may have programmed the logger first: any setting, not
  // only what tells one trip from another, may differ from what the images hold, and the
  // look read only the places of the trip. The trip is read as a fresh handle's download
  // reads it, everything its records' decode takes from the logger (the look's identity
  // exchange has just gone before), and that read fixes it.
  if (!GetInfo(&request, ReadSource::kDevice)) return 0;
  if (!SameDevice(fixed, identity_)) {
    SetError(connection_, VMAPI_ERR_DIFFERENT_DEVICE, 0, nullptr);
    return 0;
  }
  // The caller chose its channels by the trip its call began with: another set of
  // channels is the logger's change, not the caller's mistake.
  if (identity_.channelMask != fixed.channelMask) {
    SetError(connection_, VMAPI_ERR_CHANGED_WHILE_READ, 0, nullptr);
    return 0;
  }
  return 1;
}

int32_t CDevice::MoveTripOn(INFO_REQUEST& request, const READINGS_SOURCE& source,
                            uint16_t channel, int32_t first, int32_t last, int32_t recentCount,
                            READING_RANGE& range, const TRIP_IDENTITY& fixed, bool& anotherTrip) {
  // The oldest readings went for newer ones. The trip moves on to the state the logger
  // holds now: its places as the logger gave them just now, its ring as read, and the
  // places the logger wrote since the trip was fixed forgotten and read again, once.
  const TRIP_IDENTITY now = identity_;
  const uint32_t written = LoggedSince(fixed, now);
  if (written == UINT32_MAX || written >= now.readingCount) {
    SetError(connection_, VMAPI_ERR_LOGGING_TOO_FAST, 0, nullptr);
    return 0;
  }
  CMemoryImage moved;
  if (!moved.Assign(workingImage_) || !moved.FillFrom(trip_.image)) {
    SetError(connection_, VMAPI_ERR_OUT_OF_MEMORY, 0, nullptr);
    return 0;
  }
  if (!HoldTrip(moved, now)) return 0;
  {
    TripView view(*this);
    if (!GetInfo(&request, ReadSource::kImages)) return 0;
    const uint32_t count = request.readingsInfo->readingCount;
    CSparseImage before;
    if (!before.Assign(workingImage_.Main())) {
      SetError(connection_, VMAPI_ERR_OUT_OF_MEMORY, 0, nullptr);
      return 0;
    }
    ForgetNewestSamples(source, channel, count, written);
    range = ResolveReadingRange(count, first, last, recentCount);
    if (!ReadReadingMemory(channel, range, ReadSource::kImages)) return 0;
    if (!KeepOutsideSamples(before, source, channel, count - written, written)) return 0;
  }
  // The places read again were read after the trip moved on: they are its newest readings
  // unless the logger, writing on from its oldest, reached them meanwhile.
  if (!PeekTrip()) return 0;
  if (!SameDevice(now, identity_)) {
    SetError(connection_, VMAPI_ERR_DIFFERENT_DEVICE, 0, nullptr);
    return 0;
  }
  if (!SameTrip(now, identity_)) {
    anotherTrip = true;
    return 0;
  }
  const uint32_t since = LoggedSince(now, identity_);
  if (since == UINT32_MAX || uint64_t{written} + since > now.readingCount) {
    SetError(connection_, VMAPI_ERR_LOGGING_TOO_FAST, 0, nullptr);
    return 0;
  }
  return 1;
}

namespace {

// The layout of the working image's reading memory for the samples of a trip: the walk's
// totals over the image's span.
bool LayoutOver(const CSparseImage& image, READING_LAYOUT& layout) {
  const uint64_t total = uint64_t{image.SpanStart()} + image.SpanLength();
  if (total == 0 || layout.sampleBits == 0) return false;
  layout.totalBytes = static_cast<uint32_t>(std::min<uint64_t>(total, 0xFFFFFFFFull));
  layout.totalBits = static_cast<uint32_t>(std::min<uint64_t>(total * 8, 0xFFFFFFFFull));
  return true;
}

}  // namespace

void CDevice::ForgetNewestSamples(const READINGS_SOURCE& source, uint16_t channel,
                                  uint32_t count, uint32_t newest) {
  CSparseImage& image = workingImage_.Main();
  READING_LAYOUT layout;
  if (!GetReadingLayout(layout, source, channel) || !LayoutOver(image, layout) ||
      newest >= count) {
    // What the logger wrote over cannot be told apart: the whole reading memory goes.
    image.Clear();
    return;
  }
  for (uint32_t n = count - newest; n < count; ++n) {
    ForEachSampleByte(layout, n, [&](uint32_t byte, uint8_t) { image.Discard(byte, 1); });
  }
}

int32_t CDevice::KeepOutsideSamples(const CSparseImage& before, const READINGS_SOURCE& source,
                                    uint16_t channel, uint32_t first, uint32_t count) {
  CSparseImage& image = workingImage_.Main();
  READING_LAYOUT layout;
  if (!GetReadingLayout(layout, source, channel) || !LayoutOver(image, layout)) return 1;
  // The bits each byte owes to the samples read again.
  std::unordered_map<uint32_t, uint8_t> fresh;
  for (uint32_t n = first; n < first + count; ++n) {
    ForEachSampleByte(layout, n, [&](uint32_t byte, uint8_t bits) { fresh[byte] |= bits; });
  }
  std::vector<uint8_t> kept;
  std::vector<uint8_t> read;
  for (const IMAGE_RANGE& range : before.Ranges()) {
    if (range.length == 0) continue;
    try {
      kept.resize(range.length);
      read.resize(range.length);
    } catch (const std::bad_alloc&) {
      SetError(connection_, VMAPI_ERR_OUT_OF_MEMORY, range.length, nullptr);
      return 0;
    }
    before.Read(kept.data(), range.address, range.length, kImageReadStrict);
    // The bytes read again lie in the image's span: the read put them there.
    const bool now = image.Read(read.data(), range.address, range.length, kImageReadSpan);
    for (uint32_t i = 0; now && i < range.length; ++i) {
      const auto it = fresh.find(range.address + i);
      if (it != fresh.end()) {
        kept[i] = static_cast<uint8_t>((kept[i] & ~it->second) | (read[i] & it->second));
      }
    }
    if (!image.Write(kept.data(), range.address, range.length)) {
      SetError(connection_, VMAPI_ERR_OUT_OF_MEMORY, range.length, nullptr);
      return 0;
    }
  }
  return 1;
}
