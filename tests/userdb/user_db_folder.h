// A folder that holds a user database, its profiles and its audit logs for a test, and
// where the built libVelmoraAdmin.so lies.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/userdb/user_db_writer.h"
#include "velmora_user_records.h"

namespace userdb_test {

// The built library's path and folder.
std::string AdminLibraryPath();
std::string AdminLibraryFolder();

// A fresh temporary folder with "users.udb" in it, removed at the end.
class UserDbFolder {
 public:
  UserDbFolder();
  ~UserDbFolder();
  UserDbFolder(const UserDbFolder&) = delete;
  UserDbFolder& operator=(const UserDbFolder&) = delete;

  const std::filesystem::path& Dir() const { return dir_; }
  std::filesystem::path DatabasePath() const { return dir_ / "users.udb"; }
  std::u16string DatabasePathW() const;
  std::filesystem::path ProfilesPath() const { return dir_ / "profiles.dat"; }

  // Writes the database and, unless `profiles` is null, the profiles file (the
  // database's profiles path must be the default one).
  void Write(const TestDatabase& db, const std::vector<TestProfile>* profiles);
  std::vector<StoredProfile> Profiles() const;

 private:
  std::filesystem::path dir_;
};

// A LOGON_INFO with the name and password filled in.
LOGON_INFO MakeLogon(const std::u16string& name, const std::u16string& password,
                     uint32_t userId = 0);

}  // namespace userdb_test
