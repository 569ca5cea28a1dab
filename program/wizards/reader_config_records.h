// The records of one device that the reader and base-station configuration pages edit in
// memory: copies of its information, settings and extended records, read and written at
// byte offsets, handed back to the device when a page stores. The upload later writes the
// device's records as they then stand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "program/document/logger.h"

class CTaskCommWizData;

class CConfigRecords {
 public:
  explicit CConfigRecords(CLogger* device);

  CLogger* Device() const { return device_; }
  LOGGER_INFO& Info() { return info_; }
  const LOGGER_INFO& Info() const { return info_; }
  DISPLAY_INFO& Display() { return display_; }
  const DISPLAY_INFO& Display() const { return display_; }
  bool HasExtended() const { return !extended_.empty(); }

  // Little-endian fields of the extended record; 0 (nothing written) past its end.
  uint16_t U16(size_t offset) const;
  uint32_t U32(size_t offset) const;
  double F64(size_t offset) const;
  void SetU16(size_t offset, uint16_t value);
  void SetU32(size_t offset, uint32_t value);
  void SetF64(size_t offset, double value);
  // A text field of `size` bytes (code page of the library) as UTF-8, and back (see
  // PutFieldText).
  std::string Text(size_t offset, size_t size) const;
  void SetText(size_t offset, size_t size, const std::string& utf8, size_t limit = SIZE_MAX);

  // The settings record's doubles at an offset from its start (the product fields).
  double DisplayF64(size_t offset) const;
  void SetDisplayF64(size_t offset, double value);

  // The device takes the edited records.
  void Commit();
  // The extended record as edited, allocated for a device to take; null without one.
  EXTENDED_INFO* ExtendedCopy() const;

 private:
  CLogger* device_;
  LOGGER_INFO info_{};
  DISPLAY_INFO display_{};
  std::vector<uint8_t> extended_;
};

// The devices the configuration pages work on: every item of the list in check state 1
// whose device holds an extended record, in list order. None without a list.
std::vector<CLogger*> ConfiguredDevices(CTaskCommWizData* list);

// Writes `utf8` into a text field of `size` bytes in the library's code page: cut to
// `limit` bytes (what the device keeps) and never to more than the field holds with its
// terminating zero; the rest of the field is zeroed.
void PutFieldText(char* field, size_t size, const std::string& utf8, size_t limit = SIZE_MAX);
