// A composite channel stands for an input that can be wired as a linear input, a
// thermistor or a thermocouple: it owns one channel of each kind and acts as the one
// currently selected.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "devicelib/channels/sensor_channel.h"

class CCompositeChannel : public CSensorChannel {
 public:
  // The sub-channels are made for the product type; one without a thermistor class has no
  // temperature sub-channel, and what would go to it fails.
  CCompositeChannel(CConnection* owner, uint32_t productType);
  ~CCompositeChannel() override;

  // Forwarded to the active sub-channel.
  bool RawToValue(uint16_t* status, double& out, uint32_t raw,
                  const ChannelArgs& args = {}) const override;
  bool ConvertToUnit(double& value, uint16_t unit) const override;
  bool BuildDisplayTable(uint8_t* table, int32_t& size, int16_t mode) const override;
  bool ValueToRaw(uint16_t& lower, uint16_t& upper, double value, uint16_t unit, bool reserved,
                  const ChannelArgs& args = {}) const override;
  bool GetFullRange(double& low, double& high, const ChannelArgs& args = {}) const override;
  bool GetRange(double& low, double& high, const ChannelArgs& args = {}) const override;
  bool GetLimits(double& low, double& high, const ChannelArgs& args = {}) const override;
  uint16_t GetDisplayUnit() const override;
  uint16_t GetKind() const override;
  bool GetProperty(uint32_t index, void* out) const override;
  bool SetProperty(uint32_t index, const void* in) override;

  // From the temperature sub-channel whatever is active.
  uint16_t GetSensorCode() const override;
  std::string GetSensorText() const override;

  // Applied to the composite and to all three.
  void SetResolution(uint16_t bits) override;
  void SetShift(uint16_t bits) override;
  void SetCodeRange(uint16_t lower, uint16_t upper) override;
  void ClearFlags(uint32_t mask) override;
  void SetFlags(uint32_t mask, bool on) override;

  // To the linear, temperature and thermocouple sub-channels in turn, stopping at the first
  // that refuses; true when all accept.
  bool SetSensorCode(uint16_t code) override;
  // Kept when any sub-channel supports the unit, and passed to all three.
  void SetDisplayUnit(uint16_t unit) override;
  bool IsUnitSupported(uint16_t unit) const override;
  // The kinds the input may be used as: 25 until a product type narrows it.
  uint16_t GetKindMask() const override;
  // Narrows (or widens again) the kinds the input may be used as to those of mask within
  // 25; a mask without one of them keeps all three. A selected kind outside the new mask
  // gives way to the temperature one, else the linear one, else the thermocouple.
  void SetKindMask(uint16_t mask);
  // A mode other than 0 makes the linear sub-channel active, 0 the temperature one (within
  // the kind mask).
  void SetInputMode(uint16_t mode) override;
  // Kinds 1 and 16 activate the linear or thermocouple sub-channel with input mode 3; any
  // other kind with a bit of 25 activates the temperature one with input mode 0; a kind
  // without such a bit activates the temperature one and keeps the input mode. A kind the
  // kind mask leaves out gives way as SetKindMask says.
  void SelectKind(uint16_t kind) override;

  uint16_t ActiveKind() const { return activeKind_; }
  CSensorChannel* Linear() const { return linear_.get(); }
  CSensorChannel* Temperature() const { return temperature_.get(); }
  CSensorChannel* Thermocouple() const { return thermocouple_.get(); }
  // False when the linear or the thermocouple sub-channel could not be made (memory ran
  // out); a product type without a thermistor class still makes a complete channel.
  bool IsComplete() const { return linear_ != nullptr && thermocouple_ != nullptr; }

 private:
  CSensorChannel* Active() const;
  // The kind itself when the mask allows it, else the one that stands in for it.
  uint16_t Allowed(uint16_t kind) const;

  uint16_t activeKind_ = kChannelTemperature;
  uint16_t kindMask_ = kChannelComposite;
  std::unique_ptr<CSensorChannel> linear_;
  std::unique_ptr<CSensorChannel> temperature_;
  std::unique_ptr<CSensorChannel> thermocouple_;
};
