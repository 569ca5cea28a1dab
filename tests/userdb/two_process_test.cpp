// Two processes using one user database at once through the shared library: every
// audit event of both arrives whole, and every failed logon of both is counted.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <vector>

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

// Sixteen processes guess alice's password at the same moment against a limit of 3: the
// count, the barred test and the compare are one step, so only C + 1 guesses are ever
// compared and every one of them is counted; the rest are refused as barred.
TEST(TwoProcesses, ParallelGuessesStopAtTheLimit) {
  AdminLibrary lib;
  ASSERT_TRUE(lib.IsLoaded()) << lib.ErrorText();
  UserDbFolder folder;
  TestDatabase db;
  db.maxFailedLogons = 3;
  db.options = 0x0010;  // failed logons
  db.users = {{1, u"alice", u"A", u"", 0x40, {}}};
  const std::vector<TestProfile> profiles = {{1, u"a-pass"}};
  folder.Write(db, &profiles);
  const std::u16string path = folder.DatabasePathW();

  constexpr int kGuessers = 16;
  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < kGuessers; ++i) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(start[1]);
      char go = 0;
      // Every guesser waits here until the parent lets all of them go at once.
      if (::read(start[0], &go, 1) != 0) _exit(3);
      LOGON_INFO guess = MakeLogon(u"alice", u"guess");
      const int r = lib.UserLogon(path.c_str(), &guess);
      _exit(r == USERDB_ERR_PASSWORD ? 0 : r == USERDB_ERR_BARRED ? 1 : 2);
    }
    children.push_back(child);
  }
  ::close(start[0]);
  ::close(start[1]);
  int compared = 0;
  int barred = 0;
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    const int code = WEXITSTATUS(status);
    EXPECT_LT(code, 2) << "a guess ended with neither a compare nor a refusal";
    compared += code == 0 ? 1 : 0;
    barred += code == 1 ? 1 : 0;
  }
  EXPECT_EQ(compared, 4);
  EXPECT_EQ(barred, kGuessers - 4);
  const std::vector<StoredProfile> after = folder.Profiles();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].failedLogons, 4);
  int failedEvents = 0;
  for (const AuditRecord& r : ReadAuditFolder(folder.Dir())) {
    EXPECT_TRUE(r.checkOk);
    failedEvents += r.code == AUDIT_EVENT_FAILED_LOGON ? 1 : 0;
  }
  EXPECT_EQ(failedEvents, kGuessers) << "every guess has its line";
}

}  // namespace
}  // namespace userdb_test
