/*
 * Sets up a temporary folder with database files for one test and clears it away afterwards. Write
 * composes the files through the test writer and Profiles parses them back from disk, so a test
 * sees what the library really stored. MakeLogon fills the record that the logon calls take.
 */
#include "tests/userdb/user_db_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/text_codec.h"

namespace userdb_test {

std::string AdminLibraryPath() { return VELMORA_ADMIN_LIBRARY; }

std::string AdminLibraryFolder() {
  return std::filesystem::path(AdminLibraryPath()).parent_path().string();
}

UserDbFolder::UserDbFolder() {
  std::string templ = (std::filesystem::temp_directory_path() / "velmora-userdb-XXXXXX").string();
  // mkdtemp replaces the X's in place, so it needs a writable string, and dir_ is taken from it
  // only afterwards.
  if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp");
  dir_ = templ;
}

UserDbFolder::~UserDbFolder() {
  std::error_code ec;
  // Make anything a test made read-only removable again.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_, ec)) {
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(dir_, ec);
}

std::u16string UserDbFolder::DatabasePathW() const {
  return plat::Utf8ToUtf16(DatabasePath().string());
}

void UserDbFolder::Write(const TestDatabase& db, const std::vector<TestProfile>* profiles) {
  WriteBytes(DatabasePath(), ComposeUserDatabase(db));
  // With null, a profiles file from an earlier Write is left where it is, not deleted.
  if (profiles != nullptr) WriteBytes(ProfilesPath(), ComposeProfiles(*profiles));
}

std::vector<StoredProfile> UserDbFolder::Profiles() const {
  const std::optional<std::vector<StoredProfile>> parsed = ParseProfiles(ReadBytes(ProfilesPath()));
  // An unreadable file marks the test failed but still returns an empty list, so callers check the
  // size before indexing.
  EXPECT_TRUE(parsed.has_value()) << "profiles file unreadable";
  return parsed.value_or(std::vector<StoredProfile>{});
}

LOGON_INFO MakeLogon(const std::u16string& name, const std::u16string& password,
                     uint32_t userId) {
  LOGON_INFO info;
  std::memset(&info, 0, sizeof info);
  info.size = LOGON_INFO_SIZE;
  info.userId = userId;
  // At most CHARS - 1 units are copied into the zeroed record, so even an overlong name or
  // password ends in a NUL. The factor 2 turns units into bytes.
  std::memcpy(info.userName, name.data(),
              std::min(name.size(), size_t{LOGON_INFO_USER_NAME_CHARS - 1}) * 2);
  std::memcpy(info.password, password.data(),
              std::min(password.size(), size_t{LOGON_INFO_PASSWORD_CHARS - 1}) * 2);
  return info;
}

}  // namespace userdb_test
