// Helpers of the user-session tests: a user database written by the tests' own writer,
// stored as the communications library's user-database path, the real libraries bound
// the way the program binds them, and the English texts as the display language.
#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/module.h"
#include "program/binding/library_api.h"
#include "program/binding/resource_module.h"
#include "tests/program/binding/binding_test_support.h"
#include "tests/program/offscreen_app.h"
#include "tests/userdb/audit_log_reader.h"
#include "tests/userdb/user_db_folder.h"

namespace sessiontest {

// Keeps the library at `path` loaded until the process ends. The communications library
// keeps a small record for the whole life of the process on purpose; unloading it would
// strand that record, which the leak checker reports.
inline plat::Module& PinLibrary(const std::string& path) {
  static auto* pinned = new std::vector<std::unique_ptr<plat::Module>>;
  pinned->push_back(std::make_unique<plat::Module>());
  EXPECT_EQ(pinned->back()->LoadFile(path), plat::ModuleStatus::kOk) << path;
  return *pinned->back();
}

// Stores `path` as the user-database path, through a copy of the communications library
// other than the one the test then binds (which reads it when it starts).
inline void StoreUserDatabasePath(const std::string& path) {
  plat::Module& library = PinLibrary(std::string(VELMORA_PROGRAM_DIR) + "/libVMAPI32A.so");
  using SetPath = int32_t (*)(intptr_t, const char*, uint32_t);
  auto set = reinterpret_cast<SetPath>(library.Symbol("Velmora_SetUserDatabasePath"));
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set(0, path.c_str(), VMAPI_USERDB_STORE), 0);
}

// The database of most tests: alice in two groups, bob in none, carol without a
// password; every event audited; passwords of at least 6 characters; `maxFailed`
// failed logons allowed.
inline userdb_test::TestDatabase StandardDatabase(uint16_t maxFailed = 0) {
  userdb_test::TestDatabase db;
  db.options = 0x0FF8;
  db.maxFailedLogons = maxFailed;
  db.minPasswordLength = 6;
  db.lifetimeDays = 0;
  db.users = {{1, u"alice", u"Alice Adams", u"", 0x40, {u"Operators", u"QA"}},
              {2, u"bob", u"Bob Brown", u"", 0x40, {}},
              {3, u"carol", u"Carol Clark", u"", 0x40, {}}};
  return db;
}
inline std::vector<userdb_test::TestProfile> StandardProfiles() {
  return {{1, u"a-pass"}, {2, u"b-pass"}, {3, u""}};
}

// What the audit log holds, as "code user" lines.
inline std::vector<std::string> AuditLines(const userdb_test::UserDbFolder& folder) {
  std::vector<std::string> lines;
  for (const userdb_test::AuditRecord& r : userdb_test::ReadAuditFolder(folder.Dir())) {
    char code[16];
    std::snprintf(code, sizeof code, "%08X", r.code);
    lines.push_back(std::string(code) + " " + QString::fromStdU16String(r.user).toStdString());
  }
  return lines;
}

// A program folder with the real libraries, a user database stored as the library's
// path, the library bound and the English texts loaded.
class RealLibraries {
 public:
  void Start(const userdb_test::TestDatabase& db, const std::vector<userdb_test::TestProfile>& profiles) {
    progtest::OffscreenApp();
    bindtest::ResetProgramRegistry();
    database.Write(db, &profiles);
    StoreUserDatabasePath(database.DatabasePath().string());
    program.AddRealLibraries();
    ASSERT_EQ(BindLibraryApi(&PinLibrary(program.Path() + "/libVMAPI32A.so")), 1);
    plat::Module english;
    ASSERT_EQ(english.LoadFile(program.Path() + "/libVelmora0409.so"), plat::ModuleStatus::kOk);
    texts_ = std::make_unique<CResourceModule>(std::move(english));
    SetDisplayModule(texts_.get());
  }
  ~RealLibraries() {
    FreeLibraryApi();
    SetDisplayModule(nullptr);
  }

  userdb_test::UserDbFolder database;
  bindtest::ProgramFolder program;

 private:
  std::unique_ptr<CResourceModule> texts_;
};

// The SYSTEMTIME of the system clock now, for a password changed today.
inline plat::SYSTEMTIME Today() { return plat::SystemClock().UtcNow(); }

}  // namespace sessiontest
