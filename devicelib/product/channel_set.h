// A device's sensor channels and a small status block: where the logged readings lie in
// the device's memory, three status words of the product type's own, the channel count,
// status flags and the device password's text. The base holds no channels;
// CFixedChannelSet<N> holds a fixed array of N owned channel pointers, which is what every
// product type's set is built on.
#pragma once

#include <cstdint>

#include "devicelib/base/error_reporting.h"
#include "devicelib/base/lib_object.h"
#include "devicelib/channels/sensor_channel.h"
#include "devicelib/product/password_text.h"
#include "vmapi_errors.h"

class CConnection;

class CChannelSet : public CLibObject {
 public:
  explicit CChannelSet(CConnection* owner) : owner_(owner) {}
  ~CChannelSet() override;

  // Clear, then ClearChannels, then the reading area, the status words and the
  // status flags go to 0. Answers 0. Subclasses also zero their own fields.
  virtual int32_t Reset();
  // Nothing here; sets with channels call ClearChannels.
  virtual void Clear();
  // Channel count 0 here; sets with channels also destroy them.
  virtual void ClearChannels();
  // The channel at index, or null (always null here).
  virtual CSensorChannel* GetChannel(uint16_t index) const;
  // Nothing here. Sets with channels: an index past the array changes nothing (the
  // caller keeps the channel); otherwise the channel held there is destroyed and the new
  // one stored, owned by the set from then on.
  virtual void SetChannel(uint16_t index, CSensorChannel* channel);

  CConnection* Owner() const { return owner_; }

  // The device memory address where the logged readings begin and their size in bits.
  uint32_t ReadingAreaStart() const { return readingAreaStart_; }
  uint32_t ReadingAreaBits() const { return readingAreaBits_; }
  uint32_t ReadingAreaBytes() const { return readingAreaBits_ / 8; }
  void SetReadingArea(uint32_t start, uint32_t bits) {
    readingAreaStart_ = start;
    readingAreaBits_ = bits;
  }

  // Two 32-bit words (index 0 and 1) and one 16-bit word that belong to the product types.
  uint32_t StatusWord(int index) const { return index == 0 ? status0_ : status1_; }
  void SetStatusWord(int index, uint32_t value) { (index == 0 ? status0_ : status1_) = value; }
  uint16_t StatusShort() const { return statusShort_; }
  void SetStatusShort(uint16_t value) { statusShort_ = value; }

  // Raised by the code that fills the set, one per stored channel.
  uint16_t ChannelCount() const { return channelCount_; }
  void SetChannelCount(uint16_t count) { channelCount_ = count; }

  uint32_t StatusFlags() const { return statusFlags_; }
  // Sets (on) or clears the bits of mask in the status flags.
  void SetStatusFlag(uint32_t mask, bool on) {
    statusFlags_ = on ? (statusFlags_ | mask) : (statusFlags_ & ~mask);
  }

  // The device password's text as last read, or as typed while a change waits to be
  // written. Reset leaves it; the product types that forget it there say so.
  CPasswordText& Password() { return password_; }
  const CPasswordText& Password() const { return password_; }

 private:
  CConnection* owner_;
  uint32_t readingAreaStart_ = 0;
  uint32_t readingAreaBits_ = 0;
  uint32_t status0_ = 0;
  uint32_t status1_ = 0;
  uint16_t statusShort_ = 0;
  uint16_t channelCount_ = 0;
  uint32_t statusFlags_ = 0;
  CPasswordText password_;
};

// A channel set with N owned channel pointers (index 0 to N - 1).
template <uint16_t N>
class CFixedChannelSet : public CChannelSet {
 public:
  static constexpr uint16_t kCapacity = N;

  explicit CFixedChannelSet(CConnection* owner) : CChannelSet(owner) {}
  ~CFixedChannelSet() override { DestroyChannels(); }

  void Clear() override { ClearChannels(); }
  void ClearChannels() override {
    DestroyChannels();
    CChannelSet::ClearChannels();
  }
  CSensorChannel* GetChannel(uint16_t index) const override {
    return index < N ? channels_[index] : nullptr;
  }
  void SetChannel(uint16_t index, CSensorChannel* channel) override {
    if (index >= N || channels_[index] == channel) return;
    delete channels_[index];
    channels_[index] = channel;
  }

 private:
  void DestroyChannels() {
    for (CSensorChannel*& channel : channels_) {
      delete channel;
      channel = nullptr;
    }
  }

  CSensorChannel* channels_[N] = {};
};

// The channel set of a request (INFO_REQUEST, EXTENDED_REQUEST) as a product type's own
// Set. Null, with the reason recorded on owner, for no request (VMAPI_ERR_PARAMETER) or a
// set of another type (VMAPI_ERR_INCOMPLETE_OBJECT).
template <typename Set, typename Request>
Set* OwnChannelSet(Request* request, CConnection* owner) {
  if (request == nullptr) {
    SetError(owner, VMAPI_ERR_PARAMETER, 0, nullptr);
    return nullptr;
  }
  auto* set = dynamic_cast<Set*>(request->channelSet);
  if (set == nullptr) SetError(owner, VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
  return set;
}
