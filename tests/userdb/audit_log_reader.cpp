/*
 * Turns the bytes of audit logs back into records. ReadAuditFolder picks the files by name and
 * hands their bytes to ReadAuditLog, which checks the header and then walks from record to record
 * until the bytes run out. A record whose check value is wrong does not end the walk: it is kept
 * with checkOk false, for the test to judge.
 */
#include "tests/userdb/audit_log_reader.h"

#include <gtest/gtest.h>

#include "tests/userdb/test_scrambler.h"
#include "tests/userdb/user_db_writer.h"

namespace userdb_test {
namespace {

const std::string kLogHeader("Doridu Vizuzeze Log\nv1.00\n\x1A\xE1", 28);
// A name or text of at most 63 characters with its NUL.
constexpr size_t kMaxTextUnits = 64;

}  // namespace

std::optional<AuditLogFile> ReadAuditLog(const std::vector<uint8_t>& file) {
  const size_t start = kLogHeader.size() + 4;
  // The size test comes first so that the reads after it stay inside the file. A file of exactly
  // 28 + 4 = 32 bytes passes and has no records.
  if (file.size() < start || std::string(file.begin(), file.begin() + 28) != kLogHeader ||
      GetCheck(file.data() + kLogHeader.size()) != 0) {
    return std::nullopt;
  }
  AuditLogFile log;
  log.recordBytes = file.size() - start;
  size_t pos = start;
  while (pos < file.size()) {
    BodyReader r(file.data() + pos, file.size() - pos);
    AuditRecord rec;
    uint16_t t[8];
    for (uint16_t& f : t) {
      if (!r.U16(f)) return std::nullopt;
    }
    rec.time = {t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7]};
    uint32_t bias = 0;
    if (!r.U32(bias) || !r.Bytes(&rec.daylight, 1) || !r.U32(rec.code) ||
        !r.Text(kMaxTextUnits, rec.user) || !r.Text(kMaxTextUnits, rec.text)) {
      return std::nullopt;
    }
    rec.bias = static_cast<int32_t>(bias);
    rec.checkOk = r.EndRecord();
    // Keeps pos from passing the end, so the loop finishes exactly at the file size or the whole
    // read fails.
    if (r.Position() > file.size() - pos) return std::nullopt;
    pos += r.Position();
    log.records.push_back(rec);
  }
  return log;
}

std::vector<AuditRecord> ReadAuditFolder(const std::filesystem::path& folder) {
  std::vector<AuditRecord> all;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    // Searching back from position 0 can match only at the start of the name, which makes this a
    // prefix test.
    if (entry.path().filename().string().rfind("Velmora ", 0) != 0) continue;
    const std::optional<AuditLogFile> log = ReadAuditLog(ReadBytes(entry.path()));
    EXPECT_TRUE(log.has_value()) << entry.path();
    if (log) all.insert(all.end(), log->records.begin(), log->records.end());
  }
  return all;
}

}  // namespace userdb_test
