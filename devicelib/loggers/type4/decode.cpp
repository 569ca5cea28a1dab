// Reading a type-4 logger: the read plan of an information request and the decoding of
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
#include "devicelib/loggers/type4/model.h"
#include "devicelib/memory/block_transfer.h"
#include "devicelib/memory/mem_block_list.h"
#include "devicelib/memory/request_blocks.h"
#include "platform/clock.h"

using namespace type4;
using namespace family134;

namespace {

// The daylight part of a recorded zone's bias (minutes, added while daylight time is in
// effect); the header records only whether it was.
constexpr int32_t kRecordedDaylightBias = -60;

// The alarm options a type-4 channel offers.
constexpr uint16_t kAlarmOptionsSupported = 30;


}  // namespace

// Puts what this type offers into the request, with the option bits taken from the capabilities.
// DecodeHeader calls it once the readings area size is known and before it puts any decoded field,
// so that a default does not replace a decoded value.
bool CModelType4::InitInfoDefaults(INFO_REQUEST* request) {
  if (request == nullptr) return false;
  uint16_t options = 0;
  if (GetCapability(kCapLoggingOption0, nullptr)) options |= 0x1;
  if (GetCapability(kCap4LoggingOption2, nullptr)) options |= kLoggingOptionBit2;
  if (GetCapability(kCapOverwriteWhenFull, nullptr)) options |= 0x2;
  PutHeaderDefaults(request, kGeneralFlagsCleared, options);
  if (auto* x = reinterpret_cast<ExtendedInfo*>(request->extended)) {
    PutField(x, &ExtendedInfo::productType, GetProductType());
  }
  LOGGING_INFO* l = request->logging;
  // The two interval values go only into a record larger than the minimum size, and only for
  // firmware that can delay its start.
  if (l != nullptr && l->size > LOGGING_INFO_MIN_SIZE && GetCapability(kCap4StartDelay, nullptr)) {
    PutField(l, &LOGGING_INFO::productValue2, kIntervalMost);
    PutField(l, &LOGGING_INFO::productValue1, kIntervalStep);
  }
  return true;
}

// Sets the status bit of channel 0 without reading anything: DecodeHeader reports one channel for
// this type.
bool CModelType4::TakeChannelMode() {
  status_ |= kStatusChannel0;
  return false;
}

// A parameter the block does not hold leaves the member as it was. The status is cut to eight bits
// and the variant to sixteen; the variant then decides the product type and the model code's
// prefix.
void CModelType4::TakeHeaderState(const CMemBlock& header) {
  bool found = false;
  const uint32_t status = Number(header, kParamStatus, 0, &found);
  if (found) status_ = static_cast<uint8_t>(status);
  const uint32_t variant = Number(header, kParamVariant, 0, &found);
  if (found) variant_ = static_cast<uint16_t>(variant);
}

// Both sizes are passed in bits, at one byte a reading: 100 stored bytes become 800. A stored
// count beyond the area is cut silently here, while DecodeHeader reports the excess.
bool CModelType4::TakeStoredReadings(const CMemBlock& header, CChannelSetFamily134& set, bool&) {
  const uint32_t area = AreaSize();
  const uint32_t stored = std::min(Number(header, kParamBytesStored), area);
  set.SetReadingArea(stored * 8, area * 8);
  return true;
}

// Returns whether the header records a zone. Without one the difference is 0, which DecodeHeader
// tells apart from a true difference of 0 by this result.
bool CModelType4::ZoneDifference(const CMemBlock& header, int32_t& seconds) {
  seconds = 0;
  if (Number(header, kParamZoneRecorded) == 0) return false;
  int16_t halfHours = 0;
  GetParameter(&halfHours, header, kParamZone, 0);
  // The bias the logger's clock ran on: the recorded standard bias, and its daylight part
  // when the zone was recorded in daylight time.
  int32_t loggerBias = halfHours * 30;
  if (Number(header, kParamZoneDaylight) != 0) loggerBias += kRecordedDaylightBias;
  // Biases are in minutes and the result in seconds. A stored -2 gives -60, in daylight time -120;
  // on a computer whose bias is now -60 that makes (-120 + 60) * 60 = -3600.
  seconds = (loggerBias - plat::GetClock().Zone().CurrentBias()) * 60;
  return true;
}

// Fills the caller's records from the header in a fixed order: area size, defaults, time base,
// then the records. A failure part way returns false and leaves what was already put in place.
bool CModelType4::DecodeHeader(INFO_REQUEST* request, const CMemBlock& header) {
  plat::SYSTEMTIME first{};
  int32_t zone = 0;
  auto* set = static_cast<CChannelSetFamily134*>(request->channelSet);
  bool found = false;
  const uint32_t size = Number(header, kParamAreaSize, 0, &found);
  // This comes first because AreaSize() bounds the counts and limits below. Firmware of major
  // version 1 has a fixed area, so the size passed here does not matter to it.
  if (!SetReadingAreaSize(size)) {
    SetError(Owner(), VMAPI_ERR_MEMORY_CORRUPT, size, nullptr);
    return false;
  }
  InitInfoDefaults(request);
  const uint32_t area = AreaSize();
  const uint16_t yearOffset = static_cast<uint16_t>(Number(header, kParamYearOffset));
  yearOffset_ = yearOffset;
  const uint16_t base = static_cast<uint16_t>(kClockBaseYear + yearOffset);
  const bool recorded = ZoneDifference(header, zone);

  uint32_t count = Number(header, kParamBytesStored);
  // Too high a count is reported but does not stop the decoding: with an area of 1000 and a count
  // of 1010 the error carries 10 and the work goes on with 1000.
  if (count > area) {
    SetError(Owner(), VMAPI_ERR_READINGS_LOST, count - area, nullptr);
    count = area;
  }
  // The caller's logging flag stays; this type's ring never wraps.
  const ReadingsFlags readingsFlags{
      static_cast<uint16_t>(~(READINGS_FLAG_WRAPPED | READINGS_FLAG_NO_TIME_ZONE)),
      static_cast<uint16_t>(recorded ? 0 : READINGS_FLAG_NO_TIME_ZONE)};
  // Also sets first, the time that FillReadingsAndEntries needs at the end together with this
  // interval.
  const uint32_t interval =
      FillReadingsInfo(request, header, *set, base, count, zone, readingsFlags, first);
  set->SetStatusFlag(kFamily134SerialFlag, false);

  // The longest serial text is the hexadecimal form with 12 characters, so it fits with its
  // terminating zero.
  char serial[24] = {};
  if (!GetParameter(serial, header, kParamSerial, 0)) return false;
  // Where the layout has no user text of its own, the description field may hold it.
  const bool textInDescription =
      !HasParameter(kParamUserText) && Number(header, kParamTextInDescription) != 0;
  // Stays empty when the field holds the user text; the same bytes then go to the extended
  // record's userText below.
  char description[kDescriptionBytes + 1] = {};
  if (!textInDescription) GetParameter(description, header, kParamDescription, 0);
  PutTextField(request->about, &ABOUT_INFO::serial, serial);
  PutDescription(request, description);
  if (GENERAL_INFO* g = request->general) {
    PutTextField(g, &GENERAL_INFO::serial, serial);
    PutField(g, &GENERAL_INFO::memoryCapacity, area);
    PutField(g, &GENERAL_INFO::channelCount, 1);
    PutField(g, &GENERAL_INFO::channelMask, 1);
    PutField(g, &GENERAL_INFO::timeZoneOffset, zone);
    uint16_t flags = ZoneFlags(GetField(g, &GENERAL_INFO::flags), recorded, header);
    // The bit is cleared before it is set from the header, so that a value already in the record
    // does not survive.
    flags = static_cast<uint16_t>(flags & ~kGeneralFlagTextInDescription);
    if (Number(header, kParamTextInDescription) != 0) flags |= kGeneralFlagTextInDescription;
    PutField(g, &GENERAL_INFO::flags, flags);
  }
  const uint32_t limit = std::min(Number(header, kParamReadingsLimit), area);
  if (LOGGING_INFO* l = request->logging) {
    PutField(l, &LOGGING_INFO::memoryCapacity, area);
    PutField(l, &LOGGING_INFO::interval, interval);
    uint16_t selected = static_cast<uint16_t>(GetField(l, &LOGGING_INFO::optionsSelected) &
                                              ~kLoggingOptionBit2);
    if ((status_ & kStatusBit2) != 0) selected |= kLoggingOptionBit2;
    PutField(l, &LOGGING_INFO::optionsSelected, selected);
    PutField(l, &LOGGING_INFO::readingLimit, limit);
    PutField(l, &LOGGING_INFO::limitCapacity, area);
    PutField(l, &LOGGING_INFO::startTimeZoneOffset, zone);
    // The zero check guards the division. A limit of 250 in an area of 1000 gives 25.0.
    if (l->size > LOGGING_INFO_MID_SIZE && area != 0) {
      PutField(l, &LOGGING_INFO::limitPercent, static_cast<double>(limit) / area * 100.0);
    }
  }

  // The channel record.
  const uint16_t records = request->channels != nullptr ? request->channelCount : 0;
  // Bounded by the caller's record count and by the set's channels; records beyond either are left
  // alone.
  for (uint16_t i = 0; i < records && i < set->ChannelCount(); ++i) {
    // Records are stepped over by their own sizes, so plain array indexing would miss the start of
    // a later one. A record that is too small is skipped untouched.
    auto* rp = static_cast<CHANNEL_RECORD*>(SkipSizedRecords(request->channels, i));
    if (rp->size < CHANNEL_RECORD_SIZE) continue;
    CHANNEL_RECORD& r = *rp;
    // Clears bits 1 and 11; for a missing channel the mask below clears bit 0 as well.
    r.flags &= 0xF7FD;
    CSensorChannel* c = set->GetChannel(i);
    if (c == nullptr) {
      r.flags &= 0xF7FC;
      r.kindsSupported = 0;
      r.kindSelected = 0;
      continue;
    }
    r.kindsSupported = c->GetKindMask();
    r.kindSelected = c->GetKind();
    r.resolution = 8;
    r.optionsSupported = c->TestFlags(0x2) ? 2 : 1;
    r.optionsSelected = r.optionsSupported;
    r.productValue10 = c->GetSensorCode();
    r.flags = static_cast<uint16_t>((r.flags & ~CHANNEL_FLAG_POSITION) | ((i << 2) & CHANNEL_FLAG_POSITION));
    r.flags &= 0x0FFF;
    r.firstValidReading = 0;
    // A sensor of another kind ends the whole decoding with an error, because the limits and
    // alarms below are read as temperature.
    if (c->GetKind() != kChannelTemperature) {
      SetError(Owner(), VMAPI_ERR_SENSOR_UNSUPPORTED, c->GetKind(), nullptr);
      return false;
    }
    r.decimals = c->ValueDecimals();
    DecodeChannelLimits(r, *c, header, 1.0, 0.1);
    // Zeroing first and copying one byte less than the field keeps the text terminated, however
    // long the sensor text is.
    std::memset(r.sensorCode, 0, sizeof r.sensorCode);
    std::strncpy(r.sensorCode, c->GetSensorText().c_str(), sizeof r.sensorCode - 1);
    r.productValue1800 = 0;
    r.alarmOptionsSupported = kAlarmOptionsSupported;
    DecodeAlarms(r, header, GetCapability(kCapAlarmCount2Max, nullptr));
  }

  TakePassword(*set, header, kParamPassword, kParamProtect1, kParamProtect2);
  set->SetClockYear(base);
  if (auto* x = reinterpret_cast<ExtendedInfo*>(request->extended)) {
    PutField(x, &ExtendedInfo::memorySize, GetMemorySize());
    PutField(x, &ExtendedInfo::trip, Number(header, kParamTrip));
    PutField(x, &ExtendedInfo::reserved, -1);
    ParamRow text;
    const bool hasUserText = FindParamRow(kParamUserText, 0, text);
    // The capacity stays 0 for a layout without its own user text, even when the text below comes
    // out of the description field.
    PutField(x, &ExtendedInfo::userTextCapacity, hasUserText ? text.length : 0u);
    char userText[kUserTextField + 1] = {};
    if (hasUserText) {
      GetParameter(userText, header, kParamUserText, 0);
    } else if (Number(header, kParamTextInDescription) != 0) {
      GetParameter(userText, header, kParamDescription, 0);
    }
    PutTextField(x, &ExtendedInfo::userText, userText);
  }
  PutModelCode(request->general, *set);
  // Takes the count already cut to the area, so the walk over the readings does not go past it.
  FillReadingsAndEntries(request, *set, interval, first, zone, count);
  return true;
}
