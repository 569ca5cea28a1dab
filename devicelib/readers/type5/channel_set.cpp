#include "devicelib/readers/type5/channel_set.h"

#include <cstring>

#include "devicelib/device/device_passwords.h"

CChannelSetType5::CChannelSetType5(CConnection* owner) : CChannelSet(owner) {}

CChannelSetType5::~CChannelSetType5() { WipePassword(password_, sizeof password_); }

void CChannelSetType5::Clear() { SetStatusShort(0); }

void CChannelSetType5::SetPassword(const char* text, size_t length) {
  size_t n = 0;
  if (text != nullptr) {
    while (n < length && n < kPasswordMax && text[n] != '\0') ++n;
    std::memcpy(password_, text, n);
  }
  WipePassword(password_ + n, sizeof password_ - n);
}
