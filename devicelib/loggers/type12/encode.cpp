// Programming a type-12 logger: the caller's records become a plan of writes of the
// changed configuration bytes, framed by two status writes that stop the logger and set it
// going again, with the control register, the display table and the clock.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "devicelib/base/sized_record.h"
#include "devicelib/loggers/logger_clock.h"
#include "devicelib/memory/block_transfer.h"
#include "devicelib/device/device.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/memory/memory_image.h"
#include "devicelib/channels/sensor_channel.h"
#include "devicelib/memory/sparse_image.h"
#include "devicelib/channels/temperature_channel_type12.h"
#include "devicelib/channels/units.h"
#include "devicelib/locale/calendar.h"
#include "devicelib/loggers/type12/channel_set.h"
#include "devicelib/loggers/type12/model.h"
#include "devicelib/loggers/type12/codes.h"
#include "platform/clock.h"

using namespace type12;

namespace {

// Restores a channel's native unit when it goes out of scope.
class NativeUnitScope {
 public:
  NativeUnitScope(CSensorChannel* channel, uint16_t unit) : channel_(channel) {
    if (channel_ == nullptr) return;
    channel_->GetProperty(kPropNativeUnit, &old_);
    channel_->SetProperty(kPropNativeUnit, &unit);
  }
  ~NativeUnitScope() {
    if (channel_ != nullptr && old_ != 0) channel_->SetProperty(kPropNativeUnit, &old_);
  }
  NativeUnitScope(const NativeUnitScope&) = delete;
  NativeUnitScope& operator=(const NativeUnitScope&) = delete;

 private:
  CSensorChannel* channel_;
  uint16_t old_ = 0;
};

}  // namespace

bool CModelType12::ClockMinutesOf(const plat::SYSTEMTIME& time, uint32_t& minutes,
                                  uint32_t& seconds) const {
  plat::SYSTEMTIME base{};
  base.wYear = GetClockBaseYear();
  base.wMonth = 1;
  base.wDay = 1;
  const int64_t days = DaysBetweenSystemTimes(time, base);
  const int64_t total = days * 86400 + int64_t{time.wHour} * 3600 + int64_t{time.wMinute} * 60 +
                        time.wSecond;
  // The logger counts minutes in 24 bits from 2000: it cannot hold a time before then or
  // after 2031-11-24 20:15, and a wrapped count would set it decades back.
  if (time.wMonth < 1 || time.wMonth > 12 || total < 0 || total / 60 > kClockMinuteLimit) {
    SetError(Owner(), VMAPI_ERR_BAD_TIMES, 0, kClockRangeText);
    return false;
  }
  minutes = static_cast<uint32_t>(total / 60);
  seconds = static_cast<uint32_t>(total % 60);
  return true;
}

bool CModelType12::EncodeInfo(CBlockTransfer& transfer, INFO_REQUEST* request, CDevice& device) {
  if (request == nullptr) {
    SetError(Owner(), VMAPI_ERR_PARAMETER, 0, nullptr);
    return false;
  }
  // The logger must say that it is ready to be programmed.
  uint8_t identity[8] = {};
  const CSparseImage* registers = device.DeviceImage().PartForKey(kKeyRegisters);
  if (registers == nullptr ||
      !registers->Read(identity, kIdentityAddress, kRegisterBlockBytes, kImageReadStrict)) {
    SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return false;
  }
  if ((identity[kConditionAddress - kIdentityAddress] & kConditionReady) == 0) {
    SetError(Owner(), VMAPI_ERR_TOO_HOT, 0, nullptr);
    return false;
  }

  // W: the configuration as it is to be; D: as the logger confirmed it.
  uint8_t bytes[kConfigSize] = {};
  const CSparseImage* working = device.WorkingImage().PartForKey(kKeyConfig);
  if (working == nullptr || !working->Read(bytes, 0, kConfigSize, kImageReadStrict)) {
    SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return false;
  }
  CMemBlock W;
  W.SetRange(kKeyConfig, 0, kConfigSize);
  if (!W.SetData(bytes, kConfigSize)) {
    SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, kConfigSize, nullptr);
    return false;
  }
  uint8_t D[kConfigSize];
  std::memcpy(D, bytes, kConfigSize);
  const CSparseImage* confirmed = device.DeviceImage().PartForKey(kKeyConfig);
  if (confirmed != nullptr && confirmed->IsCovered(0, kConfigSize)) {
    confirmed->Read(D, 0, kConfigSize, kImageReadStrict);
  }

  auto num = [&](uint32_t id) {
    uint64_t v = 0;  // wide enough for every numeric output
    GetParameter(&v, W, id, 0);
    return static_cast<uint32_t>(v);
  };
  auto get8 = [&](uint32_t id) { return static_cast<uint8_t>(num(id)); };
  auto get16 = [&](uint32_t id) { return static_cast<uint16_t>(num(id)); };
  auto set = [&](uint32_t id, uint32_t value) { SetParameter(W, value, id, 0); };

  // The trip number: the caller's where the caller changed the one this handle reported
  // to it; otherwise the logger's, one up when readings were stored since the last
  // programming (a new trip begins). A number passed back as it was read may be older than
  // the logger's (another program began a later trip since), and a number that went back
  // would let a later trip pass for an earlier one. On the line, programming has just
  // read the logger again, and that read is the last report: the caller's record came
  // from the one before it.
  const uint16_t stored = get16(kParamStoredReadings);
  uint16_t trip = get16(kParamTripNumber);
  const auto* extended = reinterpret_cast<const ExtendedInfo*>(request->extended);
  const std::optional<uint16_t> reported = tripsReported_[device.IsDeviceConnection() ? 0 : 1];
  if (Covers(extended, &ExtendedInfo::tripNumber) && reported.has_value() &&
      GetField(extended, &ExtendedInfo::tripNumber) != *reported) {
    trip = GetField(extended, &ExtendedInfo::tripNumber);
  } else if (stored != 0) {
    ++trip;
  }
  set(kParamTripNumber, trip);

  // A logger stopped by a programming that did not finish holds only its unit bit and
  // the programming bit; it takes up the status that programming meant to leave, or,
  // when that is not known here, comes out of the programming state stopped.
  uint8_t O = get8(kParamOptionByte);
  uint8_t s = get8(kParamStatusByte);
  if ((s & 0x7F) == kStatusReprogramming) {
    s = resumeStatus_ != 0xFFFF ? static_cast<uint8_t>(resumeStatus_)
                                : static_cast<uint8_t>(s & ~kStatusReprogramming);
  }

  // The general record.
  const GENERAL_INFO* general = request->general;
  const uint32_t generalSize = general != nullptr ? general->size : 0;
  uint16_t clockMode = 0;
  if (general != nullptr) {
    const uint16_t flags = GetField(general, &GENERAL_INFO::flags);
    O = static_cast<uint8_t>((O & ~kOptionGeneral) |
                             ((flags & kGeneralFlagOption) != 0 ? kOptionGeneral : 0));
    char description[kParams[kParamDescription].length + 1] = {};
    GetBytesClipped(description, general, generalSize, MemberOffset(&GENERAL_INFO::description),
                    sizeof description - 1);
    SetParameterData(W, description, kParamDescription);
    // Radio loggers do not report their status word (the decoder leaves the field 0), so
    // the word is written only when the caller changed what was reported.
    const uint16_t reported = radio_ != 0 ? 0 : get16(kParamStatusWord);
    const uint16_t word = GetField(general, &GENERAL_INFO::readyPercent);
    if (word != reported) set(kParamStatusWord, word);
    clockMode = (flags & GENERAL_FLAG_CLOCK_MODE) >> GENERAL_CLOCK_MODE_SHIFT;
    if (clockMode != GENERAL_CLOCK_KEEP) {
      const plat::ZoneInfo zone = plat::GetClock().Zone();
      set(kParamZone, static_cast<uint32_t>(static_cast<int16_t>(zone.bias / 30)));
      set(kParamDaylight, zone.state == plat::DaylightState::Daylight ? 1 : 0);
      set(kParamZoneRecorded, 1);
    }
  }

  // The logging record.
  if (const LOGGING_INFO* logging = request->logging) {
    set(kParamStoredReadings, 0);
    const uint32_t minutes = GetField(logging, &LOGGING_INFO::interval) / 60;
    set(kParamInterval, std::clamp<uint32_t>(minutes, 1, kIntervalMinutesMax));
    // The ring starts empty.
    s = static_cast<uint8_t>((s & ~(kStatusWrapped | kStatusReprogramming)) | kStatusProgrammed);
    const uint16_t flags = GetField(logging, &LOGGING_INFO::flags);
    if ((flags & LOGGING_FLAG_START_CONDITION) != 0) {
      s |= kStatusArmed;
      set(kParamChannelOptions, get8(kParamChannelOptions) | kChannelOptionsProgrammed);
    } else {
      s &= static_cast<uint8_t>(~kStatusArmed);
    }
    uint32_t limit = kReadingCapacity;
    if ((flags & LOGGING_FLAG_LIMIT_PERCENT) != 0) {
      const double percent = GetField(logging, &LOGGING_INFO::limitPercent);
      if (percent > 0.0 && percent < 100.0) {
        limit = static_cast<uint32_t>(percent * kReadingCapacity / 100.0);
      }
    } else {
      const uint32_t count = GetField(logging, &LOGGING_INFO::readingLimit);
      if (count != 0 && count <= kReadingCapacity) limit = count;
    }
    set(kParamReadingLimit, limit);
    set(kParamWritePosition, kFirstReadingAddress);
    set(kParamOldestReading, kFirstReadingAddress);
    set(kParamMarker36, 0);
    set(kParamMarker39, 0);
    set(kParamStartTime, 0);
    set(kParamBytes45, 0);
    set(kParamByte43, 255);
    for (Param id : {kParamByte42, kParamByte44, kParamByte35Low, kParamByte35High,
                     kParamByte34Low, kParamByte34High}) {
      set(id, 0);
    }
    switch (GetField(logging, &LOGGING_INFO::startMode)) {
      case kStartModeDelayed: {
        const plat::SYSTEMTIME delay = GetField(logging, &LOGGING_INFO::startTime);
        uint32_t total = (uint32_t{delay.wDay} * 24 + delay.wHour) * 60 + delay.wMinute +
                         (delay.wSecond != 0 ? 1 : 0);
        s |= kStatusStartNow;
        set(kParamStartDelay, std::min<uint32_t>(total, 255));
        break;
      }
      case kStartModeNow:
        s |= kStatusStartNow;
        set(kParamStartDelay, 0);
        break;
      case kStartModeAtTime: s &= static_cast<uint8_t>(~kStatusStartNow); break;
      default: break;
    }
  }

  // The channel record.
  CChannelSet* channels = request->channelSet;
  CSensorChannel* channel = channels != nullptr ? channels->GetChannel(0) : nullptr;
  if (request->channels != nullptr && request->channelCount > 0 &&
      request->channels->size >= CHANNEL_RECORD_SIZE) {
    const CHANNEL_RECORD& r = *request->channels;
    uint8_t options = kChannelOptionsProgrammed;
    if ((r.alarmOptionsEnabled & kAlarmOptionA) != 0) options |= kChannelOptionA;
    if ((r.alarmOptionsEnabled & kAlarmOptionB) != 0) options |= kChannelOptionB;
    // A count the caller left as it read keeps the logger's off bit: a count of 0 shows the
    // same with the bit set or clear.
    const uint8_t heldOptions = get8(kParamChannelOptions);
    auto off = [&](uint16_t count, uint32_t id, uint8_t bit) -> uint8_t {
      if (count == AlarmCountShown(heldOptions, get8(id), bit)) return heldOptions & bit;
      return count == 0 ? bit : 0;
    };
    options |= off(r.alarmDelay2, kParamAlarmCount2, kChannelOptionAlarm2Off);
    options |= off(r.alarmDelay1, kParamAlarmCount1, kChannelOptionAlarm1Off);
    set(kParamChannelOptions, options);
    set(kParamAlarmCount1, std::min<uint16_t>(r.alarmDelay1, kAlarmCountMax));
    set(kParamAlarmCount2, std::min<uint16_t>(r.alarmDelay2, kAlarmCountMax));
    s = static_cast<uint8_t>((s & ~kStatusCelsius) |
                             ((r.displayUnit & kUnitFahrenheit) != 0 ? 0 : kStatusCelsius));
    if (channel != nullptr) {
      const uint16_t native = (s & kStatusCelsius) != 0 ? kUnitCelsius : kUnitFahrenheit;
      NativeUnitScope scope(channel, native);
      const MEASUREMENT_BLOCK& block = r.blocks[kMeasurementBlock];
      uint16_t lower = 0;
      uint16_t upper = 0;
      if (channel->ValueToRaw(lower, upper, block.lowLimit, block.unit, false)) {
        set(kParamLowerAlarm, upper & 0xFF);
      }
      if (channel->ValueToRaw(lower, upper, block.highLimit, block.unit, false)) {
        set(kParamUpperAlarm, lower & 0xFF);
      }
      double delta = block.alarmC;
      ConvertTemperatureDelta(delta, native, block.unit);
      SetParameterData(W, &delta, kParamThirdAlarm);
    }
  }

  // Password and protection levels.
  auto* own = dynamic_cast<CChannelSetType12*>(channels);
  if (own != nullptr) {
    const bool pending = (channels->StatusFlags() & kType12PasswordPending) != 0;
    uint8_t password[kPasswordBytes];
    std::memcpy(password, W.GetDataAt(kPasswordAddress), kPasswordBytes);
    if (!EncodePassword(own->Password().Text(), password)) {
      if (pending) {
        // A new password the logger cannot hold: nothing is written, and the next read
        // brings back the logger's own password.
        channels->SetStatusFlag(kType12PasswordPending, false);
        SetError(Owner(), VMAPI_ERR_LINKAGE, 0, nullptr);
        return false;
      }
    } else {
      W.Write(password, kPasswordBytes, kPasswordAddress);
    }
  }
  if (channels != nullptr) {
    const uint32_t levels = channels->StatusFlags();
    O = static_cast<uint8_t>((O & ~(kOptionPasswordLevel1 | kOptionPasswordLevel2)) |
                             ((levels & kType12PasswordLevel1) != 0 ? kOptionPasswordLevel1 : 0) |
                             ((levels & kType12PasswordLevel2) != 0 ? kOptionPasswordLevel2 : 0));
    channels->SetStatusFlag(kType12PasswordPending, false);
  }
  set(kParamOptionByte, O);
  set(kParamStatusByte, s);

  // The clock is checked before anything is planned: a time the logger cannot hold is
  // refused while the logger still runs as it was.
  const bool setsClock = general != nullptr && clockMode != GENERAL_CLOCK_KEEP;
  uint16_t clockSource = clockSource_;
  int32_t clockOffset = clockOffset_;
  if (setsClock && device.IsDeviceConnection()) {
    clockSource = clockMode;
    clockOffset = ClockOffsetForMode(clockMode, GetField(general, &GENERAL_INFO::clock));
  }
  if (setsClock && clockSource != 0) {
    plat::SYSTEMTIME t = plat::GetClock().UtcNow();
    AddSecondsToSystemTime(t, clockOffset);
    uint32_t minutes = 0;
    uint32_t seconds = 0;
    if (!ClockMinutesOf(t, minutes, seconds)) return false;
  }

  auto write = [&](int32_t key, uint32_t address, const uint8_t* data, uint32_t length) {
    CMemBlock block;
    block.SetRange(key, address, static_cast<int32_t>(length));
    return BuildMemoryWrite(block, data, length) && AddWriteRequest(transfer, block);
  };
  const uint8_t zero[5] = {};

  // Stop the logger (only its unit bit and the programming bit stay).
  const uint8_t stop = static_cast<uint8_t>((s & (kStatusCelsius | kStatusReprogramming)) |
                                            kStatusReprogramming);
  if (!write(kKeyConfig, kStatusByteAddress, &stop, 1) ||
      !write(kKeyRegisters, kControlAddress, zero, 1)) {
    return false;
  }

  // The changed configuration bytes; the status byte goes separately. A new password goes
  // first, before the option byte that may turn its protection on: a line cut between the
  // two leaves a logger that asks for a password its users know.
  const uint8_t* w = W.Data();
  const uint32_t pw = kPasswordAddress;
  const bool passwordFirst = std::memcmp(w + pw, D + pw, kPasswordBytes) != 0;
  if (passwordFirst && !write(kKeyConfig, pw, w + pw, kPasswordBytes)) return false;
  for (uint32_t a = 0; a < kConfigSize;) {
    if (w[a] == D[a] || (passwordFirst && a >= pw && a < pw + kPasswordBytes)) {
      ++a;
      continue;
    }
    if (a == kStatusByteAddress) {
      a = kStatusByteAddress + 1;
      continue;
    }
    uint32_t k = GetWriteLength(a);
    if (a < kStatusByteAddress && a + k > kStatusByteAddress) k = kStatusByteAddress - a;
    if (passwordFirst && a < pw && a + k > pw) k = pw - a;
    k = std::min(k, kConfigSize - a);
    uint32_t n = k;
    while (n > 1 && w[a + n - 1] == D[a + n - 1]) --n;
    if (!write(kKeyConfig, a, w + a, n)) return false;
    a += k;
  }

  // A new native unit needs the display table of that unit.
  if (((s ^ D[kStatusByteAddress]) & kStatusCelsius) != 0 && channel != nullptr) {
    const uint16_t native = (s & kStatusCelsius) != 0 ? kUnitCelsius : kUnitFahrenheit;
    NativeUnitScope scope(channel, native);
    uint8_t table[512] = {};
    int32_t size = 0;
    if (!channel->BuildDisplayTable(nullptr, size, 1) || size != static_cast<int32_t>(kDisplayTableBytes) ||
        !channel->BuildDisplayTable(table, size, 1)) {
      SetError(Owner(), VMAPI_ERR_SENSOR_UNSUPPORTED, kChannelTemperature, nullptr);
      return false;
    }
    for (uint32_t done = 0; done < kDisplayTableBytes;) {
      const uint32_t address = kDisplayTableAddress + done;
      const uint32_t n = std::min({kDisplayTableBytes - done, kWriteMost, GetWriteLength(address)});
      if (!write(kKeyConfig, address, table + done, n)) return false;
      done += n;
    }
  }

  // The clock: the time goes in as the write is sent (PrepareRequest).
  if (setsClock) {
    if (!write(kKeyRegisters, kClockAddress, zero, sizeof zero)) return false;
    clockSource_ = clockSource;
    clockOffset_ = clockOffset;
  }

  // Set the logger going with its new status.
  if (!write(kKeyConfig, kStatusByteAddress, &s, 1) ||
      !write(kKeyRegisters, kControlAddress, zero, 1)) {
    return false;
  }
  resumeStatus_ = s;
  return true;
}
