// The channels of a type-1 logger, built from its configuration header and segment: a
// thermistor temperature channel, or a configurable input (linear or thermocouple) whose
// range lives in the header's calibration area, a counter input, or the humidity channel of
// a temperature and humidity logger with its calibration tables.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "devicelib/base/bcd.h"
#include "devicelib/base/byte_order.h"
#include "devicelib/base/check_sum.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/channels/counter_channel.h"
#include "devicelib/channels/linear_channel.h"
#include "devicelib/channels/sensor_channel.h"
#include "devicelib/channels/sensor_channel_settings.h"
#include "devicelib/channels/table_channel.h"
#include "devicelib/channels/thermocouple_channel.h"
#include "devicelib/channels/units.h"
#include "devicelib/loggers/family134/channel_set.h"
#include "devicelib/loggers/type1/model.h"
#include "platform/systemtime.h"

using namespace type1;

namespace {

// The sensor code of a configurable input, and its kinds by the sensor-type nibble.
constexpr uint16_t kConfigurableInput = 15;
constexpr uint8_t kNibbleLinear = 1;
constexpr uint8_t kNibbleThermocouple = 2;

// Value decimals d + 4 .. d and display decimals 3 .. 0 by the span a range needs.
uint16_t ValueDecimals(double low, double high, int d) {
  // Each limit is 32,768 steps of 4, 3, 2 or 1 decimals, so a range that passes fits a signed
  // 16-bit number; the top gives up one step because the largest positive value is 32,767. For -10
  // to 50 and d 0, 50 is above 32.767 but below 327.67, so i is 2 and the answer is 2 decimals.
  static const double kLimits[] = {3.2768, 32.768, 327.68, 3276.8};
  for (int i = 0; i < 4; ++i) {
    if (low >= -kLimits[i] && high <= kLimits[i] - std::pow(10.0, -(4 - i))) {
      return static_cast<uint16_t>(std::max(0, d + 4 - i));
    }
  }
  return static_cast<uint16_t>(std::max(0, d));
}

uint16_t DisplayDecimals(double low, double high) {
  // Keeps the shown number to four digits: 9.999 leaves 3 decimals, 99.99 leaves 2 and 999.9
  // leaves 1. A range of -40 to 70 passes at 99.99 and shows 2; a wider one such as -200 to 1300
  // shows none.
  static const double kLimits[] = {9.999, 99.99, 999.9};
  for (int i = 0; i < 3; ++i) {
    if (low >= -kLimits[i] && high <= kLimits[i]) return static_cast<uint16_t>(3 - i);
  }
  return 0;
}

}  // namespace

uint16_t CModelType1::CounterDecimals(double full, int exponent) {
  // The limits are 65,535 steps of 4 to 1 decimals, the unsigned counterpart of ValueDecimals,
  // with no low end to test. A full of 100 with exponent 0 stops at 655.35 and gives 2.
  static const double kLimits[] = {6.5535, 65.535, 655.35, 6553.5};
  for (int i = 0; i < 4; ++i) {
    if (full <= kLimits[i]) return static_cast<uint16_t>(std::max(0, exponent + 4 - i));
  }
  return static_cast<uint16_t>(std::max(0, exponent));
}

// Builds the set channel by channel and returns false at the first channel it cannot build, which
// leaves the set partly filled. It reads status_ and may change it, so status_ must hold the
// header's status byte beforehand. DecodeHeader goes on with the flags, channel mask and channels
// left here.
bool CModelType1::BuildChannelSet(CChannelSetFamily134& set, const CMemBlock& header,
                                  const CMemBlock* segment) {
  // A password change waiting to be written outlives the rebuild: programming reads the
  // logger again before it plans the change.
  const uint32_t keptFlags =
      set.StatusFlags() & (kFamily134PasswordPending | kFamily134PasswordLevel1 | kFamily134PasswordLevel2);
  const bool pending = (keptFlags & kFamily134PasswordPending) != 0;
  const CPasswordText keptPassword = set.Password();
  set.Reset();
  if (pending) {
    // The level flags go back together with the text; without a pending change DecodeHeader fills
    // both from the header instead.
    set.Password() = keptPassword;
    set.SetStatusFlag(keptFlags, true);
  }
  // A segment that fails its identity check counts as none; the code below reads the segment
  // through seg, so its bytes are not used.
  const bool validSegment = segment != nullptr && CheckSegmentIdentity(*segment);
  const CMemBlock* seg = validSegment ? segment : nullptr;

  // Display options.
  bool found = false;
  const bool option42 = Number(header, kParamOption42, 0, &found) != 0;
  bool display = false;
  // The header's own option decides when it is present. Otherwise a good segment on a model with
  // display units turns the options on, unless the model also has the channel option and
  // kParamDisplay51 is not 0.
  if (found) {
    display = option42;
  } else if (seg != nullptr && Answers(kCapDisplayUnits)) {
    display = Answers(kCapDisplayChannelOption) ? Number(*seg, kParamDisplay51) == 0 : true;
  }
  set.SetStatusFlag(kSetDisplayOptions, display);

  uint16_t model = 0;
  GetCapability(kCapChannelCount, &model);
  uint16_t n = model;
  if (Answers(kCapHumidityPages) || Answers(kCapCounterChannel)) {
    n = 2;
  } else {
    if (Number(header, kParamOnlyChannel0) != 0 || n == 0) n = 1;
    if (n > 2) n = 2;
    if (n == 1) {
      // With one channel in use, status_ is corrected to say so, since EnabledChannels later
      // counts the same bits to divide the reading bytes among the channels.
      status_ |= family134::kStatusChannel0;
      if (model > 1) status_ &= static_cast<uint8_t>(~family134::kStatusChannel1);
    }
  }
  uint32_t mask = 0;
  if (model == 1 || (status_ & family134::kStatusChannel0) != 0) mask |= 1;
  if (model != 1 && (status_ & family134::kStatusChannel1) != 0) mask |= 2;
  // The mask must not be empty: BuildInfoRequest counts its bits to get the bytes in one set of
  // readings. A two-channel model with just the channel 1 bit set gives 2, and with neither bit
  // set it gives 1.
  if (mask == 0) mask = 1;
  set.SetStatusWord(1, mask);

  const uint32_t sensorType = [&] {
    bool has = false;
    // A missing sensor type reads as 0xFFFF, so both nibbles are 0x0F: that passes for a counter
    // and is refused for a configurable input.
    const uint32_t t = Number(header, kParamSensorType, 0, &has);
    return has ? t : 0xFFFFu;
  }();
  const bool split = Answers(kCapHumidityPages) || Number(header, kParamSplitSensor) != 0;

  for (uint16_t i = 0; i < n; ++i) {
    // Channel 0 has to be built first: channel 1 takes its table temperatures and its name from
    // it.
    CSensorChannel* partner = i == 1 ? set.GetChannel(0) : nullptr;
    // Two inputs share one byte: 0x21 makes channel 0 linear (1) and channel 1 a thermocouple (2).
    // A counter model uses the low nibble for both channels.
    const uint8_t nibble = static_cast<uint8_t>(
        (i == 0 || Answers(kCapCounterChannel) ? sensorType : sensorType >> 4) & 0x0F);
    std::unique_ptr<CSensorChannel> channel;
    // True when the 8-bit sum over the 32-byte area equals the low byte of the stored check; a
    // missing parameter counts as a mismatch. A humidity channel is refused on a mismatch, while
    // counter and configurable inputs report it and are still built.
    auto calibrationHolds = [&] {
      uint8_t area[32] = {};
      uint16_t check = 0;
      bool a = GetParameter(area, header, kParamCalibration, 0);
      bool b = GetParameter(&check, header, kParamCalibrationCheck, 0);
      return a && b && CCheckSum::ValueOf(kCheckSumSum8, area, sizeof area) == static_cast<uint8_t>(check);
    };
    const int d = static_cast<int>(Real(header, kParamDecimals, i, nullptr));
    // Stored numbers have no decimal point and d places it: with d 2, scale is 0.01 and 1234 means
    // 12.34.
    const double scale = std::pow(10.0, -d);

    if (i == 1 && Answers(kCapHumidityPages)) {
      // The humidity channel of a temperature and humidity logger.
      if (!calibrationHolds()) {
        SetError(Owner(), VMAPI_ERR_HUMIDITY_CAL_BROKEN, 0, nullptr);
        return false;
      }
      uint8_t head[kHumidityHeaderBytes] = {};
      GetParameter(head, header, kParamHumidityHeader, 0);
      const uint8_t version = head[3];
      if (version > kHumidityFormatMax) {
        char text[8];
        std::snprintf(text, sizeof text, "%hu", static_cast<unsigned short>(version));
        SetError(Owner(), VMAPI_ERR_HUMIDITY_CAL_VERSION, 0, text);
        return false;
      }
      auto table = std::make_unique<CTableChannel>(Owner());
      uint8_t record[kCalibrationRecordSize] = {};
      plat::SYSTEMTIME date{};
      const uint8_t year = FromBcd(head[2]);
      // Two-digit years turn over at 90: 89 becomes 2089 and 90 becomes 1990.
      date.wYear = static_cast<uint16_t>(year < 90 ? 2000 + year : 1900 + year);
      date.wMonth = FromBcd(head[1]);
      date.wDay = FromBcd(head[0]);
      // The record starts with the date, which DecodeChannelRecord copies back out to judge the
      // calibration's age. Three head bytes follow at 16, and the word sits at 20 in the machine's
      // own byte order.
      std::memcpy(record, &date, sizeof date);
      std::memcpy(record + 16, head + 3, 3);
      const uint16_t value = GetU16BE(head + 6);
      std::memcpy(record + 20, &value, sizeof value);
      table->SetCalibrationRecord(record);
      const bool partnerTemperature =
          partner != nullptr && (partner->GetKind() == kChannelTemperature ||
                                 partner->GetKind() == kChannelThermocouple);
      auto addTable = [&](uint32_t which, bool throughPartner) {
        uint8_t bytes[kHumidityTableBytes] = {};
        if (!GetParameter(bytes, header, kParamHumidityTable, which)) return;
        CalibrationSeries series{};
        double reference = static_cast<int8_t>(bytes[0]);
        // Byte 0 is the temperature the table belongs to: signed whole degrees, or, with a minor
        // version above 2 or on request, a raw code of channel 0. That channel answers in its
        // display unit, so the result is turned to Celsius.
        if ((MinorVersion() > 2 || throughPartner) && partnerTemperature) {
          uint16_t ignored = 0;
          partner->RawToValue(&ignored, reference, bytes[0]);
          ConvertTemperature(reference, kUnitCelsius, partner->GetDisplayUnit());
        }
        series.temperature = reference;
        series.pointCount = static_cast<uint16_t>(kHumidityPoints);
        // Points run from 0 % in steps of 10 %, so j 3 takes the code in byte 4 for 30 %.
        for (uint32_t j = 0; j < kHumidityPoints; ++j) {
          series.points[j].code = bytes[j + 1];
          series.points[j].humidity = j * 10.0;
        }
        table->PutKeyedRecord(series);
      };
      addTable(0, false);
      addTable(1, false);
      // Format 0 enters table 1 a second time, with byte 0 read through the temperature channel.
      if (version == 0 && partnerTemperature) {
        addTable(1, true);
        partner->SetLink(1);
      }
      table->SetLink(-1);
      table->SetDisplayUnit(kUnitPercentRh);
      channel = std::move(table);
    } else {
      const uint16_t code = static_cast<uint16_t>(Number(header, kParamSensorCode, i));
      const bool counter = i == 1 && Answers(kCapCounterChannel);
      if (counter) {
        if (nibble != 0x0F) {
          SetError(Owner(), VMAPI_ERR_SENSOR_UNSUPPORTED, nibble, nullptr);
          return false;
        }
        if (!calibrationHolds()) SetError(Owner(), VMAPI_ERR_SENSOR_CONFIG, 0, nullptr);
        channel = CreateSensorChannel(Owner(), kChannelCounter, kProductType);
        if (channel == nullptr) {
          SetError(Owner(), VMAPI_ERR_SENSOR_UNSUPPORTED, kChannelCounter, nullptr);
          return false;
        }
        const uint16_t unit = kUnitNative;
        const uint16_t bits = 16;
        channel->SetDisplayUnit(unit);
        channel->SetProperty(kPropResolution, &bits);
        const uint32_t pulses = Number(header, kParamPulses);
        channel->SetProperty(kPropPulses, &pulses);
        // Held to at least 1 second so that the factor is never 0.
        const uint32_t interval = std::max<uint32_t>(IntervalSeconds(header), 1);
        channel->SetProperty(kPropFactor, &interval);
        const double full = Number(header, kParamFullScale) * scale;
        channel->SetProperty(kPropFullScale, &full);
        const double k = Number(header, kParamScale) * scale;
        channel->SetProperty(kPropScale, &k);
        const uint16_t base = static_cast<uint16_t>(Number(header, kParamTimeBaseIndex));
        channel->SetProperty(kPropTimeBaseIndex, &base);
        channel->SetProperty(kPropIntervalIndex, &base);
        channel->SetProperty(kPropNameTextId, &kChannelNameCounter);
        const uint16_t value = CounterDecimals(full, d);
        const uint16_t shown = DisplayDecimals(0.0, full);
        channel->SetProperty(kPropValueDecimals, &value);
        channel->SetProperty(kPropDisplayDecimals, &shown);
      } else if (code == kConfigurableInput && !Answers(kCapCounterChannel) &&
                 (nibble == kNibbleLinear || nibble == kNibbleThermocouple)) {
        if (!calibrationHolds()) SetError(Owner(), VMAPI_ERR_SENSOR_CONFIG, 0, nullptr);
        const double rawLow = Real(header, kParamRangeLow, i, nullptr);
        const double rawHigh = Real(header, kParamRangeHigh, i, nullptr);
        if (nibble == kNibbleLinear) {
          channel = CreateSensorChannel(Owner(), kChannelLinear, kProductType);
          if (channel == nullptr) return false;
          const double low = rawLow * scale;
          const double high = rawHigh * scale;
          channel->SetDisplayUnit(kUnitNative);
          channel->SetProperty(kPropLowEnd, &low);
          channel->SetProperty(kPropHighEnd, &high);
          // An empty or reversed range has no span to size decimals by, so d is used. Otherwise
          // the stored ends are tested and d is added: 0 to 1000 with d 2 passes at 3276.7 and
          // gives 3, and 10.00 is then 10,000 steps.
          const uint16_t value = low >= high ? static_cast<uint16_t>(std::max(d, 0))
                                             : ValueDecimals(rawLow, rawHigh, d);
          const uint16_t shown = low >= high ? 0 : DisplayDecimals(low, high);
          channel->SetProperty(kPropValueDecimals, &value);
          channel->SetProperty(kPropDisplayDecimals, &shown);
        } else {
          channel = CreateSensorChannel(Owner(), kChannelThermocouple, kProductType);
          if (channel == nullptr) return false;
          const uint16_t unit =
              Number(header, kParamFahrenheitInput, i) != 0 ? kUnitFahrenheit : kUnitCelsius;
          double low = rawLow;
          double high = rawHigh;
          ConvertTemperature(low, kUnitCelsius, unit);
          ConvertTemperature(high, kUnitCelsius, unit);
          channel->SetDisplayUnit(kUnitCelsius);
          channel->SetProperty(kPropLowEnd, &low);
          channel->SetProperty(kPropHighEnd, &high);
          if (Number(header, kParamThermocoupleType, i) != 0) {
            const uint16_t type = static_cast<uint16_t>(Number(header, kParamThermocouple, i));
            if (!channel->SetProperty(kPropThermocoupleType, &type)) {
              SetError(Owner(), VMAPI_ERR_SENSOR_UNSUPPORTED, type, nullptr);
              return false;
            }
          }
          const uint16_t value = ValueDecimals(low, high, 0);
          const uint16_t shown = DisplayDecimals(low, high);
          channel->SetProperty(kPropValueDecimals, &value);
          channel->SetProperty(kPropDisplayDecimals, &shown);
        }
      } else if (code == kConfigurableInput && !Answers(kCapCounterChannel)) {
        SetError(Owner(), VMAPI_ERR_SENSOR_UNSUPPORTED, nibble, nullptr);
        return false;
      } else {
        // Every other sensor code is looked up as a temperature sensor, including code 15 on
        // channel 0 of a counter model; a code the channel refuses fails the build.
        channel = CreateSensorChannel(Owner(), kChannelTemperature, kProductType);
        if (channel == nullptr || !channel->SetSensorCode(code)) {
          SetError(Owner(), VMAPI_ERR_SENSOR_UNSUPPORTED, code, nullptr);
          return false;
        }
      }
    }

    // What every channel gets.
    const bool second = i == 1 || split;
    channel->SetFlags(kChannelFlagSplit, second);
    channel->SetFlags(kChannelFlagLimit125, !second);
    if (channel->NameTextId() == 0) {
      uint16_t name;
      if (Answers(kCapHumidityPages)) {
        name = i == 0 ? kChannelNameAirTemperature : kChannelNameHumidity;
      } else if (i == 0) {
        name = split ? kChannelNameSplit : kChannelNameInternal;
      } else {
        const bool external = partner == nullptr || partner->TestFlags(kChannelFlagLimit125);
        name = external ? kChannelNameExternal : kChannelNameSecond;
      }
      channel->SetProperty(kPropNameTextId, &name);
    }
    const uint16_t kind = channel->GetKind();
    if (kind == kChannelTemperature || kind == kChannelThermocouple) {
      uint16_t unit = ChannelDefaultTempScale();
      if (display) {
        unit = seg != nullptr && Number(*seg, kParamAlarmF, i) != 0 ? kUnitFahrenheit : kUnitCelsius;
      }
      channel->SetDisplayUnit(unit);
    }
    if (kind == kChannelThermocouple || kind == kChannelLinear || kind == kChannelCounter) {
      channel->SetFlags(kChannelFlagSplit, true);
      channel->SetFlags(kChannelFlagLimit125, false);
    }
    if (kind != kChannelTemperature && kind != kChannelThermocouple && kind != kChannelLinear &&
        kind != kChannelCounter && kind != kChannelHumidity) {
      SetError(Owner(), VMAPI_ERR_SENSOR_UNSUPPORTED, kind, nullptr);
      return false;
    }
    // The set takes the channel over here; until this line the unique_ptr frees it on a failed
    // return.
    set.SetChannel(i, channel.release());
    set.SetChannelCount(static_cast<uint16_t>(set.ChannelCount() + 1));
  }
  return true;
}
