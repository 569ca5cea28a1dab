// The channel set of the base station: no channels of its own, the station's password
// text and its state (protection on, changed since it was sent).
#pragma once

#include <cstdint>

#include "devicelib/product/channel_set.h"

class CChannelSetType15 : public CChannelSet {
 public:
  // Status bits.
  static constexpr uint32_t kProtected = 0x00000001;
  static constexpr uint32_t kPasswordChanged = 0x80000000;

  explicit CChannelSetType15(CConnection* owner);
  // Wipes the password text.
  ~CChannelSetType15() override;

  // The status emptied; the password text stays.
  int32_t Reset() override;
  const char* Password() const { return password_; }
  uint32_t Status() const { return status_; }

 private:
  char password_[32] = {};
  uint32_t status_ = 0;
};
