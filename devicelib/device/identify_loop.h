// Finds out which product type answers on a connection's port.
#pragma once

class CConnection;
class CDevice;

// Returns the identified device (owned by the caller) or null with the connection's
// error set; null without an error when no search pass ran.
CDevice* IdentifyDevice(CConnection* connection);
