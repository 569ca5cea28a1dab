// What the library knows of the base station of product type 15, in one place: its
// commands and their frames, the identity reply, the settings reply and the fixed
// capability answers. The model, device and channel set of the folder work from these
// names.
//
// The station collects the records of radio loggers (type 14) and keeps its own clock, a
// four-character access password, a description and three settings. It talks the fast
// link (readers/fast_link) with its own lead byte; numbers are little-endian.
#pragma once

#include <cstdint>

#include "devicelib/product/capabilities.h"
#include "devicelib/product/product_family.h"
#include "devicelib/readers/fast_link/fast_link.h"

namespace type15 {

inline constexpr uint32_t kProductType = 15;

// ---- frames ----
inline constexpr FrameFormat kFrameFormat{fastlink::kFrameHeader, 0x54, fastlink::kChecksumKind};

// Commands, with the comm profile's reply delay item of each and its reply payload.
enum Command : uint8_t {
  kIdentify = fastlink::kIdentify,             // the identity (64 bytes)
  kReadSettings = 0xA2,                        // settings and description (variable)
  kReadClock = 0xB4,                           // 12 bytes, not decoded
  kReadCommSettings = fastlink::kCommSettings, // 12 bytes
  kSetBaudRate = fastlink::kSetBaudRate,
};
inline constexpr fastlink::CommandShape kIdentifyShape{kIdentify, 1, 64};
inline constexpr fastlink::CommandShape kReadSettingsShape{kReadSettings, 4, fastlink::kVariableReply};
inline constexpr fastlink::CommandShape kReadClockShape{kReadClock, 6, 12};
inline constexpr fastlink::CommandShape kReadCommSettingsShape{kReadCommSettings, 8, 12};
inline constexpr uint16_t kSetBaudRateDelay = 9;
inline constexpr fastlink::LinkProfile kLink{kProductType, kSetBaudRateDelay};

// ---- the identity reply's payload ----
inline constexpr uint32_t kIdMinor = 0;       // BCD
inline constexpr uint32_t kIdMajor = 1;       // BCD
inline constexpr uint32_t kIdSerial = 2;      // four bytes, shown most significant first
inline constexpr uint32_t kIdBand = 9;        // 1: 916 MHz, 2: 868 MHz, 3: 433 MHz
inline constexpr uint32_t kIdWord = 12;       // u32
inline constexpr uint32_t kIdValue = 24;      // u16
inline constexpr uint32_t kIdStatus = 28;     // kStatus*
inline constexpr uint32_t kIdentifyBytes = 64;
inline constexpr uint8_t kStatusBatteryLow = 0x20;

// The radio band of a band code (0 for an unknown one).
constexpr uint16_t BandOf(uint8_t code) {
  return code == 1 ? 916 : code == 2 ? 868 : code == 3 ? 433 : 0;
}

// ---- the settings reply's payload ----
// Flags (bit 7 Fahrenheit, bits 0-3 a mode), flags 2, values 1-3, a zero byte, the
// description's length, the description.
inline constexpr uint32_t kSettingsFlags = 0;
inline constexpr uint32_t kSettingsTextLength = 6;
inline constexpr uint32_t kSettingsText = 7;
inline constexpr uint8_t kSettingsFahrenheit = 0x80;

// The maker's model code; the band in hundreds of MHz follows it ("-%hu").
inline constexpr char kModelCode[] = "NW-TB";

// ---- capabilities ----
// The station's one password covers these levels; kCapPasswordProtectable is computed.
inline constexpr uint16_t kPasswordLevels = 0x1107;
inline constexpr CapabilityRow kCapabilities[] = {
    CapU16(kCapPasswordMaxLength, 4),
    CapU16(kCapPasswordIndex, 0),
    CapNo(kCapPasswordFlag0),
    CapNo(kCapPasswordCaseSensitive),
    CapU16(kCapPasswordLevels, kPasswordLevels),
};

}  // namespace type15
