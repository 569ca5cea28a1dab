// The channel set of the readers of product types 5, 9 and 11: a reader has no sensor
// channels; the set holds the reader's password text and its state (protection on, a new
// password not yet programmed).
#pragma once

#include <cstdint>

#include "devicelib/device/device_passwords.h"
#include "devicelib/product/channel_set.h"

class CChannelSetType5 : public CChannelSet {
 public:
  // Status flags.
  static constexpr uint32_t kProtected = kStatusPasswordLevel1;
  static constexpr uint32_t kPasswordChanged = kStatusPasswordPending;

  explicit CChannelSetType5(CConnection* owner);

  // Clears the 16-bit status word (Reset empties the status words and flags; the password
  // text stays).
  void Clear() override;
};
