/*
 * Supplies the behaviour of a channel set that holds no channels.
 */
#include "devicelib/product/channel_set.h"

CChannelSet::~CChannelSet() = default;

int32_t CChannelSet::Reset() {
  // Virtual calls, so resetting a fixed set also destroys its channels.
  Clear();
  ClearChannels();
  readingAreaStart_ = 0;
  readingAreaBits_ = 0;
  status0_ = 0;
  status1_ = 0;
  statusShort_ = 0;
  statusFlags_ = 0;
  return 0;
}

void CChannelSet::Clear() {}

void CChannelSet::ClearChannels() { channelCount_ = 0; }

CSensorChannel* CChannelSet::GetChannel(uint16_t) const { return nullptr; }

void CChannelSet::SetChannel(uint16_t, CSensorChannel*) {}
