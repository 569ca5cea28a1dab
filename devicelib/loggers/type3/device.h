// The device object of the type-3 loggers: the family's device (family134/device.h) with a
// CChannelSetType3; everything the type does differently lives in its model.
#pragma once

#include "devicelib/loggers/family134/device.h"

class CDeviceType3 final : public CDeviceFamily134 {
 public:
  explicit CDeviceType3(CConnection* connection);
};
