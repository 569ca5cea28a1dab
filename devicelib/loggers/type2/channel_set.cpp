/*
 * Puts a type-2 channel set into its starting state, settings protection on, with the base reset
 * run before the type's own values.
 */
#include "devicelib/loggers/type2/channel_set.h"

CChannelSetType2::CChannelSetType2(CConnection* owner) : CFixedChannelSet<16>(owner) {
  CChannelSetType2::Reset();
}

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
  Password().Clear();
  SetStatusFlag(kType2SettingsProtection, true);
  return 0;
}
