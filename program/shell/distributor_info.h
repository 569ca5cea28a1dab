// The contact data of the firm that supplied the program: read from the small binary file
// beside the program ("velmora.dci"), or the default texts of the string table when that
// file is missing or damaged. The About box shows it; the update check and the home-page
// command take their web address from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The record as the file stores it from its size field on: six texts of 128 bytes, each
// ending with a NUL inside its field, and 8 zero bytes.
struct DISTRIBUTOR_INFO {
  int32_t size = 0;
  char firm[128] = {};
  char address[128] = {};
  char telephone[128] = {};
  char fax[128] = {};
  char email[128] = {};
  char web[128] = {};
  uint8_t reserved[8] = {};
};
static_assert(offsetof(DISTRIBUTOR_INFO, firm) == 4);
static_assert(offsetof(DISTRIBUTOR_INFO, web) == 644);
static_assert(offsetof(DISTRIBUTOR_INFO, reserved) == 772);
static_assert(sizeof(DISTRIBUTOR_INFO) == 780);

inline constexpr int32_t kDistributorInfoSize = 780;
// The file: a 32-byte header text, the format version, the stored record size, the record
// from its offset 4 on, and a CRC-32 over every byte before it.
inline constexpr size_t kDistributorHeaderSize = 32;
inline constexpr char kDistributorHeader[kDistributorHeaderSize + 1] =
    "Distributor Information\nv1.00\n\x1A\xE1";
inline constexpr uint32_t kDistributorFormatVersion = 1;

// 1 when the file at `path` is a valid distributor file and its record was copied into
// `record` (as far as both hold it; every text ends with a NUL inside its field); else 0,
// and a damaged file empties the record's texts. A missing file leaves the record as it
// was. Nothing is reported either way.
int ReadDistributorInfo(const std::string& path, DISTRIBUTOR_INFO* record);

// The six texts from the display language's strings 160 to 165. Nonzero when the firm's
// name is not empty; 0 (and nothing loaded) for a record that is absent or too small.
int LoadDistributorDefaults(DISTRIBUTOR_INFO* record);

// The common reflected CRC-32 (polynomial 0x04C11DB7, initial value and final XOR all
// ones) of `size` bytes.
uint32_t DistributorCrc32(const uint8_t* data, size_t size);
