// Reading a type-10 logger: the read plan of an information request and the decoding of
// what came back into the API records, the channel records and the channel set with its
// sensor channels.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "devicelib/base/api_records.h"
#include "devicelib/base/bcd.h"
#include "devicelib/base/byte_order.h"
#include "devicelib/base/check_sum.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/base/sized_record.h"
#include "devicelib/channels/channel_ranges.h"
#include "devicelib/channels/sensor_channel.h"
#include "devicelib/channels/sensor_channel_settings.h"
#include "devicelib/channels/table_channel.h"
#include "devicelib/channels/temperature_channel.h"
#include "devicelib/channels/units.h"
#include "devicelib/device/device.h"
#include "devicelib/locale/calendar.h"
#include "devicelib/loggers/type10/channel_set.h"
#include "devicelib/loggers/type10/model.h"
#include "devicelib/memory/block_transfer.h"
#include "devicelib/memory/mem_block_list.h"
#include "devicelib/memory/request_blocks.h"
#include "platform/clock.h"

using namespace type10;

// What one decode carries from block to block.
struct CModelType10::DecodeState {
  CChannelSet* set = nullptr;
  // Null when the caller's set is of another class. ParseConfig then leaves out the identification
  // words, the password text and the adjustment, and fills the rest through set.
  CChannelSetType10* own = nullptr;
  uint8_t config[kConfigSize] = {};
  // One flag per kReadMost slice of the configuration. ParseConfig runs when the last of them
  // turns true.
  bool covered[kConfigReads] = {};
  bool parsed = false;
  // Comes from the identity reply and is used by ParseConfig for the battery, so that reply has to
  // be decoded before the configuration is complete.
  bool conditionOk = false;
  uint16_t bits = kBits10;
  // This array, fitted and code are indexed by the logger's own channel, not by the index in the
  // set. Go through physical to get from one to the other.
  uint8_t enabled[kChannels] = {};
  bool fitted[kChannels] = {};
  uint8_t code[kChannels] = {};
  uint16_t physical[kChannels] = {};  // the logger's channel behind each channel index
  uint16_t made = 0;
  uint32_t enabledCount = 0;
  bool humidity = false;
  // Set by DecodeInfo to the caller's record or to a private one, before a block is decoded.
  READINGS_INFO* readingsInfo = nullptr;
};

// ---- the read plan ----

namespace {

// A request for the about record alone: the first configuration block holds all of it (the
// serial number and the description).
bool AboutOnly(const INFO_REQUEST* r) {
  // BuildInfoRequest and DecodeInfo both ask this. They have to agree, since the short plan reads
  // one configuration block and the full decode would then fail as incomplete.
  return r != nullptr && r->about != nullptr && r->general == nullptr && r->logging == nullptr &&
         r->readingsInfo == nullptr && (r->channels == nullptr || r->channelCount == 0) &&
         r->display == nullptr && r->extended == nullptr && r->readings == nullptr &&
         r->currentReadings == nullptr;
}

}  // namespace

// Queues the reads in the order DecodeInfo wants them: the identity for the status byte, then the
// configuration and calibration, then the records, which need the channels made from the
// configuration, and last the ring. A false answer means the plan is not complete and must not be
// used.
bool CModelType10::BuildInfoRequest(CBlockTransfer& transfer, INFO_REQUEST* request) {
  const bool readings = request != nullptr && request->readings != nullptr;
  // The ring must be known before it is read.
  if (readings && (capacity_ == 0 || nextIndex_ == kIndexUnknown)) return false;
  CRequestBlocks identity(true, true, true);
  if (!identity.IsComplete() || !BuildIdentity(identity) || !transfer.AddRequest(identity)) {
    SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, 0, nullptr);
    return false;
  }
  // With the identity known from before, a request for the about record alone costs one block.
  // Without it the full plan goes out, whatever the request holds.
  if (identityRead_ && AboutOnly(request)) return AddMemoryRead(transfer, 0, kReadMost, kKeyConfig);
  // Before a programming, what its writes are compared with comes from the logger: the
  // first block and the programmed bytes past it (read before the blocks that hold them,
  // so that those, taken from the images, hold what the logger does).
  const uint16_t own = programmingRead_ ? kBlockLoggersOwn : 0;
  if (!AddMemoryRead(transfer, 0, kReadMost, kKeyConfig) ||
      (programmingRead_ &&
       !AddMemoryRead(transfer, kReadMost, kResolutionAt + 1 - kReadMost, kKeyConfig))) {
    return false;
  }
  // Starts at 1 because block 0 has been queued above.
  for (uint32_t i = 1; i < kConfigReads; ++i) {
    if (!AddMemoryRead(transfer, i * kReadMost, kReadMost, kKeyConfig, own)) return false;
  }
  // Its address is filled in (or the read dropped) when it goes out.
  if (!AddMemoryRead(transfer, 0, kCalibrationReadBytes, kKeyCalibration, own)) return false;
  const bool current = request != nullptr && request->currentReadings != nullptr;
  // One record read goes out, not two: a request for current readings takes the place of the clock
  // and start records. The battery record is asked for from firmware 2 on.
  const bool recorded =
      current ? AddRecordRead(transfer, true, {kRecordCurrent, kRecordHumidityRaw})
      : MajorVersion() >= 2 ? AddRecordRead(transfer, false, {kRecordClock, kRecordStart, kRecordBattery})
                            : AddRecordRead(transfer, false, {kRecordClock, kRecordStart});
  if (!recorded) return false;
  if (!readings) return true;
  uint32_t next = nextIndex_;
  // An index past the ring is an error with two outcomes. With a capacity of 1000 and an index of
  // 1004, a ring that has not wrapped reports 4 words lost and reads all 1000, while a wrapped one
  // stops the plan.
  if (next > capacity_) {
    const uint32_t excess = next - capacity_;
    if ((status_ & kStatusWrapped) != 0) {
      // The ring's oldest word is not known: nothing read could be put in order.
      SetError(Owner(), VMAPI_ERR_MEMORY_CORRUPT, excess, nullptr);
      return false;
    }
    // The words the logger claims past its ring are not there.
    SetError(Owner(), VMAPI_ERR_READINGS_LOST, excess, nullptr);
    next = capacity_;
  }
  // Reads in order of age. With a capacity of 1000 and a write index of 300, a wrapped ring gives
  // words 300 to 999 first, the older part, and then 0 to 299. Swapping the two calls would put
  // newer readings before older ones.
  if ((status_ & kStatusWrapped) != 0 && !AddRingReads(transfer, next, capacity_)) return false;
  return AddRingReads(transfer, 0, next);
}

// ---- decoding ----

bool CModelType10::BuildHumidity(CTableChannel& channel, const CMemBlockList& blocks,
                                 uint16_t index, DecodeState& state) {
  // Searches the whole list, so the calibration block may stand behind the configuration block
  // that set off the parsing, as it does in the read plan.
  const CMemBlock* found = nullptr;
  for (uint32_t i = 0; i < blocks.GetCount(); ++i) {
    const CMemBlock* b = blocks.ElementAt(i);
    if (b != nullptr && b->Key() == kKeyCalibration && b->PayloadLength() >= kCalibrationReadBytes) {
      found = b;
      break;
    }
  }
  auto refuse = [&] {
    SetError(Owner(), VMAPI_ERR_SENSOR_UNSUPPORTED, kChannelHumidity, nullptr);
    return false;
  };
  if (found == nullptr) return refuse();
  const uint8_t* p = found->GetDataAt(0);
  const uint32_t length = p[1];
  const uint32_t series = p[5];
  // The series must lie within the bytes the check value covers: codes beyond them would
  // be whatever follows the block in memory.
  // A block without series is whole: the channel is made without tables (its readings
  // then convert to none) and the logger's other channels read as ever.
  if (p[0] != kCalibrationFormat || length < kCalibrationLengthMin ||
      length > kCalibrationLengthMax || series > kCalibrationSeriesMax ||
      kCalibrationCodes + series * kCalibrationSeriesBytes > length - kCalibrationCheckBytes) {
    return refuse();
  }
  CCheckSum check(kCheckSumFletcher);
  // An answer of 0 from Verify means that the check value does not match.
  if (check.Verify(p, length) == 0) return refuse();

  CSensorChannel* reference = state.set->GetChannel(0);
  if (reference == nullptr) return refuse();
  CalibrationSeries last{};
  for (uint32_t s = 0; s < series; ++s) {
    CalibrationSeries made{};
    double celsius = 0.0;
    // RawToValue answers in channel 0's display unit, so the result is brought to Celsius before
    // it becomes the key of the series. The tables thus do not depend on the unit the channel
    // shows.
    const uint16_t raw = GetU16BE(p + kCalibrationTemperatures + 2 * s);
    reference->RawToValue(nullptr, celsius, raw);
    ConvertTemperature(celsius, kUnitCelsius, reference->GetDisplayUnit());
    made.temperature = celsius;
    made.pointCount = kCalibrationPoints;
    const uint8_t* codes = p + kCalibrationCodes + s * kCalibrationSeriesBytes;
    for (uint32_t j = 0; j < kCalibrationPoints; ++j) {
      // The codes run from 100 %RH down to 0.
      made.points[j].humidity = 10.0 * j;
      made.points[j].code = GetU16BE(codes + 2 * (kCalibrationPoints - 1 - j));
    }
    if (!channel.PutKeyedRecord(made)) return refuse();
    last = made;
  }
  // The warmest series also stands for the top of the temperature channel's range.
  double low = 0.0;
  double high = 0.0;
  ChannelArgs celsius;
  celsius.unit = kUnitCelsius;
  // last holds the final series of the block. Its points are stored a second time under the upper
  // end of channel 0's range, in Celsius, so that temperatures above that series still have a
  // table. Without series there is nothing to repeat.
  if (series > 0 && reference->GetFullRange(low, high, celsius)) {
    last.temperature = high;
    channel.PutKeyedRecord(last);
  }
  plat::SYSTEMTIME date{};
  // The date is in BCD, day, month and year from byte 2 on. A year byte of 0x15 gives 15 and so
  // 2015.
  date.wYear = static_cast<uint16_t>(2000 + FromBcd(p[4]));
  date.wMonth = FromBcd(p[3]);
  date.wDay = FromBcd(p[2]);
  // The record is zeroed and the date copied to its head, so the bytes after the date stay 0.
  uint8_t record[kCalibrationRecordSize] = {};
  std::memcpy(record, &date, sizeof date);
  channel.SetCalibrationRecord(record);
  // The sign tells the two partners apart: for a humidity channel at index 2, that channel holds
  // -2 and channel 0 holds 2.
  channel.SetLink(static_cast<int16_t>(-static_cast<int16_t>(index)));
  reference->SetLink(static_cast<int16_t>(index));
  // Channel 0 got its flags on its own pass through ParseConfig. They are replaced here, so both
  // partners later report channel option 1 instead of 2.
  for (CSensorChannel* c : {static_cast<CSensorChannel*>(&channel), reference}) {
    c->SetFlags(kChannelFlagLimit125, true);
    c->SetFlags(kType10ChannelFitted, false);
  }
  // Humidity codes have their own width, whatever resolution the temperature channels log with.
  channel.SetResolution(kHumidityBits);
  channel.SetHumidityDecimals(1);
  state.humidity = true;
  return true;
}

// Builds the sensor channels from the complete configuration image C, then fills the set's words
// and the request's records from them. status_ and state.conditionOk must already come from this
// logger's identity reply. On false the set may hold the channels made up to then, and
// state.parsed stays false.
bool CModelType10::ParseConfig(DecodeState& state, INFO_REQUEST* request, const CMemBlock& C,
                               const CMemBlockList& blocks) {
  auto num = [&](uint32_t id, uint32_t c = 0) {
    // GetParameter writes as many bytes as the parameter has. Starting from 0 keeps the upper
    // bytes clear for narrower ones, which relies on a little-endian host. A negative value loses
    // its sign here, so signed parameters are read on their own.
    uint64_t v = 0;  // wide enough for every numeric output
    GetParameter(&v, C, id, c);
    return static_cast<uint32_t>(v);
  };
  auto tenths = [&](uint32_t id, uint32_t c) {
    double v = 0.0;
    GetParameter(&v, C, id, c);
    return v;
  };
  CChannelSet* set = state.set;
  const uint8_t display = static_cast<uint8_t>(num(kParamDisplay));
  const bool displayFitted = (display & kDisplayFitted) != 0;

  // The channels: enabled, fitted and their sensors.
  resolution_ = static_cast<uint8_t>(num(kParamResolution));
  // A resolution byte other than kResolution12Bits counts as 10 bits.
  state.bits = resolution_ == kResolution12Bits ? kBits12 : kBits10;
  const Type10Channels map = MapChannels(C);
  std::copy(std::begin(map.enabled), std::end(map.enabled), state.enabled);
  std::copy(std::begin(map.fitted), std::end(map.fitted), state.fitted);
  std::copy(std::begin(map.code), std::end(map.code), state.code);
  state.enabledCount = map.enabledCount;

  // The sensor channels, channel 0 first, then each fitted channel.
  set->ClearChannels();
  // The count starts at 0 and grows after each finished channel, so a failure halfway leaves a
  // count that covers finished channels only.
  set->SetChannelCount(0);
  state.made = 0;
  state.humidity = false;
  for (uint16_t p = 0; p < kChannels; ++p) {
    // Channel 0 is made even when it is not fitted, because a humidity channel needs it as
    // reference. The others close up: with channels 0 and 2 fitted, the set gets indexes 0 and 1,
    // and physical becomes 0 and 2.
    if (p != 0 && !state.fitted[p]) continue;
    const uint16_t index = state.made;
    const bool humidity = p != 0 && state.code[p] == kSensorHumidity;
    std::unique_ptr<CSensorChannel> made =
        CreateSensorChannel(Owner(), humidity ? kChannelHumidity : kChannelTemperature, kProductType);
    if (made == nullptr) {
      SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, 0, nullptr);
      return false;
    }
    CSensorChannel* channel = made.get();
    // The set owns the channel from here on and the raw pointer is only borrowed. That is why the
    // failure paths below clear the slot through SetChannel instead of deleting.
    set->SetChannel(index, made.release());
    if (humidity) {
      const uint16_t name = kChannelNameHumidity;
      channel->SetProperty(kPropNameTextId, &name);
      // A humidity channel is never the first one, so index - 1 exists. The temperature channel
      // just before it is renamed as the air temperature.
      if (CSensorChannel* before = set->GetChannel(static_cast<uint16_t>(index - 1))) {
        const uint16_t air = kChannelNameAirTemperature;
        before->SetProperty(kPropNameTextId, &air);
      }
      // The cast relies on CreateSensorChannel making a CTableChannel for kChannelHumidity.
      if (!BuildHumidity(static_cast<CTableChannel&>(*channel), blocks, index, state)) {
        set->SetChannel(index, nullptr);
        return false;
      }
    } else {
      if (!channel->SetSensorCode(state.code[p])) {
        set->SetChannel(index, nullptr);
        SetError(Owner(), VMAPI_ERR_SENSOR_UNSUPPORTED, state.code[p], nullptr);
        return false;
      }
      const uint16_t name = p == 0 ? kChannelNameInternal : kChannelNameExternal;
      channel->SetProperty(kPropNameTextId, &name);
      // Channels 1 and 2 get here only when fitted, so the test matters for channel 0 alone, which
      // keeps the limit flag when its sensor is absent.
      const bool fitted = p != 0 || state.fitted[0];
      channel->SetFlags(kType10ChannelFitted, fitted);
      channel->SetFlags(kChannelFlagLimit125, !fitted);
      channel->SetResolution(state.bits);
    }
    state.physical[index] = p;
    state.made = static_cast<uint16_t>(index + 1);
    set->SetChannelCount(state.made);
  }
  if (state.made == 0) {
    SetError(Owner(), VMAPI_ERR_SENSOR_UNSUPPORTED, 0, nullptr);
    return false;
  }

  // The model's and the set's words.
  capacity_ = num(kParamCapacity);
  const uint32_t next = num(kParamNextIndex);
  // The member is filled only while it is unknown, and a known index stays as it is. The rest of
  // this method uses next, the value just read.
  if (nextIndex_ == kIndexUnknown) nextIndex_ = next;
  const bool wrapped = (status_ & kStatusWrapped) != 0;
  if (state.own != nullptr) state.own->SetIdents(static_cast<uint16_t>(num(kParamIdent1)),
                                                 static_cast<uint16_t>(num(kParamIdent2)));
  // While a password is pending, the set keeps its own text and levels. Taking the logger's here
  // would overwrite what is still to be written.
  if ((set->StatusFlags() & kType10PasswordPending) == 0) {
    char password[9] = {};
    GetParameter(password, C, kParamPassword, 0);
    if (state.own != nullptr) state.own->Password().Set(password, sizeof password);
    set->SetStatusFlag(kType10PasswordLevel2, num(kParamLevel2) != 0);
    set->SetStatusFlag(kType10PasswordLevel1, num(kParamLevel1) != 0);
  }
  // Words past the ring: not held (a wrapped ring whose index lies past it has no known
  // order, and its readings are not counted).
  uint32_t held = next;
  bool orderKnown = true;
  if (next > capacity_) {
    if (wrapped) {
      SetError(Owner(), VMAPI_ERR_MEMORY_CORRUPT, next - capacity_, nullptr);
      orderKnown = false;
    } else {
      SetError(Owner(), VMAPI_ERR_READINGS_LOST, next - capacity_, nullptr);
    }
    held = capacity_;
  }
  set->SetReadingArea(held * 16, capacity_ * 16);
  uint32_t overrun = 0;
  if (wrapped && orderKnown) {
    // The oldest set lies one set past the write index, in the ring: an index equal to the
    // capacity is the ring's start, not a place past its end.
    overrun = held + state.enabledCount;
    if (overrun >= capacity_) overrun -= capacity_;
  }
  set->SetStatusWord(0, overrun * 16);
  set->SetStatusFlag(kType10DisplayFitted, displayFitted);

  // The time zone the logger recorded, as seconds from this computer's.
  int32_t zone = 0;
  if (num(kParamZoneRecorded) != 0) {
    // Read into its own int16_t to keep the sign for zones on the other side of zero. The sum runs
    // in minutes and ends in seconds: 2 half hours against a bias of 0 give 3600.
    int16_t halfHours = 0;
    GetParameter(&halfHours, C, kParamZone, 0);
    zone = (halfHours * 30 - plat::GetClock().BiasMinutes()) * 60;
  }

  char serial[16] = {};
  GetParameter(serial, C, kParamSerial, 0);
  char description[kGeneralDescriptionWidth + 1] = {};
  GetParameter(description, C, kParamDescription, 0);

  if (ABOUT_INFO* about = request->about) {
    PutTextField(about, &ABOUT_INFO::serial, serial);
    PutTextField(about, &ABOUT_INFO::description, description);
  }

  const uint16_t channelCount = state.made;
  if (GENERAL_INFO* general = request->general) {
    PutTextField(general, &GENERAL_INFO::serial, serial);
    PutGeneralDescription(general, description);
    PutField(general, &GENERAL_INFO::resolution, state.bits);
    PutField(general, &GENERAL_INFO::channelCount, channelCount);
    PutField(general, &GENERAL_INFO::channelMask, (1u << channelCount) - 1);
    PutField(general, &GENERAL_INFO::memoryCapacity, capacity_);
    // Reads the flags back instead of starting from 0, since DecodeInfo has put the condition and
    // logging bits there from the identity reply.
    uint16_t flags = GetField(general, &GENERAL_INFO::flags);
    if (num(kParamDaylight) != 0) flags |= GENERAL_FLAG_ZONE_DAYLIGHT;
    flags |= GENERAL_FLAG_ZONE_RECORDED;
    PutField(general, &GENERAL_INFO::flags, flags);
    PutField(general, &GENERAL_INFO::timeZoneOffset, zone);
    PutField(general, &GENERAL_INFO::maxDescriptionLength, 24);
    PutField(general, &GENERAL_INFO::maxTextLength2, 24);
    PutField(general, &GENERAL_INFO::productValue, 1u | (displayFitted ? kGeneralValueDisplay : 0));
  }

  static const uint32_t kUnitSeconds[] = {0, 1, 60, 3600};
  const uint32_t unit = num(kParamIntervalUnit);
  // The unit picks the seconds: a count of 5 with unit 2 gives 300. Unit 0 and units above 3 give
  // an interval of 0.
  const uint32_t interval = num(kParamIntervalCount) * (unit < 4 ? kUnitSeconds[unit] : 0);
  // At least 1, as it is a divisor below and a logger may have no channel enabled.
  const uint32_t enabledCount = std::max<uint32_t>(state.enabledCount, 1);
  // Readings per enabled channel. A wrapped ring gives up one sample, the one at the write index,
  // in step with status word 0: 1000 words and three channels give 333 - 1 = 332. A ring not
  // wrapped with 300 words held gives 100, and a ring of unknown order 0.
  const uint32_t perChannel = !orderKnown ? 0
                              : wrapped   ? (capacity_ / enabledCount > 0 ? capacity_ / enabledCount - 1 : 0)
                                          : held / enabledCount;

  if (LOGGING_INFO* logging = request->logging) {
    PutField(logging, &LOGGING_INFO::startTimeZoneOffset, zone);
    PutField(logging, &LOGGING_INFO::memoryCapacity, capacity_);
    uint16_t options = 0;
    if ((status_ & kStatusOverwrite) != 0) options |= kLoggingOptionOverwrite;
    if ((num(kParamSettings) & kSettingsFlag) != 0) options |= kLoggingOptionSettings;
    PutField(logging, &LOGGING_INFO::optionsSelected, options);
    PutField(logging, &LOGGING_INFO::interval, interval);
    const uint32_t delay = num(kParamStartDelay);
    if (delay != 0) {
      // For a delayed start the field holds a span, not a date: 90 minutes become 1 hour and 30
      // minutes with the other parts 0. DecodeRecords leaves it alone because it looks at the
      // start mode first.
      plat::SYSTEMTIME span{};
      span.wHour = static_cast<uint16_t>(delay / 60);
      span.wMinute = static_cast<uint16_t>(delay % 60);
      PutField(logging, &LOGGING_INFO::startMode, kStartModeDelayed);
      PutField(logging, &LOGGING_INFO::startTime, span);
    } else {
      PutField(logging, &LOGGING_INFO::startMode,
               (status_ & kStatusStartAtOnce) != 0 ? kStartModeNow : kStartModeAtTime);
    }
    // This divides by the channels in the set, enabled or not, and channelCount is at least 1
    // here. With 1000 words and two channels a wrapped ring gives a capacity of 500, a limit of
    // 499 and 99.8 percent.
    const uint32_t limitCapacity = capacity_ / channelCount;
    PutField(logging, &LOGGING_INFO::limitCapacity, limitCapacity);
    const uint32_t limit = wrapped ? (limitCapacity > 0 ? limitCapacity - 1 : 0)
                                   : num(kParamSamplesToLog) / enabledCount;
    PutField(logging, &LOGGING_INFO::readingLimit, limit);
    PutField(logging, &LOGGING_INFO::limitPercent,
             limitCapacity == 0 ? 0.0 : 100.0 * limit / limitCapacity);
  }

  if (READINGS_INFO* info = state.readingsInfo) {
    PutField(info, &READINGS_INFO::timeZoneOffset, zone);
    PutField(info, &READINGS_INFO::interval, interval);
    uint16_t flags = 0;
    if ((status_ & kStatusLogging) != 0) flags |= READINGS_FLAG_LOGGING;
    if (wrapped) flags |= READINGS_FLAG_WRAPPED;
    PutField(info, &READINGS_INFO::flags, flags);
    uint32_t mask = 0;
    // Bits go by the index in the set, not by the logger's channel. With channels 0 and 2 fitted
    // and enabled, the mask is 3 and not 5.
    for (uint16_t j = 0; j < state.made; ++j) {
      if (state.enabled[state.physical[j]] != 0) mask |= 1u << j;
    }
    PutField(info, &READINGS_INFO::enabledChannels, static_cast<uint16_t>(state.enabledCount));
    PutField(info, &READINGS_INFO::channelMask, mask);
    PutField(info, &READINGS_INFO::readingCount, perChannel);
    plat::SYSTEMTIME start{};
    GetParameter(&start, C, kParamStartTime, 0);
    PutField(info, &READINGS_INFO::startTime, start);
    plat::SYSTEMTIME first{};
    GetParameter(&first, C, kParamNewestTime, 0);
    // The first reading is found by going back from the newest: 100 readings at 60 seconds lie 99
    // x 60 = 5940 seconds apart. The product is formed in 64 bits and capped at INT32_MAX before
    // the sign is turned, so it cannot overflow. With one reading or none, the newest time stands.
    if (perChannel > 1) {
      AddSecondsToSystemTime(first, -static_cast<int32_t>(
                                        std::min<uint64_t>(uint64_t{perChannel - 1} * interval, INT32_MAX)));
    }
    PutField(info, &READINGS_INFO::firstReadingTime, first);
  }

  auto* extended = reinterpret_cast<ExtendedInfo*>(request->extended);
  if (extended != nullptr) {
    // Ring and configuration together, rounded up to a multiple of kMemoryStep. If the step were
    // 1024, 2500 bytes would become 3072. The 64-bit start keeps a large capacity from
    // overflowing.
    const uint32_t memory = static_cast<uint32_t>(
        (uint64_t{capacity_} * kWordBytes + kConfigSize + kMemoryStep - 1) / kMemoryStep * kMemoryStep);
    PutField(extended, &ExtendedInfo::memorySize, memory);
    const uint32_t reference = num(kParamReference);
    PutField(extended, &ExtendedInfo::reference, reference);
    const bool adjusted = num(kParamAdjustmentOn) != 0;
    const uint32_t adjustment = num(kParamAdjustment);
    // The difference is taken modulo 128: an adjustment of 5 against a reference of 10 gives 123,
    // which stands for -5 in seven bits.
    PutField(extended, &ExtendedInfo::adjustment,
             adjusted ? (adjustment - (reference & 0x7F)) & 0x7F : kAdjustmentNone);
    PutField(extended, &ExtendedInfo::ident2, num(kParamIdent2));
    // The set's adjustment and its flag are brought up to date in this branch only, so a request
    // without the extended record leaves them as they were.
    set->SetStatusFlag(kType10AdjustmentOn, adjusted);
    if (state.own != nullptr) state.own->SetAdjustment(adjusted ? static_cast<uint16_t>(adjustment) : 0);
    if (MajorVersion() >= 2) {
      uint32_t rated = num(kParamBatteryRated);
      if (rated == 0) rated = kBatteryRatedDefault;
      const uint32_t used = num(kParamBatteryUsed);
      PutField(extended, &ExtendedInfo::batteryRatedHours, rated / 3600);
      // From nine tenths of the rated time on, nothing is reported as left. With 36000 rated,
      // 30000 used leaves 6000 and 32400 used leaves 0. Dividing by 10 before multiplying by 9
      // keeps the product within 32 bits.
      const bool left = used < rated / 10 * 9 && state.conditionOk;
      PutField(extended, &ExtendedInfo::batteryLeft, left ? rated - used : 0);
    }
  }

  DISPLAY_INFO* displayInfo = request->display;
  if (displayInfo != nullptr && displayFitted) {
    const uint32_t size = displayInfo->size;
    uint16_t flags = (display & kDisplayOn) != 0 ? DISPLAY_FLAG_PRODUCT_TYPE : 0;
    PutField(displayInfo, &DISPLAY_INFO::channelOptionMask, kChannelOptionsUsed);
    PutField(displayInfo, &DISPLAY_INFO::unitMask,
             static_cast<uint16_t>(kDisplayUnitsSupported | (state.humidity ? kDisplayUnitHumidity : 0)));
    PutField(displayInfo, &DISPLAY_INFO::templateValue, (display & kDisplayFahrenheit) != 0 ? 2 : 1);
    if (size >= 30) {
      flags |= kDisplayFlagMode;
      // The mode bits count from 0 and the record's modes from 1.
      PutFieldAt<uint16_t>(displayInfo, size, 100,
                           static_cast<uint16_t>(((display & kDisplayModeMask) >> kDisplayModeShift) + 1));
      PutFieldAt<uint16_t>(displayInfo, size, 102, 1);
      PutFieldAt<uint16_t>(displayInfo, size, 104, kDisplayModes);
    }
    PutField(displayInfo, &DISPLAY_INFO::flags, flags);
  }

  // The channel records, channel index j backed by the logger's channel p.
  const uint16_t scale = num(kParamScale) == 2 ? kUnitFahrenheit : kUnitCelsius;
  const bool before21 = MajorVersion() < 2 || (MajorVersion() == 2 && MinorVersion() == 0);
  for (uint16_t j = 0; request->channels != nullptr && j < request->channelCount; ++j) {
    // Each record carries its own size, so record j is reached by stepping over those before it
    // and not by indexing. A record below CHANNEL_RECORD_SIZE is left untouched, since the writes
    // below need the full layout.
    auto* r = static_cast<CHANNEL_RECORD*>(SkipSizedRecords(request->channels, j));
    if (r->size < CHANNEL_RECORD_SIZE) continue;
    CSensorChannel* channel = j < state.made ? set->GetChannel(j) : nullptr;
    if (channel == nullptr) {
      // More records than channels is allowed: the surplus ones are marked as not enabled and
      // offer no kind and no option.
      r->flags &= static_cast<uint16_t>(~CHANNEL_FLAG_ENABLED);
      r->kindsSupported = r->kindSelected = r->optionsSupported = r->optionsSelected = 0;
      continue;
    }
    const uint16_t p = state.physical[j];
    const uint16_t kind = channel->GetKind();
    const bool humid = kind == kChannelHumidity;
    r->kindsSupported = kind;
    r->kindSelected = kind;
    // Bit 0x0400 is the caller's and survives. A temperature channel adds its index from bit 2 up,
    // so index 2 gives 8.
    r->flags = static_cast<uint16_t>((r->flags & 0x0400) | (state.enabled[p] != 0 ? CHANNEL_FLAG_ENABLED : 0) |
                                     (humid ? 0 : j << 2));
    const uint16_t option = channel->TestFlags(kType10ChannelFitted) ? 2 : 1;
    r->optionsSupported = option;
    r->optionsSelected = option;
    r->decimals = 1;
    r->resolution = state.bits;
    r->firstValidReading = 0;
    uint16_t word = 0;
    uint16_t displayUnit = 0;
    if (displayFitted) {
      const uint8_t d = static_cast<uint8_t>(num(kParamChannelDisplay, p));
      // Bits 4 and 5 of d move to bits 9 and 10 of the word, and bit 0 to bit 7.
      word = static_cast<uint16_t>((display & kDisplayOn) | 0x4 | ((d & 0x30) << 5) | ((d & 0x01) << 7));
      // Bits 1 to 3 of d have another order up to firmware 2.0 than from 2.1 on. A d of 0x08 gives
      // 0x10 in the first case and 0x20 in the second.
      if (before21) {
        word |= static_cast<uint16_t>(((d >> 3) & 1) << 4 | ((d >> 1) & 1) << 5 | ((d >> 2) & 1) << 6);
      } else {
        word |= static_cast<uint16_t>(((d >> 2) & 1) << 4 | ((d >> 3) & 1) << 5 | ((d >> 1) & 1) << 6);
      }
      displayUnit = humid ? kUnitPercentRh
                          : ((display & kDisplayFahrenheit) != 0 ? kUnitFahrenheit : kUnitCelsius);
      if (displayUnit != 0) word |= 0x2;
    }
    r->channelOptions = word;
    r->displayUnit = displayUnit;
    uint16_t supported = MajorVersion() < 2 ? kAlarmOptionsFirmware1 : kAlarmOptionsFirmware2;
    if (FirmwareAfter10()) supported |= kAlarmOptionCounted;
    r->alarmOptionsSupported = supported;
    r->alarmDelay1Max = kChannelRangeCode;
    r->alarmDelay2Max = kChannelRangeCode;
    uint8_t control = 0;
    if (GetParameter(&control, C, kParamAlarmControl, p)) {
      uint16_t alarms = static_cast<uint16_t>(((control & kAlarmDirection) != 0 ? 0x2 : 0) |
                                              (control & kAlarmOptions) << 2);
      // Latching is bit 0 on firmware 1. Later firmware adds bit 5 to it, hence 33.
      if ((control & kAlarmLatch) != 0) alarms = static_cast<uint16_t>(alarms + (MajorVersion() < 2 ? 1 : 33));
      if ((display & kDisplayAlarm) != 0) alarms |= kAlarmOptionCounted;
      r->alarmOptionsEnabled = alarms;
      // The logger stores the count less one: a stored 4 is reported as 5. A report of 0 therefore
      // means that the count is off, not that it is 0.
      r->alarmDelay1 = (control & kAlarmCount1On) != 0 ? static_cast<uint16_t>(num(kParamAlarmCount1, p) + 1) : 0;
      r->alarmDelay2 = (control & kAlarmCount2On) != 0 ? static_cast<uint16_t>(num(kParamAlarmCount2, p) + 1) : 0;
    } else {
      r->alarmOptionsEnabled = 0;
      r->alarmDelay1 = 0;
      r->alarmDelay2 = 0;
    }
    r->counterTemplateValue = 0;
    std::memset(reinterpret_cast<uint8_t*>(r) + 38, 0, 66 - 38);

    // A kind is a single bit, and its position picks the measurement block: a kind of 4 would use
    // block 2.
    MEASUREMENT_BLOCK& block = r->blocks[LowestBitIndex(kind)];
    block.flags = MEASUREMENT_FLAG_LIMITS_VALID;
    uint16_t unit = channel->GetDisplayUnit();
    if (!humid) {
      // block.unit is input first and output after. The caller's unit wins if it is a temperature
      // unit, then the channel's, then the default scale, so it has to be read before the
      // assignment below.
      unit = IsTemperatureUnit(block.unit) ? block.unit : IsTemperatureUnit(unit) ? unit : ChannelDefaultTempScale();
    }
    block.unit = unit;
    block.lowLimit = tenths(kParamLowerLimit, p);
    block.highLimit = tenths(kParamUpperLimit, p);
    block.alarmC = tenths(kParamDifference, p);
    // The limits and the difference are still in the logger's scale at this point. Humidity has no
    // other scale and stays as read.
    if (!humid) ConvertBlockLimits(block, unit, scale);
    // Must come before the alarm levels, because RawToValue answers in the display unit.
    channel->SetDisplayUnit(unit);
    const uint32_t level1 = num(kParamAlarmLevel1, p);
    const uint32_t level2 = num(kParamAlarmLevel2, p);
    double a = 0.0;
    double b = 0.0;
    if (humid) {
      // Humidity levels are stored as tenths of a percent, not as sensor codes: 455 is 45.5 %RH.
      a = level1 * 0.1;
      b = level2 * 0.1;
    } else {
      channel->RawToValue(nullptr, a, level1);
      channel->RawToValue(nullptr, b, level2);
    }
    block.alarmA = a;
    block.alarmB = b;
    FillChannelRanges(block, *channel, {.unit = unit});

    r->maxTextBLength = 0;
    r->maxTextCLength = 0;
    r->maxTextALength = kChannelTextALength;
    r->productValue1800 = kChannelValue1800;
    char label[9] = {};
    GetParameter(label, C, kParamLabel, p);
    std::memset(r->textA, 0, sizeof r->textA);
    // label starts out zeroed, so strlen stops at the end of a shorter text, and the rest of textA
    // keeps the zeros just written.
    std::memcpy(r->textA, label, std::strlen(label));
    std::memset(r->textB, 0, sizeof r->textB);
    std::memset(r->textC, 0, sizeof r->textC);
    std::memset(r->sensorCode, 0, sizeof r->sensorCode);
    std::strncpy(r->sensorCode, channel->GetSensorText().c_str(), sizeof r->sensorCode - 1);
  }
  state.parsed = true;
  return true;
}

// Goes through the tagged records of one reply in the order they arrive. The configuration should
// be parsed by then: without channels the current values are passed over, and without the start
// mode the start record cannot be judged.
void CModelType10::DecodeRecords(DecodeState& state, INFO_REQUEST* request, const CMemBlock& reply) {
  CChannelSet* set = state.set;
  CSensorChannel* channel0 = set->GetChannel(0);
  uint16_t raw0 = 0;
  bool haveRaw0 = false;
  auto entry = [&](uint16_t k) {
    // channelCount bounds this array as well as the channel records. A null answer means that the
    // caller has no place for channel k.
    return k < request->channelCount && request->currentReadings != nullptr
               ? static_cast<CURRENT_READING*>(SkipSizedRecords(request->currentReadings, k))
               : nullptr;
  };
  // The humidity channel that takes the current humidity.
  auto humidityIndex = [&]() -> int {
    for (uint16_t k = 1; k < kChannels; ++k) {
      CSensorChannel* c = set->GetChannel(k);
      // Depends on request->channelMask, which the kRecordCurrent case rewrites, so the result can
      // differ before and after that record.
      if (c != nullptr && c->GetKind() == kChannelHumidity && (request->channelMask & (1u << k)) != 0) {
        return k;
      }
    }
    return -1;
  };
  ForEachRecord(reply.Data(), reply.DataLength(), [&](uint8_t tag, const uint8_t* value,
                                                      uint32_t length) {
    switch (tag) {
      case kRecordStart: {
        LOGGING_INFO* logging = request->logging;
        if (logging == nullptr) break;
        const uint16_t mode = GetField(logging, &LOGGING_INFO::startMode);
        // For an immediate or delayed start, what ParseConfig has put in the record stands.
        if ((mode & (kStartModeNow | kStartModeDelayed)) != 0) break;
        plat::SYSTEMTIME start{};
        if (FirmwareAfter10()) {
          if (length < kStartMinutesBytes || !GetLoggerTime(start)) break;
          // The record counts minutes from the logger's present time: a value of 90 means an hour
          // and a half after its clock. The count is capped so that the cast to int32_t cannot
          // turn it negative.
          AddMinutesToSystemTime(start, static_cast<int32_t>(std::min<uint32_t>(GetU32BE(value), INT32_MAX)));
        } else {
          if (length < kClockRecordBytes) break;
          start = ClockRecordTime(value);
          start.wMilliseconds = 0;
        }
        PutField(logging, &LOGGING_INFO::startTime, start);
        break;
      }
      case kRecordCurrent: {
        // Four bytes: the values of the logger's first two channels, two bytes each.
        if (request->currentReadings == nullptr || channel0 == nullptr || length < 4) break;
        uint32_t result = 0;
        for (uint16_t k = 0; k < 2; ++k) {
          CSensorChannel* c = set->GetChannel(k);
          CURRENT_READING* e = entry(k);
          if (c == nullptr || e == nullptr || (request->channelMask & (1u << k)) == 0) continue;
          // A humidity channel gets its value from a record of its own, where the temperature is
          // at hand for the conversion.
          if (k != 0 && c->GetKind() != kChannelTemperature) continue;
          const uint16_t raw = GetU16BE(value + 2 * k);
          const uint16_t bits = c->Resolution();
          // Firmware 1.0 reports 10-bit current values whatever its channels log.
          if (!FirmwareAfter10()) c->SetResolution(kBits10);
          double v = 0.0;
          c->RawToValue(nullptr, v, raw & ((1u << c->Resolution()) - 1));
          c->SetResolution(bits);
          const uint16_t asked = GetField(e, &CURRENT_READING::unit);
          // The unit in the caller's entry is a wish. If it is no temperature unit, the value
          // stays in the channel's display unit.
          if (c->GetKind() == kChannelTemperature && IsTemperatureUnit(asked)) {
            ConvertTemperature(v, asked, c->GetDisplayUnit());
          }
          PutField(e, &CURRENT_READING::value, v);
          PutFieldAt<uint8_t>(e, e->size, 8, 0);
          PutField(e, &CURRENT_READING::kind, c->GetKind());
          if (k == 0) result |= 1;
        }
        // Kept even when the caller did not ask for channel 0, since the humidity record that
        // follows needs this temperature.
        raw0 = GetU16BE(value);
        haveRaw0 = true;
        // From here on the mask tells what was answered. Bit 0 needs a converted value, while the
        // channels from 1 on get theirs by being in the set, which also lets humidityIndex find
        // the humidity channel for the next record.
        for (uint16_t k = 1; k < kChannels; ++k) {
          if (set->GetChannel(k) != nullptr) result |= 1u << k;
        }
        request->channelMask = result;
        break;
      }
      case kRecordHumidityRaw: {
        if (request->currentReadings == nullptr || channel0 == nullptr || length < 2) break;
        const int k = humidityIndex();
        CURRENT_READING* e = k > 0 ? entry(static_cast<uint16_t>(k)) : nullptr;
        if (e == nullptr) break;
        double temperature = 0.0;
        // The tables of the humidity channel are picked by temperature, so channel 0's value goes
        // along, with its unit. This works only if kRecordCurrent came first in the reply.
        // Otherwise the temperature is taken as 0.
        if (haveRaw0) channel0->RawToValue(nullptr, temperature, raw0 & ((1u << channel0->Resolution()) - 1));
        ChannelArgs args;
        args.temperature = &temperature;
        args.temperatureUnit = channel0->GetDisplayUnit();
        double v = 0.0;
        CSensorChannel* h = set->GetChannel(static_cast<uint16_t>(k));
        h->RawToValue(nullptr, v, GetU16BE(value), args);
        PutField(e, &CURRENT_READING::value, v);
        PutFieldAt<uint8_t>(e, e->size, 8, 0);
        PutField(e, &CURRENT_READING::kind, h->GetKind());
        request->channelMask |= 1u << k;
        break;
      }
      case kRecordHumidityTenths: {
        if (request->currentReadings == nullptr || length < 2) break;
        const int k = humidityIndex();
        CURRENT_READING* e = k > 0 ? entry(static_cast<uint16_t>(k)) : nullptr;
        // This record holds a finished value and not a code, so no table or temperature is needed:
        // 455 becomes 45.5.
        if (e != nullptr) PutField(e, &CURRENT_READING::value, GetU16BE(value) * 0.1);
        break;
      }
      default: break;
    }
  });
}

// Passes once through the blocks in list order, collecting the status, the configuration and the
// records, and lets ParseConfig do the bulk of the work as soon as the configuration is whole. The
// logger's clock comes last. On false the request's records may be partly filled.
bool CModelType10::DecodeInfo(INFO_REQUEST* request, CMemBlockList& blocks, CDevice&) {
  if (request == nullptr || request->channelSet == nullptr) {
    SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return false;
  }
  DecodeState state;
  state.set = request->channelSet;
  state.own = dynamic_cast<CChannelSetType10*>(state.set);

  ClearDecodedRecords(request);
  PutField(request->about, &ABOUT_INFO::productType, kProductType);
  if (identityRead_ && AboutOnly(request)) {
    // The identity from the first configuration block; nothing else of the logger is
    // decoded, so nothing the device holds of it changes.
    for (uint32_t i = 0; i < blocks.GetCount(); ++i) {
      const CMemBlock* block = blocks.ElementAt(i);
      // Both texts lie in the first block, so a block that starts elsewhere or is shorter than a
      // full read will not do.
      if (block == nullptr || block->Key() != kKeyConfig || block->Address() != 0 ||
          block->Length() < static_cast<int32_t>(kReadMost) || block->PayloadLength() < kReadMost) {
        continue;
      }
      char serial[16] = {};
      char description[kGeneralDescriptionWidth + 1] = {};
      GetParameter(serial, *block, kParamSerial, 0);
      GetParameter(description, *block, kParamDescription, 0);
      PutTextField(request->about, &ABOUT_INFO::serial, serial);
      PutTextField(request->about, &ABOUT_INFO::description, description);
      return true;
    }
    SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return false;
  }
  PutField(request->general, &GENERAL_INFO::productType, kProductType);
  PutField(request->general, &GENERAL_INFO::productValue, 1);
  if (LOGGING_INFO* logging = request->logging) {
    PutField(logging, &LOGGING_INFO::optionsSupported, kLoggingOptionsSupported);
    PutField(logging, &LOGGING_INFO::longestInterval, kIntervalMax);
    PutField(logging, &LOGGING_INFO::shortestInterval, kIntervalMin);
    PutField(logging, &LOGGING_INFO::productValue2, kLoggingProductValue2);
    PutField(logging, &LOGGING_INFO::startModesSupported,
             static_cast<uint16_t>(kStartModeNow | kStartModeAtTime | kStartModeAfterSpan | kStartModeDelayed));
  }
  auto* extended = reinterpret_cast<ExtendedInfo*>(request->extended);
  PutField(extended, &ExtendedInfo::productType, kProductType);
  READINGS_INFO privateInfo{};
  // With no record from the caller, a local one takes the values. Its size is set first because
  // these records tell their extent by it.
  privateInfo.size = READINGS_INFO_SIZE;
  state.readingsInfo = request->readingsInfo != nullptr ? request->readingsInfo : &privateInfo;

  CMemBlock config;
  if (!config.SetKeyAndRange(kKeyConfig, 0, kConfigSize) || !config.SetLength(kConfigSize)) {
    SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, kConfigSize, nullptr);
    return false;
  }
  for (uint32_t i = 0; i < blocks.GetCount(); ++i) {
    const CMemBlock* block = blocks.ElementAt(i);
    // An empty block is passed over here, so data[0] below always exists.
    if (block == nullptr || block->DataLength() == 0) continue;
    const uint8_t* data = block->Data();
    if (block->Key() == kKeyRecords && data[0] == kIdentifyReply &&
        block->DataLength() >= kIdentityReplyBytes) {
      // status_ is renewed before the configuration blocks are reached. ParseConfig takes the
      // wrapped, overwrite and logging states from it, so a configuration decoded ahead of this
      // reply would go by the old status.
      status_ = data[kIdentityStatus];
      state.conditionOk = (data[kIdentityCondition] & kConditionOk) != 0;
      if (GENERAL_INFO* general = request->general) {
        // Starts from 0 on purpose: ParseConfig adds the time zone bits to this word later.
        uint16_t flags = 0;
        if (state.conditionOk) flags |= GENERAL_FLAG_CONDITION;
        if ((status_ & kStatusLogging) != 0) flags |= GENERAL_FLAG_LOGGING;
        if ((status_ & kStatusStartPending) != 0) flags |= GENERAL_FLAG_START_PENDING;
        PutField(general, &GENERAL_INFO::flags, flags);
        PutField(general, &GENERAL_INFO::readyPercent, state.conditionOk ? 100 : 0);
      }
      if (LOGGING_INFO* logging = request->logging) {
        uint16_t flags = 0;
        if ((status_ & kStatusLogging) != 0) flags |= LOGGING_FLAG_LOGGING;
        if ((status_ & kStatusStartPending) != 0) flags |= LOGGING_FLAG_START_CONDITION;
        if (!state.conditionOk) flags |= LOGGING_FLAG_NOT_READY;
        PutField(logging, &LOGGING_INFO::flags, flags);
      }
      uint16_t flags = 0;
      if ((status_ & kStatusLogging) != 0) flags |= READINGS_FLAG_LOGGING;
      if ((status_ & kStatusWrapped) != 0) flags |= READINGS_FLAG_WRAPPED;
      PutField(state.readingsInfo, &READINGS_INFO::flags, flags);
    } else if (block->Key() == kKeyRecords && data[0] == kReadRecordsReply && block->DataLength() >= 3) {
      DecodeRecords(state, request, *block);
    } else if (block->Key() == kKeyConfig && block->Length() > 0 && !state.parsed) {
      const uint32_t address = block->Address();
      const uint32_t length = static_cast<uint32_t>(block->Length());
      // The address is tested first so that the subtraction cannot go below 0. Comparing this way
      // also avoids address + length, which could wrap.
      if (address >= kConfigSize || length > kConfigSize - address || block->PayloadLength() < length) {
        continue;
      }
      std::memcpy(config.Data() + address, block->GetDataAt(0), length);
      for (uint32_t r = 0; r < kConfigReads; ++r) {
        const uint32_t from = r * kReadMost;
        // A slice counts only when a single block spans it whole. A shorter block is still copied
        // into the image, but two halves do not make a covered slice.
        if (address <= from && from + kReadMost <= address + length) state.covered[r] = true;
      }
      // Runs when the last slice arrives. state.parsed then keeps later configuration blocks from
      // building the channels a second time.
      if (std::all_of(state.covered, state.covered + kConfigReads, [](bool c) { return c; }) &&
          !ParseConfig(state, request, config, blocks)) {
        return false;
      }
    }
  }
  if (!state.parsed || state.set->GetChannel(0) == nullptr) {
    SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return false;
  }
  GENERAL_INFO* general = request->general;
  // A caller without a general record is done here, and the logger's clock is not asked for.
  if (general == nullptr) return true;
  char model[64] = {};
  if (BuildModelName(model, sizeof model, state.set)) {
    if (general->size >= GENERAL_INFO_SIZE) {
      PutTextField(general, &GENERAL_INFO::modelCode, model);
    } else {
      // A shorter, older layout has the model code at another offset, where it is cut to what the
      // record's size allows.
      PutTextClipped(general, general->size, GENERAL_INFO_OLD_MODEL_CODE_OFFSET,
                     sizeof general->modelCode, model);
    }
  }
  // ParseConfig puts 10 or 12 bits here, so a 0 means that the field did not take the value, and
  // the decode is refused.
  if (GetField(general, &GENERAL_INFO::resolution) == 0) {
    SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return false;
  }
  plat::SYSTEMTIME now{};
  // A clock that cannot be had fails the whole call, although the other records are already
  // filled.
  if (!GetLoggerTime(now)) return false;
  PutField(general, &GENERAL_INFO::clock, now);
  return true;
}
