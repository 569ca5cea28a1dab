// The channel set of the type-3 loggers: the family's set (channel_set_a5.h) with the
// type's own status flags (type3.h, kSet*) and the trip value of the last download.
#pragma once

#include "devicelib/loggers/family_a5/channel_set_a5.h"

class CChannelSetType3 final : public CChannelSetFamilyA5 {
 public:
  using CChannelSetFamilyA5::CChannelSetFamilyA5;
};
