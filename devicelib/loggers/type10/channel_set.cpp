#include "devicelib/loggers/type10/channel_set.h"

#include <cstring>

CChannelSetType10::CChannelSetType10(CConnection* owner) : CFixedChannelSet<3>(owner) {
  CChannelSetType10::Reset();
}

CChannelSetType10::~CChannelSetType10() { std::memset(password_, 0, sizeof password_); }

int32_t CChannelSetType10::Reset() {
  CFixedChannelSet<3>::Reset();
  ident1_ = ident2_ = zero_ = adjustment_ = 0;
  password_[0] = '\0';
  return 0;
}

void CChannelSetType10::SetPasswordText(const char* text, size_t length) {
  size_t n = 0;
  if (text != nullptr) {
    while (n < length && n < kPasswordMax && text[n] != '\0') ++n;
    std::memcpy(password_, text, n);
  }
  std::memset(password_ + n, 0, sizeof password_ - n);
}
