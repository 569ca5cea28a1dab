// CLogger's texts (family, firmware, battery, warnings, trip description, error
// messages) and its per-sensor statistics.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "devicelib/include/vmapi_out_of_spec.h"
#include "devicelib/include/vmapi_version_text.h"
#include "platform/clock.h"
#include "program/document/analysis_accumulators.h"
#include "program/document/lang_text.h"
#include "program/document/logger.h"
#include "program/document/sensor_units.h"
#include "program/document/shelf_life_products.h"
#include "program/framework/message_box.h"
#include "program/binding/app_settings.h"
#include "program/binding/product_type_facts.h"
#include "program/binding/resource_module.h"

namespace {

// printf into a string; an empty pattern gives an empty text.
template <typename... Args>
std::string Format(const std::string& pattern, Args... args) {
  if (pattern.empty()) return {};
  char buffer[2048];
  // Text beyond 2047 bytes is cut. Patterns mostly come from the text resources at run time, so
  // the arguments must match their conversions in number, order and type; that is why callers cast
  // counts and codes to unsigned long.
  std::snprintf(buffer, sizeof buffer, pattern.c_str(), args...);
  return buffer;
}

std::string Text(uint32_t id) { return LoadDisplayString(id); }

// A field filled to its last byte has no terminator, so the search for one stops at the field's
// size.
std::string TextOf(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

uint16_t DisplayUnit() {
  CAppSettings* settings = GetAppSettings();
  return settings != nullptr ? settings->m_wTempScale : kUnitCelsius;
}

bool In(uint32_t value, std::initializer_list<uint32_t> set) {
  for (uint32_t v : set) {
    if (v == value) return true;
  }
  return false;
}

std::string OkOrLow(uint16_t status, bool display) {
  return LoadLangText((status & CLogger::kStatusBatteryGood) != 0 ? 14361 : 14362, display);
}

}  // namespace

// A variantMajor of 0 means that the type has no variant; otherwise a matching major firmware
// number selects the variant's own name. Without a product type in the information record, the
// device class from the version record names the family.
std::string CLogger::GetDeviceFamilyText() const {
  const ProductTypeFacts& facts = ProductTypeFacts::Of(m_info.productType);
  if (facts.variantMajor != 0 && m_version.firmwareMajor == facts.variantMajor) return Text(facts.variantNameId);
  return Text(GetProductFamilyNameId(m_info.productType != 0 ? m_info.productType : DeviceClass()));
}

std::string CLogger::FormatFirmwareVersion() const {
  if (!ProductTypeFacts::Of(m_info.productType).showsFirmware) return {};
  char text[64] = "";
  VMAPI_FormatFirmwareVersion(m_info.productType, &m_version, text, sizeof text);
  return text;
}

// The battery field has a different meaning for each kind of device, so the order of the tests
// decides which reading of it applies. A case that lacks its data falls through to the plain good
// or low text at the end.
std::string CLogger::GetBatteryText(bool display) const {
  const uint16_t status = m_info.flags;
  const uint16_t percent = m_info.readyPercent;
  // Whatever the language, this pattern must take an int, a double and an unsigned short, in that
  // order.
  std::string volts = LoadLangText(14363, display);
  if (volts.empty()) volts = "%*.f V (%hu%%)";
  // A reader's or base station's own battery is told by its device class, a logger's by its
  // product type.
  const BatteryText own = ProductTypeFacts::Of(m_info.productType).battery;
  const BatteryText device = ProductTypeFacts::Of(DeviceClass()).battery;
  if (own == BatteryText::kStatusAndVolts)
    return OkOrLow(status, display) + Format(volts, 2, ExtendedF64(EXTENDED_INFO_TYPE2_BATTERY_OFFSET), percent);
  if (device == BatteryText::kLevelAndVolts) {
    // Tested from the top down, so the first match wins: 76 and more, 51 to 75, 26 to 50, 1 to 25,
    // and 14368 remains for 0. A value of 60 gives 14365.
    uint32_t id = 14368;
    if (percent >= 76) id = 14364;
    else if (percent >= 51) id = 14365;
    else if (percent >= 26) id = 14366;
    else if (percent >= 1) id = 14367;
    return LoadLangText(id, display) + Format(volts, 1, ExtendedF64(EXTENDED_INFO_TYPE5_BATTERY_OFFSET), percent);
  }
  if (device == BatteryText::kStatusAndDigitVolts) {
    // Here the field is no percentage but four packed decimal digits: tens and units in the high
    // byte, tenths and hundredths in the low one. 0x1234 gives 10 + 2 + 0.3 + 0.04 = 12.34 V.
    const auto low = static_cast<uint8_t>(percent & 0xFF);
    const auto high = static_cast<uint8_t>(percent >> 8);
    const double voltage = (low & 0x0F) * 0.01 + (low >> 4) * 0.1 + (high >> 4) * 10 + (high & 0x0F);
    return OkOrLow(status, display) + Format(", %.*f V", 2, voltage);
  }
  // Zero hours, which is also what a missing extended record yields, must not get past this test,
  // since the hours are divided by below.
  if (own == BatteryText::kRatedHoursLeft && ExtendedU16(EXTENDED_INFO_TYPE10_BATTERY_HOURS_OFFSET) != 0) {
    const double h = ExtendedU16(EXTENDED_INFO_TYPE10_BATTERY_HOURS_OFFSET);
    // The rated hours are turned into seconds to match the amount left: 1000 hours with 900000 s
    // left give 25.0 %.
    return Format("%5.1f %s", ExtendedU32(EXTENDED_INFO_TYPE10_BATTERY_LEFT_OFFSET) * 100.0 / (h * 3600.0), "%");
  }
  if (own == BatteryText::kRemoteStartUse && IsRemoteStartType())
    return Format("%5.1f %s", (60000.0 - percent) / 600.0, "%");
  return OkOrLow(status, display);
}

// The result reports the status bit even when no text is wanted, so a caller can test it without
// having a text built. A logger without a product type yields 0 whatever its flags hold.
int CLogger::GetOverheatText(std::string& out, bool wantText) const {
  out.clear();
  if (m_info.productType == 0) return 0;
  const int overheated = (m_info.flags & kStatusOverheated) != 0 ? 1 : 0;
  if (!wantText || overheated == 0) return overheated;
  // One limit in three units: 125 Celsius, 125 x 1.8 + 32 = 257 Fahrenheit, and 398 Kelvin in
  // whole degrees.
  unsigned long limit = 125;
  uint32_t unitId = 14020;
  if (DisplayUnit() == kUnitFahrenheit) {
    limit = 257;
    unitId = 14021;
  } else if (DisplayUnit() == kUnitKelvin) {
    limit = 398;
    unitId = 14022;
  }
  const std::string unit = Text(unitId);
  // The two texts are joined before formatting, so the four arguments run across both and neither
  // half may take a different number.
  out = Format(Text(4961) + Text(4962), limit, unit.c_str(), limit, unit.c_str());
  return overheated;
}

// A low battery is named before heat when both hold. An empty result can also mean that
// programming is barred for a reason these two tests don't cover, which is why WarnCannotProgram
// then tries the overheat text.
std::string CLogger::GetCannotProgramText() const {
  if ((m_trip.flags & kTripCannotProgram) == 0) return {};
  const std::string family = GetDeviceFamilyText();
  if ((m_info.flags & kStatusBatteryGood) == 0) return Format(Text(4963), family.c_str());
  if ((m_trip.flags & kTripTooHot) != 0) return Format(Text(18061), family.c_str(), family.c_str());
  return {};
}

void CLogger::WarnCannotProgram(QWidget* page) const {
  if ((m_trip.flags & kTripCannotProgram) == 0 || page == nullptr) return;
  std::string reason = GetCannotProgramText();
  if (reason.empty()) GetOverheatText(reason, true);
  if (reason.empty()) return;
  const std::string text = Format(Text(4964), GetDeviceFamilyText().c_str(),
                                  TextOf(m_info.serial, sizeof m_info.serial).c_str(), reason.c_str());
  fw::ShowMessage(QString::fromStdString(text), fw::MsgIcon::Exclamation, fw::kMbOk, page);
}

// Builds three parts, start, interval and finish, and sets them into one sentence chosen by the
// trip's state: 5263 when no trip is programmed any more, 5262 when a programmed trip has started,
// 5264 while it still waits. Interval and limit come from the trip record for a programmed trip,
// whereas the finished one takes its interval from the readings record.
std::string CLogger::GetDescriptionText(bool display) const {
  if (!IsLoggerClass()) return {};
  std::string start;
  std::string every;
  std::string finish;
  uint32_t sentence = 0;
  const uint16_t state = m_trip.flags;
  if ((state & kTripProgrammed) == 0) {
    // The trip finished with its last reading, as the reports and graphs say.
    start = FormatDateTime(GetLocalFirstReadingTime(), true);
    finish = FormatDateTime(GetLocalLastReadingTime(), true);
    every = FormatIntervalText(m_readings.interval, display);
    sentence = 5263;
  } else {
    const uint32_t limit = m_trip.readingLimit;
    const uint32_t iv = m_trip.interval;
    // A finish can be worked out only when option bit 0x2 is clear and both the limit and the
    // interval are set.
    const bool limited = (m_trip.optionsSelected & 0x2) == 0 && limit != 0 && iv != 0;
    const uint16_t mode = m_trip.startMode;
    const CSysTime programmed = GetProgrammedStartTime();
    const plat::SYSTEMTIME programmedFields = m_trip.startTime;
    const bool dated = (mode & kStartModeAtTime) != 0;
    // The trip will finish with its last reading, limit - 1 intervals after its first.
    auto finishAt = [&](CSysTime at) {
      // Ten readings every 600 s end 9 x 600 = 5400 s after the first. The product is taken in 64
      // bits because both factors may fill 32. The time is a copy, so the caller's start stays as
      // it was.
      at.AddSeconds64((static_cast<int64_t>(limit) - 1) * iv);
      return Format(LoadLangText(5267, display), FormatDateTime(at, true).c_str(),
                    static_cast<unsigned long>(limit));
    };
    if ((state & kTripStarted) != 0) {
      // Counted from the first reading, the start the sentence names: the programmed start
      // of a delayed or triggered trip holds a delay, not a date.
      const CSysTime first = GetLocalFirstReadingTime();
      if (limited) finish = finishAt(first);
      start = FormatDateTime(first, true);
    } else {
      start = FormatProgrammedStart(mode, m_trip.startModesSupported, programmedFields,
                                    FormatDateTime(programmed, true), display);
      if (limited && dated) {
        finish = finishAt(programmed);
      } else if (limited && (mode & kStartModeDelay) != 0) {
        // A delay has no date of its own, so it is counted from the present local time; until the
        // trip starts, the finish shown moves on with each call.
        CSysTime at(plat::LocalNow());
        at.AddSeconds64(ProgrammedDelaySeconds(programmedFields));
        finish = finishAt(at);
      } else if (limited) {
        // When a trigger will start the trip is not known: only the count is.
        finish = Format(LoadLangText(5266, display), static_cast<unsigned long>(limit));
      }
    }
    // This overwrites no computed finish, because a limited trip requires the same bit to be
    // clear. The next line then catches every case that still has no text.
    if ((m_trip.optionsSelected & 0x2) != 0) finish = LoadLangText(5265, display);
    if (finish.empty()) finish = LoadLangText(5268, display);
    every = FormatIntervalText(iv, display);
    sentence = (state & kTripStarted) != 0 ? 5262 : 5264;
  }
  std::string pattern = LoadLangText(sentence, display);
  // Any translated sentence must take start, interval and finish in this order.
  if (pattern.empty()) pattern = "%s %s %s";
  return Format(pattern, start.c_str(), every.c_str(), finish.c_str());
}

// Turns the recorded code into a sentence, adds hints for some codes, then the distributor
// contact. The context and the extended code are fetched during this call and not stored with the
// recorded code, so they fit it only if no later failure has replaced them.
std::string CLogger::GetErrorText() {
  const uint32_t e = m_lastError;
  const std::string family = GetDeviceFamilyText();
  const char* f = family.c_str();
  char contextBuffer[257] = "";
  GetLastErrorContext(contextBuffer, sizeof contextBuffer);
  const std::string context = contextBuffer;
  const char* c = context.c_str();
  const unsigned long x = static_cast<unsigned long>(GetLastErrorEx());
  const std::string distributor = Text(17997);

  // Only 0 and 0x20000000 to 0x200000FF have texts of their own, at 18000 plus the low byte:
  // 0x20000045 uses 18069. The program's codes, such as 0x20000113, fail the mask and get the
  // general text with the number.
  const bool libraryCode = e == 0 || (e & 0xFFFFFF00u) == 0x20000000u;
  const uint32_t nn = e & 0xFF;
  const std::string own = libraryCode ? Text(18000 + nn) : std::string();
  std::string text;
  if (!libraryCode) {
    text = Format(Text(17999), static_cast<unsigned long>(e));
  } else if (In(nn, {0x00, 0x01, 0x03, 0x0D, 0x13, 0x19, 0x21, 0x24, 0x25, 0x35, 0x46, 0x4A, 0x4C})) {
    text = own;
  } else if (In(nn, {0x04, 0x07, 0x14, 0x15, 0x1D, 0x22, 0x23, 0x26, 0x27, 0x3E, 0x3F, 0x42, 0x45,
                     0x50, 0x51, 0x52})) {
    text = Format(own, f);
  } else if (In(nn, {0x05, 0x11})) {
    text = Format(own, f, f, f);
  } else if (In(nn, {0x12, 0x39, 0x3A, 0x3D, 0x40})) {
    text = Format(own, f, f);
  } else if (In(nn, {0x09, 0x0A, 0x0B, 0x0C, 0x0E, 0x0F, 0x10, 0x28, 0x43, 0x4D})) {
    text = Format(own, c);
  } else if (In(nn, {0x16, 0x17, 0x18, 0x1A, 0x1B, 0x1F})) {
    text = Format(own, f);
    // The hint is added only to a text that was found; otherwise the result would no longer be
    // empty and the fallback below would be missed.
    if (!text.empty()) text += " " + Format(Text(17996), f);
  } else if (In(nn, {0x2C, 0x2D, 0x2E})) {
    text = Format(own, f);
    if (!text.empty()) text += " " + Text(17995);
  } else if (In(nn, {0x2F, 0x30, 0x32, 0x33, 0x44})) {
    text = Format(own, f, c);
    if (!text.empty()) text += " " + Text(17994);
  } else if (In(nn, {0x31, 0x37})) {
    text = Format(own, f);
    if (!text.empty()) text += " " + Text(17994);
  } else if (In(nn, {0x34, 0x36, 0x38})) {
    text = own;
    if (!text.empty()) text += " " + Text(17994);
  } else if (nn == 0x41) {
    text = Format(own, x);
  } else if (nn == 0x4B) {
    // A nonzero extended code selects a text that shows it; with 0 the code's ordinary text
    // serves.
    text = x != 0 ? Format(Text(17992), f, x) : Format(own, f);
    if (!text.empty()) text += " " + Format(Text(17993), distributor.c_str(), f);
  } else {
    text = Format(Text(17999), static_cast<unsigned long>(e));
  }
  // Reached when the resources have no text for the code, so the user still gets the number, the
  // device and any context.
  if (text.empty()) {
    text = Format("An error with the response code of %#lx has occurred with the %s.",
                  static_cast<unsigned long>(e), f);
    if (!context.empty()) text += " This error refers to " + context;
  }
  // Code 0x4B has already named the distributor in its own hint, so the contact sentence is left
  // out there.
  if (!(libraryCode && nn == 0x4B)) {
    const std::string contact = Format(Text(17998), distributor.c_str());
    if (!contact.empty()) text += " " + contact;
  }
  return text;
}

// Needs the readings and the analysis range in place, and writes its figures into the sensor
// records. An early return, or a sensor that is skipped, leaves the earlier figures standing.
void CLogger::ComputeStatistics() {
  CAppSettings* settings = GetAppSettings();
  if (m_readings.readingCount == 0 || settings == nullptr) return;
  const CShelfLifeProduct* product = GetShelfLifeProduct(settings->m_nShelfLifeSelection);
  if (product == nullptr) return;
  const uint32_t interval = m_readings.interval;
  // Together with the end cut to the sensor's own count, this keeps every index used below inside
  // the readings array, whatever range was set.
  const int32_t first = std::max<int32_t>(m_analysisFirst, 0);
  for (int i = 0; i < SensorCount(); ++i) {
    SENSOR_RECORD& sensor = m_sensors[i];
    const CHANNEL_DATA* data = ChannelData(i);
    if (!sensor.IsTemperature() || data == nullptr || data->entries == nullptr) continue;
    const auto* readings = static_cast<const READING_RECORD*>(data->entries);
    const int32_t end = std::min<int32_t>(m_analysisEnd, static_cast<int32_t>(data->count));

    CShelfLifeAccumulator shelf;
    shelf.Reset();
    shelf.SetCapacity();
    const uint16_t unit = ParseTemperatureUnit(sensor.GetUnitText(true), true);
    // The ideal range is converted between Celsius and the sensor's unit once, ahead of the loops,
    // so that the means can be compared with it directly.
    const double idealLow = ConvertTemperatureUnits(product->idealLow, unit, kUnitCelsius);
    const double idealHigh = ConvertTemperatureUnits(product->idealHigh, unit, kUnitCelsius);
    // These four are counted up in place below, so a second run would add to the first without the
    // reset.
    sensor.belowSpecIntervals = sensor.aboveSpecIntervals = 0;
    sensor.belowProductIntervals = sensor.aboveProductIntervals = 0;
    const SENSOR_UNIT_BLOCK* block = sensor.UnitBlock();
    // The time out of specification, reading by reading (vmapi_out_of_spec.h).
    uint64_t below = 0;
    uint64_t above = 0;
    for (int32_t j = first; j < end && block != nullptr; ++j) {
      if ((readings[j].status & kReadingAbsent) != 0) continue;
      // The first and last readings of the range are flagged, as they have a neighbour inside it
      // on one side at most. A reading exactly on a limit counts as within the specification.
      const uint32_t seconds = VMAPI_OutOfSpecSeconds(interval, j == first || j + 1 == end);
      if (readings[j].value > block->SpecHigh) above += seconds;
      if (readings[j].value < block->SpecLow) below += seconds;
    }
    // The sums are kept in 64 bits and held at the field's maximum, so a long trip can't wrap
    // round to a small figure.
    sensor.belowSpecSeconds = static_cast<uint32_t>(std::min<uint64_t>(below, UINT32_MAX));
    sensor.aboveSpecSeconds = static_cast<uint32_t>(std::min<uint64_t>(above, UINT32_MAX));
    // The shelf life and the interval counts go by the mean of each two neighbouring readings.
    for (int32_t j = first; j + 1 < end; ++j) {
      // An interval with a missing reading at either end has no mean.
      if ((readings[j].status & kReadingAbsent) != 0 || (readings[j + 1].status & kReadingAbsent) != 0)
        continue;
      // Means can differ from single readings: with an upper limit of 8, readings of 7 and 9
      // average 8 and count no interval above, although the 9 has already added to the seconds
      // above.
      const double m = (readings[j].value + readings[j + 1].value) / 2;
      shelf.AddReading(m, data->unit, interval);
      if (m > idealHigh) ++sensor.aboveProductIntervals;
      if (m < idealLow) ++sensor.belowProductIntervals;
      if (block != nullptr && m > block->SpecHigh) ++sensor.aboveSpecIntervals;
      if (block != nullptr && m < block->SpecLow) ++sensor.belowSpecIntervals;
    }
    // The window covers every reading in the range, absent ones included: 144 readings at 600 s
    // make exactly one day.
    const double windowDays = static_cast<double>(end - first) * interval / 86400.0;
    sensor.remainingShelfLife = shelf.GetRemaining(windowDays);
    sensor.freezingCount = shelf.freezeCount;
  }
}
