// The channel set of the type-10 loggers: up to three channels (a temperature channel, and
// a temperature or humidity channel on each of channels 1 and 2), the two identification
// bytes of the configuration, the adjustment and the logger's password text.
//
// The set's shared words, as this type uses them:
//   reading-area start   the next write index x 16 (bits of ring words)
//   reading-area size    the ring's capacity x 16
//   status word 0        with a wrapped ring: where its oldest whole sample starts, in bits
//                        from the ring's start (the next write index and one sample); else 0
//   status flags         kType10* below
#pragma once

#include <cstddef>
#include <cstdint>

#include "devicelib/device/device_passwords.h"
#include "devicelib/product/channel_set.h"

// Status flags of the set.
inline constexpr uint32_t kType10Uncalibrated = 0x00000001;   // set from outside only
inline constexpr uint32_t kType10DisplayFitted = 0x00000002;
inline constexpr uint32_t kType10AdjustmentOn = 0x00000004;
inline constexpr uint32_t kType10SpecialFit = 0x00000008;     // set from outside only
inline constexpr uint32_t kType10PasswordLevel2 = kStatusPasswordLevel2;
inline constexpr uint32_t kType10PasswordLevel1 = kStatusPasswordLevel1;
inline constexpr uint32_t kType10PasswordPending = kStatusPasswordPending;

// Channel flags the type gives its channels: fitted on the logger (a channel without it
// keeps kChannelFlagLimit125), and the pair of a humidity channel and its temperature.
inline constexpr uint32_t kType10ChannelFitted = 0x2;

class CChannelSetType10 : public CFixedChannelSet<3> {
 public:
  explicit CChannelSetType10(CConnection* owner);

  // Clear and ClearChannels, the reading area, the status words and flags, the
  // identification words and the adjustment to 0, and the password text emptied. Answers 0.
  int32_t Reset() override;

  uint16_t Ident1() const { return ident1_; }
  uint16_t Ident2() const { return ident2_; }
  void SetIdents(uint16_t ident1, uint16_t ident2) {
    ident1_ = ident1;
    ident2_ = ident2;
  }
  uint16_t Adjustment() const { return adjustment_; }
  void SetAdjustment(uint16_t value) { adjustment_ = value; }

 private:
  uint16_t ident1_ = 0;
  uint16_t ident2_ = 0;
  uint16_t zero_ = 0;
  uint16_t adjustment_ = 0;
};
