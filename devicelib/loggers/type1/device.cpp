/*
 * Constructs the type-1 device, sharing one connection between base and channel set.
 */
#include "devicelib/loggers/type1/device.h"

#include <new>

#include "devicelib/loggers/type1/channel_set.h"
#include "devicelib/loggers/type1/type1.h"

// If allocation fails, the base receives a null channel set instead of an exception.
CDeviceType1::CDeviceType1(CConnection* connection)
    : CDeviceFamily134(connection, type1::kProductType,
                      new (std::nothrow) CChannelSetType1(connection)) {}
