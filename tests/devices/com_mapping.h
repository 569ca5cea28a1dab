// Puts a device path behind a COM number in the local-machine hive of the test settings
// folder, where the serial port layer looks it up.
#pragma once

#include <string>

namespace simdev {

bool MapComPort(unsigned number, const std::string& path);
bool UnmapComPort(unsigned number);

}  // namespace simdev
