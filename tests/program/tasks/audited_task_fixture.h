// The task fixture with a user logged on to a database that audits every event, and a
// count of that user's audit entries: what the tests of the tasks that audit share.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "devicelib/context/user_forwarding.h"
#include "program/binding/user_session.h"
#include "tests/program/tasks/task_test_support.h"
#include "tests/userdb/audit_log_reader.h"
#include "tests/userdb/user_db_folder.h"

namespace tasktest {

class AuditedTaskFixture : public TaskFixture {
 protected:
  void SetUp() override {
    TaskFixture::SetUp();
    // alice is logged on to a database that audits every event.
    userdb_test::TestDatabase db;
    db.options = 0x0FF8;
    db.users = {{1, u"alice", u"Alice Adams", u"", 0x40, {}}};
    const std::vector<userdb_test::TestProfile> profiles = {{1, u"a-pass"}};
    database_.Write(db, &profiles);
    SetUserDbLibraryFolderForTesting(userdb_test::AdminLibraryFolder());
    ASSERT_EQ(Velmora_SetUserDatabasePath(0, database_.DatabasePath().string().c_str(), VMAPI_USERDB_STORE), 0);
    ShutdownUserDbForwarding();
    uint32_t needed = 0;
    ASSERT_EQ(session_.Bind(0, &needed), 0);
    ASSERT_EQ(session_.LogOn(u"alice", u"a-pass"), 0);
  }
  void TearDown() override {
    TaskFixture::TearDown();
    session_.LogOff();
    SetUserDbLibraryFolderForTesting("");
    ShutdownUserDbForwarding();
  }
  // How often alice's event `code` stands in the audit log.
  long Audited(uint32_t code) const {
    const std::vector<userdb_test::AuditRecord> records = userdb_test::ReadAuditFolder(database_.Dir());
    return std::count_if(records.begin(), records.end(),
                         [code](const userdb_test::AuditRecord& r) { return r.code == code && r.user == u"alice"; });
  }
  userdb_test::UserDbFolder database_;
  CUserSession session_;
};

}  // namespace tasktest
