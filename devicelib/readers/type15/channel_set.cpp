#include "devicelib/readers/type15/channel_set.h"

#include <cstring>

#include "platform/digest.h"

CChannelSetType15::CChannelSetType15(CConnection* owner) : CChannelSet(owner) {}

CChannelSetType15::~CChannelSetType15() { plat::SecureWipe(password_, sizeof password_); }

int32_t CChannelSetType15::Reset() {
  CChannelSet::Reset();
  status_ = 0;
  return 0;
}

void CChannelSetType15::SetPassword(const char* text, size_t length) {
  plat::SecureWipe(password_, sizeof password_);
  if (text == nullptr) return;
  size_t n = 0;
  while (n < length && n < kTextMost && text[n] != '\0') ++n;
  std::memcpy(password_, text, n);
}
