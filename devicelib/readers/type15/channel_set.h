// The channel set of the base station: no channels of its own, the station's password
// text and its state (protection on, changed since it was sent).
#pragma once

#include <cstdint>

#include "devicelib/device/device_passwords.h"
#include "devicelib/product/channel_set.h"

class CChannelSetType15 : public CChannelSet {
 public:
  // Status flags.
  static constexpr uint32_t kProtected = kStatusPasswordLevel1;
  static constexpr uint32_t kPasswordChanged = kStatusPasswordPending;

  explicit CChannelSetType15(CConnection* owner);

  bool Protected() const { return (StatusFlags() & kProtected) != 0; }
  bool PasswordChanged() const { return (StatusFlags() & kPasswordChanged) != 0; }
};
