// The channel set of the type-3 loggers: the family's set (family134/channel_set.h) with the
// type's own status flags (type3.h, kSet*) and the trip value of the last download.
#pragma once

#include "devicelib/loggers/family134/channel_set.h"

class CChannelSetType3 final : public CChannelSetFamily134 {
 public:
  using CChannelSetFamily134::CChannelSetFamily134;
};
