// The device object of the type-1 loggers: the family's device (family134/device.h) with a
// CChannelSetType1; everything the type does differently lives in its model.
#pragma once

#include "devicelib/loggers/family134/device.h"

class CDeviceType1 final : public CDeviceFamily134 {
 public:
  explicit CDeviceType1(CConnection* connection);
};
