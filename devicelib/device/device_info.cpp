// The information side of CDevice: version, about, information, extended information,
// programming, and the stored readings with their conversion, status bits and times.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "devicelib/base/api_records.h"
#include "devicelib/memory/block_transfer.h"
#include "devicelib/base/connection.h"
#include "devicelib/device/device.h"
#include "devicelib/device/scoped_flag.h"
#include "devicelib/device/device_records.h"
#include "devicelib/channels/dew_point.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/transport/port.h"
#include "devicelib/device/readings_request.h"
#include "devicelib/channels/sensor_channel.h"
#include "devicelib/device/unpack_reading.h"
#include "devicelib/channels/units.h"
#include "devicelib/locale/calendar.h"
#include "devicelib/product/channel_set.h"
#include "devicelib/product/product_family.h"
#include "devicelib/product/product_model.h"
#include "platform/clock.h"

namespace {

// Reading status bits of the readings walk.
constexpr uint16_t kReadingMarker = 0x0100;
constexpr uint16_t kReadingBelowDewPoint = 0x0080;
constexpr uint16_t kReadingLinkBits = kReadingExtrapolatedWarm | kReadingExtrapolatedCold;

// The largest working buffer the readings walk builds from the image.
constexpr uint64_t kMaxReadingBuffer = 0x04000000;

// The largest extended record a programming request may carry (every type's is far
// smaller).
constexpr uint32_t kLargestExtendedRecord = 0x10000;

// General record flags that ask for a merge with the device's own record.
constexpr uint16_t kGeneralMergeFlags = 0x0030;

// Sets the identify flag of the port's single-attempt mode off for one step.
class FullRetries {
 public:
  explicit FullRetries(CPort* port) : port_(port) {
    if (port_ != nullptr) {
      was_ = (port_->Flags() & kPortSingleAttempt) != 0;
      port_->SetFlags(kPortSingleAttempt, false);
    }
  }
  ~FullRetries() {
    if (port_ != nullptr) port_->SetFlags(kPortSingleAttempt, was_);
  }

 private:
  CPort* port_;
  bool was_ = false;
};


// A caller's protected record during a decode: the decode fills a private copy of the
// same size, which goes to the caller when the record's level is granted; a refused one
// leaves the caller's record cleared behind its size. Without guarding it is the caller's
// own record throughout.
template <typename Record>
class ProtectedCopy {
 public:
  ProtectedCopy(bool guarded, Record*& slot) : slot_(slot), caller_(slot) {
    if (!guarded || caller_ == nullptr) return;
    const uint32_t size = caller_->size;
    copy_.reset(new (std::nothrow) uint8_t[std::max<size_t>(size, sizeof(Record))]());
    if (copy_ == nullptr) return;
    std::memcpy(copy_.get(), caller_, std::min<size_t>(size, sizeof(Record)));
    slot_ = reinterpret_cast<Record*>(copy_.get());
  }
  // Unless granted, the caller's record is left as it was (or cleared when refused): a
  // decode that failed half way hands out nothing of a protected record.
  ~ProtectedCopy() {
    if (copy_ == nullptr) return;
    slot_ = caller_;
    if (refused_) {
      ClearSizedRecord(caller_, caller_->size);
    } else if (granted_ && caller_->size > 4) {
      std::memcpy(reinterpret_cast<uint8_t*>(caller_) + 4, copy_.get() + 4, caller_->size - 4);
    }
  }
  ProtectedCopy(const ProtectedCopy&) = delete;
  ProtectedCopy& operator=(const ProtectedCopy&) = delete;
  bool Ok() const { return caller_ == nullptr || copy_ != nullptr || slot_ == caller_; }
  void Refuse() { refused_ = true; }
  void Grant() { granted_ = true; }

 private:
  Record*& slot_;
  Record* caller_;
  std::unique_ptr<uint8_t[]> copy_;
  bool refused_ = false;
  bool granted_ = false;
};

// Copies n bytes of a caller's record from `from` when its size covers them.
void CopyCovered(void* to, const void* record, uint32_t size, uint32_t from, uint32_t n) {
  if (from >= size) return;
  if (n > size - from) n = size - from;
  std::memcpy(to, static_cast<const uint8_t*>(record) + from, n);
}

}  // namespace

// ---- version ----

int32_t CDevice::GetVersionInfo(VERSION_INFO* record, int32_t identifying) {
  if (!CheckConnection()) return 0;
  if (family_ == nullptr && !CreateProductFamily()) {
    SetError(connection_, VMAPI_ERR_NO_DEVICE, 0, nullptr);
    return 0;
  }
  if (family_ == nullptr || (model_ == nullptr && !CreateProductModel())) {
    SetError(connection_, VMAPI_ERR_NO_DEVICE, 0, nullptr);
    return 0;
  }
  ScopedFlag reading(readingVersion_);
  // Identifying, the device is asked on the wire; otherwise its images answer.
  const ReadSource source = identifying != 0 ? ReadSource::kDevice : ReadSource::kImages;
  std::vector<uint8_t> answered;
  {
    CMemBlock identity;
    if (!ReadIdentity(&identity, source) || !model_->ParseVersionReply(identity)) return 0;
    if (identity.Data() != nullptr) answered.assign(identity.Data(), identity.Data() + identity.DataLength());
  }
  {
    // A status that only programming changes is read from the device once: while the
    // device answers as it did then, the images hold it (a call that programs the device
    // forgets that answer: it compares with what the device holds).
    const bool held = identifying != 0 && StatusFollowsProgramming() &&
                      !statusIdentity_.empty() && answered == statusIdentity_;
    FullRetries retries(GetPort());
    CMemBlock status;
    if (!ReadStatus(&status, held ? ReadSource::kImages : source) || !model_->ParseStatusReply(status)) return 0;
    if (identifying != 0 && StatusFollowsProgramming()) statusIdentity_ = std::move(answered);
  }
  if (record == nullptr) return 1;
  return model_->GetVersionInfo(record) ? 1 : 0;
}

// ---- information ----

int32_t CDevice::GetInfo(INFO_REQUEST* request, ReadSource source) {
  if (IsBadConnection(connection_) || family_ == nullptr) {
    SetError(connection_, VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return 0;
  }
  if (request == nullptr) {
    SetError(connection_, VMAPI_ERR_PARAMETER, 0, nullptr);
    return 0;
  }
  if (model_ == nullptr && !GetVersionInfo(nullptr, 0)) return 0;
  // The readings record and the readings, not asked of the device, are the trip's that a
  // read fixed: the decode is of the trip's image, model and channel set.
  const bool tripRecords = request->readingsInfo != nullptr || request->readings != nullptr;
  if (tripRecords && source == ReadSource::kImages && trip_.held && !trip_.inPlace && selectedGroup_ == 0) {
    TripView view(*this);
    return GetInfo(request, ReadSource::kImages);
  }
  request->channelSet = channelSet_;
  GetSelectedDataGroup(&request->dataGroup);
  ABOUT_INFO temporaryAbout{};
  const bool ownAbout = request->about == nullptr;
  if (ownAbout) {
    temporaryAbout.size = ABOUT_INFO_SIZE;
    request->about = &temporaryAbout;
  }
  struct AboutReset {
    INFO_REQUEST* r;
    bool own;
    ~AboutReset() {
      if (own) r->about = nullptr;
    }
  } aboutReset{request, ownAbout};

  uint32_t readingMemory = 0;
  if (request->readings != nullptr && AskModel(kCapReadingMemorySize, &readingMemory)) {
    workingImage_.Main().Reserve(0, readingMemory);
    deviceImage_.Main().Reserve(0, readingMemory);
  }

  CBlockTransfer transfer(true, true, true);
  if (!transfer.IsComplete()) {
    SetError(connection_, VMAPI_ERR_OUT_OF_MEMORY, 336, nullptr);
    return 0;
  }
  // What this read brings from the device is what stays when it finds another trip.
  std::vector<FRESH_RANGE> fresh;
  struct Recording {
    std::vector<FRESH_RANGE>*& slot;
    std::vector<FRESH_RANGE>* outer;
    ~Recording() { slot = outer; }
  } recording{freshRanges_, freshRanges_};
  freshRanges_ = &fresh;
  if (!model_->BuildInfoRequest(transfer, request) || !ReadMemoryBlocks(&transfer, source)) {
    return 0;
  }
  // On a device connection the protected records are decoded into private copies and
  // reach the caller's records only once their password level is granted.
  const bool guarded = IsDeviceConnection() && !allLevelsGranted_;
  ProtectedCopy<LOGGING_INFO> logging(guarded, request->logging);
  ProtectedCopy<READINGS_INFO> readingsInfo(guarded, request->readingsInfo);
  if (!logging.Ok() || !readingsInfo.Ok()) {
    SetError(connection_, VMAPI_ERR_OUT_OF_MEMORY, LOGGING_INFO_SIZE + READINGS_INFO_SIZE, nullptr);
    return 0;
  }
  ++decodeCount_;
  if (!model_->DecodeInfo(request, *transfer.Replies(), *this)) return 0;
  // A decode of the trip's image says nothing new of the device; one of the device's own
  // images says who it is, and (with the readings record, unless it is a look) fixes the
  // trip.
  const bool own = IsDeviceConnection() && !trip_.inPlace;
  if (own) TakeIdentity(*request, source);
  ABOUT_INFO* about = request->about;
  if (about->serial[0] == '\0' && AskModel(kCapSerialRequired, nullptr)) {
    SetError(connection_, VMAPI_ERR_MEMORY_CORRUPT, 0, nullptr);
    return 0;
  }
  if (guarded) {
    bool refused = false;
    if (request->logging != nullptr &&
        !CheckPasswordLevel(0x0001, about->serial, about->productType, nullptr)) {
      logging.Refuse();
      refused = true;
    }
    if ((request->readingsInfo != nullptr || request->readings != nullptr) &&
        !CheckPasswordLevel(0x0002, about->serial, about->productType, nullptr)) {
      readingsInfo.Refuse();
      if (request->readings != nullptr) {
        const uint32_t kind = request->readingKind;
        void* entries = ReadingEntriesOf(request->readings, kind);
        if (entries != nullptr && request->last > request->first) {
          std::memset(entries, 0, ReadingEntrySize(kind) * (request->last - request->first));
        }
        ClearReadingsRequest(request->readings, kind);
      }
      refused = true;
    }
    if (refused) {
      SetError(connection_, VMAPI_ERR_AUTHORITY, 0, nullptr);
      return 0;
    }
  }
  logging.Grant();
  readingsInfo.Grant();
  if (own && tripRecords && source != ReadSource::kLookAtTrip) FixTrip();
  return 1;
}

int32_t CDevice::GetAboutInfo(ABOUT_INFO* record, ReadSource source) {
  INFO_REQUEST request{};
  request.about = record;
  const int32_t result = GetInfo(&request, source);
  if (request.channelSet != nullptr && request.channelSet != channelSet_) delete request.channelSet;
  return result;
}

int32_t CDevice::GetSerialNumber(char* buffer, uint32_t size, ReadSource source) {
  ABOUT_INFO about{};
  about.size = ABOUT_INFO_SIZE;
  if (!GetAboutInfo(&about, source)) return 0;
  if (buffer == nullptr || size == 0) return 1;
  CopyContextText(buffer, size, about.serial);
  return 1;
}

int32_t CDevice::GetExtendedInfo(EXTENDED_REQUEST* request, ReadSource source) {
  if (IsBadConnection(connection_) || family_ == nullptr) {
    SetError(connection_, VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return 0;
  }
  if (request == nullptr || request->productType != family_->ProductType()) {
    SetError(connection_, VMAPI_ERR_PARAMETER, 0, nullptr);
    return 0;
  }
  if (model_ == nullptr && !GetVersionInfo(nullptr, 0)) return 0;
  request->channelSet = channelSet_;
  GetSelectedDataGroup(&request->dataGroup);
  auto pass = [&]() {
    CBlockTransfer transfer(true, true, true);
    if (!transfer.IsComplete()) {
      SetError(connection_, VMAPI_ERR_OUT_OF_MEMORY, 336, nullptr);
      return false;
    }
    return model_->BuildExtendedInfoRequest(transfer, request) &&
           ReadMemoryBlocks(&transfer, source) &&
           model_->DecodeExtendedInfo(request, *transfer.Replies(), *this);
  };
  auto fail = [&]() {
    request->sizeNeeded = 0;
    request->secondResult = 0;
    return 0;
  };
  if (request->buffer != nullptr && request->bufferSize != 0) {
    // The size query first: the device says how much the full answer needs.
    void* buffer = request->buffer;
    const uint32_t size = request->bufferSize;
    request->buffer = nullptr;
    request->bufferSize = 0;
    const bool ok = pass();
    request->buffer = buffer;
    request->bufferSize = size;
    if (!ok) return fail();
  }
  if (!pass()) return fail();
  return 1;
}

// ---- programming ----

int32_t CDevice::SetInfo(INFO_REQUEST* request, ReadSource source) {
  if (IsBadConnection(connection_)) {
    SetError(connection_, VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return 0;
  }
  if (!CanWrite()) {
    SetError(connection_, VMAPI_ERR_UNSAVED_DATA, 0, nullptr);
    return 0;
  }
  if (request == nullptr) {
    SetError(connection_, VMAPI_ERR_PARAMETER, 0, nullptr);
    return 0;
  }
  if (family_ == nullptr || (model_ == nullptr && !GetVersionInfo(nullptr, 0))) {
    if (family_ == nullptr) SetError(connection_, VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return 0;
  }
  const SYSTEMTIME noted = plat::GetClock().UtcNow();
  GENERAL_INFO current{};
  current.size = GENERAL_INFO_SIZE;
  const bool device = IsDeviceConnection();
  if (device && !ReadWhatIsProgrammed(*request, current)) return 0;
  if (device) {
    const bool logging = request->logging != nullptr;
    const bool readings = request->readingsInfo != nullptr || request->readings != nullptr;
    if ((logging && !CheckPasswordLevel(0x0001, current.serial, current.productType, nullptr)) ||
        (readings && !CheckPasswordLevel(0x0002, current.serial, current.productType, nullptr))) {
      SetError(connection_, VMAPI_ERR_AUTHORITY, 0, nullptr);
      return 0;
    }
  }
  // The caller's request stays as it was; the plan is made from a copy.
  INFO_REQUEST plan = *request;
  plan.channelSet = channelSet_;
  const GENERAL_INFO* given = request->general;
  if (given != nullptr && given->size >= offsetof(GENERAL_INFO, flags) + sizeof given->flags &&
      (given->flags & kGeneralMergeFlags) == kGeneralMergeFlags) {
    // The caller changes only the identity texts and the clock of the device's record.
    const uint32_t size = given->size;
    const bool older = size < GENERAL_INFO_SIZE;
    CopyCovered(&current, given, size, 0, 52);
    current.size = GENERAL_INFO_SIZE;
    CopyCovered(current.serial, given, size, 52, sizeof current.serial);
    std::memset(current.description, 0, sizeof current.description);
    CopyCovered(current.description, given, size, 68,
                older ? GENERAL_INFO_OLD_DESCRIPTION_LENGTH : sizeof current.description);
    std::memset(current.modelCode, 0, sizeof current.modelCode);
    CopyCovered(current.modelCode, given, size,
                older ? GENERAL_INFO_OLD_MODEL_CODE_OFFSET : 196, sizeof current.modelCode);
    current.limit = 0;
    if (!older || size > GENERAL_INFO_OLD_LIMIT_OFFSET) {
      CopyCovered(&current.limit, given, size, older ? GENERAL_INFO_OLD_LIMIT_OFFSET : 260,
                  sizeof current.limit);
    }
    // The clock the caller set was meant for the moment the call began.
    ShiftSystemTime(current.clock, plat::GetClock().UtcNow(), noted);
    plan.general = &current;
  }
  CBlockTransfer transfer(true, true, true);
  if (!transfer.IsComplete()) {
    SetError(connection_, VMAPI_ERR_OUT_OF_MEMORY, 336, nullptr);
    return 0;
  }
  if (!model_->EncodeInfo(transfer, &plan, *this)) return 0;
  return WriteMemoryBlocks(&transfer, source);
}

std::unique_ptr<CHANNEL_RECORD[]> CDevice::NewChannelRecords(uint32_t count, uint16_t unit) {
  std::unique_ptr<CHANNEL_RECORD[]> records(new (std::nothrow) CHANNEL_RECORD[count]());
  if (records == nullptr) {
    SetError(connection_, VMAPI_ERR_OUT_OF_MEMORY, count * CHANNEL_RECORD_SIZE, nullptr);
    return records;
  }
  for (uint32_t i = 0; i < count; ++i) {
    records[i].size = CHANNEL_RECORD_SIZE;
    for (MEASUREMENT_BLOCK& block : records[i].blocks) block.unit = unit;
  }
  return records;
}

int32_t CDevice::ReadWhatIsProgrammed(const INFO_REQUEST& request, GENERAL_INFO& current) {
  // The plan writes only what differs from the device image: that image must hold what
  // the logger holds now, not what an earlier read found (another program may have
  // programmed it since). The records the request programs are read from the logger in
  // this call, into records of the library's own (the caller's stay as given).
  INFO_REQUEST read{};
  read.general = &current;
  LOGGING_INFO logging{};
  logging.size = LOGGING_INFO_SIZE;
  if (request.logging != nullptr) read.logging = &logging;
  DISPLAY_INFO display{};
  display.size = DISPLAY_INFO_SIZE;
  if (request.display != nullptr) read.display = &display;
  std::unique_ptr<CHANNEL_RECORD[]> channels;
  if (request.channels != nullptr && request.channelCount != 0) {
    const uint16_t count = std::min<uint16_t>(request.channelCount, kLayoutChannels);
    channels = NewChannelRecords(count, kUnitCelsius);
    if (channels == nullptr) return 0;
    read.channels = channels.get();
    read.channelCount = count;
  }
  std::unique_ptr<uint8_t[]> extended;
  if (request.extended != nullptr && request.extended->size >= sizeof(uint32_t) * 2 &&
      request.extended->size <= kLargestExtendedRecord) {
    const uint32_t size = request.extended->size;
    extended.reset(new (std::nothrow) uint8_t[size]());
    if (extended == nullptr) {
      SetError(connection_, VMAPI_ERR_OUT_OF_MEMORY, size, nullptr);
      return 0;
    }
    // The record's own size and product type say which layout the read fills.
    std::memcpy(extended.get(), request.extended, sizeof(uint32_t) * 2);
    read.extended = reinterpret_cast<EXTENDED_INFO*>(extended.get());
  }
  int32_t result = 0;
  {
    ScopedFlag granted(allLevelsGranted_);
    // What the identity exchange that opened the call just read is what the device holds.
    result = GetInfo(&read, ReadSource::kAskedOnce);
  }
  if (read.channelSet != nullptr && read.channelSet != channelSet_) delete read.channelSet;
  return result;
}

int32_t CDevice::ReadListsProgrammed(const EXTENDED_REQUEST&) { return 1; }

int32_t CDevice::PlanExtendedInfo(CBlockTransfer& transfer, EXTENDED_REQUEST* request,
                                  ReadSource source) {
  if (IsBadConnection(connection_) || request == nullptr) {
    SetError(connection_, VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return 0;
  }
  if (family_ == nullptr || request->productType != family_->ProductType()) {
    SetError(connection_, VMAPI_ERR_PARAMETER, 0, nullptr);
    return 0;
  }
  if (!CanWrite()) {
    SetError(connection_, VMAPI_ERR_UNSAVED_DATA, 0, nullptr);
    return 0;
  }
  if (model_ == nullptr && !GetVersionInfo(nullptr, 0)) return 0;
  if (!transfer.IsComplete()) {
    SetError(connection_, VMAPI_ERR_OUT_OF_MEMORY, 336, nullptr);
    return 0;
  }
  request->channelSet = channelSet_;
  // The plan builds on the images and writes what differs from the device image: both
  // must hold what the device holds now, not what an earlier read found (another program
  // may have written the lists since).
  if (ReachesDevice(source) && IsDeviceConnection() && !ReadListsProgrammed(*request)) return 0;
  return model_->EncodeExtendedInfo(transfer, request, *this) ? 1 : 0;
}

int32_t CDevice::SetExtendedInfo(EXTENDED_REQUEST* request, ReadSource source) {
  CBlockTransfer transfer(true, true, true);
  if (!PlanExtendedInfo(transfer, request, source)) return 0;
  return WriteMemoryBlocks(&transfer, source);
}

int32_t CDevice::CanSetExtendedInfo(EXTENDED_REQUEST* request, ReadSource source) {
  CBlockTransfer unsent(true, true, true);
  return PlanExtendedInfo(unsent, request, source);
}

// ---- records read once ----

uint16_t CDevice::InfoChannelCount() const {
  uint32_t count = 0;
  if (!AskModel(kCapChannelCount, &count)) count = kLayoutChannels;
  return static_cast<uint16_t>(std::min<uint32_t>(count & 0xFFFF, kLayoutChannels));
}

int32_t CDevice::ReadRecords(DEVICE_RECORDS& out, const RECORDS_REQUEST& what) {
  if (family_ == nullptr && !GetVersionInfo(nullptr, 0)) return 0;
  if (model_ == nullptr && !GetVersionInfo(nullptr, 0)) return 0;
  out.about = ABOUT_INFO{};
  out.about.size = ABOUT_INFO_SIZE;
  out.general = GENERAL_INFO{};
  out.general.size = GENERAL_INFO_SIZE;
  out.logging = LOGGING_INFO{};
  out.logging.size = LOGGING_INFO_SIZE;
  out.readings = READINGS_INFO{};
  out.readings.size = READINGS_INFO_SIZE;
  out.display = DISPLAY_INFO{};
  out.display.size = DISPLAY_INFO_SIZE;
  out.unit = what.unit;
  out.readingMemory = false;
  ScopedFlag granted(allLevelsGranted_, what.allLevels);

  const uint16_t channelCount = InfoChannelCount();
  out.channels.reset(new (std::nothrow) CHANNEL_RECORD[kLayoutChannels]());
  if (out.channels == nullptr) {
    SetError(connection_, VMAPI_ERR_OUT_OF_MEMORY, kLayoutChannels * CHANNEL_RECORD_SIZE, nullptr);
    return 0;
  }
  out.channelCount = channelCount;
  for (uint32_t i = 0; i < kLayoutChannels; ++i) {
    out.channels[i].size = CHANNEL_RECORD_SIZE;
    for (MEASUREMENT_BLOCK& block : out.channels[i].blocks) block.unit = what.unit;
  }
  uint32_t productType = family_ != nullptr ? family_->ProductType() : 0;
  if (model_ != nullptr) productType = model_->GetProductType();
  EXTENDED_INFO* extended = nullptr;
  if (!AllocExtendedInfo(connection_, &extended, productType)) return 0;
  out.extended.reset(extended);

  INFO_REQUEST request{};
  request.about = &out.about;
  request.general = &out.general;
  request.logging = &out.logging;
  request.readingsInfo = &out.readings;
  request.display = &out.display;
  request.channels = out.channels.get();
  request.channelCount = out.channelCount;
  request.extended = extended;
  if (!GetInfo(&request, what.source)) return 0;
  if (what.readingMemory && !ReadHeldLists(what.source)) return 0;
  if (what.readingMemory && out.readings.readingCount != 0) {
    // The whole ring of the trip held, as one state of it; when the trip moved on while
    // it was read, the records are those of the state it ends in.
    READING_RANGE all{};
    if (!ReadTripRing(request, true, 0, 0, -1, -1, all)) return 0;
    out.readingMemory = true;
  }
  return 1;
}

int32_t CDevice::ReadAllInfo() {
  if (!IsDeviceConnection()) return 0;
  DEVICE_RECORDS records;
  // Everything is read for the file, whatever the caller has confirmed so far.
  RECORDS_REQUEST what;
  what.allLevels = true;
  return ReadRecords(records, what);
}

int32_t CDevice::ReadHeldLists(ReadSource) { return 1; }

void CDevice::SaveCompleted() {}

// ---- readings ----

int32_t CDevice::ReadSingleReading(uint32_t n, uint16_t channel) {
  const uint64_t bytes = uint64_t{n} * 8 + 8;
  std::unique_ptr<double[]> buffer;
  if (bytes <= kMaxReadingBuffer) buffer.reset(new (std::nothrow) double[n + 1]());
  if (buffer == nullptr) {
    SetError(connection_, VMAPI_ERR_OUT_OF_MEMORY, static_cast<uint32_t>(bytes), nullptr);
    return 0;
  }
  READINGS_REQUEST request{};
  request.size = READINGS_REQUEST_SIZE64;
  request.entries = buffer.get();
  return GetReadings(READING_KIND_VALUES, &request, channel, 0, static_cast<int32_t>(n), -1, ReadSource::kImages);
}

int32_t CDevice::ReadReadingMemory(uint16_t channel, const READING_RANGE& range, ReadSource source) {
  if (model_ == nullptr) {
    SetError(connection_, VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return 0;
  }
  uint32_t readingMemory = 0;
  if (AskModel(kCapReadingMemorySize, &readingMemory)) {
    workingImage_.Main().Reserve(0, readingMemory);
    deviceImage_.Main().Reserve(0, readingMemory);
  }
  // The plan reads the reading memory the last decode described; what it brings is not
  // decoded again: the walk takes the readings straight from the image.
  READINGS_REQUEST header{};
  header.size = READINGS_REQUEST_SIZE64;
  ABOUT_INFO about{};
  about.size = ABOUT_INFO_SIZE;
  INFO_REQUEST request{};
  request.about = &about;
  request.readings = &header;
  request.readingKind = READING_KIND_VALUES;
  request.channelMask = 1u << channel;
  request.recentCount = -1;
  request.first = range.first;
  request.last = range.last;
  request.channelSet = channelSet_;
  GetSelectedDataGroup(&request.dataGroup);
  CBlockTransfer transfer(true, true, true);
  if (!transfer.IsComplete()) {
    SetError(connection_, VMAPI_ERR_OUT_OF_MEMORY, 336, nullptr);
    return 0;
  }
  if (!model_->BuildInfoRequest(transfer, &request)) return 0;
  // A plan may carry a warning (readings lost past the end of the memory) that the run
  // would clear; the caller gets it with the readings.
  const bool lost = !IsBadConnection(connection_) &&
                    connection_->Error().Code() == VMAPI_ERR_READINGS_LOST;
  const uint32_t excess = lost ? connection_->Error().Extended() : 0;
  if (!ReadMemoryBlocks(&transfer, source)) return 0;
  if (lost) SetError(connection_, VMAPI_ERR_READINGS_LOST, excess, nullptr);
  return 1;
}

int32_t CDevice::GetReadings(uint32_t kind, void* request, uint16_t channel, int32_t first,
                             int32_t last, int32_t recentCount, ReadSource source) {
  if (kind > READING_KIND_TIMED || channel >= kLayoutChannels) {
    SetError(connection_, VMAPI_ERR_PARAMETER, 0, nullptr);
    return 0;
  }
  if (family_ == nullptr && !GetVersionInfo(nullptr, 0)) return 0;
  if (model_ == nullptr && !GetVersionInfo(nullptr, 0)) return 0;

  // The configuration: channel records in the caller's unit, and the readings record.
  uint32_t channelCount = 0;
  if (!AskModel(kCapChannelCount, &channelCount)) return 0;
  channelCount &= 0xFFFF;
  if (channelCount == 0) return 0;
  if (channelCount > kLayoutChannels) channelCount = kLayoutChannels;
  const uint16_t askedUnit = request != nullptr ? ReadingUnitOf(request, kind) : 0;
  std::unique_ptr<CHANNEL_RECORD[]> records = NewChannelRecords(channelCount, askedUnit);
  if (records == nullptr) return 0;
  READINGS_INFO info{};
  info.size = READINGS_INFO_SIZE;
  INFO_REQUEST x{};
  x.readingsInfo = &info;
  x.channels = records.get();
  x.channelCount = static_cast<uint16_t>(channelCount);
  x.readingKind = static_cast<uint16_t>(kind);
  if (request != nullptr) ReadingCountOf(request) = 0;
  // Asked of the device, the readings follow the trip it holds now, never what an earlier
  // read left: the read fixes the trip. The reading memory is then read for the trip held,
  // as one state of the logger's ring, and walked as the trip's image holds it.
  if (ReachesDevice(source) && !GetInfo(&x, ReadSource::kDevice)) return 0;
  READING_RANGE range{};
  if (!ReadTripRing(x, ReachesDevice(source), channel, first, last, recentCount, range)) return 0;
  // A warning the read of the ring gave (readings lost past the end of the memory) goes
  // to the caller with the readings.
  const bool lost = !IsBadConnection(connection_) &&
                    connection_->Error().Code() == VMAPI_ERR_READINGS_LOST;
  const uint32_t excess = lost ? connection_->Error().Extended() : 0;

  // The entries, of the trip as the read of its ring left it.
  const READINGS_SOURCE walked{info, records.get(), static_cast<uint16_t>(channelCount), askedUnit};
  if (!WalkReadings(walked, kind, request, channel, range)) return 0;
  if (lost) SetError(connection_, VMAPI_ERR_READINGS_LOST, excess, nullptr);
  return 1;
}

int32_t CDevice::GetReadingLayout(READING_LAYOUT& layout, const READINGS_SOURCE& source,
                                  uint16_t /*channel*/) {
  const bool wholeBytes = AskModel(kCapWholeByteChannels, nullptr);
  bool aligned = true;
  uint32_t running = 0;
  for (uint32_t i = 0; i < source.channelCount && i < kLayoutChannels; ++i) {
    const CHANNEL_RECORD& r = source.records[i];
    layout.channelOffset[i] = running;
    if (r.kindSelected == 0 || (r.flags & 1) == 0 || r.resolution == 0) continue;
    uint32_t size = r.resolution;
    if (wholeBytes) size = (size + 7) / 8 * 8;
    if (r.resolution % 8 != 0) aligned = false;
    layout.channelWidth[i] = r.resolution;
    running += size;
  }
  layout.sampleBits = running;
  layout.sampleBytes = (running + 7) / 8;
  if (aligned) layout.flags |= kLayoutBytes;
  if (AskModel(kCapReverseSamples, nullptr)) layout.flags |= kLayoutReverse;
  // Sample 0 lies at the reading-area start the decode left in the channel set (a memory
  // address); after the end of the memory the ring continues at the model's ring start.
  uint32_t ringStart = 0;
  AskModel(kCapRingStart, &ringStart);
  layout.wrapAddress = ringStart;
  layout.ringStart = channelSet_ != nullptr ? channelSet_->ReadingAreaStart() * 8 : 0;
  return 1;
}

int32_t CDevice::WalkReadings(const READINGS_SOURCE& source, uint32_t kind, void* request,
                              uint16_t channel, const READING_RANGE& range) {
  if (kind > READING_KIND_TIMED || channel >= kLayoutChannels || channel >= source.channelCount) {
    SetError(connection_, VMAPI_ERR_PARAMETER, 0, nullptr);
    return 0;
  }
  // The readings are the trip's that the handle holds (source is a decode of it).
  TripView view(*this);
  const READINGS_INFO& info = source.info;
  const CHANNEL_RECORD* records = source.records;
  const uint32_t channelCount = source.channelCount;
  const uint16_t askedUnit = source.askedUnit;

  // The humidity channel whose pair gives the dew point, if any.
  CSensorChannel* const asked = channelSet_ != nullptr ? channelSet_->GetChannel(channel) : nullptr;
  uint16_t reference = 0;
  bool seen = false;
  for (uint16_t i = 0; channelSet_ != nullptr && i < channelCount; ++i) {
    CSensorChannel* c = channelSet_->GetChannel(i);
    if (c == nullptr || c->GetKind() != kChannelHumidity) continue;
    if (!seen) {
      reference = i;
      seen = true;
    } else {
      reference = i < channel ? i : 0;
    }
  }
  if (reference == channel + 1) reference = 0;

  // Nothing more without an array.
  if (request == nullptr || ReadingEntriesOf(request, kind) == nullptr) return 1;
  auto* out = static_cast<uint8_t*>(ReadingEntriesOf(request, kind));
  ClearReadingsRequest(request, kind);
  if (asked == nullptr) return 1;

  // The unit of the values, and what the request says of them.
  const uint16_t channelKind = asked->GetKind();
  uint16_t unit;
  if (channelKind == kChannelLinear || channelKind == kChannelTemperature ||
      channelKind == kChannelThermocouple) {
    unit = IsTemperatureUnit(askedUnit) ? askedUnit : asked->GetDisplayUnit();
  } else if (channelKind == kChannelHumidity) {
    unit = kUnitPercentRh;
  } else {
    unit = kUnitNative;
  }
  // The time of reading 0 is the information's; the first entry delivered is reading
  // range.first, so its time lies range.first intervals later.
  SYSTEMTIME time = info.firstReadingTime;
  AdvanceSystemTime(time, uint64_t{range.first} * info.interval);
  const CHANNEL_RECORD& record = records[channel];
  FillReadingsHeader(request, kind, unit, info.interval, channelKind == kChannelCounter, time,
                     info.timeZoneOffset, record.textC);

  // The layout of one sample, as the product type stores it.
  READING_LAYOUT layout;
  if (!GetReadingLayout(layout, source, channel)) return 0;

  // The reading memory, every byte at its own address.
  const CSparseImage& image = workingImage_.Main();
  if (image.IsEmpty() || image.SpanLength() == 0) {
    if (range.count == 0) return 1;
    // Readings are counted but none is held: never deliver invented ones.
    SetError(connection_, VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return 0;
  }
  const uint64_t total = uint64_t{image.SpanStart()} + image.SpanLength();
  std::unique_ptr<uint8_t[]> buffer;
  if (total <= kMaxReadingBuffer) buffer.reset(new (std::nothrow) uint8_t[total]());
  if (buffer == nullptr) {
    SetError(connection_, VMAPI_ERR_OUT_OF_MEMORY, static_cast<uint32_t>(total), nullptr);
    return 0;
  }
  image.Read(buffer.get() + image.SpanStart(), image.SpanStart(), image.SpanLength(),
             kImageReadSpan);
  layout.buffer = buffer.get();
  layout.totalBytes = static_cast<uint32_t>(total);
  layout.totalBits = static_cast<uint32_t>(total * 8 > 0xFFFFFFFFull ? 0xFFFFFFFFull : total * 8);

  uint16_t marker = 0;
  const bool markers = AskModel(kCapMarkerMask, &marker);
  CSensorChannel* linked = nullptr;
  if (asked->Link() != 0 && channelSet_ != nullptr) {
    const int32_t index = int32_t{channel} + asked->Link();
    if (index >= 0 && index < kLayoutChannels) linked = channelSet_->GetChannel(static_cast<uint16_t>(index));
  }
  auto rawOf = [&](uint16_t c, uint32_t t, uint16_t* status) {
    uint32_t raw = 0;
    UnpackReading(&raw, status, t, c, &layout);
    return raw;
  };
  auto cut = [](uint32_t raw, uint16_t bits) {
    return bits >= 32 ? raw : raw & ((1u << bits) - 1);
  };

  for (uint32_t e = 0; e < range.count; ++e) {
    const uint32_t t = range.first + e;
    uint16_t status = 0;
    double value = 0.0;
    if (t < record.firstValidReading) {
      status = READING_BEFORE_FIRST_VALID;
    } else {
      uint32_t raw = rawOf(channel, t, &status);
      if (markers && marker != 0) {
        const bool hit = (raw & marker) != 0 ||
                         (channel != 0 && (rawOf(0, t, nullptr) & marker) != 0);
        if (hit) status |= kReadingMarker;
      }
      raw = cut(raw, asked->Resolution());
      ChannelArgs args;
      bool converted = true;
      if (channelKind == kChannelLinear || channelKind == kChannelTemperature ||
          channelKind == kChannelThermocouple) {
        converted = asked->RawToValue(&status, value, raw, args);
        if (channelKind != kChannelLinear) ConvertTemperature(value, unit, asked->GetDisplayUnit());
        if (linked != nullptr) {
          uint16_t linkStatus = 0;
          double ignored = 0.0;
          linked->RawToValue(&linkStatus, ignored, cut(rawOf(channel + asked->Link(), t, nullptr),
                                                       linked->Resolution()));
          status |= linkStatus & kReadingLinkBits;
        }
      } else if (channelKind == kChannelHumidity) {
        double temperature = 0.0;
        if (channel != 0 && linked != nullptr &&
            (linked->GetKind() == kChannelTemperature || linked->GetKind() == kChannelThermocouple)) {
          uint16_t ignored = 0;
          const uint16_t c = static_cast<uint16_t>(channel + asked->Link());
          linked->RawToValue(&ignored, temperature, cut(rawOf(c, t, nullptr), linked->Resolution()));
          args.temperature = &temperature;
          args.temperatureUnit = linked->GetDisplayUnit();
        }
        converted = asked->RawToValue(&status, value, raw, args);
      } else if (channelKind == kChannelCounter) {
        args.bits = record.resolution;
        args.period = info.interval;
        converted = asked->RawToValue(&status, value, raw, args);
      } else {
        status |= kReadingUnreadable;
        value = 0.0;
      }
      if (!converted) value = 0.0;
      // Below the dew point of the reference pair: condensation on the sensor.
      if (reference != 0 && channelSet_ != nullptr &&
          (channelKind == kChannelTemperature || channelKind == kChannelThermocouple)) {
        CSensorChannel* tc = channelSet_->GetChannel(reference - 1);
        CSensorChannel* hc = channelSet_->GetChannel(reference);
        if (tc != nullptr && hc != nullptr && IsTemperatureUnit(tc->GetDisplayUnit())) {
          uint16_t ignored = 0;
          double temperature = 0.0;
          double humidity = 0.0;
          tc->RawToValue(&ignored, temperature,
                         cut(rawOf(static_cast<uint16_t>(reference - 1), t, nullptr), tc->Resolution()));
          ChannelArgs h;
          h.temperature = &temperature;
          h.temperatureUnit = tc->GetDisplayUnit();
          hc->RawToValue(&ignored, humidity, cut(rawOf(reference, t, nullptr), hc->Resolution()), h);
          double dewPoint = 0.0;
          if (ComputeDewPoint(dewPoint, humidity, temperature, tc->GetDisplayUnit()) &&
              ConvertTemperature(dewPoint, unit, kUnitCelsius) && value < dewPoint) {
            status |= kReadingBelowDewPoint;
          }
        }
      }
      if (value != 0.0) value = RoundToStep(value, static_cast<int16_t>(record.decimals));
      if (kind != READING_KIND_VALUES) {
        status |= ReadingLimitStatus(value, record.blocks[LowestBitIndex(record.kindSelected)]);
      }
    }
    StoreReadingEntry(out, kind, e, value, status, time);
    if (kind == READING_KIND_TIMED) AddSecondsToSystemTime(time, static_cast<int32_t>(info.interval));
    ReadingCountOf(request) = e + 1;
  }
  return 1;
}
