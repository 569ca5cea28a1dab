// A reader of audit-log files for the tests (nothing in the system reads them back):
// the header, the reserved word and every record, each unscrambled from key position 0
// at its own first byte and its check value tested.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/systemtime.h"

namespace userdb_test {

struct AuditRecord {
  plat::SYSTEMTIME time{};
  int32_t bias = 0;
  uint8_t daylight = 0;
  uint32_t code = 0;
  std::u16string user;
  std::u16string text;
  bool checkOk = false;
};

struct AuditLogFile {
  std::vector<AuditRecord> records;
  size_t recordBytes = 0;  // bytes of the records (file size less header and reserved word)
};

// nullopt when the header or reserved word is wrong, or the records do not fill the
// file exactly (a torn or foreign record).
std::optional<AuditLogFile> ReadAuditLog(const std::vector<uint8_t>& file);

// Every file "Velmora *" in the folder, read; an unreadable one fails the test.
std::vector<AuditRecord> ReadAuditFolder(const std::filesystem::path& folder);

}  // namespace userdb_test
