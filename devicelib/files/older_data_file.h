// The base of the readers of the older read-only data files ("Logger Data File",
// "brenic 1.00", "brenic " 2.48 to 3.05): what their loads share of the stream. A load that
// fails always leaves an error: one that ends without a code of its own records the file
// as damaged (VMAPI_ERR_FILE_CORRUPT) with its path. The formats are never written: a
// save to their codes is refused by the base (VMAPI_ERR_UNSUPPORTED) and the file is left
// as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "devicelib/stream/data_file.h"

class COlderDataFile : public CDataFile {
 public:
  COlderDataFile(CConnection* owner, const FILE_SAVE_INFO* settings);
  ~COlderDataFile() override;

  // Loads the file's one logger through Load. The device goes to the caller only on
  // success; on failure *device is null and an error is recorded.
  bool LoadDevice(CDevice** device, uint32_t cycle) final;

 protected:
  // The format's load: leaves the device in device (which is dropped on failure).
  virtual bool Load(std::unique_ptr<CDevice>& device, uint32_t cycle) = 0;

  // Records VMAPI_ERR_FILE_CORRUPT with the path; false.
  bool Refuse() const;
  // The bytes of the file from the position on; false when they cannot be told.
  bool BytesLeft(uint64_t& left);
  // Reads past n bytes (they count in the running checksum).
  bool Skip(uint64_t n);
  bool ReadByte(uint8_t& out) { return Read(&out, 1); }
  // Reads n bytes into out (resized). The caller has checked n against the file.
  bool ReadBytes(std::vector<uint8_t>& out, size_t n);
  // Reads the length bytes of reading data at the position: refused as damage unless the
  // file holds them and a memory of `memory` bytes takes them.
  bool ReadReadings(uint64_t length, uint64_t memory, std::vector<uint8_t>& out);
  // The code recorded on the owner connection (or the thread's last error), 0 for none.
  int32_t RecordedError() const;
};
