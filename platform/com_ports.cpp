/*
 * Builds the table that links COM numbers to device paths and answers lookups from it. Registry
 * values claim their numbers first; the serial devices found in a /dev listing are then sorted and
 * dealt out to the lowest free numbers. The lookups with a scan argument work on the listing they
 * are given, while those without one take a fresh scan of the live system. Nothing is cached, so a
 * number from the default order can change between calls when devices come or go.
 */
#include "platform/com_ports.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <filesystem>
#include <fstream>
#include <set>
#include <unistd.h>

#include "platform/registry.h"

namespace plat {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), IsDigit);
}

// 0: USB adapter, 1: fixed port, -1: not a serial device we number.
int DeviceGroup(std::string_view name) {
  auto tail = [&](std::string_view prefix) {
    // The size test demands at least one character after the prefix, so "ttyS" alone is refused,
    // as is "ttyUSB0x" for its non-digit tail.
    return name.size() > prefix.size() && name.substr(0, prefix.size()) == prefix &&
           AllDigits(name.substr(prefix.size()));
  };
  if (tail("ttyUSB") || tail("ttyACM")) return 0;
  if (tail("ttyS")) return 1;
  return -1;
}

// "COM7" (any case) -> 7; 0 for any other name.
unsigned ComNumberOfValueName(std::string_view name) {
  // The shortest name that can match has three letters and one digit.
  if (name.size() < 4) return 0;
  for (size_t i = 0; i < 3; ++i) {
    if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i]) return 0;
  }
  std::string_view digits = name.substr(3);
  // "COM0" passes here and still returns 0, so it counts as no port; "COM007" gives 7.
  if (!AllDigits(digits)) return 0;
  unsigned long long n = 0;
  for (char c : digits) {
    n = n * 10 + static_cast<unsigned>(c - '0');
    // Checked after each digit, so n never exceeds UINT_MAX * 10 + 9 and cannot wrap, however long
    // the name is.
    if (n > UINT_MAX) return 0;
  }
  return static_cast<unsigned>(n);
}

struct RegistryPort {
  unsigned number;
  std::string path;
};

// Returns the usable values in the order the registry lists them, not sorted by number. A key that
// cannot be opened or listed gives an empty result, which leaves all numbers to the default order.
std::vector<RegistryPort> RegistryPorts() {
  std::vector<RegistryPort> out;
  RegistryKey key;
  if (RegistryKey::Open(RegHive::LocalMachine, kComPortsKey, key) != RegStatus::Ok) return out;
  std::vector<RegValue> values;
  if (key.EnumValues(values) != RegStatus::Ok) return out;
  for (const RegValue& v : values) {
    if (v.type != RegType::String || v.data.empty()) continue;
    unsigned n = ComNumberOfValueName(v.name);
    if (n == 0) continue;
    std::string path(v.data.begin(), v.data.end());
    // A value may carry a terminator when it was written with one.
    while (!path.empty() && path.back() == '\0') path.pop_back();
    if (path.empty()) continue;
    // Names compare case-insensitively, so "COM3" and "com3" are the same value; keep the first.
    if (std::none_of(out.begin(), out.end(), [&](const RegistryPort& p) { return p.number == n; })) {
      out.push_back({n, std::move(path)});
    }
  }
  return out;
}

bool PathExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

}  // namespace

// Walks both names together, comparing digit runs by value and other characters by byte. i and j
// move separately because equal numbers may be written with different lengths, as in "01" and "1".
bool NaturalLess(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      size_t ie = i, je = j;
      while (ie < a.size() && IsDigit(a[ie])) ++ie;
      while (je < b.size() && IsDigit(b[je])) ++je;
      std::string_view da = a.substr(i, ie - i), db = b.substr(j, je - j);
      // Leading zeros do not change the value; the longer run then is the larger number.
      while (da.size() > 1 && da.front() == '0') da.remove_prefix(1);
      while (db.size() > 1 && db.front() == '0') db.remove_prefix(1);
      // Runs are compared as text and never converted, so their length is unlimited. "10" against
      // "2" is settled by size, 2 digits to 1; with equal sizes, text order is numeric order.
      if (da.size() != db.size()) return da.size() < db.size();
      if (da != db) return da < db;
      i = ie;
      j = je;
      continue;
    }
    if (a[i] != b[j]) {
      // Compared as unsigned, so the order of bytes above 127 does not depend on whether char is
      // signed.
      return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
    }
    ++i;
    ++j;
  }
  // At least one name is used up here, so the one with characters left sorts later: "ttyS" before
  // "ttyS1".
  if ((a.size() - i) != (b.size() - j)) return (a.size() - i) < (b.size() - j);
  return a < b;  // same by value ("ttyS01" / "ttyS1"): any fixed order
}

std::vector<std::string> DefaultSerialDevices(const std::vector<std::string>& devNames) {
  std::vector<std::string> names;
  for (const std::string& n : devNames) {
    if (DeviceGroup(n) >= 0) names.push_back(n);
  }
  // The group outranks the name: ttyUSB10, ttyS0, ttyUSB2, ttyACM0 become ttyACM0, ttyUSB2,
  // ttyUSB10, ttyS0.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    int ga = DeviceGroup(a), gb = DeviceGroup(b);
    if (ga != gb) return ga < gb;
    return NaturalLess(a, b);
  });
  // NaturalLess ties only identical names, so the sort has put duplicates side by side, as unique
  // needs.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::vector<std::string> paths;
  paths.reserve(names.size());
  for (const std::string& n : names) paths.push_back("/dev/" + n);
  return paths;
}

SerialDeviceScan ScanSerialDevices() {
  SerialDeviceScan scan;
  std::error_code ec;
  // A folder that cannot be opened or read further ends the loop without an exception; the names
  // gathered so far are kept.
  for (std::filesystem::directory_iterator it("/dev", ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (DeviceGroup(name) >= 0) scan.devNames.push_back(std::move(name));
  }
  scan.hasHardware = [](const std::string& name) {
    if (DeviceGroup(name) != 1) return true;  // USB nodes exist only while plugged in
    std::ifstream in("/sys/class/tty/" + name + "/type");
    int type = -1;
    if (!(in >> type)) return true;  // cannot tell: let the open decide
    return type != 0;                // 0 is the kernel's "unknown port"
  };
  return scan;
}

std::vector<ComPortEntry> ComPortTable(const SerialDeviceScan& scan) {
  std::vector<ComPortEntry> table;
  std::set<unsigned> taken;
  std::set<std::string> mappedPaths;
  // The path is recorded and tested before it is moved into the entry; afterwards p.path must not
  // be read.
  for (RegistryPort& p : RegistryPorts()) {
    taken.insert(p.number);
    mappedPaths.insert(p.path);
    ComPortEntry e;
    e.number = p.number;
    e.available = PathExists(p.path);
    e.path = std::move(p.path);
    e.fromRegistry = true;
    table.push_back(std::move(e));
  }
  unsigned next = 1;
  for (const std::string& path : DefaultSerialDevices(scan.devNames)) {
    // Paths are matched as exact text, so a registry value that reaches the device through another
    // name, such as a link, does not take it out of the default order.
    if (mappedPaths.count(path) != 0) continue;
    while (taken.count(next) != 0) ++next;
    ComPortEntry e;
    // With COM2 = /dev/ttyUSB0 in the registry and ttyUSB0, ttyUSB1 and ttyS0 present, ttyUSB1
    // gets 1, and ttyS0 gets 3 because 2 is taken. A device without hardware uses up a number too,
    // so its state does not shift the ports after it.
    e.number = next++;
    e.path = path;
    e.available = !scan.hasHardware || scan.hasHardware(path.substr(5));  // after "/dev/"
    table.push_back(std::move(e));
  }
  std::sort(table.begin(), table.end(),
            [](const ComPortEntry& a, const ComPortEntry& b) { return a.number < b.number; });
  return table;
}

std::vector<ComPortEntry> ComPortTable() { return ComPortTable(ScanSerialDevices()); }

std::string ResolveComPort(unsigned n, const SerialDeviceScan& scan) {
  if (n == 0) return {};
  // Availability is not looked at: a known number gives its path even when the device is absent.
  for (const ComPortEntry& e : ComPortTable(scan)) {
    if (e.number == n) return e.path;
  }
  return {};
}

std::string ResolveComPort(unsigned n) {
  if (n == 0) return {};
  // A registry value answers without scanning /dev.
  for (const RegistryPort& p : RegistryPorts()) {
    if (p.number == n) return p.path;
  }
  return ResolveComPort(n, ScanSerialDevices());
}

std::vector<unsigned> AvailableComPorts(const SerialDeviceScan& scan) {
  std::vector<unsigned> numbers;
  for (const ComPortEntry& e : ComPortTable(scan)) {
    if (e.available) numbers.push_back(e.number);
  }
  return numbers;
}

std::vector<unsigned> AvailableComPorts() { return AvailableComPorts(ScanSerialDevices()); }

}  // namespace plat
