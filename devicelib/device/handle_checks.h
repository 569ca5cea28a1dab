// The two checks every export makes on its handle.
#pragma once

#include "vmapi.h"

// True unless handle is a live handle whose size, version and flags are in order.
// Records nothing.
bool IsInvalidHandle(const DEVICE_HANDLE* handle);

// The handle, or null with VMAPI_ERR_INVALID_HANDLE in the thread's last-error value.
// For exports that need the handle but not the device.
DEVICE_HANDLE* CheckHandle(DEVICE_HANDLE* handle);

// For exports that talk to the device: the handle with a device that has just
// answered, or null. On a device connection without a device it identifies the device
// first. A failure always leaves a nonzero code: the thread's last-error value, or the
// connection's record when the device itself failed. An export that programs the device
// says so (programming): the device then lets go of the trip it held before its first
// exchange, so that it programs the logger as it is now.
DEVICE_HANDLE* CheckDeviceHandle(DEVICE_HANDLE* handle, bool programming = false);
