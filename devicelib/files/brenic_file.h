// The "brenic " data files of header versions 2.48 to 3.05 (file type code 0x030001), read
// only: one downloaded logger of product type 2 with its settings, its readings and the
// calibration series of its humidity channels. The header is "brenic " and the version
// as digit, '.', digit, digit; V = 100 x first + 10 x second + third digit.
//
// Versions 248 to 252 (brenic_file.cpp): a 183-byte block from offset 11
//   11  4  channel present flags (slots 0-3)  15  4  enabled flags
//   19  4  humidity flags                      23 12  start time: six u16
//   35 12  last-reading time: six u16          47  1  bytes per reading set S
//   48  1  interval count (0 as 1)             49  1  interval unit code
//   50 21  description (length byte, 20 characters), then texts 2, 3 and 4 alike
//   134 32 four channel entries: kind code, resolution index, three i16 range values
//   166 1  temperature unit flag               169  4  u16 serial parts
//   173 21 text 5 (used by version 252)
// then 4 firmware bytes (major, minor, 2 unused), u16 readings count N, S x N reading bytes,
// a 673-byte humidity calibration (series count, six u16 header values, ten series of 66
// bytes: point count, i16 reference in tenths, points of u16 value and code byte) and for
// version 252 a u16 extra value. A version-248 file is in the newer layout when its four
// humidity flags are 0 or 1 and its four text lengths at most 20; it then has 11 unused
// bytes before the firmware. The older 2.48 layout holds three channel slots and is turned
// into this one with every field kept (brenic_file.cpp).
//
// Versions 300 to 305 (brenic_file_v3.cpp) keep their settings, counters, calibrations and
// readings in protected blocks: u32 check value 1, the data scrambled, u32 check value 2
// scrambled. Check value 1 is the CRC of the stored data and stored check value 2; check
// value 2 the CRC of the descrambled data. The CRC is the reflected CRC-32 of polynomial
// 0xEDB88320 from 0 with no final inversion.
//
// The scramble of versions 3.00 to 3.05 starts its two running values from a pair that
// the files' own program fixes and that is not known here. Each file's pair is found
// from its first protected block: the pair of this library is tried first, then every
// one of the 65,536 pairs against the block's check value 2; the file is refused unless
// exactly one fits, and its other blocks must fit the same pair.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "devicelib/files/older_data_file.h"

class COlderFileRecords;

// The start values of the scramble's two running values.
struct BrenicScramble {
  uint8_t a = 0;
  uint8_t b = 0;
  friend bool operator==(const BrenicScramble&, const BrenicScramble&) = default;
};
// The pair tried first.
inline constexpr BrenicScramble kBrenicScrambleStart{0x6B, 0x1D};

// The CRC of the protected blocks over n bytes, continued from crc.
uint32_t BrenicBlockCrc(const uint8_t* data, size_t n, uint32_t crc = 0);
// Descrambles n bytes in place, the running values started afresh from the pair.
void DescrambleBrenicBytes(uint8_t* data, size_t n, BrenicScramble start);
// Every start pair under which n stored data bytes, descrambled, have the CRC that the
// stored check value 2, descrambled, gives.
std::vector<BrenicScramble> FindBrenicScrambles(const uint8_t* data, size_t n,
                                                const uint8_t check2[4]);

class CBrenicFile : public COlderDataFile {
 public:
  CBrenicFile(CConnection* owner, const FILE_SAVE_INFO* settings);
  ~CBrenicFile() override;

  uint32_t GetTypeCode() const override;
  // "brenic " and a '.' as the ninth character (VMAPI_ERR_FILE_FORMAT otherwise, and for a
  // file of 12 bytes or less); keeps V.
  bool CheckHeader() override;

  int32_t Version() const { return version_; }

  // MakeSystemTime of the format: the seven values into their fields, the day of the week
  // 0, nothing checked.
  static plat::SYSTEMTIME& MakeSystemTime(plat::SYSTEMTIME& out, uint16_t year, uint16_t month,
                                          uint16_t day, uint16_t hour, uint16_t minute,
                                          uint16_t second, uint16_t milliseconds);

 protected:
  // Reads the header again and loads by its version.
  bool Load(std::unique_ptr<CDevice>& device, uint32_t cycle) override;

 private:
  bool LoadVersion2(std::unique_ptr<CDevice>& device);
  bool LoadVersion3(std::unique_ptr<CDevice>& device);
  // The records of the type-2 logger both layouts describe: product type 2, 8-bit readings
  // until the file says otherwise, and `labels` labels in the product-type record.
  bool PrepareRecords(COlderFileRecords& records, uint16_t labels);
  // A protected block of n data bytes at the position into out (descrambled). False when
  // the file is short or either check fails. The file's first block settles its pair.
  bool ReadCheckedBlock(std::vector<uint8_t>& out, size_t n);

  int32_t version_ = 0;
  std::optional<BrenicScramble> scramble_;  // of the file being loaded
};

struct FileObjectMaker;
std::unique_ptr<CDataFile> MakeBrenicFile(CConnection* connection, const FILE_SAVE_INFO* settings,
                                          const FileObjectMaker& row);
