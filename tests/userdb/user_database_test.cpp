// Loading the user database and its profiles, matching profiles to users, and writing
// them back, in process (the same code the shared library runs), with the pauses between
// open attempts recorded instead of waited.
#include "userdb/user_database.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text_codec.h"
#include "tests/userdb/admin_library.h"
#include "tests/userdb/audit_log_reader.h"
#include "userdb/admin_calls.h"
#include "userdb/exclusive_open.h"

namespace userdb_test {
namespace {

// A file-level variable because the sleeper hook is a plain function with no object to keep its
// state in; SetUp empties it so that one test's pauses don't count in the next.
std::vector<uint32_t> g_pauses;
void RecordPause(uint32_t ms) { g_pauses.push_back(ms); }

// Touches no file, so whatever profiles file was on disk stays as it was, as after a disk that
// filled up before the write.
plat::FileError FailingWriter(const std::filesystem::path&, std::string_view) {
  return plat::FileError::NoSpace;
}

// Each test gets a new fixture and so its own folder, but the sleeper and the profiles writer are
// hooks outside the object. TearDown puts both back, or a test that installs FailingWriter would
// make later tests' writes fail too.
class UserDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_pauses.clear();
    userdb::SetSleeperForTesting(&RecordPause);
  }
  void TearDown() override {
    userdb::SetSleeperForTesting(nullptr);
    CUserDatabase::SetProfilesWriterForTesting(nullptr);
  }

  // Goes through the library's call with nothing but the path, so what one logon leaves for the
  // next is seen through the files, not through a CUserDatabase kept by the test.
  int Logon(const std::u16string& name, const std::u16string& password) {
    LOGON_INFO info = MakeLogon(name, password);
    return userdb::CallUserLogon(folder.DatabasePathW().c_str(), &info);
  }

  // The sum alone is enough where a test cares how long a call waited and not how the wait was
  // divided.
  uint32_t PausedMs() const {
    uint32_t total = 0;
    for (uint32_t ms : g_pauses) total += ms;
    return total;
  }

  UserDbFolder folder;
};

TestUser User(uint32_t id, const std::u16string& name) { return {id, name, name + u" F.", u""}; }

TEST_F(UserDatabaseTest, MissingFilesAreTriedThreeTimes) {
  CUserDatabase db;
  EXPECT_EQ(db.Load(folder.DatabasePath().string()), USERDB_ERR_OPEN);
  EXPECT_EQ(g_pauses, (std::vector<uint32_t>{300, 300, 300}));

  // Users but no profiles file: every call fails the same way, after the same pauses.
  TestDatabase withUser;
  withUser.users = {User(1, u"alice")};
  folder.Write(withUser, nullptr);
  g_pauses.clear();
  EXPECT_EQ(Logon(u"alice", u""), USERDB_ERR_PROFILES);
  // 900 is three pauses of 300 ms, all spent on the missing profiles file: the database itself was
  // found without a pause.
  EXPECT_EQ(PausedMs(), 900u);

  // Without users the profiles file is never opened.
  folder.Write(TestDatabase{}, nullptr);
  g_pauses.clear();
  CUserDatabase empty;
  EXPECT_EQ(empty.Load(folder.DatabasePath().string()), 0);
  EXPECT_TRUE(empty.Users().empty());
  EXPECT_TRUE(g_pauses.empty());
}

TEST_F(UserDatabaseTest, DamagedDatabaseFilesAreRefused) {
  TestDatabase base;
  base.users = {User(1, u"alice")};
  const std::vector<uint8_t> good = ComposeUserDatabase(base);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int result;
  };
  // The header's 38 bytes, the reserved word's 4 and the final check value's 4 make 46, so 45
  // bytes is one too few.
  std::vector<uint8_t> shortFile(good.begin(), good.begin() + 45);
  std::vector<uint8_t> reserved = good;
  // Byte 40 lies in the reserved word, which fills bytes 38 to 41. The file's check value is not
  // renewed here, so the expected USERDB_ERR_RESERVED also fixes an order: the reserved word has
  // to be looked at before the check value.
  reserved[40] = 1;
  std::vector<uint8_t> body = good;
  body[50] ^= 0x01;  // the settings: caught by the file's check value
  std::vector<uint8_t> header = good;
  header[0] = 'd';
  // The profiles file is whole, with a zero reserved word and a right check value, so only its
  // header can give it away.
  const Case cases[] = {
      {"shorter than header + 8", shortFile, USERDB_ERR_DAMAGED},
      {"reserved word not 0", reserved, USERDB_ERR_RESERVED},
      {"a setting changed", body, USERDB_ERR_DAMAGED},
      {"another file's header", header, USERDB_ERR_DAMAGED},
      {"a profiles file", ComposeProfiles({{1, u"x"}}), USERDB_ERR_DAMAGED},
  };
  for (const Case& c : cases) {
    WriteBytes(folder.DatabasePath(), c.bytes);
    CUserDatabase db;
    EXPECT_EQ(db.Load(folder.DatabasePath().string()), c.result) << c.what;
  }
}

TEST_F(UserDatabaseTest, ProfilesBelongToUsersByIdNotByPosition) {
  // The administration program removed bob (2) and added dave (4) after the profiles
  // were written; one record carries an id of no user in the database.
  TestDatabase db;
  db.maxFailedLogons = 5;
  // Carol is second here while the second profile is bob's. Matching by position would let her in
  // with "b-pass", which the second logon below rules out.
  db.users = {User(1, u"alice"), User(3, u"carol"), User(4, u"dave")};
  const std::vector<TestProfile> profiles = {
      {1, u"a-pass"}, {2, u"b-pass"}, {3, u"c-pass"}, {99, u"d-pass"}};
  folder.Write(db, &profiles);

  EXPECT_EQ(Logon(u"carol", u"c-pass"), 0);
  EXPECT_EQ(Logon(u"carol", u"b-pass"), USERDB_ERR_PASSWORD) << "a neighbour's password";
  EXPECT_EQ(Logon(u"dave", u""), USERDB_ERR_BARRED) << "no profile of his own";
  // The password is that of record 99, the one left over after the ids are matched; it must not
  // fall to the one user left without a profile.
  EXPECT_EQ(Logon(u"dave", u"d-pass"), USERDB_ERR_BARRED);
  EXPECT_EQ(Logon(u"alice", u"a-pass"), 0);

  // The wrong password above was counted and the file written: carol's count moved,
  // nobody else's, no record was added for dave and none was dropped.
  const std::vector<StoredProfile> after = folder.Profiles();
  // Records 2 and 99 match no user, yet they have to survive the rewrite in their old places.
  ASSERT_EQ(after.size(), 4u);
  const uint32_t ids[] = {1, 2, 3, 99};
  const uint16_t counts[] = {0, 0, 1, 0};
  for (size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i].id, ids[i]);
    EXPECT_EQ(after[i].failedLogons, counts[i]);
    EXPECT_TRUE(after[i].checkOk);
  }
  EXPECT_EQ(Logon(u"dave", u""), USERDB_ERR_BARRED) << "still barred after a write";
}

TEST_F(UserDatabaseTest, ProfilesForOnlySomeUsers) {
  TestDatabase db;
  db.users = {User(1, u"alice"), User(2, u"bob"), User(3, u"carol")};
  const std::vector<TestProfile> profiles = {{1, u"a"}, {2, u"b"}};
  folder.Write(db, &profiles);
  EXPECT_EQ(Logon(u"alice", u"a"), 0);
  EXPECT_EQ(Logon(u"bob", u"b"), 0);
  EXPECT_EQ(Logon(u"carol", u""), USERDB_ERR_BARRED);

  // Loaded directly because a logon shows only the refusal; the flag tells that carol was barred
  // for want of a profile.
  CUserDatabase loaded;
  ASSERT_EQ(loaded.Load(folder.DatabasePath().string()), 0);
  EXPECT_EQ(loaded.Users()[2].flags & kUserNoProfile, kUserNoProfile);
  EXPECT_EQ(loaded.Users()[0].flags & kUserNoProfile, 0);
}

TEST_F(UserDatabaseTest, DamagedProfileRecordStaysDamagedWhenWrittenBack) {
  TestDatabase db;
  db.maxFailedLogons = 3;
  db.users = {User(1, u"alice"), User(2, u"bob")};
  std::vector<TestProfile> profiles = {{1, u"a"}, {2, u"b"}};
  // The password stored is the right one, so the refusal of alice below can come only from the
  // record's check value.
  profiles[0].badCheck = true;
  profiles[0].digest = false;  // an older record, damaged
  folder.Write(db, &profiles);

  EXPECT_EQ(Logon(u"alice", u"a"), USERDB_ERR_BARRED);
  // Bob's failure is what forces the rewrite. If that gave alice's record a fresh, right check
  // value, the damage would be hidden and her last logon below would pass.
  EXPECT_EQ(Logon(u"bob", u"wrong"), USERDB_ERR_PASSWORD);  // writes the file back

  const std::vector<StoredProfile> after = folder.Profiles();
  ASSERT_EQ(after.size(), 2u);
  EXPECT_FALSE(after[0].checkOk);
  EXPECT_FALSE(after[0].digest) << "written back as it was";
  EXPECT_EQ(after[0].text, u"a");
  EXPECT_TRUE(after[1].checkOk);
  EXPECT_EQ(after[1].failedLogons, 1);
  EXPECT_EQ(Logon(u"alice", u"a"), USERDB_ERR_BARRED);
}

TEST_F(UserDatabaseTest, ClearTextProfilesBecomeDigestsOnTheNextWrite) {
  TestDatabase db;
  db.users = {User(1, u"alice"), User(2, u"bob"), User(3, u"carol")};
  const std::vector<TestProfile> profiles = {
      {1, u"a-pass", false}, {2, u"b-pass", false}, {3, u"c-pass", false}};
  folder.Write(db, &profiles);

  LOGON_INFO info = MakeLogon(u"bob", u"b-pass");
  // Only bob's password is set, but the whole file is written, so alice's and carol's records must
  // turn into digests as well and still accept their old passwords.
  ASSERT_EQ(userdb::CallSetUserPassword(folder.DatabasePathW().c_str(), &info, u"b-new"), 0);
  for (const StoredProfile& p : folder.Profiles()) {
    EXPECT_TRUE(p.digest) << p.id;
    EXPECT_TRUE(p.checkOk) << p.id;
  }
  EXPECT_EQ(Logon(u"alice", u"a-pass"), 0);
  EXPECT_EQ(Logon(u"carol", u"c-pass"), 0);
  EXPECT_EQ(Logon(u"bob", u"b-new"), 0);
  EXPECT_EQ(Logon(u"bob", u"b-pass"), USERDB_ERR_PASSWORD);
}

TEST_F(UserDatabaseTest, UncountableFailedLogonFailsTheLogon) {
  TestDatabase db;
  db.maxFailedLogons = 3;
  db.options = 0x0010;  // failed logons are audited
  db.users = {User(1, u"alice")};
  const std::vector<TestProfile> profiles = {{1, u"a"}};
  folder.Write(db, &profiles);
  CUserDatabase::SetProfilesWriterForTesting(&FailingWriter);

  // A wrong password normally gives USERDB_ERR_PASSWORD. Here the count can't be stored, and the
  // caller is told that instead, so a guess that was not counted is not answered like one that
  // was.
  EXPECT_EQ(Logon(u"alice", u"guess"), USERDB_ERR_PROFILES_WRITE);
  LOGON_INFO info = MakeLogon(u"alice", u"a");
  EXPECT_EQ(userdb::CallSetUserPassword(folder.DatabasePathW().c_str(), &info, u"new"),
            USERDB_ERR_PROFILES_WRITE);
  // The right password succeeds although the failing writer is still in place, so this logon
  // doesn't depend on a profiles write.
  EXPECT_EQ(Logon(u"alice", u"a"), 0) << "the password is unchanged";
  const std::vector<AuditRecord> events = ReadAuditFolder(folder.Dir());
  // The wrong guess is audited even though its count could not be saved; the failed password
  // change and the good logon add no event under these options.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].code, static_cast<uint32_t>(AUDIT_EVENT_FAILED_LOGON));
}

TEST_F(UserDatabaseTest, OverlongNameIsCutAndTheNextTextFollowsIt) {
  TestDatabase db;
  std::u16string name(128, u'n');
  name += u"xy";  // 130 characters: no NUL within the first 128 units
  db.users = {{1, name, u"Full", u"Desc"}};
  folder.Write(db, nullptr);
  CUserDatabase loaded;
  std::vector<uint8_t> file = ReadBytes(folder.DatabasePath());
  // Parsed directly, since Load would go on to the profiles file, which was not written. The
  // damage is confined to the record: the parse itself still returns 0.
  ASSERT_EQ(loaded.ParseDatabase(file), 0);
  ASSERT_FALSE(loaded.Users().empty());
  // The reader takes 128 units and keeps 127 of them, leaving the last place for a NUL. Reading
  // goes on at unit 129, so "xy" up to its NUL becomes the full name and every later field is read
  // out of place.
  EXPECT_EQ(loaded.Users()[0].userName, std::u16string(127, u'n'));
  EXPECT_EQ(loaded.Users()[0].fullName, u"xy");
  EXPECT_NE(loaded.Users()[0].flags & kUserDamaged, 0) << "the record no longer checks";
}

TEST_F(UserDatabaseTest, GroupNamesKeepOnlyTheWindowsCodePage) {
  TestDatabase db;
  db.users = {{1, u"alice", u"", u"", 0x40, {u"Équipe", u"Ωmega"}}};
  const std::vector<TestProfile> profiles = {{1, u"a"}};
  folder.Write(db, &profiles);
  // Filled with '#' so that the NULs compared below must have been written by the call and were
  // not there before.
  std::vector<char16_t> buffer(32, u'#');
  LOGON_INFO info = MakeLogon(u"alice", u"a");
  info.groups = buffer.data();
  info.groupLength = 32;
  ASSERT_EQ(userdb::CallUserVerify(folder.DatabasePathW().c_str(), &info), 0);
  // The 14 units are "Équipe" and its NUL (7), "?mega" and its NUL (6), and one more NUL that ends
  // the list. É exists in the code page; Ω does not and comes back as '?'. The length is given
  // because the text holds NULs.
  EXPECT_EQ(std::u16string(buffer.data(), 14), std::u16string(u"Équipe\0?mega\0\0", 14));
}

}  // namespace
}  // namespace userdb_test
