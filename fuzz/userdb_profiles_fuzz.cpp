// Reads the bytes as the profiles file of a fixed user database of three users (ids 1,
// 2 and 3). The first byte chooses whether the file's own check value is made right
// first. Every user must end up either with a profile of its own or barred.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "userdb/scrambled_body.h"
#include "userdb/user_database.h"

namespace {

void FixCheck(std::vector<uint8_t>& file) {
  if (file.size() < userdb::kCheckValueBytes) return;
  uint8_t check[userdb::kCheckValueBytes];
  const size_t covered = file.size() - userdb::kCheckValueBytes;
  userdb::ComputeFileCheck(file.data(), covered, check);
  std::copy(check, check + userdb::kCheckValueBytes, file.begin() + covered);
}

// A database with users 1, 2 and 3 ("u1" to "u3"), no other settings.
std::vector<uint8_t> Database() {
  userdb::CScrambledBodyWriter body;
  body.WriteU16(0);  // profiles path
  body.WriteU16(0);  // audit-log path
  for (int i = 0; i < 5; ++i) body.WriteU16(0);
  body.WriteU32(0);
  body.WriteU16(0);  // options
  body.WriteU16(0);  // unused texts
  for (uint32_t id = 1; id <= 3; ++id) {
    body.BeginRecord();
    body.WriteU32(id);
    body.WriteUnits(std::u16string(u"u") + static_cast<char16_t>(u'0' + id), true);
    body.WriteUnits(u"", true);
    body.WriteUnits(u"", true);
    body.WriteU16(0x40);
    body.WriteU16(0);
    body.EndRecord();
  }
  std::vector<uint8_t> file = userdb::FileStart(userdb::kUserDatabaseHeader);
  const std::vector<uint8_t> bytes = body.Detach();
  file.insert(file.end(), bytes.begin(), bytes.end());
  file.resize(file.size() + userdb::kCheckValueBytes);
  FixCheck(file);
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static std::vector<uint8_t> database = Database();
  std::vector<uint8_t> dbFile = database;
  CUserDatabase db;
  if (db.ParseDatabase(dbFile) != 0 || db.Users().size() != 3) {
    std::fprintf(stderr, "the fixed database does not load\n");
    std::abort();
  }
  std::vector<uint8_t> file(data + 1, data + size);
  if ((data[0] & 1) != 0) FixCheck(file);
  if (db.ParseProfiles(file) != 0) return 0;
  for (const USER_RECORD& user : db.Users()) {
    const bool own = (user.flags & (kUserNoProfile | kUserDamaged)) == 0;
    if (!own && !db.IsBarred(user)) {
      std::fprintf(stderr, "a user without a sound profile is not barred\n");
      std::abort();
    }
  }
  return 0;
}
