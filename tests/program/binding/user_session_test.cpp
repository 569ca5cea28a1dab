// The user session against the real communications and user-database libraries, on a
// user database written by the tests' own writer: logon and logoff with their audit
// lines, password changes checked by the database, and audit events appended by device
// threads while the user is logged off.
#include "program/binding/user_session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/program/binding/session_test_support.h"

namespace {

using sessiontest::AuditLines;

class UserSessionTest : public ::testing::Test {
 protected:
  // Each test calls this itself, since the number of failed logons allowed differs and one test
  // needs no database at all. Bind must report 1 in `needed`, meaning that this database requires
  // a logon.
  void Start(uint16_t maxFailed = 0) {
    libs.Start(sessiontest::StandardDatabase(maxFailed), sessiontest::StandardProfiles());
    uint32_t needed = 0;
    ASSERT_EQ(session.Bind(0, &needed), 0);
    ASSERT_EQ(needed, 1u);
  }

  // Declared before the session so that it is destroyed after it: the library stays bound until
  // the session is gone.
  sessiontest::RealLibraries libs;
  CUserSession session;
};

TEST_F(UserSessionTest, BindReadsThePathAndThePolicy) {
  Start(5);
  EXPECT_EQ(QString::fromStdU16String(session.DatabasePath()).toStdString(), libs.database.DatabasePath().string());
  EXPECT_EQ(session.Policy().size, static_cast<uint32_t>(USER_POLICY_SIZE));
  EXPECT_EQ(session.Policy().maxFailedLogons, 5);
  EXPECT_EQ(session.Policy().minPasswordLength, 6);
  EXPECT_EQ(session.Policy().auditBits & 0x0F, 0x0Fu);
  EXPECT_FALSE(session.IsLoggedOn());
}

TEST_F(UserSessionTest, NoDatabaseMeansNoLogon) {
  progtest::OffscreenApp();
  bindtest::ResetProgramRegistry();
  libs.program.AddRealLibraries();
  ASSERT_EQ(BindLibraryApi(&sessiontest::PinLibrary(libs.program.Path() + "/libVMAPI32A.so")), 1);
  // Starts at 7 so that the 0 expected below must have been written by Bind.
  uint32_t needed = 7;
  EXPECT_EQ(session.Bind(0, &needed), 0);
  EXPECT_EQ(needed, 0u);
  EXPECT_FALSE(session.HasDatabase());
  FreeLibraryApi();
}

TEST_F(UserSessionTest, LogsOnAndOffWithGroupsAndAuditLines) {
  Start();
  ASSERT_EQ(session.LogOn(u"alice", u"a-pass"), 0);
  EXPECT_TRUE(session.IsLoggedOn());
  EXPECT_EQ(session.UserName(), u"alice");
  EXPECT_EQ(session.Groups(), (std::vector<std::u16string>{u"Operators", u"QA"}));
  EXPECT_TRUE(session.LogonFlags() & LOGON_FLAG_MAY_CHANGE_PASSWORD);
  ASSERT_EQ(session.LogOff(), 0);
  EXPECT_FALSE(session.IsLoggedOn());
  EXPECT_EQ(session.UserName(), u"");
  EXPECT_TRUE(session.Groups().empty());
  // 02000001 is the logon and 02000003 the logoff. The logoff line still carries the name,
  // although the session has forgotten it by then.
  EXPECT_EQ(AuditLines(libs.database), (std::vector<std::string>{"02000001 alice", "02000003 alice"}));
}

TEST_F(UserSessionTest, AFailedLogonChangesNothingAndNoPasswordIsAnEmptyOne) {
  Start();
  // Passwords are compared with regard to case. This attempt and the one with an unknown name both
  // leave a 02000002 line with the name as typed.
  EXPECT_EQ(session.LogOn(u"alice", u"A-PASS"), USERDB_ERR_PASSWORD);
  EXPECT_EQ(session.LogOn(u"zoe", u"a-pass"), USERDB_ERR_NO_USER);
  EXPECT_FALSE(session.IsLoggedOn());
  ASSERT_EQ(session.LogOn(u"carol", u""), 0);
  EXPECT_EQ(session.UserName(), u"carol");
  EXPECT_TRUE(session.Groups().empty());
  EXPECT_EQ(AuditLines(libs.database),
            (std::vector<std::string>{"02000002 alice", "02000002 zoe", "02000001 carol"}));
}

TEST_F(UserSessionTest, AFailedLogoffLeavesTheUserLoggedOn) {
  Start();
  ASSERT_EQ(session.LogOn(u"bob", u"b-pass"), 0);
  // The administrator deletes bob meanwhile.
  userdb_test::TestDatabase db = sessiontest::StandardDatabase();
  // The second entry of StandardDatabase is bob.
  db.users.erase(db.users.begin() + 1);
  libs.database.Write(db, nullptr);
  // The database refuses the logoff because it no longer knows the user, and the session must then
  // keep its state instead of clearing it first.
  EXPECT_NE(session.LogOff(), 0);
  EXPECT_TRUE(session.IsLoggedOn());
  EXPECT_EQ(session.UserName(), u"bob");
}

TEST_F(UserSessionTest, ThePasswordChangeIsCheckedByTheDatabase) {
  Start();
  ASSERT_EQ(session.LogOn(u"alice", u"a-pass"), 0);
  EXPECT_EQ(session.SetPassword(u"a-pass", u"abc"), 6);                // too short
  EXPECT_EQ(session.SetPassword(u"A-pass", u"longer-one"), USERDB_ERR_PASSWORD);  // wrong current
  // Neither refused change may touch the stored profile; entry 0 is alice, the first of
  // StandardProfiles.
  EXPECT_TRUE(userdb_test::ProfileHasPassword(libs.database.Profiles()[0], u"a-pass"));
  ASSERT_EQ(session.SetPassword(u"a-pass", u"longer-one"), 0);
  EXPECT_TRUE(userdb_test::ProfileHasPassword(libs.database.Profiles()[0], u"longer-one"));
  // The session logs off with the new password, and it logs on again.
  ASSERT_EQ(session.LogOff(), 0);
  ASSERT_EQ(session.LogOn(u"alice", u"longer-one"), 0);
  // Read while alice is logged on for the second time, so exactly one logoff is expected. The
  // attempt with the too short password adds no 02000006 line.
  const std::vector<std::string> lines = AuditLines(libs.database);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "02000006 alice"), 1);  // the wrong current password
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "02000005 alice"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "02000003 alice"), 1);
}

TEST_F(UserSessionTest, ATooShortPasswordKeepsTheOneTheSessionLogsOffWith) {
  Start();
  ASSERT_EQ(session.LogOn(u"alice", u"a-pass"), 0);
  ASSERT_EQ(session.SetPassword(u"a-pass", u"x"), 6);
  // Logging off uses the password the session remembers. Had it taken over the refused "x", this
  // call would fail.
  EXPECT_EQ(session.LogOff(), 0);
}

// The text has 78 characters, so the limit of 63 really cuts it, just after "and ". Other ids get
// a null pointer.
const char* LongTexts(uint32_t id) {
  return id == 413 ? "Downloaded logger 0123456789012345678901234567890123456789 and more after that" : nullptr;
}

TEST_F(UserSessionTest, AnAuditEventCarriesTheUserAndTheFirst63Characters) {
  Start();
  ASSERT_EQ(session.LogOn(u"alice", u"a-pass"), 0);
  CResourceModule::SetProgramLookup(&LongTexts);
  // Takes away the English texts loaded by Start, so that the text comes from LongTexts.
  SetDisplayModule(nullptr);
  EXPECT_EQ(session.AppendAuditEvent(kAuditDownloaded, kStrAuditDownloaded), 0);
  // The lookup is set on the class, not on an object, and would otherwise stay in force for later
  // tests.
  CResourceModule::SetProgramLookup(nullptr);
  const std::vector<userdb_test::AuditRecord> records = userdb_test::ReadAuditFolder(libs.database.Dir());
  // The logon comes first and the appended event second.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].code, kAuditDownloaded);
  EXPECT_EQ(records[1].user, u"alice");
  EXPECT_EQ(QString::fromStdU16String(records[1].text).toStdString(), std::string(LongTexts(413)).substr(0, 63));
}

TEST_F(UserSessionTest, DeviceThreadsNeverLogATornName) {
  Start();
  ASSERT_EQ(session.LogOn(u"alice", u"a-pass"), 0);
  std::atomic<bool> stop{false};
  std::vector<std::thread> workers;
  for (int t = 0; t < 3; ++t) {
    workers.emplace_back([this, &stop] {
      while (!stop.load()) session.AppendAuditEvent(kAuditDownloaded, kStrAuditDownloaded);
    });
  }
  // The user name is cleared and set again while the three threads keep appending, so an event can
  // fall on either side of a change.
  for (int round = 0; round < 4; ++round) {
    ASSERT_EQ(session.LogOff(), 0);
    ASSERT_EQ(session.LogOn(u"alice", u"a-pass"), 0);
  }
  stop.store(true);
  // All writers have to be finished before the log is read.
  for (std::thread& w : workers) w.join();
  int events = 0;
  for (const userdb_test::AuditRecord& r : userdb_test::ReadAuditFolder(libs.database.Dir())) {
    if (r.code != kAuditDownloaded) continue;
    ++events;
    // An event may carry the whole name or none, depending on when it was appended; a part of the
    // name would mean it was read during a change.
    EXPECT_TRUE(r.user == u"alice" || r.user.empty()) << QString::fromStdU16String(r.user).toStdString();
    EXPECT_EQ(r.text, u"Downloaded logger");
  }
  // Without this the test would pass even if the threads had logged nothing.
  EXPECT_GT(events, 0);
}

}  // namespace
