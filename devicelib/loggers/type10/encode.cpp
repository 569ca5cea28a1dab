// Programming a type-10 logger: the caller's records edit a copy of the configuration, and
// the plan stops the logger, writes the bytes that differ from what the logger holds, sets
// its clock and start time, gives it its run control byte and restarts it.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "devicelib/base/error_reporting.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/base/sized_record.h"
#include "devicelib/channels/sensor_channel.h"
#include "devicelib/device/device.h"
#include "devicelib/locale/calendar.h"
#include "devicelib/loggers/logger_clock.h"
#include "devicelib/loggers/type10/channel_set.h"
#include "devicelib/loggers/type10/model.h"
#include "devicelib/memory/block_transfer.h"
#include "devicelib/memory/memory_image.h"
#include "devicelib/memory/sparse_image.h"
#include "platform/clock.h"

using namespace type10;

namespace {

// The configuration bytes programming may write, in groups that a write never spans; the
// bytes between them (the ring, the clock and battery state, the calibration addresses)
// belong to the logger.
struct Range {
  uint32_t first;
  uint32_t last;
};
// Both ends are inclusive and the groups ascend; the write loop in EncodeInfo walks them in this
// order and ends each run at the group's last byte. A byte outside these groups is never sent,
// even when an edit changed it in the copy.
constexpr Range kWritable[] = {{16, 20}, {25, 28}, {56, 65}, {71, 79}, {85, 93}, {128, 207}};
// Ties the table to the model's own limit: 207 + 1 must be kProgrammedEnd, so a longer last group
// does not compile until both are changed together.
static_assert(kWritable[std::size(kWritable) - 1].last + 1 == kProgrammedEnd);

// Moves one bit from position from to position to and drops the rest: Bit(0x10, 4, 3) gives 0x8.
uint16_t Bit(uint32_t value, int from, int to) {
  return static_cast<uint16_t>(((value >> from) & 1u) << to);
}

}  // namespace

// Edits W, a copy of the configuration, from whichever records the request carries, then queues
// the writes in the order the logger needs them: stop, changed bytes, clock, start time, run
// control byte, restart. A record that is absent leaves its part of W as the images held it. On
// false the transfer may already hold some of the writes, so the caller must not treat it as
// complete.
bool CModelType10::EncodeInfo(CBlockTransfer& transfer, INFO_REQUEST* request, CDevice& device) {
  if (request == nullptr) {
    SetError(Owner(), VMAPI_ERR_PARAMETER, 0, nullptr);
    return false;
  }
  // A logger that says it is not in a condition to be programmed is left alone.
  if (const TAGGED_ITEM* identity = device.DeviceImage().Tagged().Find(kIdentifyReply)) {
    // The size is tested before the index: an identity reply too short to hold the condition byte
    // does not block the programming.
    if (identity->data.size() > kIdentityCondition &&
        (identity->data[kIdentityCondition] & kConditionOk) == 0) {
      SetError(Owner(), VMAPI_ERR_TOO_HOT, 0, nullptr);
      return false;
    }
  }

  // W: the configuration as it is to be; D: as the logger holds it.
  uint8_t bytes[kConfigSize] = {};
  const CSparseImage* working = device.WorkingImage().PartForKey(kKeyConfig);
  // True only when the working image covers the whole configuration. Otherwise there is nothing to
  // compare with, and no memory bytes are queued further down, only the records.
  const bool compare =
      working != nullptr && working->Read(bytes, 0, kConfigSize, kImageReadStrict);
  uint8_t D[kConfigSize];
  std::memcpy(D, bytes, kConfigSize);
  if (compare) {
    // What the logger itself confirmed is the better base for the comparison, but only when it
    // covers every byte. W still starts from the working image, so a difference between the two
    // images is written along with the caller's edits.
    const CSparseImage* confirmed = device.DeviceImage().PartForKey(kKeyConfig);
    if (confirmed != nullptr && confirmed->IsCovered(0, kConfigSize)) {
      confirmed->Read(D, 0, kConfigSize, kImageReadStrict);
    }
  } else {
    // Without the configuration the memory size has to come from the caller, first from the
    // general record, then from the logging record. It is needed below to work out the number of
    // samples, so having neither is an error.
    uint32_t capacity = 0;
    if (!ReadRecordAt(request->general, MemberOffset(&GENERAL_INFO::memoryCapacity), capacity) &&
        !ReadRecordAt(request->logging, MemberOffset(&LOGGING_INFO::memoryCapacity), capacity)) {
      SetError(Owner(), VMAPI_ERR_MEMORY_CORRUPT, 0, nullptr);
      return false;
    }
    capacity_ = capacity;
  }
  CMemBlock W;
  W.SetRange(kKeyConfig, 0, kConfigSize);
  if (!W.SetData(bytes, kConfigSize)) {
    SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, kConfigSize, nullptr);
    return false;
  }
  // Reads a parameter from W, not from the images, so it sees the edits made so far. The result of
  // GetParameter is not looked at; v starts at zero for the case that nothing is stored in it.
  auto num = [&](uint32_t id, uint32_t c = 0) {
    uint64_t v = 0;  // wide enough for every numeric output
    GetParameter(&v, W, id, c);
    return static_cast<uint32_t>(v);
  };
  auto set = [&](uint32_t id, uint32_t value, uint32_t c = 0) { SetParameter(W, value, id, c); };
  auto setData = [&](uint32_t id, const void* value, uint32_t c = 0) {
    SetParameterData(W, value, id, c);
  };
  CChannelSet* channels = request->channelSet;
  // Null when the request has no channel set or one of another class; the password is then left as
  // W holds it.
  auto* own = dynamic_cast<CChannelSetType10*>(channels);

  // The run control byte without the logger's own state bits; a programming that stopped
  // the logger and did not finish left the byte it meant to set.
  uint8_t R = static_cast<uint8_t>(pendingRun_ != 0xFFFF ? pendingRun_ : num(kParamRunControl));
  R &= static_cast<uint8_t>(~kRunState);

  // The adjustment.
  const auto* extended = reinterpret_cast<const ExtendedInfo*>(request->extended);
  if (Covers(extended, &ExtendedInfo::adjustment)) {
    const uint16_t reference = GetField(extended, &ExtendedInfo::reference);
    const uint16_t adjustment = GetField(extended, &ExtendedInfo::adjustment);
    set(kParamReference, reference);
    // When the adjustment is switched off its stored amount stays as it was; only the reference
    // and the on flag change. When on, the low seven bits of the reference are added: reference
    // 0x85 and adjustment 3 store 5 + 3 = 8.
    const bool on = (adjustment & kAdjustmentOff) == 0;
    if (channels != nullptr) channels->SetStatusFlag(kType10AdjustmentOn, on);
    set(kParamAdjustmentOn, on ? 1 : 0);
    if (on) set(kParamAdjustment, (reference & 0x7Fu) + adjustment);
  }

  // The general record: the description and how the clock is to be set.
  const GENERAL_INFO* general = request->general;
  uint16_t clockMode = GENERAL_CLOCK_KEEP;
  if (general != nullptr) {
    const uint32_t size = general->size;
    // One byte longer than the field and zeroed, so a description that fills its whole width is
    // still terminated.
    char description[kGeneralDescriptionWidth + 1] = {};
    GetBytesClipped(description, general, size, MemberOffset(&GENERAL_INFO::description),
                    kGeneralDescriptionWidth);
    setData(kParamDescription, description);
    clockMode = static_cast<uint16_t>((GetField(general, &GENERAL_INFO::flags) & GENERAL_FLAG_CLOCK_MODE) >>
                                      GENERAL_CLOCK_MODE_SHIFT);
  }

  // The display.
  uint8_t display = static_cast<uint8_t>(num(kParamDisplay));
  if (const DISPLAY_INFO* d = request->display; d != nullptr && (display & kDisplayFitted) != 0) {
    const uint16_t flags = GetField(d, &DISPLAY_INFO::flags);
    display = static_cast<uint8_t>((display & ~kDisplayOn) | (flags & DISPLAY_FLAG_PRODUCT_TYPE));
    if (d->size >= 30 && (flags & kDisplayFlagMode) != 0) {
      const uint16_t mode = GetFieldAt<uint16_t>(d, d->size, 100);
      // The caller counts modes from 1, the configuration from 0: mode 1 is stored as 0. A mode
      // out of range is stored as 1, the same as mode 2.
      const uint8_t field = mode >= 1 && mode <= kDisplayModes ? static_cast<uint8_t>(mode - 1) : 1;
      display = static_cast<uint8_t>((display & ~kDisplayModeMask) | (field << kDisplayModeShift));
    }
  }
  // Starts from the indicator already configured; the channel loop can only turn it on.
  bool alarmIndicator = (display & kDisplayAlarm) != 0;

  // The channels.
  const Type10Channels map = MapChannels(W);
  uint8_t enabled[kChannels];
  std::copy(std::begin(map.enabled), std::end(map.enabled), enabled);
  // The enable codes as the configuration holds them; the mapping's own adjustments are
  // the decoder's view.
  for (uint32_t c = 0; c < kChannels; ++c) enabled[c] = static_cast<uint8_t>(num(kParamEnabled, c));
  const bool displayFitted = channels != nullptr && (channels->StatusFlags() & kType10DisplayFitted) != 0;
  // True for firmware 1.x and 2.0, which place three of the channel display bits differently.
  const bool before21 = MajorVersion() < 2 || (MajorVersion() == 2 && MinorVersion() == 0);
  const uint16_t setCount = channels != nullptr ? channels->ChannelCount() : 0;
  // Zero when the channel set or the channel records are missing, so the loop and the scale
  // handling after it are both skipped.
  const uint16_t records = request->channels != nullptr ? std::min(setCount, request->channelCount) : 0;
  uint16_t scale = 0;
  bool displayUsed = false;
  for (uint16_t j = 0; j < records && j < map.count; ++j) {
    // Each record states its own size, so record j is reached by stepping over those before it
    // rather than by indexing an array.
    const auto* r = static_cast<const CHANNEL_RECORD*>(SkipSizedRecords(request->channels, j));
    CSensorChannel* channel = channels->GetChannel(j);
    // A record too short to hold all the fields read below, or one without a channel object,
    // leaves that channel's settings and enable code untouched.
    if (r->size < CHANNEL_RECORD_SIZE || channel == nullptr) continue;
    // j counts the channels as the caller sees them, p is the channel's place in the
    // configuration; every parameter below is set at p.
    const uint16_t p = map.physical[j];
    const uint16_t kind = channel->GetKind();
    enabled[p] = (r->flags & CHANNEL_FLAG_ENABLED) == 0 ? 0
                 : channel->TestFlags(kType10ChannelFitted) ? 2 : 1;
    // The blocks are ordered by kind bit: a kind of 0x4 uses blocks[2].
    const MEASUREMENT_BLOCK& block = r->blocks[LowestBitIndex(kind)];
    uint16_t unit = 0;
    // The display unit wins when its option bit is set and it is a temperature unit, then the
    // block's own unit; otherwise unit stays 0. The first temperature channel that yields a unit
    // decides the scale for the whole logger.
    if ((r->channelOptions & 0x2) != 0 && IsTemperatureUnit(r->displayUnit)) {
      unit = r->displayUnit;
    } else if (IsTemperatureUnit(block.unit)) {
      unit = block.unit;
    }
    if (kind == kChannelTemperature && scale == 0) scale = unit;
    if (displayFitted) {
      const uint16_t w = r->channelOptions;
      displayUsed = displayUsed || (w & 0x1) != 0;
      // Repacks the caller's option bits: 9 and 10 go to 4 and 5, bit 7 goes to 0, and bits 4 to 6
      // go where the firmware expects them. For w = 0x690 this line gives 0x31; bit 4 then makes
      // it 0x39 before firmware 2.1 and 0x35 from 2.1 on.
      uint32_t d = ((w >> 9) & 0x3u) << 4 | ((w >> 7) & 1u);
      if (before21) {
        d |= Bit(w, 4, 3) | Bit(w, 5, 1) | Bit(w, 6, 2);
      } else {
        d |= Bit(w, 6, 1) | Bit(w, 4, 2) | Bit(w, 5, 3);
      }
      set(kParamChannelDisplay, d, p);
    }
    const uint16_t alarms = r->alarmOptionsEnabled;
    // An alarm needs one of the option bits 0xC and at least one delay; otherwise the else branch
    // resets the channel's alarm parameters. Counts are stored less one: delays 0 and 1 both store
    // 0, and the count-on bits in control tell them apart.
    if ((alarms & 0xC) != 0 && (r->alarmDelay1 != 0 || r->alarmDelay2 != 0)) {
      set(kParamAlarmCount1, std::clamp<uint32_t>(r->alarmDelay1, 1, kAlarmCountMax) - 1, p);
      set(kParamAlarmCount2, std::clamp<uint32_t>(r->alarmDelay2, 1, kAlarmCountMax) - 1, p);
      uint32_t control = (r->alarmDelay1 != 0 ? kAlarmCount1On : 0) |
                         (r->alarmDelay2 != 0 ? kAlarmCount2On : 0) |
                         ((alarms & 0x21) != 0 ? kAlarmLatch : 0) | ((alarms >> 2) & kAlarmOptions) |
                         ((alarms & 0x2) != 0 ? kAlarmDirection : 0);
      set(kParamAlarmControl, control, p);
      if ((alarms & kAlarmOptionCounted) != 0) alarmIndicator = true;
      // Humidity levels are stored in tenths, rounded: 45.5 becomes 455. Other kinds go through
      // the channel's own conversion to raw values.
      if (kind == kChannelHumidity) {
        set(kParamAlarmLevel1, static_cast<uint32_t>(std::lround(block.alarmA * 10.0)), p);
        set(kParamAlarmLevel2, static_cast<uint32_t>(std::lround(block.alarmB * 10.0)), p);
      } else {
        uint16_t lower = 0;
        uint16_t upper = 0;
        // The conversion yields a pair of raw bounds; level 1 takes the upper one, level 2 the
        // lower one. Both calls share the two variables, so each level must be set before the next
        // call. A value that does not convert leaves the level in W as it was.
        if (channel->ValueToRaw(lower, upper, block.alarmA, block.unit, true)) {
          set(kParamAlarmLevel1, upper, p);
        }
        if (channel->ValueToRaw(lower, upper, block.alarmB, block.unit, true)) {
          set(kParamAlarmLevel2, lower, p);
        }
      }
    } else {
      set(kParamAlarmControl, 0, p);
      set(kParamAlarmCount1, 0, p);
      set(kParamAlarmCount2, 0, p);
      set(kParamAlarmLevel1, 0, p);
      set(kParamAlarmLevel2, 0xFFFF, p);
    }
    // The limits go by address as doubles, because set() takes whole numbers and would lose their
    // fractions.
    double lower = block.lowLimit;
    double upper = block.highLimit;
    double difference = block.alarmC;
    setData(kParamLowerLimit, &lower, p);
    setData(kParamUpperLimit, &upper, p);
    setData(kParamDifference, &difference, p);
    // textA may fill its array without a final zero; the extra byte supplies it.
    char label[sizeof r->textA + 1] = {};
    std::memcpy(label, r->textA, sizeof r->textA);
    setData(kParamLabel, label, p);
  }
  if (records != 0) {
    set(kParamScale, scale);
    // A channel shown on the display turns the display on even if the display record did not ask
    // for it, but only where a display is fitted.
    if (displayUsed && (display & kDisplayFitted) != 0) display |= kDisplayOn;
    display = static_cast<uint8_t>((display & ~kDisplayFahrenheit) |
                                   (scale == kUnitFahrenheit ? kDisplayFahrenheit : 0));
  }

  // Channel 0 logs whenever channel 2 does, or when nothing else would.
  if ((enabled[0] == 0 && enabled[1] == 0) || enabled[2] != 0) enabled[0] = 1;
  // The number of words in one sample. The rule above has left channel 0 or 1 enabled, so E is at
  // least 1 and capacity_ / E below cannot divide by zero.
  uint32_t E = static_cast<uint32_t>(std::count_if(enabled, enabled + kChannels, [](uint8_t e) { return e != 0; }));
  if (E > 0) {
    // Firmware 1.x is given at most two channels here: with more enabled, channel 1 is the one
    // dropped, and E must follow because the sample count is built on it.
    if (MajorVersion() == 1 && E > 2) {
      enabled[1] = 0;
      E = 2;
    }
    // The rule for channel 0 may have put a 1 over its code; a fitted channel gets its 2 back
    // before the codes are written to W.
    if (enabled[0] != 0 && map.fitted[0]) enabled[0] = 2;
  } else {
    enabled[0] = map.fitted[0] ? 2 : 1;
    E = 1;
  }
  for (uint32_t c = 0; c < kChannels; ++c) set(kParamEnabled, enabled[c], c);
  display = static_cast<uint8_t>((display & ~kDisplayAlarm) |
                                 (alarmIndicator && FirmwareAfter10() ? kDisplayAlarm : 0));
  set(kParamDisplay, display);

  // The logging record.
  const LOGGING_INFO* logging = request->logging;
  if (logging != nullptr) {
    // The interval within what the logger can count: 1 s to 255 hours, whatever the
    // caller's own limit says.
    const uint32_t I = std::clamp<uint32_t>(GetField(logging, &LOGGING_INFO::interval), kIntervalMin,
                                            kIntervalMax);
    // The count is kept in the finest unit that can hold it. Minutes and hours round up, so the
    // logger never logs more often than asked: 601 s counted in minutes is 660 / 60 = 11, while an
    // exact 918000 s stays 255 hours.
    if (I <= kSecondsCountMax) {
      set(kParamIntervalCount, I);
      set(kParamIntervalUnit, kIntervalUnitSeconds);
    } else if (I >= kMinutesFrom) {
      set(kParamIntervalCount, (I + 3599) / 3600);
      set(kParamIntervalUnit, kIntervalUnitHours);
    } else {
      set(kParamIntervalCount, (I + 59) / 60);
      set(kParamIntervalUnit, kIntervalUnitMinutes);
    }
    const uint16_t options = GetField(logging, &LOGGING_INFO::optionsSelected);
    // Only kSettingsFlag follows the caller's option; the other bits of the settings are read back
    // and kept.
    const uint32_t settings = num(kParamSettings);
    set(kParamSettings, (options & kLoggingOptionSettings) != 0 ? (settings | kSettingsFlag)
                                                                 : (settings & ~uint32_t{kSettingsFlag}));
    const uint16_t flags = GetField(logging, &LOGGING_INFO::flags);
    // The memory cut down to whole samples: a capacity of 1000 words with three channels gives 3 *
    // 333 = 999.
    const uint32_t whole = E * (capacity_ / E);
    uint32_t samples = whole;
    if ((options & kLoggingOptionOverwrite) != 0) {
      R |= kRunOverwrite;
    } else {
      R &= static_cast<uint8_t>(~kRunOverwrite);
      const double percent = GetField(logging, &LOGGING_INFO::limitPercent);
      // Without the percent flag the limit counts readings per channel, so 100 readings on two
      // channels are 200 words. With it, a share of the whole memory is taken: 50 percent of 999
      // is cut to 499, and 100 or more leaves the whole.
      if ((flags & LOGGING_FLAG_LIMIT_PERCENT) == 0) {
        samples = E * GetField(logging, &LOGGING_INFO::readingLimit);
      } else if (percent < 100.0) {
        samples = static_cast<uint32_t>(std::max(0.0, whole * percent * 0.01));
      }
    }
    // A limit beyond the memory is not an error; it falls back to all whole samples.
    if (samples > capacity_) samples = whole;
    set(kParamSamplesToLog, samples);
    uint32_t delay = 0;
    const uint16_t mode = GetField(logging, &LOGGING_INFO::startMode);
    if ((flags & LOGGING_FLAG_START_CONDITION) != 0) {
      // With a start condition only the bits in kRunKeptWithCondition survive from the earlier run
      // control byte, so this must come before the start-now bit is decided.
      R = static_cast<uint8_t>((R & kRunKeptWithCondition) | kRunStartCondition);
      // A start at a time or after a span is given by the start record queued later, so the
      // start-now bit is cleared and the delay stays 0.
      if ((mode & (kStartModeAtTime | kStartModeAfterSpan)) != 0) {
        R &= static_cast<uint8_t>(~kRunStartNow);
      } else {
        R |= kRunStartNow;
        if ((mode & kStartModeDelayed) != 0) {
          const plat::SYSTEMTIME span = GetField(logging, &LOGGING_INFO::startTime);
          // startTime is a span here, not a date: 1 day, 2 hours and 30 minutes are 1440 + 120 +
          // 30 = 1590 minutes. Seconds below 60 are dropped. The sum is 64 bits wide and capped
          // before it is narrowed.
          const uint64_t minutes = uint64_t{span.wDay} * 1440 + uint64_t{span.wHour} * 60 +
                                   span.wMinute + span.wSecond / 60 + span.wMilliseconds / 60000;
          delay = static_cast<uint32_t>(std::min<uint64_t>(minutes, kStartDelayMaxMinutes));
        }
      }
    } else {
      R &= static_cast<uint8_t>(~kRunStartCondition);
    }
    set(kParamStartDelay, delay);
  }

  // The password and the initialisation version.
  if (own != nullptr) setData(kParamPassword, own->Password().Text());
  if (channels != nullptr) {
    set(kParamLevel1, (channels->StatusFlags() & kType10PasswordLevel1) != 0 ? 1 : 0);
    set(kParamLevel2, (channels->StatusFlags() & kType10PasswordLevel2) != 0 ? 1 : 0);
    channels->SetStatusFlag(kType10PasswordPending, false);
  }
  set(kParamInitVersion, InitVersion());

  // The battery counters start again when the caller asks.
  if (MajorVersion() >= 2 && Covers(extended, &ExtendedInfo::batteryReset) &&
      GetField(extended, &ExtendedInfo::batteryReset) != 0 &&
      !AddRecordWrite(transfer, {{kRecordBattery, 0}})) {
    return false;
  }

  // The time zone the logger records.
  if (clockMode != GENERAL_CLOCK_KEEP) {
    // The bias is stored in steps of 30, with its sign kept through int16_t: -60 becomes -2. These
    // are the last edits of W; anything set after the comparison below would not be sent.
    const plat::ZoneInfo zone = plat::GetClock().Zone();
    set(kParamZone, static_cast<uint32_t>(static_cast<int16_t>(zone.bias / 30)));
    set(kParamDaylight, zone.state == plat::DaylightState::Daylight ? 1 : 0);
    set(kParamZoneRecorded, 1);
  }

  // Stop the logger before its memory changes.
  if (!AddRecordWrite(transfer, {{kRecordRun, 0}, {kRecordHold, 0}})) return false;

  // The bytes that differ, in runs of at most 22 within their group, never across a page.
  if (compare) {
    const uint8_t* w = W.Data();
    for (const Range& group : kWritable) {
      // Looks for the next differing byte, then takes a window of up to 22 bytes from it and trims
      // the equal bytes at its end. Equal bytes between two differing ones are sent along, which
      // saves a write. If only 130 and 133 differ, the window is 130 to 151, the write covers 130
      // to 133, and the search goes on at 152.
      for (uint32_t a = group.first; a <= group.last;) {
        if (w[a] == D[a]) {
          ++a;
          continue;
        }
        const uint32_t end = std::min(group.last, a + kWriteMost - 1);
        uint32_t last = end;
        while (last > a && w[last] == D[last]) --last;
        for (uint32_t from = a; from <= last;) {
          // The last address of the page that holds from. With pages of 32 bytes, for example, 150
          // gives (4 + 1) * 32 - 1 = 159, and the rest of the run goes into a write of its own.
          const uint32_t pageEnd = (from / kWritePage + 1) * kWritePage - 1;
          const uint32_t to = std::min(last, pageEnd);
          if (!AddMemoryWrite(transfer, from, w + from, to - from + 1)) return false;
          from = to + 1;
        }
        a = end + 1;
      }
    }
  }

  // The clock.
  const bool live = device.IsDeviceConnection();
  // For a connected logger the record is queued without a time; the mode and the offset are kept
  // in the model instead. Without a connection the caller's clock value itself goes into the
  // record.
  if (clockMode != GENERAL_CLOCK_KEEP && live) {
    timeSource_ = clockMode;
    clockOffset_ = ClockOffsetForMode(clockMode, GetField(general, &GENERAL_INFO::clock));
    if (!AddRecordWrite(transfer, {{kRecordClock}})) return false;
  } else if (clockMode != GENERAL_CLOCK_KEEP) {
    Type10Record record{kRecordClock};
    record.time = GetField(general, &GENERAL_INFO::clock);
    if (!AddRecordWrite(transfer, {record})) return false;
  } else if (device.WorkingImage().Tagged().Find(kRecordClock) != nullptr &&
             !AddRecordWrite(transfer, {{kRecordClock}})) {
    return false;
  }

  // The start time.
  if (logging != nullptr) {
    const uint16_t mode = GetField(logging, &LOGGING_INFO::startMode);
    const plat::SYSTEMTIME given = GetField(logging, &LOGGING_INFO::startTime);
    plat::SYSTEMTIME now{};
    if ((mode & (kStartModeAtTime | kStartModeAfterSpan)) != 0 && !GetLoggerTime(now)) return false;
    if ((mode & kStartModeAtTime) != 0) {
      // The start must lie more than a minute ahead of the logger's time: at 10:00:00 a start at
      // 10:01:00 is still refused.
      plat::SYSTEMTIME earliest = now;
      AddSecondsToSystemTime(earliest, 60);
      if (!IsSystemTimeBefore(earliest, given)) {
        SetError(Owner(), VMAPI_ERR_BAD_TIMES, 0, nullptr);
        return false;
      }
      Type10Record record{kRecordStart};
      record.time = given;
      if (!AddRecordWrite(transfer, {record})) return false;
    } else if ((mode & kStartModeAfterSpan) != 0) {
      // The fields of given are amounts to add, the largest first, since months differ in length:
      // 10 January plus 1 month and 25 days goes by way of 10 February to 7 March in a common
      // year, while adding the days first would give 4 March.
      plat::SYSTEMTIME start = now;
      start.wYear = static_cast<uint16_t>(start.wYear + given.wYear);
      AddMonthsToSystemTime(start, given.wMonth);
      AddDaysToSystemTime(start, given.wDay);
      AddHoursToSystemTime(start, given.wHour);
      AddMinutesToSystemTime(start, given.wMinute);
      AddSecondsToSystemTime(start, given.wSecond);
      AddMillisecondsToSystemTime(start, given.wMilliseconds);
      Type10Record record{kRecordStart};
      record.time = start;
      if (!AddRecordWrite(transfer, {record})) return false;
    }
  } else if (const TAGGED_ITEM* stored = device.WorkingImage().Tagged().Find(kRecordStart)) {
    // The start the logger holds goes back as it was.
    const std::vector<uint8_t>& item = stored->data;
    Type10Record record{kRecordStart};
    // Stays false when the stored item is too short or the logger's time cannot be had; the start
    // record is then left out without failing the programming.
    bool known = false;
    // Firmware after 1.0 keeps the start as a count of minutes, which has to be added to a clock
    // time: the stored clock record if there is one, else the logger's time. Older firmware keeps
    // the start as a full time.
    if (FirmwareAfter10() && item.size() >= kRecordHeader + kStartMinutesBytes) {
      const TAGGED_ITEM* clock = device.WorkingImage().Tagged().Find(kRecordClock);
      if (clock != nullptr && clock->data.size() >= kRecordHeader + kClockRecordBytes) {
        record.time = ClockRecordTime(clock->data.data() + kRecordHeader);
        record.time.wMilliseconds = 0;
        known = true;
      } else {
        known = GetLoggerTime(record.time);
      }
      // The count is unsigned but the function is given a signed one; without the cap a count
      // above INT32_MAX would turn negative and move the start into the past.
      AddMinutesToSystemTime(record.time, static_cast<int32_t>(std::min<uint32_t>(
                                              GetU32BE(item.data() + kRecordHeader), INT32_MAX)));
    } else if (!FirmwareAfter10() && item.size() >= kRecordHeader + kClockRecordBytes) {
      record.time = ClockRecordTime(item.data() + kRecordHeader);
      record.time.wMilliseconds = 0;
      known = true;
    }
    if (known && !AddRecordWrite(transfer, {record})) return false;
  }

  // Set the logger going again.
  if (!AddRecordWrite(transfer, {{kRecordRun, R}}) || !AddRestartCommand(transfer)) return false;
  // Remembered only once every write is queued. The stop sets the logger's run control byte to 0,
  // so a later programming takes its starting value from here rather than from that byte.
  pendingRun_ = R;
  return true;
}
