// Reading a type-12 logger: the read plan of an information request and the decoding of
// what came back into the API records, the channel records and the channel set.
#include <algorithm>
#include <cstring>
#include <memory>

#include "devicelib/base/api_records.h"
#include "devicelib/base/sized_record.h"
#include "devicelib/channels/channel_ranges.h"
#include "devicelib/memory/block_transfer.h"
#include "devicelib/device/device.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/memory/mem_block_list.h"
#include "devicelib/channels/sensor_channel.h"
#include "devicelib/channels/sensor_channel_settings.h"
#include "devicelib/channels/temperature_channel_type12.h"
#include "devicelib/channels/units.h"
#include "devicelib/locale/calendar.h"
#include "devicelib/loggers/type12/channel_set.h"
#include "devicelib/loggers/type12/model.h"
#include "platform/clock.h"

using namespace type12;

namespace {

// Copies the payload of a received block into the gathered block at its address.
bool Merge(CMemBlock& into, const CMemBlock& block, uint32_t span) {
  // The length is signed, so zero and negative values are refused before the cast to unsigned.
  if (block.Length() <= 0) return false;
  const uint32_t length = static_cast<uint32_t>(block.Length());
  // Testing the address first keeps span - address from wrapping below zero. With a span of 8, a
  // block of 6 bytes at address 4 is refused, because only 4 bytes are left there.
  if (block.Address() >= span || length > span - block.Address()) return false;
  // A block can state more bytes than it carries; refusing it keeps the copy inside the received
  // payload.
  if (block.PayloadLength() < length) return false;
  std::memcpy(into.Data() + block.Address(), block.GetDataAt(0), length);
  return true;
}

}  // namespace

// Lays the received blocks over two images, one for the registers and one for the configuration,
// each block at its own address. Blocks are taken in list order, so a later one overwrites an
// earlier one where they overlap. True means that at least one configuration block was merged, not
// that the whole image arrived; a missing register block does not change the answer.
bool CModelType12::GatherImages(CMemBlock& registers, CMemBlock& config,
                                const CMemBlockList& blocks) const {
  registers.Clear();
  config.Clear();
  if (!registers.SetKeyAndRange(kKeyRegisters, 0, kRegisterSpan) ||
      !registers.SetLength(kRegisterSpan) || !config.SetKeyAndRange(kKeyConfig, 0, kConfigSize) ||
      !config.SetLength(kConfigSize)) {
    SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, kRegisterSpan, nullptr);
    return false;
  }
  bool configSeen = false;
  for (uint32_t i = 0; i < blocks.GetCount(); ++i) {
    const CMemBlock* block = blocks.ElementAt(i);
    // The empty check has to come before the header test, which reads byte 0.
    if (block == nullptr || block->DataLength() == 0) continue;
    // A block served from the image has no header; a read reply starts with 0x9n.
    const bool held = block->HeaderLength() == 0 || (block->Data()[0] & kReadReply) == kReadReply;
    if (!held) continue;
    if (block->Key() == kKeyRegisters) {
      Merge(registers, *block, kRegisterSpan);
    } else if (block->Key() == kKeyConfig) {
      // Merge stands on the left of the || so that it runs for each configuration block. With the
      // operands swapped, the first success would stop later blocks from being copied.
      configSeen = Merge(config, *block, kConfigSize) || configSeen;
    }
  }
  return configSeen;
}

// Queues the transfers in the order they are needed: identity and clock registers, the control
// write with a second identity read when general information is asked for, the configuration, then
// the readings. A null request still gets the registers and the configuration. The readings part
// relies on the write position in the channel set and on status_, both of which DecodeInfo leaves
// behind, so a decode has to come before a request for readings. The first step that cannot be
// queued ends the plan with false.
bool CModelType12::BuildInfoRequest(CBlockTransfer& transfer, INFO_REQUEST* request) {
  auto read = [&](int32_t key, uint32_t address, uint32_t length, uint16_t flags) {
    CMemBlock block;
    block.SetRange(key, address, static_cast<int32_t>(length));
    block.SetFlags(flags);
    return BuildMemoryRead(block) && AddReadRequest(transfer, block);
  };
  // The clock address is divided and multiplied again to round it down to a read boundary: with an
  // alignment of 8, address 13 would become 8.
  if (!read(kKeyRegisters, kIdentityAddress, kRegisterBlockBytes, 0) ||
      !read(kKeyRegisters, kClockAddress / kReadAlignment * kReadAlignment, kRegisterBlockBytes,
            0x04)) {
    return false;
  }
  if (request != nullptr && request->general != nullptr) {
    CMemBlock control;
    control.SetRange(kKeyRegisters, kControlAddress, 1);
    const uint8_t wake = 0x6F;
    if (!BuildMemoryWrite(control, &wake, 1)) return false;
    // The flags are added to those the block already has after BuildMemoryWrite, so nothing set
    // there is lost.
    control.SetFlags(control.Flags() | kMemBlockNotInImage | kMemBlockWrites | 0x20);
    control.SetExtraPostWait(1000);
    // The identity block is queued a second time behind the write, so the two must keep this
    // order.
    if (!AddWriteRequest(transfer, control) ||
        !read(kKeyRegisters, kIdentityAddress, kRegisterBlockBytes, kMemBlockReadFromDevice)) {
      return false;
    }
  }
  for (uint32_t address = 0; address < kConfigSize; address += kReadAlignment) {
    if (!read(kKeyConfig, address, kReadAlignment, 0)) return false;
  }
  if (request != nullptr && request->readings != nullptr) {
    const CChannelSet* set = request->channelSet;
    // The set keeps the position times 8, so dividing by 8 gives the address back. Without a set,
    // end equals the first reading address and the loop up to the write position queues nothing.
    uint32_t end = set != nullptr ? set->ReadingAreaStart() / 8 : kFirstReadingAddress;
    // A position past the memory is reported with the size of the excess, but the plan goes on
    // with what the memory can hold.
    if (end > kMemorySize) {
      SetError(Owner(), VMAPI_ERR_READINGS_LOST, end - kMemorySize, nullptr);
      end = kMemorySize;
    }
    if (end < kFirstReadingAddress) end = kFirstReadingAddress;
    // Reads of 8 bytes on 8-byte boundaries: first the wrapped part from the write
    // position to the end of the memory, then from the first reading up to it.
    constexpr uint32_t step = kReadAlignment;
    // Before the ring wraps, nothing behind the write position belongs to the trip, so this part
    // is planned only with the wrapped bit set. It comes first because it holds the older
    // readings.
    if ((status_ & kStatusWrapped) != 0) {
      // Rounding down makes the first read start at or before the write position: for end = 1003
      // it starts at 1000. The max keeps that start from falling in front of the first reading.
      for (uint32_t a = end / step * step; a < kMemorySize; a += step) {
        if (!read(kKeyReadings, std::max(a, kFirstReadingAddress), step, 0)) return false;
      }
    }
    // The step goes to the next boundary rather than 8 bytes on, so an unaligned first address
    // affects one read only: 13 is followed by 16, then 24.
    for (uint32_t a = kFirstReadingAddress; a < end; a = (a / step + 1) * step) {
      if (!read(kKeyReadings, a, step, 0)) return false;
    }
  }
  return true;
}

// Works in two stages. It first gathers the images and derives the shared state: variant, channel
// set, status flags, time zone, count and time of the readings still held. Then it fills each
// record the caller supplied and skips the null ones. The channel set is required even if no
// record is wanted, because the channel and the reading area are rebuilt in it. A false answer can
// come after members and the set have already been changed.
bool CModelType12::DecodeInfo(INFO_REQUEST* request, CMemBlockList& blocks, CDevice&) {
  if (request == nullptr) {
    SetError(Owner(), VMAPI_ERR_PARAMETER, 0, nullptr);
    return false;
  }
  CMemBlock R;
  CMemBlock C;
  if (!GatherImages(R, C, blocks)) {
    SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return false;
  }
  // Numeric parameters come out as a byte, u16 or u32; read into a wider zeroed value
  // (little-endian) every one of them fits.
  auto num = [&](uint32_t id) {
    uint64_t v = 0;
    // The condition byte is the one number taken from the register image; the others come from the
    // configuration.
    GetParameter(&v, id == kParamCondition ? R : C, id, 0);
    return static_cast<uint32_t>(v);
  };
  auto u8 = [&](uint32_t id) { return static_cast<uint8_t>(num(id)); };
  auto u16 = [&](uint32_t id) { return static_cast<uint16_t>(num(id)); };
  auto u32 = [&](uint32_t id) { return num(id); };

  // The variant: a device opened as one variant cannot decode the other.
  const uint8_t oldVariant = variant_;
  variant_ = static_cast<uint8_t>(u16(kParamVariant));
  identity2_ = 0;
  // A nonzero StoredLoggerFlag lets the variant change; otherwise it must match the one held
  // before this call.
  if (StoredLoggerFlag() == 0 && variant_ != oldVariant) {
    SetError(Owner(), VMAPI_ERR_UNEXPECTED_RESPONSE, 0, nullptr);
    return false;
  }
  radio_ = u8(kParamRadioCode);

  ClearDecodedRecords(request);

  CChannelSet* set = request->channelSet;
  if (set == nullptr) {
    SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return false;
  }
  uint32_t writePosition = 0;
  // Read with its result checked, unlike the numbers that go through num, so that a failed read is
  // not mistaken for position 0.
  if (!GetParameter(&writePosition, C, kParamWritePosition, 0)) {
    SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return false;
  }
  // Kept as the logger says; the readings plan holds it to the memory and reports the loss.
  set->SetReadingArea(writePosition * 8, kReadingCapacity * 8);
  // Addresses are stored in bits: a reading at address 200 is kept as 1600, and BuildInfoRequest
  // divides the area start by 8 again.
  set->SetStatusWord(0, u32(kParamOldestReading) * 8);

  // Kept in a member because the next BuildInfoRequest tests its wrapped bit.
  status_ = u8(kParamStatusByte);
  GENERAL_INFO* general = request->general;
  const uint32_t generalSize = general != nullptr ? general->size : 0;
  const bool fullGeneral = generalSize >= GENERAL_INFO_SIZE;

  set->ClearChannels();
  // The count stays 0 until the channel is in place, so a failed creation leaves a set that
  // reports no channels.
  set->SetChannelCount(0);
  set->SetStatusWord(1, 1);
  std::unique_ptr<CSensorChannel> made = CreateSensorChannel(Owner(), kChannelTemperature, 12);
  if (made == nullptr) {
    SetError(Owner(), VMAPI_ERR_SENSOR_UNSUPPORTED, kChannelTemperature, nullptr);
    return false;
  }
  // The pointer is taken before release hands the channel to the set; from then on the set owns it
  // and this is a borrowed pointer.
  CSensorChannel* channel = made.get();
  set->SetChannel(0, made.release());
  const uint16_t nativeUnit = (status_ & kStatusCelsius) != 0 ? kUnitCelsius : kUnitFahrenheit;
  channel->SetProperty(kPropNativeUnit, &nativeUnit);
  const uint8_t option = u8(kParamOptionByte);
  channel->SetProperty(kPropNameTextId, &kChannelNameExternal);
  // The same option bit drives both flags in opposite directions, so exactly one of them is on.
  channel->SetFlags(kChannelFlagSensorOption, (option & kOptionSensor) != 0);
  channel->SetFlags(kChannelFlagLimit125, (option & kOptionSensor) == 0);
  set->SetChannelCount(1);

  const uint8_t s = status_;
  // Armed alone gives true. Armed with bit 0 gives false, unless the reprogramming bit is also
  // set, which makes it true again. The result feeds the logging flags of the general, logging and
  // readings records.
  const bool flagL = (s & kStatusArmed) != 0 &&
                     !((s & kStatusBit0) != 0 && (s & kStatusReprogramming) == 0);
  // Needs armed and programmed together, and the reprogramming bit turns it off.
  const bool flagM = (s & kStatusArmed) != 0 && (s & kStatusProgrammed) != 0 &&
                     (s & kStatusReprogramming) == 0;
  const uint32_t productType = variant_ == 1 ? 14 : 13;
  const uint8_t condition = u8(kParamCondition);

  const bool zoneRecorded = u32(kParamZoneRecorded) != 0;
  // Stays 0 when no zone was recorded; the records carry a separate flag, so that this 0 is not
  // taken for a real offset.
  int32_t zone = 0;
  if (zoneRecorded) {
    int16_t halfHours = 0;
    GetParameter(&halfHours, C, kParamZone, 0);
    // Half hours become minutes, the platform's bias is subtracted, and the result is turned into
    // seconds. With 11 half hours and a bias of 0 this is 330 minutes, or 19,800 seconds.
    zone = (halfHours * 30 - plat::GetClock().BiasMinutes()) * 60;
  }

  // While the pending flag is on, the set's password text and level flags are left as they are
  // instead of being replaced by the logger's.
  if ((set->StatusFlags() & kType12PasswordPending) == 0) {
    // A set of another type has no password text here, but it still gets the two level flags.
    if (auto* own = dynamic_cast<CChannelSetType12*>(set)) {
      char password[8] = {};
      GetParameter(password, C, kParamPassword, 0);
      own->Password().Set(password, sizeof password);
    }
    set->SetStatusFlag(kType12PasswordLevel1, (option & kOptionPasswordLevel1) != 0);
    set->SetStatusFlag(kType12PasswordLevel2, (option & kOptionPasswordLevel2) != 0);
  }

  const uint32_t stored = u16(kParamStoredReadings);
  // Minutes to seconds; the largest 16-bit count gives 3,932,100, far inside 32 bits.
  const uint32_t interval = uint32_t{u16(kParamInterval)} * 60;
  plat::SYSTEMTIME start{};
  SetSystemTimeFromMinutes(start, static_cast<int32_t>(u32(kParamStartTime)), GetClockBaseYear());
  // Once the ring has wrapped, the logger holds its last 1,868 readings and its count of
  // stored readings stays at 1,868: it no longer says how many were overwritten. The
  // write position says where the ring stands (readings logged since it last wrapped),
  // and the logger's clock how many rings can have passed: the newest reading cannot lie
  // after the clock. Reading n of the trip was logged n intervals after the start.
  uint32_t held = std::min(stored, kReadingCapacity);
  uint64_t lostReadings = 0;
  if ((status_ & kStatusWrapped) != 0) {
    held = kReadingCapacity;
    // A position outside the reading area is brought to its nearest end, so the subtraction below
    // cannot wrap.
    const uint32_t position = std::clamp(writePosition, kFirstReadingAddress, kMemorySize);
    // The remainder makes a position one full ring past the first reading count as 0 readings
    // since the wrap.
    const uint64_t sinceWrap = (position - kFirstReadingAddress) % kReadingCapacity;
    // One wrap is the least the status bit implies, and it remains the answer when the clock
    // cannot tell more.
    uint64_t rings = 1;
    plat::SYSTEMTIME now{};
    // The interval test also guards the division below against zero.
    if (interval != 0 && GetLoggerTime(now)) {
      const int64_t elapsed = SecondsBetweenSystemTimes(now, start);
      if (elapsed >= 0) {
        // The reading at the start itself counts, hence the + 1: after 600 seconds at an interval
        // of 300 there are 3 readings.
        const uint64_t loggedByClock = static_cast<uint64_t>(elapsed) / interval + 1;
        // Below this sum the clock does not account for even one ring, so rings keeps its 1; at or
        // above it the division gives at least 1. With 100 since the wrap and 4,000 by the clock,
        // (4,000 - 100) / 1,868 gives 2 rings.
        if (loggedByClock >= sinceWrap + kReadingCapacity) {
          rings = (loggedByClock - sinceWrap) / kReadingCapacity;
        }
      }
    }
    // The latest ring is still held apart from the part overwritten since the wrap, so one ring is
    // taken off. For 100 and 2 rings, 100 + 1,868 = 1,968 readings are gone, and the newest is
    // number 3,836, within the clock's 4,000.
    lostReadings = sinceWrap + (rings - 1) * kReadingCapacity;
  }
  plat::SYSTEMTIME firstHeld = start;
  // The product is formed in 64 bits. 1,968 lost readings at 60 seconds move the first held time
  // 118,080 seconds past the start; with no wrap it equals the start.
  AdvanceSystemTime(firstHeld, lostReadings * interval);

  char description[17] = {};
  GetParameter(description, C, kParamDescription, 0);
  char serial[16] = {};
  GetParameter(serial, C, kParamSerial, 0);

  if (ABOUT_INFO* about = request->about) {
    PutField(about, &ABOUT_INFO::productType, productType);
    PutTextField(about, &ABOUT_INFO::description, description);
    PutTextField(about, &ABOUT_INFO::serial, serial);
  }

  if (general != nullptr) {
    PutField(general, &GENERAL_INFO::productType, productType);
    PutField(general, &GENERAL_INFO::resolution, 8);
    PutField(general, &GENERAL_INFO::channelCount, 1);
    PutField(general, &GENERAL_INFO::channelMask, 1);
    PutField(general, &GENERAL_INFO::productValue, 3);
    PutField(general, &GENERAL_INFO::memoryCapacity, kReadingCapacity);
    uint16_t flags = 0;
    // The ready flag has two sources. With a nonzero radio code it is a bit of the condition byte;
    // otherwise it comes from the status word, where 59,999 sets the flag and 60,000 does not.
    if (radio_ != 0) {
      if ((condition & kConditionReady) != 0) flags |= GENERAL_FLAG_CONDITION;
    } else {
      const uint16_t word = u16(kParamStatusWord);
      PutField(general, &GENERAL_INFO::readyPercent, word);
      if (word < 60000) flags |= GENERAL_FLAG_CONDITION;
    }
    if (flagL) flags |= GENERAL_FLAG_LOGGING;
    if (flagM) flags |= GENERAL_FLAG_START_PENDING;
    if ((option & kOptionGeneral) != 0) flags |= kGeneralFlagOption;
    // The two zone flags exclude each other, and the daylight parameter counts only when a zone
    // was recorded.
    if (!zoneRecorded) {
      flags |= GENERAL_FLAG_NO_TIME_ZONE;
    } else {
      if (u32(kParamDaylight) != 0) flags |= GENERAL_FLAG_ZONE_DAYLIGHT;
      flags |= GENERAL_FLAG_ZONE_RECORDED;
    }
    PutField(general, &GENERAL_INFO::flags, flags);
    PutField(general, &GENERAL_INFO::timeZoneOffset, zone);
    PutField(general, &GENERAL_INFO::maxDescriptionLength, 16);
    PutField(general, &GENERAL_INFO::maxTextLength2, 16);
    PutTextField(general, &GENERAL_INFO::serial, serial);
    PutGeneralDescription(general, description);
    PutGeneralLimit(general, 0);
  }

  if (DISPLAY_INFO* display = request->display) {
    // The flags already in the record are read back and kept; one bit is added.
    PutField(display, &DISPLAY_INFO::flags,
             GetField(display, &DISPLAY_INFO::flags) | DISPLAY_FLAG_PRODUCT_TYPE);
    PutField(display, &DISPLAY_INFO::channelOptionMask, 0);
    PutField(display, &DISPLAY_INFO::unitMask, kUnitCelsius | kUnitFahrenheit);
  }

  if (LOGGING_INFO* logging = request->logging) {
    PutField(logging, &LOGGING_INFO::memoryCapacity, kReadingCapacity);
    PutField(logging, &LOGGING_INFO::longestInterval, kIntervalMinutesMax * 60);
    PutField(logging, &LOGGING_INFO::shortestInterval, kIntervalStepSeconds);
    PutField(logging, &LOGGING_INFO::interval, interval);
    const uint16_t delay = u16(kParamStartDelay);
    if (delay != 0) {
      // A delayed start keeps its delay in the start time's minutes.
      PutField(logging, &LOGGING_INFO::startMode, kStartModeDelayed);
      // The whole time is zeroed first, because doing it after the next step would wipe the delay.
      // The minute field then holds a plain count, so a delay of 90 is stored as 90 and the time
      // is not a calendar time.
      PutField(logging, &LOGGING_INFO::startTime, plat::SYSTEMTIME{});
      PutFieldAt<uint16_t>(logging, logging->size,
                           MemberOffset(&LOGGING_INFO::startTime) +
                               offsetof(plat::SYSTEMTIME, wMinute),
                           delay);
    } else {
      PutField(logging, &LOGGING_INFO::startMode, kStartModeNow);
      PutField(logging, &LOGGING_INFO::startTime, start);
    }
    PutField(logging, &LOGGING_INFO::startModesSupported, kStartModeNow | kStartModeDelayed);
    uint16_t flags = 0;
    if (flagL) flags |= LOGGING_FLAG_LOGGING;
    if (flagM) flags |= LOGGING_FLAG_START_CONDITION;
    if ((condition & kConditionReady) == 0) flags |= LOGGING_FLAG_NOT_READY;
    PutField(logging, &LOGGING_INFO::flags, flags);
    const uint16_t limit = u16(kParamReadingLimit);
    PutField(logging, &LOGGING_INFO::readingLimit, limit);
    PutField(logging, &LOGGING_INFO::limitCapacity, kReadingCapacity);
    PutField(logging, &LOGGING_INFO::startTimeZoneOffset, zone);
    // The longer forms of the record are recognised by size, and the fields added in each are
    // written only when the caller's record is larger than the form before it.
    if (logging->size > LOGGING_INFO_MIN_SIZE) {
      PutField(logging, &LOGGING_INFO::productValue2, kIntervalMinutesMax * 60);
      PutField(logging, &LOGGING_INFO::productValue1, 0);
      PutField(logging, &LOGGING_INFO::flags, flags & ~LOGGING_FLAG_START_TIME_GIVEN);
    }
    if (logging->size > LOGGING_INFO_MID_SIZE) {
      // The limit as a share of the 1,868 readings: 467 gives 25 percent.
      PutField(logging, &LOGGING_INFO::limitPercent,
               static_cast<double>(limit) / kReadingCapacity * 100.0);
    }
  }

  if (READINGS_INFO* info = request->readingsInfo) {
    PutField(info, &READINGS_INFO::flags,
             (flagL ? READINGS_FLAG_LOGGING : 0) | (zoneRecorded ? 0 : READINGS_FLAG_NO_TIME_ZONE));
    PutField(info, &READINGS_INFO::enabledChannels, 1);
    PutField(info, &READINGS_INFO::channelMask, set->StatusWord(1));
    PutField(info, &READINGS_INFO::readingCount, held);
    PutField(info, &READINGS_INFO::interval, interval);
    // The first held reading and the trip start differ only after a wrap has overwritten readings.
    PutField(info, &READINGS_INFO::firstReadingTime, firstHeld);
    PutField(info, &READINGS_INFO::startTime, start);
    PutField(info, &READINGS_INFO::timeZoneOffset, zone);
  }

  // The members below are assigned directly, not through PutField, so the record must have its
  // full size. One record is filled however many the caller offers, since there is one channel.
  if (request->channels != nullptr && request->channelCount > 0 &&
      request->channels->size >= CHANNEL_RECORD_SIZE) {
    CHANNEL_RECORD& r = *request->channels;
    const bool sensorOption = channel->TestFlags(kChannelFlagSensorOption);
    r.kindsSupported = channel->GetKindMask();
    r.kindSelected = channel->GetKind();
    r.flags = CHANNEL_FLAG_ENABLED;
    r.productValue10 = channel->GetSensorCode();
    r.optionsSupported = sensorOption ? kChannelModeSensor : kChannelModePlain;
    r.optionsSelected = sensorOption ? kChannelModeSensor : kChannelModePlain;
    r.decimals = channel->ValueDecimals();
    r.resolution = 8;
    r.firstValidReading = 0;
    r.channelOptions = 1783;
    r.alarmOptionsSupported = kAlarmOptionA | kAlarmOptionB;
    const uint8_t options = u8(kParamChannelOptions);
    r.alarmOptionsEnabled =
        static_cast<uint16_t>(((options & kChannelOptionA) != 0 ? kAlarmOptionA : 0) |
                              ((options & kChannelOptionB) != 0 ? kAlarmOptionB : 0));
    r.alarmDelay1Max = kAlarmCountMax;
    r.alarmDelay1 = AlarmCountShown(options, u8(kParamAlarmCount1), kChannelOptionAlarm1Off);
    r.alarmDelay2Max = kAlarmCountMax;
    r.alarmDelay2 = AlarmCountShown(options, u8(kParamAlarmCount2), kChannelOptionAlarm2Off);
    r.counterTemplateValue = 0;

    MEASUREMENT_BLOCK& block = r.blocks[kMeasurementBlock];
    block.flags = MEASUREMENT_FLAG_LIMITS_VALID | kBlockFlagSet;
    // The unit field is input as well as output: a temperature unit set by the caller wins, then
    // the channel's present unit, then the default scale. The choice is written back to the block.
    if (IsTemperatureUnit(block.unit)) {
      channel->SetDisplayUnit(block.unit);
    } else if (!IsTemperatureUnit(channel->GetDisplayUnit())) {
      channel->SetDisplayUnit(ChannelDefaultTempScale());
    }
    const uint16_t unit = channel->GetDisplayUnit();
    block.unit = unit;
    // The record is packed: its doubles are filled through aligned locals.
    uint16_t ignored = 0;
    double low = 0.0;
    double high = 0.0;
    channel->RawToValue(&ignored, low, u8(kParamLowerAlarm));
    ignored = 0;
    channel->RawToValue(&ignored, high, u8(kParamUpperAlarm));
    block.alarmA = low;
    block.alarmB = high;
    double delta = 0.1;
    GetParameter(&delta, C, kParamThirdAlarm, 0);
    // The third alarm is a difference, not a temperature, so it must not pick up the offset
    // between the scales: 10 Celsius degrees are 18 Fahrenheit degrees, not 50.
    ConvertTemperatureDelta(delta, unit, nativeUnit);
    block.alarmC = delta;
    FillChannelRanges(block, *channel, {.unit = unit});
    const double fullLow = block.rangeFLow;
    // std::clamp needs its lower bound not to exceed the upper one. If the range came out
    // reversed, the max reduces it to the single value fullLow.
    const double fullHigh = std::max(fullLow, static_cast<double>(block.rangeFHigh));
    // The limits are held to the channel's range, while alarmA and alarmB keep the values as
    // decoded.
    block.lowLimit = std::clamp(low, fullLow, fullHigh);
    block.highLimit = std::clamp(high, fullLow, fullHigh);

    r.displayUnit = nativeUnit;
    r.maxTextBLength = 0;
    r.maxTextALength = 0;
    r.productValue1800 = 0;
    r.maxTextCLength = 0;
    std::memset(r.textA, 0, sizeof r.textA);
    std::memset(r.textB, 0, sizeof r.textB);
    std::memset(r.textC, 0, sizeof r.textC);
    std::memset(r.sensorCode, 0, sizeof r.sensorCode);
    // Copying at most one byte less than the field, after the memset, leaves a terminating NUL
    // even for a text that is cut.
    std::strncpy(r.sensorCode, channel->GetSensorText().c_str(), sizeof r.sensorCode - 1);
  }

  if (auto* extended = reinterpret_cast<ExtendedInfo*>(request->extended)) {
    PutField(extended, &ExtendedInfo::productType, productType);
    PutField(extended, &ExtendedInfo::memorySize, kMemorySize);
    PutField(extended, &ExtendedInfo::reserved, -1);
    const uint16_t trip = u16(kParamTripNumber);
    // The history moves on only if the trip number could be stored in the caller's record. Entry 1
    // is the latest and entry 0 the one before: reporting trip 7 and then trip 8 leaves 7 and 8.
    if (PutField(extended, &ExtendedInfo::tripNumber, trip)) {
      tripsReported_[0] = tripsReported_[1];
      tripsReported_[1] = trip;
    }
  }

  if (request->currentReadings != nullptr) {
    // The smaller of the two counts keeps the loop within both the caller's records and the set's
    // channels.
    const uint16_t n = std::min<uint16_t>(set->ChannelCount(), request->channelCount);
    for (uint16_t i = 0; i < n; ++i) {
      auto* entry = static_cast<CURRENT_READING*>(SkipSizedRecords(request->currentReadings, i));
      PutField(entry, &CURRENT_READING::kind, 0);
      PutField(entry, &CURRENT_READING::unit, 0);
    }
  }

  if (request->readings != nullptr) {
    // These loggers have one channel: one readings request.
    const bool timed = request->readingKind == READING_KIND_TIMED;
    void* readings = request->readings;
    // The request's size is not checked: each kind's record is taken whole.
    uint16_t& unitField = timed ? static_cast<READINGS_REQUEST_KIND2*>(readings)->unit
                                : static_cast<READINGS_REQUEST*>(readings)->unit;
    // The wanted unit must be saved now: unitField refers to the record's own field, which is
    // cleared just below.
    const uint16_t asked = unitField;
    if (timed) {
      auto* r = static_cast<READINGS_REQUEST_KIND2*>(readings);
      r->count = 0;
      r->unit = 0;
      r->firstTime = {};
      r->zero = 0;
      std::memset(r->unitText, 0, sizeof r->unitText);
    } else {
      auto* r = static_cast<READINGS_REQUEST*>(readings);
      r->count = 0;
      r->interval = 0;
      r->unit = 0;
      r->isCounter = 0;
      r->firstTime = {};
      r->zero = 0;
      std::memset(r->unitText, 0, sizeof r->unitText);
    }
    // For a single low bit the shift gives the channel index: mask 1 gives 0 and mask 2 gives 1.
    const uint32_t c = request->channelMask >> 1;
    // The bound keeps the cast to 16 bits from turning a large value into a low index: 0x10000
    // would become 0.
    CSensorChannel* asked_channel = c < 0xFFFF ? set->GetChannel(static_cast<uint16_t>(c)) : nullptr;
    uint16_t unit = 0;
    if (asked_channel != nullptr) {
      // An unsupported unit is ignored, and the caller is told the unit the channel already shows.
      // Without a channel the unit is reported as 0.
      if (asked_channel->IsUnitSupported(asked)) asked_channel->SetDisplayUnit(asked);
      unit = asked_channel->GetDisplayUnit();
    }
    unitField = unit;
    if (timed) {
      auto* r = static_cast<READINGS_REQUEST_KIND2*>(readings);
      r->count = held;
      r->firstTime = firstHeld;
      // A negative offset keeps its bit pattern in the unsigned field: -3600 is stored as
      // 4,294,963,696.
      r->zero = static_cast<uint32_t>(zone);
    } else {
      auto* r = static_cast<READINGS_REQUEST*>(readings);
      r->count = held;
      r->interval = interval;
      r->firstTime = firstHeld;
      r->zero = static_cast<uint32_t>(zone);
    }
  }

  if (general != nullptr) {
    char model[64] = {};
    // Built at the end, when the set already holds its channel and flags.
    if (BuildModelName(model, sizeof model, set)) {
      if (fullGeneral) {
        PutTextField(general, &GENERAL_INFO::modelCode, model);
      } else {
        // Shorter records have the model code at an older offset, so it is placed there and cut to
        // the caller's size.
        PutTextClipped(general, generalSize, GENERAL_INFO_OLD_MODEL_CODE_OFFSET,
                       sizeof general->modelCode, model);
      }
    }
    plat::SYSTEMTIME now{};
    if (GetLoggerTime(now)) PutField(general, &GENERAL_INFO::clock, now);
  }
  return true;
}
