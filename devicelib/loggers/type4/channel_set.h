// The channel set of the type-4 loggers: the family's set (family134/channel_set.h) with its one
// temperature channel, the clock year and the password text, and the instrument identifier
// an older data file of the type may carry.
//
// The set's shared words, as this type uses them:
//   reading-area start   the reading bytes stored x 8
//   reading-area size    the readings area's bytes x 8
//   status word 0        0 (the readings start at the area's first byte)
//   status word 1        the enabled-channel word, 1 once the channel is built
//   status flags         kFamily134SerialFlag (the identifier is in use), the family's two
//                        password levels and pending bit
#pragma once

#include <cstddef>
#include <cstdint>

#include "devicelib/loggers/family134/channel_set.h"

class CChannelSetType4 final : public CChannelSetFamily134 {
 public:
  // The identifier text holds at most this many characters.
  static constexpr size_t kIdentifierMax = 4;

  explicit CChannelSetType4(CConnection* owner);

  // The family's reset, and the identifier emptied.
  int32_t Reset() override;

  const char* IdentifierText() const { return identifier_; }
  // Stores at most kIdentifierMax characters of text (stopping at a zero byte).
  void SetIdentifierText(const char* text);
  uint16_t IdentifierNumber() const { return identifierNumber_; }
  void SetIdentifierNumber(uint16_t number) { identifierNumber_ = number; }

 private:
  char identifier_[kIdentifierMax + 1] = {};
  uint16_t identifierNumber_ = 0;
};
