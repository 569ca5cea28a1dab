/*
 * Reads a distributor file into a record of fixed-width texts, or fills the same texts from
 * strings 160 to 165. ReadDistributorInfo loads the whole file, checks its length, header, format
 * version and CRC, and only then copies; TextFields fixes the field order for both ways. The
 * caller must set the record's size beforehand: both ways test it, and neither changes it.
 */
#include "program/shell/distributor_info.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <vector>

#include "program/binding/resource_module.h"

namespace {

constexpr size_t kVersionOffset = 32;
constexpr size_t kSizeOffset = 36;
constexpr size_t kRecordOffset = 40;
constexpr size_t kCheckSize = 4;
// A real file is 820 bytes; anything far larger is not one and is not read.
constexpr std::streamoff kMaxFileSize = 64 * 1024;

uint32_t LittleEndian32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// The record's fields after its size field, in stored order, with their widths.
struct Field {
  char* text;
  size_t size;
};

std::array<Field, 6> TextFields(DISTRIBUTOR_INFO* r) {
  return {{{r->firm, sizeof r->firm},
           {r->address, sizeof r->address},
           {r->telephone, sizeof r->telephone},
           {r->fax, sizeof r->fax},
           {r->email, sizeof r->email},
           {r->web, sizeof r->web}}};
}

void ClearAfterSize(DISTRIBUTOR_INFO* record) {
  for (Field f : TextFields(record)) std::memset(f.text, 0, f.size);
  std::memset(record->reserved, 0, sizeof record->reserved);
}

// Copies `count` bytes of the stored record (from its offset 4 on) into the fields.
void CopyStored(DISTRIBUTOR_INFO* record, const uint8_t* stored, size_t count) {
  size_t at = 0;
  for (Field f : TextFields(record)) {
    // A stored record may end early: the copy then stops inside or after a field, and the fields
    // not reached keep the zeros the caller put there.
    const size_t n = std::min(f.size, count - at);
    std::memcpy(f.text, stored + at, n);
    at += n;
    // A text always ends inside its own field, whatever the file held.
    f.text[f.size - 1] = '\0';
    if (at == count) return;
  }
  std::memcpy(record->reserved, stored + at, std::min(sizeof record->reserved, count - at));
}

const std::array<uint32_t, 256>& CrcTable() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  return table;
}

}  // namespace

uint32_t DistributorCrc32(const uint8_t* data, size_t size) {
  const auto& table = CrcTable();
  // Starting from all ones and inverting at the end is the usual CRC-32 form; empty data gives 0.
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

int ReadDistributorInfo(const std::string& path, DISTRIBUTOR_INFO* record) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return 0;
  file.seekg(0, std::ios::end);
  const std::streamoff length = file.tellg();
  // An empty, oversized or unreadable file returns 0 with the record untouched, whereas one that
  // fails the checks below clears it.
  if (length <= 0 || length > kMaxFileSize) return 0;
  file.seekg(0, std::ios::beg);
  std::vector<uint8_t> bytes(static_cast<size_t>(length));
  if (!file.read(reinterpret_cast<char*>(bytes.data()), length) || file.gcount() != length) return 0;

  const size_t n = bytes.size();
  // The length test comes first because the later ones index into the bytes.
  bool valid = n > kRecordOffset + kCheckSize &&
               std::memcmp(bytes.data(), kDistributorHeader, kDistributorHeaderSize) == 0 &&
               LittleEndian32(&bytes[kVersionOffset]) == kDistributorFormatVersion &&
               LittleEndian32(&bytes[n - kCheckSize]) == DistributorCrc32(bytes.data(), n - kCheckSize);
  // The stored size counts its own 4 bytes: a smaller one holds no record at all.
  const auto stored = valid ? static_cast<int32_t>(LittleEndian32(&bytes[kSizeOffset])) : 0;
  // The size was read as signed, so one with its top bit set is negative and is refused here too.
  if (stored < 4) valid = false;
  if (!valid) {
    if (record != nullptr && record->size > 4) ClearAfterSize(record);
    return 0;
  }
  if (record == nullptr) return 1;
  ClearAfterSize(record);
  if (record->size <= 4) return 1;
  // Counts the size field too, as the stored size does: an 820-byte file gives 820 - 4 - 36 = 780,
  // so at most 776 bytes are copied from offset 40.
  const size_t present = n - kCheckSize - kSizeOffset;
  const size_t whole = std::min({static_cast<size_t>(record->size), static_cast<size_t>(stored), present,
                                 sizeof(DISTRIBUTOR_INFO)});
  CopyStored(record, &bytes[kRecordOffset], whole - 4);
  return 1;
}

int LoadDistributorDefaults(DISTRIBUTOR_INFO* record) {
  // The defaults need room for the whole record; with less, nothing is written.
  if (record == nullptr || record->size < kDistributorInfoSize) return 0;
  uint32_t id = 160;
  for (Field f : TextFields(record)) LoadDisplayString(id++, f.text, static_cast<int>(f.size));
  return record->firm[0] != '\0' ? 1 : 0;
}
