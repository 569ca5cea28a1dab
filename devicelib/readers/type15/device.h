// The device object of the base station (product type 15): the fast link's addressed
// frames with the station's lead byte, its identity and information. The station holds no
// readings of its own.
#pragma once

#include <cstdint>

#include "devicelib/readers/fast_link/addressed_device.h"

class CDeviceType15 : public CAddressedDevice {
 public:
  // Makes its CChannelSetType15 (none when memory runs out).
  explicit CDeviceType15(CConnection* connection);
  ~CDeviceType15() override;

  // The station has no current readings: VMAPI_ERR_UNSUPPORTED.
  int32_t GetCurrentReadings(CURRENT_READING* entries, uint32_t* mask) override;
  // The station holds no readings of its own: 0, the error record as it was.
  int32_t GetReadings(uint32_t kind, void* request, uint16_t channel, int32_t first, int32_t last,
                      int32_t recentCount, int32_t toDevice) override;
  // The station has no status block: out emptied, 1.
  int32_t ReadStatus(CMemBlock* out, int32_t toDevice) override;
};
