#include "devicelib/readers/type15/channel_set.h"

#include "platform/digest.h"

CChannelSetType15::CChannelSetType15(CConnection* owner) : CChannelSet(owner) {}

CChannelSetType15::~CChannelSetType15() { plat::SecureWipe(password_, sizeof password_); }

int32_t CChannelSetType15::Reset() {
  CChannelSet::Reset();
  status_ = 0;
  return 0;
}
