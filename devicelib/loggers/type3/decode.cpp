// Reading a type-3 logger: the read plan of an information request and the decoding of
// the status block and the header into the API records, the channel record and the set.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "devicelib/base/api_records.h"
#include "devicelib/base/byte_order.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/base/sized_record.h"
#include "devicelib/channels/sensor_channel.h"
#include "devicelib/channels/units.h"
#include "devicelib/device/device.h"
#include "devicelib/device/readings_request.h"
#include "devicelib/locale/calendar.h"
#include "devicelib/loggers/family134/channel_set.h"
#include "devicelib/loggers/type3/model.h"
#include "devicelib/memory/block_transfer.h"
#include "devicelib/memory/mem_block_list.h"
#include "devicelib/memory/request_blocks.h"
#include "platform/clock.h"

using namespace type3;
using namespace family134;

namespace {


}  // namespace

// A wrapped ring keeps its oldest readings behind the write position, so it is read as two ranges
// instead of the base class's plan.
bool CModelType3::AddReadingReads(CBlockTransfer& transfer, CChannelSet& set, uint32_t start,
                                  uint64_t end, uint64_t areaEnd) {
  if ((status_ & kStatusWrapped) == 0) {
    return CModelHeaderLogger::AddReadingReads(transfer, set, start, end, areaEnd);
  }
  // The ring can only be split inside the area. The error carries the distance past its end, 0
  // when end equals areaEnd.
  if (end >= areaEnd) {
    SetError(Owner(), VMAPI_ERR_MEMORY_CORRUPT, static_cast<uint32_t>(end - areaEnd), nullptr);
    return false;
  }
  set.SetStatusWord(0, set.ReadingAreaStart() + 8);
  const auto oldest = static_cast<uint32_t>(end);
  // The tail of the area goes in before the part from start, which keeps the readings in time
  // order.
  return AddMemoryReads(transfer, kKeyReadings, oldest, static_cast<uint32_t>(areaEnd)) &&
         AddMemoryReads(transfer, kKeyReadings, start, oldest + 1);
}

// DecodeHeader calls this before it writes decoded values, so that those replace the defaults. A
// missing extended or logging record is skipped.
bool CModelType3::InitInfoDefaults(INFO_REQUEST* request) {
  if (request == nullptr) return false;
  PutHeaderDefaults(request, 0xFC3D, 2 | (LongHeader() ? kLoggingSupportsSegment : 0));
  if (auto* x = reinterpret_cast<ExtendedInfo*>(request->extended)) {
    PutField(x, &ExtendedInfo::productType, kProductType);
  }
  LOGGING_INFO* l = request->logging;
  if (l != nullptr && l->size > LOGGING_INFO_MIN_SIZE) {
    PutField(l, &LOGGING_INFO::productValue2, LongHeader() ? kIntervalMost : 0);
    PutField(l, &LOGGING_INFO::productValue1, LongHeader() ? kIntervalStep : 0);
  }
  return true;
}

// The channel bits count for the short header alone, the only layout for which EncodeHeader sets
// them.
bool CModelType3::TakeChannelMode() { return !LongHeader() && (status_ & kStatusChannel1) != 0; }

// notReady compares the trip value already in the set, where DecodeHeader puts it, with the low
// seven bits of this header's trip: trip 130 matches a value of 2. When the stored count is
// missing, notReady is left untouched.
bool CModelType3::TakeStoredReadings(const CMemBlock& header, CChannelSetFamily134& set,
                                     bool& notReady) {
  bool found = false;
  uint32_t stored = Number(header, kParamBytesStored, 0, &found);
  if (!found) {
    SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return false;
  }
  // The bytes stored are where the logger writes next; in a wrapped ring the oldest
  // reading lies one byte further on.
  stored = std::min(stored, AreaSize());
  // Bytes become bits: 100 stored bytes give position 800, and in a wrapped ring status word 0
  // becomes 808.
  set.SetReadingArea(stored * 8, AreaSize() * 8);
  set.SetStatusWord(0, (status_ & kStatusWrapped) != 0 ? stored * 8 + 8 : 0);
  // A logger whose trip was downloaded is not programmed again before it is restarted.
  notReady = (set.StatusFlags() & kSetDownloadTrip) != 0 &&
             set.TripValue() == (Number(header, kParamTrip) & 0x7F);
  return true;
}

// EncodeHeader compares the caller's limit with this result to tell an untouched value from a new
// one, so a change here alters what is written back. It passes the status held by the logger, not
// status_. With an area of 2000, a wrapped ring shows 1999 and a stored limit of 2500 shows 2000.
uint32_t CModelType3::ShownReadingsLimit(const CMemBlock& header, uint8_t status) {
  const uint32_t area = AreaSize();
  return std::min((status & kStatusWrapped) != 0 ? area - 1 : Number(header, kParamReadingsLimit), area);
}

// EncodeHeader uses this too, to recognise a count the caller left as read, and passes report as
// false so that the comparison raises no error.
uint32_t CModelType3::ShownReadingCount(const CMemBlock& header, uint8_t status, bool report) {
  const uint32_t area = AreaSize();
  // This test comes first because the stored bytes of a wrapped ring are a write position, not a
  // count.
  if ((status & kStatusWrapped) != 0) return area - 1;
  const uint32_t count = Number(header, kParamBytesStored);
  if (count <= area) return count;
  // An excess is reported but not fatal: 2010 in an area of 2000 records 10 and returns 2000.
  if (report) SetError(Owner(), VMAPI_ERR_READINGS_LOST, count - area, nullptr);
  return area;
}

// The request and its channelSet must not be null, and the set must be a CChannelSetFamily134,
// since the cast is unchecked. A false return can leave the records partly filled.
bool CModelType3::DecodeHeader(INFO_REQUEST* request, const CMemBlock& header) {
  plat::SYSTEMTIME first{};
  int32_t zone = 0;
  auto* set = static_cast<CChannelSetFamily134*>(request->channelSet);
  set->SetStatusFlag(kFamily134SerialFlag, Number(header, kParamSerialFlag) != 0);
  set->SetStatusFlag(kSetAlways, true);
  areaSize_ = AreaSize();
  InitInfoDefaults(request);
  const uint32_t area = AreaSize();
  const uint16_t yearOffset = static_cast<uint16_t>(Number(header, kParamYearOffset));
  yearOffset_ = yearOffset;
  const uint16_t base = static_cast<uint16_t>(kClockBaseYear + yearOffset);
  const bool recorded = Number(header, kParamZoneRecorded) != 0;
  zone = 0;
  if (recorded) {
    int16_t halfHours = 0;
    GetParameter(&halfHours, header, kParamZone, 0);
    // The result is in seconds: 4 half hours with a clock bias of 60 minutes give (120 - 60) * 60
    // = 3600.
    zone = (halfHours * 30 - plat::GetClock().BiasMinutes()) * 60;
  }
  const bool wrapped = (status_ & kStatusWrapped) != 0;
  const uint32_t count = ShownReadingCount(header, status_, true);
  uint16_t readingsFlags = 0;
  if ((status_ & kStatusLogging) != 0) readingsFlags |= READINGS_FLAG_LOGGING;
  if (wrapped) readingsFlags |= READINGS_FLAG_WRAPPED;
  if (!recorded) readingsFlags |= READINGS_FLAG_NO_TIME_ZONE;
  const uint32_t interval =
      FillReadingsInfo(request, header, *set, base, count, zone, {0, readingsFlags}, first);
  if (Number(header, kParamDownloadValid) != 0) {
    set->SetStatusFlag(kSetDownloadTrip, true);
    set->SetTripValue(static_cast<uint16_t>(Number(header, kParamDownloadTrip)));
  } else {
    // Cleared explicitly, since the set may still carry the values of an earlier header;
    // sinceDownload below and TakeStoredReadings rely on them.
    set->SetStatusFlag(kSetDownloadTrip, false);
    set->SetTripValue(0);
  }
  char serial[16] = {};
  if (!GetParameter(serial, header, kParamSerial, 0)) {
    SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return false;
  }
  char description[17] = {};
  GetParameter(description, header, kParamDescription, 0);
  PutTextField(request->about, &ABOUT_INFO::serial, serial);
  PutDescription(request, description);
  if (GENERAL_INFO* g = request->general) {
    PutTextField(g, &GENERAL_INFO::serial, serial);
    PutField(g, &GENERAL_INFO::memoryCapacity, area);
    PutField(g, &GENERAL_INFO::channelCount, set->ChannelCount());
    PutField(g, &GENERAL_INFO::channelMask, set->ChannelCount() <= 1 ? 1 : 3);
    PutField(g, &GENERAL_INFO::timeZoneOffset, zone);
    PutField(g, &GENERAL_INFO::flags, ZoneFlags(GetField(g, &GENERAL_INFO::flags), recorded, header));
  }
  if (LOGGING_INFO* l = request->logging) {
    PutField(l, &LOGGING_INFO::memoryCapacity, area);
    PutField(l, &LOGGING_INFO::interval, interval);
    uint16_t selected = 0;
    if (LongHeader() && (status_ & kStatusBit2) != 0) selected |= kLoggingOptionBit2;
    if ((status_ & kStatusOverwrite) != 0) selected |= 2;
    PutField(l, &LOGGING_INFO::optionsSelected, selected);
    const uint32_t limit = ShownReadingsLimit(header, status_);
    PutField(l, &LOGGING_INFO::readingLimit, limit);
    PutField(l, &LOGGING_INFO::limitCapacity, area);
    PutField(l, &LOGGING_INFO::startTimeZoneOffset, zone);
    if (l->size > LOGGING_INFO_MID_SIZE) {
      // The cast keeps the division from truncating: 500 of 2000 gives 25.0, not 0.
      PutField(l, &LOGGING_INFO::limitPercent, static_cast<double>(limit) / area * 100.0);
    }
  }

  // The channel record.
  const CSensorChannel* channel = set->GetChannel(0);
  for (uint16_t i = 0; request->channels != nullptr && i < request->channelCount; ++i) {
    auto* rp = static_cast<CHANNEL_RECORD*>(SkipSizedRecords(request->channels, i));
    if (rp->size < CHANNEL_RECORD_SIZE) continue;
    CHANNEL_RECORD& r = *rp;
    CSensorChannel* c = i < set->ChannelCount() ? set->GetChannel(i) : nullptr;
    if (c == nullptr) {
      // Records beyond the set's channels offer no kind, so stale values from the caller do not
      // pass for a channel.
      r.kindsSupported = 0;
      r.kindSelected = 0;
      r.flags &= 0xF3FC;
      continue;
    }
    r.flags &= 0xF3FD;
    r.flags = static_cast<uint16_t>((r.flags & ~CHANNEL_FLAG_POSITION) | ((i << 2) & CHANNEL_FLAG_POSITION));
    r.flags &= 0x0FFF;
    r.kindSelected = c->GetKind();
    r.kindsSupported = c->GetKindMask();
    r.productValue10 = c->GetSensorCode();
    r.optionsSupported = LongHeader() ? 1 : 3;
    if (LongHeader()) {
      r.optionsSelected = 1;
    } else {
      // Flag 0x2 wins when both flags are set.
      r.optionsSelected = c->TestFlags(0x2) ? 2 : c->TestFlags(kChannelFlagLimit125) ? 1 : 4;
    }
    r.decimals = c->ValueDecimals();
    r.resolution = 8;
    r.firstValidReading = 0;
    if (c->GetKind() != kChannelTemperature) {
      SetError(Owner(), VMAPI_ERR_SENSOR_UNSUPPORTED, c->GetKind(), nullptr);
      // One channel of another kind fails the whole decode, though the records before it stay
      // filled.
      return false;
    }
    // The header keeps the limits in tenths of a degree Fahrenheit.
    DecodeChannelLimits(r, *c, header, 0.1, 0.0);
    r.alarmOptionsSupported = LongHeader() ? 30 : 14;
    DecodeAlarms(r, header, LongHeader());
  }
  (void)channel;

  TakePassword(*set, header, kParamPassword, kParamProtect1, kParamProtect2);
  set->SetClockYear(base);
  if (auto* x = reinterpret_cast<ExtendedInfo*>(request->extended)) {
    const uint32_t trip = Number(header, kParamTrip);
    PutField(x, &ExtendedInfo::trip, trip);
    PutField(x, &ExtendedInfo::memorySize, kMemorySize);
    // The difference wraps at 128: a trip value of 3 against trip 126 gives 5, and EncodeHeader
    // reverses it with (126 + 5) & 0x7F = 3. It takes a negative value as no downloaded trip and
    // clears the download fields.
    const int16_t since = (set->StatusFlags() & kSetDownloadTrip) != 0
                              ? static_cast<int16_t>((set->TripValue() - (trip & 0x7F)) & 0x7F)
                              : int16_t{-1};
    PutField(x, &ExtendedInfo::sinceDownload, since);
  }
  PutModelCode(request->general, *set);
  FillReadingsAndEntries(request, *set, interval, first, zone, count);
  return true;
}
