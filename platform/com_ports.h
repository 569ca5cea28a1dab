// "COM n" is the name the user sees; the device path behind it comes from the local-machine
// registry key "Software\Ombrelo\Ports" (string value "COM3" = "/dev/ttyUSB0"). Numbers
// without a value follow a default order: USB adapters (/dev/ttyUSB*, /dev/ttyACM*, in
// natural order) from COM1 up, then the fixed ports (/dev/ttyS*). A device that a registry
// value names is left out of the default order, and the default order skips numbers that
// registry values take, so that one device never shows under two numbers.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

inline constexpr std::string_view kComPortsKey = "Software\\Ombrelo\\Ports";

// What the default order is made from: the entry names of /dev, and a test whether a fixed
// port (ttyS*) has a UART behind it (the kernel makes ttyS nodes for ports that are absent).
struct SerialDeviceScan {
  std::vector<std::string> devNames;                          // "ttyUSB0", "ttyS1", "null", ...
  std::function<bool(const std::string& name)> hasHardware;   // empty: every device counts
};

// The live system: /dev and the UART type in /sys/class/tty/<name>/type.
SerialDeviceScan ScanSerialDevices();

struct ComPortEntry {
  unsigned number = 0;
  std::string path;
  bool fromRegistry = false;
  bool available = false;  // the path exists (registry) or the device has hardware (default)
};

// "ttyUSB2" sorts before "ttyUSB10".
bool NaturalLess(std::string_view a, std::string_view b);

// The serial devices of a /dev listing in default order, as full paths; other names dropped.
std::vector<std::string> DefaultSerialDevices(const std::vector<std::string>& devNames);

// Every COM number with a path, ascending: registry values first claim their numbers, the
// default order fills the others.
std::vector<ComPortEntry> ComPortTable(const SerialDeviceScan& scan);
std::vector<ComPortEntry> ComPortTable();

// The path behind COM n; empty when there is none.
std::string ResolveComPort(unsigned n, const SerialDeviceScan& scan);
std::string ResolveComPort(unsigned n);

// The COM numbers whose device is present, ascending.
std::vector<unsigned> AvailableComPorts(const SerialDeviceScan& scan);
std::vector<unsigned> AvailableComPorts();

}  // namespace plat
