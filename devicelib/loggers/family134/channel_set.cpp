/*
 * Extends the reset of the fixed two-channel set to the family's own values and password.
 */
#include "devicelib/loggers/family134/channel_set.h"

CChannelSetFamily134::CChannelSetFamily134(CConnection* owner) : CFixedChannelSet<2>(owner) {
  CChannelSetFamily134::Reset();
}

int32_t CChannelSetFamily134::Reset() {
  CFixedChannelSet<2>::Reset();
  clockYear_ = 0;
  tripValue_ = 0;
  Password().Clear();
  return 0;
}
