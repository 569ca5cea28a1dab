// Reads the bytes as a user database. The first byte chooses whether the file's own
// check value is made right first, so that the reader gets past it to the records.
// Whatever loads must keep every text within its field, and the logon record filled
// from any user must stay within the buffers it was given.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "userdb/logon_rules.h"
#include "userdb/scrambled_body.h"
#include "userdb/user_database.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool fixCheck = (data[0] & 1) != 0;
  std::vector<uint8_t> file(data + 1, data + size);
  if (fixCheck && file.size() >= userdb::kCheckValueBytes) {
    uint8_t check[userdb::kCheckValueBytes];
    const size_t covered = file.size() - userdb::kCheckValueBytes;
    userdb::ComputeFileCheck(file.data(), covered, check);
    std::copy(check, check + userdb::kCheckValueBytes, file.begin() + covered);
  }
  CUserDatabase db;
  if (db.ParseDatabase(file) != 0) return 0;
  for (const USER_RECORD& user : db.Users()) {
    if (user.userName.size() > 127 || user.fullName.size() > 255 ||
        user.description.size() > 255) {
      std::fprintf(stderr, "a text longer than its field\n");
      std::abort();
    }
    for (const std::string& group : user.groups) {
      if (group.size() > 255) {
        std::fprintf(stderr, "a group name longer than its field\n");
        std::abort();
      }
    }
    LOGON_INFO info{};
    FillLogonInfo(user, info, 90);
    // Exactly the length asked for: the names and their terminators must fit.
    std::vector<char16_t> groups(info.groupLength);
    info.groups = groups.data();
    FillLogonInfo(user, info, 90);
  }
  return 0;
}
