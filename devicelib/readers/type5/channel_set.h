// The channel set of the readers of product types 5, 9 and 11: a reader has no sensor
// channels; the set holds the reader's password text and its state (protection on, a new
// password not yet programmed).
#pragma once

#include <cstddef>
#include <cstdint>

#include "devicelib/product/channel_set.h"

class CChannelSetType5 : public CChannelSet {
 public:
  // Status flags.
  static constexpr uint32_t kProtected = 0x00000001;
  static constexpr uint32_t kPasswordChanged = 0x80000000;
  // The longest text the set keeps (the reader itself keeps 12 characters).
  static constexpr size_t kPasswordMax = 31;

  explicit CChannelSetType5(CConnection* owner);
  // Wipes the password text.
  ~CChannelSetType5() override;

  // Clears the 16-bit status word (Reset empties the status words and flags; the password
  // text stays).
  void Clear() override;

  // The password text, zero-terminated.
  const char* Password() const { return password_; }
  // Stores the first min(length, kPasswordMax) characters of text (stopping at a zero
  // byte) and terminates them; a null text stores the empty text.
  void SetPassword(const char* text, size_t length);

 private:
  char password_[kPasswordMax + 1] = {};
};
