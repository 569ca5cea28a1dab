// Reading the type-7 instrument's information: the defaults of the records, and the
// identify, settings, text-limit, clock and level replies decoded into them.
#include <algorithm>
#include <cstring>

#include "devicelib/base/api_records.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/base/sized_record.h"
#include "devicelib/channels/sensor_channel_settings.h"
#include "devicelib/channels/units.h"
#include "devicelib/context/library_context.h"
#include "devicelib/locale/calendar.h"
#include "devicelib/locale/short_date_order.h"
#include "devicelib/memory/mem_block_list.h"
#include "devicelib/readers/type7/model.h"
#include "platform/clock.h"

using namespace type7;
using fastlink::LastReply;
using fastlink::ReplyCode;

namespace {

// The measurement block of the temperature kind, and its kind bit.
constexpr uint16_t kTemperatureBlock = 3;
// Bit 3, the value 8: a kind's bit number is the index of its measurement block.
constexpr uint16_t kTemperatureKind = 1u << kTemperatureBlock;

// Fields of the records that the records leave to the product types (byte offsets).
constexpr uint16_t kGeneralBatteryGood = 0x0001;  // GENERAL_INFO flags
constexpr uint16_t kGeneralReadingsHeld = 0x0004;
constexpr uint16_t kGeneralMemoryClear = 0x0008;
// Together 0x5000; DecodeInfo takes both bits out as its last step.
constexpr uint16_t kGeneralClearedOnDecode = 0x1000 | 0x4000;
constexpr uint16_t kLoggingReadingsHeld = 0x0001;  // LOGGING_INFO flags
constexpr uint16_t kLoggingMemoryClear = 0x0002;
constexpr uint16_t kTripReadingsHeld = 0x0001;     // READINGS_INFO flags
// The settings record (DISPLAY_INFO): bounds and unit factors behind its values.
constexpr size_t kSettingsValue3Low = 52;
// Eight bytes apart, one double for each of the three settings; DecodeInfo reads these bounds back
// to clamp the values.
constexpr size_t kSettingsHigh[3] = {60, 68, 76};
constexpr size_t kSettingsFactors[2] = {84, 92};
constexpr uint16_t kSettingsFlagValues = DISPLAY_FLAG_VALUE1 | DISPLAY_FLAG_VALUE2 | DISPLAY_FLAG_VALUE3;
// Values of the general record and the channel record as the instrument has them.
constexpr uint16_t kGeneralResolution = 10;
constexpr uint32_t kGeneralProductValue = 3;
constexpr uint16_t kSettingsUnitMask = 3;
constexpr uint16_t kStartModes = 64;
constexpr uint16_t kChannelDecimals = 1;
constexpr uint16_t kChannelResolution = 10;
constexpr uint16_t kChannelOptions = 2;
constexpr uint16_t kChannelAlarmOptions = 12;
constexpr uint16_t kBlockFlags = 33;


// Keeps a unit that is already a temperature unit and replaces anything else with the channel
// default.
uint16_t ScaleOr(uint16_t unit) { return IsTemperatureUnit(unit) ? unit : ChannelDefaultTempScale(); }

// Null when the request has no extended record or one below the short form. Fields beyond the
// short form need a further size check by the caller.
TypeRecord* TypeRecordOf(INFO_REQUEST* request) {
  EXTENDED_INFO* extended = request->extended;
  if (extended == nullptr || extended->size < kTypeRecordShort) return nullptr;
  return reinterpret_cast<TypeRecord*>(extended);
}

// The readings record's time of its first reading by its reading format.
SYSTEMTIME* ReadingsTime(INFO_REQUEST* request) {
  if (request->readings == nullptr) return nullptr;
  // The timed format has its own layout, so the same pointer must be read as the other structure
  // to find its first time.
  if (request->readingKind == READING_KIND_TIMED) {
    return &reinterpret_cast<READINGS_REQUEST_KIND2*>(request->readings)->firstTime;
  }
  return &request->readings->firstTime;
}

}  // namespace

// ---- defaults ----

bool CModelType7::InitInfoDefaults(INFO_REQUEST* request) {
  // Nothing is cleared here, unlike in DecodeInfo: fields that FillDefaults does not set keep what
  // the caller put there.
  if (request == nullptr) return false;
  FillDefaults(request);
  return true;
}

// Writes the values that hold without any reply from the instrument. Each record is optional and
// is skipped when the request lacks it. DecodeInfo runs this first and then lays the replies over
// it, so a field set here may be replaced there.
void CModelType7::FillDefaults(INFO_REQUEST* request) const {
  if (ABOUT_INFO* about = request->about) PutField(about, &ABOUT_INFO::productType, kProductType);

  if (DISPLAY_INFO* settings = request->display) {
    const uint32_t size = settings->size;
    uint16_t flags = DISPLAY_FLAG_PRODUCT_TYPE;
    const Capability highs[3] = {kCapSetting1Max, kCapSetting2Max, kCapSetting3Max};
    for (int i = 0; i < 3; ++i) {
      double high = 0.0;
      // A setting is flagged only when the model has a maximum for it. The flag moves with the
      // index: maxima for the first and third setting alone add DISPLAY_FLAG_VALUE1 and the bit
      // two places above it.
      if (GetCapability(highs[i], &high)) {
        PutFieldAt(settings, size, kSettingsHigh[i], high);
        flags |= static_cast<uint16_t>(DISPLAY_FLAG_VALUE1 << i);
      }
    }
    PutField(settings, &DISPLAY_INFO::flags, flags);
    PutField(settings, &DISPLAY_INFO::channelOptionMask, 0);
    PutField(settings, &DISPLAY_INFO::unitMask, kSettingsUnitMask);
    double low = 0.0;
    GetCapability(kCapSetting3Min, &low);
    PutFieldAt(settings, size, kSettingsValue3Low, low);
    double factor = 0.0;
    GetCapability(kCapSetting1Unit, &factor);
    PutFieldAt(settings, size, kSettingsFactors[0], factor);
    GetCapability(kCapSetting2Unit, &factor);
    PutFieldAt(settings, size, kSettingsFactors[1], factor);
    // Keeps the caller's unit if it is a temperature unit; a settings reply later puts the
    // instrument's own unit here.
    PutField(settings, &DISPLAY_INFO::templateValue,
             ScaleOr(GetField(settings, &DISPLAY_INFO::templateValue)));
  }

  if (GENERAL_INFO* general = request->general) {
    uint16_t longest = 0;
    GetCapability(kCapDescriptionMax, &longest);
    PutField(general, &GENERAL_INFO::productType, kProductType);
    PutField(general, &GENERAL_INFO::resolution, kGeneralResolution);
    PutField(general, &GENERAL_INFO::channelCount, 1);
    PutField(general, &GENERAL_INFO::channelMask, 1);
    PutField(general, &GENERAL_INFO::productValue, kGeneralProductValue);
    PutField(general, &GENERAL_INFO::maxDescriptionLength, longest);
    PutField(general, &GENERAL_INFO::maxTextLength2, longest);
  }

  if (LOGGING_INFO* logging = request->logging) {
    PutField(logging, &LOGGING_INFO::startModesSupported, kStartModes);
  }

  if (CHANNEL_RECORD* channel = FirstChannelRecord(const_cast<INFO_REQUEST*>(request))) {
    MEASUREMENT_BLOCK& block = channel->blocks[kTemperatureBlock];
    // The unit must be settled before the limits below are converted into it.
    block.unit = ScaleOr(block.unit);
    channel->kindsSupported = kTemperatureKind;
    channel->kindSelected = kTemperatureKind;
    // Added to the flags already there, while the neighbouring fields are overwritten.
    channel->flags |= CHANNEL_FLAG_ENABLED;
    channel->productValue10 = 0;
    channel->optionsSupported = kChannelOptions;
    channel->optionsSelected = kChannelOptions;
    channel->decimals = kChannelDecimals;
    channel->resolution = kChannelResolution;
    channel->alarmOptionsSupported = kChannelAlarmOptions;
    block.flags = kBlockFlags;
    double lowest = 0.0;
    double highest = 0.0;
    GetCapability(kCapLowestLimit, &lowest);
    GetCapability(kCapHighestLimit, &highest);
    // The model's limits are in Celsius and go into the record in the block's unit: a limit of 100
    // is stored as 212 when that unit is Fahrenheit.
    ConvertTemperature(lowest, block.unit, kUnitCelsius);
    ConvertTemperature(highest, block.unit, kUnitCelsius);
    // The six pairs all get the model's full range, so no default limit is narrower than what the
    // instrument can measure.
    const std::pair<double*, double*> ranges[] = {
        {&block.alarmA, &block.alarmB},         {&block.lowLimit, &block.highLimit},
        {&block.rangeCLow, &block.rangeCHigh},  {&block.rangeDLow, &block.rangeDHigh},
        {&block.lowThreshold, &block.highThreshold}, {&block.rangeFLow, &block.rangeFHigh}};
    for (const auto& [lo, hi] : ranges) {
      StoreNative(lo, lowest);
      StoreNative(hi, highest);
    }
    StoreNative(&block.alarmC, 1.0);
    channel->maxTextBLength = 0;
    channel->maxTextALength = 0;
    channel->maxTextCLength = 0;
    std::memset(channel->textA, 0, sizeof channel->textA);
    std::memset(channel->textB, 0, sizeof channel->textB);
    std::memset(channel->sensorCode, 0, sizeof channel->sensorCode);
    std::memset(channel->textC, 0, sizeof channel->textC);
  }

  if (TypeRecord* type = TypeRecordOf(const_cast<INFO_REQUEST*>(request))) {
    const uint32_t size = type->size;
    uint16_t u16 = 0;
    type->productType = kProductType;
    // These lie within the short form, which TypeRecordOf has already checked. Entries 3, 6 and 7,
    // here 20 each, are replaced when a text-limit reply is decoded.
    const uint16_t limits[11] = {12, 0, 255, 20, 16, 8, 20, 20, 200, 200, 20};
    std::copy(std::begin(limits), std::end(limits), type->limits);
    // The date order of the library's locale: month-day-year sets the first of its bits.
    const ShortDateOrder order = ShortDateOrderOf(GetLibraryContext().app.LocaleName());
    // The date-order bits are cleared before the new one goes in, and the other options stay. A
    // settings reply later replaces this choice with the instrument's own order.
    type->options = static_cast<uint16_t>((type->options & ~kOptionDateOrder) |
                                          (order == kMonthDayYear ? 1 : 0));
    // The record comes in three lengths; the text limits exist from the middle one on and the
    // extra values only in the full one. Writing without these checks would run past a shorter
    // record.
    if (size >= kTypeRecordMid) {
      // textLimits_ keeps what the last decoded text-limit reply gave, so the defaults can already
      // carry the instrument's values.
      for (int i = 0; i < 3; ++i) type->textLimits[i] = textLimits_[i];
    }
    if (size >= sizeof(TypeRecord)) {
      GetCapability(kCapTypeRecord68, &u16);
      type->extra[0] = u16;
      type->extra[1] = 20;
      type->extra[2] = textLimits_[3];
    }
  }
}

// ---- decoding ----

bool CModelType7::ReadClock(const CMemBlock& reply, plat::SYSTEMTIME& out) const {
  // The cast lets this const method call GetParameter, which is not const; the reply itself is
  // only read.
  return const_cast<CModelType7*>(this)->GetParameter(&out, reply, kParamClock, 0);
}

// Fills the records in a fixed order: cleared, defaults, first stored reading, then the identify,
// settings, text-limit, clock and level replies, and last the conversions that need the finished
// fields. A reply that is absent is skipped and leaves the defaults standing. Fails on a null
// request, and when a record that counts readings is wanted but the stored count does not fit the
// memory.
bool CModelType7::DecodeInfo(INFO_REQUEST* request, CMemBlockList& blocks, CDevice&) {
  if (request == nullptr) {
    SetError(Owner(), VMAPI_ERR_PARAMETER, 0, nullptr);
    return false;
  }
  // Every record afresh; the units the caller asked for stay.
  ClearRecordsKeepingUnits(request);
  // Has to follow the clearing, which would wipe the defaults, and precede the settings reply,
  // whose values are clamped to the bounds written here.
  FillDefaults(request);

  LOGGING_INFO* logging = request->logging;
  READINGS_INFO* trip = request->readingsInfo;
  GENERAL_INFO* general = request->general;
  TypeRecord* type = TypeRecordOf(request);
  CURRENT_READING* current = request->currentReadings;
  uint16_t readingBytes = kReadingBytes;
  GetCapability(kCapReadingBytes, &readingBytes);
  PutField(logging, &LOGGING_INFO::startMode, kStartModes);
  // Whole readings that fit the area: a level of 900 bytes gives 100 readings of 9 bytes or 90 of
  // 10. A reading size of 0 is replaced by the old size, which keeps the division defined.
  PutField(logging, &LOGGING_INFO::limitCapacity,
           Level(kAreaReadings) / (readingBytes != 0 ? readingBytes : kOldReadingBytes));
  PutField(trip, &READINGS_INFO::channelMask, 1);
  PutField(trip, &READINGS_INFO::enabledChannels, 1);
  PutField(current, &CURRENT_READING::kind, kTemperatureKind);

  for (uint32_t i = 0; i < blocks.GetCount(); ++i) {
    const CMemBlock* block = blocks.ElementAt(i);
    if (block == nullptr) continue;
    // The first reading lies at address 0 of the readings area, and the block must hold all of it
    // before ParseReading may touch its bytes. If several blocks qualify, the last one that parses
    // wins.
    if (block->Key() == kKeyReadings && block->Address() == 0 &&
        (trip != nullptr || request->readings != nullptr) &&
        block->PayloadLength() >= readingBytes) {
      StoredReading first;
      if (ParseReading(block->GetDataAt(0), readingBytes, first)) {
        PutField(trip, &READINGS_INFO::firstReadingTime, first.time);
        PutField(trip, &READINGS_INFO::startTime, first.time);
        if (SYSTEMTIME* time = ReadingsTime(request)) *time = first.time;
      }
    }
  }

  if (const CMemBlock* identity = LastReply(blocks, ReplyCode(kIdentify))) {
    // Memory size and stored count go into members, not just into the records, so they outlast
    // this call.
    GetParameter(&memorySize_, *identity, kParamMemorySize, 0);
    GetParameter(&storedCount_, *identity, kParamStoredCount, 0);
    char serial[16] = "";
    GetParameter(serial, *identity, kParamSerial, 0);
    if (request->about != nullptr) PutTextField(request->about, &ABOUT_INFO::serial, serial);
    uint16_t battery = 0;
    uint8_t status = 0;
    uint8_t flags = 0;
    GetParameter(&battery, *identity, kParamBattery, 0);
    GetParameter(&status, *identity, kParamDataStatus, 0);
    GetParameter(&flags, *identity, kParamStatusFlags, 0);
    // Rounded down and capped: half of kBatteryFull gives 50, and anything above full gives 100.
    // The product is computed as int, so a large 16-bit battery value does not wrap.
    const uint16_t percent = battery <= kBatteryFull ? static_cast<uint16_t>(battery * 100 / kBatteryFull) : 100;
    const bool held = storedCount_ != 0;
    // Clear needs both no readings and a data status of 0. With no readings and another status,
    // neither the held bit nor the clear bit is set.
    const bool clear = !held && status == 0;
    if (general != nullptr) {
      uint16_t f = GetField(general, &GENERAL_INFO::flags);
      f = static_cast<uint16_t>(f & ~(kGeneralBatteryGood | kGeneralReadingsHeld | kGeneralMemoryClear));
      if (percent > kBatteryGoodPercent) f |= kGeneralBatteryGood;
      if (held) f |= kGeneralReadingsHeld;
      if (clear) f |= kGeneralMemoryClear;
      PutField(general, &GENERAL_INFO::flags, f);
      PutField(general, &GENERAL_INFO::readyPercent, percent);
      PutTextField(general, &GENERAL_INFO::serial, serial);
    }
    if (type != nullptr) {
      // Bits 0 and 1 change places and bit 2 stays: flags of 5 (binary 101) become a status of 6
      // (binary 110).
      type->status = static_cast<uint16_t>(((flags >> 1) & 1) | ((flags & 1) << 1) | (flags & 4));
    }
    if (request->readings != nullptr) request->readings->count = storedCount_;
    if (logging != nullptr) {
      uint16_t f = GetField(logging, &LOGGING_INFO::flags);
      f = static_cast<uint16_t>(f & ~(kLoggingReadingsHeld | kLoggingMemoryClear));
      if (held) f |= kLoggingReadingsHeld;
      if (clear) f |= kLoggingMemoryClear;
      PutField(logging, &LOGGING_INFO::flags, f);
      PutField(logging, &LOGGING_INFO::readingLimit, storedCount_);
    }
    if (trip != nullptr) {
      PutField(trip, &READINGS_INFO::readingCount, storedCount_);
      uint16_t f = GetField(trip, &READINGS_INFO::flags);
      // Stricter than the general and logging records: 12 readings with a data status of 1 count
      // as held there but not here.
      f = static_cast<uint16_t>(held && status == 0 ? f | kTripReadingsHeld : f & ~kTripReadingsHeld);
      PutField(trip, &READINGS_INFO::flags, f);
    }
    if (current != nullptr) {
      // The current value lies in area 1, never in the identify reply: it stays 0.
      double value = 0.0;
      if (GetParameter(&value, *identity, kParamCurrentValue, 0)) {
        PutField(current, &CURRENT_READING::value, value);
      }
    }
  }

  // No record counts stored readings the memory cannot hold.
  if ((logging != nullptr || trip != nullptr || request->readings != nullptr) && !StoredCountFits()) return false;

  if (const CMemBlock* settings = LastReply(blocks, ReplyCode(kReadSettings))) {
    uint16_t unit = kUnitCelsius;
    GetParameter(&unit, *settings, kParamUnit, 0);
    char description[256] = "";
    GetParameter(description, *settings, kParamDescription, 0);
    PutDescription(request, description);
    if (DISPLAY_INFO* display = request->display; display != nullptr && display->size > 10) {
      const uint32_t ids[3] = {kParamSetting1, kParamSetting2, kParamSetting3};
      for (int k = 0; k < 3; ++k) {
        double value = 0.0;
        GetParameter(&value, *settings, ids[k], 0);
        // The bound is the one FillDefaults wrote. The value itself is the fallback, so a record
        // too short for the bound leaves the value unclamped. With a bound of 99, a value of 130
        // becomes 99.
        const double high = GetFieldAt<double>(display, display->size, kSettingsHigh[k], value);
        value = std::min(value, high);
        // Only the third setting has a lower bound. It is applied after the upper one, so it would
        // win if the two ever crossed.
        if (k == 2) value = std::max(value, GetFieldAt<double>(display, display->size, kSettingsValue3Low));
        // The three values are doubles in a row from value1, so the third lies 16 bytes behind it.
        PutFieldAt(display, display->size, MemberOffset(&DISPLAY_INFO::value1) + 8 * k, value);
      }
      PutField(display, &DISPLAY_INFO::templateValue, unit);
    }
    ShowDeviceUnit(request, unit);
    if (type != nullptr) {
      uint8_t order = 0;
      uint32_t a = 0, b = 0, c = 0, d = 0;
      GetParameter(&order, *settings, kParamDateOrder, 0);
      GetParameter(&a, *settings, kParamDisplayA, 0);
      GetParameter(&b, *settings, kParamDisplayB, 0);
      GetParameter(&c, *settings, kParamDisplayC, 0);
      GetParameter(&d, *settings, kParamDisplayD, 0);
      // Every bit under kOptionMask is rebuilt from the reply, which drops the date order taken
      // from the locale. The four display values count as on for any value but 0, and the order is
      // masked so that it cannot spill into their bits.
      type->options = static_cast<uint16_t>((type->options & ~kOptionMask) | (order & kOptionDateOrder) |
                                            (a != 0 ? kOptionA : 0) | (b != 0 ? kOptionB : 0) |
                                            (c != 0 ? kOptionC : 0) | (d != 0 ? kOptionD : 0));
    }
  }

  if (const CMemBlock* limits = LastReply(blocks, ReplyCode(kReadTextLimits))) {
    const uint32_t ids[4] = {kParamTextLimit1, kParamTextLimit2, kParamTextLimit3, kParamTextLimit4};
    for (int k = 0; k < 4; ++k) {
      uint8_t value = 0;
      // A limit that cannot be read keeps its earlier value instead of becoming 0.
      if (GetParameter(&value, *limits, ids[k], 0)) textLimits_[k] = value;
    }
    if (type != nullptr) {
      uint16_t least = 20;
      GetCapability(kCapTypeRecord65, &least);
      // The instrument can raise these limits but not lower them below the floor: 16 is shown as
      // 20, while 40 stays 40. The third floor comes from the model and starts at 20.
      type->limits[3] = std::max<uint16_t>(20, textLimits_[0]);
      type->limits[6] = std::max<uint16_t>(20, textLimits_[1]);
      type->limits[7] = std::max<uint16_t>(least, textLimits_[2]);
      if (type->size >= kTypeRecordMid) {
        for (int k = 0; k < 3; ++k) type->textLimits[k] = textLimits_[k];
      }
      if (type->size >= sizeof(TypeRecord)) {
        // Replaces the first two extra values from FillDefaults once the instrument has reported
        // its own limits.
        type->extra[0] = 255;
        type->extra[1] = 0xFFFF;
        type->extra[2] = textLimits_[3];
      }
    }
  }

  if (const CMemBlock* clock = LastReply(blocks, ReplyCode(kReadClock)); clock != nullptr && general) {
    // Starts zeroed: a month of 0 marks a clock that was never set, and the shift to the present
    // further down tests for it.
    plat::SYSTEMTIME time{};
    ReadClock(*clock, time);
    PutField(general, &GENERAL_INFO::clock, time);
  }

  // The reply is only a sign that the levels were read; the figures themselves come from Level.
  if (LastReply(blocks, ReplyCode(kReadLevels)) != nullptr) {
    PutField(logging, &LOGGING_INFO::memoryCapacity, Level(kAreaReadings));
    PutField(general, &GENERAL_INFO::memoryCapacity, Level(kAreaReadings));
  }

  if (current != nullptr) {
    double value = GetField(current, &CURRENT_READING::value);
    // Runs once, after the identify reply may have set the value, and takes it from Fahrenheit
    // into the record's unit: 32 becomes 0 in Celsius.
    ConvertTemperature(value, GetField(current, &CURRENT_READING::unit), kUnitFahrenheit);
    PutField(current, &CURRENT_READING::value, value);
  }

  if (general != nullptr) {
    char name[64] = "";
    if (request->channelSet != nullptr) BuildModelName(name, sizeof name, request->channelSet);
    // Records shorter than the present size hold the model code at an older offset, so its place
    // is chosen by the size the caller gave.
    const size_t at = general->size < GENERAL_INFO_SIZE ? GENERAL_INFO_OLD_MODEL_CODE_OFFSET
                                                        : MemberOffset(&GENERAL_INFO::modelCode);
    PutTextClipped(general, general->size, at, sizeof general->modelCode, name);
    // The clock as it reads now.
    plat::SYSTEMTIME clock = GetField(general, &GENERAL_INFO::clock);
    // Both times must be set, or the shift would start from an empty date. The clock moves on by
    // the time since it was read: a clock showing 10:05 when read, decoded two minutes later, is
    // given as 10:07.
    if (clock.wMonth != 0 && clockRead_.wMonth != 0) {
      ShiftSystemTime(clock, plat::GetClock().UtcNow(), clockRead_);
      PutField(general, &GENERAL_INFO::clock, clock);
    }
    // Done last, so that these two bits are off whatever the steps above left in the flags.
    PutField(general, &GENERAL_INFO::flags,
             static_cast<uint16_t>(GetField(general, &GENERAL_INFO::flags) & ~kGeneralClearedOnDecode));
  }
  return true;
}
