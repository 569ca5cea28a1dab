/*
 * Holds three sub-channels and sends conversions, ranges and properties to the one that
 * activeKind_ picks through Active. Settings such as resolution and flags go to all of them, so a
 * later switch finds the newly active one already configured. SetInputMode, SelectKind and
 * SetKindMask change the active kind, passing their choice through Allowed so that it stays within
 * kindMask_. A sub-channel may be null, so pointers are tested before use.
 */
#include "devicelib/channels/composite_channel.h"

CCompositeChannel::CCompositeChannel(CConnection* owner, uint32_t productType)
    : CSensorChannel(owner),
      linear_(CreateSensorChannel(owner, kChannelLinear, productType)),
      temperature_(CreateSensorChannel(owner, kChannelTemperature, productType)),
      thermocouple_(CreateSensorChannel(owner, kChannelThermocouple, productType)) {}

// Releases the sub-channels in the reverse order of their creation.
CCompositeChannel::~CCompositeChannel() {
  thermocouple_.reset();
  temperature_.reset();
  linear_.reset();
}

CSensorChannel* CCompositeChannel::Active() const {
  if (activeKind_ == kChannelLinear) return linear_.get();
  if (activeKind_ == kChannelThermocouple) return thermocouple_.get();
  // Any kind but linear and thermocouple lands here; the result is null for a product type without
  // a temperature sub-channel.
  return temperature_.get();
}

bool CCompositeChannel::RawToValue(uint16_t* status, double& out, uint32_t raw,
                                   const ChannelArgs& args) const {
  CSensorChannel* active = Active();
  // The null test short-circuits, so with no active sub-channel the outputs stay as the caller
  // left them.
  return active != nullptr && active->RawToValue(status, out, raw, args);
}

bool CCompositeChannel::ConvertToUnit(double& value, uint16_t unit) const {
  CSensorChannel* active = Active();
  return active != nullptr && active->ConvertToUnit(value, unit);
}

bool CCompositeChannel::BuildDisplayTable(uint8_t* table, int32_t& size, int16_t mode) const {
  CSensorChannel* active = Active();
  return active != nullptr && active->BuildDisplayTable(table, size, mode);
}

bool CCompositeChannel::ValueToRaw(uint16_t& lower, uint16_t& upper, double value, uint16_t unit,
                                   bool reserved, const ChannelArgs& args) const {
  CSensorChannel* active = Active();
  return active != nullptr && active->ValueToRaw(lower, upper, value, unit, reserved, args);
}

bool CCompositeChannel::GetFullRange(double& low, double& high, const ChannelArgs& args) const {
  CSensorChannel* active = Active();
  return active != nullptr && active->GetFullRange(low, high, args);
}

bool CCompositeChannel::GetRange(double& low, double& high, const ChannelArgs& args) const {
  CSensorChannel* active = Active();
  return active != nullptr && active->GetRange(low, high, args);
}

bool CCompositeChannel::GetLimits(double& low, double& high, const ChannelArgs& args) const {
  CSensorChannel* active = Active();
  return active != nullptr && active->GetLimits(low, high, args);
}

// Reports the active sub-channel's own unit, not the displayUnit_ stored by SetDisplayUnit.
uint16_t CCompositeChannel::GetDisplayUnit() const {
  CSensorChannel* active = Active();
  return active != nullptr ? active->GetDisplayUnit() : 0;
}

uint16_t CCompositeChannel::GetKind() const {
  CSensorChannel* active = Active();
  return active != nullptr ? active->GetKind() : 0;
}

bool CCompositeChannel::GetProperty(uint32_t index, void* out) const {
  CSensorChannel* active = Active();
  return active != nullptr && active->GetProperty(index, out);
}

bool CCompositeChannel::SetProperty(uint32_t index, const void* in) {
  CSensorChannel* active = Active();
  return active != nullptr && active->SetProperty(index, in);
}

// Without a temperature sub-channel the code is 0xFFFF and the sensor text is empty.
uint16_t CCompositeChannel::GetSensorCode() const {
  return temperature_ != nullptr ? temperature_->GetSensorCode() : 0xFFFF;
}

std::string CCompositeChannel::GetSensorText() const {
  return temperature_ != nullptr ? temperature_->GetSensorText() : std::string();
}

void CCompositeChannel::SetResolution(uint16_t bits) {
  CSensorChannel::SetResolution(bits);
  for (CSensorChannel* sub : {linear_.get(), temperature_.get(), thermocouple_.get()}) {
    if (sub != nullptr) sub->SetResolution(bits);
  }
}

void CCompositeChannel::SetShift(uint16_t bits) {
  CSensorChannel::SetShift(bits);
  for (CSensorChannel* sub : {linear_.get(), temperature_.get(), thermocouple_.get()}) {
    if (sub != nullptr) sub->SetShift(bits);
  }
}

void CCompositeChannel::SetCodeRange(uint16_t lower, uint16_t upper) {
  CSensorChannel::SetCodeRange(lower, upper);
  for (CSensorChannel* sub : {linear_.get(), temperature_.get(), thermocouple_.get()}) {
    if (sub != nullptr) sub->SetCodeRange(lower, upper);
  }
}

void CCompositeChannel::ClearFlags(uint32_t mask) {
  CSensorChannel::ClearFlags(mask);
  for (CSensorChannel* sub : {linear_.get(), temperature_.get(), thermocouple_.get()}) {
    if (sub != nullptr) sub->ClearFlags(mask);
  }
}

void CCompositeChannel::SetFlags(uint32_t mask, bool on) {
  CSensorChannel::SetFlags(mask, on);
  for (CSensorChannel* sub : {linear_.get(), temperature_.get(), thermocouple_.get()}) {
    if (sub != nullptr) sub->SetFlags(mask, on);
  }
}

bool CCompositeChannel::SetSensorCode(uint16_t code) {
  for (CSensorChannel* sub : {linear_.get(), temperature_.get(), thermocouple_.get()}) {
    // A missing sub-channel counts as a refusal. Those earlier in the list keep the new code:
    // without a temperature sub-channel, a linear one that accepted has already taken it, and the
    // thermocouple is not asked.
    if (sub == nullptr || !sub->SetSensorCode(code)) return false;
  }
  return true;
}

void CCompositeChannel::SetDisplayUnit(uint16_t unit) {
  // An unsupported unit leaves displayUnit_ as it was but is still passed on below.
  if (IsUnitSupported(unit)) displayUnit_ = unit;
  for (CSensorChannel* sub : {linear_.get(), temperature_.get(), thermocouple_.get()}) {
    if (sub != nullptr) sub->SetDisplayUnit(unit);
  }
}

bool CCompositeChannel::IsUnitSupported(uint16_t unit) const {
  for (CSensorChannel* sub : {linear_.get(), temperature_.get(), thermocouple_.get()}) {
    if (sub != nullptr && sub->IsUnitSupported(unit)) return true;
  }
  return false;
}

uint16_t CCompositeChannel::GetKindMask() const { return kindMask_; }

uint16_t CCompositeChannel::Allowed(uint16_t kind) const {
  if ((kindMask_ & kind) != 0) return kind;
  // The order sets the preference. With mask 17 (linear 1 and thermocouple 16), asking for
  // temperature gives linear.
  for (uint16_t k : {kChannelTemperature, kChannelLinear, kChannelThermocouple}) {
    if ((kindMask_ & k) != 0) return k;
  }
  // Not reached with a mask from SetKindMask, which never stores one without a usable bit.
  return kChannelTemperature;
}

void CCompositeChannel::SetKindMask(uint16_t mask) {
  mask &= kChannelComposite;
  // A mask of 34 shares no bit with 25, so all three kinds are allowed again.
  kindMask_ = mask != 0 ? mask : kChannelComposite;
  // Checked again because the new mask may exclude the current kind; inputMode_ is not touched.
  activeKind_ = Allowed(activeKind_);
}

void CCompositeChannel::SetInputMode(uint16_t mode) {
  inputMode_ = mode;
  // The thermocouple becomes active here just when the mask allows nothing else.
  activeKind_ = Allowed(mode != 0 ? kChannelLinear : kChannelTemperature);
}

void CCompositeChannel::SelectKind(uint16_t kind) {
  // Bits outside 25 are dropped, so 33 counts as linear (1).
  const uint16_t k = kind & kChannelComposite;
  if (k != 0) {
    // The comparison takes the whole value: 9 or 17 has two bits set, matches neither kind and
    // gives mode 0 with temperature. The mode follows the requested kind even if Allowed then
    // picks another.
    inputMode_ = k == kChannelLinear || k == kChannelThermocouple ? 3 : 0;
  }
  // Otherwise the input mode stays as it is.
  if (k == kChannelLinear) {
    activeKind_ = Allowed(kChannelLinear);
  } else if (k == kChannelThermocouple) {
    activeKind_ = Allowed(kChannelThermocouple);
  } else {
    activeKind_ = Allowed(kChannelTemperature);
  }
}
