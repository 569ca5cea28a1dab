/*
 * Starts the set in the same empty state that Reset restores, password included.
 */
#include "devicelib/loggers/type12/channel_set.h"

CChannelSetType12::CChannelSetType12(CConnection* owner) : CFixedChannelSet<1>(owner) {
  CChannelSetType12::Reset();
}

int32_t CChannelSetType12::Reset() {
  CFixedChannelSet<1>::Reset();
  Password().Clear();
  return 0;
}
