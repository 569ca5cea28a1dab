// Programming a type-3 logger: the clock-and-start command, writes of the header bytes that
// differ from what the logger holds, and the restart command.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "devicelib/base/api_records.h"
#include "devicelib/base/byte_order.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/base/sized_record.h"
#include "devicelib/channels/sensor_channel.h"
#include "devicelib/channels/units.h"
#include "devicelib/device/device.h"
#include "devicelib/locale/calendar.h"
#include "devicelib/loggers/family134/channel_set.h"
#include "devicelib/loggers/type3/model.h"
#include "devicelib/memory/block_transfer.h"
#include "devicelib/memory/memory_image.h"
#include "devicelib/memory/sparse_image.h"
#include "devicelib/memory/tagged_item_list.h"
#include "platform/clock.h"

using namespace type3;
using namespace family134;

namespace {

// The header's trip times and the year offset they count from.
constexpr CModelFamily134::TripTimeIds kTripTimes{kParamStartTime, kParamLatestReading,
                                                  kParamYearOffset};

}  // namespace

bool CModelType3::EncodeHeader(CBlockTransfer& transfer, INFO_REQUEST* request, CDevice& device,
                               CChannelSetFamily134* set) {
  const uint32_t length = HeaderLength();
  if (length == 0) {
    SetError(Owner(), VMAPI_ERR_MEMORY_CORRUPT, 0, nullptr);
    return false;
  }
  // H: the header as it is to be; D: as the logger holds it.
  CMemBlock H;
  std::vector<uint8_t> D;
  bool held = false;
  if (!StartHeaderEdit(device, kKeyHeader, std::vector<uint8_t>(length, 0), H, D, held)) {
    SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, length, nullptr);
    return false;
  }

  if (!CheckReady(device)) return false;
  // The header as the logger holds it, to read its values from.
  CMemBlock asHeld;
  asHeld.SetRange(kKeyHeader, 0, static_cast<int32_t>(length));
  if (!asHeld.SetData(D.data(), D.size())) {
    SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, length, nullptr);
    return false;
  }
  const uint8_t heldStatus = static_cast<uint8_t>(Number(asHeld, kParamStatus));

  if (const auto* x = reinterpret_cast<const ExtendedInfo*>(request->extended)) {
    if (Covers(x, &ExtendedInfo::sinceDownload)) {
      const uint32_t trip = GetField(x, &ExtendedInfo::trip);
      SetParameter(H, trip, kParamTrip, 0);
      const int16_t since = GetField(x, &ExtendedInfo::sinceDownload);
      if (since < 0) {
        set->SetStatusFlag(kSetDownloadTrip, false);
        SetParameter(H, 0, kParamDownloadValid, 0);
        SetParameter(H, 0, kParamDownloadTrip, 0);
      } else {
        set->SetStatusFlag(kSetDownloadTrip, true);
        SetParameter(H, 1, kParamDownloadValid, 0);
        SetParameter(H, ((trip & 0x7F) + static_cast<uint32_t>(since)) & 0x7F, kParamDownloadTrip, 0);
      }
    }
  }

  // The clock command, from an earlier one when the image holds it.
  CMemBlock C;
  bool present = false;
  if (!BuildProgrammedClockCommand(C, device, present)) return false;
  uint8_t* cmd = C.Data();

  const GENERAL_INFO* general = request->general;
  const LOGGING_INFO* logging = request->logging;
  const plat::SYSTEMTIME utc = plat::GetClock().UtcNow();
  const ClockChoice oldClock = ChooseProgrammedClock(general, *set);

  // The readings limit.
  const uint32_t area = AreaSize();
  uint32_t N = 0;
  if (logging != nullptr) {
    if ((GetField(logging, &LOGGING_INFO::flags) & LOGGING_FLAG_LIMIT_PERCENT) != 0) {
      const double percent = GetField(logging, &LOGGING_INFO::limitPercent);
      N = percent >= 100.0 ? area : static_cast<uint32_t>(area * percent * 0.01);
    } else {
      // A limit the caller left as it reads keeps the logger's own: a wrapped ring reads as
      // the readings it holds, not as its limit.
      const uint32_t limit = GetField(logging, &LOGGING_INFO::readingLimit);
      N = limit == ShownReadingsLimit(asHeld, heldStatus) ? Number(asHeld, kParamReadingsLimit)
          : limit == 0xFFFFFFFFu                          ? area
                                                          : limit;
    }
  } else {
    N = present ? GetBE(cmd + kClockLimit, 2) : Number(H, kParamReadingsLimit);
  }
  if (N == 0) N = 1;
  N = std::min(N, area);

  // The interval.
  uint32_t interval = 0;
  if (logging != nullptr) {
    interval = std::clamp<uint32_t>(GetField(logging, &LOGGING_INFO::interval), kIntervalStepSeconds,
                                    kIntervalMinutesMax * 60);
    const bool overwrite = GetField(logging, &LOGGING_INFO::readingLimit) == 0xFFFFFFFFu ||
                           (GetField(logging, &LOGGING_INFO::optionsSelected) & 2) != 0;
    status_ = static_cast<uint8_t>(overwrite ? (status_ | kStatusOverwrite) : (status_ & ~kStatusOverwrite));
    status_ &= static_cast<uint8_t>(~kStatusBit2);
    cmd[kClockInterval] = static_cast<uint8_t>(interval / 60 < 1 ? 1 : interval / 60);
    PutBE(cmd + kClockLimit, 2, N);
  } else if (present) {
    interval = cmd[kClockInterval] * kIntervalStepSeconds;
  } else {
    cmd[kClockInterval] = static_cast<uint8_t>(Number(H, kParamInterval));
    PutBE(cmd + kClockLimit, 2, N);
    interval = IntervalSeconds(H);
  }

  // Start and end of the readings and the clock: all three count from one base.
  bool startGiven = false;
  bool delayed = false;
  plat::SYSTEMTIME start{};
  uint32_t delayMinutes = 0;
  uint32_t keptStart = KeptStartMinutes(cmd, present, device);
  startGiven = TakeProgrammedStart(logging, kStartAtTime, kStartAfterSpan, start, keptStart);
  // A delayed start has no start time: the header counts the delay.
  if (logging != nullptr && (status_ & kStatusStartSet) != 0 && !startGiven &&
      GetField(logging, &LOGGING_INFO::startMode) == kStartDelayed) {
    delayed = true;
    delayMinutes = DelayMinutes(GetField(logging, &LOGGING_INFO::startTime));
  }
  // The trip's times that this plan leaves as they are, unless it arms a new trip.
  const HeldTimes heldTimes = ReadHeldTimes(H, kTripTimes);
  const plat::SYSTEMTIME clockAt = ClockSetting(utc);
  const bool newTrip = ArmsNewTrip(logging);
  const ClockFit fit{&clockAt, startGiven ? &start : nullptr, uint64_t{N - 1} * interval, keptStart,
                     newTrip ? nullptr : &heldTimes};
  if (!FitProgrammedClock(H, cmd, kTripTimes, fit, oldClock)) return false;

  // The channel mode of the short header.
  if (!LongHeader() && request->channels != nullptr && request->channelCount > 0 &&
      request->channels->size >= CHANNEL_RECORD_SIZE) {
    if ((request->channels->optionsSelected & kChannelModeSensor) != 0) {
      status_ = static_cast<uint8_t>((status_ | kStatusChannel1) & ~kStatusChannel0);
    } else {
      status_ = static_cast<uint8_t>((status_ | kStatusChannel0) & ~kStatusChannel1);
    }
  }
  cmd[kClockStatus] = static_cast<uint8_t>(status_ & kClockStatusMask);
  if (!LongHeader() && (status_ & (kStatusChannel0 | kStatusChannel1)) == 0) {
    cmd[kClockStatus] |= kStatusChannel0;
  }
  if (!AddEchoedRequest(transfer, C)) return false;

  // The short header of hardware version 0 moves its serial number and description tail.
  if (!LongHeader() && HardwareVersion() == 0 && held) {
    char serial[16] = {};
    char description[17] = {};
    GetParameter(serial, H, kParamSerial, 0);
    GetParameter(description, H, kParamDescription, 0);
    uint8_t raw[4];
    std::memcpy(raw, H.GetDataAt(0), 4);
    Secondary().SetVersion(kHardwareMoved, 0);
    std::memcpy(H.GetDataAt(kShortSerialMoved), raw, 4);
    SetParameterData(H, description, kParamDescription, 0);
  }
  if (HardwareVersion() < kHardwareTrip && (set->StatusFlags() & kSetDownloadTrip) != 0) {
    Secondary().SetVersion(kHardwareTrip, 0);
  }
  SetParameter(H, HardwareVersion(), kParamHardware, 0);

  // Header parameters.
  SetParameter(H, NewTripStatus(newTrip), kParamStatus, 0);
  if ((set->StatusFlags() & kFamily134PasswordPending) != 0 &&
      !SetParameterData(H, set->Password().Text(), kParamPassword, 0) &&
      !IsStorablePassword(set->Password().Text())) {
    return false;
  }
  SetParameter(H, (set->StatusFlags() & kFamily134PasswordLevel1) != 0 ? 1 : 0, kParamProtect1, 0);
  SetParameter(H, (set->StatusFlags() & kFamily134PasswordLevel2) != 0 ? 1 : 0, kParamProtect2, 0);
  if (LongHeader()) EncodeZone(H, general);
  // The texts go back only when the caller changed them: the serial's text does not give
  // back every bit it was made from.
  auto putText = [&](uint32_t id, const char* text, size_t width) {
    char now[20] = {};
    GetParameter(now, H, id, 0);
    const std::string wanted(text, strnlen(text, width));
    if (wanted == now) return true;
    return SetParameterData(H, wanted.c_str(), id, 0);
  };
  if (const ABOUT_INFO* about = request->about) {
    if (about->size >= ABOUT_INFO_SIZE &&
        (!putText(kParamSerial, about->serial, sizeof about->serial) ||
         !putText(kParamDescription, about->description, 16))) {
      return false;
    }
  }
  if (general != nullptr) {
    char serial[17] = {};
    char description[17] = {};
    GetBytesClipped(serial, general, general->size, MemberOffset(&GENERAL_INFO::serial), 16);
    GetBytesClipped(description, general, general->size, MemberOffset(&GENERAL_INFO::description), 16);
    if (!putText(kParamSerial, serial, 16) || !putText(kParamDescription, description, 16)) {
      return false;
    }
  }
  SetParameter(H, interval < 60 ? interval : interval / 60, kParamInterval, 0);
  SetParameter(H, N, kParamReadingsLimit, 0);
  // A start the logger keeps keeps its delay too.
  if (logging != nullptr && !KeepsProgrammedStart(logging)) {
    SetParameter(H, delayed ? delayMinutes & 0xFF : 0, kParamStartDelay, 0);
  }
  // A count of readings the caller left as the header shows it keeps the logger's own bytes
  // stored: in a wrapped ring they are its write position, not its count.
  const READINGS_INFO* readings = request->readingsInfo;
  const bool countAsRead = readings != nullptr &&
                           GetField(readings, &READINGS_INFO::readingCount) ==
                               ShownReadingCount(asHeld, heldStatus, false);
  EncodeStoredBytes(H, countAsRead ? nullptr : readings, kParamBytesStored, newTrip && device.IsDeviceConnection());

  // The channel record.
  const uint16_t records = request->channels != nullptr ? request->channelCount : 0;
  for (uint16_t i = 0; i < records && i < set->ChannelCount(); ++i) {
    const auto* r = static_cast<const CHANNEL_RECORD*>(SkipSizedRecords(request->channels, i));
    const CSensorChannel* channel = set->GetChannel(i);
    if (r->size < CHANNEL_RECORD_SIZE || channel == nullptr) continue;
    SetParameter(H, channel->GetSensorCode(), kParamSensorCode, i);
    if (channel->GetKind() != kChannelTemperature) continue;
    const MEASUREMENT_BLOCK& b = r->blocks[LowestBitIndex(kChannelTemperature)];
    // The header keeps the limits in tenths of a degree Fahrenheit.
    const FahrenheitLimits limits = ProgrammedLimits(b, *channel, 10.0);
    const double low = limits.low * 10.0;
    const double high = limits.high * 10.0;
    SetParameterData(H, &low, kParamLowerLimit, 0);
    SetParameterData(H, &high, kParamUpperLimit, 0);
    SetParameterData(H, &limits.third, kParamThirdValue, 0);
    EncodeAlarmBits(H, *r);
    bool anyCount = false;
    if (r->alarmDelay1 == 0) {
      SetParameter(H, 0, kParamCount1, 0);
      SetParameter(H, 0, kParamCount1Used, 0);
    } else {
      SetParameter(H, std::min<uint32_t>(r->alarmDelay1 - 1u, 15), kParamCount1, 0);
      SetParameter(H, 1, kParamCount1Used, 0);
      anyCount = true;
    }
    if (LongHeader()) {
      if (r->alarmDelay2 == 0) {
        SetParameter(H, 0, kParamCount2Used, 0);
      } else {
        SetParameter(H, std::min<uint32_t>(r->alarmDelay2 - 1u, 15), kParamCount2, 0);
        SetParameter(H, 1, kParamCount2Used, 0);
        anyCount = true;
      }
    }
    if (!anyCount) {
      SetParameter(H, 0, kParamAlarmBit7, 0);
      SetParameter(H, 0, kParamAlarmBit9, 0);
    }
    EncodeThresholds(H, *channel, b);
  }

  // Writes of the header bytes that differ from the logger's.
  if (!AddHeaderWrites(transfer, kKeyHeader, H.Data(), D.data(), length, held)) return false;
  const uint8_t data = kRestartData;
  return AddSubCommand(transfer, kRestartSubCommand, &data, 1, kRestartReplyMs);
}
