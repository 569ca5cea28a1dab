// The channel set of the loggers of product types 12 to 14: one temperature channel and
// the logger's password text.
//
// The set's shared words, as these types use them:
//   reading-area start   the write position x 8 (the address the next reading goes to)
//   reading-area size    1,868 readings x 8 bits
//   status word 0        the address of the oldest stored reading x 8 (the ring start)
//   status word 1        the enabled-channel word, 1
//   16-bit status word   not set (0); the readings unpacker's skip count
//   status flags         kType12DeviceStatusFlag, the two password levels and
//                        kType12PasswordPending
#pragma once

#include <cstddef>
#include <cstdint>

#include "devicelib/device/device_passwords.h"
#include "devicelib/product/channel_set.h"

// Status flags of the set.
inline constexpr uint32_t kType12DeviceStatusFlag = 0x00000002;  // reported by GetStatusFlag
inline constexpr uint32_t kType12PasswordLevel1 = kStatusPasswordLevel1;  // option byte bit 5
inline constexpr uint32_t kType12PasswordLevel2 = kStatusPasswordLevel2;  // option byte bit 6
inline constexpr uint32_t kType12PasswordPending = kStatusPasswordPending;

class CChannelSetType12 : public CFixedChannelSet<1> {
 public:
  explicit CChannelSetType12(CConnection* owner);

  // Clear and ClearChannels, the reading area, the three status words and the status flags
  // to 0, and the password text emptied. Answers 0.
  int32_t Reset() override;
};
