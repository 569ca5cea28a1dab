// The audit log's files and records, in process with a fixed clock and zone.
#include "userdb/audit_log.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/clock.h"
#include "platform/text_codec.h"
#include "tests/userdb/admin_library.h"
#include "tests/userdb/audit_log_reader.h"
#include "userdb/admin_calls.h"

namespace userdb_test {
namespace {

int64_t Utc(plat::SYSTEMTIME t) {
  int64_t ms = 0;
  EXPECT_TRUE(plat::SystemTimeToMs(t, ms));
  return ms;
}

class AuditLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock.SetZone({-60, -60, plat::DaylightState::Daylight});  // UTC = local - 2 h
    plat::SetClockForTesting(&clock);
  }
  void TearDown() override { plat::SetClockForTesting(nullptr); }

  plat::FakeClock clock{Utc({2026, 7, 0, 15, 9, 30, 5, 250})};
  UserDbFolder folder;
};

TEST_F(AuditLogTest, FileNamesKeepFolderAndExtensionOnly) {
  struct Case {
    const char* configured;
    uint16_t options;
    const char* file;
  };
  const plat::SYSTEMTIME march{2026, 3, 0, 5, 0, 0, 0, 0};
  const Case cases[] = {
      {"/logs/audit.log", 0, "/logs/Velmora 2026.log"},
      {"/logs/audit.log", CAuditLog::kMonthlyFiles, "/logs/Velmora March 2026.log"},
      {"/logs/anything-else.dat", 0x0FF8, "/logs/Velmora March 2026.dat"},
      {"/logs/audit", 0, "/logs/Velmora 2026"},
      {"/logs/", 0, "/logs/Velmora 2026"},
      {"/logs/v1.2/audit.x.log", 0, "/logs/v1.2/Velmora 2026.log"},
      {"", 0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CAuditLog::FileNameFor(c.configured, c.options, march), c.file) << c.configured;
  }
}

TEST_F(AuditLogTest, RecordsAreAppendedBehindOneHeader) {
  CAuditLog log;
  log.Configure((folder.Dir() / "audit.log").string(), 0);
  ASSERT_EQ(log.Append(0x01000001, u"alice", u"Download"), 0);
  const std::filesystem::path file = folder.Dir() / "Velmora 2026.log";
  const std::vector<uint8_t> first = ReadBytes(file);
  ASSERT_EQ(log.Append(0x01000001, u"alice", u"Download"), 0);
  ASSERT_EQ(log.Append(7, u"", u"Empty name"), 0);
  const std::vector<uint8_t> all = ReadBytes(file);

  // 32 bytes of header and reserved word, then the record; the same event again is
  // stored as the same bytes, each record being scrambled from its own start.
  const size_t record = first.size() - 32;
  ASSERT_GT(all.size(), first.size() + record);
  EXPECT_TRUE(std::equal(first.begin() + 32, first.end(), all.begin() + 32 + record));

  const std::optional<AuditLogFile> log2 = ReadAuditLog(all);
  ASSERT_TRUE(log2.has_value());
  ASSERT_EQ(log2->records.size(), 3u);
  const AuditRecord& r = log2->records[0];
  EXPECT_EQ(r.time, (plat::SYSTEMTIME{2026, 7, 3, 15, 9, 30, 5, 250}));
  EXPECT_EQ(r.bias, -60);
  EXPECT_EQ(r.daylight, 1);
  EXPECT_EQ(r.code, 0x01000001u);
  EXPECT_EQ(r.user, u"alice");
  EXPECT_EQ(r.text, u"Download");
  EXPECT_EQ(log2->records[2].user, u"");
  for (const AuditRecord& each : log2->records) EXPECT_TRUE(each.checkOk);
  // An empty name is a single NUL unit: 16 + 4 + 1 + 4 + 2 + 2 * 11 + 4 bytes.
  EXPECT_EQ(all.size() - first.size() - record, 53u);
}

TEST_F(AuditLogTest, MonthlyFilesFollowTheLocalDate) {
  CAuditLog log;
  log.Configure((folder.Dir() / "audit.log").string(), CAuditLog::kMonthlyFiles);
  // 23:30 UTC on 31 July is already August locally.
  clock.SetNowMs(Utc({2026, 7, 0, 31, 23, 30, 0, 0}));
  ASSERT_EQ(log.Append(1, u"a", u"t"), 0);
  clock.SetNowMs(Utc({2026, 7, 0, 31, 21, 0, 0, 0}));
  ASSERT_EQ(log.Append(2, u"a", u"t"), 0);
  EXPECT_TRUE(std::filesystem::exists(folder.Dir() / "Velmora August 2026.log"));
  EXPECT_TRUE(std::filesystem::exists(folder.Dir() / "Velmora July 2026.log"));
}

TEST_F(AuditLogTest, LongNamesAndTextsAreCut) {
  CAuditLog log;
  log.Configure((folder.Dir() / "log").string(), 0);
  ASSERT_EQ(log.Append(1, std::u16string(80, u'u'), std::u16string(70, u't')), 0);
  const std::optional<AuditLogFile> read = ReadAuditLog(ReadBytes(folder.Dir() / "Velmora 2026"));
  ASSERT_TRUE(read.has_value());
  ASSERT_EQ(read->records.size(), 1u);
  EXPECT_EQ(read->records[0].user, std::u16string(63, u'u'));
  EXPECT_EQ(read->records[0].text, std::u16string(63, u't'));
}

// Events of the library's own calls: without an audit-log path they still go to the
// year's file (beside the database, without extension); a log that cannot be written
// refuses the call before any password is compared or counted.
TEST_F(AuditLogTest, EveryOwnEventIsWrittenOrTheCallRefused) {
  struct Case {
    const char* what;
    std::u16string auditPath;
    const char16_t* password;
    int result;
    uint16_t counterAfter;
    const char* file;  // where the one event lands; nullptr: nowhere
  };
  const Case cases[] = {
      {"empty path, right password", u"", u"pw", 0, 0, "Velmora 2026"},
      {"empty path, wrong password", u"", u"guess", USERDB_ERR_PASSWORD, 1, "Velmora 2026"},
      {"missing folder, right password", u"missing/audit.log", u"pw", USERDB_ERR_AUDIT_WRITE, 0,
       nullptr},
      {"missing folder, wrong password", u"missing/audit.log", u"guess", USERDB_ERR_AUDIT_WRITE,
       0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UserDbFolder here;
    TestDatabase db;
    db.auditPath = c.auditPath;
    db.maxFailedLogons = 3;
    db.options = 0x0008 | 0x0010;  // successful and failed logons
    db.users = {{3, u"alice", u"Alice A.", u"", 0x40, {}}};
    const std::vector<TestProfile> profiles = {{3, u"pw"}};
    here.Write(db, &profiles);
    LOGON_INFO info = MakeLogon(u"alice", c.password);
    EXPECT_EQ(userdb::CallUserLogon(here.DatabasePathW().c_str(), &info), c.result);
    EXPECT_EQ(here.Profiles().at(0).failedLogons, c.counterAfter);
    const std::vector<AuditRecord> events = ReadAuditFolder(here.Dir());
    if (c.file == nullptr) {
      EXPECT_TRUE(events.empty());
    } else {
      EXPECT_TRUE(std::filesystem::exists(here.Dir() / c.file));
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(events[0].code, c.result == 0 ? AUDIT_EVENT_LOGON : AUDIT_EVENT_FAILED_LOGON);
    }
  }
}

}  // namespace
}  // namespace userdb_test
