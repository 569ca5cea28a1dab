// How the compact data file gets a device's image in and out of a log cycle. The file
// owns the cycle's frame (length, product type, running checksum); what lies between
// belongs to the device class. Keeping that behind this small interface lets the format
// be exercised with a stand-in device.
#pragma once

#include <cstdint>
#include <memory>

#include "vmapi.h"
#include "vmapi_files.h"

class CDataFile;
struct DEVICE_RECORDS;

class CCompactDeviceSections {
 public:
  virtual ~CCompactDeviceSections() = default;

  // The product type the device's log cycle is stored under (its product id without bit
  // 0x10000). False when the device does not answer; the error is recorded.
  virtual bool GetProductType(CDevice& device, uint32_t& productType) = 0;
  // Writes the device image at the file's position, from the records the save read once.
  // False with the error recorded.
  virtual bool SaveImage(CDevice& device, CDataFile& file, const DEVICE_RECORDS& records) = 0;
  // A new device of productType working for connection; null when the type has no
  // device class.
  virtual std::unique_ptr<CDevice> MakeDevice(CConnection* connection, uint32_t productType) = 0;
  // Reads the device image at the file's position. False with the error recorded; it
  // must never read or allocate more than the file can hold.
  virtual bool LoadImage(CDevice& device, CDataFile& file) = 0;
  // Fills what the device knows of the summary: product type, texts, start, interval and
  // number of readings, and the finish for product type 7 (the file computes the others).
  virtual bool Describe(CDevice& device, FILE_SUMMARY& summary) = 0;
};

// The sections of the library's own device classes.
CCompactDeviceSections& LibraryDeviceSections();

// True when a device image's stored running checksum is to be compared with the one
// computed while reading it: the library option LIB_OPTION_VERIFY_CHECKSUMS (on by
// default). Every data-file format that frames a device image asks here.
bool StoredChecksumsVerified();
