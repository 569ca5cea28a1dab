/*
 * Extends the family's channel set with an identifier text and number, which Reset clears.
 */
#include "devicelib/loggers/type4/channel_set.h"

#include <cstring>

CChannelSetType4::CChannelSetType4(CConnection* owner) : CChannelSetFamily134(owner) {}

int32_t CChannelSetType4::Reset() {
  CChannelSetFamily134::Reset();
  std::memset(identifier_, 0, sizeof identifier_);
  identifierNumber_ = 0;
  return 0;
}

void CChannelSetType4::SetIdentifierText(const char* text) {
  std::memset(identifier_, 0, sizeof identifier_);
  // At most four characters are copied, so the zeroed last byte ends the text.
  if (text != nullptr) std::memcpy(identifier_, text, strnlen(text, kIdentifierMax));
}
