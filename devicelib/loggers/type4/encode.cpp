// Programming a type-4 logger: the clock command, writes of the header bytes that differ
// from what the logger holds, and the restart command.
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
#include "devicelib/loggers/type4/model.h"
#include "devicelib/memory/block_transfer.h"
#include "devicelib/memory/memory_image.h"
#include "devicelib/memory/request_blocks.h"
#include "devicelib/memory/sparse_image.h"
#include "devicelib/memory/tagged_item_list.h"
#include "platform/clock.h"

using namespace type4;
using namespace family134;

namespace {

// The header's trip times and the year offset they count from.
constexpr CModelFamily134::TripTimeIds kTripTimes{kParamStartTime, kParamLatestReading,
                                                  kParamYearOffset};

// The longest start delay the header's byte holds, in minutes.
constexpr uint32_t kStartDelayMost = 0xFF;
constexpr char kStartDelayText[] = "the start delay holds at most 255 minutes";

}  // namespace

bool CModelType4::EncodeHeader(CBlockTransfer& transfer, INFO_REQUEST* request, CDevice& device,
                               CChannelSetFamily134* set) {
  const uint32_t length = HeaderLength();
  ParamRow password;
  if (length == 0 || !FindParamRow(kParamPassword, 0, password)) return false;
  // A logger on the line gets the clock and restart commands; a device rebuilt from a data
  // file only its header, from the records that describe it.
  const bool live = device.IsDeviceConnection();
  // H: the header as it is to be; D: as the logger holds it. A header built anew holds no
  // password.
  std::vector<uint8_t> blank(length, 0);
  std::fill_n(blank.begin() + password.address, password.length, 0xFF);
  CMemBlock H;
  std::vector<uint8_t> D;
  bool held = false;
  if (!StartHeaderEdit(device, kKeyHeader, blank, H, D, held)) {
    SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, length, nullptr);
    return false;
  }

  const GENERAL_INFO* general = request->general;
  const LOGGING_INFO* logging = request->logging;

  // The readings area size the caller asks for; a size the logger cannot have keeps the
  // one it has.
  const uint32_t current = areaSize_;
  for (const uint32_t* wanted :
       {general != nullptr && Covers(general, &GENERAL_INFO::memoryCapacity) ? &general->memoryCapacity
                                                                              : nullptr,
        logging != nullptr && Covers(logging, &LOGGING_INFO::memoryCapacity) ? &logging->memoryCapacity
                                                                              : nullptr}) {
    if (wanted == nullptr) continue;
    const uint32_t size = LoadNative<uint32_t>(wanted);
    if (SetReadingAreaSize(size)) continue;
    if (!held) {
      SetError(Owner(), VMAPI_ERR_MEMORY_CORRUPT, size, nullptr);
      return false;
    }
    areaSize_ = current != 0 ? current : Number(H, kParamAreaSize);
  }

  if (const auto* x = reinterpret_cast<const ExtendedInfo*>(request->extended)) {
    if (Covers(x, &ExtendedInfo::trip)) SetParameter(H, GetField(x, &ExtendedInfo::trip), kParamTrip, 0);
    if (Covers(x, &ExtendedInfo::userText)) {
      char text[kUserTextField + 1] = {};
      std::memcpy(text, x->userText, kUserTextField);
      if (HasParameter(kParamUserText)) {
        SetParameterData(H, text, kParamUserText, 0);
      } else if (general != nullptr ? (GetField(general, &GENERAL_INFO::flags) &
                                        kGeneralFlagTextInDescription) != 0
                                     : Number(H, kParamTextInDescription) != 0) {
        SetParameterData(H, text, kParamDescription, 0);
      }
    }
  }

  if (!CheckReady(device)) return false;

  // The clock command, from an earlier one when the image holds it.
  CMemBlock C;
  bool cached = false;
  if (!BuildProgrammedClockCommand(C, device, cached)) return false;
  uint8_t* cmd = C.Data();

  const plat::SYSTEMTIME utc = plat::GetClock().UtcNow();
  const ClockChoice oldClock = ChooseProgrammedClock(general, *set);
  auto restoreClock = [&] { RestoreClock(oldClock); };

  // The readings limit.
  const uint32_t area = AreaSize();
  uint32_t L = 0;
  if (logging != nullptr) {
    if ((GetField(logging, &LOGGING_INFO::flags) & LOGGING_FLAG_LIMIT_PERCENT) != 0) {
      const double percent = GetField(logging, &LOGGING_INFO::limitPercent);
      L = percent >= 100.0 ? area : percent > 0.0 ? static_cast<uint32_t>(percent * area * 0.01) : 0;
    } else {
      L = GetField(logging, &LOGGING_INFO::readingLimit);
    }
  } else {
    L = cached ? GetBE(cmd + kClockLimit, 2) : Number(H, kParamReadingsLimit);
  }
  if (L == 0) L = 1;
  L = std::min(L, area);

  // The start: a start condition in a mode the logger offers starts it without a start time
  // (after the delay of a delayed start, which the header counts); in another mode, which
  // only the record read back carries (a start at a time), the logger keeps the start it
  // holds, delay and all. Without one the start time the logger holds is kept.
  const uint16_t startMode = logging != nullptr ? GetField(logging, &LOGGING_INFO::startMode) : 0;
  const bool keepStart = KeepsProgrammedStart(logging);
  uint32_t keptStart = KeptStartMinutes(cmd, cached, device);
  plat::SYSTEMTIME noStartTime{};
  TakeProgrammedStart(logging, 0, 0, noStartTime, keptStart);
  uint32_t delayMinutes = 0;
  if (logging != nullptr && !keepStart && startMode == kStartDelayed) {
    delayMinutes = DelayMinutes(GetField(logging, &LOGGING_INFO::startTime));
    // The byte would keep the delay's low bits, a start at another time than asked for.
    if (delayMinutes > kStartDelayMost) {
      restoreClock();
      SetError(Owner(), VMAPI_ERR_BAD_TIMES, delayMinutes, kStartDelayText);
      return false;
    }
  }

  // The interval.
  uint32_t interval = 0;
  if (logging != nullptr) {
    status_ &= static_cast<uint8_t>(~(kStatusOverwrite | kStatusBit2));
    interval = std::clamp<uint32_t>(GetField(logging, &LOGGING_INFO::interval), kIntervalStepSeconds,
                                    kIntervalMinutesMax * 60);
    cmd[kClockInterval] = static_cast<uint8_t>(std::max<uint32_t>(interval / 60, 1));
    PutBE(cmd + kClockLimit, 2, L);
  } else if (cached) {
    interval = cmd[kClockInterval] * kIntervalStepSeconds;
  } else {
    cmd[kClockInterval] = static_cast<uint8_t>(Number(H, kParamInterval));
    interval = cmd[kClockInterval] * kIntervalStepSeconds;
    PutBE(cmd + kClockLimit, 2, L);
  }
  if (request->channels != nullptr) status_ |= kStatusChannel0;
  status_ &= static_cast<uint8_t>(~kStatusOverwrite);

  // The clock, the kept start and the times the header keeps count from one base year:
  // raised until they all fit in the clock's 24-bit minutes.
  HeldTimes heldTimes = ReadHeldTimes(H, kTripTimes);
  // A device rebuilt from a file takes its trip's times from the records: the start, and
  // the latest reading, the number of readings after the first.
  const READINGS_INFO* readingsInfo = request->readingsInfo;
  if (!live && logging != nullptr && Covers(logging, &LOGGING_INFO::startTime)) {
    heldTimes.start = GetField(logging, &LOGGING_INFO::startTime);
    heldTimes.hasStart = true;
  }
  if (!live && readingsInfo != nullptr && Covers(readingsInfo, &READINGS_INFO::firstReadingTime)) {
    heldTimes.end = GetField(readingsInfo, &READINGS_INFO::firstReadingTime);
    const uint32_t count = GetField(readingsInfo, &READINGS_INFO::readingCount);
    if (count > 1) AdvanceSystemTime(heldTimes.end, uint64_t{count - 1} * interval);
    heldTimes.hasEnd = true;
  }
  // The status block of a rebuilt device counts from the year it was given: the times must
  // fit that one.
  const plat::SYSTEMTIME clockAt = ClockSetting(utc);
  const ClockFit fit{live ? &clockAt : nullptr, nullptr, 0, keptStart, &heldTimes, !live};
  if (!FitProgrammedClock(H, cmd, kTripTimes, fit, oldClock)) return false;
  cmd[kClockStatus] = static_cast<uint8_t>(status_ & kClockStatusMask);

  // Header parameters.
  SetParameter(H, NewTripStatus(ArmsNewTrip(logging)), kParamStatus, 0);
  if (areaSize_ == 0) SetReadingAreaSize(Number(H, kParamAreaSize));
  SetParameter(H, areaSize_, kParamAreaSize, 0);
  if ((set->StatusFlags() & kFamily134PasswordPending) != 0 &&
      !SetParameterData(H, set->Password().Text(), kParamPassword, 0)) {
    restoreClock();
    return false;
  }
  SetParameter(H, (set->StatusFlags() & kFamily134PasswordLevel1) != 0 ? 1 : 0, kParamProtect1, 0);
  SetParameter(H, (set->StatusFlags() & kFamily134PasswordLevel2) != 0 ? 1 : 0, kParamProtect2, 0);
  SetParameter(H, HardwareVersion(), kParamHardware, 0);
  // The zone the computer is in now, for a logger set from it; a rebuilt device records
  // none.
  if (live && HasParameter(kParamZoneRecorded)) EncodeZone(H, general);
  if (general != nullptr) {
    // The serial goes back only when the caller changed its text.
    char serial[17] = {};
    GetBytesClipped(serial, general, general->size, MemberOffset(&GENERAL_INFO::serial), 16);
    char now[24] = {};
    GetParameter(now, H, kParamSerial, 0);
    if (std::strcmp(serial, now) != 0 && !SetParameterData(H, serial, kParamSerial, 0)) {
      restoreClock();
      return false;
    }
    const bool textInDescription =
        (GetField(general, &GENERAL_INFO::flags) & kGeneralFlagTextInDescription) != 0;
    SetParameter(H, textInDescription ? 1 : 0, kParamTextInDescription, 0);
    if (HasParameter(kParamUserText) || !textInDescription) {
      char description[kDescriptionBytes + 1] = {};
      GetBytesClipped(description, general, general->size, MemberOffset(&GENERAL_INFO::description),
                      kDescriptionBytes);
      SetParameterData(H, description, kParamDescription, 0);
    }
  }
  SetParameter(H, interval < 60 ? interval : interval / 60, kParamInterval, 0);
  SetParameter(H, L, kParamReadingsLimit, 0);
  if (logging != nullptr && !keepStart) SetParameter(H, delayMinutes, kParamStartDelay, 0);
  EncodeStoredBytes(H, request->readingsInfo, kParamBytesStored, live && ArmsNewTrip(logging));

  // The channel record: the header holds channel 0's settings only.
  const uint16_t records = request->channels != nullptr ? request->channelCount : 0;
  for (uint16_t i = 0; i < records && i < set->ChannelCount() && i < 1; ++i) {
    const auto* r = static_cast<const CHANNEL_RECORD*>(SkipSizedRecords(request->channels, i));
    const CSensorChannel* channel = set->GetChannel(i);
    if (r->size < CHANNEL_RECORD_SIZE || channel == nullptr || (r->flags & CHANNEL_FLAG_ENABLED) == 0) {
      continue;
    }
    SetParameter(H, channel->GetSensorCode(), kParamSensorCode, 0);
    const MEASUREMENT_BLOCK& b = r->blocks[LowestBitIndex(kChannelTemperature)];
    if (channel->GetKind() == kChannelTemperature) {
      const FahrenheitLimits limits = ProgrammedLimits(b, *channel, 1.0);
      SetParameterData(H, &limits.low, kParamLowerLimit, 0);
      SetParameterData(H, &limits.high, kParamUpperLimit, 0);
      SetParameterData(H, &limits.third, kParamThirdValue, 0);
    }
    EncodeAlarmBits(H, *r);
    uint16_t second = 0;
    GetCapability(kCapAlarmCount2Max, &second);
    const bool used1 = r->alarmDelay1 != 0;
    const bool used2 = r->alarmDelay2 != 0 && second != 0;
    SetParameter(H, used1 ? std::min<uint32_t>(r->alarmDelay1 - 1u, kAlarmCountMax) : 0, kParamCount1, 0);
    SetParameter(H, used1 ? 1 : 0, kParamCount1Used, 0);
    SetParameter(H, used2 ? std::min<uint32_t>(r->alarmDelay2 - 1u, second) : 0, kParamCount2, 0);
    SetParameter(H, used2 ? 1 : 0, kParamCount2Used, 0);
    if (!used1 && !used2) {
      SetParameter(H, 0, kParamAlarm04, 0);
      SetParameter(H, 0, kParamAlarm08, 0);
    }
    if (channel->GetKind() == kChannelTemperature) EncodeThresholds(H, *channel, b);
  }

  // The plan: the clock command, the header bytes that differ from the logger's, the
  // restart.
  if (live && !AddClockCommand(transfer, C)) {
    restoreClock();
    return false;
  }
  if (!AddHeaderWrites(transfer, kKeyHeader, H.Data(), D.data(), length, held)) {
    restoreClock();
    return false;
  }
  // The logger takes up to 4.5 s to start again after the restart and hears nothing
  // meanwhile, whether it answers the command at once or only then: no request, of this
  // call or the next, goes to it before that time is over.
  const uint8_t data = kRestartData;
  if (live && !AddSubCommand(transfer, kRestartSubCommand, &data, 1, kRestartReplyMs, kRestartReplyMs)) {
    restoreClock();
    return false;
  }
  return true;
}

bool CModelType4::AddClockCommand(CBlockTransfer& transfer, const CMemBlock& command) const {
  CRequestBlocks blocks(true, true, true);
  // The logger answers with the command byte alone.
  if (!blocks.IsComplete() || !blocks.Request()->Assign(command) ||
      !AnswerWithByte(blocks, kClockCommand, kClockCommand, kItemClock) ||
      !transfer.AddRequest(blocks)) {
    SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, 336, nullptr);
    return false;
  }
  return true;
}
