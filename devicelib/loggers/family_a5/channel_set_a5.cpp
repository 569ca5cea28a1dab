/*
 * Keeps a two-channel set's clock year, trip value and password, the password as a zero-padded
 * byte field.
 */
#include "devicelib/loggers/family_a5/channel_set_a5.h"

#include <cstring>

CChannelSetFamilyA5::CChannelSetFamilyA5(CConnection* owner) : CFixedChannelSet<2>(owner) {
  CChannelSetFamilyA5::Reset();
}

CChannelSetFamilyA5::~CChannelSetFamilyA5() {
  // The password may be a secret; it does not stay behind in freed memory.
  std::memset(password_, 0, sizeof password_);
}

int32_t CChannelSetFamilyA5::Reset() {
  CFixedChannelSet<2>::Reset();
  clockYear_ = 0;
  tripValue_ = 0;
  std::memset(password_, 0, sizeof password_);
  return 0;
}

void CChannelSetFamilyA5::SetPasswordText(const char* text, size_t length) {
  size_t n = 0;
  if (text != nullptr) {
    while (n < length && n < kPasswordMax && text[n] != '\0') ++n;
    std::memcpy(password_, text, n);
  }
  // Clears the tail so that nothing of a longer earlier password remains; null text leaves n at 0
  // and clears the whole field.
  std::memset(password_ + n, 0, sizeof password_ - n);
}
