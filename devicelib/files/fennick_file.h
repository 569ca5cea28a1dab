// The Fennick data file: the older single-trip file of one downloaded type-4 logger, read
// only. Loading it rebuilds a type-4 device whose memory images hold what a download of the
// logger would have given: its settings go through the device's own programming into its
// header, its readings into its reading memory.
//
// Layout (all numbers little-endian; a "text n" field is n bytes holding a text that ends at
// its first NUL; times are u32 seconds since 1970 less 8 hours):
//   0   header text "Fennick Data File" (21 bytes), 21-23 zero, 24 firmware (major x 10 +
//       minor), 25 serial (text 16), 41 firmware major, minor and sub-code (u16 each),
//       47 hardware major + 1 and minor (u16 each), 51 times A (programmed), B (clock
//       reference) and C (first reading), 63 two unused u32, 71 V1 (u32), 75 unused u32,
//       79 status value, 81 channel count N, 83 V2 (channel divisor), 85 four unused u16;
//   89  N channel blocks of 89 bytes; then the tail: memory flag, memory size in bits,
//       readings count, four flags, interval unit and count, battery, V3, the reading area's
//       address and start, two counted custom texts, description, identifier, V4, the
//       identifier byte, an option word, the year offset, the reading data and a u32
//       running sum of every byte from offset 25 to the end of the reading data.
#pragma once

#include <cstdint>
#include <memory>

#include "devicelib/files/file_types.h"
#include "devicelib/stream/data_file.h"

class CDevice;

class CFennickFile final : public CDataFile {
 public:
  // The most channel blocks a file may hold.
  static constexpr uint16_t kMaxChannels = 16;

  CFennickFile(CConnection* owner, const FILE_SAVE_INFO* settings);
  ~CFennickFile() override;

  uint32_t GetTypeCode() const override { return kFileTypeFennick; }
  // Bytes 21 to 23 must be zero (else VMAPI_ERR_FILE_VERSION with the path) and the
  // firmware of byte 24 one the type-4 model serves (else its version error).
  bool CheckHeader() override;
  // Rebuilds the type-4 device of log cycle 0 (another: VMAPI_ERR_NO_LOG_CYCLE with the
  // path). The caller owns the device, also when the load fails. Every count, size and
  // offset of the file is checked before use; a load that fails without a code of its own
  // records VMAPI_ERR_FILE_CORRUPT with the path.
  bool LoadDevice(CDevice** device, uint32_t cycle) override;

 private:
  bool Load(CDevice** device, uint32_t cycle);
};

std::unique_ptr<CDataFile> MakeFennickFile(CConnection* connection, const FILE_SAVE_INFO* settings,
                                           const FileObjectMaker& row);
