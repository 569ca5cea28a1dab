// Reading a type-1 logger: the read plan of an information request and the decoding of
// what came back into the API records, the channel records and the channel set.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "devicelib/base/api_records.h"
#include "devicelib/base/bcd.h"
#include "devicelib/base/byte_order.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/base/sized_record.h"
#include "devicelib/channels/channel_ranges.h"
#include "devicelib/channels/counter_channel.h"
#include "devicelib/channels/sensor_channel.h"
#include "devicelib/channels/sensor_channel_settings.h"
#include "devicelib/channels/table_channel.h"
#include "devicelib/channels/units.h"
#include "devicelib/context/library_context.h"
#include "devicelib/device/device.h"
#include "devicelib/device/readings_request.h"
#include "devicelib/locale/calendar.h"
#include "devicelib/loggers/family134/channel_set.h"
#include "devicelib/loggers/type1/model.h"
#include "devicelib/memory/block_transfer.h"
#include "devicelib/memory/mem_block_list.h"
#include "devicelib/memory/memory_image.h"
#include "devicelib/memory/request_blocks.h"
#include "devicelib/memory/tagged_item_list.h"
#include "platform/clock.h"

using namespace type1;
using namespace family134;

namespace {

// The internal sensor above this many degrees Celsius makes the logger refuse work.
constexpr double kInternalLimitCelsius = 125.0;
// A humidity calibration older than this many days is reported as old.
constexpr int32_t kCalibrationAgeDays = 365;

// The value of raw through the channel in Celsius (temperature kinds). The channel converts
// in Celsius for the moment and then shows its own unit again: through another unit the value
// would come back rounded to that unit's steps and off by the conversions there and back, so
// it would change with the unit a caller's channel records happen to ask for.
double CelsiusOf(CSensorChannel& channel, uint32_t raw) {
  const uint16_t shown = channel.GetDisplayUnit();
  channel.SetDisplayUnit(kUnitCelsius);
  uint16_t status = 0;
  double v = 0.0;
  channel.RawToValue(&status, v, raw);
  channel.SetDisplayUnit(shown);
  return v;
}

}  // namespace

// ---- the read plan ----

bool CModelType1::BuildInfoRequest(CBlockTransfer& transfer, INFO_REQUEST* request) {
  // Plans the reads in steps: the version reply and counter register for current readings, then
  // the version command and the header, then the segment, then the reading area. The last step
  // relies on what an earlier DecodeInfo left: the write position and channel mask in the set, and
  // the capacity and status in the model.
  if (request == nullptr) {
    SetError(Owner(), VMAPI_ERR_PARAMETER, 0, nullptr);
    return false;
  }
  CChannelSet* set = request->channelSet;
  if (request->currentReadings != nullptr) {
    CRequestBlocks version(true, true, true);
    version.Reply()->SetFlags(kMemBlockReadFromDevice);
    if (!version.IsComplete() || !BuildVersionRequest(version) || !transfer.AddRequest(version)) {
      SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, 336, nullptr);
      return false;
    }
    // One register read is enough, so the loop stops at the first asked counter channel.
    for (uint16_t c = 0; set != nullptr && c < 2; ++c) {
      const CSensorChannel* channel = set->GetChannel(c);
      if (channel == nullptr || channel->GetKind() != kChannelCounter ||
          (request->channelMask & (1u << c)) == 0) {
        continue;
      }
      if (!BuildReadRequestList(transfer, kParamCounterRegister, 0, true, false)) return false;
      break;
    }
  }
  if (!BuildReadRequestList(transfer, kParamVersionCommand, 0, false, false) ||
      !BuildReadRequestList(transfer, kParamHeader, 0, false, false)) {
    return false;
  }
  // The segment is read when general, display or channel records are wanted, so a plan for
  // readings alone leaves it out.
  if ((request->general != nullptr || request->display != nullptr || request->channels != nullptr) &&
      Answers(kCap1Segment) && !BuildReadRequestList(transfer, kParamSegment, 0, false, false)) {
    return false;
  }
  const uint16_t M = MajorVersion();
  // Readings need a known write position and, on most major versions, a capacity code. Without
  // them the plan still succeeds and stops after the header and segment, so a first pass can learn
  // them.
  if (request->readings == nullptr || request->channelMask == 0 || set == nullptr ||
      set->ReadingAreaStart() == 0xFFFFFFFFu ||
      !(M == kMajorSmall || M == kMajorInternal || capacityCode_ != 0)) {
    return true;
  }
  const uint32_t a = HeaderSize();
  uint32_t b = a + capacity_;
  const uint32_t m = MemorySize();
  // An area that runs past the memory is reported and cut, not refused: with a header of 256 bytes
  // and both capacity and memory at 8,192, b is 8,448, the overrun is 256 and b drops to 8,192.
  if (m < b) {
    SetError(Owner(), VMAPI_ERR_MEMORY_CORRUPT, b - m, nullptr);
    b = m;
  }
  // ReadingAreaStart counts bits, as DecodeInfo stores it, so dividing by 8 gives bytes; f is the
  // address the logger writes next.
  uint64_t f = uint64_t{a} + set->ReadingAreaStart() / 8;
  // Bytes in one set of readings: one for each channel in the mask, and at least 1.
  uint32_t n = 0;
  for (uint32_t c = 0; c < 2; ++c) n += (set->StatusWord(1) >> c) & 1;
  if (n == 0) n = 1;
  // Splits the run from from up to but not including to into blocks no longer than ReadChunkLength
  // allows, which must be at least 1 for the loop to move on. An empty run adds nothing and
  // succeeds.
  auto read = [&](uint32_t from, uint32_t to) {
    for (uint32_t address = from; address < to;) {
      const uint32_t length = std::min(ReadChunkLength(address), to - address);
      CMemBlock block;
      block.SetRange(kKeyReadings, address, static_cast<int32_t>(length));
      if (!BuildMemoryRead(block) || !AddReadRequest(transfer, block)) return false;
      address += length;
    }
    return true;
  };
  if (Answers(kCapOverwriteWhenFull) && (status_ & kStatusWrapped) != 0) {
    if (f >= b) {
      SetError(Owner(), VMAPI_ERR_MEMORY_CORRUPT, static_cast<uint32_t>(f - b), nullptr);
      return false;
    }
    // A full ring is read oldest part first: from the write position to the end, then from the
    // start through the set at the write position. With a at 100, capacity 1,000, 300 bytes used
    // and n 2, the runs are 400 to 1,099 and 100 to 401, and status word 0 is 2,400 + 16 = 2,416
    // bits.
    set->SetStatusWord(0, set->ReadingAreaStart() + 8 * n);
    const uint32_t end = static_cast<uint32_t>(std::min<uint64_t>(f + n, b));
    return read(static_cast<uint32_t>(f), b) && read(a, end);
  }
  // Without a wrap the readings run from the start of the area to the write position; a position
  // past the end is reported as lost readings and cut to b.
  if (b < f) {
    SetError(Owner(), VMAPI_ERR_READINGS_LOST, static_cast<uint32_t>(f - b), nullptr);
    f = b;
  }
  set->SetStatusWord(0, 0);
  return read(a, static_cast<uint32_t>(f));
}

// ---- presets ----

bool CModelType1::InitInfoDefaults(INFO_REQUEST* request) {
  // Fills in what follows from the model alone, before the logger's own values go in; DecodeHeader
  // calls it once the channel set is built. Record pointers that are null are passed over.
  if (request == nullptr) return false;
  if (GENERAL_INFO* g = request->general) {
    PutField(g, &GENERAL_INFO::productType, kProductType);
    PutField(g, &GENERAL_INFO::resolution, 8);
    uint16_t length = 0;
    GetCapability(kCap1DescriptionLength, &length);
    PutField(g, &GENERAL_INFO::maxDescriptionLength, length);
    PutField(g, &GENERAL_INFO::maxTextLength2, length);
    PutField(g, &GENERAL_INFO::flags, GetField(g, &GENERAL_INFO::flags) & ~0x03C0);
    PutGeneralLimit(g, 0);
  }
  if (ABOUT_INFO* about = request->about) PutField(about, &ABOUT_INFO::productType, kProductType);
  if (LOGGING_INFO* l = request->logging) {
    PutField(l, &LOGGING_INFO::longestInterval, 15300);
    // 60 seconds stands unless the capability supplies another value.
    uint32_t shortest = 60;
    GetCapability(kCapShortestInterval, &shortest);
    PutField(l, &LOGGING_INFO::shortestInterval, shortest);
    // Bit value 1 is logging option 0 and 2 is overwriting when full; DecodeHeader uses the same
    // bits for the options selected.
    PutField(l, &LOGGING_INFO::optionsSupported,
             (Answers(kCapLoggingOption0) ? 1 : 0) | (Answers(kCapOverwriteWhenFull) ? 2 : 0));
    PutField(l, &LOGGING_INFO::startModesSupported, 26);
    if (l->size > LOGGING_INFO_MIN_SIZE) {
      PutField(l, &LOGGING_INFO::productValue1, 0);
      PutField(l, &LOGGING_INFO::productValue2, 0);
      PutField(l, &LOGGING_INFO::flags,
               GetField(l, &LOGGING_INFO::flags) & ~LOGGING_FLAG_START_TIME_GIVEN);
    }
  }
  if (auto* x = reinterpret_cast<ExtendedInfo*>(request->extended)) {
    PutField(x, &ExtendedInfo::productType, kProductType);
  }
  return true;
}

// ---- decoding ----

CModelFamily134::ReportedStart CModelType1::ReportStatusStart(uint8_t status,
                                                              const uint8_t* statusBlock,
                                                              const CChannelSetFamily134& set) const {
  const uint16_t year = set.ClockYear() > kClockBaseYear ? set.ClockYear() : kClockBaseYear;
  ReportedStart start = ReportStart(status, GetBE(statusBlock + kReplyStart, 3), 0,
                                    {kStartNow, kStartAtTime, 0}, year);
  // The offset moves the logger's clock time into its recorded zone, so DecodeHeader must have set
  // utcOffset_ before.
  AddSecondsToSystemTime(start.time, utcOffset_);
  return start;
}

bool CModelType1::ReportedStartNow(CDevice& device, const CChannelSetFamily134& set,
                                   ReportedStart& start) {
  // Works on the version reply held in the device's working image; a missing or short reply
  // returns false and leaves start as it was.
  uint8_t reply[kVersionReplyBytes] = {};
  if (device.WorkingImage().Tagged().CopyOut(reply, sizeof reply, kVersionCommand) != sizeof reply) {
    return false;
  }
  start = ReportStatusStart(reply[kReplyStatus], reply, set);
  return true;
}

// Works in two passes: DecodeHeader fills the records and the set from header and segment, then
// the loop adds what changes from moment to moment, such as the clock, readiness and current
// values. The loop depends on the channels, units and clock year that DecodeHeader leaves.
bool CModelType1::DecodeInfo(INFO_REQUEST* request, CMemBlockList& blocks, CDevice&) {
  if (request == nullptr) {
    SetError(Owner(), VMAPI_ERR_PARAMETER, 0, nullptr);
    return false;
  }
  auto* set = dynamic_cast<CChannelSetFamily134*>(request->channelSet);
  CMemBlock header;
  // Without a header block nothing can be decoded, so this fails before the caller's records are
  // cleared.
  if (set == nullptr || !blocks.GatherByKey(header, kKeyHeader) || header.Key() != kKeyHeader) {
    SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return false;
  }
  // Set before DecodeHeader, because BuildChannelSet and EnabledChannels work from status_.
  status_ = static_cast<uint8_t>(Number(header, kParamStatus));
  CMemBlock segmentBlock;
  const bool haveSegment = blocks.GatherByKey(segmentBlock, kKeySegment) &&
                           segmentBlock.Key() == kKeySegment;

  ClearDecodedRecords(request);

  // Stand-ins for the records the decode needs and the caller did not give.
  READINGS_INFO ownReadings{};
  ownReadings.size = READINGS_INFO_SIZE;
  READINGS_INFO* const callerReadings = request->readingsInfo;
  if (request->readingsInfo == nullptr) request->readingsInfo = &ownReadings;
  std::unique_ptr<CHANNEL_RECORD[]> ownChannels;
  CHANNEL_RECORD* const callerChannels = request->channels;
  const uint16_t callerCount = request->channelCount;
  if (request->channels == nullptr &&
      (request->readings != nullptr || request->currentReadings != nullptr)) {
    uint16_t n = 0;
    GetCapability(kCapChannelCount, &n);
    ownChannels.reset(new (std::nothrow) CHANNEL_RECORD[std::max<uint16_t>(n, 1)]());
    if (ownChannels == nullptr) {
      SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, n * CHANNEL_RECORD_SIZE, nullptr);
      return false;
    }
    // The size must be set: records are stepped over by it, and DecodeHeader skips one that is too
    // small.
    for (uint16_t i = 0; i < n; ++i) ownChannels[i].size = CHANNEL_RECORD_SIZE;
    request->channels = ownChannels.get();
    request->channelCount = n;
  }
  // Puts the caller's pointers and count back on every return below. It is declared after the
  // temporary records, so it runs before they are destroyed and the request is not left pointing
  // at them.
  struct Restore {
    INFO_REQUEST* r;
    READINGS_INFO* readings;
    CHANNEL_RECORD* channels;
    uint16_t count;
    ~Restore() {
      r->readingsInfo = readings;
      r->channels = channels;
      r->channelCount = count;
    }
  } restore{request, callerReadings, callerChannels, callerCount};

  uint32_t readingCount = 0;
  uint16_t enabled = 1;
  int32_t zone = 0;
  if (!DecodeHeader(request, header, haveSegment ? &segmentBlock : nullptr, readingCount, enabled,
                    zone)) {
    return false;
  }
  // The stored readings the plans of this decode's readings read.
  // The bytes used are where the logger writes next; in a wrapped ring the oldest whole
  // set lies one set further on (the set at the write position is being overwritten).
  bool found = false;
  const uint32_t used = std::min(Number(header, kParamBytesUsed, 0, &found), capacity_);
  // Kept in bits: 300 bytes used become 2,400, which BuildInfoRequest divides by 8 again.
  // DecodeHeader has set capacity_ by now.
  set->SetReadingArea(used * 8, capacity_ * 8);
  const bool wrapped = Answers(kCapOverwriteWhenFull) && (status_ & kStatusWrapped) != 0;
  set->SetStatusWord(0, wrapped ? used * 8 + 8u * enabled : 0);

  GENERAL_INFO* general = request->general;
  LOGGING_INFO* logging = request->logging;
  uint16_t channels = 0;
  GetCapability(kCapChannelCount, &channels);
  // The current values: one entry for each asked channel, in channel order.
  const uint32_t asked = request->channelMask & 0x3;
  uint32_t delivered = 0;
  bool currentSeen = false;
  // Entries are packed by asked channel: with a mask of 2 channel 1 uses entry 0, with a mask of 3
  // it uses entry 1.
  auto entryOf = [&](uint16_t c) {
    uint32_t index = 0;
    for (uint16_t u = 0; u < c; ++u) index += (asked >> u) & 1;
    return static_cast<CURRENT_READING*>(SkipSizedRecords(request->currentReadings, index));
  };
  for (uint32_t i = 0; i < blocks.GetCount(); ++i) {
    const CMemBlock* block = blocks.ElementAt(i);
    if (block == nullptr) continue;
    if (IsVersionReply(*block)) {
      const uint8_t* p = block->Data();
      // The clock members go in first, because GetLoggerTime below is handed just the year and no
      // clock value.
      clockSeconds_ = p[kReplySeconds];
      clockMinutes_ = GetBE(p + kReplyClock, 3);
      const uint16_t year = set->ClockYear() > kClockBaseYear ? set->ClockYear() : kClockBaseYear;
      plat::SYSTEMTIME logger{};
      if (GetLoggerTime(logger, static_cast<uint16_t>(year - kClockBaseYear))) {
        // The computer's UTC time less the logger's clock, so a logger that runs behind gives a
        // positive offset.
        clockOffset_ = SecondsBetweenSystemTimes(plat::GetClock().UtcNow(), logger);
      }
      const bool ready = (p[kReplyFlags] & kReplyReady) != 0;
      PutStatusFlags(request, ready);
      if (logging != nullptr) {
        const ReportedStart start = ReportStatusStart(status_, p, *set);
        PutField(logging, &LOGGING_INFO::startMode, start.mode);
        uint16_t flags = GetField(logging, &LOGGING_INFO::flags);
        flags = static_cast<uint16_t>(flags & ~(LOGGING_FLAG_LOGGING | LOGGING_FLAG_START_CONDITION));
        if ((status_ & kStatusLogging) != 0) flags |= LOGGING_FLAG_LOGGING;
        if (start.condition) flags |= LOGGING_FLAG_START_CONDITION;
        CSensorChannel* c0 = set->GetChannel(0);
        // The temperature is compared in Celsius whatever unit the channel shows. Above the limit
        // both the not-ready and the hot flag go up; a reply that is not ready gets the first flag
        // alone, and its temperature is not looked at.
        if (ready && Answers(kCap1InternalSensors) && c0 != nullptr &&
            CelsiusOf(*c0, p[kReplyRaw0]) > GetLibraryOptions().lib.maxProgrammingTemperature) {
          flags |= LOGGING_FLAG_NOT_READY | kLoggingFlagInternalHot;
        }
        if (!ready) flags |= LOGGING_FLAG_NOT_READY;
        PutField(logging, &LOGGING_INFO::flags, flags);
        PutField(logging, &LOGGING_INFO::startTime, start.time);
      }
      for (uint16_t c = 0; request->channels != nullptr && c < request->channelCount && c < 2; ++c) {
        auto* record = static_cast<CHANNEL_RECORD*>(SkipSizedRecords(request->channels, c));
        if (record->size < CHANNEL_RECORD_SIZE) continue;
        bool on = c == 0 ? channels == 1 || (status_ & kStatusChannel0) != 0
                         : channels != 1 && (status_ & kStatusChannel1) != 0;
        // With neither channel bit set, channel 0 counts as on, matching the fallback of the mask
        // in BuildChannelSet.
        if (c == 0 && !on && (channels == 1 || (status_ & kStatusChannel1) == 0)) on = true;
        record->flags = static_cast<uint16_t>((record->flags & ~CHANNEL_FLAG_ENABLED) |
                                              (on ? CHANNEL_FLAG_ENABLED : 0));
      }
      if (request->currentReadings != nullptr && !currentSeen) {
        currentSeen = true;
        const CSensorChannel* c0 = set->GetChannel(0);
        double value0 = 0.0;
        uint16_t unit0 = kUnitCelsius;
        if (c0 != nullptr) {
          uint16_t ignored = 0;
          // Converted even when channel 0 is not asked for: a humidity value in channel 1 is
          // worked out with this temperature, and unit0 tells which unit it is in.
          c0->RawToValue(&ignored, value0, p[kReplyRaw0]);
          unit0 = c0->GetDisplayUnit();
        }
        for (uint16_t c = 0; c < 2; ++c) {
          const CSensorChannel* channel = set->GetChannel(c);
          if ((asked & (1u << c)) == 0 || channel == nullptr) continue;
          const uint16_t kind = channel->GetKind();
          if (kind == kChannelCounter) continue;
          CURRENT_READING* entry = entryOf(c);
          double value = 0.0;
          uint16_t status = 0;
          const uint8_t raw = p[c == 0 ? kReplyRaw0 : kReplyRaw1];
          if (kind == kChannelHumidity) {
            // Humidity needs a temperature channel ahead of it, so as channel 0 it is not
            // delivered.
            if (c == 0) continue;
            ChannelArgs args;
            args.temperature = &value0;
            args.temperatureUnit = unit0;
            channel->RawToValue(&status, value, raw, args);
          } else {
            channel->RawToValue(&status, value, raw);
            const uint16_t wanted = GetField(entry, &CURRENT_READING::unit);
            if ((kind == kChannelTemperature || kind == kChannelThermocouple) && IsTemperatureUnit(wanted)) {
              ConvertTemperature(value, wanted, channel->GetDisplayUnit());
            }
          }
          PutField(entry, &CURRENT_READING::value, value);
          delivered |= 1u << c;
        }
      }
    } else if (block->Key() == kKeyCommands && block->DataLength() >= kRequestHeaderBytes + 2 &&
               block->Data()[0] == kRegisterCommand && request->currentReadings != nullptr) {
      const uint8_t* d = block->GetDataAt(0);
      // The register is four BCD digits, low pair first: 0x34 0x12 is 1,234.
      const uint32_t count = FromBcd(d[1]) * 100u + FromBcd(d[0]);
      for (uint16_t c = 0; c < 2; ++c) {
        const CSensorChannel* channel = set->GetChannel(c);
        if ((asked & (1u << c)) == 0 || channel == nullptr || channel->GetKind() != kChannelCounter) {
          continue;
        }
        double value = 0.0;
        // The value comes from the pulses since the last register read and the seconds between the
        // two reads. The first read has nothing to compare with, and reads less than a second
        // apart give no rate, so both deliver 0.
        if (previousCounterRead_.wYear != 0) {
          const int32_t s = SecondsBetweenSystemTimes(latestCounterRead_, previousCounterRead_);
          // A count below the last one: the register went past 9,999 and on from 0.
          const uint32_t pulses = count >= lastCounter_ ? count - lastCounter_
                                                        : count + kCounterWrap - lastCounter_ + 1;
          if (s >= 1) {
            uint16_t status = 0;
            ChannelArgs args;
            args.bits = 16;
            args.period = static_cast<uint32_t>(s);
            channel->RawToValue(&status, value, pulses, args);
          }
        }
        PutField(entryOf(c), &CURRENT_READING::value, value);
        delivered |= 1u << c;
        break;
      }
      // Stored after the difference is taken, and also when no asked channel used the count, so
      // the next read compares with this one.
      lastCounter_ = static_cast<uint16_t>(count);
    } else if (block->Key() == kKeyHeader && general != nullptr) {
      plat::SYSTEMTIME now{};
      if (GetLoggerTime(now, static_cast<uint16_t>(Number(header, kParamYearOffset)))) {
        PutField(general, &GENERAL_INFO::clock, now);
      }
    }
  }
  // The mask goes out changed: it now names the channels that got a value, so a caller that asks
  // again has to set it anew.
  if (request->currentReadings != nullptr) request->channelMask = delivered;
  return true;
}

// The order matters. The channel set comes first because most of the rest reads it; the capacity,
// UTC offset and base year must be in place before readings and times are worked out; the model
// name is built from the finished set. A false return can leave records partly filled.
bool CModelType1::DecodeHeader(INFO_REQUEST* request, const CMemBlock& header,
                               const CMemBlock* segment, uint32_t& readingCount,
                               uint16_t& enabledChannels, int32_t& zone) {
  auto* set = static_cast<CChannelSetFamily134*>(request->channelSet);
  set->SetStatusFlag(kFamily134SerialFlag, Number(header, kParamSerialFlag) != 0);
  set->SetStatusFlag(kSetDecoded, true);
  if (!BuildChannelSet(*set, header, segment)) return false;
  // BuildChannelSet resets the set's flags, so these two are set once more.
  set->SetStatusFlag(kFamily134SerialFlag, Number(header, kParamSerialFlag) != 0);
  set->SetStatusFlag(kSetDecoded, true);
  InitInfoDefaults(request);
  bool found = false;
  const uint32_t code = Number(header, kParamCapacityCode, 0, &found);
  // Has to come before the reading counts and limits below, which are cut to capacity_; a header
  // without the code uses 0.
  if (!SetReadingCapacity(found ? code : 0)) {
    SetError(Owner(), VMAPI_ERR_MEMORY_CORRUPT, 0, nullptr);
    return false;
  }

  // The segment counts when its identity block holds together.
  const CMemBlock* seg = segment != nullptr && CheckSegmentIdentity(*segment) ? segment : nullptr;
  bool alarmData = false;
  bool has42 = false;
  bool has43 = false;
  const bool p42 = Number(header, kParamOption42, 0, &has42) != 0;
  const bool p43 = Number(header, kParamOption43, 0, &has43) != 0;
  // With one of these options on, alarms come from a good segment or not at all, even if the
  // header has its alarms flag set. Otherwise a good segment is enough, and the header's flag
  // counts when there is none and the model has channel alarms.
  if ((has42 && p42) || (has43 && p43)) {
    alarmData = seg != nullptr;
  } else if (seg != nullptr) {
    alarmData = true;
  } else if (Answers(kCapChannelAlarms)) {
    alarmData = Number(header, kParamAlarmsConfigured) != 0;
  }

  // At least 1 by the clamp in EnabledChannels; the divisions below rely on it.
  const uint16_t n = EnabledChannels(status_);
  enabledChannels = n;

  // The logger's zone.
  bool hasUtc = false;
  const int32_t utc = static_cast<int32_t>(Number(header, kParamUtcOffset, 0, &hasUtc));
  zone = 0;
  if (hasUtc) {
    utcOffset_ = utc;
    const plat::SYSTEMTIME now = plat::GetClock().UtcNow();
    plat::SYSTEMTIME shifted = now;
    AddSecondsToSystemTime(shifted, utcOffset_);
    // Local time less the time in the logger's zone, cut to whole minutes because the two clock
    // reads can fall a moment apart: 3,601 seconds become 3,600.
    zone = SecondsBetweenSystemTimes(plat::GetClock().LocalNow(), shifted) / 60 * 60;
  } else {
    // Cleared so that an offset from an earlier decode does not shift this logger's times.
    utcOffset_ = 0;
  }
  const uint16_t yearOffset = static_cast<uint16_t>(Number(header, kParamYearOffset));
  yearOffset_ = yearOffset;
  const uint16_t base = static_cast<uint16_t>(kClockBaseYear + yearOffset);
  const bool wrapped = Answers(kCapOverwriteWhenFull) && (status_ & kStatusWrapped) != 0;
  const uint32_t interval = IntervalSeconds(header);

  // Readings.
  readingCount = ShownReadingBytes(header, status_, n, true) / n;
  // Turns a stored pair of minutes and seconds into a time with the base year, then adds the UTC
  // offset, so it must run after utcOffset_ is settled.
  auto timeOf = [&](uint32_t id) {
    TimeValue t{};
    GetParameter(&t, header, id, 0);
    plat::SYSTEMTIME time = ClockTimeOf(t.minutes, t.seconds, base);
    AddSecondsToSystemTime(time, utcOffset_);
    return time;
  };
  const plat::SYSTEMTIME end = timeOf(kParamEndTime);
  const plat::SYSTEMTIME start = timeOf(kParamStartTime);
  plat::SYSTEMTIME first = end;
  // The end time is taken as that of the newest reading, so the first lies count - 1 intervals
  // before it: 10 readings at 60 seconds start 540 seconds earlier. With no readings it is set one
  // interval after the end time.
  if (readingCount > 0) {
    AddSecondsToSystemTime(first, -static_cast<int32_t>((readingCount - 1) * interval));
  } else {
    AddSecondsToSystemTime(first, static_cast<int32_t>(interval));
  }
  if (READINGS_INFO* r = request->readingsInfo) {
    PutField(r, &READINGS_INFO::timeZoneOffset, zone);
    uint16_t flags = GetField(r, &READINGS_INFO::flags) &
                     static_cast<uint16_t>(~(READINGS_FLAG_NO_TIME_ZONE | READINGS_FLAG_WRAPPED));
    if (!hasUtc) flags |= READINGS_FLAG_NO_TIME_ZONE;
    if (wrapped) flags |= READINGS_FLAG_WRAPPED;
    PutField(r, &READINGS_INFO::flags, flags);
    PutField(r, &READINGS_INFO::channelMask, set->StatusWord(1));
    PutField(r, &READINGS_INFO::enabledChannels, n);
    PutField(r, &READINGS_INFO::readingCount, readingCount);
    PutField(r, &READINGS_INFO::interval, interval);
    PutField(r, &READINGS_INFO::firstReadingTime, first);
    PutField(r, &READINGS_INFO::startTime, start);
  }

  char description[32] = {};
  GetParameter(description, header, kParamDescription, 0);
  char serial[16] = {};
  // A header without a serial number fails the decode, while a missing description just leaves
  // that text empty.
  if (!GetParameter(serial, header, kParamSerial, 0)) {
    SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return false;
  }
  PutDescription(request, description);
  PutTextField(request->about, &ABOUT_INFO::serial, serial);
  GENERAL_INFO* general = request->general;
  if (general != nullptr) {
    PutField(general, &GENERAL_INFO::memoryCapacity, capacity_);
    PutTextField(general, &GENERAL_INFO::serial, serial);
    PutField(general, &GENERAL_INFO::channelCount, set->ChannelCount());
    PutField(general, &GENERAL_INFO::channelMask, set->ChannelCount() <= 1 ? 1 : 3);
    uint32_t value = GetField(general, &GENERAL_INFO::productValue);
    if (alarmData) value |= 1;
    if ((set->StatusFlags() & kSetDisplayOptions) != 0) value |= 2;
    PutField(general, &GENERAL_INFO::productValue, value);
    PutField(general, &GENERAL_INFO::timeZoneOffset, zone);
    uint16_t flags = GetField(general, &GENERAL_INFO::flags);
    flags = static_cast<uint16_t>(flags & ~(GENERAL_FLAG_NO_TIME_ZONE | GENERAL_FLAG_ZONE_DAYLIGHT |
                                            GENERAL_FLAG_ZONE_RECORDED | kGeneralFlagTooHot));
    if (!hasUtc) flags |= GENERAL_FLAG_NO_TIME_ZONE;
    CSensorChannel* c0 = set->GetChannel(0);
    bool hasRaw = false;
    const uint32_t raw = Number(header, kParamInternalRaw, 0, &hasRaw);
    if (MajorVersion() == kMajorInternal && hasRaw && c0 != nullptr &&
        c0->GetKind() == kChannelTemperature && CelsiusOf(*c0, raw) > kInternalLimitCelsius) {
      flags |= kGeneralFlagTooHot;
    }
    PutField(general, &GENERAL_INFO::flags, flags);
  }

  if (LOGGING_INFO* l = request->logging) {
    PutField(l, &LOGGING_INFO::memoryCapacity, capacity_);
    PutField(l, &LOGGING_INFO::interval, interval);
    uint16_t selected = 0;
    if (Answers(kCapLoggingOption0)) {
      bool has = false;
      const uint32_t extra = Number(header, kParamChannel0Extra, 0, &has);
      if (has ? extra != 0 : (status_ & kStatusSeconds) != 0) selected |= 1;
    }
    if (Answers(kCapOverwriteWhenFull) && (status_ & kStatusOverwrite) != 0) selected |= 2;
    PutField(l, &LOGGING_INFO::optionsSelected, selected);
    // Both numbers count whole sets: with capacity 8,000 and two channels capacitySets is 4,000,
    // and a limit of 1,000 sets gives 25 percent below.
    const uint32_t limit = ShownReadingsLimit(header, status_, n);
    const uint32_t capacitySets = capacity_ / n;
    PutField(l, &LOGGING_INFO::readingLimit, limit);
    PutField(l, &LOGGING_INFO::limitCapacity, capacitySets);
    PutField(l, &LOGGING_INFO::startTimeZoneOffset, zone);
    const uint32_t trip = Number(header, kParamTripCounter);
    uint16_t flags = GetField(l, &LOGGING_INFO::flags);
    flags = static_cast<uint16_t>(flags & ~LOGGING_FLAG_NOT_READY);
    // The set's trip value is compared with the low 7 bits of the header's counter, so a counter
    // of 130 matches a value of 2; a trip value of 0 is left out of the test.
    if (set->TripValue() != 0 && set->TripValue() == (trip & 0x7F)) flags |= LOGGING_FLAG_NOT_READY;
    bool hasCheck = false;
    const bool check = Number(header, kParamInternalCheck, 0, &hasCheck) != 0;
    bool hasRaw = false;
    const uint32_t raw = Number(header, kParamInternalRaw, 0, &hasRaw);
    CSensorChannel* c0 = set->GetChannel(0);
    // Over the limit this sets not ready but takes the hot flag away; DecodeInfo can raise that
    // flag again from a version reply.
    if (check && hasRaw && c0 != nullptr && CelsiusOf(*c0, raw) > kInternalLimitCelsius) {
      flags = static_cast<uint16_t>((flags | LOGGING_FLAG_NOT_READY) & ~kLoggingFlagInternalHot);
    }
    PutField(l, &LOGGING_INFO::flags, flags);
    if (l->size > LOGGING_INFO_MID_SIZE) {
      PutField(l, &LOGGING_INFO::limitPercent,
               capacitySets != 0 ? static_cast<double>(limit) / capacitySets * 100.0 : 0.0);
    }
  }

  // Channel records.
  const bool display = (set->StatusFlags() & kSetDisplayOptions) != 0;
  // Records and channels are matched by position. Decoding a record may change its channel's
  // display unit, which is why the temperatures further down go through CelsiusOf.
  for (uint16_t i = 0; request->channels != nullptr && i < request->channelCount && i < 2; ++i) {
    auto* record = static_cast<CHANNEL_RECORD*>(SkipSizedRecords(request->channels, i));
    if (record->size < CHANNEL_RECORD_SIZE) continue;
    if (!DecodeChannelRecord(*record, i, i > 0 ? set->GetChannel(i - 1) : nullptr,
                             set->GetChannel(i), header, seg, alarmData, display)) {
      return false;
    }
  }

  // A password change still waiting keeps its own text and levels; reading the header's here would
  // undo what BuildChannelSet carried over.
  if ((set->StatusFlags() & kFamily134PasswordPending) == 0) {
    char password[kPasswordDigits + 1] = {};
    GetParameter(password, header, kParamPassword, 0);
    set->Password().Set(password, sizeof password);
    set->SetStatusFlag(kFamily134PasswordLevel1, Number(header, kParamProtectA) != 0);
    set->SetStatusFlag(kFamily134PasswordLevel2, Number(header, kParamProtectB) != 0);
  }
  // DecodeInfo and ReportStatusStart take the year for the version reply's times from here.
  set->SetClockYear(base);

  if (auto* x = reinterpret_cast<ExtendedInfo*>(request->extended)) {
    PutField(x, &ExtendedInfo::tripCounter, Number(header, kParamTripCounter));
    PutField(x, &ExtendedInfo::memorySize, MemorySize());
    PutField(x, &ExtendedInfo::reserved, -1);
    CSensorChannel* c0 = set->GetChannel(0);
    if (x->size >= sizeof(ExtendedInfo)) {
      // The valid bits tell which of the two temperatures were stored: 1 for internalA, 2 for
      // internalB, 3 for both. They are given in Celsius, and without a temperature channel 0 the
      // bits stay 0.
      uint16_t valid = 0;
      if (c0 != nullptr && c0->GetKind() == kChannelTemperature) {
        bool hasA = false;
        bool hasB = false;
        const uint32_t a = Number(header, kParamInternalRaw, 0, &hasA);
        const uint32_t b = Number(header, kParamInternalRaw2, 0, &hasB);
        if (hasA) {
          PutField(x, &ExtendedInfo::internalA, CelsiusOf(*c0, a));
          valid |= 1;
        }
        if (hasB) {
          PutField(x, &ExtendedInfo::internalB, CelsiusOf(*c0, b));
          valid |= 2;
        }
        PutField(x, &ExtendedInfo::unit, kUnitCelsius);
      }
      PutField(x, &ExtendedInfo::validBits, valid);
    }
  }

  if (DISPLAY_INFO* d = request->display) {
    uint16_t flags = GetField(d, &DISPLAY_INFO::flags) & 0x001F;
    if (seg != nullptr) {
      flags = static_cast<uint16_t>((flags & ~DISPLAY_FLAG_PRODUCT_TYPE) |
                                    (Number(*seg, kParamDisplay20) != 0 ? DISPLAY_FLAG_PRODUCT_TYPE : 0));
      PutField(d, &DISPLAY_INFO::unitMask,
               Answers(kCapDisplayUnits) ? (Answers(kCapHumidityPages) ? kDisplayAllOptions : kDisplayOptions) : 0);
      uint16_t options = 0;
      if (Answers(kCapHumidityPages)) {
        options = display ? kSetDisplayOptions : 0;
      } else if (display) {
        options = kDisplayAllOptions;
      }
      if (Answers(kCapDisplayChannelOption)) options |= 1;
      PutField(d, &DISPLAY_INFO::channelOptionMask, options);
    } else {
      flags = static_cast<uint16_t>(flags & ~DISPLAY_FLAG_PRODUCT_TYPE);
      PutField(d, &DISPLAY_INFO::channelOptionMask, 0);
      PutField(d, &DISPLAY_INFO::unitMask, 0);
    }
    PutField(d, &DISPLAY_INFO::flags, flags);
  }

  bool has42b = false;
  Number(header, kParamOption42, 0, &has42b);
  set->SetStatusFlag(kSetAlarmsWithoutOption,
                     Answers(kCapDisplayChannelOption) && !has42b && alarmData);

  if (general != nullptr) {
    set->SetStatusFlag(kFamily134SerialFlag, Number(header, kParamSerialFlag) != 0);
    set->SetStatusFlag(kSetDecoded, true);
    char model[64] = {};
    // The name is made from the set, so this waits until its flags and channels are final. Records
    // of the older, shorter size take the text at the old offset, clipped to the record.
    if (BuildModelName(model, sizeof model, set)) {
      if (general->size >= GENERAL_INFO_SIZE) {
        PutTextField(general, &GENERAL_INFO::modelCode, model);
      } else {
        PutTextClipped(general, general->size, GENERAL_INFO_OLD_MODEL_CODE_OFFSET,
                       sizeof general->modelCode, model);
      }
    }
  }

  // Readings requests, one per asked channel.
  if (request->readings != nullptr) {
    void* r = request->readings;
    const uint32_t kind = request->readingKind;
    // The mask is expected to name one channel: 1 gives index 0 and 2 gives index 1. An index past
    // 1 leaves the channel null and the readings header unfilled.
    const uint32_t c = request->channelMask >> 1;
    CSensorChannel* channel = c < 2 ? set->GetChannel(static_cast<uint16_t>(c)) : nullptr;
    const uint16_t unit = PrepareReadingsRequest(r, kind, channel);
    const bool on = (set->StatusWord(1) & (request->channelMask == 0 ? 0 : (1u << c))) != 0;
    if (channel != nullptr && on) {
      const CHANNEL_RECORD* record =
          request->channels != nullptr && c < request->channelCount
              ? static_cast<const CHANNEL_RECORD*>(SkipSizedRecords(request->channels, c))
              : nullptr;
      FillReadingsHeader(r, kind, unit, interval, channel->GetKind() == kChannelCounter, first, zone,
                         record != nullptr ? record->textC : "\0\0\0\0\0\0\0");
      ReadingCountOf(r) = readingCount;
    }
  }
  if (request->currentReadings != nullptr) {
    const uint16_t count = std::min<uint16_t>(2, request->channelCount);
    // An entry without a unit takes the channel's display unit; a unit the caller gave is kept. An
    // absent channel reports kind 0.
    for (uint16_t i = 0; i < count; ++i) {
      auto* entry = static_cast<CURRENT_READING*>(SkipSizedRecords(request->currentReadings, i));
      const CSensorChannel* channel = i < set->ChannelCount() ? set->GetChannel(i) : nullptr;
      PutField(entry, &CURRENT_READING::kind, channel != nullptr ? channel->GetKind() : 0);
      if (channel != nullptr && GetField(entry, &CURRENT_READING::unit) == 0) {
        PutField(entry, &CURRENT_READING::unit, channel->GetDisplayUnit());
      }
    }
  }
  return true;
}

uint16_t CModelType1::EnabledChannels(uint8_t status) const {
  // One-channel models count 1 whatever the status bits say. The clamp turns neither bit set into
  // 1, so the result can be used as a divisor, and keeps it within the model's channel count.
  uint16_t channels = 0;
  GetCapability(kCapChannelCount, &channels);
  const bool e0 = channels == 1 || (status & kStatusChannel0) != 0;
  const bool e1 = channels != 1 && (status & kStatusChannel1) != 0;
  const uint16_t n = static_cast<uint16_t>((e0 ? 1 : 0) + (e1 ? 1 : 0));
  return std::clamp<uint16_t>(n, 1, std::max<uint16_t>(channels, 1));
}

// Counts bytes, not sets, and works from capacity_, which must be set first. A wrapped ring loses
// the set being overwritten: 8,192 bytes with n 2 show 8,190, or 4,095 sets.
uint32_t CModelType1::ShownReadingBytes(const CMemBlock& header, uint8_t status, uint32_t n,
                                        bool report) {
  if (Answers(kCapOverwriteWhenFull) && (status & kStatusWrapped) != 0) return capacity_ > n ? capacity_ - n : 0;
  uint32_t bytes = Number(header, kParamBytesUsed);
  const uint32_t memory = MemorySize();
  // A memory smaller than the header leaves room at 0; a plain unsigned subtraction would give a
  // huge number.
  const uint32_t room = memory > HeaderSize() ? memory - HeaderSize() : 0;
  // Two cuts, each with its own error: first to what the memory holds, then to the configured
  // capacity. With report false the same result comes back without errors.
  if (bytes > room) {
    if (report) SetError(Owner(), VMAPI_ERR_MEMORY_CORRUPT, bytes - room, nullptr);
    bytes = room;
  }
  if (bytes > capacity_) {
    if (report) SetError(Owner(), VMAPI_ERR_READINGS_LOST, bytes - capacity_, nullptr);
    bytes = capacity_;
  }
  return bytes;
}

uint32_t CModelType1::ShownReadingsLimit(const CMemBlock& header, uint8_t status, uint32_t n) {
  const bool wrapped = Answers(kCapOverwriteWhenFull) && (status & kStatusWrapped) != 0;
  // When wrapped, the limit is the capacity less one set, as in ShownReadingBytes; otherwise the
  // stored value, in bytes, is cut to capacity_. A stored 4,000 for two channels gives 2,000 sets.
  const uint32_t limit = wrapped ? (capacity_ > n ? capacity_ - n : 0) : Number(header, kParamReadingsLimit);
  return std::min(limit, capacity_) / std::max<uint32_t>(n, 1);
}

// Fills one record from its channel, then sets limits and alarms by kind. It also changes the
// channel: its display unit follows the unit preset in the record, and its unit text follows the
// header's label. False means a kind that has no measurement block or is not handled here.
bool CModelType1::DecodeChannelRecord(CHANNEL_RECORD& r, uint32_t i, const CSensorChannel* previous,
                                      CSensorChannel* channel, const CMemBlock& header,
                                      const CMemBlock* segment, bool alarmData, bool display) {
  r.flags = static_cast<uint16_t>(r.flags & ~(CHANNEL_FLAG_CALIBRATION_OLD | CHANNEL_FLAG_CALIBRATION_RECORD));
  if (channel == nullptr) {
    r.flags = static_cast<uint16_t>(r.flags & ~(CHANNEL_FLAG_ENABLED | CHANNEL_FLAG_CALIBRATION_OLD));
    r.kindSelected = 0;
    r.kindsSupported = 0;
    return true;
  }
  const uint16_t kind = channel->GetKind();
  r.kindSelected = kind;
  r.kindsSupported = channel->GetKindMask();
  r.resolution = 8;
  const uint16_t modes = channel->TestFlags(kChannelFlagSplit) ? 2 : 1;
  r.optionsSupported = modes;
  r.optionsSelected = modes;
  r.productValue10 = channel->GetSensorCode();
  std::memset(r.sensorCode, 0, sizeof r.sensorCode);
  std::strncpy(r.sensorCode, channel->GetSensorText().c_str(), sizeof r.sensorCode - 1);
  // Channel 1 gets position 4, or 0 when its kind differs from channel 0's.
  uint16_t position = static_cast<uint16_t>(i << 2);
  if (previous != nullptr && previous->GetKind() != kind) position = 0;
  r.flags = static_cast<uint16_t>((r.flags & ~(CHANNEL_FLAG_POSITION | 0xF000)) |
                                  (position & CHANNEL_FLAG_POSITION));
  r.firstValidReading = 0;

  // A kind is a bit value and its lowest set bit picks the block: a kind of 4 would use block 2.
  const uint16_t k = LowestBitIndex(kind);
  if (k >= MEASUREMENT_BLOCK_COUNT) {
    SetError(Owner(), VMAPI_ERR_SENSOR_UNSUPPORTED, kind, nullptr);
    return false;
  }
  MEASUREMENT_BLOCK& b = r.blocks[k];
  // Read before the block is rewritten, because the caller passes the wanted unit in it.
  const uint16_t preset = b.unit;
  b.flags = 0;
  r.decimals = channel->ValueDecimals();
  uint16_t unit;
  switch (kind) {
    case kChannelLinear:
    case kChannelCounter: unit = kUnitNative; break;
    case kChannelHumidity: unit = kUnitPercentRh; break;
    case kChannelTemperature:
    case kChannelThermocouple:
      // The channel itself is switched, so the ranges and raw values converted below come out in
      // this unit. Without a usable preset the channel's unit stays, or becomes the default scale
      // if it is no temperature unit.
      if (IsTemperatureUnit(preset)) {
        channel->SetDisplayUnit(preset);
      } else if (!IsTemperatureUnit(channel->GetDisplayUnit())) {
        channel->SetDisplayUnit(ChannelDefaultTempScale());
      }
      unit = channel->GetDisplayUnit();
      break;
    default:
      SetError(Owner(), VMAPI_ERR_SENSOR_UNSUPPORTED, kind, nullptr);
      return false;
  }
  b.unit = unit;
  FillChannelRanges(b, *channel, {.unit = unit});

  int d = channel->ValueDecimals();
  if (kind != kChannelHumidity && kind != kChannelTemperature) {
    // Humidity and temperature limits are not scaled by the decimals parameter; the other kinds
    // are: with d 2, a stored 1250 becomes 12.5.
    d = static_cast<int>(Real(header, kParamDecimals, i, nullptr));
  }
  const double scale = (kind == kChannelHumidity || kind == kChannelTemperature) ? 1.0 : std::pow(10.0, d);
  b.flags |= kBlockFlagStepValid;
  bool hasLow = false;
  bool hasHigh = false;
  bool hasStep = false;
  const double lowLimit = Real(header, kParamLowerLimit, i, &hasLow);
  const double highLimit = Real(header, kParamUpperLimit, i, &hasHigh);
  const double step = Real(header, kParamStep, i, &hasStep);
  // The three belong together, so one missing value drops them in favour of the channel's range
  // and a step of 1. The cleared flag keeps the Fahrenheit conversion below from touching values
  // that are already in the shown unit.
  if (hasLow && hasHigh && hasStep) {
    b.lowLimit = lowLimit / scale;
    b.highLimit = highLimit / scale;
    b.alarmC = step / scale;
  } else {
    b.lowLimit = b.rangeCLow;
    b.highLimit = b.rangeCHigh;
    b.alarmC = 1.0;
    b.flags = static_cast<uint16_t>(b.flags & ~kBlockFlagStepValid);
  }

  // Thresholds are raw codes, read from the segment when the model has one and it was accepted,
  // else from the header, and converted in the channel's current unit.
  auto rawValue = [&](uint32_t id) {
    uint16_t status = 0;
    double v = 0.0;
    channel->RawToValue(&status, v, Number(segment != nullptr && Answers(kCap1Segment) ? *segment : header, id, i));
    return v;
  };
  const CMemBlock& alarms = segment != nullptr && Answers(kCap1Segment) ? *segment : header;
  switch (kind) {
    case kChannelLinear:
      r.optionsSupported = 2;
      r.optionsSelected = 2;
      b.flags |= kBlockFlagLinear;
      if (alarmData) {
        b.alarmA = rawValue(kParamThresholdA);
        b.alarmB = rawValue(kParamThresholdB);
      } else {
        b.alarmA = b.rangeFLow;
        b.alarmB = b.rangeFHigh;
      }
      // The option lifts the low ends by a fifth of the span: 0 to 20 becomes 4 to 20. It comes
      // after the alarm defaults, which therefore keep the full range.
      if (Number(header, kParamLinearOption, i) != 0) {
        r.flags |= kChannelRecordLinearOption;
        b.rangeDLow += (b.rangeDHigh - b.rangeDLow) * 0.2;
        b.rangeCLow += (b.rangeCHigh - b.rangeCLow) * 0.2;
        b.rangeFLow += (b.rangeFHigh - b.rangeFLow) * 0.2;
      } else {
        r.flags = static_cast<uint16_t>(r.flags & ~kChannelRecordLinearOption);
      }
      break;
    case kChannelHumidity: {
      if (alarmData && MinorVersion() > 2) {
        // With a minor version above 2 the thresholds are stored in half percents: 121 gives 60 +
        // 0.5 = 60.5. Older ones store raw codes of the channel.
        const uint32_t a = Number(alarms, kParamThresholdA, i);
        const uint32_t c = Number(alarms, kParamThresholdB, i);
        b.alarmA = a / 2 + ((a & 1) != 0 ? 0.5 : 0.0);
        b.alarmB = c / 2 + ((c & 1) != 0 ? 0.5 : 0.0);
      } else if (alarmData) {
        b.alarmA = rawValue(kParamThresholdA);
        b.alarmB = rawValue(kParamThresholdB);
      } else {
        b.alarmA = b.rangeFLow;
        b.alarmB = b.rangeFHigh;
      }
      if (const auto* table = dynamic_cast<const CTableChannel*>(channel)) {
        uint8_t record[kCalibrationRecordSize] = {};
        table->GetCalibrationRecord(record);
        if (r.size > MemberOffset(&CHANNEL_RECORD::calibration)) {
          std::memcpy(r.calibration, record, sizeof r.calibration);
          r.flags |= CHANNEL_FLAG_CALIBRATION_RECORD;
        }
        plat::SYSTEMTIME date{};
        std::memcpy(&date, record, sizeof date);
        if (date.wYear != 0 &&
            DaysBetweenSystemTimes(plat::GetClock().UtcNow(), date) > kCalibrationAgeDays) {
          r.flags |= CHANNEL_FLAG_CALIBRATION_OLD;
        }
      }
      b.lowLimit *= 0.1;
      b.highLimit *= 0.1;
      break;
    }
    case kChannelCounter:
      r.optionsSupported = 2;
      r.optionsSelected = 2;
      b.flags |= kBlockFlagLinear;
      r.firstValidReading = 1;
      r.productValue50 = kCounterChannelOptions;
      r.counterTemplateValue = 0;
      {
        uint32_t pulses = 0;
        uint32_t base = 0;
        double scaleK = 0.0;
        channel->GetProperty(kPropPulses, &pulses);
        channel->GetProperty(kPropTimeBase, &base);
        channel->GetProperty(kPropScale, &scaleK);
        r.counterValue = pulses;
        r.counterValue2 = base;
        r.counterTemplateValue2 = scaleK;
      }
      GetCapability(kCapCounterValueMax, &r.counterValueMax);
      GetCapability(kCapCounterValue2Max, &r.counterValue2Max);
      if (alarmData) {
        // The thresholds count pulses a time base, as programming converts them.
        ChannelArgs counter;
        // 8 bits and the time base as period here, against 16 bits and the measured seconds for a
        // current reading in DecodeInfo.
        counter.bits = 8;
        counter.period = r.counterValue2;
        uint16_t status = 0;
        double v = 0.0;
        channel->RawToValue(&status, v, Number(alarms, kParamThresholdA, i), counter);
        b.alarmA = v;
        channel->RawToValue(&status, v, Number(alarms, kParamThresholdB, i), counter);
        b.alarmB = v;
      } else {
        b.alarmA = b.rangeFLow;
        b.alarmB = b.rangeFHigh;
      }
      break;
    case kChannelThermocouple:
      r.optionsSupported = 2;
      r.optionsSelected = 2;
      [[fallthrough]];
    case kChannelTemperature: {
      if (alarmData) {
        b.alarmA = rawValue(kParamThresholdA);
        b.alarmB = rawValue(kParamThresholdB);
      } else {
        b.alarmA = b.rangeFLow;
        b.alarmB = b.rangeFHigh;
      }
      if ((b.flags & kBlockFlagStepValid) != 0) {
        // The header's limits are in Fahrenheit, for a temperature channel in tenths when tenfold
        // is set: 1580 is 158.0 °F, or 70.0 °C.
        const bool tenfold = Number(header, kParamTenfold) != 0;
        double lowF = b.lowLimit;
        double highF = b.highLimit;
        double stepF = b.alarmC;
        if (kind == kChannelThermocouple) {
          // Already divided by the power of ten above, so these are just rounded to the record's
          // decimals.
          lowF = RoundToStep(lowF, static_cast<int16_t>(r.decimals));
          highF = RoundToStep(highF, static_cast<int16_t>(r.decimals));
          stepF = RoundToStep(stepF, static_cast<int16_t>(r.decimals));
        } else if (tenfold) {
          lowF *= 0.1;
          highF *= 0.1;
          stepF *= 0.1;
        } else {
          lowF = std::round(lowF);
          highF = std::round(highF);
          stepF = std::round(stepF);
        }
        ConvertTemperature(lowF, unit, kUnitFahrenheit);
        ConvertTemperature(highF, unit, kUnitFahrenheit);
        // A step is a difference, so the offset of 32 degrees must not be applied: 1.0 °F becomes
        // 0.56 °C, which a temperature channel rounds to 0.6 when tenfold is set and to 1 when it
        // is not.
        ConvertTemperatureDelta(stepF, unit, kUnitFahrenheit);
        if (kind == kChannelTemperature) {
          const int16_t places = tenfold ? 1 : 0;
          lowF = RoundToStep(lowF, places);
          highF = RoundToStep(highF, places);
          stepF = RoundToStep(stepF, places);
        }
        b.lowLimit = lowF;
        b.highLimit = highF;
        b.alarmC = stepF;
      }
      break;
    }
    default: break;
  }

  NormalizeChannelRanges(&r, k, channel);
  std::memset(r.textC, 0, sizeof r.textC);
  std::memset(r.textB, 0, sizeof r.textB);
  std::memset(r.textA, 0, sizeof r.textA);
  r.maxTextCLength = 0;
  r.maxTextBLength = 0;
  r.maxTextALength = 0;
  char label[8] = {};
  // Just native units carry a label from the header. Five characters go into the record, from
  // which DecodeHeader passes them to the readings header, and the channel gets the label too.
  if (b.unit == kUnitNative && GetParameter(label, header, kParamLabel, i)) {
    r.maxTextCLength = 5;
    std::memcpy(r.textC, label, 5);
    channel->SetUnitText(label);
  }

  if (display && segment != nullptr) {
    uint16_t options = Number(*segment, kParamChannelDisplay28, i) != 0 ? kChannelOptionDisplay : 0;
    if (kind == kChannelTemperature || kind == kChannelThermocouple) {
      // Whether the parameter exists matters apart from its value: present, it marks the block as
      // having an alarm display; absent, channel 0 of a humidity model gets the option by default.
      bool has33 = false;
      const uint32_t p33 = Number(*segment, kParamAlarmH, i, &has33);
      if (has33) {
        if (p33 != 0) options |= kChannelOptionFahrenheit;
        b.flags |= kBlockFlagAlarmDisplay;
      } else if (i == 0 && Answers(kCapHumidityPages)) {
        options |= kChannelOptionFahrenheit;
      }
      bool has26 = false;
      const uint32_t p26 = Number(*segment, kParamAlarmF, i, &has26);
      r.displayUnit = has26 ? (p26 != 0 ? kUnitFahrenheit : kUnitCelsius) : b.unit;
    } else if (i > 0 && Answers(kCapHumidityPages)) {
      options |= kChannelOptionFahrenheit;
      r.displayUnit = kUnitPercentRh;
    } else {
      r.displayUnit = 0;
    }
    if (Number(*segment, kParamChannelDisplay32, i) != 0) options |= kChannelOptionAlarm;
    r.channelOptions = options;
  } else {
    r.channelOptions = 0;
    r.displayUnit = 0;
  }

  if (alarmData) {
    r.alarmOptionsSupported = kAlarmOptionsAll;
    // One bit for each of four alarms. The extended option has no parameter of its own and follows
    // alarm A.
    uint16_t enabled = 0;
    if (Number(alarms, kParamAlarmA, i) != 0) enabled |= 1;
    if (Number(alarms, kParamAlarmB, i) != 0) enabled |= 2;
    if (Number(alarms, kParamAlarmC, i) != 0) enabled |= 4;
    if (Number(alarms, kParamAlarmD, i) != 0) enabled |= 8;
    if (Answers(kCap1AlarmExtension)) {
      r.alarmOptionsSupported |= kAlarmOptionExtended;
      if ((enabled & 1) != 0) enabled |= kAlarmOptionExtended;
    }
    r.alarmOptionsEnabled = enabled;
    r.alarmDelay1 = static_cast<uint16_t>(Number(alarms, kParamAlarmDelay, i));
    uint16_t most = 15;
    GetCapability(kCapAlarmCount1Max, &most);
    r.alarmDelay1Max = static_cast<uint16_t>(most + 1);
    uint16_t second = 0;
    if (GetCapability(kCapAlarmCount2Max, &second)) {
      r.alarmDelay2Max = second;
    } else {
      // Without a second count the stored value is one less than the delay shown: 0 becomes 1, and
      // 15 becomes 16, the maximum set above when the capability leaves 15 in place.
      ++r.alarmDelay1;
      r.alarmDelay2Max = 0;
      r.alarmDelay2 = 0;
    }
  } else {
    // Cleared so that values already in the record do not read as alarms when there is no alarm
    // data.
    r.alarmOptionsSupported = 0;
    r.alarmOptionsEnabled = 0;
    r.alarmDelay1Max = 0;
    r.alarmDelay1 = 0;
    r.alarmDelay2Max = 0;
    r.alarmDelay2 = 0;
    r.counterTemplateValue = 0;
  }
  return true;
}
