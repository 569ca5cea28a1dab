/*
 * Defines the device base's destructor, which does not delete the connection.
 */
#include "devicelib/core/device.h"

CDevice::~CDevice() = default;
