// The channel set of the type-1 loggers: the family's set (channel_set_a5.h) with the
// type's own status flags (type1.h, kSet*).
#pragma once

#include "devicelib/loggers/family_a5/channel_set_a5.h"

class CChannelSetType1 final : public CChannelSetFamilyA5 {
 public:
  using CChannelSetFamilyA5::CChannelSetFamilyA5;
};
