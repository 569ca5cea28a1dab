// The interfaces a sensor can be connected through: adapters of a fixed range, loops of a
// standard adapter, the pulse counting modes and the sensor's own range, each for the
// product types whose mask it names. The Information page lists them for the chosen
// type and stores the chosen one into the sensors.
#pragma once

#include <cstdint>
#include <vector>

#include "program/wizards/sensor_config_item.h"

struct SENSOR_INTERFACE_ROW {
  static constexpr uint8_t kLoopOffset = 0x01;  // a 4 to 20 mA loop, or the interface mode bit
  static constexpr uint8_t kModeBit = 0x02;
  static constexpr uint8_t kPlainText = 0x04;
  static constexpr uint8_t kFixedLoop = 0x08;   // a loop adapter with a fixed output

  uint32_t productMask;  // tested against the product type numbers bit by bit
  uint32_t value;        // adapter number << 16 | type bit (adapter 0: none)
  uint32_t textId;
  double low;
  double high;
  uint32_t unit;         // below 256 a unit code, else the string of the unit symbol
  uint8_t rangeDecimals;
  uint8_t sensorDecimals;
  uint8_t flags;
  uint8_t reserved;

  uint16_t Adapter() const { return static_cast<uint16_t>(value >> 16); }
  uint16_t TypeBit() const { return static_cast<uint16_t>(value & 0xFFFF); }
  bool IsPlain() const { return (flags & kPlainText) != 0; }
  bool IsLoop() const { return (flags & kFixedLoop) != 0; }
};

inline constexpr uint32_t kRangeTextId = 7121;
inline constexpr int kSensorInterfaceRows = 18;
extern const SENSOR_INTERFACE_ROW kSensorInterfaces[kSensorInterfaceRows];

// The row of a value (adapter and type bit); null for none.
const SENSOR_INTERFACE_ROW* FindSensorInterface(uint32_t value);
// The rows offered to loggers whose product types AND to `productMask` for sensors of
// type `type`, in table order.
std::vector<const SENSOR_INTERFACE_ROW*> SensorInterfacesFor(uint32_t productMask, uint16_t type);
// Whether the sensor is connected through adapter row `row`.
bool SensorUsesInterface(const SENSOR_INTERFACE_ROW& row, const SENSOR_RECORD& sensor);
// Whether choosing the row makes the range fixed (an adapter that is not analogue, or a
// pH, PT100 or thermocouple adapter).
bool IsFixedRangeInterface(const SENSOR_INTERFACE_ROW& row);
// Stores the row into the sensor: its type, mode bit and, for a fixed-range adapter, its
// range, decimals and unit (the specification held inside the range). False when the
// row's type selects no unit block.
bool ApplySensorInterface(const SENSOR_INTERFACE_ROW& row, SENSOR_RECORD& sensor);
