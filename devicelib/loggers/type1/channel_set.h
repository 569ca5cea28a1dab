// The channel set of the type-1 loggers: the family's set (family134/channel_set.h) with the
// type's own status flags (type1.h, kSet*).
#pragma once

#include "devicelib/loggers/family134/channel_set.h"

class CChannelSetType1 final : public CChannelSetFamily134 {
 public:
  using CChannelSetFamily134::CChannelSetFamily134;
};
