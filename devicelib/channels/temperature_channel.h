// Thermistor temperature channels: raw codes become temperatures through one table of the
// calibration bank, chosen by the logger's sensor code or sensor letter. An 8-bit code
// indexes the table; codes of higher resolution are interpolated between table points.
// Each product type maps its own sensor codes onto the bank.
#pragma once

#include <cstdint>
#include <string>

#include "devicelib/channels/sensor_channel.h"
#include "devicelib/channels/thermistor_tables.h"

// Properties of temperature channels beyond the base ones; each answers through the
// result and leaves out untouched.
inline constexpr uint32_t kPropTableIsVOrZ = 7;
inline constexpr uint32_t kPropTableIsM = 8;
inline constexpr uint32_t kPropTableIsD = 9;  // product types 1, 5 and 10 only

inline constexpr uint16_t kNoTable = 0xFFFF;

class CTemperatureChannel : public CSensorChannel {
 public:
  bool RawToValue(uint16_t* status, double& out, uint32_t raw,
                  const ChannelArgs& args = {}) const override;
  bool ConvertToUnit(double& value, uint16_t unit) const override;
  bool BuildDisplayTable(uint8_t* table, int32_t& size, int16_t mode) const override;
  bool ValueToRaw(uint16_t& lower, uint16_t& upper, double value, uint16_t unit, bool reserved,
                  const ChannelArgs& args = {}) const override;
  uint16_t GetSensorCode() const override;
  // args.unit: the unit wanted (other than 2 and 8: Celsius).
  bool GetFullRange(double& low, double& high, const ChannelArgs& args = {}) const override;
  bool GetRange(double& low, double& high, const ChannelArgs& args = {}) const override;
  bool GetLimits(double& low, double& high, const ChannelArgs& args = {}) const override;
  std::string GetSensorText() const override;
  uint16_t GetKind() const override;
  bool IsUnitSupported(uint16_t unit) const override;
  bool SetSensorCode(uint16_t code) override;
  // An unsupported unit is replaced by the library's default temperature scale.
  void SetDisplayUnit(uint16_t unit) override;
  bool GetProperty(uint32_t index, void* out) const override;

  // Select the table whose letter equals text, or whose sensor code equals code (the first
  // index that matches); false, selection unchanged, when none does.
  virtual bool SelectTableByLetter(const char* text);
  virtual bool SelectTableByCode(uint16_t code);
  // The sensor code and letter of a table index (kNoTable: the current one); 0xFFFF and an
  // empty text for an index this product type has no sensor for.
  virtual uint16_t GetTableCode(uint16_t index) const;
  virtual std::string GetTableLetter(uint16_t index) const;

  // Index 16 or above selects nothing and fails.
  bool SelectTableByIndex(uint16_t index);
  uint16_t TableIndex() const { return tableIndex_; }
  const int16_t* Table() const { return table_; }

  // The temperature of a full code in the display unit. With check, codes at or below the
  // lower code limit read as that limit with kReadingAtBottom, and codes at the top of the
  // code range read as the top with kReadingAtTop.
  bool CodeToTemperature(uint16_t* status, double& out, uint16_t code, bool check) const;
  // The codes around a temperature (in unit, or the display unit when unit is not 1, 2 or
  // 8): both 0 below the table, both the largest code above it (and false).
  bool TemperatureToCode(uint16_t& lower, uint16_t& upper, double value, uint16_t unit,
                         bool reserved) const;

 protected:
  // codes: the product type's sensor code of each table index (0xFFFF: none).
  CTemperatureChannel(CConnection* owner, const uint16_t* codes, bool hasLetterDProperty);

 private:
  double InterpolateCode(uint16_t code) const;
  // Divided rather than multiplied by 0.1, so that an entry is exactly the decimal it
  // stands for and survives rounding to one decimal unchanged.
  double EntryCelsius(int index) const { return table_[index] / 10.0; }
  double FromCelsius(double celsius) const;
  void LimitTo125(double& low, double& high, uint16_t unit) const;

  const uint16_t* codes_;
  bool hasLetterDProperty_;
  uint16_t tableIndex_ = 0;
  const int16_t* table_ = nullptr;
};

// Product types 1 and 5.
class CTemperatureChannelType1 : public CTemperatureChannel {
 public:
  explicit CTemperatureChannelType1(CConnection* owner);
};

// Product type 10: as type 1, but sensor codes with any of bits 4 to 7 are refused.
class CTemperatureChannelType10 : public CTemperatureChannel {
 public:
  explicit CTemperatureChannelType10(CConnection* owner);
  bool SetSensorCode(uint16_t code) override;
};

// Product types 2 and 6.
class CTemperatureChannelType2 : public CTemperatureChannel {
 public:
  explicit CTemperatureChannelType2(CConnection* owner);
};

// Product types 3 and 11.
class CTemperatureChannelType3 : public CTemperatureChannel {
 public:
  explicit CTemperatureChannelType3(CConnection* owner);
};

// Product types 4 and 9.
class CTemperatureChannelType4 : public CTemperatureChannel {
 public:
  explicit CTemperatureChannelType4(CConnection* owner);
};
