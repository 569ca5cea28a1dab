// Serial timing profiles of the product types: the built-in defaults, their storage
// under "Software\Ombrelo\<platform>\<model>\Serial", and their adaptation to another
// baud rate. The profiles in force live in the library context's table
// (comm_profile_table.h); the functions here that name no table work on that one.
#pragma once

#include <cstdint>
#include <string>

#include "vmapi_library.h"

inline constexpr uint32_t kCommProfileProductTypes = 15;

// True for product types 1 to 15 with kind 1 (serial).
bool IsCommProfilePair(uint32_t productType, uint32_t kind);

// 1200 for product types 1, 3, 4; 4800 for 2, 6; 2400 for 12 to 14; 9600 for the other
// types up to 15; 0 for an invalid pair.
uint32_t GetDefaultBaudRate(uint32_t productType, uint32_t kind);

// Zeroes `profile` and fills it with the built-in profile of the pair. False for an
// invalid pair (the profile then stays zeroed).
bool MakeDefaultCommProfile(COMM_PROFILE& profile, uint32_t productType, uint32_t kind);
// MakeDefaultCommProfile, and the result also goes into the table. 0 for an invalid pair.
int GetDefaultCommProfile(COMM_PROFILE& profile, uint32_t productType, uint32_t kind);

// Copies between a caller's profile and the table; 0 for an invalid pair (the read then
// zeroes `profile`). A stored Tx2RxDelayCount above 127 becomes 127.
int GetStoredProfile(COMM_PROFILE& profile, uint32_t productType, uint32_t kind);
int SetStoredProfile(const COMM_PROFILE& profile, uint32_t productType, uint32_t kind);

// The key of a pair's profile below the library's root: "<platform>\<model>\Serial"
// (an empty last part for another kind).
std::string CommProfileKeyName(const char* platformName, uint32_t productType, uint32_t kind);

// Reads the stored profile of the pair over its defaults into `profile`; a stored
// Tx2RxDelayCount above 127 reads as 127, and the port settings (baud rate, data bits,
// stop bits, parity) and StartupDelay 30 are always the built-in ones. False for an
// invalid pair.
bool ReadCommProfile(COMM_PROFILE& profile, const char* platformName, uint32_t productType,
                     uint32_t kind);
// ReadCommProfile into the table. 0 for an invalid pair.
int LoadCommProfile(const char* platformName, uint32_t productType, uint32_t kind);

// Writes the named fields of `profile` under the key of (productType, its connection
// kind), the delay list up to its count (at most 127 entries). 1 only when every value
// reached the store.
int SaveCommProfile(const COMM_PROFILE& profile, uint32_t productType);

// Adapts `profile`, a working copy of a pair's profile, to `baudRate` (0: the profile's
// own). 0 when nothing had to change or the pair is invalid; otherwise the table's
// profile, rescaled when the rate differs from it, is in `profile` and the result is 1.
//
// The per-byte times (TxDelay, TxMultiplier, RxMultiplier) trade the character time at
// the default rate for the one at the new rate, keeping their margin in milliseconds;
// the per-attempt increments (TxIncrement, RxIncrement) scale with the character time.
// Each result is rounded and held between 0 and 65535.
int RescaleForBaud(COMM_PROFILE& profile, uint32_t baudRate, uint32_t productType, uint32_t kind);
