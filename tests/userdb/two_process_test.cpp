// Two processes using one user database at once through the shared library: every
// audit event of both arrives whole, and every failed logon of both is counted.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <map>

#include "tests/userdb/admin_library.h"
#include "tests/userdb/audit_log_reader.h"

namespace userdb_test {
namespace {

constexpr int kRounds = 12;

// One process's share: logons right and wrong, and events handed to LogAppend.
int Work(AdminLibrary& lib, const std::u16string& path, uint32_t tag) {
  int failures = 0;
  for (int i = 0; i < kRounds; ++i) {
    LOGON_INFO good = MakeLogon(u"alice", u"a-pass");
    if (lib.UserLogon(path.c_str(), &good) != 0) ++failures;
    LOGON_INFO bad = MakeLogon(u"alice", u"wrong");
    if (lib.UserLogon(path.c_str(), &bad) != USERDB_ERR_PASSWORD) ++failures;
    AUDIT_EVENT event;
    std::memset(&event, 0, sizeof event);
    event.size = AUDIT_EVENT_SIZE;
    event.eventCode = tag + static_cast<uint32_t>(i);
    std::memcpy(event.userName, u"worker", 12);
    std::memcpy(event.text, u"appended at once by two processes", 66);
    if (lib.LogAppend(path.c_str(), &event) != 0) ++failures;
  }
  return failures;
}

TEST(TwoProcesses, NothingLostNothingTorn) {
  AdminLibrary lib;
  ASSERT_TRUE(lib.IsLoaded()) << lib.ErrorText();
  UserDbFolder folder;
  TestDatabase db;
  db.maxFailedLogons = 1000;
  db.options = 0x0008 | 0x0010;  // successful and failed logons
  db.users = {{1, u"alice", u"A", u"", 0x40, {}}};
  const std::vector<TestProfile> profiles = {{1, u"a-pass"}};
  folder.Write(db, &profiles);
  const std::u16string path = folder.DatabasePathW();

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(Work(lib, path, 0x10000) == 0 ? 0 : 1);
  const int mine = Work(lib, path, 0x20000);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the other process saw failures";
  EXPECT_EQ(mine, 0);

  std::map<uint32_t, int> counts;
  for (const AuditRecord& r : ReadAuditFolder(folder.Dir())) {
    EXPECT_TRUE(r.checkOk);
    ++counts[r.code];
  }
  EXPECT_EQ(counts[AUDIT_EVENT_LOGON], 2 * kRounds);
  EXPECT_EQ(counts[AUDIT_EVENT_FAILED_LOGON], 2 * kRounds);
  for (uint32_t tag : {0x10000u, 0x20000u}) {
    for (int i = 0; i < kRounds; ++i) EXPECT_EQ(counts[tag + static_cast<uint32_t>(i)], 1);
  }
  const std::vector<StoredProfile> after = folder.Profiles();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].failedLogons, 2 * kRounds) << "every failed logon of both counted";
}

}  // namespace
}  // namespace userdb_test
