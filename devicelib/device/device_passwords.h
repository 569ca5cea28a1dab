// Device passwords: the pieces of CDevice's password operations that stand on their own.
// The operations themselves (CDevice::ConfirmPassword, CheckPasswordLevel,
// CachePassword, HasPassword, PasswordCount, PasswordProtection and the base GetPassword,
// SetPassword and LogOn) are members of CDevice and are defined in device_passwords.cpp.
//
// A device password is read from the device in clear (a saved data file needs it) and
// so it is held in the memory images. It is compared here and nowhere shown: no error
// context, log line or record other than the caller's own buffer ever carries it, and
// every temporary copy is wiped after use.
#pragma once

#include <cstddef>
#include <cstdint>

// Levels are 16-bit masks: bit n is level n + 1.
inline constexpr uint16_t kAllPasswordLevels = 0xFFFF;
inline constexpr uint16_t kPasswordLevelLogging = 0x0001;   // level 1: the logging record
inline constexpr uint16_t kPasswordLevelReadings = 0x0002;  // level 2: the stored readings
// CDevice::PasswordCount when the model gives no count; HasPassword when the state is
// not known.
inline constexpr uint16_t kPasswordStateUnknown = 0xFFFF;
// The buffer a device password is read into; the longest password any product type
// keeps is shorter.
inline constexpr size_t kDevicePasswordBufferSize = 32;

// The bits of the channel set's status flags that report the password state.
inline constexpr uint32_t kStatusPasswordLevel2 = 0x10000;  // level 2 is protected
inline constexpr uint32_t kStatusPasswordLevel1 = 0x20000;  // level 1 is protected
inline constexpr uint32_t kStatusPasswordPending = 0x80000000;  // a change not yet written

// True when the given text (length bytes) is the device password (up to its NUL,
// at most kDevicePasswordBufferSize bytes): equal lengths and equal bytes, or
// equal letters regardless of case when caseSensitive is false. Takes the same time
// whatever byte differs.
bool DevicePasswordMatches(const char* given, size_t length, const char* stored,
                           size_t storedSize, bool caseSensitive);

// Overwrites a buffer that held a password in a way the compiler does not drop.
void WipePassword(void* buffer, size_t size);
