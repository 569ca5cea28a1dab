/*
 * Hands the connection to the base channel set, nothing more.
 */
#include "devicelib/readers/type15/channel_set.h"

CChannelSetType15::CChannelSetType15(CConnection* owner) : CChannelSet(owner) {}
