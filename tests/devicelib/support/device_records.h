// Every record one information read gives of a device, read through the C API the way the
// tests compare them: the version and about records, then the general, logging, readings,
// channel, display and extended records of one Velmora_GetInfo call.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "vmapi.h"

namespace testsupport {

struct DeviceRecords {
  VERSION_INFO version{};
  ABOUT_INFO about{};
  GENERAL_INFO general{};
  LOGGING_INFO logging{};
  READINGS_INFO readings{};
  std::vector<CHANNEL_RECORD> channels;
  DISPLAY_INFO display{};
  std::vector<uint8_t> extended;

  EXTENDED_INFO* Extended() {
    return extended.empty() ? nullptr : reinterpret_cast<EXTENDED_INFO*>(extended.data());
  }
};

// Reads every record: `channels` channel records with their measurement blocks asked in
// degrees Celsius (none: no readings record either) and an extended record of extendedSize
// bytes naming productType (none for size 0). 1, or 0 with the error left on the handle.
inline int32_t ReadDeviceRecords(DEVICE_HANDLE* h, uint32_t productType, uint16_t channels,
                                 uint32_t extendedSize, DeviceRecords& r) {
  r = DeviceRecords{};
  r.version.size = VERSION_INFO_SIZE;
  if (Velmora_GetVersionInfo(h, &r.version) != 1) return 0;
  r.about.size = ABOUT_INFO_SIZE;
  if (Velmora_GetAboutInfo(h, &r.about, 0) != 1) return 0;
  r.general.size = GENERAL_INFO_SIZE;
  r.logging.size = LOGGING_INFO_SIZE;
  r.readings.size = READINGS_INFO_SIZE;
  r.display.size = DISPLAY_INFO_SIZE;
  r.channels.assign(channels, CHANNEL_RECORD{});
  for (CHANNEL_RECORD& c : r.channels) {
    c.size = CHANNEL_RECORD_SIZE;
    for (MEASUREMENT_BLOCK& b : c.blocks) b.unit = 1;
  }
  if (extendedSize != 0) {
    r.extended.assign(extendedSize, 0);
    std::memcpy(r.extended.data(), &extendedSize, 4);
    std::memcpy(r.extended.data() + 4, &productType, 4);
  }
  const bool logger = channels != 0;
  return Velmora_GetInfo(h, &r.general, &r.logging, logger ? &r.readings : nullptr, channels,
                         logger ? r.channels.data() : nullptr, &r.display, r.Extended(), 0);
}

}  // namespace testsupport
