#include "devicelib/loggers/family134/channel_set.h"

#include <cstring>

CChannelSetFamily134::CChannelSetFamily134(CConnection* owner) : CFixedChannelSet<2>(owner) {
  CChannelSetFamily134::Reset();
}

CChannelSetFamily134::~CChannelSetFamily134() {
  // The password may be a secret; it does not stay behind in freed memory.
  std::memset(password_, 0, sizeof password_);
}

int32_t CChannelSetFamily134::Reset() {
  CFixedChannelSet<2>::Reset();
  clockYear_ = 0;
  tripValue_ = 0;
  std::memset(password_, 0, sizeof password_);
  return 0;
}

void CChannelSetFamily134::SetPasswordText(const char* text, size_t length) {
  size_t n = 0;
  if (text != nullptr) {
    while (n < length && n < kPasswordMax && text[n] != '\0') ++n;
    std::memcpy(password_, text, n);
  }
  std::memset(password_ + n, 0, sizeof password_ - n);
}
