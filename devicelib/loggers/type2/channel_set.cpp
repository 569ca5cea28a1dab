#include "devicelib/loggers/type2/channel_set.h"

#include <cstring>

#include "devicelib/device/device_passwords.h"

CChannelSetType2::CChannelSetType2(CConnection* owner) : CFixedChannelSet<16>(owner) {
  CChannelSetType2::Reset();
}

CChannelSetType2::~CChannelSetType2() { WipePassword(password_, sizeof password_); }

int32_t CChannelSetType2::Reset() {
  CFixedChannelSet<16>::Reset();
  elapsedDays = 0;
  elapsedSeconds = 0;
  optionFirst = 112;
  optionSecond = 2;
  batteryCounter = 0;
  batteryCapacity = 0;
  batteryLife = 0;
  batteryFitted = 0;
  WipePassword(password_, sizeof password_);
  SetStatusFlag(kType2PasswordValid, true);
  return 0;
}

void CChannelSetType2::SetPasswordText(const char* text, size_t length) {
  size_t n = 0;
  if (text != nullptr) {
    while (n < length && n < kPasswordMax && text[n] != '\0') ++n;
    std::memmove(password_, text, n);
  }
  std::memset(password_ + n, 0, sizeof password_ - n);
}
