// The channel set of the type-2 loggers: up to sixteen sensor channels, the counters and
// battery values of the logger's pages, the option pair and the logger's password text.
//
// The set's shared words, as this type uses them:
//   reading-area start   the readings memory's write position in bits (record 8)
//   reading-area size    the memory limit in bits (record 7)
//   status word 0        the ring start in bits of a memory that has wrapped
//   16-bit status word   the ring start's bit within its byte
//   status flags         kType2SettingsProtection, kType2Protection, kType2PasswordPending
#pragma once

#include <cstddef>
#include <cstdint>

#include "devicelib/device/device_passwords.h"
#include "devicelib/product/channel_set.h"

// Status flags of the set. The two password bits are also what CDevice::HasPassword
// reports as the protection of levels 1 and 2. The logger keeps one protection bit: with
// it on, its password guards its settings and its readings; with it off, nothing.
inline constexpr uint32_t kType2Protection = kStatusPasswordLevel2;  // the readings need the password
inline constexpr uint32_t kType2SettingsProtection = kStatusPasswordLevel1;  // programming needs it
// Set through the device, not yet read back.
inline constexpr uint32_t kType2PasswordPending = kStatusPasswordPending;

class CChannelSetType2 : public CFixedChannelSet<16> {
 public:
  explicit CChannelSetType2(CConnection* owner);

  // The base reset, the counters and battery values 0, the option pair 112 and 2, the
  // password text emptied and the status flags kType2SettingsProtection. Answers 0.
  int32_t Reset() override;

  uint32_t elapsedDays = 0;
  uint32_t elapsedSeconds = 0;
  uint16_t optionFirst = 112;
  uint16_t optionSecond = 2;
  uint16_t batteryCounter = 0;
  uint16_t batteryCapacity = 0;
  uint16_t batteryLife = 0;
  uint16_t batteryFitted = 0;
};
