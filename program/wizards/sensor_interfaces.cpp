/*
 * Keeps the table of sensor interfaces and answers from it which rows a set of loggers may use,
 * whether a sensor matches a row, and how a row is written into a sensor. ApplySensorInterface and
 * SensorUsesInterface are counterparts: the flags, range, unit and mode bit that the first stores
 * are what the second tests, so a change to one needs the same change in the other. The rows are
 * constant and are handed out as pointers into the table.
 */
#include "program/wizards/sensor_interfaces.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "program/binding/resource_module.h"
#include "program/document/logger.h"
#include "program/document/sensor_units.h"

namespace {
using R = SENSOR_INTERFACE_ROW;
constexpr uint32_t kPh = 14024, kMilliAmp = 14025, kVolt = 14026;
}  // namespace

// Order matters: rows without an adapter follow the adapters, and the Information page falls back
// on the last row it lists. Each value must be unique because FindSensorInterface returns the
// first match. For example, 0x90001 is adapter 9 for type bit 0x0001, and its product mask 3
// admits products with bit 1 or bit 2.
const SENSOR_INTERFACE_ROW kSensorInterfaces[kSensorInterfaceRows] = {
    {2, 0x10001, 7123, 0, 14, kPh, 0, 3, 0, 0},
    {2, 0x20001, 7124, -50, 250, kUnitCelsius, 0, 1, 0, 0},
    {2, 0x30001, 7124, -200, 300, kUnitCelsius, 0, 1, 0, 0},
    {2, 0x40001, 7124, -50, 600, kUnitCelsius, 0, 1, 0, 0},
    {2, 0x50010, 7125, 0, 500, kUnitCelsius, 0, 1, 0, 0},
    {2, 0x60010, 7125, 0, 1000, kUnitCelsius, 0, 0, 0, 0},
    {2, 0x70010, 7125, 0, 1300, kUnitCelsius, 0, 0, 0, 0},
    {3, 0x80001, 7126, 0, 20, kMilliAmp, 0, 3, R::kFixedLoop, 0},
    {3, 0x90001, 7126, 4, 20, kMilliAmp, 0, 3, R::kFixedLoop | R::kLoopOffset, 0},
    {1, 0xA0001, 7127, 0, 1, kVolt, 0, 3, R::kFixedLoop, 0},
    {2, 0xB0001, 7127, 0, 2, kVolt, 0, 3, R::kFixedLoop, 0},
    {3, 0xC0001, 7127, 0, 10, kVolt, 0, 3, R::kFixedLoop, 0},
    {2, 0xD0004, 7128, 0, 0, 0, 0, 3, R::kPlainText | R::kModeBit, 0},
    {3, 0x00002, kRangeTextId, 0, 0, 0, 0, 3, 0, 0},
    {3, 0x00004, 7129, 0, 0, 0, 0, 3, R::kPlainText, 0},
    {3, 0x00008, kRangeTextId, 0, 0, 0, 1, 3, 0, 0},
    {1, 0x00010, kRangeTextId, 0, 0, 0, 0, 3, 0, 0},
    {3, 0x00001, 7120, 0, 0, 0, 0, 0, 0, 0},
};

const SENSOR_INTERFACE_ROW* FindSensorInterface(uint32_t value) {
  for (const SENSOR_INTERFACE_ROW& row : kSensorInterfaces) {
    if (row.value == value) return &row;
  }
  return nullptr;
}

std::vector<const SENSOR_INTERFACE_ROW*> SensorInterfacesFor(uint32_t productMask, uint16_t type) {
  std::vector<const SENSOR_INTERFACE_ROW*> rows;
  for (const SENSOR_INTERFACE_ROW& row : kSensorInterfaces) {
    // One shared bit is enough in each mask: product mask 2 passes rows marked 2 or 3 but not 1. A
    // zero mask or type yields an empty list.
    if ((row.productMask & productMask) != 0 && (row.TypeBit() & type) != 0) rows.push_back(&row);
  }
  return rows;
}

// The sensor's type is not compared, so callers should pass rows already chosen for the type in
// question.
bool SensorUsesInterface(const SENSOR_INTERFACE_ROW& row, const SENSOR_RECORD& sensor) {
  const bool modeBit = (sensor.ChannelFlags & kChannelInterfaceMode) != 0;
  const bool loopMarked = (sensor.flags & SENSOR_RECORD::kAdapterFitted) != 0;
  if (row.IsPlain()) return modeBit == ((row.flags & R::kModeBit) != 0);
  if (row.IsLoop()) {
    // Exact comparison works because ApplySensorInterface copies these values from the table,
    // where loop limits are small whole numbers.
    if (loopMarked) return sensor.adapterHigh == row.high && sensor.adapterLow == row.low && sensor.adapterUnit == row.unit;
    // A sensor without the adapter mark can still match the 4 to 20 mA row through its mode bit
    // alone.
    return (row.flags & R::kLoopOffset) != 0 && modeBit;
  }
  const SENSOR_UNIT_BLOCK* b = sensor.UnitBlock();
  if (loopMarked || b == nullptr) return false;
  double low = b->ScaleLow, high = b->ScaleHigh;
  if (row.unit < 256) {
    if (b->UnitCode != row.unit) {
      // The same range in another temperature unit is the same adapter.
      constexpr uint16_t kTemperatures = kUnitCelsius | kUnitFahrenheit | kUnitKelvin;
      if ((b->UnitCode & kTemperatures) == 0 || (row.unit & kTemperatures) == 0) return false;
      // The sensor's limits are brought into the row's unit before the comparison: -58 to 482 °F
      // becomes -50 to 250 °C and matches that PT100 row.
      low = ConvertTemperatureUnits(low, static_cast<uint16_t>(row.unit), b->UnitCode);
      high = ConvertTemperatureUnits(high, static_cast<uint16_t>(row.unit), b->UnitCode);
    }
  } else if (b->UnitCode != kUnitCustom) {
    return false;
  }
  // The tolerance absorbs the rounding that a temperature conversion leaves behind.
  return std::fabs(low - row.low) < 1e-6 && std::fabs(high - row.high) < 1e-6 &&
         modeBit == ((row.flags & R::kModeBit) != 0);
}

bool IsFixedRangeInterface(const SENSOR_INTERFACE_ROW& row) {
  if (row.Adapter() != 0 && (row.TypeBit() & kSensorAnalogue) == 0) return true;
  // These text ids name adapters that count as fixed whatever their type bit says.
  return row.textId == 7123 || row.textId == 7124 || row.textId == 7125;
}

bool ApplySensorInterface(const SENSOR_INTERFACE_ROW& row, SENSOR_RECORD& sensor) {
  const uint16_t before = sensor.SensorType;
  // UnitBlock selects by SensorType, so the new type must be in place before the call. If it
  // yields no block, the old type is put back and the record is unchanged.
  sensor.SensorType = row.TypeBit();
  SENSOR_UNIT_BLOCK* b = sensor.UnitBlock();
  if (b == nullptr) {
    sensor.SensorType = before;
    return false;
  }
  auto setMode = [&sensor](bool on) {
    sensor.ChannelFlags = static_cast<uint16_t>(on ? sensor.ChannelFlags | kChannelInterfaceMode
                                                   : sensor.ChannelFlags & ~kChannelInterfaceMode);
  };
  setMode((row.flags & R::kModeBit) != 0);
  if (row.IsPlain()) return true;
  if (row.IsLoop()) {
    sensor.flags |= SENSOR_RECORD::kAdapterFitted;
    sensor.adapterHigh = row.high;
    sensor.adapterLow = row.low;
    sensor.adapterUnit = row.unit;
    // Loop rows lack kModeBit, so the earlier call cleared the bit; this one sets it again for 4
    // to 20 mA. The sensor's own range and unit are left alone, as only the adapter's output is
    // stored.
    setMode((row.flags & R::kLoopOffset) != 0);
    return true;
  }
  // The mark must go, or SensorUsesInterface would reject this fixed-range row for the sensor.
  sensor.flags = static_cast<uint16_t>(sensor.flags & ~SENSOR_RECORD::kAdapterFitted);
  b->RangeHigh = b->ScaleHigh = row.high;
  b->RangeLow = b->ScaleLow = row.low;
  sensor.Decimals = row.sensorDecimals;
  sensor.displayDecimals = row.sensorDecimals;
  setMode((row.flags & R::kLoopOffset) != 0);
  // The clearing also supplies the terminator, since strncpy below never writes the last byte.
  std::memset(sensor.UnitsText, 0, sizeof sensor.UnitsText);
  std::string symbol;
  if (row.unit < 256) {
    b->UnitCode = static_cast<uint16_t>(row.unit);
    symbol = DisplayText(static_cast<uint32_t>(GetUnitStringId(b->UnitCode))).toStdString();
  } else {
    b->UnitCode = kUnitCustom;
    symbol = DisplayText(row.unit).toStdString();
  }
  const std::string stored = ToLibraryText(symbol);
  std::strncpy(sensor.UnitsText, stored.c_str(), sizeof sensor.UnitsText - 1);
  sensor.SetUnitTextId();
  // A limit outside the new range moves to the range's end and takes its alarm along: with -50 to
  // 250, a SpecHigh of 400 becomes 250, while a SpecLow of 20 stays.
  if (b->SpecLow < b->RangeLow || b->SpecLow > b->RangeHigh) b->SpecLow = b->AlarmLow = b->RangeLow;
  if (b->SpecHigh < b->RangeLow || b->SpecHigh > b->RangeHigh) b->SpecHigh = b->AlarmHigh = b->RangeHigh;
  // Limits that lie inside the range but in reverse order, such as 200 and 100, are both reset to
  // the full range.
  if (b->SpecLow > b->SpecHigh) {
    b->SpecLow = b->AlarmLow = b->RangeLow;
    b->SpecHigh = b->AlarmHigh = b->RangeHigh;
  }
  return true;
}
