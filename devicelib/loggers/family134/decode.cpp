// The steps of decoding that types 3 and 4 share: the status block into the records, the
// readings header and current-value entries, a channel's ranges, and the records a decode
// lends the request.
#include <algorithm>
#include <cstring>
#include <memory>

#include "devicelib/base/api_records.h"
#include "devicelib/base/byte_order.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/base/sized_record.h"
#include "devicelib/channels/channel_ranges.h"
#include "devicelib/channels/sensor_channel.h"
#include "devicelib/channels/sensor_channel_settings.h"
#include "devicelib/channels/units.h"
#include "devicelib/device/readings_request.h"
#include "devicelib/loggers/family134/channel_set.h"
#include "devicelib/loggers/family134/model.h"
#include "devicelib/memory/mem_block_list.h"

using namespace family134;

// Checks what a decode needs before it starts: a request whose channel set is of this family, and
// blocks of the key that gather into header. Returns the request's own set, or null with an error
// set. A header that ends up under another key counts as incomplete.
CChannelSetFamily134* CModelFamily134::DecodedSet(INFO_REQUEST* request, const CMemBlockList& blocks,
                                                int32_t key, CMemBlock& header) const {
  if (request == nullptr) {
    SetError(Owner(), VMAPI_ERR_PARAMETER, 0, nullptr);
    return nullptr;
  }
  auto* set = dynamic_cast<CChannelSetFamily134*>(request->channelSet);
  if (set == nullptr || !blocks.GatherByKey(header, key) || header.Key() != key) {
    SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return nullptr;
  }
  return set;
}

// Builds the set's single temperature channel. The channel enters the set only after its sensor
// code was accepted and gave the temperature kind; on failure the unique_ptr frees it and the set
// stays as it was.
bool CModelFamily134::AddTemperatureChannel(CChannelSetFamily134& set, uint16_t code,
                                           bool sensorMode) const {
  std::unique_ptr<CSensorChannel> channel =
      CreateSensorChannel(Owner(), kChannelTemperature, productType_);
  if (channel == nullptr || !channel->SetSensorCode(code) ||
      channel->GetKind() != kChannelTemperature) {
    SetError(Owner(), VMAPI_ERR_SENSOR_UNSUPPORTED, code, nullptr);
    return false;
  }
  // The two flags are opposites: sensorMode decides which one of them the channel carries.
  channel->SetFlags(0x2, sensorMode);
  channel->SetFlags(kChannelFlagLimit125, !sensorMode);
  channel->SetProperty(kPropNameTextId, &kChannelNameInternal);
  channel->SetDisplayUnit(ChannelDefaultTempScale());
  set.SetChannel(0, channel.release());
  set.SetChannelCount(1);
  return true;
}

// Fills the set's password and both protection flags from the header. While a password is pending
// in the set nothing is taken, so the header cannot replace it.
void CModelFamily134::TakePassword(CChannelSetFamily134& set, const CMemBlock& header,
                                  uint32_t passwordId, uint32_t protect1Id, uint32_t protect2Id) {
  if ((set.StatusFlags() & kFamily134PasswordPending) != 0) return;
  // Zero-filled and one byte longer than the digits, so the text is terminated, and it stays empty
  // if GetParameter writes nothing.
  char password[kPasswordDigits + 1] = {};
  GetParameter(password, header, passwordId, 0);
  set.Password().Set(password, sizeof password);
  uint32_t flag = 0;
  set.SetStatusFlag(kFamily134PasswordLevel1, GetParameter(&flag, header, protect1Id, 0) && flag != 0);
  // Cleared again so that the first flag's value cannot pass for the second's.
  flag = 0;
  set.SetStatusFlag(kFamily134PasswordLevel2, GetParameter(&flag, header, protect2Id, 0) && flag != 0);
}

void CModelFamily134::PutModelCode(GENERAL_INFO* g, const CChannelSetFamily134& set) {
  if (g == nullptr) return;
  char model[64] = {};
  if (!BuildModelName(model, sizeof model, &set)) return;
  // A record shorter than the full size has its model code at an older offset, so the size the
  // caller wrote into the record decides where the text goes.
  if (g->size >= GENERAL_INFO_SIZE) {
    PutTextField(g, &GENERAL_INFO::modelCode, model);
  } else {
    PutTextClipped(g, g->size, GENERAL_INFO_OLD_MODEL_CODE_OFFSET, sizeof g->modelCode, model);
  }
}

// Passes over all blocks once: version replies go to the status decoding, and another block under
// the key makes the general record's clock be filled. delivered is carried from block to block, so
// a second version reply does not deliver the current value again.
void CModelFamily134::DecodeReceivedBlocks(INFO_REQUEST* request, const CMemBlockList& blocks,
                                          int32_t key, const CChannelSetFamily134& set,
                                          uint32_t startDelay, const StartModes& modes,
                                          bool extraNotReady, uint16_t yearOffset) {
  const uint32_t asked = request->channelMask & 0x3;
  uint32_t delivered = 0;
  for (uint32_t i = 0; i < blocks.GetCount(); ++i) {
    const CMemBlock* block = blocks.ElementAt(i);
    if (block == nullptr) continue;
    if (IsVersionReply(*block)) {
      DecodeStatusBlock(request, block->Data(), set, startDelay, modes, extraNotReady, asked,
                        delivered);
    } else if (block->Key() == key && request->general != nullptr) {
      plat::SYSTEMTIME now{};
      if (GetLoggerTime(now, yearOffset)) PutField(request->general, &GENERAL_INFO::clock, now);
    }
  }
  // On return the mask names the channels that got a value, 0 if none did. Without a request for
  // current readings the caller's mask stays as it was.
  if (request->currentReadings != nullptr) request->channelMask = delivered;
}

// Writes the flags that follow from the ready state and from status_, the status byte the model
// holds. That byte must be up to date before the call, as it is not taken from a block here.
void CModelFamily134::PutStatusFlags(INFO_REQUEST* request, bool ready) const {
  if (GENERAL_INFO* general = request->general) {
    PutField(general, &GENERAL_INFO::readyPercent, ready ? 100 : 0);
    uint16_t flags = GetField(general, &GENERAL_INFO::flags);
    // Only these four bits are cleared first; the others in the field keep what earlier steps put
    // there. The clock mode bit is not set again below.
    flags = static_cast<uint16_t>(flags & ~(GENERAL_FLAG_CONDITION | GENERAL_FLAG_CLOCK_MODE |
                                            GENERAL_FLAG_LOGGING | GENERAL_FLAG_START_PENDING));
    if (ready) flags |= GENERAL_FLAG_CONDITION;
    if ((status_ & kStatusLogging) != 0) flags |= GENERAL_FLAG_LOGGING;
    if ((status_ & kStatusStartSet) != 0) flags |= GENERAL_FLAG_START_PENDING;
    PutField(general, &GENERAL_INFO::flags, flags);
  }
  if (READINGS_INFO* r = request->readingsInfo) {
    PutField(r, &READINGS_INFO::flags,
             (GetField(r, &READINGS_INFO::flags) & ~READINGS_FLAG_LOGGING) |
                 ((status_ & kStatusLogging) != 0 ? READINGS_FLAG_LOGGING : 0));
  }
}

// Turns the status bits, start minutes and delay into the start mode and time to report. A delay
// goes before everything else; without one, the no-start-time bit chooses between the "now" and
// "at time" modes.
CModelFamily134::ReportedStart CModelFamily134::ReportStart(uint8_t status, uint32_t startMinutes,
                                                           uint32_t delay, const StartModes& modes,
                                                           uint16_t clockYear) {
  ReportedStart start{(status & kStatusStartSet) != 0, modes.delayed, {}};
  if (delay != 0) {
    // The delay travels in the minute field of an otherwise zero time and is not split into hours:
    // 90 stays wMinute 90.
    start.time.wMinute = static_cast<uint16_t>(delay);
    return start;
  }
  start.mode = (status & kStatusNoStartTime) != 0 ? modes.now : modes.atTime;
  start.time = ClockTimeOf(startMinutes, 0, clockYear);
  return start;
}

// Spreads one version reply over the records the request brought; a null record is passed by. The
// reply gives the clock, the start time, the ready bit and the raw value, while the logging and
// start bits come from status_.
void CModelFamily134::DecodeStatusBlock(INFO_REQUEST* request, const uint8_t* p,
                                       const CChannelSetFamily134& set, uint32_t startDelay,
                                       const StartModes& modes, bool extraNotReady,
                                       uint32_t asked, uint32_t& delivered) {
  clockSeconds_ = p[kReplySeconds];
  clockMinutes_ = GetBE(p + kReplyClock, 3);
  const bool ready = (p[kReplyFlags] & kReplyReady) != 0;
  PutStatusFlags(request, ready);
  if (LOGGING_INFO* logging = request->logging) {
    const ReportedStart start =
        ReportStart(status_, GetBE(p + kReplyStart, 3), startDelay, modes, set.ClockYear());
    PutField(logging, &LOGGING_INFO::startMode, start.mode);
    PutField(logging, &LOGGING_INFO::startTime, start.time);
    uint16_t flags = GetField(logging, &LOGGING_INFO::flags);
    flags = static_cast<uint16_t>(flags & ~(LOGGING_FLAG_LOGGING | LOGGING_FLAG_START_CONDITION |
                                            LOGGING_FLAG_NOT_READY));
    if ((status_ & kStatusLogging) != 0) flags |= LOGGING_FLAG_LOGGING;
    if (start.condition) flags |= LOGGING_FLAG_START_CONDITION;
    if (extraNotReady || !ready) flags |= LOGGING_FLAG_NOT_READY;
    PutField(logging, &LOGGING_INFO::flags, flags);
  }
  // The one channel is enabled; a second record the caller gave is not.
  for (uint16_t c = 0; request->channels != nullptr && c < request->channelCount && c < 2; ++c) {
    auto* record = static_cast<CHANNEL_RECORD*>(SkipSizedRecords(request->channels, c));
    // The flags are changed only in a record of full size; a shorter one is left as it is.
    if (record->size < CHANNEL_RECORD_SIZE) continue;
    record->flags = static_cast<uint16_t>(c == 0 ? record->flags | CHANNEL_FLAG_ENABLED
                                                 : record->flags & ~CHANNEL_FLAG_ENABLED);
  }
  const CSensorChannel* channel = set.GetChannel(0);
  // Bit 0 of delivered makes this run once per decode, and only if the caller asked for channel 0.
  if (request->currentReadings != nullptr && (delivered & 1) == 0 && channel != nullptr &&
      channel->GetKind() == kChannelTemperature && (asked & 1) != 0) {
    auto* entry = request->currentReadings;
    double value = 0.0;
    uint16_t ignored = 0;
    channel->RawToValue(&ignored, value, p[kReplyRaw0]);
    const uint16_t wanted = GetField(entry, &CURRENT_READING::unit);
    // RawToValue gives the value in the channel's display unit. An entry with no temperature unit
    // keeps it so; FillReadingsAndEntries writes that unit into an entry whose unit is 0.
    if (IsTemperatureUnit(wanted)) ConvertTemperature(value, wanted, channel->GetDisplayUnit());
    PutField(entry, &CURRENT_READING::value, value);
    delivered |= 1;
  }
}

void CModelFamily134::FillReadingsAndEntries(INFO_REQUEST* request, const CChannelSetFamily134& set,
                                            uint32_t interval, const plat::SYSTEMTIME& first,
                                            int32_t zone, uint32_t count) const {
  if (request->readings != nullptr) {
    void* r = request->readings;
    const uint32_t kind = request->readingKind;
    // Masks 0 and 1 both mean channel 0; with bit 1 set no channel is chosen, and header and count
    // are not filled. DecodeReceivedBlocks rewrites the mask when current readings are asked for,
    // so the order of the two calls matters.
    CSensorChannel* asked = request->channelMask >> 1 == 0 ? set.GetChannel(0) : nullptr;
    const uint16_t unit = PrepareReadingsRequest(r, kind, asked);
    if (asked != nullptr) {
      FillReadingsHeader(r, kind, unit, interval, false, first, zone, "\0\0\0\0\0\0\0");
      ReadingCountOf(r) = count;
    }
  }
  if (request->currentReadings != nullptr) {
    const uint16_t n = std::min<uint16_t>(set.ChannelCount(), request->channelCount);
    // Goes over every entry the caller gave, not just those with a channel. With one channel and
    // two entries, the second gets kind 0 and keeps its unit.
    for (uint16_t i = 0; i < std::max<uint16_t>(n, request->channelCount); ++i) {
      auto* entry = static_cast<CURRENT_READING*>(SkipSizedRecords(request->currentReadings, i));
      const CSensorChannel* c = i < n ? set.GetChannel(i) : nullptr;
      PutField(entry, &CURRENT_READING::kind, c != nullptr ? c->GetKind() : 0);
      if (c != nullptr && GetField(entry, &CURRENT_READING::unit) == 0) {
        PutField(entry, &CURRENT_READING::unit, c->GetDisplayUnit());
      }
    }
  }
}

// Settles the display unit first, because the ranges, limits and thresholds below are all
// expressed in it. The block's unit goes first, then the channel's, then the default scale.
void CModelFamily134::DecodeTemperatureBlock(MEASUREMENT_BLOCK& b, CSensorChannel& c,
                                            const double* fahrenheit, uint32_t rawThreshold2,
                                            uint32_t rawThreshold1, double minThird) const {
  if (IsTemperatureUnit(b.unit)) {
    c.SetDisplayUnit(b.unit);
  } else if (!IsTemperatureUnit(c.GetDisplayUnit())) {
    c.SetDisplayUnit(ChannelDefaultTempScale());
  }
  const uint16_t unit = c.GetDisplayUnit();
  b.unit = unit;
  FillChannelRanges(b, c, {.unit = unit});
  if (fahrenheit != nullptr) {
    // Shown to a tenth in the display unit, the tenth the programming stores them to.
    double low = fahrenheit[0];
    double high = fahrenheit[1];
    double third = fahrenheit[2];
    ConvertTemperature(low, unit, kUnitFahrenheit);
    ConvertTemperature(high, unit, kUnitFahrenheit);
    // The third value is a difference, so it converts without the zero shift: 9 degrees Fahrenheit
    // become 5 degrees Celsius, where a temperature of 9 would become about -12.8.
    ConvertTemperatureDelta(third, unit, kUnitFahrenheit);
    b.flags = MEASUREMENT_FLAG_LIMITS_VALID;
    b.lowLimit = RoundToStep(low, 1);
    b.highLimit = RoundToStep(high, 1);
    // The lower bound is applied after rounding, so a small difference that rounds to 0 is still
    // raised to minThird.
    b.alarmC = std::max(RoundToStep(third, 1), minThird);
  } else {
    b.flags = 0;
    // Without stored limits the channel's range stands in, with the valid flag off.
    // FillChannelRanges must have run by then.
    b.lowLimit = b.rangeCLow;
    b.highLimit = b.rangeCHigh;
    b.alarmC = 1.0;
  }
  uint16_t ignored = 0;
  double v = 0.0;
  c.RawToValue(&ignored, v, rawThreshold2);
  b.alarmA = v;
  c.RawToValue(&ignored, v, rawThreshold1);
  b.alarmB = v;
}

// Lends the request records of its own where the caller gave none, so that decode steps can pass
// values through them. The request then points into this object, which must therefore not outlive
// the decode, nor the request end before it.
CModelFamily134::DecodeScratch::DecodeScratch(INFO_REQUEST* request)
    : request_(request),
      readings_(request->readingsInfo),
      channels_(request->channels),
      count_(request->channelCount) {
  // The size fields must be set before lending, since record access goes by them;
  // DecodeStatusBlock, for one, skips a channel record that is too short.
  ownReadings_.size = READINGS_INFO_SIZE;
  ownChannel_.size = CHANNEL_RECORD_SIZE;
  if (readings_ == nullptr) request->readingsInfo = &ownReadings_;
  if (channels_ == nullptr && (request->readings != nullptr || request->currentReadings != nullptr)) {
    request->channels = &ownChannel_;
    request->channelCount = 1;
  }
}

// Puts back the caller's pointers and count, whether or not they were replaced. The channel mask
// is not restored, so the delivered channels reach the caller.
CModelFamily134::DecodeScratch::~DecodeScratch() {
  request_->readingsInfo = readings_;
  request_->channels = channels_;
  request_->channelCount = count_;
}
