// The channel set of the base station: no channels of its own, the station's password
// text and its state (protection on, changed since it was sent).
#pragma once

#include <cstddef>
#include <cstdint>

#include "devicelib/product/channel_set.h"

class CChannelSetType15 : public CChannelSet {
 public:
  // Status bits.
  static constexpr uint32_t kProtected = 0x00000001;
  static constexpr uint32_t kPasswordChanged = 0x80000000;
  // The longest text kept.
  static constexpr size_t kTextMost = 31;

  explicit CChannelSetType15(CConnection* owner);
  // Wipes the password text.
  ~CChannelSetType15() override;

  // The status emptied; the password text stays.
  int32_t Reset() override;
  const char* Password() const { return password_; }
  // Keeps at most kTextMost characters of text (null: empty); the old text is wiped.
  void SetPassword(const char* text, size_t length);
  uint32_t Status() const { return status_; }
  bool Protected() const { return (status_ & kProtected) != 0; }
  bool PasswordChanged() const { return (status_ & kPasswordChanged) != 0; }
  void SetStatusBits(uint32_t bits, bool on) { status_ = on ? status_ | bits : status_ & ~bits; }

 private:
  char password_[kTextMost + 1] = {};
  uint32_t status_ = 0;
};
