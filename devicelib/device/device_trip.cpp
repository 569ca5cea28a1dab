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
#include "devicelib/product/capabilities.h"
#include "devicelib/product/product_model.h"
#include "platform/clock.h"

// ---- the view ----

CDevice::TripView::TripView(CDevice& device) : device_(device) {
  if (!device_.trip_.held) return;
  entered_ = true;
  if (device_.viewDepth_++ > 0) return;
  device_.workingImage_.Swap(device_.trip_.image);
}

CDevice::TripView::~TripView() { Leave(); }

void CDevice::TripView::Leave() {
  if (!entered_) return;
  entered_ = false;
  if (--device_.viewDepth_ > 0) return;
  device_.workingImage_.Swap(device_.trip_.image);
}

void CDevice::ParseHeldIdentity() {
  if (model_ == nullptr || identityOnTrip_ || viewDepth_ == 0) return;
  identityOnTrip_ = true;
  // The model takes the identity and status the working image holds, as a device rebuilt
  // from a file does: nothing is announced to the caller, and a part the image lacks
  // leaves the model as it was and the error record as it stood.
  const uint8_t flags = flags_;
  flags_ = 0;
  int32_t code = 0;
  uint32_t extended = 0;
  char context[kContextTextSize] = {};
  const bool record = !IsBadConnection(connection_);
  if (record) {
    code = connection_->Error().Code();
    extended = connection_->Error().Extended();
    std::memcpy(context, connection_->Error().Context(), kContextTextSize);
  }
  CMemBlock identity;
  if (ReadIdentity(&identity, 0) != 0) model_->ParseVersionReply(identity);
  CMemBlock status;
  if (ReadStatus(&status, 0) != 0) model_->ParseStatusReply(status);
  if (record) connection_->Error().Set(code, extended, context);
  flags_ = flags;
}

// ---- fixing and letting go ----

void CDevice::ReleaseTrip() {
  // A view in progress answers from the trip until it ends.
  if (viewDepth_ > 0) return;
  trip_.held = false;
  trip_.image.Clear();
}

void CDevice::FixTrip() {
  if (peeking_ || programming_ || viewDepth_ > 0 || selectedGroup_ != 0 ||
      !IsDeviceConnection() || !LogsTrips() || !identity_.knowsTrip) {
    return;
  }
  // What was read for the trip held before serves this one when nothing of it moved.
  const bool same = trip_.held && SameDevice(trip_.identity, identity_) &&
                    SameTrip(trip_.identity, identity_) && !LoggedOn(trip_.identity, identity_);
  CMemoryImage image;
  if (!image.Assign(workingImage_) || (same && !image.FillFrom(trip_.image))) {
    // Without the memory for a copy the handle holds no trip: the images answer.
    ReleaseTrip();
    return;
  }
  trip_.image.Swap(image);
  trip_.identity = identity_;
  trip_.held = true;
  // The model and channel set were just set by a decode of what is now the trip's image.
  decodedTrip_ = true;
  identityOnTrip_ = true;
}

bool CDevice::LogsTrips() const {
  if (model_ == nullptr) return false;
  std::vector<TRIP_PLACE> places;
  model_->GetTripPlaces(places);
  return !places.empty();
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
  ScopedFlag peek(peeking_);
  // The identity exchange first, as every call begins (what the model takes from it, a
  // wrapped ring or a header's count, decodes the readings record), then the readings
  // record: the blocks that hold the places of the trip come from the logger, the rest of
  // what its decode needs from the images.
  return GetVersionInfo(nullptr, 1) != 0 && GetInfo(&request, 0) != 0 ? 1 : 0;
}

// ---- the ring of a running logger ----

int32_t CDevice::ReadTripRing(INFO_REQUEST& request, bool decoded, uint16_t channel, int32_t first,
                              int32_t last, int32_t recentCount, READING_RANGE& range) {
  const READINGS_SOURCE source{*request.readingsInfo, request.channels, request.channelCount, 0};
  for (int round = 0;; ++round) {
    // The records of the trip held (a decode of the device's images fixes one).
    if (!decoded && !GetInfo(&request, 0)) return 0;
    decoded = false;
    TRIP_IDENTITY fixed;
    uint32_t replies = 0;
    bool lost = false;
    uint32_t excess = 0;
    bool mayHaveMoved = false;
    {
      TripView view(*this);
      ParseHeldIdentity();
      if (trip_.held && !decodedTrip_ && !GetInfo(&request, 0)) return 0;
      range = ResolveReadingRange(request.readingsInfo->readingCount, first, last, recentCount);
      replies = deviceReplies_;
      const int64_t began = plat::GetClock().MonotonicMs();
      if (!ReadReadingMemory(channel, range, 0)) return 0;
      mayHaveMoved = trip_.held && deviceReplies_ != replies &&
                     RingMayHaveMoved(source, channel, plat::GetClock().MonotonicMs() - began);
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
    // Readings that came from the image are the trip's as they were read; readings read
    // from a running logger now may have been written over while they were read.
    if (!mayHaveMoved || viewDepth_ > 0 || !IsDeviceConnection()) return result(1);
    if (!PeekTrip()) return 0;
    const TRIP_IDENTITY now = identity_;
    if (!SameDevice(fixed, now)) {
      SetError(connection_, VMAPI_ERR_DIFFERENT_DEVICE, 0, nullptr);
      return 0;
    }
    if (!SameTrip(fixed, now)) {
      // The logger began another trip while it was read: that trip is read, once.
      if (round > 0) {
        SetError(connection_, VMAPI_ERR_COMMUNICATION, 0, nullptr);
        return 0;
      }
      if (!trip_.image.Assign(workingImage_)) {
        SetError(connection_, VMAPI_ERR_OUT_OF_MEMORY, 0, nullptr);
        return 0;
      }
      trip_.identity = now;
      continue;
    }
    // Nothing of the trip was written over: every reading read is the trip's.
    if (fixed.firstReadingTime == now.firstReadingTime) return result(1);
    return result(MoveTripOn(request, source, channel, first, last, recentCount, range, fixed));
  }
}

int32_t CDevice::MoveTripOn(INFO_REQUEST& request, const READINGS_SOURCE& source,
                            uint16_t channel, int32_t first, int32_t last, int32_t recentCount,
                            READING_RANGE& range, const TRIP_IDENTITY& fixed) {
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
  trip_.image.Swap(moved);
  trip_.identity = now;
  {
    TripView view(*this);
    ParseHeldIdentity();
    if (!GetInfo(&request, 0)) return 0;
    const uint32_t count = request.readingsInfo->readingCount;
    CSparseImage before;
    if (!before.Assign(workingImage_.Main())) {
      SetError(connection_, VMAPI_ERR_OUT_OF_MEMORY, 0, nullptr);
      return 0;
    }
    ForgetNewestSamples(source, channel, count, written);
    range = ResolveReadingRange(count, first, last, recentCount);
    if (!ReadReadingMemory(channel, range, 0)) return 0;
    if (!KeepOutsideSamples(before, source, channel, count - written, written)) return 0;
  }
  // The places read again were read after the trip moved on: they are its newest readings
  // unless the logger, writing on from its oldest, reached them meanwhile.
  if (!PeekTrip()) return 0;
  const uint32_t since = LoggedSince(now, identity_);
  if (since == UINT32_MAX || uint64_t{written} + since > now.readingCount) {
    SetError(connection_, VMAPI_ERR_LOGGING_TOO_FAST, 0, nullptr);
    return 0;
  }
  return 1;
}

bool CDevice::RingMayHaveMoved(const READINGS_SOURCE& source, uint16_t channel,
                               int64_t elapsedMs) {
  // A full ring writes its newest readings over its oldest.
  if (model_ == nullptr || model_->RingWrapped()) return true;
  // Until it is full, only a logger that filled what was left of it while it was read
  // wrote over readings of its trip: the ring's samples, against the readings it held and
  // those it may have logged since (one an interval, and the one under way).
  READING_LAYOUT layout;
  if (!GetReadingLayout(layout, source, channel) || layout.sampleBits == 0) return true;
  uint32_t memory = 0;
  AskModel(kCapReadingMemorySize, &memory);
  const CSparseImage& image = workingImage_.Main();
  const uint64_t end = std::max<uint64_t>(uint64_t{image.SpanStart()} + image.SpanLength(), memory);
  const uint64_t wrap = uint64_t{layout.wrapAddress} * 8;
  if (wrap >= end * 8 || source.info.interval == 0) return true;
  const uint64_t samples = (end * 8 - wrap) / layout.sampleBits;
  const uint64_t logged =
      static_cast<uint64_t>(std::max<int64_t>(elapsedMs, 0)) / (uint64_t{source.info.interval} * 1000) + 2;
  return uint64_t{source.info.readingCount} + logged >= samples;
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
