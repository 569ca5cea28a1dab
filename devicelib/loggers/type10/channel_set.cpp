/*
 * Puts the type-10 set into its empty state, at construction too, through its own qualified Reset.
 */
#include "devicelib/loggers/type10/channel_set.h"

CChannelSetType10::CChannelSetType10(CConnection* owner) : CFixedChannelSet<3>(owner) {
  CChannelSetType10::Reset();
}

int32_t CChannelSetType10::Reset() {
  CFixedChannelSet<3>::Reset();
  ident1_ = ident2_ = zero_ = adjustment_ = 0;
  Password().Clear();
  return 0;
}
