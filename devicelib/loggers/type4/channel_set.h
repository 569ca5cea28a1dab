// The channel set of the type-4 loggers: the family's set (channel_set_a5.h) with its one
// temperature channel, the clock year and the password text.
//
// The set's shared words, as this type uses them:
//   reading-area start   the reading bytes stored x 8
//   reading-area size    the readings area's bytes x 8
//   status word 0        0 (the readings start at the area's first byte)
//   status word 1        the enabled-channel word, 1 once the channel is built
//   status flags         the family's two password levels and pending bit
#pragma once

#include "devicelib/loggers/family_a5/channel_set_a5.h"

class CChannelSetType4 final : public CChannelSetFamilyA5 {
 public:
  using CChannelSetFamilyA5::CChannelSetFamilyA5;
};
