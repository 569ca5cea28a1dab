// Every byte of a user database and of a profiles file changed in turn: each call gives
// a clear result code, never crashes, and never lets in a logon that must fail.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/userdb/admin_library.h"
#include "tests/userdb/test_scrambler.h"
#include "userdb/admin_calls.h"
#include "userdb/exclusive_open.h"

namespace userdb_test {
namespace {

void NoPause(uint32_t) {}

const std::set<int> kKnownCodes = {
    0,
    USERDB_ERR_OPEN,
    USERDB_ERR_DAMAGED,
    USERDB_ERR_PROFILES_WRITE,
    USERDB_ERR_RESERVED,
    USERDB_ERR_NO_USER,
    USERDB_ERR_PASSWORD,
    USERDB_ERR_BARRED,
    USERDB_ERR_MEMORY,
    USERDB_ERR_PROFILES_READ_ONLY,
    USERDB_ERR_AUDIT_READ_ONLY,
    USERDB_ERR_BOTH_READ_ONLY,
    USERDB_ERR_PROFILES,
};

class ByteFlip : public ::testing::Test {
 protected:
  void SetUp() override {
    userdb::SetSleeperForTesting(&NoPause);
    // alice may log on; bob is deleted; carol is over the failed-logon limit; dave has
    // no profile.
    db.maxFailedLogons = 2;
    db.options = 0x0238;
    db.users = {{1, u"alice", u"A", u"", 0x40, {u"G1"}},
                {2, u"bob", u"B", u"", 0x41, {}},
                {3, u"carol", u"C", u"", 0x40, {}},
                {4, u"dave", u"D", u"", 0x40, {}}};
    profiles = {{1, u"a-pass"}, {2, u"b-pass"}, {3, u"c-pass"}};
    profiles[2].failedLogons = 3;
  }
  void TearDown() override { userdb::SetSleeperForTesting(nullptr); }

  int Logon(const std::u16string& name, const std::u16string& password) {
    LOGON_INFO info = MakeLogon(name, password);
    return userdb::CallUserLogon(folder.DatabasePathW().c_str(), &info);
  }

  // Logons that must fail, whatever was changed. Carol's limit is a setting of the
  // database: a changed database that still checks may lift it. Alice's wrong password
  // is tried where the files fail their checks; behind a check value made right again
  // her digest is untouched (and trying it costs a full digest each time).
  void ExpectNoWayIn(size_t offset, bool recheck) {
    struct Attempt {
      const char16_t* name;
      const char16_t* password;
    };
    const Attempt attempts[] = {
        {u"alice", u"guess"}, {u"bob", u"b-pass"}, {u"carol", u"c-pass"}, {u"dave", u""},
    };
    for (const Attempt& a : attempts) {
      if (recheck && a.name[0] == u'a') continue;
      if (recheck && changingDatabase && a.name[0] == u'c') continue;
      const int r = Logon(a.name, a.password);
      EXPECT_NE(r, 0) << "offset " << offset << " let in " << std::string(a.name, a.name + 3);
      EXPECT_TRUE(kKnownCodes.count(r)) << "offset " << offset << " gave " << std::hex << r;
    }
  }

  TestDatabase db;
  std::vector<TestProfile> profiles;
  UserDbFolder folder;
  bool changingDatabase = false;
};

// The byte at `offset` changed; with `recheck`, the file's own check value is made to
// match again, so that what lies behind it is read.
std::vector<uint8_t> Changed(const std::vector<uint8_t>& good, size_t offset, uint8_t mask,
                             bool recheck) {
  std::vector<uint8_t> bad = good;
  bad[offset] ^= mask;
  if (recheck && offset + 4 < bad.size()) {
    std::vector<uint8_t> body(bad.begin(), bad.end() - 4);
    PutCheck(Crc32c(body.data(), body.size()), body);
    bad = body;
  }
  return bad;
}

TEST_F(ByteFlip, EveryByteOfTheUserDatabase) {
  changingDatabase = true;
  folder.Write(db, &profiles);
  ExpectNoWayIn(0, false);
  ASSERT_EQ(Logon(u"alice", u"a-pass"), 0);
  const std::vector<uint8_t> good = ReadBytes(folder.DatabasePath());
  const std::vector<uint8_t> goodProfiles = ReadBytes(folder.ProfilesPath());
  for (bool recheck : {false, true}) {
    for (size_t i = 0; i < good.size(); ++i) {
      WriteBytes(folder.DatabasePath(), Changed(good, i, 0xFF, recheck));
      WriteBytes(folder.ProfilesPath(), goodProfiles);
      ExpectNoWayIn(i, recheck);
      if (HasFailure()) return;
    }
  }
}

TEST_F(ByteFlip, EveryByteOfTheProfilesFile) {
  folder.Write(db, &profiles);
  const std::vector<uint8_t> good = ReadBytes(folder.ProfilesPath());
  for (bool recheck : {false, true}) {
    for (size_t i = 0; i < good.size(); ++i) {
      WriteBytes(folder.ProfilesPath(), Changed(good, i, 0x5A, recheck));
      ExpectNoWayIn(i, recheck);
      if (HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace userdb_test
