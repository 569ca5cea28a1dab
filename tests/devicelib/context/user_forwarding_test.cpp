// The communications library's user functions against the real user-database library
// (and without it), with a user-database path stored, stored empty, damaged, or not
// stored at all.
#include "devicelib/context/user_forwarding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "devicelib/base/library_names.h"
#include "platform/registry.h"
#include "platform/text_codec.h"
#include "tests/userdb/user_db_folder.h"
#include "tests/userdb/user_db_writer.h"
#include "vmapi.h"
#include "vmapi_users.h"

namespace {

using userdb_test::MakeLogon;
using userdb_test::UserDbFolder;

// Runs the user exports (logon, verify, password change, logoff, path storage) against a real
// database that each test writes for itself. A test picks where the library is looked for and what
// path the registry holds, then calls the exports and compares their return codes with the state
// left behind. The registry value, the library folder and the forwarding object outlive a single
// call and are shared by the whole process. So SetUp removes the stored path, Start shuts
// forwarding down once the settings are in place, and TearDown resets the folder and the
// forwarding.
constexpr char kValueName[] = "User Database";

enum class Library { kPresent, kAbsent };
enum class StoredPath { kNone, kEmpty, kDatabase, kMissingDatabase, kDamaged };

class UserForwarding : public ::testing::Test {
 protected:
  void SetUp() override {
    ForgetStoredPath();
    userdb_test::TestDatabase db;
    // Leaves room for the one wrong password that EveryLogonChecksThePassword tries before it logs
    // alice on again.
    db.maxFailedLogons = 5;
    db.options = 0x0400;  // signatures audited
    db.users = {{1, u"alice", u"Alice", u"", 0x40, {}}, {2, u"bob", u"Bob", u"", 0x40, {}}};
    // Passwords are kept apart from the user records and joined to them by id: profile 1 gives
    // alice "a-pass", profile 2 gives bob "b-pass".
    const std::vector<userdb_test::TestProfile> profiles = {{1, u"a-pass"}, {2, u"b-pass"}};
    folder.Write(db, &profiles);
  }
  void TearDown() override {
    SetUserDbLibraryFolderForTesting("");
    ShutdownUserDbForwarding();
  }

  // Opens the key rather than creating it, so a missing key counts as nothing stored. The result
  // of the delete is ignored for the same reason: the value may not be there.
  static void ForgetStoredPath() {
    plat::RegistryKey key;
    if (plat::RegistryKey::Open(plat::RegHive::LocalMachine, kLibraryRegistryRoot, key) ==
        plat::RegStatus::Ok) {
      key.DeleteValue(kValueName);
    }
  }

  // Stores the path and starts the library again, so that it reads it.
  void Start(Library library, StoredPath stored) {
    // An absent library is a folder that does not exist below the test's own folder, so the load
    // fails whatever is installed on the machine.
    SetUserDbLibraryFolderForTesting(library == Library::kPresent
                                         ? userdb_test::AdminLibraryFolder()
                                         : (folder.Dir() / "no-library-here").string());
    std::string path;
    switch (stored) {
      case StoredPath::kNone: break;
      case StoredPath::kEmpty: path = ""; break;
      case StoredPath::kDatabase: path = folder.DatabasePath().string(); break;
      case StoredPath::kMissingDatabase: path = (folder.Dir() / "gone.udb").string(); break;
      case StoredPath::kDamaged: path = folder.DatabasePath().string(); break;
    }
    // No stored value and a stored empty path are separate cases with different logon results (-1
    // and the general error), so kNone must not go through the export with an empty string.
    if (stored == StoredPath::kNone) {
      ForgetStoredPath();
    } else {
      ASSERT_EQ(Velmora_SetUserDatabasePath(0, path.c_str(), VMAPI_USERDB_STORE), 0);
    }
    // The good path was stored first, so the image is well formed except for the single bit
    // flipped here.
    if (stored == StoredPath::kDamaged) {
      std::vector<uint8_t> image = StoredImage();
      image[100] ^= 1;
      SetStoredImage(image);
    }
    // Has to come last: forwarding that was already running could go on with the path and library
    // of the previous case.
    ShutdownUserDbForwarding();
  }

  // Uses EXPECT because gtest's ASSERT macros return without a value and do not compile in a
  // function that returns one.
  std::vector<uint8_t> StoredImage() {
    plat::RegistryKey key;
    std::vector<uint8_t> image;
    EXPECT_EQ(plat::RegistryKey::Open(plat::RegHive::LocalMachine, kLibraryRegistryRoot, key),
              plat::RegStatus::Ok);
    EXPECT_EQ(key.QueryBinary(kValueName, image), plat::RegStatus::Ok);
    return image;
  }

  void SetStoredImage(const std::vector<uint8_t>& image) {
    plat::RegistryKey key;
    ASSERT_EQ(plat::RegistryKey::Create(plat::RegHive::LocalMachine, kLibraryRegistryRoot, key),
              plat::RegStatus::Ok);
    ASSERT_EQ(key.SetBinary(kValueName, image.data(), image.size()), plat::RegStatus::Ok);
  }

  UserDbFolder folder;
};

TEST_F(UserForwarding, ExportsWithAndWithoutLibraryAndPath) {
  constexpr int32_t kGeneral = VMAPI_ERR_GENERAL;
  struct Case {
    Library library;
    StoredPath path;
    int32_t require;
    // Tells whether a logon is needed, apart from the return code. It is 1 for a damaged image and
    // for a database that cannot be opened, so a broken setting is not taken for "no logon
    // needed".
    uint32_t required;
    int32_t logon;  // alice with her password
    int32_t profile;
  };
  // Example: with the library absent and a database path stored, RequireLogon returns -1 but still
  // sets required to 1, and both logon and profile give -1. With an empty path it succeeds with
  // required 0, while logon and profile give the general error, library or not.
  const Case cases[] = {
      {Library::kAbsent, StoredPath::kNone, 0, 0, -1, -1},
      {Library::kAbsent, StoredPath::kEmpty, 0, 0, kGeneral, kGeneral},
      {Library::kAbsent, StoredPath::kDatabase, -1, 1, -1, -1},
      {Library::kAbsent, StoredPath::kDamaged, kGeneral, 1, -1, -1},
      {Library::kPresent, StoredPath::kNone, 0, 0, -1, -1},
      {Library::kPresent, StoredPath::kEmpty, 0, 0, kGeneral, kGeneral},
      {Library::kPresent, StoredPath::kDatabase, 0, 1, 0, 0},
      {Library::kPresent, StoredPath::kMissingDatabase, USERDB_ERR_OPEN, 1, USERDB_ERR_OPEN,
       USERDB_ERR_OPEN},
      {Library::kPresent, StoredPath::kDamaged, kGeneral, 1, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "library " << (c.library == Library::kPresent)
                                    << " path " << static_cast<int>(c.path));
    Start(c.library, c.path);
    // A value no case expects, so the check below also proves that the export writes its output
    // when it fails.
    uint32_t required = 0xDEAD;
    EXPECT_EQ(Velmora_RequireLogon(0, &required), c.require);
    EXPECT_EQ(required, c.required);
    LOGON_INFO info = MakeLogon(u"alice", u"a-pass");
    EXPECT_EQ(Velmora_UserLogon(0, &info), c.logon);
    USER_POLICY policy{};
    policy.size = USER_POLICY_SIZE;
    EXPECT_EQ(Velmora_GetUserProfile(0, &policy), c.profile);
    // The audit bit comes from option 0x0400 in SetUp, so it can show up only when the database
    // was really read. Any other case must leave the policy at zero.
    const bool usable = c.library == Library::kPresent && c.path == StoredPath::kDatabase;
    EXPECT_EQ(GetUserDbForwarding().Policy().auditBits, usable ? USER_AUDIT_SIGNATURE : 0u);
  }
  // The last case left a damaged path behind, which alone would give the general error; the
  // parameter error shows that the null pointer is reported ahead of it.
  EXPECT_EQ(Velmora_RequireLogon(0, nullptr), VMAPI_ERR_PARAMETER);
}

TEST_F(UserForwarding, EveryLogonChecksThePassword) {
  Start(Library::kPresent, StoredPath::kDatabase);
  LOGON_INFO info = MakeLogon(u"alice", u"a-pass");
  ASSERT_EQ(Velmora_UserLogon(0, &info), 0);
  // Logged on already: a wrong password is still refused.
  LOGON_INFO again = MakeLogon(u"alice", u"guess");
  EXPECT_EQ(Velmora_UserLogon(0, &again), USERDB_ERR_PASSWORD);
  again = MakeLogon(u"alice", u"a-pass");
  EXPECT_EQ(Velmora_UserLogon(0, &again), 0);

  CUserDbForwarding& f = GetUserDbForwarding();
  // The result is a position in the list of logged-on users, or -1 when the name is not in it.
  // Alice is at 0 although she logged on twice.
  EXPECT_EQ(f.FindLoggedOnUser(u"alice"), 0);
  EXPECT_EQ(f.FindLoggedOnUser(u"Alice"), -1) << "names in the list are compared exactly";
  EXPECT_EQ(f.FindLoggedOnUserA("alice"), 0);
  LOGON_INFO second{};
  EXPECT_FALSE(f.LoggedOnUser(1, second)) << "listed once";
  LOGON_INFO kept{};
  ASSERT_TRUE(f.LoggedOnUser(0, kept));
  EXPECT_EQ(kept.userId, 1u);
  EXPECT_EQ(kept.password[0], u'\0') << "the list keeps no password";
}

TEST_F(UserForwarding, PasswordChangesOnlyForLoggedOnUsers) {
  Start(Library::kPresent, StoredPath::kDatabase);
  // Taken before the refused change, so equal bytes afterwards show that the profiles file was not
  // rewritten.
  const std::vector<uint8_t> before = userdb_test::ReadBytes(folder.ProfilesPath());
  LOGON_INFO bob = MakeLogon(u"bob", u"b-pass");
  // Bob's password is right, but he has not logged on yet, and that alone is enough for the
  // refusal.
  EXPECT_EQ(Velmora_UserSetPassword(0, &bob, u"b-new"), VMAPI_ERR_GENERAL);
  EXPECT_EQ(userdb_test::ReadBytes(folder.ProfilesPath()), before) << "the library was not called";

  ASSERT_EQ(Velmora_UserLogon(0, &bob), 0);
  // Built anew, so the change gets the old password whatever the logon did to the record.
  bob = MakeLogon(u"bob", u"b-pass");
  EXPECT_EQ(Velmora_UserSetPassword(0, &bob, u"b-new"), 0);
  LOGON_INFO check = MakeLogon(u"bob", u"b-new");
  EXPECT_EQ(Velmora_UserVerify(0, &check), 0);

  // A logoff the user-database library refuses (another user id) still ends the logon.
  LOGON_INFO logoff = MakeLogon(u"bob", u"b-new", 99);
  EXPECT_EQ(Velmora_UserLogoff(0, &logoff), USERDB_ERR_NO_USER);
  EXPECT_EQ(GetUserDbForwarding().FindLoggedOnUser(u"bob"), -1);
  bob = MakeLogon(u"bob", u"b-new");
  // The password is the current one, so the refusal can only come from the ended logon.
  EXPECT_EQ(Velmora_UserSetPassword(0, &bob, u"b-other"), VMAPI_ERR_GENERAL);
}

TEST_F(UserForwarding, StoredPathRoundTripsAndRefusesDamage) {
  // The longest path accepted: 259 characters and the terminator make the 260 expected in size
  // below. One more character is refused.
  std::string longPath(259, 'p');
  longPath[0] = '/';
  ASSERT_EQ(Velmora_SetUserDatabasePath(0, longPath.c_str(), VMAPI_USERDB_STORE), 0);
  // Filled with 'x' so that the terminator must come from the call.
  std::vector<char> buffer(300, 'x');
  uint32_t size = static_cast<uint32_t>(buffer.size());
  ASSERT_EQ(Velmora_GetUserDatabasePath(0, buffer.data(), &size), 0);
  EXPECT_EQ(size, 260u);
  EXPECT_EQ(std::string(buffer.data()), longPath);
  EXPECT_EQ(Velmora_SetUserDatabasePath(0, (longPath + "q").c_str(), VMAPI_USERDB_STORE),
            VMAPI_ERR_GENERAL);

  const std::string path40 = "/" + std::string(39, 'd');
  ASSERT_EQ(Velmora_SetUserDatabasePath(0, path40.c_str(), VMAPI_USERDB_STORE), 0);
  char small[10];
  std::memset(small, 'x', sizeof small);
  size = sizeof small;
  // A buffer that is too small is not an error: the call returns 0, reports the 41 bytes needed
  // (40 characters and the terminator) and leaves an empty string instead of a cut-off path.
  EXPECT_EQ(Velmora_GetUserDatabasePath(0, small, &size), 0);
  EXPECT_EQ(size, 41u);
  EXPECT_EQ(small[0], '\0');
  EXPECT_EQ(Velmora_GetUserDatabasePath(0, small, nullptr), VMAPI_ERR_GENERAL);

  // Equal paths are stored as different images (the filler), and any changed byte of
  // an image is refused with an empty buffer.
  const std::vector<uint8_t> image = StoredImage();
  ASSERT_EQ(image.size(), kStoredUserDbPathBytes);
  ASSERT_EQ(Velmora_SetUserDatabasePath(0, path40.c_str(), VMAPI_USERDB_STORE), 0);
  EXPECT_NE(StoredImage(), image);
  // Each round starts from the intact image, so exactly one byte is wrong, and the index in the
  // message names the byte whose change went unnoticed.
  for (size_t i = 0; i < image.size(); ++i) {
    std::vector<uint8_t> bad = image;
    bad[i] ^= 0x04;
    SetStoredImage(bad);
    std::memset(buffer.data(), 'x', buffer.size());
    // The call writes to size, so it must be set to the capacity again in each round.
    size = static_cast<uint32_t>(buffer.size());
    ASSERT_EQ(Velmora_GetUserDatabasePath(0, buffer.data(), &size), VMAPI_ERR_GENERAL) << i;
    ASSERT_EQ(buffer[0], '\0') << i;
  }
}

TEST_F(UserForwarding, SetPathVerifiesThroughTheLibrary) {
  const std::string good = folder.DatabasePath().string();
  const std::string gone = (folder.Dir() / "gone.udb").string();
  SetUserDbLibraryFolderForTesting((folder.Dir() / "none").string());
  EXPECT_EQ(Velmora_SetUserDatabasePath(0, good.c_str(), VMAPI_USERDB_VERIFY), -1);
  // The folder changes without ShutdownUserDbForwarding, so the failed attempt just before must
  // not stick.
  SetUserDbLibraryFolderForTesting(userdb_test::AdminLibraryFolder());
  EXPECT_EQ(Velmora_SetUserDatabasePath(0, good.c_str(), VMAPI_USERDB_VERIFY), 0);
  // With both flags the return code is that of the verification, but a failure does not undo the
  // store, as the read below shows.
  EXPECT_EQ(Velmora_SetUserDatabasePath(0, gone.c_str(), VMAPI_USERDB_VERIFY | VMAPI_USERDB_STORE),
            USERDB_ERR_OPEN);
  std::vector<char> buffer(300);
  uint32_t size = static_cast<uint32_t>(buffer.size());
  ASSERT_EQ(Velmora_GetUserDatabasePath(0, buffer.data(), &size), 0);
  EXPECT_EQ(std::string(buffer.data()), gone) << "stored before it was verified";
  // With an empty path there is no database to open, so verifying it succeeds.
  EXPECT_EQ(Velmora_SetUserDatabasePath(0, "", VMAPI_USERDB_VERIFY), 0);
}

}  // namespace
