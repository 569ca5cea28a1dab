// The older "Logger Data File" (file type code 0x010001), read only: one downloaded logger
// of product type 1, 2 or 3 with up to ten sensor channels, their ranges and humidity
// calibrations, and the raw bits of its readings.
//
// Layout (little-endian; a "text n" is an n-byte field whose text ends at its first NUL and
// never takes the last byte; a "time" is seconds since 1970, counted 8 hours ahead of UTC):
//   0   16  "Logger Data File"          17  1  data version v (0 to 3)
//   18   2  zero                        20  1  product type of the header check
//   21   1  firmware of the header check (major x 10 + minor)
//   22   1  product type g (1, 2 or 3)  23 10  text 10: serial number
//   33   6  u16 firmware major, minor and (v >= 3 only) sub-code
//   s   82  head: u16 hardware major and minor, time A (programmed), 4 unused, time B
//           (clock reference), time C (first reading), 8 unused, u32 V1, 4 unused, u16
//           status, u16 channel count N (at most 10), u16 V2, 40 unused (s = 37, or 39
//           from v 3)
//   N channel blocks: (v >= 1) 1 unused, kind (1 temperature, 2 humidity, 3 composite,
//     5 counter), sub-kind, u16 enabled, 2 unused, u16 mode, text 25 name, 28 unused,
//     text 6 unit text, code-scale byte, code-option byte, ranges (v >= 3: three floats,
//     else three i16), i16 Q1, i16 Q2, i8 decimals D, shift bits, bits per reading, u16 raw
//     limits A and B, 4 unused, and for counters (unit mask 4) 10 bytes of settings.
//     Version 0 pads the area to ten channels with blocks of 91 bytes.
//   tail: memory flag, u32 memory bits, u32 readings count, u16 flags F1-F4, interval unit
//     and count, 13 unused, u16 battery, two humidity calibration sections of 425 bytes, u16
//     V5, V3, 16 unused, u32 reading-area values A (size) and B (start), 6 unused, and from
//     v 3 two custom texts each behind its u16 length
//   type block: types 1 and 3: text 25 description, text 5 identifier, u16 trip, identifier
//     byte, u16 option word, u16 year offset; type 2: ten texts 25, text 25 description and
//     from v 2 three u16 words
//   the reading data (every byte up to the last four) and a u32 checksum: the 32-bit byte
//   sum of everything from offset 22 up to the end of the reading data.
#pragma once

#include <cstdint>
#include <memory>

#include "devicelib/files/older_data_file.h"

inline constexpr uint64_t kLoggerFileVersionOffset = 17;
inline constexpr uint64_t kLoggerFileTypeOffset = 22;
inline constexpr uint32_t kLoggerFileMaxChannels = 10;
inline constexpr uint32_t kLoggerFileCalibrationSize = 425;
inline constexpr uint32_t kLoggerFileSeriesSize = 42;

class CLoggerFile : public COlderDataFile {
 public:
  CLoggerFile(CConnection* owner, const FILE_SAVE_INFO* settings);
  ~CLoggerFile() override;

  uint32_t GetTypeCode() const override;
  // The data version below 4, bytes 18 and 19 zero, and the firmware of bytes 20 and 21
  // one that the product type's model (for type 1, or else the type-3 model) accepts.
  bool CheckHeader() override;

  uint8_t DataVersion() const { return version_; }

 protected:
  bool Load(std::unique_ptr<CDevice>& device, uint32_t cycle) override;

 private:
  uint8_t version_ = 0;
};

struct FileObjectMaker;
std::unique_ptr<CDataFile> MakeLoggerFile(CConnection* connection, const FILE_SAVE_INFO* settings,
                                          const FileObjectMaker& row);
