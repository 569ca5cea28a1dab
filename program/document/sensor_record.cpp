/*
 * Turns a channel record from the library's buffer into the program's own sensor record, and
 * writes one back. InitFromChannel copies the library part first, then derives the default name,
 * unit string, shown decimals and plot number from it. The range texts read those derived fields,
 * so they hold only after that step. Limits come from the unit block that the highest bit of
 * SensorType selects.
 */
#include "program/document/sensor_record.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "program/binding/product_type_facts.h"
#include "program/document/lang_text.h"
#include "program/document/logger.h"
#include "program/document/numeric_utils.h"
#include "program/document/sensor_units.h"
#include "devicelib/include/vmapi_channel_name.h"

namespace {

// Flags 0x0015 give 5: the enabled bit and bit 1 are shifted out, and the mask drops bits 10 and
// up.
uint16_t PositionCode(uint16_t channelFlags) { return static_cast<uint16_t>((channelFlags >> 2) & 0xFF); }

uint32_t OwnerType(const CLogger* owner) { return owner != nullptr ? owner->ProductType() : 0; }

}  // namespace

// Steps in bytes and returns a pointer into the buffer, not a copy, so it lasts only as long as
// the buffer does. The index is not checked.
const SENSOR_CHANNEL* ChannelAt(const CHANNEL_RECORD* channels, int index) {
  return reinterpret_cast<const SENSOR_CHANNEL*>(reinterpret_cast<const uint8_t*>(channels) +
                                                 static_cast<size_t>(index) * CHANNEL_RECORD_SIZE);
}

void StoreChannel(const SENSOR_CHANNEL& record, CHANNEL_RECORD* channels, int index) {
  auto* to = reinterpret_cast<SENSOR_CHANNEL*>(reinterpret_cast<uint8_t*>(channels) +
                                               static_cast<size_t>(index) * CHANNEL_RECORD_SIZE);
  std::memcpy(to, &record, CHANNEL_RECORD_SIZE);
  // Must follow the copy, which brings along the source's size; for a SENSOR_RECORD set up by
  // InitFromChannel that is 1968.
  to->size = CHANNEL_RECORD_SIZE;
}

void SENSOR_RECORD::Init() {
  static_cast<SENSOR_CHANNEL&>(*this) = SENSOR_CHANNEL{};
  size = CHANNEL_RECORD_SIZE;
  owner = nullptr;
  displayDecimals = 0;
  MaxSignificantDigits = 5;
  remainingShelfLife = 0.0;
  freezingCount = belowSpecIntervals = aboveSpecIntervals = belowProductIntervals = aboveProductIntervals = 0;
  belowSpecSeconds = aboveSpecSeconds = 0;
  flags = 0;
  adapterHigh = adapterLow = 0.0;
  adapterUnit = 0;
  displayUnitAsRead = 0;
  reserved = 0;
  nameId = 0;
  unitId = -1;
  plotId = 0;
}

void SENSOR_RECORD::InitFromChannel(CLogger* logger, const CHANNEL_RECORD* channels, int index) {
  static_cast<SENSOR_CHANNEL&>(*this) = *ChannelAt(channels, index);
  // The owner has to be set before the name and the plot number are derived, since both look up
  // its product type.
  owner = logger;
  // Replaces the library's size that the copy above brought in.
  size = kSize;
  unitId = -1;
  nameId = 0;
  reserved = 0;
  displayUnitAsRead = DisplayUnit;
  AssignDefaultName(channels, index);
  SetUnitTextId();
  UpdateValueWidth();

  if (SensorType == kSensorPulse) {
    plotId = 61;
  } else if (SensorType == kSensorHumidity) {
    plotId = PositionCode(ChannelFlags) != 0 ? 25 : 24;
  } else if (VMAPI_ChannelNamingOf(OwnerType(owner)) == VMAPI_NAMING_BY_COLOUR_CODE) {
    // Codes 0 and 1 give plots 16 and 17, codes 2 and 3 give 19 and 18 in reverse, 4 to 7 give 70
    // to 73, 8 shares plot 16 with code 0, and higher codes give 0.
    const uint16_t d = PositionCode(ChannelFlags);
    if (d == 2) plotId = 19;
    else if (d == 3) plotId = 18;
    else if (d >= 4 && d <= 7) plotId = static_cast<uint16_t>(d + 66);
    else if (d == 8) plotId = 16;
    else if (d >= 9) plotId = 0;
    else plotId = static_cast<uint16_t>(d + 16);
  } else {
    plotId = static_cast<uint16_t>(index + 16);
  }
}

uint16_t SENSOR_RECORD::CurveCode() const {
  return ProductTypeFacts::Of(OwnerType(owner)).curveInValue50 ? static_cast<uint16_t>(ProductValue50) : ProductValue10;
}

// Needs the start of the whole 16-record buffer, not the address of one record. The air flag is
// only ever set here, so a record used again keeps it unless Init cleared it.
void SENSOR_RECORD::AssignDefaultName(const CHANNEL_RECORD* channels, int index) {
  // The library's exports name the channel by the same rule.
  int air = 0;
  const int name = VMAPI_ChannelName(OwnerType(owner), channels, 16, index, &air);
  if (air != 0) flags |= kAirPartner;
  // The names' strings follow one another in the names' order.
  nameId = name != VMAPI_NAME_NONE ? static_cast<uint32_t>(14100 + name) : 0;
}

// Compares the whole type, so a value with several bits set gets -1 and GetUnitText falls back to
// UnitsText.
void SENSOR_RECORD::SetUnitTextId() {
  if (SensorType == kSensorHumidity) {
    unitId = GetUnitStringId(kUnitHumidity);
  } else if (SensorType == kSensorTemperature || SensorType == kSensorThermocouple) {
    const SENSOR_UNIT_BLOCK* block = UnitBlock();
    unitId = block != nullptr ? GetUnitStringId(block->UnitCode) : -1;
  } else {
    unitId = -1;
  }
}

// Finds the fewest decimals that show the pulse value and the block's increment, specification and
// scale limits as printed with Decimals places. With Decimals 3, 0.5 and 2.25 print as "0.500" and
// "2.250", need 1 and 2, and so give 2. Run it again after changing one of these values.
void SENSOR_RECORD::UpdateValueWidth() {
  if ((SensorType & (kSensorAnalogue | kSensorPulse | kSensorThermocouple)) == 0) {
    displayDecimals = Decimals;
    return;
  }
  const SENSOR_UNIT_BLOCK* block = UnitBlock();
  const int decimals = std::max<int>(Decimals, 0);
  int widest = 0;
  auto consider = [&](double value) {
    char text[400];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    widest = std::max(widest, CountSignificantDecimals(text));
  };
  if (block != nullptr) {
    for (double v : {block->Increment, block->SpecLow, block->SpecHigh, block->ScaleHigh, block->ScaleLow}) consider(v);
  }
  if (SensorType == kSensorPulse) consider(PulseValue);
  displayDecimals = widest;
}

int SENSOR_RECORD::GetUnitIndex() const {
  if (SensorType == 0) return -1;
  // Type 0x08 gives index 3, so its limits are in Units[3].
  const int index = HighestBitIndex(SensorType);
  return index < 16 ? index : -1;
}

const SENSOR_UNIT_BLOCK* SENSOR_RECORD::UnitBlock() const {
  const int index = GetUnitIndex();
  return index < 0 ? nullptr : &Units[index];
}

SENSOR_UNIT_BLOCK* SENSOR_RECORD::UnitBlock() {
  const int index = GetUnitIndex();
  return index < 0 ? nullptr : &Units[index];
}

std::string SENSOR_RECORD::GetUnitText(bool display) const {
  if (unitId != -1) return LoadLangText(static_cast<uint32_t>(unitId), display);
  // The length is bounded because a symbol filling all 8 bytes has no terminating zero.
  return std::string(UnitsText, strnlen(UnitsText, sizeof UnitsText));
}

std::string SENSOR_RECORD::FormatLimits(double low, double high, bool trimZeros, bool display) const {
  if (UnitBlock() == nullptr) return {};
  std::string text = FormatSettingsNumber(low, displayDecimals, trimZeros);
  text += ' ';
  text += LoadLangText(14081, display);
  text += ' ';
  text += FormatSettingsNumber(high, displayDecimals, trimZeros);
  text += ' ';
  text += GetUnitText(display);
  return text;
}

std::string SENSOR_RECORD::FormatSensorRange(bool trimZeros, bool display) const {
  const SENSOR_UNIT_BLOCK* b = UnitBlock();
  return b != nullptr ? FormatLimits(b->RangeLow, b->RangeHigh, trimZeros, display) : std::string();
}

std::string SENSOR_RECORD::FormatSpecLimits(bool trimZeros, bool display) const {
  const SENSOR_UNIT_BLOCK* b = UnitBlock();
  return b != nullptr ? FormatLimits(b->SpecLow, b->SpecHigh, trimZeros, display) : std::string();
}

std::string SENSOR_RECORD::FormatWorkingRange(bool display) const {
  const SENSOR_UNIT_BLOCK* b = UnitBlock();
  return b != nullptr ? FormatLimits(b->WorkingLow, b->WorkingHigh, true, display) : std::string();
}
