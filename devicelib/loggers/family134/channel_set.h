// The channel set of the loggers of types 1, 3 and 4: up to two channels, the clock year of
// the logger's count, the trip value of the last download (type 3) and the logger's password
// text.
//
// The set's shared words, as these types use them:
//   reading-area start   the bits of readings stored (the bytes used x 8)
//   reading-area size    the reading area's bytes x 8
//   status word 0        where the oldest reading lies, in bits from the area's start
//   status word 1        the enabled-channel mask (bit 0 channel 0, bit 1 channel 1)
//   16-bit status word   not set (0)
//   status flags         kFamily134* below and the type's own bits
#pragma once

#include <cstddef>
#include <cstdint>

#include "devicelib/device/device_passwords.h"
#include "devicelib/product/channel_set.h"

// Status flags the types set alike.
inline constexpr uint32_t kFamily134SerialFlag = 0x00000001;  // the serial number's flag bit
inline constexpr uint32_t kFamily134PasswordLevel2 = kStatusPasswordLevel2;  // the second protection flag
inline constexpr uint32_t kFamily134PasswordLevel1 = kStatusPasswordLevel1;  // the first protection flag
inline constexpr uint32_t kFamily134PasswordPending = kStatusPasswordPending;

class CChannelSetFamily134 : public CFixedChannelSet<2> {
 public:
  explicit CChannelSetFamily134(CConnection* owner);

  // The common part, the clock year, the trip value and the password text to 0.
  int32_t Reset() override;

  uint16_t ClockYear() const { return clockYear_; }
  void SetClockYear(uint16_t year) { clockYear_ = year; }
  uint16_t TripValue() const { return tripValue_; }
  void SetTripValue(uint16_t value) { tripValue_ = value; }

 private:
  uint16_t clockYear_ = 0;
  uint16_t tripValue_ = 0;
};
