/*
 * Hands the family's device the product type and a new channel set, null if allocation fails.
 */
#include "devicelib/loggers/type3/device.h"

#include <new>

#include "devicelib/loggers/type3/channel_set.h"
#include "devicelib/loggers/type3/type3.h"

CDeviceType3::CDeviceType3(CConnection* connection)
    : CDeviceFamily134(connection, type3::kProductType,
                      new (std::nothrow) CChannelSetType3(connection)) {}
