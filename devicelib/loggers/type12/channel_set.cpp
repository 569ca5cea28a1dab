#include "devicelib/loggers/type12/channel_set.h"

#include <cstring>

CChannelSetType12::CChannelSetType12(CConnection* owner) : CFixedChannelSet<1>(owner) {
  CChannelSetType12::Reset();
}

CChannelSetType12::~CChannelSetType12() {
  // The password may be a secret; it does not stay behind in freed memory.
  std::memset(password_, 0, sizeof password_);
}

int32_t CChannelSetType12::Reset() {
  CFixedChannelSet<1>::Reset();
  password_[0] = '\0';
  return 0;
}

void CChannelSetType12::SetPasswordText(const char* text, size_t length) {
  size_t n = 0;
  if (text != nullptr) {
    while (n < length && n < kPasswordMax && text[n] != '\0') ++n;
    std::memcpy(password_, text, n);
  }
  std::memset(password_ + n, 0, sizeof password_ - n);
}
