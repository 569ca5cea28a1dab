/*
 * Passes its owner to the base set; clearing zeroes the status.
 */
#include "devicelib/readers/type5/channel_set.h"

CChannelSetType5::CChannelSetType5(CConnection* owner) : CChannelSet(owner) {}

void CChannelSetType5::Clear() { SetStatusShort(0); }
