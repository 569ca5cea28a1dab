// Programming a type-1 logger: the caller's records become one clock-and-start command and
// writes of the configuration bytes that differ from what the logger holds (header, segment
// and channel tables), with the restart sub-command when the logger has display options.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "devicelib/base/api_records.h"
#include "devicelib/base/byte_order.h"
#include "devicelib/base/check_sum.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/base/sized_record.h"
#include "devicelib/channels/counter_channel.h"
#include "devicelib/channels/linear_channel.h"
#include "devicelib/channels/sensor_channel.h"
#include "devicelib/channels/units.h"
#include "devicelib/context/library_context.h"
#include "devicelib/device/device.h"
#include "devicelib/locale/calendar.h"
#include "devicelib/loggers/family134/channel_set.h"
#include "devicelib/loggers/type1/model.h"
#include "devicelib/memory/block_transfer.h"
#include "devicelib/memory/memory_image.h"
#include "devicelib/memory/sparse_image.h"
#include "devicelib/memory/tagged_item_list.h"
#include "platform/clock.h"

using namespace type1;
using namespace family134;

namespace {

// The header's trip times and the year offset they count from.
constexpr CModelFamily134::TripTimeIds kTripTimes{kParamStartTime, kParamEndTime, kParamYearOffset};

double ScaleUp(double x, int p) { return x * std::pow(10.0, p); }

// A block of key and range from an image part, zero-filled where the image has nothing;
// false when the image does not hold the whole range.
bool FromImage(const CMemoryImage& image, int32_t key, uint32_t address, uint32_t length,
               CMemBlock& out) {
  out.Clear();
  out.SetRange(key, address, static_cast<int32_t>(length));
  std::vector<uint8_t> bytes(length, 0);
  const CSparseImage* part = image.PartForKey(key);
  const bool held = part != nullptr && part->IsCovered(address, length) &&
                    part->Read(bytes.data(), address, length, kImageReadStrict);
  out.SetData(bytes.data(), bytes.size());
  return held;
}

}  // namespace

bool CModelType1::EncodeInfo(CBlockTransfer& transfer, INFO_REQUEST* request, CDevice& device) {
  auto* set = OwnChannelSet<CChannelSetFamily134>(request, Owner());
  if (set == nullptr) return false;
  // A refused or failed plan leaves no new password waiting to be written.
  struct PendingPassword {
    CChannelSetFamily134* set;
    bool keep = false;
    ~PendingPassword() {
      if (!keep) set->SetStatusFlag(kFamily134PasswordPending, false);
    }
  } pending{set};

  const plat::SYSTEMTIME utc = plat::GetClock().UtcNow();
  const GENERAL_INFO* general = request->general;
  const LOGGING_INFO* logging = request->logging;
  const uint16_t M = MajorVersion();
  const bool wide = M == kMajorWide || M == kMajorHumid || M == kMajorCounter;

  // The header: as the library means it to be (H) and as the logger holds it (D).
  const uint32_t headerSize = HeaderSize();
  CMemBlock H;
  bool headerHeld = FromImage(device.WorkingImage(), kKeyHeader, 0, headerSize, H);
  // Majors 1 and 9 hold a fixed capacity, which any capacity a record names gives them: a
  // header made anew (a device loaded from a file) needs one.
  if (wide || !headerHeld) {
    const uint32_t fromGeneral = GetField(general, &GENERAL_INFO::memoryCapacity);
    const uint32_t fromLogging = GetField(logging, &LOGGING_INFO::memoryCapacity);
    if (!(fromGeneral != 0 && SetReadingCapacity(fromGeneral)) &&
        !(fromLogging != 0 && SetReadingCapacity(fromLogging)) && headerHeld) {
      if (capacityCode_ == 0) SetReadingCapacity(Number(H, kParamCapacityCode));
    }
  }
  if (!headerHeld && (MemorySize() == 0 || capacity_ == 0)) {
    SetError(Owner(), VMAPI_ERR_MEMORY_CORRUPT, 0, nullptr);
    return false;
  }
  CMemBlock D;
  if (!FromImage(device.DeviceImage(), kKeyHeader, 0, headerSize, D)) D.Assign(H);

  const CSensorChannel* c0 = set->GetChannel(0);
  {
    bool hasCheck = false;
    bool hasRaw = false;
    const bool check = Number(H, kParamInternalCheck, 0, &hasCheck) != 0;
    const uint32_t raw = Number(H, kParamInternalRaw, 0, &hasRaw);
    if (check && hasRaw && c0 != nullptr && c0->GetKind() == kChannelTemperature) {
      uint16_t status = 0;
      double v = 0.0;
      c0->RawToValue(&status, v, raw);
      ConvertTemperature(v, kUnitCelsius, c0->GetDisplayUnit());
      if (v > 125.0) {
        SetError(Owner(), VMAPI_ERR_PROGRAMMING_REFUSED, 0, nullptr);
        return false;
      }
    }
  }

  if (const auto* x = reinterpret_cast<const ExtendedInfo*>(request->extended)) {
    if (Covers(x, &ExtendedInfo::tripCounter)) {
      SetParameter(H, GetField(x, &ExtendedInfo::tripCounter), kParamTripCounter, 0);
    }
  }

  // The segment.
  CMemBlock S;
  CMemBlock SD;
  bool haveSegment = false;
  bool segmentNew = false;
  if (Answers(kCap1Segment) && segmentBase_ != 0) {
    haveSegment = true;
    segmentNew = !FromImage(device.WorkingImage(), kKeySegment, segmentBase_, kSegmentBytes, S);
    if (!segmentNew && device.IsDeviceConnection() && !CheckSegmentIdentity(S)) haveSegment = false;
    if (haveSegment && !FromImage(device.DeviceImage(), kKeySegment, segmentBase_, kSegmentBytes, SD)) {
      SD.Assign(S);
    }
  }

  // Readiness, from the version reply the logger gave last. A device held in a file is no
  // logger to protect: its file may come from one that was not ready.
  uint8_t reply[kVersionReplyBytes] = {};
  const bool replied =
      device.WorkingImage().Tagged().CopyOut(reply, sizeof reply, kVersionCommand) == sizeof reply;
  if (replied && device.IsDeviceConnection()) {
    if (Answers(kCap1InternalSensors) && c0 != nullptr) {
      uint16_t status = 0;
      double v = 0.0;
      c0->RawToValue(&status, v, reply[kReplyRaw0]);
      ConvertTemperature(v, kUnitCelsius, c0->GetDisplayUnit());
      if (v > GetLibraryOptions().lib.maxProgrammingTemperature) {
        SetError(Owner(), VMAPI_ERR_TOO_HOT, 0, nullptr);
        return false;
      }
    }
    if ((reply[kReplyFlags] & kReplyReady) == 0) {
      SetError(Owner(), VMAPI_ERR_TOO_HOT, 0, nullptr);
      return false;
    }
  }

  if (!CheckProgrammedStart(logging, device, *set)) return false;

  // The logger counts its interval in whole minutes, or in seconds below a minute where it
  // can: an interval it would keep as another one is refused, not changed.
  uint32_t shortest = 60;
  GetCapability(kCapShortestInterval, &shortest);
  const uint32_t asked =
      logging != nullptr ? std::clamp<uint32_t>(GetField(logging, &LOGGING_INFO::interval), shortest, 15300)
                         : 60;
  if (asked % 60 != 0 && !(Answers(kCap1IntervalSeconds) && asked <= 59)) {
    SetError(Owner(), VMAPI_ERR_BAD_TIMES, asked, nullptr);
    return false;
  }

  // The clock-and-start command, from an earlier one when the image holds it.
  CMemBlock C;
  bool present = false;
  if (!BuildProgrammedClockCommand(C, device, present)) return false;
  uint8_t* cmd = C.Data();

  // The clock's source and the time it is set to.
  const ClockChoice oldClock = ChooseProgrammedClock(general, *set);

  // Enabled channels.
  uint16_t channels = 0;
  GetCapability(kCapChannelCount, &channels);
  if (request->channels != nullptr && request->channelCount > 0) {
    for (uint16_t c = 0; c < 2 && c < request->channelCount; ++c) {
      if (c == 1 && channels < 2) break;
      const auto* r = static_cast<const CHANNEL_RECORD*>(SkipSizedRecords(request->channels, c));
      if (r->size < CHANNEL_RECORD_SIZE) continue;
      const bool on = (r->flags & CHANNEL_FLAG_ENABLED) != 0;
      const uint8_t bit = c == 0 ? kStatusChannel0 : kStatusChannel1;
      status_ = static_cast<uint8_t>(on ? (status_ | bit) : (status_ & ~bit));
      const CSensorChannel* channel = set->GetChannel(c);
      if (c == 1 && on && channel != nullptr && channel->GetKind() == kChannelHumidity) {
        status_ |= kStatusChannel0;
      }
    }
  }
  uint32_t b = ((status_ & kStatusChannel0) != 0 ? 1u : 0u) +
               (channels > 1 && (status_ & kStatusChannel1) != 0 ? 1u : 0u);
  if (b == 0) b = 1;

  // The readings limit, in bytes of b-channel reading sets.
  uint32_t limit = 0;
  if (logging != nullptr) {
    if ((GetField(logging, &LOGGING_INFO::flags) & LOGGING_FLAG_LIMIT_PERCENT) != 0) {
      const double percent = GetField(logging, &LOGGING_INFO::limitPercent);
      limit = percent < 100.0 ? static_cast<uint32_t>(percent * (capacity_ / b) * 0.01) : capacity_ / b;
    } else {
      limit = GetField(logging, &LOGGING_INFO::readingLimit);
    }
  } else if (present) {
    limit = GetBE(cmd + kClockLimit, 2) / b;
  } else {
    limit = Number(H, kParamReadingsLimit) / b;
  }
  // A limit the caller left as it reads keeps the logger's own: a wrapped memory reads as
  // the sets it holds, not as its limit.
  const uint8_t heldStatus = static_cast<uint8_t>(Number(D, kParamStatus));
  const bool limitAsRead = logging != nullptr &&
                           (GetField(logging, &LOGGING_INFO::flags) & LOGGING_FLAG_LIMIT_PERCENT) == 0 &&
                           b == EnabledChannels(heldStatus) && limit == ShownReadingsLimit(D, heldStatus, b);
  uint64_t N = limitAsRead ? Number(D, kParamReadingsLimit) : uint64_t{limit} * b;
  if (N == 0) N = b;
  N = std::min<uint64_t>(N, capacity_);

  // The zone the logger records.
  bool hasUtc = SetParameterData(H, nullptr, kParamUtcOffset, 0);
  if (hasUtc) {
    utcOffset_ = SecondsBetweenSystemTimes(plat::GetClock().LocalNow(), utc) / 60 * 60;
    SetParameter(H, static_cast<uint32_t>(utcOffset_), kParamUtcOffset, 0);
  } else {
    utcOffset_ = 0;
  }

  // Interval.
  uint32_t interval = 60;
  uint32_t intervalByte = 1;
  if (logging != nullptr) {
    interval = asked;
    if (Answers(kCap1IntervalSeconds)) {
      if (interval > 59) {
        intervalByte = interval / 60;
        status_ &= static_cast<uint8_t>(~kStatusSeconds);
      } else {
        intervalByte = interval;
        status_ |= kStatusSeconds;
      }
    } else {
      intervalByte = interval > 59 ? interval / 60 : 1;
    }
    if (intervalByte == 0) intervalByte = 1;
    interval = (Answers(kCap1IntervalSeconds) && (status_ & kStatusSeconds) != 0) ? intervalByte
                                                                                    : intervalByte * 60;
  } else if (present) {
    intervalByte = cmd[kClockInterval];
    interval = intervalByte * ((Answers(kCap1IntervalSeconds) && (status_ & kStatusSeconds) != 0) ? 1 : 60);
  } else {
    intervalByte = Number(H, kParamInterval);
    interval = IntervalSeconds(H);
  }

  // Start and end of the readings, and the clock; all three count from one base.
  bool startGiven = false;
  plat::SYSTEMTIME start{};
  uint32_t keptStart = KeptStartMinutes(cmd, present, device);
  startGiven = TakeProgrammedStart(logging, kStartAtTime, kStartAfterSpan, start, keptStart);
  if (startGiven) AddSecondsToSystemTime(start, -utcOffset_);
  // The trip's times that this plan leaves as they are, unless it arms a new trip.
  const HeldTimes heldTimes = ReadHeldTimes(H, kTripTimes);
  const plat::SYSTEMTIME clockAt = ClockSetting(utc);
  const bool newTrip = ArmsNewTrip(logging);
  const ClockFit fit{&clockAt, startGiven ? &start : nullptr, uint64_t{(N - 1) / b} * interval, keptStart,
                     newTrip ? nullptr : &heldTimes};
  if (!FitProgrammedClock(H, cmd, kTripTimes, fit, oldClock)) return false;

  // Options from the logging record.
  if (logging != nullptr) {
    const bool overwrite = GetField(logging, &LOGGING_INFO::readingLimit) == 0xFFFFFFFFu ||
                           (GetField(logging, &LOGGING_INFO::optionsSelected) & 2) != 0;
    SetStatusFlag(H, kFlagKindOverwrite, overwrite, 0);
    if (Answers(kCapLoggingOption0)) {
      SetStatusFlag(H, kFlagKindChannel0Extra,
                    (GetField(logging, &LOGGING_INFO::optionsSelected) & 1) != 0, 0);
    }
  }

  if ((status_ & (kStatusChannel0 | kStatusChannel1)) == 0) {
    SetStatusFlag(H, kFlagKindChannel, true, 0);
  }
  cmd[kClockStatus] = static_cast<uint8_t>(status_ & kClockStatusMask);
  if ((status_ & (kStatusChannel0 | kStatusChannel1)) == 0) cmd[kClockStatus] |= kStatusChannel0;
  if (logging != nullptr || !present) {
    cmd[kClockInterval] = static_cast<uint8_t>(intervalByte);
    PutBE(cmd + kClockLimit, 2, static_cast<uint32_t>(std::min<uint64_t>(N, capacityCode_)));
  }
  if (!AddEchoedRequest(transfer, C)) return false;

  // Header parameters.
  SetParameter(H, NewTripStatus(newTrip), kParamStatus, 0);
  if (wide) SetParameter(H, capacityCode_, kParamCapacityCode, 0);
  // A new password goes in only as the caller gave it: up to four digits, or nothing is
  // planned. The logger's own password stays as it is stored.
  if ((set->StatusFlags() & kFamily134PasswordPending) != 0 &&
      !SetParameterData(H, set->Password().Text(), kParamPassword, 0)) {
    if (!IsStorablePassword(set->Password().Text())) return false;
  }
  SetParameter(H, (set->StatusFlags() & kFamily134PasswordLevel1) != 0 ? 1 : 0, kParamProtectA, 0);
  SetParameter(H, (set->StatusFlags() & kFamily134PasswordLevel2) != 0 ? 1 : 0, kParamProtectB, 0);
  SetParameter(H, Secondary().MajorVersion(), kParamInitVersion, 0);
  // The texts go back only when the caller changed them: the serial's text does not give
  // back every byte it was made from.
  auto putText = [&](uint32_t id, const char* given, size_t width) {
    char now[40] = {};
    GetParameter(now, H, id, 0);
    std::string text(given, strnlen(given, width));
    if (text == now) return true;
    return SetParameterData(H, text.c_str(), id, 0);
  };
  if (const ABOUT_INFO* about = request->about) {
    if (about->size >= ABOUT_INFO_SIZE) {
      if (!putText(kParamSerial, about->serial, sizeof about->serial)) return false;
      putText(kParamDescription, about->description, sizeof about->description);
    }
  }
  if (general != nullptr) {
    const uint32_t size = general->size;
    char serial[17] = {};
    GetBytesClipped(serial, general, size, MemberOffset(&GENERAL_INFO::serial), 16);
    if (!putText(kParamSerial, serial, 16)) return false;
    SetParameter(H, (set->StatusFlags() & kSetDecoded) != 0 && (set->StatusFlags() & kFamily134SerialFlag) != 0 ? 1 : 0,
                 kParamSerialFlag, 0);
    char description[129] = {};
    GetBytesClipped(description, general, size, MemberOffset(&GENERAL_INFO::description),
                    size >= GENERAL_INFO_SIZE ? 128 : GENERAL_INFO_OLD_DESCRIPTION_LENGTH);
    putText(kParamDescription, description, sizeof description - 1);
    if ((GetField(general, &GENERAL_INFO::flags) & kGeneralFlagTooHot) == 0) {
      SetParameter(H, 0, kParamInternalRaw, 0);
    }
  }
  SetParameter(H, intervalByte, kParamInterval, 0);
  SetParameter(H, static_cast<uint32_t>(N), kParamReadingsLimit, 0);

  // A count of readings the caller left as the header shows it keeps the logger's own
  // bytes used: in a wrapped memory they are its write position, not its count.
  const READINGS_INFO* readings = request->readingsInfo;
  const uint16_t heldChannels = EnabledChannels(heldStatus);
  const bool countAsRead = readings != nullptr &&
                           GetField(readings, &READINGS_INFO::enabledChannels) == heldChannels &&
                           GetField(readings, &READINGS_INFO::readingCount) ==
                               ShownReadingBytes(D, heldStatus, heldChannels, false) / heldChannels;
  EncodeStoredBytes(H, countAsRead ? nullptr : readings, kParamBytesUsed, newTrip && device.IsDeviceConnection());

  // Temperature limits in tenths where a limit asks for them.
  bool tenfold = false;
  const uint16_t recordCount = request->channels != nullptr ? request->channelCount : 0;
  for (uint16_t c = 0; c < recordCount && c < set->ChannelCount(); ++c) {
    const auto* r = static_cast<const CHANNEL_RECORD*>(SkipSizedRecords(request->channels, c));
    const CSensorChannel* channel = set->GetChannel(c);
    if (r->size < CHANNEL_RECORD_SIZE || channel == nullptr || channel->GetKind() != kChannelTemperature) {
      continue;
    }
    // Only limits the logger keeps decide the scale it keeps them in: a channel without
    // them (the first of major 9) shows its range in their place.
    bool keepsLimits = false;
    Real(H, kParamUpperLimit, c, &keepsLimits);
    if (!keepsLimits) continue;
    const MEASUREMENT_BLOCK& mb = r->blocks[LowestBitIndex(kChannelTemperature)];
    double step = mb.alarmC;
    ConvertTemperatureDelta(step, kUnitFahrenheit, mb.unit);
    if (step > 25.5) {
      tenfold = false;
      break;
    }
    // A tenths digit of any value, however large (a limit from a file may be far out).
    auto tenths = [](double v) { return std::fmod(std::trunc(v * 10.0), 10.0) != 0.0; };
    if (tenths(mb.lowLimit) || tenths(mb.highLimit) || tenths(mb.alarmC)) tenfold = true;
  }
  if (recordCount > 0) SetParameter(H, tenfold ? 1 : 0, kParamTenfold, 0);
  bool alarmData = false;
  {
    bool has7 = false;
    const uint32_t p7 = Number(H, kParamAlarmsConfigured, 0, &has7);
    alarmData = has7 ? p7 != 0 : (set->StatusFlags() & (kSetAlarmsWithoutOption | kSetDisplayOptions)) != 0;
    if (haveSegment) alarmData = true;
  }

  // The channels.
  CMemBlock& A = haveSegment ? S : H;
  const bool display = (set->StatusFlags() & kSetDisplayOptions) != 0;
  uint32_t splitChannels = 0;
  for (uint16_t c = 0; c < recordCount && c < set->ChannelCount() && c < 2; ++c) {
    const auto* r = static_cast<const CHANNEL_RECORD*>(SkipSizedRecords(request->channels, c));
    CSensorChannel* channel = set->GetChannel(c);
    if (r->size < CHANNEL_RECORD_SIZE || channel == nullptr) continue;
    if ((r->flags & CHANNEL_FLAG_ENABLED) == 0) {
      if (haveSegment) {
        SetParameter(S, 0, kParamChannelDisplay28, c);
        SetParameter(S, 0, kParamAlarmC, c);
        SetParameter(S, 0, kParamAlarmD, c);
      }
      continue;
    }
    if (channel->TestFlags(kChannelFlagSplit)) ++splitChannels;
    const uint16_t kind = channel->GetKind();
    if (kind != kChannelCounter && kind != kChannelHumidity) {
      SetParameter(H, channel->GetSensorCode(), kParamSensorCode, c);
    }
    const MEASUREMENT_BLOCK& mb = r->blocks[LowestBitIndex(kind)];
    // The channel's record as the logger's header reads, in the caller's units: a limit the
    // caller left as it read keeps the logger's bytes, which a conversion back from another
    // unit need not give again (whole degrees Fahrenheit shown in Celsius), as long as the
    // scale the limits are kept in stays.
    auto asRead = std::make_unique<CHANNEL_RECORD>(*r);
    const bool read = DecodeChannelRecord(*asRead, c, c > 0 ? set->GetChannel(c - 1) : nullptr, channel, D,
                                          haveSegment ? &SD : nullptr, alarmData, display);
    const MEASUREMENT_BLOCK& held = asRead->blocks[LowestBitIndex(kind)];
    auto sameScale = [&] {
      if (kind == kChannelTemperature) return Number(D, kParamTenfold) == (tenfold ? 1u : 0u);
      return kind == kChannelHumidity || Number(D, kParamDecimals, c) == Number(H, kParamDecimals, c);
    };
    auto putLimits = [&](double low, double high, double step) {
      const bool keep = read && sameScale();
      if (!(keep && mb.lowLimit == held.lowLimit)) SetParameterData(H, &low, kParamLowerLimit, c);
      if (!(keep && mb.highLimit == held.highLimit)) SetParameterData(H, &high, kParamUpperLimit, c);
      if (!(keep && mb.alarmC == held.alarmC)) SetParameterData(H, &step, kParamStep, c);
    };
    // The label goes back only when the caller changed it: the logger's own bytes behind its
    // characters (spaces or a NUL) stay.
    auto putLabel = [&] {
      if (read && strncmp(r->textC, asRead->textC, 5) == 0) return;
      char label[8] = {};
      std::memcpy(label, r->textC, 5);
      SetParameterData(H, label, kParamLabel, c);
    };
    // The decimal exponent the logger keeps a scaled input's values at (linear,
    // thermocouple, counter): the one it holds while the caller left the decimals as they
    // read, which are more than the exponent where the range leaves room for them.
    bool hasExponent = false;
    const int heldExponent = static_cast<int>(Real(D, kParamDecimals, c, &hasExponent));
    const bool decimalsAsRead = read && hasExponent && r->decimals == asRead->decimals;
    auto putExponent = [&](int e) {
      if (!(hasExponent && e == heldExponent)) SetParameter(H, static_cast<uint32_t>(e), kParamDecimals, c);
    };
    // A scaled field takes the caller's value where the caller changed it (its value from
    // the record as read differs) or where the exponent changed; otherwise the logger's bytes
    // stay, which a value read and scaled back need not give again.
    auto scaledLeft = [&](bool same, int e) { return read && same && hasExponent && e == heldExponent; };
    // Whether the channel converts as the logger's did when it was read: its alarm thresholds
    // the caller left then keep their codes.
    bool conversionLeft = read;
    switch (kind) {
      case kChannelLinear: {
        SetParameter(H, 1, kParamSensorKind, c);
        const bool option = (r->flags & kChannelRecordLinearOption) != 0;
        SetParameter(H, option ? 1 : 0, kParamLinearOption, c);
        // The range's raw ends at the exponent, lowered until they fit the logger's 16 bits.
        struct Range {
          int d;
          double low;
          double high;
          uint32_t rawLow;
          uint32_t rawHigh;
        };
        const int first = decimalsAsRead ? heldExponent : r->decimals;
        auto rangeOf = [&](const CHANNEL_RECORD& record) {
          const MEASUREMENT_BLOCK& b = record.blocks[LowestBitIndex(kind)];
          Range out{first, b.rangeDLow, b.rangeDHigh, 0, 0};
          if ((record.flags & kChannelRecordLinearOption) != 0) out.low -= (out.high - out.low) * 0.25;
          while (out.d > 0 &&
                 (std::fabs(ScaleUp(out.low, out.d)) > 32767.0 || std::fabs(ScaleUp(out.high, out.d)) > 32767.0)) {
            --out.d;
          }
          out.rawLow = static_cast<uint32_t>(static_cast<int32_t>(ScaleUp(out.low, out.d)));
          out.rawHigh = static_cast<uint32_t>(static_cast<int32_t>(ScaleUp(out.high, out.d)));
          return out;
        };
        const Range mine = rangeOf(*r);
        const Range asHeld = rangeOf(*asRead);
        const int d = mine.d;
        const uint16_t decimals = static_cast<uint16_t>(d);
        channel->SetProperty(kPropValueDecimals, &decimals);
        channel->SetProperty(kPropHighEnd, &mine.high);
        channel->SetProperty(kPropLowEnd, &mine.low);
        putExponent(d);
        const bool lowLeft = scaledLeft(asHeld.d == d && asHeld.rawLow == mine.rawLow, d);
        const bool highLeft = scaledLeft(asHeld.d == d && asHeld.rawHigh == mine.rawHigh, d);
        if (!lowLeft) SetParameter(H, mine.rawLow, kParamRangeLow, c);
        if (!highLeft) SetParameter(H, mine.rawHigh, kParamRangeHigh, c);
        conversionLeft = lowLeft && highLeft;
        putLimits(ScaleUp(mb.lowLimit, d), ScaleUp(mb.highLimit, d),
                  ScaleUp(mb.alarmC > 0.0 ? mb.alarmC : 1.0, d));
        putLabel();
        break;
      }
      case kChannelCounter: {
        const uint32_t p = r->counterValue;
        const uint32_t q0 = r->counterValue2;
        if (p == 0 || q0 == 0) {
          SetError(Owner(), VMAPI_ERR_SENSOR_VALUES, c, nullptr);
          return false;
        }
        const double s = r->counterTemplateValue2 > 0.0 ? r->counterTemplateValue2 : 1.0;
        const double q = q0 == 0 ? 1.0 : q0;
        if (mb.rangeDHigh * (p / s) / q * interval > kCounterWrap) {
          SetError(Owner(), VMAPI_ERR_COUNTER_OVERFLOW, c, nullptr);
          return false;
        }
        // A logger with a counter input reads the counter's kind from the low nibble of its
        // sensor-type byte, the one channel 0 has elsewhere: the high nibble is not the
        // counter's, and stays as the logger holds it.
        SetParameter(H, 15, kParamSensorKind, 0);
        // Decimals the caller changed go back as the exponent they were read from: the full
        // scale gives the rest.
        const int e = decimalsAsRead ? heldExponent : r->decimals - CounterDecimals(mb.rangeDHigh, 0);
        // The counter's fields from a record: the channel takes its settings, whose prescale
        // and time base follow from them; the full scale and the scale at the exponent.
        struct Counter {
          uint16_t baseIndex = 0;
          uint16_t shift = 0;
          uint16_t multiplier = 0;
          uint32_t pulses = 0;
          double full = 0.0;
          double scale = 0.0;
        };
        auto counterOf = [&](const CHANNEL_RECORD& record) {
          Counter out;
          const double full = record.blocks[LowestBitIndex(kind)].rangeDHigh;
          const double k = record.counterTemplateValue2 > 0.0 ? record.counterTemplateValue2 : 1.0;
          const uint32_t base = record.counterValue2;
          const uint16_t decimals = record.decimals;
          const uint32_t seconds = interval;
          out.pulses = record.counterValue;
          channel->SetProperty(kPropFactor, &seconds);
          channel->SetProperty(kPropValueDecimals, &decimals);
          channel->SetProperty(kPropFullScale, &full);
          channel->SetProperty(kPropScale, &k);
          channel->SetProperty(kPropTimeBase, &base);
          channel->SetProperty(kPropPulses, &out.pulses);
          channel->GetProperty(kPropTimeBaseIndex, &out.baseIndex);
          channel->GetProperty(kPropPrescaleShift, &out.shift);
          channel->GetProperty(kPropPrescaleMultiplier, &out.multiplier);
          channel->SetProperty(kPropIntervalIndex, &out.baseIndex);
          out.full = std::trunc(ScaleUp(full, e));
          out.scale = std::trunc(ScaleUp(k, e));
          return out;
        };
        // The record as read first, so that the channel keeps the caller's settings.
        const Counter asHeld = read ? counterOf(*asRead) : Counter{};
        const Counter mine = counterOf(*r);
        const bool fullLeft = scaledLeft(asHeld.full == mine.full, e);
        // A full scale the logger cannot hold at the exponent (none of its 16 bits, or more),
        // or an exponent beyond its nibble, is refused.
        if (!fullLeft && (e < -8 || e > 7 || mine.full < 1.0 || mine.full > 65535.0)) {
          SetError(Owner(), VMAPI_ERR_SENSOR_VALUES, c, nullptr);
          return false;
        }
        const bool scaleLeft = scaledLeft(asHeld.scale == mine.scale, e);
        // The time-base index follows from the time base, and the prescale (settings 70
        // and 71) from the counter's settings and the interval: where the caller left them
        // as read, the logger keeps its own bytes, which another program may have worked
        // out otherwise than this library does.
        const bool baseLeft = read && mine.baseIndex == asHeld.baseIndex;
        const bool prescaleLeft = baseLeft && fullLeft && scaleLeft && mine.pulses == asHeld.pulses &&
                                  interval == IntervalSeconds(D);
        if (!baseLeft) SetParameter(H, mine.baseIndex, kParamTimeBaseIndex, c);
        if (!prescaleLeft) {
          SetParameter(H, mine.shift, kParamCounter71, c);
          SetParameter(H, mine.multiplier, kParamCounter70, c);
        }
        SetParameter(H, mine.pulses, kParamPulses, c);
        putExponent(e);
        if (!fullLeft) SetParameter(H, static_cast<uint32_t>(mine.full), kParamFullScale, c);
        if (!scaleLeft) SetParameter(H, static_cast<uint32_t>(std::clamp(mine.scale, 0.0, 65535.0)), kParamScale, c);
        conversionLeft = fullLeft && scaleLeft && mine.pulses == asHeld.pulses && mine.baseIndex == asHeld.baseIndex &&
                         mine.shift == asHeld.shift && mine.multiplier == asHeld.multiplier;
        putLimits(ScaleUp(mb.lowLimit, e), ScaleUp(mb.highLimit, e), ScaleUp(mb.alarmC > 0.0 ? mb.alarmC : 1.0, e));
        putLabel();
        break;
      }
      case kChannelThermocouple:
      case kChannelTemperature: {
        const int e = decimalsAsRead ? heldExponent : r->decimals;
        if (kind == kChannelThermocouple) {
          SetParameter(H, 2, kParamSensorKind, c);
          putExponent(e);
        }
        const FahrenheitLimits limits = ProgrammedLimits(mb, *channel, 1.0);
        const double low = limits.low;
        const double high = limits.high;
        const double step = limits.third;
        if (kind == kChannelThermocouple) {
          putLimits(ScaleUp(low, e), ScaleUp(high, e), ScaleUp(step, e));
        } else {
          const double k = tenfold ? 10.0 : 1.0;
          putLimits(low * k, high * k, step * k);
        }
        break;
      }
      case kChannelHumidity: {
        auto percent = [](double v) { return v < 0.0 ? 0.0 : v > 100.0 ? 1000.0 : v * 10.0; };
        putLimits(percent(mb.lowLimit), percent(mb.highLimit), mb.alarmC < 1.0 ? 1.0 : mb.alarmC);
        break;
      }
      default: continue;
    }
    if (Answers(kCapChannelAlarms) && alarmData) {
      const uint16_t options = r->alarmOptionsEnabled;
      SetParameter(A, (options & 0x21) != 0 ? 1 : 0, kParamAlarmA, c);
      SetParameter(A, (options & 0x02) != 0 ? 1 : 0, kParamAlarmB, c);
      SetParameter(A, (options & 0x04) != 0 ? 1 : 0, kParamAlarmC, c);
      SetParameter(A, (options & 0x08) != 0 ? 1 : 0, kParamAlarmD, c);
      if (r->alarmDelay1 == 0) {
        SetParameter(A, 0, kParamAlarmDelay, c);
        SetParameter(H, 0, kParamAlarmC, c);
        SetParameter(H, 0, kParamAlarmD, c);
      } else {
        SetParameter(A, std::min<uint32_t>(r->alarmDelay1 - 1u, 15), kParamAlarmDelay, c);
      }
      auto threshold = [&](double value) -> uint32_t {
        uint16_t lower = 0;
        uint16_t upper = 0;
        if (kind == kChannelHumidity && MinorVersion() > 2) {
          return static_cast<uint32_t>((value + 0.25) * 2.0);
        }
        ChannelArgs args;
        if (kind == kChannelCounter) {
          args.bits = 8;
          uint32_t base = 0;
          channel->GetProperty(kPropTimeBase, &base);
          args.period = base;
        }
        channel->ValueToRaw(lower, upper, value, mb.unit, false, args);
        return upper;
      };
      // A threshold the caller left keeps its code: a code read and converted back need not
      // give itself again.
      if (!(conversionLeft && mb.alarmA == held.alarmA)) SetParameter(A, threshold(mb.alarmA), kParamThresholdA, c);
      if (!(conversionLeft && mb.alarmB == held.alarmB)) SetParameter(A, threshold(mb.alarmB), kParamThresholdB, c);
    }
    if (haveSegment && display) {
      const bool shown = (r->channelOptions & kChannelOptionDisplay) != 0 ||
                         ((r->channelOptions & kChannelOptionDisplay) == 0 &&
                          (set->StatusFlags() & kSetAlarmsWithoutOption) == 0 &&
                          (r->alarmOptionsEnabled & 0x0C) == 0x0C);
      SetParameter(S, shown ? 1 : 0, kParamChannelDisplay28, c);
      SetParameter(S, (r->channelOptions & kChannelOptionAlarm) != 0 ? 1 : 0, kParamChannelDisplay32, c);
      const bool temperature = kind == kChannelTemperature || kind == kChannelThermocouple;
      SetParameter(S, temperature && (r->channelOptions & kChannelOptionFahrenheit) != 0 ? 1 : 0,
                   kParamAlarmH, c);
      uint16_t digits = 1;
      if (kind == kChannelThermocouple) {
        digits = 0;
      } else if (!temperature && kind != kChannelHumidity) {
        const double span = std::max(std::fabs(mb.rangeDLow), std::fabs(mb.rangeDHigh));
        digits = span <= 9.999 ? 3 : span <= 99.99 ? 2 : span <= 999.9 ? 1 : 0;
      }
      SetParameter(S, digits, kParamDisplayDigits, c);
      channel->SetProperty(kPropDisplayDecimals, &digits);
    }
  }
  if (haveSegment && recordCount > 0) {
    const auto* r0 = static_cast<const CHANNEL_RECORD*>(SkipSizedRecords(request->channels, 0));
    if (r0->size >= CHANNEL_RECORD_SIZE && r0->displayUnit != 0) {
      const uint32_t f = r0->displayUnit == kUnitFahrenheit ? 1 : 0;
      SetParameter(S, f, kParamAlarmF, 0);
      if (set->ChannelCount() == 2 && !Answers(kCapHumidityPages)) SetParameter(S, f, kParamAlarmF, 1);
    }
  }
  // A temperature and humidity logger's channels are split by its generation, not by this
  // bit, which from firmware 3.3 on is one of its option bits: it stays as the logger has it.
  if (recordCount > 0 && splitChannels == std::min<uint32_t>(set->ChannelCount(), recordCount) &&
      !Answers(kCapHumidityPages)) {
    SetParameter(H, 1, kParamSplitSensor, 0);
  }
  // The calibration area's check byte goes with every change of the area, and only then:
  // a check the logger holds over an area nobody changed stays as it reads.
  uint8_t area[32] = {};
  uint8_t heldArea[32] = {};
  if (GetParameter(area, H, kParamCalibration, 0) && GetParameter(heldArea, D, kParamCalibration, 0) &&
      std::memcmp(area, heldArea, sizeof area) != 0) {
    const auto check = static_cast<uint8_t>(CCheckSum::ValueOf(kCheckSumSum8, area, sizeof area));
    if (!SetParameterData(H, &check, kParamCalibrationCheck, 0)) return false;
  }

  // Writes of what differs from the logger's own bytes.
  auto writeDiff = [&](const CMemBlock& want, const CMemBlock& have, int32_t key, uint32_t base,
                       uint32_t length, bool whole) {
    const uint8_t* w = want.Data();
    const uint8_t* h = have.Data();
    for (uint32_t a = 0; a < length;) {
      if (!whole && w[a] == h[a]) {
        ++a;
        continue;
      }
      uint32_t k = std::min(WriteLength(base + a), length - a);
      uint32_t n = k;
      if (!whole) {
        while (n > 0 && w[a + n - 1] == h[a + n - 1]) --n;
      }
      if (n == 0) {
        ++a;
        continue;
      }
      CMemBlock block;
      block.SetRange(key, base + a, static_cast<int32_t>(n));
      if (!BuildMemoryWrite(block, w + a, n) || !AddEchoedRequest(transfer, block)) return false;
      a += n;
    }
    return true;
  };
  if (!writeDiff(H, D, kKeyHeader, 0, headerSize, !headerHeld)) return false;

  if (haveSegment) {
    if (segmentNew) {
      uint8_t* p = S.Data();
      PutBE(p, 2, kSegmentIdentityBytes);
      p[kSegmentFormatOffset] = kSegmentFormat;
      if (display) {
        SetParameter(S, Number(S, kParamChannelDisplay28, 0) != 0 || Number(S, kParamChannelDisplay28, 1) != 0,
                     kParamDisplay18, 0);
        SetParameter(S, 1, kParamDisplay23, 0);
        SetParameter(S, 0, kParamChannelDisplay30, 0);
        SetParameter(S, 0, kParamChannelDisplay30, 1);
        SetParameter(S, 0, kParamDisplay19, 0);
        SetParameter(S, 0, kParamDisplay25, 0);
      } else {
        SetParameter(S, 0, kParamDisplay18, 0);
        SetParameter(S, 0, kParamDisplay19, 0);
        SetParameter(S, 0, kParamChannelDisplay28, 0);
        SetParameter(S, 0, kParamChannelDisplay28, 1);
      }
      SetParameter(S, 0, kParamDisplay21, 0);
    }
    S.Data()[kSegmentCheckOffset] =
        static_cast<uint8_t>(CCheckSum::ValueOf(kCheckSumSum8, S.Data(), kSegmentCheckOffset));
    if (!writeDiff(S, SD, kKeySegment, segmentBase_, kSegmentCompared, false)) return false;
  }

  // Channel tables of loggers with display options whose channel configuration changed.
  if (haveSegment && display) {
    uint32_t firstAddress = 0;
    for (uint16_t c = 0; c < set->ChannelCount() && c < 2; ++c) {
      CSensorChannel* channel = set->GetChannel(c);
      if (channel == nullptr) continue;
      const uint16_t kind = channel->GetKind();
      if (kind == kChannelHumidity && c == 0) {
        SetError(Owner(), VMAPI_ERR_SENSOR_VALUES, c, nullptr);
        return false;
      }
      std::vector<uint32_t> ids;
      switch (kind) {
        case kChannelLinear: ids = {kParamDecimals, kParamRangeLow, kParamRangeHigh}; break;
        case kChannelCounter: ids = {kParamDecimals, kParamPulses, kParamFullScale, kParamScale}; break;
        case kChannelThermocouple: ids = {kParamDecimals}; break;
        case kChannelTemperature: break;
        case kChannelHumidity: continue;
        default:
          SetError(Owner(), VMAPI_ERR_SENSOR_UNSUPPORTED, kind, nullptr);
          return false;
      }
      bool changed = false;
      for (uint32_t id : ids) changed = changed || Number(H, id, c) != Number(D, id, c);
      if (kind == kChannelTemperature || kind == kChannelThermocouple) {
        changed = changed || Number(S, kParamAlarmF, c) != Number(SD, kParamAlarmF, c);
      }
      const uint32_t address = Number(S, kParamTableAddress, c);
      if (!changed || address == 0) continue;
      if (c == 1 && address == firstAddress) break;
      if (c == 0) firstAddress = address;
      std::unique_ptr<uint8_t[]> table(new (std::nothrow) uint8_t[kTableBufferBytes]());
      if (table == nullptr) {
        SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, kTableBufferBytes, nullptr);
        return false;
      }
      const bool temperature = kind == kChannelTemperature || kind == kChannelThermocouple;
      const uint16_t oldUnit = channel->GetDisplayUnit();
      if (temperature) {
        channel->SetDisplayUnit(Number(S, kParamAlarmF, c) != 0 ? kUnitFahrenheit : kUnitCelsius);
      }
      int32_t size = 0;
      const bool built = channel->BuildDisplayTable(nullptr, size, temperature ? 1 : 0) &&
                         size > 0 && static_cast<uint32_t>(size) <= kTableBufferBytes &&
                         channel->BuildDisplayTable(table.get(), size, temperature ? 1 : 0);
      if (temperature) channel->SetDisplayUnit(oldUnit);
      if (!built) {
        SetError(Owner(), VMAPI_ERR_SENSOR_UNSUPPORTED, kind, nullptr);
        return false;
      }
      for (uint32_t done = 0; done < static_cast<uint32_t>(size);) {
        const uint32_t n = std::min(WriteLength(address + done), static_cast<uint32_t>(size) - done);
        CMemBlock block;
        block.SetRange(kKeyTables, address + done, static_cast<int32_t>(n));
        if (!BuildMemoryWrite(block, table.get() + done, n) || !AddEchoedRequest(transfer, block)) {
          return false;
        }
        done += n;
      }
    }
  }

  if ((set->StatusFlags() & (kSetAlarmsWithoutOption | kSetDisplayOptions)) != 0) {
    const uint8_t data = kRestartData;
    if (!AddSubCommand(transfer, kRestartSubCommand, &data, 1, 0)) return false;
  }
  set->SetStatusFlag(kFamily134PasswordPending, false);
  pending.keep = true;
  return true;
}
