// The exports of the shared library beyond the logon rules: version, policy, group
// names, the change-due flag, verification and the audit log as a caller appends to it.
#include <gtest/gtest.h>

#include <ctime>

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "tests/userdb/admin_library.h"
#include "tests/userdb/audit_log_reader.h"

namespace userdb_test {
namespace {

class AdminExports : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(lib.IsLoaded()) << lib.ErrorText(); }

  // A database with alice (id 3, password "pw") and her profile.
  void WriteAlice(TestDatabase db, plat::SYSTEMTIME lastChange = {2026, 1, 4, 1, 12, 0, 0, 0},
                  uint16_t flags = 0x40) {
    db.users = {{3, u"alice", u"Alice A.", u"Lab", flags, {u"Admin", u"Review", u"Signers"}}};
    std::vector<TestProfile> profiles = {{3, u"pw", true, lastChange, 0}};
    folder.Write(db, &profiles);
  }

  AdminLibrary lib;
  UserDbFolder folder;
};

TEST_F(AdminExports, VersionRecordOnlyForItsOwnSize) {
  ADMIN_VERSION_INFO info{};
  info.cbSize = 16;
  info.dwMajorVersion = 0xAAAA;
  EXPECT_EQ(lib.DllGetVersion(&info), 1);
  EXPECT_EQ(info.dwMajorVersion, 0xAAAAu);
  EXPECT_EQ(lib.DllGetVersion(nullptr), 1);
  info.cbSize = 20;
  EXPECT_EQ(lib.DllGetVersion(&info), 0);
  EXPECT_EQ(info.dwMajorVersion, 1u);
  EXPECT_EQ(info.dwMinorVersion, 0u);
  EXPECT_EQ(info.dwBuildNumber, 16u);
  EXPECT_EQ(info.dwPlatformID, 1u);
}

TEST_F(AdminExports, PolicyAndAuditBits) {
  struct Case {
    uint16_t options;
    uint32_t size;
    uint32_t auditBits;  // 0xEEEEEEEE: left as it was
  };
  const Case cases[] = {
      {0x0FF8, 20, 0x7F}, {0x0080, 20, 0}, {0x0008, 20, 0x01}, {0x0200, 20, 0x04},
      {0x0400, 20, 0x40}, {0x0FF8, 16, 0xEEEEEEEE},
  };
  for (const Case& c : cases) {
    TestDatabase db;
    db.idleMinutes = 15;
    db.maxFailedLogons = 4;
    db.logonFlags = 5;
    db.minPasswordLength = 8;
    db.options = c.options;
    WriteAlice(db);
    USER_POLICY policy;
    std::memset(&policy, 0xEE, sizeof policy);
    policy.size = c.size;
    ASSERT_EQ(lib.GetUserProfile(folder.DatabasePathW().c_str(), &policy), 0);
    EXPECT_EQ(policy.logonFlags, 5u);
    EXPECT_EQ(policy.minPasswordLength, 8);
    EXPECT_EQ(policy.maxFailedLogons, 4);
    EXPECT_EQ(policy.idleMinutes, 15u);
    EXPECT_EQ(policy.auditBits, c.auditBits) << std::hex << c.options << " size " << c.size;
  }
  // A record that says it is smaller than the settings is refused and nothing is written
  // past what it claims.
  for (uint32_t size : {0u, 4u, 12u, 15u}) {
    SCOPED_TRACE(size);
    uint8_t bytes[sizeof(USER_POLICY)];
    std::memset(bytes, 0xEE, sizeof bytes);
    std::memcpy(bytes, &size, sizeof size);
    USER_POLICY* policy = reinterpret_cast<USER_POLICY*>(bytes);
    EXPECT_EQ(lib.GetUserProfile(folder.DatabasePathW().c_str(), policy), USERDB_ERR_RECORD);
    for (size_t i = 4; i < sizeof bytes; ++i) ASSERT_EQ(bytes[i], 0xEE) << i;
  }
  EXPECT_EQ(lib.GetUserProfile(folder.DatabasePathW().c_str(), nullptr), USERDB_ERR_RECORD);
}

TEST_F(AdminExports, GroupNamesAskForTheirLengthThenFill) {
  WriteAlice(TestDatabase{});
  const std::u16string path = folder.DatabasePathW();
  // 1 + (5 + 1) + (6 + 1) + (7 + 1)
  LOGON_INFO info = MakeLogon(u"alice", u"pw");
  ASSERT_EQ(lib.UserLogon(path.c_str(), &info), 0);
  EXPECT_EQ(info.groupLength, 22u);
  EXPECT_EQ(info.userId, 3u);
  EXPECT_EQ(std::u16string(info.description), u"Lab");

  std::vector<char16_t> buffer(22, u'#');
  info = MakeLogon(u"alice", u"pw");
  info.groups = buffer.data();
  info.groupLength = 21;
  ASSERT_EQ(lib.UserVerify(path.c_str(), &info), 0);
  EXPECT_EQ(info.groupLength, 22u);
  EXPECT_EQ(buffer[0], u'#') << "a buffer too small is left alone";

  info.groupLength = 22;
  ASSERT_EQ(lib.UserVerify(path.c_str(), &info), 0);
  EXPECT_EQ(info.groupLength, 22u);
  const std::u16string expected(u"Admin\0Review\0Signers\0\0", 22);
  EXPECT_EQ(std::u16string(buffer.data(), buffer.size()), expected);
}

TEST_F(AdminExports, PasswordChangeDueAfterTheLifetime) {
  const int64_t now = plat::GetClock().NowMs();
  const int64_t day = 24LL * 3600 * 1000;
  struct Case {
    uint16_t lifetime;
    int64_t ageMs;
    uint16_t flags;  // the user's flags
    uint32_t result;
  };
  const Case cases[] = {
      {90, 90 * day + 23 * 3600 * 1000, 0x40, LOGON_FLAG_MAY_CHANGE_PASSWORD},
      {90, 91 * day + 3600 * 1000, 0x40,
       LOGON_FLAG_MAY_CHANGE_PASSWORD | LOGON_FLAG_PASSWORD_CHANGE_DUE},
      {90, 91 * day + 3600 * 1000, 0, LOGON_FLAG_PASSWORD_CHANGE_DUE},
      {0, 5000 * day, 0x40, LOGON_FLAG_MAY_CHANGE_PASSWORD},
  };
  for (const Case& c : cases) {
    TestDatabase db;
    db.lifetimeDays = c.lifetime;
    plat::SYSTEMTIME changed{};
    ASSERT_TRUE(plat::MsToSystemTime(now - c.ageMs, changed));
    WriteAlice(db, changed, c.flags);
    LOGON_INFO info = MakeLogon(u"alice", u"pw");
    ASSERT_EQ(lib.UserLogon(folder.DatabasePathW().c_str(), &info), 0);
    EXPECT_EQ(info.flags, c.result) << c.lifetime << " " << c.ageMs / day;
  }
  // A change before 1900 counts from 1 January 1970 instead: with a lifetime between
  // the days since 1970 and the days since 1901, only the change of 1901 is due.
  for (const auto& [year, due] : {std::pair<uint16_t, bool>{1899, false}, {1901, true}}) {
    TestDatabase db;
    db.lifetimeDays = 30000;
    WriteAlice(db, {year, 12, 0, 31, 0, 0, 0, 0});
    LOGON_INFO info = MakeLogon(u"alice", u"pw");
    ASSERT_EQ(lib.UserLogon(folder.DatabasePathW().c_str(), &info), 0);
    EXPECT_EQ((info.flags & LOGON_FLAG_PASSWORD_CHANGE_DUE) != 0, due) << year;
  }
}

TEST_F(AdminExports, VerifyDatabaseByEitherPath) {
  TestDatabase db;  // settings, no users: the profiles file is not needed
  folder.Write(db, nullptr);
  EXPECT_EQ(lib.VerifyDatabaseW(folder.DatabasePathW().c_str()), 0);
  EXPECT_EQ(lib.VerifyDatabaseA(folder.DatabasePath().c_str()), 0);
  WriteAlice(db);
  std::filesystem::remove(folder.ProfilesPath());
  EXPECT_EQ(lib.VerifyDatabaseW(folder.DatabasePathW().c_str()), USERDB_ERR_PROFILES);
  const std::u16string missing = folder.DatabasePathW() + u".none";
  EXPECT_EQ(lib.VerifyDatabaseW(missing.c_str()), USERDB_ERR_OPEN);
  EXPECT_EQ(lib.VerifyDatabaseW(nullptr), USERDB_ERR_OPEN);
}

TEST_F(AdminExports, LogAppendWritesWhateverTheOptionsAndReportsAFailure) {
  TestDatabase db;
  db.options = 0;  // no event of the library's own is audited
  WriteAlice(db);
  AUDIT_EVENT event;
  std::memset(&event, 0, sizeof event);
  event.size = AUDIT_EVENT_SIZE;
  event.eventCode = 0x01000042;
  std::memcpy(event.userName, u"alice", 10);
  std::memcpy(event.text, u"Download", 16);
  ASSERT_EQ(lib.LogAppend(folder.DatabasePathW().c_str(), &event), 0);
  LOGON_INFO info = MakeLogon(u"alice", u"pw");
  ASSERT_EQ(lib.UserLogon(folder.DatabasePathW().c_str(), &info), 0);

  const std::vector<AuditRecord> records = ReadAuditFolder(folder.Dir());
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].code, 0x01000042u);
  EXPECT_EQ(records[0].user, u"alice");
  EXPECT_EQ(records[0].text, u"Download");
  EXPECT_TRUE(records[0].checkOk);

  // An audit log that cannot be written is an error, not a silent loss.
  db.auditPath = u"no-such-folder/audit.log";
  WriteAlice(db);
  EXPECT_EQ(lib.LogAppend(folder.DatabasePathW().c_str(), &event), USERDB_ERR_AUDIT_WRITE);
}

TEST_F(AdminExports, ReadOnlyFilesRefuseEveryCall) {
  struct Case {
    bool profiles;
    bool audit;
    int result;
  };
  const Case cases[] = {
      {true, false, USERDB_ERR_PROFILES_READ_ONLY},
      {false, true, USERDB_ERR_AUDIT_READ_ONLY},
      {true, true, USERDB_ERR_BOTH_READ_ONLY},
  };
  // The events go to the file of the year beside the configured path, never to the
  // configured name itself: that is the file whose attribute counts.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  const std::filesystem::path written =
      folder.Dir() / ("Velmora " + std::to_string(local.tm_year + 1900) + ".log");
  const std::filesystem::path configured = folder.Dir() / "audit.log";
  for (const Case& c : cases) {
    WriteAlice(TestDatabase{});
    WriteBytes(written, {});
    WriteBytes(configured, {});
    ::chmod(folder.ProfilesPath().c_str(), c.profiles ? 0444 : 0644);
    ::chmod(written.c_str(), c.audit ? 0444 : 0644);
    ::chmod(configured.c_str(), 0444);
    LOGON_INFO info = MakeLogon(u"nobody", u"pw");
    EXPECT_EQ(lib.UserLogon(folder.DatabasePathW().c_str(), &info), c.result);
    EXPECT_EQ(lib.VerifyDatabaseW(folder.DatabasePathW().c_str()), c.result);
    ::chmod(folder.ProfilesPath().c_str(), 0644);
    ::chmod(written.c_str(), 0644);
  }
  // Only the configured name is read-only: nothing is refused.
  WriteAlice(TestDatabase{});
  EXPECT_EQ(lib.VerifyDatabaseW(folder.DatabasePathW().c_str()), 0);
}

}  // namespace
}  // namespace userdb_test
