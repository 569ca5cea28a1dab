// Which device password levels have been given on a connection, per device. The cache
// never holds password texts, only the levels given for each device (product type and
// serial number text).
//
// Two matching rules:
//  - Add, Remove and Check: an entry matches when its product type or the given one is
//    0, or when both are equal and the serial texts are equal.
//  - Grant and Revoke look up more loosely: equal product types also match when either
//    serial text is empty (or the given one is null).
// A product type of 0 therefore reaches the first entry, whatever device it belongs to.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class CPasswordCache {
 public:
  static constexpr size_t kSerialSize = 16;  // at most 15 characters and a NUL

  struct Entry {
    int32_t productType = 0;  // 0 matches any device
    uint32_t levels = 0;      // levels given
    uint32_t temporary = 0;   // levels granted for one library operation
    std::array<char, kSerialSize> serial{};
  };

  // Adds levels to the first matching entry, or appends a new entry with them.
  void Add(uint32_t levels, const char* serial, int32_t productType);
  // Clears levels in the first matching entry and drops the entry when it has none
  // left. 1 when an entry matched, else 0.
  int32_t Remove(uint32_t levels, const char* serial, int32_t productType);
  // True when the first matching entry holds every level asked for: its temporary
  // levels while temporary grants are active, else its given levels.
  bool Check(uint32_t levels, const char* serial, int32_t productType) const;
  // Sets the temporary levels of the device's entry (made when missing) and turns
  // temporary grants on.
  void Grant(uint32_t levels, const char* serial, int32_t productType);
  // Clears the device's temporary levels and turns temporary grants off. 0 when the
  // device has no entry.
  int32_t Revoke(const char* serial, int32_t productType);

  bool TemporaryActive() const { return (flags_ & kTemporaryFlag) != 0; }
  void SetTemporaryActive(bool active);

  const std::vector<Entry>& Entries() const { return entries_; }

 private:
  static constexpr uint16_t kTemporaryFlag = 0x0001;

  Entry* FindExact(const char* serial, int32_t productType);
  const Entry* FindExact(const char* serial, int32_t productType) const;
  Entry* FindLoose(const char* serial, int32_t productType);

  std::vector<Entry> entries_;
  uint16_t flags_ = 0;
};
