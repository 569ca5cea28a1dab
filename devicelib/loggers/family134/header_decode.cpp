// The steps of decoding a header that types 3 and 4 share: the defaults of an information
// request, the channel set, the readings record, the zone flags and the alarms of the
// channel record.
#include <cstring>

#include "devicelib/base/api_records.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/base/sized_record.h"
#include "devicelib/channels/sensor_channel.h"
#include "devicelib/locale/calendar.h"
#include "devicelib/loggers/family134/channel_set.h"
#include "devicelib/loggers/family134/header_logger.h"
#include "devicelib/memory/mem_block_list.h"

using namespace family134;

// Records the caller did not ask for are null and skipped. generalKept masks the general flags
// that survive, and options is given out unchanged as the supported logging options.
void CModelHeaderLogger::PutHeaderDefaults(INFO_REQUEST* request, uint16_t generalKept,
                                           uint16_t options) const {
  const uint32_t productType = GetProductType();
  if (ABOUT_INFO* about = request->about) PutField(about, &ABOUT_INFO::productType, productType);
  if (GENERAL_INFO* g = request->general) {
    PutField(g, &GENERAL_INFO::productType, productType);
    PutField(g, &GENERAL_INFO::resolution, 8);
    PutField(g, &GENERAL_INFO::maxDescriptionLength, kTextBytes);
    PutField(g, &GENERAL_INFO::maxTextLength2, kTextBytes);
    // This can only clear flags: a bit outside generalKept is dropped, and none is added.
    PutField(g, &GENERAL_INFO::flags, GetField(g, &GENERAL_INFO::flags) & generalKept);
    PutField(g, &GENERAL_INFO::productValue, 1);
    PutGeneralLimit(g, 0);
  }
  if (LOGGING_INFO* l = request->logging) {
    PutField(l, &LOGGING_INFO::longestInterval, kIntervalMost);
    PutField(l, &LOGGING_INFO::shortestInterval, kIntervalStep);
    PutField(l, &LOGGING_INFO::optionsSupported, options);
    uint16_t modes = 0;
    GetCapability(kCapStartModes, &modes);
    PutField(l, &LOGGING_INFO::startModesSupported, modes);
    PutField(l, &LOGGING_INFO::flags,
             GetField(l, &LOGGING_INFO::flags) & ~LOGGING_FLAG_START_TIME_GIVEN);
  }
}

// Keeps the status byte of the header in the object, so it reflects the last header taken rather
// than the version reply. DecodeInfo calls this before it builds the channel set or decodes the
// fields.
void CModelHeaderLogger::TakeHeaderState(const CMemBlock& header) {
  status_ = static_cast<uint8_t>(Number(header, params_.status));
}

// Runs the decoding in a fixed order: find the set and header, take the status, clear the records,
// then build the channels and fill the records in. False means that no set was found or that a
// step failed.
bool CModelHeaderLogger::DecodeInfo(INFO_REQUEST* request, CMemBlockList& blocks, CDevice&) {
  CMemBlock header;
  CChannelSetFamily134* set = DecodedSet(request, blocks, kKeyHeader, header);
  if (set == nullptr) return false;
  TakeHeaderState(header);
  ClearDecodedRecords(request);
  DecodeScratch scratch(request);
  bool notReady = false;
  // The steps run left to right and stop at the first failure. The channel set comes first because
  // TakeStoredReadings works on it, and notReady is carried from there to DecodeReceivedBlocks. A
  // failure here comes after the records were cleared, so the caller must not rely on their
  // contents.
  if (!BuildChannelSet(*set, blocks) || !DecodeHeader(request, header) ||
      !TakeStoredReadings(header, *set, notReady)) {
    return false;
  }
  const auto yearOffset = static_cast<uint16_t>(Number(header, params_.yearOffset));
  DecodeReceivedBlocks(request, blocks, kKeyHeader, *set, Number(header, params_.startDelay),
                       traits_.startModes, notReady, yearOffset);
  return true;
}

// Empties the set before adding anything, so decoding again does not pile up channels. Without a
// header block the set stays empty and the result is still true; only a failure to add the
// temperature channel gives false.
bool CModelHeaderLogger::BuildChannelSet(CChannelSetFamily134& set, const CMemBlockList& blocks) {
  set.ClearChannels();
  set.SetChannelCount(0);
  CMemBlock header;
  if (!blocks.GatherByKey(header, kKeyHeader) || header.Key() != kKeyHeader) return true;
  const bool sensorMode = TakeChannelMode();
  // FillReadingsInfo later gives this status word out as the channel mask.
  set.SetStatusWord(1, 1);
  return AddTemperatureChannel(set, static_cast<uint16_t>(Number(header, params_.sensorCode)),
                               sensorMode);
}

// Works out the time of the first reading by counting back from the latest one, as the header
// keeps only the latter. base is the full year the clock counts from, not the year offset. first
// is set and the interval in seconds returned even when the request has no readings record.
uint32_t CModelHeaderLogger::FillReadingsInfo(INFO_REQUEST* request, const CMemBlock& header,
                                              const CChannelSet& set, uint16_t base,
                                              uint32_t count, int32_t zone,
                                              const ReadingsFlags& flags,
                                              plat::SYSTEMTIME& first) {
  const uint32_t interval = IntervalSeconds(header);
  TimeValue latest{};
  TimeValue start{};
  GetParameter(&latest, header, params_.latestReading, 0);
  GetParameter(&start, header, params_.startTime, 0);
  first = ClockTimeOf(latest.minutes, 0, base);
  // Between count readings lie count - 1 intervals: 10 readings at 300 seconds with the latest at
  // 12:00 put the first at 11:15. With a count of 0 the result is one interval after the latest
  // time.
  AddSecondsToSystemTime(first, -static_cast<int32_t>((static_cast<int64_t>(count) - 1) * interval));
  if (READINGS_INFO* r = request->readingsInfo) {
    // Bits in neither flags.kept nor flags.set end up cleared, and a bit in flags.set is on
    // whatever the record held before.
    PutField(r, &READINGS_INFO::flags,
             static_cast<uint16_t>((GetField(r, &READINGS_INFO::flags) & flags.kept) | flags.set));
    PutField(r, &READINGS_INFO::timeZoneOffset, zone);
    PutField(r, &READINGS_INFO::channelMask, set.StatusWord(1));
    PutField(r, &READINGS_INFO::enabledChannels, 1);
    PutField(r, &READINGS_INFO::readingCount, count);
    PutField(r, &READINGS_INFO::interval, interval);
    PutField(r, &READINGS_INFO::firstReadingTime, first);
    // A start of zero minutes comes out as 1 January of the base year.
    PutField(r, &READINGS_INFO::startTime, ClockTimeOf(start.minutes, 0, base));
  }
  return interval;
}

// Clears the three zone flags first so that no stale one survives, then sets either the flag for
// no zone alone, or the recorded flag with daylight added when the header says so. Other bits pass
// through.
uint16_t CModelHeaderLogger::ZoneFlags(uint16_t flags, bool recorded, const CMemBlock& header) {
  flags = static_cast<uint16_t>(flags & ~(GENERAL_FLAG_NO_TIME_ZONE | GENERAL_FLAG_ZONE_DAYLIGHT |
                                          GENERAL_FLAG_ZONE_RECORDED));
  if (!recorded) return static_cast<uint16_t>(flags | GENERAL_FLAG_NO_TIME_ZONE);
  flags |= GENERAL_FLAG_ZONE_RECORDED;
  if (Number(header, params_.zoneDaylight) != 0) flags |= GENERAL_FLAG_ZONE_DAYLIGHT;
  return flags;
}

// Turns the header's alarm fields into the record's option bits and delays. second tells whether
// the logger type has a second alarm count; without it both the delay and its maximum are 0.
void CModelHeaderLogger::DecodeAlarms(CHANNEL_RECORD& r, const CMemBlock& header, bool second) {
  uint16_t alarm = 0;
  if (Number(header, params_.alarm10) != 0) alarm |= kAlarmFlag10;
  if (Number(header, params_.alarm02) != 0) alarm |= kAlarmFlag02;
  if (Number(header, params_.alarm04) != 0) alarm |= kAlarmFlag04;
  if (Number(header, params_.alarm08) != 0) alarm |= kAlarmFlag08;
  r.alarmOptionsEnabled = alarm;
  // A layout without the used bit counts the first alarm always.
  bool has1 = false;
  const bool used1 = Number(header, params_.count1Used, 0, &has1) != 0;
  // The header holds the count less one, so a stored 2 is given out as 3. A used alarm with a
  // stored 0 gives 1, which leaves 0 free to mean unused.
  r.alarmDelay1 = (!has1 || used1) ? static_cast<uint16_t>(Number(header, params_.count1) + 1) : 0;
  r.alarmDelay1Max = kAlarmCountMost + 1;
  if (second) {
    r.alarmDelay2Max = kAlarmCountMost + 1;
    r.alarmDelay2 = Number(header, params_.count2Used) != 0
                        ? static_cast<uint16_t>(Number(header, params_.count2) + 1)
                        : 0;
  } else {
    r.alarmDelay2Max = 0;
    r.alarmDelay2 = 0;
  }
}

void CModelHeaderLogger::DecodeChannelLimits(CHANNEL_RECORD& r, CSensorChannel& c,
                                             const CMemBlock& header, double scale,
                                             double minThird) {
  // The position of the temperature bit in the channel kinds selects which block of the record is
  // filled.
  const uint16_t block = LowestBitIndex(kChannelTemperature);
  double limits[3] = {};
  // The limits count only as a complete set: if one of the three cannot be read, null is passed on
  // instead of a mixture of read values and zeros.
  const bool haveLimits = GetParameter(&limits[0], header, params_.lowerLimit, 0) &&
                          GetParameter(&limits[1], header, params_.upperLimit, 0) &&
                          GetParameter(&limits[2], header, params_.thirdValue, 0);
  // Scaling turns stored steps into the channel's values; with a scale of 0.1 a stored 250 becomes
  // 25.
  for (double& limit : limits) limit *= scale;
  // The second threshold is passed ahead of the first; swapping the two would exchange their
  // meaning without a compile error.
  DecodeTemperatureBlock(r.blocks[block], c, haveLimits ? limits : nullptr,
                         Number(header, params_.threshold2), Number(header, params_.threshold1),
                         minThird);
  NormalizeChannelRanges(&r, block, &c);
  // Texts, their maximum lengths, the unit and the options are all zeroed, so the record offers no
  // channel texts and carries nothing over from earlier use.
  std::memset(r.textA, 0, sizeof r.textA);
  std::memset(r.textB, 0, sizeof r.textB);
  std::memset(r.textC, 0, sizeof r.textC);
  r.maxTextALength = r.maxTextBLength = r.maxTextCLength = 0;
  r.displayUnit = 0;
  r.channelOptions = 0;
}
