// A sensor channel turns the raw codes a logger stores for one sensor into values and back,
// knows the sensor's code range, resolution, units and name, and builds the display table
// of loggers with a display. The kind of sensor decides the class (linear, humidity,
// counter, temperature, thermocouple, composite); for counters and thermistor
// temperatures the product type decides a further variant.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "devicelib/channels/display_tables.h"
#include "devicelib/base/lib_object.h"
#include "devicelib/channels/units.h"

class CConnection;

// Channel kinds; a composite is one channel each of kinds 1, 8 and 16. Kind 0 is no
// channel.
inline constexpr uint16_t kChannelNone = 0;
inline constexpr uint16_t kChannelLinear = 1;
inline constexpr uint16_t kChannelHumidity = 2;
inline constexpr uint16_t kChannelCounter = 4;
inline constexpr uint16_t kChannelTemperature = 8;
inline constexpr uint16_t kChannelThermocouple = 16;
inline constexpr uint16_t kChannelComposite = 25;

// Status bits a conversion ORs into the caller's status word (never clears them).
inline constexpr uint16_t kReadingAtTop = 0x0001;      // at or above the top (clamped there)
inline constexpr uint16_t kReadingAtBottom = 0x0004;   // at or below the bottom
inline constexpr uint16_t kReadingExtrapolated = 0x0010;       // humidity beyond its series,
inline constexpr uint16_t kReadingExtrapolatedWarm = 0x0020;   // warmer than all of them
inline constexpr uint16_t kReadingExtrapolatedCold = 0x0040;   // colder than all of them
inline constexpr uint16_t kReadingNegativeVoltage = 0x8000;    // thermocouple below zero

// Channel flags: bit 0x1 limits a thermistor channel's ranges to 125 degrees Celsius; the
// other bits belong to the product types.
inline constexpr uint32_t kChannelFlagLimit125 = 0x1;

// Base properties (GetProperty writes and SetProperty reads a uint16_t):
inline constexpr uint32_t kPropLowerCodeLimit = 0;
inline constexpr uint32_t kPropUpperCodeLimit = 1;
inline constexpr uint32_t kPropInputMode = 2;
inline constexpr uint32_t kPropResolution = 3;
inline constexpr uint32_t kPropValueDecimals = 4;
inline constexpr uint32_t kPropDisplayDecimals = 5;
inline constexpr uint32_t kPropNameTextId = 6;

// The library texts that name channels (kPropNameTextId).
inline constexpr uint16_t kChannelNameInternal = 1;
inline constexpr uint16_t kChannelNameAirTemperature = 2;
inline constexpr uint16_t kChannelNameHumidity = 3;
inline constexpr uint16_t kChannelNameExternal = 4;
inline constexpr uint16_t kChannelNameSecond = 5;
inline constexpr uint16_t kChannelNameSplit = 6;
inline constexpr uint16_t kChannelNameExtRed = 7;  // to Ext. Black (14), by colour code
inline constexpr uint16_t kChannelNameHumidity2 = 15;
inline constexpr uint16_t kChannelNameIntRed = 16;
inline constexpr uint16_t kChannelNameIntGreen = 18;
inline constexpr uint16_t kChannelNameCounter = 19;

// What some kinds take after the fixed arguments of a conversion or range query. Each kind
// reads its own fields and ignores the others.
struct ChannelArgs {
  // Temperature and thermocouple ranges: the unit the range is wanted in.
  uint16_t unit = 0;
  // Humidity: the temperature the reading was taken at (null: the library's reference
  // temperature) and its unit. ValueToRaw takes the temperature as Celsius.
  const double* temperature = nullptr;
  uint16_t temperatureUnit = kUnitCelsius;
  // Counters: the bits a stored count has, and the logging interval in seconds (0: 60).
  uint16_t bits = 16;
  uint32_t period = 0;
};

class CSensorChannel : public CLibObject {
 public:
  // Errors are reported on owner (not owned); an unusable one sends them to the thread's
  // last error.
  explicit CSensorChannel(CConnection* owner);
  ~CSensorChannel() override;

  // Converts a raw code into a value in the display unit.
  virtual bool RawToValue(uint16_t* status, double& out, uint32_t raw,
                          const ChannelArgs& args = {}) const = 0;
  // Converts a value in the display unit into unit; the base leaves it unchanged and
  // answers whether the unit is supported.
  virtual bool ConvertToUnit(double& value, uint16_t unit) const;
  // Writes the table's size (512 bytes; 116 for formula channels) and, with a table, fills
  // it; mode 0 is the numeric layout, any other the temperature layout where a kind has one.
  virtual bool BuildDisplayTable(uint8_t* table, int32_t& size, int16_t mode) const = 0;
  // The codes that bracket a value: lower gets the truncated (or lower) code, upper the
  // rounded (or upper) one. `reserved` keeps the device's marker codes out of the range.
  virtual bool ValueToRaw(uint16_t& lower, uint16_t& upper, double value, uint16_t unit,
                          bool reserved, const ChannelArgs& args = {}) const = 0;
  virtual uint16_t GetSensorCode() const;
  virtual bool GetFullRange(double& low, double& high, const ChannelArgs& args = {}) const = 0;
  // bits 0xFFFF stands for the channel's resolution.
  virtual uint32_t GetMaxRawCode(uint16_t bits, bool reserved) const;
  virtual bool GetRange(double& low, double& high, const ChannelArgs& args = {}) const = 0;
  // The base gives the full range.
  virtual bool GetLimits(double& low, double& high, const ChannelArgs& args = {}) const;
  virtual std::string GetSensorText() const = 0;
  virtual uint16_t GetDisplayUnit() const;
  virtual uint16_t GetKind() const = 0;
  virtual uint16_t GetKindMask() const;
  virtual bool IsUnitSupported(uint16_t unit) const;
  virtual void SetInputMode(uint16_t mode);
  virtual bool SetSensorCode(uint16_t code);
  // 0 is taken as 8.
  virtual void SetResolution(uint16_t bits);
  virtual void SetShift(uint16_t bits);
  // Keeps lower below upper and both within the largest code of the resolution.
  virtual void SetCodeRange(uint16_t lower, uint16_t upper);
  // Keeps the old unit when the new one is not supported.
  virtual void SetDisplayUnit(uint16_t unit);
  virtual void SelectKind(uint16_t kind);
  // Properties by index (kPropLowerCodeLimit..kPropNameTextId, and the kinds' own); false
  // for a null pointer or an index the channel does not have.
  virtual bool GetProperty(uint32_t index, void* out) const;
  virtual bool SetProperty(uint32_t index, const void* in);
  virtual void ClearFlags(uint32_t mask);
  virtual bool TestFlags(uint32_t mask) const;
  virtual void SetFlags(uint32_t mask, bool on);

  // The channel's name in the library's language (at most size - 1 characters); false and
  // an empty text without a name.
  bool GetName(char* out, size_t size) const;
  // The display unit's name, or the channel's own unit text for other units.
  bool GetUnitName(char* out, size_t size) const;
  // "Name (unit)", with unitText or else the display unit's name; false without a name.
  bool GetCaption(char* out, size_t size, const char* unitText) const;

  CConnection* Owner() const { return owner_; }
  uint16_t ValueDecimals() const { return valueDecimals_; }
  uint16_t DisplayDecimals() const { return displayDecimals_; }
  uint32_t Flags() const { return flags_; }
  uint16_t LowerCodeLimit() const { return lowerCode_; }
  uint16_t UpperCodeLimit() const { return upperCode_; }
  uint16_t InputMode() const { return inputMode_; }
  uint16_t Resolution() const { return resolution_; }
  uint16_t Shift() const { return shift_; }
  uint16_t NameTextId() const { return nameTextId_; }
  // The product type's own code for the input and its sub-kind; the channel never reads them.
  uint16_t KindCode() const { return kindCode_; }
  void SetKindCode(uint16_t code) { kindCode_ = code; }
  uint16_t SubKind() const { return subKind_; }
  void SetSubKind(uint16_t subKind) { subKind_ = subKind; }
  // Distance from this channel's index in its set to its partner's (0: none).
  int16_t Link() const { return link_; }
  void SetLink(int16_t link) { link_ = link; }
  // The channel's own unit text for units other than 1, 2, 4 and 8 (at most 7 characters).
  const char* UnitText() const { return unitText_; }
  void SetUnitText(const char* text);

 protected:
  void ReportError(int32_t code) const;
  // lower code limit + (raw << shift), held at 0xFFFF.
  uint16_t FullCode(uint32_t raw) const;
  // Fills a 512-byte table over `convert` (code -> value; false when it failed): entry i
  // converts code i, or code 0 below the lower code limit. Mode 0 (or a numeric-only
  // kind) gives the numeric layout. True when every conversion succeeded.
  bool FillDisplayTable(uint8_t* table, int32_t& size, int16_t mode, bool numericOnly,
                        NumericDisplayStyle style, uint8_t unitSign,
                        const std::function<bool(uint16_t, double&)>& convert) const;

  CConnection* owner_;
  uint16_t valueDecimals_ = 1;
  uint16_t displayDecimals_ = 1;
  uint32_t flags_ = 0;
  uint16_t lowerCode_ = 0;
  uint16_t upperCode_ = 0xFFFF;  // no limit
  uint16_t inputMode_ = 0;
  uint16_t sensorCode_ = 0xFFFF;
  uint16_t kindCode_ = 0;
  uint16_t subKind_ = 0;
  uint16_t resolution_ = 8;
  uint16_t nameTextId_ = 0;
  uint16_t shift_ = 0;
  uint16_t displayUnit_ = 0;
  int16_t link_ = 0;
  char unitText_[8] = {};
};

// A new channel of a kind for a product type, owned by the caller. Null without an owner;
// null without an error for kind 0 and for a counter or thermistor kind the product type
// has no class for; null with VMAPI_ERR_UNSUPPORTED on the owner for an unknown kind.
std::unique_ptr<CSensorChannel> CreateSensorChannel(CConnection* owner, uint16_t kind,
                                                    uint32_t productType);
