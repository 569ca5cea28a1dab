// The logon, verification, logoff and password rules, run through the real shared
// library on files made by the test writer: one row per case, with the result, the
// failed-logon count written back and the audit event appended.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/userdb/admin_library.h"
#include "tests/userdb/audit_log_reader.h"
#include "tests/userdb/user_db_writer.h"

namespace userdb_test {
namespace {

constexpr uint32_t kAliceId = 7;
constexpr uint32_t kBobId = 8;
// Mixed case on purpose for the rows: "secret1" must fail because of its case alone, and "Secret"
// because it is one character short.
const std::u16string kAlicePassword = u"Secret1";
const std::u16string kBobPassword = u"BobPass";

// Every event of the library is audited in these databases.
constexpr uint16_t kAllOwnEvents = 0x0008 | 0x0010 | 0x0200 | 0x0020;

enum class Call { Logon, Verify, Logoff, SetPassword };
// How alice's entry in the profiles file is made: Digest and Text are both intact but store the
// password differently, Missing writes no entry for her, and Damaged writes a digest entry whose
// check value is wrong.
enum class Profile { Digest, Text, Missing, Damaged };

// One row of the table. The rows are filled by position, so the order of the fields matters; a new
// setting belongs at the end with a default, which leaves the existing rows valid.
struct Case {
  const char* what;
  Call call;
  std::u16string name;      // as the caller types it
  std::u16string password;  // as the caller types it
  uint16_t flags;           // alice's flags in the database
  // The rows fix the limit as "more than", not "at least": with 3 here, a stored count of 3 may
  // still log on and a count of 4 is barred. Zero means no limit, and then wrong passwords are not
  // counted either.
  uint16_t maxFailed;       // C
  // Has no effect in rows with Profile::Missing, where there is no record to hold it.
  uint16_t counter;         // alice's stored failed-logon count
  int result;
  // Compared only when alice has an undamaged profile. A correct password does not reset the
  // count, so successful rows expect the value they started with.
  uint16_t counterAfter;
  uint32_t event;           // 0: nothing audited
  // Further settings of a row.
  uint16_t minLength = 0;                // E
  const char16_t* newPassword = u"New-pass";  // SetPassword; nullptr: none given
  // Goes into the LOGON_INFO of every call, not just a logoff; one row below replaces it with
  // bob's id.
  uint32_t logoffId = kAliceId;
  Profile profile = Profile::Digest;
  bool damagedRecord = false;            // alice's database record fails its check
};

// Without this flag a password change is refused with USERDB_ERR_BARRED even when the current
// password is right, as the row "change not allowed" shows.
constexpr uint16_t kMay = 0x40;     // may change the password
constexpr uint16_t kDeleted = 0x01;

// Builds the plain rows in one list, then appends those that need a further setting, each made as
// a named Case and adjusted before it is added. The row with limit and count both 0xFFFF is not
// barred, since the count does not exceed the limit, and its wrong password must leave 0xFFFF in
// place instead of wrapping to 0.
std::vector<Case> Cases() {
  const uint32_t kOk = 0;
  const uint32_t kLogon = AUDIT_EVENT_LOGON;
  const uint32_t kFailedLogon = AUDIT_EVENT_FAILED_LOGON;
  const uint32_t kLogoff = AUDIT_EVENT_LOGOFF;
  const uint32_t kFailedLogoff = AUDIT_EVENT_FAILED_LOGOFF;
  const uint32_t kChange = AUDIT_EVENT_PASSWORD_CHANGE;
  const uint32_t kFailedChange = AUDIT_EVENT_FAILED_PASSWORD_CHANGE;
  (void)kOk;
  std::vector<Case> c = {
      // what, call, name, password, flags, C, counter -> result, counter, event
      {"right password", Call::Logon, u"alice", kAlicePassword, kMay, 3, 0, 0, 0, kLogon},
      {"name in capitals", Call::Logon, u"ALICE", kAlicePassword, kMay, 3, 0, 0, 0, kLogon},
      {"password differs in case", Call::Logon, u"alice", u"secret1", kMay, 3, 0,
       USERDB_ERR_PASSWORD, 1, kFailedLogon},
      {"unknown user", Call::Logon, u"carol", kAlicePassword, kMay, 3, 0, USERDB_ERR_NO_USER, 0,
       kFailedLogon},
      {"empty name", Call::Logon, u"", kAlicePassword, kMay, 3, 0, USERDB_ERR_NO_USER, 0,
       kFailedLogon},
      {"no limit: wrong passwords not counted", Call::Logon, u"alice", u"guess", kMay, 0, 5,
       USERDB_ERR_PASSWORD, 5, kFailedLogon},
      {"no limit: nobody barred by count", Call::Logon, u"alice", kAlicePassword, kMay, 0, 500, 0,
       500, kLogon},
      {"three wrong, then right", Call::Logon, u"alice", kAlicePassword, kMay, 3, 3, 0, 3, kLogon},
      {"fourth wrong bars", Call::Logon, u"alice", u"guess", kMay, 3, 3, USERDB_ERR_PASSWORD, 4,
       kFailedLogon},
      {"over the limit, right password", Call::Logon, u"alice", kAlicePassword, kMay, 3, 4,
       USERDB_ERR_BARRED, 4, kFailedLogon},
      // A barred user learns nothing from a guess, and the guess is not counted.
      {"over the limit, wrong password", Call::Logon, u"alice", u"guess", kMay, 3, 4,
       USERDB_ERR_BARRED, 4, kFailedLogon},
      {"deleted, right password", Call::Logon, u"alice", kAlicePassword, kMay | kDeleted, 3, 0,
       USERDB_ERR_BARRED, 0, kFailedLogon},
      {"deleted, wrong password", Call::Logon, u"alice", u"guess", kMay | kDeleted, 3, 0,
       USERDB_ERR_BARRED, 0, kFailedLogon},
      {"count at its top stays there", Call::Logon, u"alice", u"guess", kMay, 0xFFFF, 0xFFFF,
       USERDB_ERR_PASSWORD, 0xFFFF, kFailedLogon},

      {"verify right", Call::Verify, u"Alice", kAlicePassword, kMay, 3, 1, 0, 1, 0},
      {"verify wrong counts", Call::Verify, u"alice", u"guess", kMay, 3, 1, USERDB_ERR_PASSWORD, 2,
       0},
      {"verify over the limit", Call::Verify, u"alice", kAlicePassword, kMay, 3, 4,
       USERDB_ERR_BARRED, 4, 0},

      {"logoff", Call::Logoff, u"alice", kAlicePassword, kMay, 3, 0, 0, 0, kLogoff},
      // Every path that compares a password counts a wrong one toward the same limit, and
      // refuses a barred user before comparing anything.
      {"logoff, wrong password counts", Call::Logoff, u"alice", u"guess", kMay, 3, 0,
       USERDB_ERR_PASSWORD, 1, kFailedLogoff},
      {"logoff, fourth wrong bars", Call::Logoff, u"alice", u"guess", kMay, 3, 3,
       USERDB_ERR_PASSWORD, 4, kFailedLogoff},
      {"logoff, no limit: not counted", Call::Logoff, u"alice", u"guess", kMay, 0, 2,
       USERDB_ERR_PASSWORD, 2, kFailedLogoff},
      {"logoff over the limit, right password", Call::Logoff, u"alice", kAlicePassword, kMay, 3,
       4, USERDB_ERR_BARRED, 4, kFailedLogoff},
      {"logoff over the limit, wrong password", Call::Logoff, u"alice", u"guess", kMay, 3, 4,
       USERDB_ERR_BARRED, 4, kFailedLogoff},
      {"logoff, deleted", Call::Logoff, u"alice", kAlicePassword, kMay | kDeleted, 3, 0,
       USERDB_ERR_BARRED, 0, kFailedLogoff},

      {"change", Call::SetPassword, u"alice", kAlicePassword, kMay, 3, 2, 0, 2, kChange},
      {"change, wrong current password counts", Call::SetPassword, u"alice", u"guess", kMay, 3,
       0, USERDB_ERR_PASSWORD, 1, kFailedChange},
      {"change, fourth wrong bars", Call::SetPassword, u"alice", u"guess", kMay, 3, 3,
       USERDB_ERR_PASSWORD, 4, kFailedChange},
      {"change over the limit, wrong password", Call::SetPassword, u"alice", u"guess", kMay, 3,
       4, USERDB_ERR_BARRED, 4, kFailedChange},
      {"change not allowed", Call::SetPassword, u"alice", kAlicePassword, 0, 3, 0,
       USERDB_ERR_BARRED, 0, kFailedChange},
      {"change, deleted", Call::SetPassword, u"alice", kAlicePassword, kMay | kDeleted, 3, 0,
       USERDB_ERR_BARRED, 0, kFailedChange},
      {"change over the failed-logon limit", Call::SetPassword, u"alice", kAlicePassword, kMay, 3,
       9, USERDB_ERR_BARRED, 9, kFailedChange},
      {"change, unknown user", Call::SetPassword, u"carol", kAlicePassword, kMay, 3, 0,
       USERDB_ERR_NO_USER, 0, kFailedChange},
  };

  // Five characters against a minimum of 6: the call returns 6, the old password stays and no
  // event is written, unlike a refusal for a wrong password, which is audited.
  Case tooShort{"change, shorter than the minimum", Call::SetPassword, u"alice", kAlicePassword,
                kMay, 3, 0, 6, 0, 0};
  tooShort.minLength = 6;
  tooShort.newPassword = u"12345";
  c.push_back(tooShort);
  // The boundary from the other side: six characters meet a minimum of 6, so the minimum itself is
  // allowed.
  Case longEnough{"change, just long enough", Call::SetPassword, u"alice", kAlicePassword, kMay, 3,
                  0, 0, 0, kChange};
  longEnough.minLength = 6;
  longEnough.newPassword = u"123456";
  c.push_back(longEnough);
  // The minimum length is 0 here, so the refusal comes from the password being empty and not from
  // the length rule.
  Case empty{"change to an empty password", Call::SetPassword, u"alice", kAlicePassword, kMay, 3,
             0, 1, 0, 0};
  empty.newPassword = u"";
  c.push_back(empty);
  // A null pointer gives the same result as an empty string: 1, with nothing counted or audited.
  Case none{"change without a new password", Call::SetPassword, u"alice", kAlicePassword, kMay, 3,
            0, 1, 0, 0};
  none.newPassword = nullptr;
  c.push_back(none);

  // Bob's id exists in the database, but the name and password are alice's. Name and id must
  // belong to the same user, and the mismatch is reported as an unknown user without counting
  // against either of them.
  Case otherId{"logoff with another user id", Call::Logoff, u"alice", kAlicePassword, kMay, 3, 0,
               USERDB_ERR_NO_USER, 0, kFailedLogoff};
  otherId.logoffId = kBobId;
  c.push_back(otherId);

  Case text{"older clear-text profile", Call::Logon, u"alice", kAlicePassword, kMay, 3, 0, 0, 0,
            kLogon};
  text.profile = Profile::Text;
  c.push_back(text);
  // The given password is a true prefix of the stored one, so a comparison that stopped at the
  // shorter length would wrongly let it in.
  Case textWrong{"older clear-text profile, wrong", Call::Logon, u"alice", u"Secret", kMay, 3, 0,
                 USERDB_ERR_PASSWORD, 1, kFailedLogon};
  textWrong.profile = Profile::Text;
  c.push_back(textWrong);
  Case missing{"no profile of its own", Call::Logon, u"alice", kAlicePassword, kMay, 3, 0,
               USERDB_ERR_BARRED, 0, kFailedLogon};
  missing.profile = Profile::Missing;
  c.push_back(missing);
  // Guards against a missing profile being treated as one with an empty password.
  Case missingEmpty{"no profile, empty password", Call::Logon, u"alice", u"", kMay, 3, 0,
                    USERDB_ERR_BARRED, 0, kFailedLogon};
  missingEmpty.profile = Profile::Missing;
  c.push_back(missingEmpty);
  // The right password is given, so the refusal can come only from the failed check value of the
  // profile.
  Case damaged{"damaged profile", Call::Logon, u"alice", kAlicePassword, kMay, 3, 0,
               USERDB_ERR_BARRED, 0, kFailedLogon};
  damaged.profile = Profile::Damaged;
  c.push_back(damaged);
  // Here the profile is intact and the damage is in the user database, so the profile must come
  // through with its count and password unchanged.
  Case damagedRecord{"damaged database record", Call::Logon, u"alice", kAlicePassword, kMay, 3,
                     0, USERDB_ERR_BARRED, 0, kFailedLogon};
  damagedRecord.damagedRecord = true;
  c.push_back(damagedRecord);
  return c;
}

// Returns a pointer into the vector passed in, so that vector must outlive its use; null when no
// record has the id.
const StoredProfile* Find(const std::vector<StoredProfile>& profiles, uint32_t id) {
  for (const StoredProfile& p : profiles) {
    if (p.id == id) return &p;
  }
  return nullptr;
}

// Each row gets its own folder and files, so counts and events cannot carry over from one row to
// the next. A failed ASSERT ends the whole test and leaves the later rows unrun, while a failed
// EXPECT lets them go on.
TEST(LogonRules, TableThroughTheSharedLibrary) {
  AdminLibrary lib;
  ASSERT_TRUE(lib.IsLoaded()) << lib.ErrorText();

  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    UserDbFolder folder;
    TestDatabase db;
    db.maxFailedLogons = c.maxFailed;
    db.minPasswordLength = c.minLength;
    db.options = kAllOwnEvents;
    // Only alice's flags and damage vary by row. Bob is the same in each, so any change to his
    // data is a side effect of a call made for someone else.
    db.users = {{kAliceId, u"alice", u"Alice A.", u"", c.flags, {}, c.damagedRecord},
                {kBobId, u"bob", u"Bob B.", u"", kMay, {}, false}};
    // The profiles file holds bob first: records belong to users by id.
    std::vector<TestProfile> profiles = {{kBobId, kBobPassword, true, {}, 1}};
    profiles[0].lastChange = {2026, 1, 4, 1, 12, 0, 0, 0};
    // For Missing, the file is written with bob's record alone.
    if (c.profile != Profile::Missing) {
      TestProfile alice{kAliceId, kAlicePassword, c.profile != Profile::Text};
      alice.failedLogons = c.counter;
      alice.badCheck = c.profile == Profile::Damaged;
      profiles.push_back(alice);
    }
    folder.Write(db, &profiles);
    const std::u16string path = folder.DatabasePathW();

    LOGON_INFO info = MakeLogon(c.name, c.password, c.logoffId);
    int result = -1;
    switch (c.call) {
      case Call::Logon: result = lib.UserLogon(path.c_str(), &info); break;
      case Call::Verify: result = lib.UserVerify(path.c_str(), &info); break;
      case Call::Logoff: result = lib.UserLogoff(path.c_str(), &info); break;
      case Call::SetPassword:
        result = lib.SetUserPassword(path.c_str(), &info, c.newPassword);
        break;
    }
    EXPECT_EQ(result, c.result);

    // The profiles are read again from disk, so the checks below see what the call really stored.
    const std::vector<StoredProfile> after = folder.Profiles();
    const StoredProfile* alice = Find(after, kAliceId);
    if (c.profile == Profile::Missing) {
      EXPECT_EQ(alice, nullptr) << "no record is made up for a user without one";
    } else {
      // Must be an ASSERT, because the lines below dereference the pointer.
      ASSERT_NE(alice, nullptr);
      // A damaged record must still fail its check afterwards: the call may not write it back with
      // a good check value.
      EXPECT_EQ(alice->checkOk, c.profile != Profile::Damaged);
      if (c.profile != Profile::Damaged) {
        EXPECT_EQ(alice->failedLogons, c.counterAfter);
      }
      // Requiring success also protects the string built below: the row with a null newPassword
      // expects result 1, so its pointer is never turned into a std::u16string.
      const bool changed = c.call == Call::SetPassword && c.result == 0;
      if (c.profile != Profile::Damaged) {
        EXPECT_EQ(ProfileHasPassword(*alice, changed ? std::u16string(c.newPassword)
                                                     : kAlicePassword),
                  true);
      }
    }
    // Bob must keep his count of 1 and his password in every row, including the logoff that
    // carries his id.
    const StoredProfile* bob = Find(after, kBobId);
    ASSERT_NE(bob, nullptr);
    EXPECT_TRUE(bob->checkOk);
    EXPECT_EQ(bob->failedLogons, 1);
    EXPECT_TRUE(ProfileHasPassword(*bob, kBobPassword));

    const std::vector<AuditRecord> events = ReadAuditFolder(folder.Dir());
    if (c.event == 0) {
      EXPECT_TRUE(events.empty());
    } else {
      // Exactly one event: a refused call may not leave a second record beside the expected one.
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(events[0].code, c.event);
      EXPECT_EQ(events[0].user, c.name) << "the name as the caller gave it";
      EXPECT_TRUE(events[0].checkOk);
    }
    // The returned user details are checked for a successful logon only; the other rows make no
    // claim about what the structure holds.
    if (c.call == Call::Logon && c.result == 0) {
      EXPECT_EQ(info.userId, kAliceId);
      EXPECT_EQ(std::u16string(info.fullName), u"Alice A.");
      EXPECT_EQ(info.flags & LOGON_FLAG_MAY_CHANGE_PASSWORD, LOGON_FLAG_MAY_CHANGE_PASSWORD);
    }
  }
}

}  // namespace
}  // namespace userdb_test
