// The device object of the type-1 loggers: the family's device (device_a5.h) with a
// CChannelSetType1; everything the type does differently lives in its model.
#pragma once

#include "devicelib/loggers/family_a5/device_a5.h"

class CDeviceType1 final : public CDeviceFamilyA5 {
 public:
  explicit CDeviceType1(CConnection* connection);
};
